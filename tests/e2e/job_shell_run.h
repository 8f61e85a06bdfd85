// The run as the job of a job-control shell (hof_job_shell): started by it, stopped from another
// window or by Ctrl-Z at the terminal, and sent on as an operator does at a shell's prompt, with
// "fg" or "bg".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "tests/e2e/hof_run.h"

namespace hof::e2e {

// What the job shell writes on the terminal when its job stops, as a shell's prompt would.
inline constexpr std::string_view kJobStopped = "[job stopped]";

class JobShellRunTest : public HofRunTest {
 protected:
  // The run started by the job shell, in the working folder.
  PtyOptions job_options() const;

  // The run, the job shell's only child.
  pid_t run_pid() { return child_of_session(); }

  // Waits until the shell reports the job stopped (after the mark in what the terminal
  // received); the terminal is then as it was before the run, the cursor shown.
  void expect_stopped_with_the_terminal_given_back(pid_t run, std::size_t mark = 0);

  // After "fg" in the first pause: the run has drawn its whole screen again, over the shell's
  // words.
  ::testing::AssertionResult information_screen_drawn_again();

  // "fg": the shell gives the terminal to the run again and continues it.
  void bring_to_foreground(pid_t run);
  // "bg": the shell continues the run in the background and keeps the terminal.
  void continue_in_background(pid_t run);
  // "bg" for a run that wants the terminal: it goes on in the background only to stop again at
  // once, and the shell reports it stopped once more (after the mark).
  void continue_in_background_to_stop_again(pid_t run, std::size_t mark);

 private:
  // Asks the shell (with its signal for "fg" or "bg") until the run goes on.
  void continue_the_run(pid_t run, int request);
};

}  // namespace hof::e2e
