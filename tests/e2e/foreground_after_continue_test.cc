// The foreground after a continue, under a job-control shell (hof_job_shell). Stopped and brought
// back with "fg", the run puts its output flags right before its next frame when someone changed
// them from outside meanwhile ("stty olcuc" from another window), also where nothing else
// changed; a command that still writes after the continue has its output drawn while it runs.
// Sent on with "bg" during a command, the run changes no setting and draws nothing from the
// background.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>

#include "tests/e2e/job_shell_run.h"

namespace hof::e2e {
namespace {

constexpr std::string_view kBash = "/bin/bash";

// An interpreter that shows the plain file through hofcmd and then writes "line 1", "line 2"...
// every 50 ms (a read that waits on a FIFO without a writer), until the file $ENOUGH exists, for
// 30 s at most. It uses builtins only: a shell that starts a child for each line could be
// stopped halfway through a start (see slow_interpreter).
constexpr std::string_view kWritingInterpreter = R"(#!/bin/bash
"$HOFCMD" "$@"
[ "$3" = newhof.asc ] || exit 0
exec 9<> "$NEVER"
for ((i = 1; i <= 600; i++)); do
  [ -e "$ENOUGH" ] && exit 0
  echo "line $i"
  read -t 0.05 -u 9
done
)";

// How the run is stopped during its command.
enum class Stop { ctrl_z, sigtstp, sigstop };

std::string stop_name(Stop stop) {
  switch (stop) {
    case Stop::ctrl_z:
      return "Ctrl-Z at the terminal";
    case Stop::sigtstp:
      return "SIGTSTP from another window";
    case Stop::sigstop:
      return "SIGSTOP from another window";
  }
  return "";
}

class ForegroundAfterContinueTest : public JobShellRunTest {
 protected:
  void SetUp() override {
    JobShellRunTest::SetUp();
    if (IsSkipped()) return;
    if (!std::filesystem::exists(kBash)) GTEST_SKIP() << "no " << kBash;
  }

  // Starts the run with the writing interpreter, and waits until its lines are drawn. Gives the
  // run's number; the command is the run's child. What an earlier run of the test left (its new
  // files, the FIFO, the mark that its command may stop) is taken away first.
  pid_t start_with_a_writing_command() {
    const std::string never = outside_.file("never");
    std::filesystem::remove(enough_);
    std::filesystem::remove(never);
    for (const char* name : {"NEWHOF.ASC", "NEWHOF.ANS"}) std::filesystem::remove(in_folder(name));
    put_bulletin(kSmallBulletin);
    EXPECT_EQ(mkfifo(never.c_str(), 0600), 0);
    const std::string interpreter = outside_.file("writingcmd");
    write_file(interpreter, kWritingInterpreter);
    chmod(interpreter.c_str(), 0755);
    PtyOptions options = job_options();
    options.environment.push_back("COMSPEC=" + interpreter);
    options.environment.push_back(std::string("HOFCMD=") + HOFCMD_PATH);
    options.environment.push_back("NEVER=" + never);
    options.environment.push_back("ENOUGH=" + enough_);
    auto& screen = start(options);
    EXPECT_TRUE(information_screen_shown());
    const pid_t run = run_pid();
    press_at_pause("x");
    EXPECT_TRUE(screen.wait_until([&] { return last_line_drawn() >= 3; })) << screen.screen_dump();
    return run;
  }

  // The highest number of a "line N" that the screen shows; 0 for none.
  int last_line_drawn() const {
    static const std::regex kLine("line ([0-9]+)");
    int last = 0;
    for (int row = 1; row <= session_->rows(); ++row) {
      const std::string text = session_->screen_row(row);
      std::smatch found;
      if (std::regex_search(text, found, kLine)) last = std::max(last, std::stoi(found[1]));
    }
    return last;
  }

  // Stops the run during its command, as the case says, and waits until the shell has the
  // terminal.
  void stop_the_run(pid_t run, Stop stop) {
    auto& screen = session();
    const std::size_t mark = screen.raw_output().size();
    if (stop == Stop::ctrl_z) {
      screen.send_keys("\x1a");
    } else {
      kill(run, stop == Stop::sigtstp ? SIGTSTP : SIGSTOP);
    }
    EXPECT_TRUE(screen.wait_until([&] {
      return process_state(run) == "T" &&
             screen.raw_output().find(kJobStopped, mark) != std::string::npos;
    })) << screen.screen_dump();
  }

  // Someone puts "stty olcuc" on the terminal from another window: the shell's settings, or the
  // run's own after a SIGSTOP, with one output flag more. Gives the settings so made.
  termios change_the_output_flags() {
    termios changed = session().terminal_settings();
    changed.c_oflag |= OLCUC;
    session().set_terminal_settings(changed);
    return changed;
  }

  // The command is told to stop writing; the run ends as always.
  void finish_the_run() {
    write_file(enough_, "");
    expect_normal_end_at_the_second_prompt();
  }

  const std::string enough_ = outside_.file("enough");
};

// Stopped by SIGSTOP in the first pause, which runs no handler: the terminal keeps the run's
// settings. Someone adds "olcuc" from another window, and nothing else changes. After "fg" the
// run puts its own settings back before it draws the screen again, which shows the information
// screen as drawn, not in capitals.
TEST_F(ForegroundAfterContinueTest, OutputFlagsChangedWhileStoppedInAPause) {
  put_bulletin(kSmallBulletin);
  auto& screen = start(job_options());
  ASSERT_TRUE(information_screen_shown());
  const pid_t run = run_pid();
  screen.pump_for(milliseconds(200));
  const termios runs = screen.terminal_settings();
  const std::size_t mark = screen.raw_output().size();
  kill(run, SIGSTOP);
  ASSERT_TRUE(screen.wait_until([&] {
    return screen.raw_output().find(kJobStopped, mark) != std::string::npos;
  })) << screen.screen_dump();
  change_the_output_flags();

  bring_to_foreground(run);
  EXPECT_TRUE(information_screen_drawn_again());
  EXPECT_TRUE(same_terminal_settings(screen.terminal_settings(), runs))
      << "the run's settings: " << describe_terminal_settings(runs)
      << "\nnow:              " << describe_terminal_settings(screen.terminal_settings());
  press_at_pause("x");
  expect_normal_end_at_the_second_prompt();
}

// Stopped while its command writes, however it was stopped; "olcuc" added from another window
// meanwhile; then "fg". The command goes on in the foreground, and what it writes from then on
// is drawn while it still writes (not only when it ends), in the run's output flags.
TEST_F(ForegroundAfterContinueTest, ACommandStillWritingIsDrawnAsItWrites) {
  for (const Stop stop : {Stop::ctrl_z, Stop::sigtstp, Stop::sigstop}) {
    SCOPED_TRACE(stop_name(stop));
    const pid_t run = start_with_a_writing_command();
    auto& screen = session();
    const std::vector<pid_t> commands = children_of(run);
    ASSERT_EQ(commands.size(), 1u);
    stop_the_run(run, stop);
    const int before_the_stop = last_line_drawn();
    change_the_output_flags();

    bring_to_foreground(run);
    EXPECT_TRUE(screen.wait_until([&] { return last_line_drawn() > before_the_stop + 10; }))
        << "the command's output is not drawn after the continue (last line drawn before the "
           "stop: "
        << before_the_stop << ")\n"
        << screen.screen_dump();
    EXPECT_TRUE(process_alive(commands[0])) << "the command ended already";
    EXPECT_EQ(screen.foreground_group(), commands[0]) << "the command does not have the terminal";
    EXPECT_EQ(screen.terminal_settings().c_oflag & OLCUC, 0u)
        << "the command's output drawn in the operator's output flags: "
        << describe_terminal_settings(screen.terminal_settings());
    finish_the_run();
  }
}

// Stopped during its command and sent on with "bg" (the shell has settings of its own by then):
// the run draws nothing, changes no setting and leaves the foreground to the shell while it waits
// in the background, also where a frame of the command's output was waiting on a stalled link
// when the run stopped (the link drains while the shell has the terminal); after "fg" the
// command's output is drawn again.
TEST_F(ForegroundAfterContinueTest, BackgroundDuringACommandChangesNothing) {
  struct Case {
    Stop stop;
    bool frame_on_a_stalled_link;
  };
  for (const Case c :
       {Case{Stop::ctrl_z, false}, Case{Stop::sigstop, false}, Case{Stop::sigtstp, true}}) {
    SCOPED_TRACE(stop_name(c.stop) +
                 (c.frame_on_a_stalled_link ? ", a frame on a stalled link" : ""));
    const pid_t run = start_with_a_writing_command();
    auto& screen = session();
    if (c.frame_on_a_stalled_link) {
      ASSERT_GT(screen.stall_output(), 8192u) << "the terminal's output queue never filled";
      std::this_thread::sleep_for(milliseconds(300));  // the command writes on meanwhile
    }
    stop_the_run(run, c.stop);
    const termios shells = change_the_output_flags();
    screen.pump_for(milliseconds(100));
    const std::size_t mark = screen.raw_output().size();

    continue_in_background(run);
    screen.pump_for(milliseconds(500));
    EXPECT_NE(process_state(run), "T") << "the run stopped in the background";
    EXPECT_TRUE(same_terminal_settings(screen.terminal_settings(), shells))
        << "the shell's settings: " << describe_terminal_settings(shells)
        << "\nnow:                " << describe_terminal_settings(screen.terminal_settings());
    EXPECT_EQ(screen.foreground_group(), screen.pid()) << "the shell lost the terminal";
    EXPECT_EQ(visible(screen.raw_output().substr(mark)), "") << "written from the background";

    const int in_the_background = last_line_drawn();
    bring_to_foreground(run);
    EXPECT_TRUE(screen.wait_until([&] { return last_line_drawn() > in_the_background + 10; }))
        << screen.screen_dump();
    finish_the_run();
  }
}

}  // namespace
}  // namespace hof::e2e
