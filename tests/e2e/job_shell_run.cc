/*
 * Moves the run between stopped, foreground and background through the job shell, and checks the
 * terminal after a stop. The session's own process is the shell, so requests to go on are signals
 * to it, while the run is watched by its own process number. Each request is repeated until its
 * effect shows.
 */
#include "tests/e2e/job_shell_run.h"

#include <signal.h>

#include <string>

namespace hof::e2e {

namespace {

// The job shell's signals for "fg" and "bg".
constexpr int kForegroundRequest = SIGUSR1;
constexpr int kBackgroundRequest = SIGUSR2;

}  // namespace

PtyOptions JobShellRunTest::job_options() const {
  PtyOptions options = run_options();
  options.argv = {JOB_SHELL_PATH, HOFREPAIR_PATH};
  return options;
}

void JobShellRunTest::expect_stopped_with_the_terminal_given_back(pid_t run, std::size_t mark) {
  auto& screen = session();
  EXPECT_TRUE(screen.wait_until([&] { return process_state(run) == "T"; })) << "not stopped";
  // State T can be seen before the shell has reacted; its words follow its taking the terminal
  // back.
  EXPECT_TRUE(screen.wait_until([&] {
    return screen.raw_output().find(kJobStopped, mark) != std::string::npos;
  })) << screen.screen_dump();
  EXPECT_TRUE(same_terminal_settings(screen.terminal_settings(), screen.settings_at_start()))
      << "stopped with the terminal still in the run's settings";
  EXPECT_TRUE(screen.cursor_visible()) << "stopped with the cursor hidden";
}

::testing::AssertionResult JobShellRunTest::information_screen_drawn_again() {
  auto& screen = session();
  if (!screen.wait_until([&] { return !screen.wait_for_text(kJobStopped, milliseconds(0)); })) {
    return ::testing::AssertionFailure() << "the screen was not drawn again in full\n"
                                         << screen.screen_dump();
  }
  return information_screen_shown();
}

void JobShellRunTest::bring_to_foreground(pid_t run) { continue_the_run(run, kForegroundRequest); }

void JobShellRunTest::continue_in_background(pid_t run) {
  continue_the_run(run, kBackgroundRequest);
}

void JobShellRunTest::continue_the_run(pid_t run, int request) {
  auto& screen = session();
  EXPECT_TRUE(screen.wait_until(
      [&] {
        // A request arriving just before the shell blocks in waitpid only sets a flag; the next
        // one interrupts that wait, and the shell acts.
        kill(screen.pid(), request);
        screen.pump_for(milliseconds(50));
        return process_state(run) != "T";
      },
      kWaitBound))
      << "the run did not go on";
}

void JobShellRunTest::continue_in_background_to_stop_again(pid_t run, std::size_t mark) {
  auto& screen = session();
  EXPECT_TRUE(screen.wait_until(
      [&] {
        kill(screen.pid(), kBackgroundRequest);
        screen.pump_for(milliseconds(50));
        // The run is in state T before the first request too, so only words after the mark prove a
        // new stop; a repeated request may since have continued it, hence the state check.
        return screen.raw_output().find(kJobStopped, mark) != std::string::npos &&
               process_state(run) == "T";
      },
      kWaitBound))
      << "the run did not stop again in the background\n"
      << screen.screen_dump();
}

}  // namespace hof::e2e
