// Job control, run under a job-control shell (hof_job_shell): a stop from outside gives the
// terminal back before the run stops, and the continue takes it again and redraws the screen,
// so that a pause in progress goes on seeing single keys; a command stopped at the terminal
// (Ctrl-Z) stops the run with it, and both go on together in the foreground.
#include <signal.h>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

constexpr std::string_view kJobStopped = "[job stopped]";

class JobControlTest : public HofRunTest {
 protected:
  PtyOptions job_options() const {
    PtyOptions options = run_options();
    options.argv = {JOB_SHELL_PATH, HOFREPAIR_PATH};
    return options;
  }

  // The run, the job shell's only child.
  pid_t run_pid() {
    pid_t pid = 0;
    session().wait_until([&] {
      const std::vector<pid_t> children = children_of(session().pid());
      if (!children.empty()) pid = children.front();
      return pid != 0;
    });
    return pid;
  }

  // Waits until the shell reports the job stopped; the terminal is then as it was before the
  // run, the cursor shown.
  void expect_stopped_with_the_terminal_given_back(pid_t run) {
    auto& screen = session();
    EXPECT_TRUE(screen.wait_until([&] { return process_state(run) == "T"; })) << "not stopped";
    EXPECT_TRUE(screen.wait_for_text(kJobStopped)) << screen.screen_dump();
    EXPECT_TRUE(same_terminal_settings(screen.terminal_settings(), screen.settings_at_start()))
        << "stopped with the terminal still in the run's settings";
    EXPECT_TRUE(screen.cursor_visible()) << "stopped with the cursor hidden";
  }

  // "fg": the shell gives the terminal to the run again and continues it.
  void bring_to_foreground(pid_t run) { continue_the_run(run, SIGUSR1); }
  // "bg": the shell continues the run in the background and keeps the terminal.
  void continue_in_background(pid_t run) { continue_the_run(run, SIGUSR2); }

  // Asks the shell (with its signal for "fg" or "bg") until the run goes on.
  void continue_the_run(pid_t run, int request) {
    auto& screen = session();
    EXPECT_TRUE(screen.wait_until(
        [&] {
          kill(screen.pid(), request);
          screen.pump_for(milliseconds(50));
          return process_state(run) != "T";
        },
        kWaitBound))
        << "the run did not go on";
  }

  // Starts the run with an interpreter that waits after showing the plain file, and stops the
  // command with Ctrl-Z while it waits; the run stops with it. Gives the run's number.
  pid_t stop_during_the_command() {
    put_bulletin(kSmallBulletin);
    PtyOptions options = job_options();
    options.environment.push_back("COMSPEC=" + slow_interpreter(outside_, 1.5));
    auto& screen = start(options);
    EXPECT_TRUE(information_screen_shown());
    const pid_t run = run_pid();
    press_at_pause("x");
    EXPECT_TRUE(screen.wait_until([&] { return screen.screen_row(4) == kSmallEntryRow; }))
        << screen.screen_dump();
    screen.send_keys("\x1a");
    expect_stopped_with_the_terminal_given_back(run);
    return run;
  }
};

// A stop from outside in the first pause: the terminal comes back first; after "fg" the run has
// the terminal again, redraws the information screen in full (the shell's words are gone) and
// its pause ends on a single key, without Enter.
TEST_F(JobControlTest, StopInAPauseAndGoOn) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(stop));
    std::filesystem::remove(in_folder("NEWHOF.ASC"));
    std::filesystem::remove(in_folder("NEWHOF.ANS"));
    put_bulletin(kSmallBulletin);
    auto& screen = start(job_options());
    ASSERT_TRUE(information_screen_shown());
    const pid_t run = run_pid();
    ASSERT_NE(run, 0);
    kill(run, stop);
    expect_stopped_with_the_terminal_given_back(run);

    bring_to_foreground(run);
    EXPECT_TRUE(screen.wait_until([&] {
      return !screen.wait_for_text(kJobStopped, milliseconds(0));
    })) << "the screen was not drawn again in full\n"
        << screen.screen_dump();
    EXPECT_TRUE(information_screen_shown());
    EXPECT_FALSE(screen.cursor_visible());
    EXPECT_FALSE(same_terminal_settings(screen.terminal_settings(), screen.settings_at_start()))
        << "the run went on without its terminal settings";
    press_at_pause("x");
    EXPECT_TRUE(second_prompt_shown()) << screen.screen_dump();
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), kSmallColour));
    expect_terminal_left_clean();
    EXPECT_EQ(visible(screen.take_typed_ahead()), "xy");
  }
}

// Ctrl-Z while a command runs stops the command, and the run with it; after "fg" both go on, and
// the run ends normally.
TEST_F(JobControlTest, CtrlZDuringACommand) {
  const pid_t run = stop_during_the_command();
  auto& screen = session();
  bring_to_foreground(run);
  EXPECT_TRUE(second_prompt_shown()) << screen.screen_dump();
  EXPECT_EQ(screen.screen_row(4), kSmallEntryRow);
  press_at_pause("y");
  EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), kSmallPlain));
  expect_terminal_left_clean();
}

// After Ctrl-Z during a command and "bg", the terminal stays the shell's and the command stays
// stopped while the run goes on in the background; after "fg" both go on.
TEST_F(JobControlTest, CtrlZDuringACommandThenBackground) {
  const pid_t run = stop_during_the_command();
  auto& screen = session();
  const std::vector<pid_t> commands = children_of(run);
  ASSERT_EQ(commands.size(), 1u);
  continue_in_background(run);
  // A while in the background: the run does not take the terminal for its command.
  screen.pump_for(milliseconds(300));
  EXPECT_EQ(screen.foreground_group(), screen.pid()) << "the shell lost the terminal";
  EXPECT_EQ(process_state(commands[0]), "T") << "the command went on in the background";

  bring_to_foreground(run);
  EXPECT_TRUE(second_prompt_shown()) << screen.screen_dump();
  press_at_pause("y");
  EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), kSmallPlain));
  expect_terminal_left_clean();
}

}  // namespace
}  // namespace hof::e2e
