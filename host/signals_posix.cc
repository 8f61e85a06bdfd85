#include "host/signals_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace hof::signals {
namespace {

// A write to a reader that went away, and a write beyond the file size limit.
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};

volatile sig_atomic_t g_end_requested = 0;
int g_pipe[2] = {-1, -1};

void on_end_signal(int) {
  const int saved_errno = errno;
  g_end_requested = 1;
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    // The pipe is non-blocking: a full pipe already wakes every reader.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

void make_pipe() {
  if (g_pipe[0] >= 0) return;
  int ends[2];
  if (pipe(ends) != 0) return;
  for (int end : ends) {
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  g_pipe[0] = ends[0];
  g_pipe[1] = ends[1];
}

}  // namespace

const std::vector<int>& ignored() {
  static const std::vector<int> kIgnored = {kWriteSignals[0], kWriteSignals[1], SIGINT, SIGQUIT};
  return kIgnored;
}

void ignore_write_signals() {
  for (int number : kWriteSignals) signal(number, SIG_IGN);
}

void take_over() {
  for (int number : ignored()) signal(number, SIG_IGN);
  make_pipe();
  struct sigaction action {};
  action.sa_handler = on_end_signal;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep the file and terminal writes of the rest of the program whole; the
  // waits that must notice the request watch the pipe instead.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool end_requested() { return g_end_requested != 0; }

int wake_fd() { return g_pipe[0]; }

}  // namespace hof::signals
