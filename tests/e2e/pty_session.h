// A program run in a pseudo-terminal of its own, as an operator at a terminal would run it.
//
// The session starts the program as the leader of a new session whose controlling terminal is
// a fresh pty, reads everything the program sends to the terminal into a libvterm screen, and
// keeps the raw bytes too. The test types keys into the terminal, waits (always with a bound)
// for texts on the screen, reads cells, the cursor and the terminal settings, and waits for the
// exit. Rows and columns count from 1, row 1 column 1 being the top-left cell.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/terminal_bytes.h"

struct VTerm;
struct VTermScreen;

namespace hof::e2e {

using std::chrono::milliseconds;

// Every wait of a test has this bound unless it gives its own.
inline constexpr milliseconds kWaitBound{10000};

struct PtyOptions {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::string working_directory;         // empty: the test's own
  std::vector<std::string> environment;  // "NAME=value" strings: the child's whole environment
  int rows = 25;
  int columns = 80;
  std::optional<std::string> stdout_file;  // standard output into this file (created, emptied)
  std::optional<std::string> stdin_file;   // standard input from this file
  std::optional<std::uint64_t> file_size_limit;  // RLIMIT_FSIZE of the child, in bytes
  // How the terminal takes the bytes above 127; the screen decodes them so.
  TerminalCodeset codeset = TerminalCodeset::utf8;
  // Typed into the terminal before the program starts, so that they wait in its input queue.
  std::string keys_before_start;
  std::optional<mode_t> umask;  // the child's file mode creation mask; the test's own when unset
  // The user and group that the child runs as, without supplementary groups (a test that runs as
  // root gives root up so); the test's own when unset.
  std::optional<uid_t> user;
  std::optional<gid_t> group;
};

// How one cell of the screen looks.
struct CellLook {
  std::string text;     // the cell's character as UTF-8; a blank for an empty cell
  int foreground = -1;  // palette index 0..255, -1 for the terminal's default, -2 for RGB
  int background = -1;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool underline = false;
};

struct CursorPosition {
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// The exit of the child as a shell reports it: the exit code, or 128 + the signal number when a
// signal ended it; kNoExit when it did not end within the bound.
inline constexpr int kNoExit = -1;

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }

  // Types bytes into the terminal, as keys typed by the operator.
  void send_keys(std::string_view bytes);
  // Sends a signal to the child alone (not to its process group).
  void send_signal(int signal_number);
  // Gives the terminal window a new size, as an operator who resizes the window: the kernel
  // tells the terminal's foreground process group (SIGWINCH), and the screen takes the size.
  void resize(int rows, int columns);

  // Reads what the program sends for `duration`, or until it has ended.
  void pump_for(milliseconds duration);
  // Fills the terminal's output queue, as a stalled link leaves it: from then on the terminal
  // takes no more output until the session reads again (every wait and pump above reads). The
  // bytes put in the queue are 'x's; gives their number.
  std::size_t stall_output();
  // Waits, reading nothing, until the program has ended (it is not reaped: wait_for_exit then
  // reads what it sent and gives its status); whether it ended within the bound.
  bool ended_without_reading(milliseconds bound);
  // Waits until the predicate holds (checked after every read of output), the bound passes, or
  // the program has ended and its last output is read; returns whether it held.
  bool wait_until(const std::function<bool()>& predicate, milliseconds bound = kWaitBound);
  // Waits until the text stands somewhere on the screen (within one row).
  bool wait_for_text(std::string_view text, milliseconds bound = kWaitBound);
  // Waits until a row of the screen matches the regular expression whole (ECMAScript syntax,
  // trailing blanks of the row not included); returns the matching row's number or 0.
  int wait_for_row_matching(const std::string& pattern, milliseconds bound = kWaitBound);

  // The row's characters as UTF-8, trailing blanks removed.
  std::string screen_row(int row) const;
  // Every row, numbered, for a test's failure message.
  std::string screen_dump() const;
  CellLook cell(int row, int column) const;
  CursorPosition cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Waits for the child's end and gives its status (see kNoExit). When the bound passes, the
  // child's process group is killed, the test fails, and kNoExit is returned.
  int wait_for_exit(milliseconds bound = kWaitBound);
  bool has_exited() const { return exit_status_.has_value(); }

  // The settings of the terminal as the child sees them, read on the pty's slave side.
  termios terminal_settings() const;
  // Changes the terminal's settings from outside, as "stty" from another window does.
  void set_terminal_settings(const termios& settings);
  termios settings_at_start() const { return settings_at_start_; }
  // The terminal's foreground process group, -1 when it cannot be told.
  pid_t foreground_group() const;
  // The bytes typed into the terminal and not yet read by anyone. Reading them takes them out,
  // so ask only after the child has ended.
  std::string take_typed_ahead();
  // How many typed bytes wait in the terminal's input queue now, unread; -1 when it cannot tell.
  int typed_ahead_count() const;

  // Every byte that the terminal received from the program.
  const std::string& raw_output() const { return raw_; }
  TerminalCodeset codeset() const { return codeset_; }

 private:
  bool read_available(milliseconds wait);
  void show(const char* bytes, std::size_t count);
  void reap(bool block);
  // Kills every process of the child's session, before the child is reaped.
  void kill_session();

  pid_t pid_ = -1;
  int master_fd_ = -1;
  int slave_fd_ = -1;
  int rows_;
  int columns_;
  TerminalCodeset codeset_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  termios settings_at_start_{};
  std::optional<int> exit_status_;
  std::string raw_;
};

// Two sets of terminal settings hold the same modes, control characters and speeds.
bool same_terminal_settings(const termios& a, const termios& b);
std::string describe_terminal_settings(const termios& settings);

// The environment of a test run: a PATH, a UTF-8 locale and a terminal type, and nothing of the
// test's own environment.
std::vector<std::string> plain_environment();

}  // namespace hof::e2e
