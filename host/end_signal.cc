#include "host/end_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace hof::end_signal {
namespace {

volatile sig_atomic_t g_signal = 0;
int g_pipe[2] = {-1, -1};

void on_end_signal(int number) {
  const int saved_errno = errno;
  if (g_signal == 0) g_signal = number;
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

void install() {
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

bool requested() { return g_signal != 0; }

int signal_number() { return g_signal; }

int wake_fd() { return g_pipe[0]; }

}  // namespace hof::end_signal
