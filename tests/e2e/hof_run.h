// The plumbing of the end-to-end runs of hofrepair: a working folder per test, the program
// started in a terminal there, the screens and prompts that the run shows, and the steps an
// operator takes (a key at a pause, a key at the fault report's prompt).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_session.h"
#include "tests/support/files.h"

namespace hof::e2e {

inline constexpr std::string_view kFirstPrompt = "Press ENTER to continue";
inline constexpr std::string_view kSecondPrompt = "Press ENTER to Continue....";
inline constexpr std::string_view kKeyPrompt = "Hit any key to return to system";
inline constexpr int kFaultStatus = 255;

// A small bulletin of one entry, and the two files that a run on it writes.
extern const std::string kSmallBulletin;
extern const std::string kSmallPlain;
extern const std::string kSmallColour;
// The plain file's entry line as the screen shows it.
extern const std::string kSmallEntryRow;

// Whether an exit status (as a shell reports it) is that of a crash: a signal that dumps core.
bool is_crash(int status);

// The state letter of a process ("S" sleeping, "T" stopped, "Z" zombie...), "" when it is gone.
std::string process_state(pid_t pid);
// The children of a process.
std::vector<pid_t> children_of(pid_t pid);
// Whether the process exists (a zombie counts as gone).
bool process_alive(pid_t pid);
// Writes an executable shell script.
void write_script(const std::string& path, const std::string& body);
// A stand-in interpreter that runs the real one and then waits, so that the screen that the
// command leaves can be read before the run goes on. The shell becomes the wait (exec): a shell
// that starts a child with vfork cannot stop until the child has started, so a Ctrl-Z at that
// moment would stop the child alone and leave the shell, and the run with it, waiting.
std::string slow_interpreter(const ScratchFolder& where, double seconds = 1.0);

// A bulletin with the two new files that a run on it must write, byte for byte.
struct GoldenCase {
  std::string folder;
  std::string bulletin;
  std::string plain;   // NEWHOF.ASC
  std::string colour;  // NEWHOF.ANS
};

// The example bulletin with its expected files: from the examples when they are there, else the
// fixture whose bulletin is the example's, else any complete fixture.
std::optional<GoldenCase> find_golden_case();

// The information screen, ended by the first prompt, as a redirected standard output receives
// it. Checks that `output` begins with it and takes it off.
::testing::AssertionResult take_information_screen(std::string& output);

// A regular expression for the report line "TEXT in module PELDRA   at address XXXX:XXXX",
// whose first group is the address.
std::string fault_line_pattern(std::string_view fault_text);

// Lets the crash signals through to the program's own handling in a sanitizer build, whose
// runtime would take them first (harmless in any other build).
void let_crash_signals_through(PtyOptions& options);

// Whether the bytes that the terminal received end with the whole hand-back (its own colours,
// the ASCII set where the terminal takes set designations, the whole window the scroll region
// where it takes one, auto-wrap on, the cursor's own shape where the terminal's entry has one,
// the cursor shown), not only with its tail.
::testing::AssertionResult ends_with_the_handback(const std::string& received);

// A run of hofrepair in a folder of its own, on a 25 x 80 terminal.
class HofRunTest : public ::testing::Test {
 protected:
  // Every run needs a pseudo-terminal: the test skips, saying why, where none can be had. A
  // fixture that sets up more calls this first and stops when the test IsSkipped().
  void SetUp() override;

  // The options of a plain run in the working folder; a test adjusts them before start().
  PtyOptions run_options() const;
  PtySession& start(const PtyOptions& options);
  PtySession& start() { return start(run_options()); }

  void put_bulletin(std::string_view bytes) const;
  // The golden case; fails the test when there is none.
  const GoldenCase& golden_case();
  // The golden case's bulletin in the working folder.
  const GoldenCase& put_golden_bulletin();
  // Where a redirected standard output goes: outside the working folder.
  std::string output_file() const { return outside_.file("stdout.txt"); }
  std::string output() const { return read_file(output_file()).value_or(""); }
  std::filesystem::path in_folder(std::string_view name) const { return folder_.path() / name; }
  // The names in the working folder, sorted, joined by blanks.
  std::string folder_listing() const;

  // Waits for the information screen and checks its rows, the empty ones included.
  ::testing::AssertionResult information_screen_shown();
  // Types a key at a pause, a moment after its prompt appeared: only a key typed during the pause
  // ends it.
  void press_at_pause(std::string_view key);
  // Waits until redirected standard output holds the text.
  bool output_shows(std::string_view text);
  // Waits for the fault report line on the screen; gives its row (0 when it did not appear).
  int wait_for_fault_line(std::string_view fault_text);
  // The same; gives the line's address ("" when the line did not appear).
  std::string wait_for_fault_address(std::string_view fault_text);
  // Waits for the second prompt on row 23; it overwrites only the start of its row, so what
  // the plain file's display left behind it may stand there too.
  bool second_prompt_shown();
  // A whole run on the console, a key at each pause; gives the exit status.
  int run_to_the_end(const PtyOptions& options);
  // Waits for the key prompt and types keys until the run ends; gives the exit status.
  int answer_key_prompt();
  // Waits for the second prompt of a run on the small bulletin, ends its pause on a key, and
  // expects the normal end: status 0, both files whole, the terminal left clean.
  void expect_normal_end_at_the_second_prompt();

  // The terminal settings are those from before the run, the cursor is shown again, and the
  // terminal received nothing but what a cell renderer sends.
  void expect_terminal_left_clean();

  PtySession& session() { return *session_; }
  // The first child of the session's own process: the run, where a shell or a wrapper such as
  // setsid or unshare starts it. 0 when none appears within the wait's bound.
  pid_t child_of_session();

  ScratchFolder folder_;
  ScratchFolder outside_;
  std::unique_ptr<PtySession> session_;
  std::optional<GoldenCase> golden_;
};

}  // namespace hof::e2e
