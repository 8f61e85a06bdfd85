// The run as a job of an interactive bash with job control and line editing, stopped and
// continued as a user at that shell does it: with "kill -TSTP" or "kill -STOP" from another
// window, then "bg", "fg" or "kill %1" at the shell's prompt. The terminal belongs to whoever
// is in its foreground: the run draws nothing from the background, steals the foreground from
// nobody but its own command, and leaves the shell alive and in its own settings.
#include <signal.h>

#include <string>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

constexpr std::string_view kPrompt = "hofsh$";
constexpr std::string_view kBash = "/bin/bash";

class ShellJobTest : public HofRunTest {
 protected:
  void SetUp() override {
    HofRunTest::SetUp();
    if (IsSkipped()) return;
    if (!std::filesystem::exists(kBash)) GTEST_SKIP() << "no " << kBash;
  }

  // An interactive bash in the working folder, waiting at its prompt; it tells of a job that
  // stops or ends at once (notify), not at its next prompt.
  PtySession& start_shell(const std::vector<std::string>& extra_environment = {}) {
    PtyOptions options = run_options();
    options.argv = {std::string(kBash), "--norc", "--noprofile", "-i", "-o", "notify"};
    options.environment.push_back("PS1=" + std::string(kPrompt) + " ");
    options.environment.push_back("HISTFILE=/dev/null");
    for (const std::string& entry : extra_environment) options.environment.push_back(entry);
    auto& screen = start(options);
    EXPECT_TRUE(screen.wait_for_text(kPrompt)) << screen.screen_dump();
    screen.pump_for(milliseconds(100));
    shell_settings_ = screen.terminal_settings();
    return screen;
  }

  // Types a command line at the shell's prompt.
  void type_line(std::string_view line) {
    session().send_keys(line);
    session().send_keys("\r");
  }

  // Starts the run at the prompt and waits for its information screen; gives its number.
  pid_t start_the_run() {
    auto& screen = session();
    screen.send_keys("clear\r");
    screen.pump_for(milliseconds(200));
    type_line(HOFREPAIR_PATH);
    EXPECT_TRUE(information_screen_shown());
    pid_t run = 0;
    screen.wait_until([&] {
      for (const pid_t child : children_of(screen.pid())) run = child;
      return run != 0;
    });
    return run;
  }

  void wait_for_state(pid_t run, std::string_view state, std::string_view story) {
    EXPECT_TRUE(session().wait_until([&] { return process_state(run) == state; }))
        << story << ": the run is \"" << process_state(run) << "\"\n"
        << session().screen_dump();
  }

  // The shell is alive, has the terminal, edits its line in its own settings, and runs a
  // command.
  void expect_shell_alive() {
    auto& screen = session();
    EXPECT_EQ(screen.foreground_group(), screen.pid()) << "the shell lost the terminal";
    type_line("echo alive-$((6*7))");
    EXPECT_TRUE(screen.wait_for_text("alive-42")) << "the shell does not answer\n"
                                                  << screen.screen_dump();
    screen.pump_for(milliseconds(100));
    EXPECT_TRUE(same_terminal_settings(screen.terminal_settings(), shell_settings_))
        << "the shell's settings: " << describe_terminal_settings(shell_settings_)
        << "\nnow:                " << describe_terminal_settings(screen.terminal_settings());
  }

  // After "fg": the run draws its whole screen again, over the shell's words.
  ::testing::AssertionResult drawn_again_in_full() {
    auto& screen = session();
    const bool shell_gone = screen.wait_until([&] {
      return !screen.wait_for_text("Stopped", milliseconds(0)) &&
             !screen.wait_for_text(kPrompt, milliseconds(0));
    });
    if (!shell_gone) {
      return ::testing::AssertionFailure() << "the shell's words are still on the screen\n"
                                           << screen.screen_dump();
    }
    return information_screen_shown();
  }

  // What the terminal received from the mark on.
  std::string received_since(std::size_t mark) const { return session_->raw_output().substr(mark); }

  // The second prompt answered, the run ended; its exit status as the shell tells it.
  void finish_the_run() {
    auto& screen = session();
    EXPECT_TRUE(second_prompt_shown()) << screen.screen_dump();
    press_at_pause("\r");
    EXPECT_TRUE(screen.wait_for_text(kPrompt)) << screen.screen_dump();
    type_line("echo status=$?");
    EXPECT_TRUE(screen.wait_for_text("status=0")) << screen.screen_dump();
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), kSmallPlain));
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), kSmallColour));
  }

  void end_the_shell() {
    type_line("exit");
    EXPECT_EQ(session().wait_for_exit(), 0);
  }

  termios shell_settings_{};
};

// Stopped from another window while its command runs, then sent on with "bg": when the command
// ends, the run does not take the terminal from the shell; it stops (as a program that touches
// its terminal from the background does) and goes on after "fg".
TEST_F(ShellJobTest, StoppedDuringACommandThenBackground) {
  put_bulletin(kSmallBulletin);
  start_shell({"COMSPEC=" + slow_interpreter(outside_, 1.5)});
  auto& screen = session();
  const pid_t run = start_the_run();
  press_at_pause("\r");
  ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(4) == kSmallEntryRow; }))
      << screen.screen_dump();
  kill(run, SIGTSTP);
  ASSERT_TRUE(screen.wait_for_text("Stopped")) << screen.screen_dump();
  wait_for_state(run, "T", "kill -TSTP");
  type_line("bg");
  // The command ends a moment later; the run stops again without the terminal.
  screen.pump_for(milliseconds(2000));
  wait_for_state(run, "T", "after its command ended in the background");
  expect_shell_alive();

  type_line("fg");
  finish_the_run();
  end_the_shell();
}

// Stopped in the first pause, then sent on with "bg": the run sends nothing (no frame over the
// shell's screen), reads nothing (the shell's next line does not end its pause) and stops
// again; after "fg" it takes the terminal over, draws its screen again and goes on.
TEST_F(ShellJobTest, StoppedInAPauseThenBackground) {
  put_bulletin(kSmallBulletin);
  start_shell();
  auto& screen = session();
  const pid_t run = start_the_run();
  kill(run, SIGTSTP);
  ASSERT_TRUE(screen.wait_for_text("Stopped")) << screen.screen_dump();
  wait_for_state(run, "T", "kill -TSTP");
  const std::size_t mark = screen.raw_output().size();
  type_line("bg");
  screen.pump_for(milliseconds(500));
  wait_for_state(run, "T", "continued in the background");
  expect_shell_alive();
  const std::string background = received_since(mark);
  EXPECT_EQ(background.find(kFrameStart), std::string::npos)
      << "a frame from the background: " << visible(background);
  EXPECT_EQ(background.find("CORRECT"), std::string::npos) << "the information screen repainted";
  EXPECT_FALSE(file_exists(in_folder("NEWHOF.ASC"))) << "the pause ended in the background";

  type_line("fg");
  EXPECT_TRUE(drawn_again_in_full());
  EXPECT_FALSE(screen.cursor_visible());
  press_at_pause("\r");
  finish_the_run();
  end_the_shell();
}

// Stopped by SIGSTOP, which runs no handler, and brought back with "fg": the shell had the
// terminal in its own settings meanwhile; the run notices and takes it over again, so that a
// single key, without Enter, ends its pause.
TEST_F(ShellJobTest, SigstopThenForeground) {
  put_bulletin(kSmallBulletin);
  start_shell();
  auto& screen = session();
  const pid_t run = start_the_run();
  kill(run, SIGSTOP);
  ASSERT_TRUE(screen.wait_for_text("Stopped")) << screen.screen_dump();
  type_line("fg");
  EXPECT_TRUE(drawn_again_in_full());
  screen.pump_for(milliseconds(300));
  EXPECT_EQ(screen.terminal_settings().c_lflag & (ICANON | ECHO), 0u)
      << "the run goes on in the shell's settings: "
      << describe_terminal_settings(screen.terminal_settings());
  press_at_pause(" ");  // a blank: no Enter
  finish_the_run();
  end_the_shell();
}

// "kill %1" of a stopped run (SIGTERM, then the shell's SIGCONT) ends it by the SIGTERM, without
// stopping again and without a frame over the shell's screen, however it was stopped; the shell
// stays alive in its own settings.
TEST_F(ShellJobTest, KillOfAStoppedRun) {
  for (const int stop : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(strsignal(stop));
    put_bulletin(kSmallBulletin);
    start_shell();
    auto& screen = session();
    const pid_t run = start_the_run();
    kill(run, stop);
    ASSERT_TRUE(screen.wait_for_text("Stopped")) << screen.screen_dump();
    screen.pump_for(milliseconds(200));
    const std::size_t mark = screen.raw_output().size();
    type_line("kill %1");
    // Stopped again, the run would stay alive (state "T"); ended, it is a zombie or gone.
    EXPECT_TRUE(screen.wait_until([&] { return !process_alive(run); }))
        << "the run lives on: \"" << process_state(run) << "\"\n"
        << screen.screen_dump();
    // The shell tells of the end once it has reaped the run. After "kill %1" bash prints the
    // stopped job's state once more at its next prompt, and a SIGCHLD that comes while it prints
    // it is left unhandled until the next child of the shell changes state (the job then stays
    // "Stopped" for the shell, the run a zombie); a command of its own lets it catch up. The
    // echo runs once the shell has the terminal back from that command.
    type_line("/bin/true; echo caught-up-$((6*7))");
    EXPECT_TRUE(screen.wait_for_text("caught-up-42")) << screen.screen_dump();
    EXPECT_TRUE(screen.wait_for_text("Terminated")) << screen.screen_dump();
    const std::string ending = received_since(mark);
    EXPECT_EQ(ending.find(kFrameStart), std::string::npos)
        << "a frame as the run ended: " << visible(ending);
    EXPECT_EQ(ending.find("CORRECT"), std::string::npos) << "the information screen repainted";
    expect_shell_alive();
    EXPECT_EQ(folder_listing(), "ZUZAVU.VUZ");
    end_the_shell();
  }
}

}  // namespace
}  // namespace hof::e2e
