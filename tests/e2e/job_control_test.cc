// Job control, run under a job-control shell (hof_job_shell): a stop from outside gives the
// terminal back before the run stops, and the continue takes it again and redraws the screen,
// so that a pause in progress goes on seeing single keys, however often; a command stopped at
// the terminal (Ctrl-Z) stops the run with it, and both go on together in the foreground; a run
// sent on in the background ends by SIGTERM without stopping again.
#include <signal.h>

#include <algorithm>
#include <thread>

#include "tests/e2e/job_shell_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

constexpr int kEndedByTerm = 128 + SIGTERM;

class JobControlTest : public JobShellRunTest {
 protected:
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
    EXPECT_TRUE(information_screen_drawn_again());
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

// One run stopped, brought back with "fg", stopped again and brought back again. After each stop
// the terminal is the shell's in its settings, the cursor shown; after each "fg" it is the run's
// again: in a pause its settings, its screen drawn again whole; during a command the command's,
// in the operator's settings, until the command ends and the run takes it for its prompt. Then
// the run ends as always.
TEST_F(JobControlTest, StoppedTwice) {
  struct Case {
    std::string story;
    bool during_a_command;
    int stops[2];  // a signal sent from another window, or 0 for Ctrl-Z typed at the terminal
  };
  const Case cases[] = {
      {"SIGTSTP twice in the first pause", false, {SIGTSTP, SIGTSTP}},
      {"SIGTTIN, then SIGTSTP in the first pause", false, {SIGTTIN, SIGTSTP}},
      {"Ctrl-Z twice while a command reads a line", true, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    std::filesystem::remove(in_folder("NEWHOF.ASC"));
    std::filesystem::remove(in_folder("NEWHOF.ANS"));
    put_bulletin(kSmallBulletin);
    PtyOptions options = job_options();
    if (c.during_a_command) {
      // An interpreter that shows the plain file and then waits for a line from the operator.
      const std::string interpreter = outside_.file("askingcmd");
      write_script(interpreter, std::string("\"") + HOFCMD_PATH +
                                    "\" \"$@\"\n[ \"$3\" != newhof.asc ] || read answer\n");
      options.environment.push_back("COMSPEC=" + interpreter);
    }
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    const pid_t run = run_pid();
    ASSERT_NE(run, 0);
    pid_t command = 0;
    if (c.during_a_command) {
      press_at_pause("x");
      ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(4) == kSmallEntryRow; }))
          << screen.screen_dump();
      const std::vector<pid_t> commands = children_of(run);
      ASSERT_EQ(commands.size(), 1u);
      command = commands[0];
    }
    for (const int stop : c.stops) {
      const std::size_t mark = screen.raw_output().size();
      if (stop == 0) {
        screen.send_keys("\x1a");
      } else {
        kill(run, stop);
      }
      expect_stopped_with_the_terminal_given_back(run, mark);

      bring_to_foreground(run);
      if (c.during_a_command) {
        EXPECT_TRUE(screen.wait_until([&] { return screen.foreground_group() == command; }))
            << "the command did not get the terminal back";
        EXPECT_TRUE(screen.wait_until([&] { return process_state(command) != "T"; }))
            << "the command did not go on";
        EXPECT_TRUE(same_terminal_settings(screen.terminal_settings(), screen.settings_at_start()))
            << "the command goes on without the operator's settings: "
            << describe_terminal_settings(screen.terminal_settings());
      } else {
        EXPECT_TRUE(screen.wait_until([&] {
          return screen.raw_output().find(kFrameStart, mark) != std::string::npos &&
                 !screen.wait_for_text(kJobStopped, milliseconds(0));
        })) << "the screen was not drawn again in full\n"
            << screen.screen_dump();
        EXPECT_TRUE(information_screen_shown());
        EXPECT_FALSE(screen.cursor_visible());
        EXPECT_EQ(screen.terminal_settings().c_lflag & (ICANON | ECHO), 0u)
            << "the run goes on without its settings: "
            << describe_terminal_settings(screen.terminal_settings());
      }
    }
    if (c.during_a_command) {
      screen.send_keys("\r");  // the line the command waits for
    } else {
      press_at_pause("x");
    }
    ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();
    EXPECT_EQ(screen.terminal_settings().c_lflag & (ICANON | ECHO), 0u)
        << "the second pause without the run's settings";
    expect_normal_end_at_the_second_prompt();
  }
}

// A run stopped and sent on in the background ("bg") ends by SIGTERM, within a bound, and stops
// no more. Stopped in a pause it stops again by itself in the background, and the shell's "kill
// %1" sends SIGTERM with SIGCONT; stopped during a command, it waits in the background for the
// command, and SIGTERM from another window ends it and the command. From the background it
// writes nothing at all to the terminal, not even the hand-back (also not for a frame that was
// waiting on a stalled link when the run stopped), throws away nothing that another job queued
// for the terminal, and leaves the shell's settings as they are.
TEST_F(JobControlTest, EndRequestAfterBackground) {
  struct Case {
    std::string story;
    bool during_a_command;
    bool frame_on_a_stalled_link;  // a full redraw waits for the terminal when the run stops
    bool another_jobs_output;      // another job fills the terminal's queue before the request
  };
  const Case cases[] = {
      {"stopped in a pause", false, false, false},
      {"stopped in a pause while a frame waits on a stalled link", false, true, false},
      {"stopped during a command, another job's output queued", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    put_bulletin(kSmallBulletin);
    PtyOptions options = job_options();
    options.environment.push_back("COMSPEC=" + slow_interpreter(outside_, 60));
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    const pid_t run = run_pid();
    ASSERT_NE(run, 0);
    std::vector<pid_t> command;
    if (c.during_a_command) {
      press_at_pause("x");
      ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(4) == kSmallEntryRow; }))
          << screen.screen_dump();
      command = children_of(run);
      ASSERT_EQ(command.size(), 1u);
    }
    if (c.frame_on_a_stalled_link) {
      screen.pump_for(milliseconds(200));
      ASSERT_GT(screen.stall_output(), 8192u) << "the terminal's output queue never filled";
      kill(run, SIGWINCH);
      std::this_thread::sleep_for(milliseconds(300));
    }
    kill(run, SIGTSTP);
    expect_stopped_with_the_terminal_given_back(run);
    std::size_t mark = screen.raw_output().size();
    if (c.during_a_command) {
      continue_in_background(run);
      screen.pump_for(milliseconds(300));
      EXPECT_NE(process_state(run), "T") << "the run stopped while its command runs";
    } else {
      continue_in_background_to_stop_again(run, mark);
      // The shell's report of the second stop comes in one write.
      screen.pump_for(milliseconds(100));
    }
    mark = screen.raw_output().size();
    const termios shells = screen.terminal_settings();
    const std::size_t queued = c.another_jobs_output ? screen.stall_output() : 0;
    if (c.another_jobs_output) {
      ASSERT_GT(queued, 8192u) << "the output queue never filled";
    }
    kill(run, SIGTERM);
    if (!c.during_a_command) kill(run, SIGCONT);
    EXPECT_TRUE(screen.ended_without_reading(milliseconds(5000)))
        << "the run did not end in the background";
    EXPECT_EQ(screen.wait_for_exit(), kEndedByTerm) << screen.screen_dump();
    for (const pid_t process : command) {
      EXPECT_TRUE(screen.wait_until([&] { return !process_alive(process); }))
          << "the command lives on";
    }
    // Every byte that the other job queued, and nothing behind it.
    const std::string background = screen.raw_output().substr(mark);
    const std::size_t written = background.find_first_not_of('x');
    EXPECT_EQ(written, std::string::npos)
        << "written from the background: " << visible(background.substr(written));
    EXPECT_EQ(std::count(background.begin(), background.end(), 'x'),
              static_cast<std::ptrdiff_t>(queued))
        << "of what another job queued for the terminal, not all arrived";
    EXPECT_TRUE(same_terminal_settings(screen.terminal_settings(), shells))
        << "the shell's settings changed: "
        << describe_terminal_settings(screen.terminal_settings());
  }
}

}  // namespace
}  // namespace hof::e2e
