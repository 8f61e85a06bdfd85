// Standard input and output on a POSIX host. A stream is the console when it is a terminal and
// that terminal is the controlling terminal of our session; a file, a pipe, /dev/null, another
// terminal or a closed stream counts as redirected.
#include "host/standard_streams.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace hof {
namespace {

bool is_console(int fd) {
  if (isatty(fd) != 1) return false;
  const pid_t session = getsid(0);
  return session >= 0 && tcgetsid(fd) == session;
}

class PosixStandardStreams final : public StandardStreams {
 public:
  // A reader that went away must not end the run; the write just fails unnoticed.
  PosixStandardStreams() { signal(SIGPIPE, SIG_IGN); }

  bool output_is_console() override { return is_console(STDOUT_FILENO); }
  bool input_is_console() override { return is_console(STDIN_FILENO); }

  void write_output(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
};

}  // namespace

std::unique_ptr<StandardStreams> make_posix_standard_streams() {
  return std::make_unique<PosixStandardStreams>();
}

}  // namespace hof
