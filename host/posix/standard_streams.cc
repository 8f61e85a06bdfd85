// Standard input and output on a POSIX host. A stream is the console when it is a terminal and
// that terminal is the controlling terminal of our session; a file, a pipe, /dev/null, another
// terminal or a closed stream counts as redirected. A text for a terminal goes out in the
// glyphs of the terminal's character set, chosen from the environment as the display's is.
#include "host/standard_streams.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "host/posix/character_set_choice.h"
#include "host/posix/signals.h"
#include "screen/glyph_text.h"

namespace hof {
namespace {

bool is_console(int fd) {
  if (isatty(fd) != 1) return false;
  const pid_t session = getsid(0);
  return session >= 0 && tcgetsid(fd) == session;
}

// A closed standard stream gets /dev/null in its place, so that no file, terminal or pipe that
// the run opens later takes its number: the screen texts or a fault report would land in it.
void hold_if_closed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
}

class PosixStandardStreams final : public StandardStreams {
 public:
  // A reader that went away must not end the run; the write just fails unnoticed.
  PosixStandardStreams() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) hold_if_closed(fd);
    signals::ignore_write_signals();
  }

  bool output_is_console() override { return is_console(STDOUT_FILENO); }
  bool input_is_console() override { return is_console(STDIN_FILENO); }
  bool output_is_terminal() override { return isatty(STDOUT_FILENO) == 1; }

  void write_output_text(std::string_view text) override {
    if (!glyphs_) glyphs_.emplace(terminal_glyph_table());
    write_output(glyph_text(*glyphs_, text));
  }

  // Waits before each piece until standard output takes it, so that a pipe whose reader has
  // stopped reading cannot outlast a request to end the run; the pieces are small enough to fit
  // a pipe that polls writable.
  void write_output(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (!signals::wait_until_ready(STDOUT_FILENO, POLLOUT)) return;
      const ssize_t written =
          write(STDOUT_FILENO, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

 private:
  std::optional<GlyphTable> glyphs_;  // chosen at the first text
};

}  // namespace

std::unique_ptr<StandardStreams> make_posix_standard_streams() {
  return std::make_unique<PosixStandardStreams>();
}

}  // namespace hof
