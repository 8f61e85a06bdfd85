// Test support: an action run in a child process of its own, with a bounded wait for its end.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace hof {

// Runs the action in a child process and gives the exit status it returns; -1 when the child
// could not be made, did not exit normally, or had to be killed after twenty seconds.
inline int exit_status_of_child(const std::function<int()>& action) {
  const pid_t child = fork();
  if (child == 0) _exit(action());
  if (child < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace hof
