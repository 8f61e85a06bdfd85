/*
 * Runs a program on a pseudo-terminal of its own and keeps a libvterm screen in step with its
 * output, so that a test can type, wait and look at cells, cursor, settings and exit status.
 * Nothing runs in the background: output moves only when a call reads the master end, where
 * read_available appends the bytes to raw_ and hands them through show to libvterm. The waiting
 * calls rest on wait_until, which takes turns between the predicate, reading and reap.
 * exit_status_ stays empty until reap has collected the child, and signals go out only while it is
 * empty.
 */
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <thread>

#include "tests/e2e/cp437.h"
#include "tests/support/child_terminal.h"
#include "tests/support/process_stat.h"

namespace hof::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it must be called straight after the failed call, before another one can
// overwrite it.
[[noreturn]] void fail_setup(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Code points come in unchecked. Example: 0xE9 takes the second branch, 0xC0 | 3 and 0x80 | 0x29,
// and gives the bytes C3 A9.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Gives -1 for the terminal's default colour, the palette index for an indexed one and -2 for a
// direct RGB colour. The default is asked first because libvterm keeps that mark beside the
// colour's type, so a default colour can count as indexed too.
int colour_index(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

// The user pointer is the session's cursor_visible_, as registered in the constructor; other
// properties are accepted and ignored.
int note_terminal_property(VTermProp property, VTermValue* value, void* user) {
  if (property == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

// libvterm answers queries such as a cursor position request. Dropping the answers keeps them from
// reaching the program as if they had been typed.
void discard_answers(const char*, size_t, void*) {}

void set_close_on_exec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

}  // namespace

// Trouble up to the fork is thrown as an exception. Trouble in the child can only show as its exit
// status: 125 for the group or user, 126 for the working directory, 127 when execve fails. execve
// does not search PATH, so argv[0] has to be a path.
PtySession::PtySession(const PtyOptions& options)
    : rows_(options.rows), columns_(options.columns), codeset_(options.codeset) {
  if (options.argv.empty()) throw std::invalid_argument("PtySession needs a program");

  // The size goes in with openpty, so the program's first query already finds it.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (openpty(&master_fd_, &slave_fd_, nullptr, nullptr, &size) != 0) fail_setup("openpty");
  set_close_on_exec(master_fd_);
  set_close_on_exec(slave_fd_);
  // read_available reads until nothing is left, and send_keys meets a full queue as EAGAIN; on a
  // blocking descriptor both would hang.
  fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
  tcgetattr(slave_fd_, &settings_at_start_);
  // Typed before the fork, these keys already wait in the terminal's input queue when the program
  // starts.
  send_keys(options.keys_before_start);

  // Everything the child needs is made before the fork: after it, the child only calls
  // async-signal-safe functions.
  int stdout_fd = -1;
  int stdin_fd = -1;
  if (options.stdout_file) {
    // If the path is a named pipe, this open waits until a reader has it open. The close-on-exec
    // mark does not pass to the copy that dup2 makes as descriptor 1.
    stdout_fd = open(options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (stdout_fd < 0) fail_setup("open " + *options.stdout_file);
  }
  if (options.stdin_file) {
    stdin_fd = open(options.stdin_file->c_str(), O_RDONLY | O_CLOEXEC);
    if (stdin_fd < 0) fail_setup("open " + *options.stdin_file);
  }
  std::vector<char*> argv;
  // The pointers lead into the strings of options, which outlive the fork; execve does not write
  // through them.
  for (const auto& word : options.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : options.environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const char* directory =
      options.working_directory.empty() ? nullptr : options.working_directory.c_str();

  pid_ = fork();
  if (pid_ < 0) fail_setup("fork");
  if (pid_ == 0) {
    // Only a session leader can take a controlling terminal, so this precedes TIOCSCTTY. It also
    // makes the session's number equal to pid_, which kill_session relies on.
    setsid();
    ioctl(slave_fd_, TIOCSCTTY, 0);
    dup2(slave_fd_, 0);
    dup2(slave_fd_, 1);
    dup2(slave_fd_, 2);
    // The redirections come after the terminal's three copies and replace them; standard error
    // stays on the terminal.
    if (stdout_fd >= 0) dup2(stdout_fd, 1);
    if (stdin_fd >= 0) dup2(stdin_fd, 0);
    // Only the three standard descriptors go with it, whatever the test's own process holds.
    close_range(3, ~0u, 0);
    // Groups before the user: once setuid has given up root's rights, changing the groups would be
    // refused.
    if (options.group && (setgroups(0, nullptr) != 0 || setgid(*options.group) != 0)) _exit(125);
    if (options.user && setuid(*options.user) != 0) _exit(125);
    if (options.umask) umask(*options.umask);
    // Done after the change of user, so the folder must be reachable with that user's rights.
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    // A crash that a test provokes leaves no core file in the test's folder.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (options.file_size_limit) {
      rlimit limit{static_cast<rlim_t>(*options.file_size_limit),
                   static_cast<rlim_t>(*options.file_size_limit)};
      // A write beyond the limit raises SIGXFSZ, which ends the program unless it handles or
      // ignores that signal.
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The program starts as from a shell: every signal in its default handling, none blocked.
    struct sigaction default_handling {};
    default_handling.sa_handler = SIG_DFL;
    // Ignored signals and the blocked mask survive execve, so both are reset here. The calls for
    // SIGKILL and SIGSTOP fail, which changes nothing.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      sigaction(signal_number, &default_handling, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    // _exit, not exit: the forked copy must not run the test process's exit handlers or flush its
    // buffered output a second time.
    _exit(127);
  }
  // With the parent's copy closed, the reader of a pipe sees its end as soon as the program's side
  // has closed it.
  if (stdout_fd >= 0) close(stdout_fd);
  if (stdin_fd >= 0) close(stdin_fd);

  vterm_ = vterm_new(rows_, columns_);
  // The emulator reads UTF-8 whatever the codeset is, because show translates first.
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, discard_answers, nullptr);
  screen_ = vterm_obtain_screen(vterm_);
  // Static because libvterm keeps the pointer, not a copy of the table.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = note_terminal_property;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  // The reset comes after the callbacks are set, so that the cursor visibility it announces
  // reaches cursor_visible_.
  vterm_screen_reset(screen_, 1);
}

// reap reads the last output into the emulator, so it has to run before vterm_ is freed and the
// descriptors are closed.
PtySession::~PtySession() {
  if (pid_ > 0 && !exit_status_) {
    kill_session();
    reap(true);
  }
  if (vterm_ != nullptr) vterm_free(vterm_);
  if (master_fd_ >= 0) close(master_fd_);
  if (slave_fd_ >= 0) close(slave_fd_);
}

// Returns once the terminal has taken every byte or a write has failed; there is no time limit. On
// a full queue it reads output, since a program stuck in writing would never get round to reading
// its keys.
void PtySession::send_keys(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(master_fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        read_available(milliseconds(10));
        continue;
      }
      ADD_FAILURE() << "typing into the terminal failed: " << std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// After reap the number may belong to another process, hence the check. The signal goes to the
// child alone, not to its group.
void PtySession::send_signal(int signal_number) {
  if (!exit_status_) kill(pid_, signal_number);
}

void PtySession::resize(int rows, int columns) {
  // What the program sent before the resize belongs to the old size.
  read_available(milliseconds(0));
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // When the size changes, the kernel sends SIGWINCH to the terminal's foreground group.
  if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) {
    ADD_FAILURE() << "resizing the terminal failed: " << std::strerror(errno);
  }
}

// Waits at most the given time for the first bytes, then takes whatever else is there without
// waiting. False means that nothing was read, be it a timeout or an interrupted poll.
bool PtySession::read_available(milliseconds wait) {
  pollfd watched{master_fd_, POLLIN, 0};
  if (poll(&watched, 1, static_cast<int>(wait.count())) <= 0) return false;
  bool got_any = false;
  char buffer[4096];
  for (;;) {
    ssize_t count = read(master_fd_, buffer, sizeof buffer);
    if (count > 0) {
      raw_.append(buffer, static_cast<std::size_t>(count));
      show(buffer, static_cast<std::size_t>(count));
      got_any = true;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    break;
  }
  if (got_any) vterm_screen_flush_damage(screen_);
  return got_any;
}

// The bytes onto the screen, those above 127 decoded from the terminal's codeset into the
// UTF-8 that libvterm reads. libvterm decodes a write that begins with a UTF-8 character as
// UTF-8 to its end, so that the ASCII behind it would miss the G0 set: each such character goes
// in a write of its own.
void PtySession::show(const char* bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80 || codeset_ == TerminalCodeset::utf8 || codeset_ == TerminalCodeset::ascii) {
      text += bytes[i];
    } else if (codeset_ == TerminalCodeset::cp437) {
      text += cp437_to_utf8(std::string_view(bytes + i, 1));
    } else {
      // In the remaining case the byte's value is taken as the code point itself, as in Latin-1.
      append_utf8(text, byte);
    }
  }
  std::size_t at = 0;
  while (at < text.size()) {
    // Example: the bytes "ab", C3 A9, "c" go out in three writes. A character cut by the end of a
    // read arrives in two.
    std::size_t end = at + 1;
    if (static_cast<unsigned char>(text[at]) >= 0x80) {
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    } else {
      while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    }
    vterm_input_write(vterm_, text.data() + at, end - at);
    at = end;
  }
}

// Collects the child once; later calls return at the first line. Without block it only looks
// whether the child has ended.
void PtySession::reap(bool block) {
  if (exit_status_ || pid_ <= 0) return;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  // 0 means still running, -1 that there was nothing to collect; exit_status_ stays empty in both
  // cases.
  if (result != pid_) return;
  if (WIFEXITED(status)) {
    exit_status_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Counted as a shell does it: SIGTERM, 15, gives 143.
    exit_status_ = 128 + WTERMSIG(status);
  }
  // Whatever the child wrote before its end is in the pty's buffer already.
  while (read_available(milliseconds(0))) {
  }
}

// Call it only before the child is reaped: until then its number cannot be given to another
// process, so the comparison with pid_ holds.
void PtySession::kill_session() {
  // The child leads a session of its own: every process in it is one that the test started,
  // also those in other process groups (a job shell's job, a command the run started).
  for (const pid_t process : all_processes()) {
    const std::optional<ProcessStat> stat = process_stat(process);
    if (stat && stat->session == pid_) kill(process, SIGKILL);
  }
  // The group and the leader are also signalled directly, whatever the search above found; a
  // second SIGKILL does no harm.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
}

// Keeps reading for the given time, so that the program is not held up by a full terminal. The
// slices of 20 ms let reap notice the end, which stops the wait early.
void PtySession::pump_for(milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  for (auto now = Clock::now(); now < deadline && !exit_status_; now = Clock::now()) {
    read_available(
        std::min(std::chrono::duration_cast<milliseconds>(deadline - now), milliseconds(20)));
    reap(false);
  }
}

// Gives the count that fill_output_queue reports, or 0 with a test failure. The next call that
// reads from the terminal, such as wait_until, drains the queue and so ends the stall.
std::size_t PtySession::stall_output() {
  // A descriptor of its own, non-blocking, so that the child's descriptors stay blocking.
  const char* name = ptsname(master_fd_);
  // O_NONBLOCK belongs to the open file, which slave_fd_ shares with the child since the fork;
  // only opening by name gives a separate one. O_NOCTTY keeps the terminal from becoming the
  // test's own.
  const int fd = name == nullptr ? -1 : open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "no descriptor to stall the terminal's output: " << std::strerror(errno);
    return 0;
  }
  const std::size_t queued = fill_output_queue(fd);
  close(fd);
  return queued;
}

// Watches for the end while the output stays unread, as needed after stall_output.
bool PtySession::ended_without_reading(milliseconds bound) {
  if (exit_status_) return true;
  const auto deadline = Clock::now() + bound;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the child to be collected by reap later. While it still runs, waitid also
    // returns 0, but with si_pid 0, hence the second test.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_) {
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// The predicate is asked before the clock, so a condition that already holds succeeds even with a
// bound of 0. It is asked again at least about every 20 ms, so it may also watch things other than
// the screen, such as a file.
bool PtySession::wait_until(const std::function<bool()>& predicate, milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    if (predicate()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - now);
    const bool got_output = read_available(std::min(left, milliseconds(20)));
    // After the end nothing more can change: the last output has been read.
    if (!got_output && exit_status_) return predicate();
    // When this finds the end it also reads the last output, and the next round shows that to the
    // predicate before giving up.
    reap(false);
  }
}

// The text must stand within one row. Rows come without their trailing blanks, so a text ending in
// a space is not found at the end of a row.
bool PtySession::wait_for_text(std::string_view text, milliseconds bound) {
  return wait_until(
      [&] {
        for (int row = 1; row <= rows_; ++row) {
          if (screen_row(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      bound);
}

// The pattern must match the whole row, not a part of it. Gives the topmost matching row, counted
// from 1, or 0 when the time runs out.
int PtySession::wait_for_row_matching(const std::string& pattern, milliseconds bound) {
  const std::regex expression(pattern);
  int found = 0;
  wait_until(
      [&] {
        for (int row = 1; row <= rows_; ++row) {
          if (std::regex_match(screen_row(row), expression)) {
            found = row;
            return true;
          }
        }
        return false;
      },
      bound);
  return found;
}

std::string PtySession::screen_row(int row) const {
  std::string text;
  if (row < 1 || row > rows_) return text;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    if (cell.chars[0] == 0xFFFFFFFFu) continue;  // the right half of a wide character
    // A cell never written counts as a space, so that the text behind it keeps its column.
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    // A cell can hold a base character followed by combining ones.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      append_utf8(text, cell.chars[i]);
    }
  }
  // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string PtySession::screen_dump() const {
  std::string dump = "screen:\n";
  for (int row = 1; row <= rows_; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", row);
    dump += number + screen_row(row) + "\n";
  }
  const auto where = cursor();
  dump += "cursor at row " + std::to_string(where.row) + ", column " +
          std::to_string(where.column) + "\n";
  return dump;
}

// Row and column count from 1, libvterm's from 0. Only the cell's first code point is taken; an
// empty cell and the right half of a wide character both give a space.
CellLook PtySession::cell(int row, int column) const {
  CellLook look;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  if (cell.chars[0] == 0 || cell.chars[0] == 0xFFFFFFFFu) {
    look.text = " ";
  } else {
    append_utf8(look.text, cell.chars[0]);
  }
  look.foreground = colour_index(cell.fg, true);
  look.background = colour_index(cell.bg, false);
  look.bold = cell.attrs.bold;
  look.reverse = cell.attrs.reverse;
  look.blink = cell.attrs.blink;
  look.underline = cell.attrs.underline != 0;
  return look;
}

CursorPosition PtySession::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row + 1, position.col + 1};
}

// After a timeout the result is kNoExit, not the 137 that reap notes for the SIGKILL, so a killed
// program cannot pass for one that ended by itself. The screen is dumped before the kill.
int PtySession::wait_for_exit(milliseconds bound) {
  if (wait_until([&] { return exit_status_.has_value(); }, bound)) return *exit_status_;
  ADD_FAILURE() << "the program did not end within " << bound.count() << " ms; killed.\n"
                << screen_dump();
  kill_session();
  reap(true);
  return kNoExit;
}

// Read through the test's own slave descriptor, which stays open, so the settings can still be
// read after the program has ended.
termios PtySession::terminal_settings() const {
  termios settings{};
  tcgetattr(slave_fd_, &settings);
  return settings;
}

void PtySession::set_terminal_settings(const termios& settings) {
  if (tcsetattr(slave_fd_, TCSANOW, &settings) != 0) {
    ADD_FAILURE() << "setting the terminal's settings failed: " << std::strerror(errno);
  }
}

// Asked at the master end: the terminal is not the test's controlling terminal, so the same
// question at the slave end would be refused.
pid_t PtySession::foreground_group() const { return tcgetpgrp(master_fd_); }

// Removes the waiting input from the queue, so the program no longer gets it.
std::string PtySession::take_typed_ahead() {
  // In canonical mode the queue shows only whole lines; without it every byte can be read.
  const termios saved = terminal_settings();
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at 0 a read of an empty queue returns 0 at once, which ends the loop below instead
  // of blocking.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave_fd_, TCSANOW, &raw);
  std::string typed;
  char buffer[256];
  for (ssize_t count; (count = read(slave_fd_, buffer, sizeof buffer)) > 0;) {
    typed.append(buffer, static_cast<std::size_t>(count));
  }
  tcsetattr(slave_fd_, TCSANOW, &saved);
  return typed;
}

// Leaves the queue as it is. In canonical mode only finished lines count; -1 means that the query
// failed.
int PtySession::typed_ahead_count() const {
  int count = 0;
  return ioctl(slave_fd_, FIONREAD, &count) == 0 ? count : -1;
}

// Compared field by field, since padding or unused parts of the structure could differ between
// equal settings.
bool same_terminal_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe_terminal_settings(const termios& settings) {
  char text[128];
  std::snprintf(text, sizeof text, "iflag %#o oflag %#o cflag %#o lflag %#o cc",
                static_cast<unsigned>(settings.c_iflag), static_cast<unsigned>(settings.c_oflag),
                static_cast<unsigned>(settings.c_cflag), static_cast<unsigned>(settings.c_lflag));
  std::string described = text;
  for (unsigned char c : settings.c_cc) {
    described += ' ';
    described += std::to_string(c);
  }
  return described;
}

// A fixed set instead of the tester's own environment, so that locale and terminal type are the
// same on every machine.
std::vector<std::string> plain_environment() {
  std::vector<std::string> environment = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp",
                                          "TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  // A sanitizer build of the program keeps its settings.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // A variable that is not set is left out, not passed on as empty.
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

}  // namespace hof::e2e
