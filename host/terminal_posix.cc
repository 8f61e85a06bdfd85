#include "host/terminal_posix.h"

#include <fcntl.h>

namespace hof::terminal {

int fd() {
  // Never closed: it serves until the process ends.
  static const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return terminal;
}

}  // namespace hof::terminal
