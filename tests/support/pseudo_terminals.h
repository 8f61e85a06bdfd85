// Test support: whether this machine gives pseudo-terminals at all. A build chroot without devpts
// mounted gives none: posix_openpt fails with ENODEV where /dev/ptmx stands without a devpts
// at /dev/pts beside it, and with ENOENT where /dev/ptmx is missing. The tests that need a
// pseudo-terminal skip there, saying why; any other failure to get one is no reason to skip.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace hof {

// The reason why no test can have a pseudo-terminal here; nullopt where one can be had. Asked
// of the system once per process.
inline const std::optional<std::string>& missing_pseudo_terminals() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return std::nullopt;
    }
    const int error = errno;
    if (error != ENODEV && error != ENOENT) return std::nullopt;
    std::string why = "needs a pseudo-terminal, and this machine gives none (posix_openpt: ";
    why += std::strerror(error);
    why += "; no devpts mounted at /dev/pts, as in a chroot without it)";
    return why;
  }();
  return reason;
}

}  // namespace hof

// Skips the test, with the reason, where no pseudo-terminal can be had.
#define HOF_SKIP_WITHOUT_PSEUDO_TERMINALS()                        \
  do {                                                             \
    if (const auto& hof_why = ::hof::missing_pseudo_terminals()) { \
      GTEST_SKIP() << *hof_why;                                    \
    }                                                              \
  } while (false)
