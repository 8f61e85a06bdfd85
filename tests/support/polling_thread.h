// Test support: waits until a thread of this process sleeps in poll(2) or epoll_wait(2), the
// calls in which the host waits for its descriptors. A second thread that
// types a key or raises a signal "while the first one waits" then acts once the first is really
// waiting, not before it got there, however loaded the machine is.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace hof {

// The thread number of the calling thread (the process's number for its main thread).
inline pid_t this_thread_number() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Whether the thread of this process is in poll(2), ppoll(2) or one of the epoll waits right now.
inline bool is_polling(pid_t thread) {
  std::ifstream calls("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  if (!(calls >> number)) return false;  // "running", or no such thread
#if defined(SYS_poll)
  if (number == SYS_poll) return true;
#endif
#if defined(SYS_epoll_wait)
  if (number == SYS_epoll_wait) return true;
#endif
#if defined(SYS_epoll_pwait2)
  if (number == SYS_epoll_pwait2) return true;
#endif
  return number == SYS_ppoll || number == SYS_epoll_pwait;
}

// Waits until the thread sleeps in one of those calls; false when it has not got there within the
// bound.
inline bool wait_until_polling(pid_t thread,
                               std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!is_polling(thread)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// In a thread of its own: asks for the end of the run (SIGTERM) once the waiting thread sleeps
// in one of those calls. The waiting thread holds SIGTERM off, so the handler runs in the new
// thread and the waiting one learns of the request only through the end request's self-pipe.
inline std::thread request_the_end_once_polling(pid_t waiting) {
  return std::thread([waiting] {
    wait_until_polling(waiting);
    sigset_t this_one;
    sigemptyset(&this_one);
    sigaddset(&this_one, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &this_one, nullptr);
    raise(SIGTERM);
  });
}

}  // namespace hof
