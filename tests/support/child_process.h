// Test support: an action run in a child process of its own, with a bounded wait for its end.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/process_stat.h"

namespace hof {

// Kills the process and every process descended from it, so that a test that gives up leaves
// nothing running. The descendants are found by their parents in /proc and stopped before
// anything is killed, so that none is handed to another parent meanwhile.
inline void kill_with_descendants(pid_t root) {
  kill(root, SIGSTOP);
  std::vector<pid_t> family{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const pid_t pid : all_processes()) {
      const auto stat = process_stat(pid);
      if (!stat) continue;
      bool known = false;
      bool parent_known = false;
      for (const pid_t member : family) {
        known = known || member == pid;
        parent_known = parent_known || member == stat->parent;
      }
      if (parent_known && !known) {
        kill(pid, SIGSTOP);
        family.push_back(pid);
        grew = true;
      }
    }
  }
  for (const pid_t member : family) kill(member, SIGKILL);
}

// The exit status of a child that runs as root and cannot give root up (give_up_root).
inline constexpr int kChildCannotDropRoot = 99;

// In a child: permission bits do not stop root, so a child that runs as root becomes the user and
// group nobody (65534) first; false when it cannot. Nothing to do for any other user.
inline bool give_up_root() { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }

// Runs the action in a child process and gives its status as waitpid(2) tells it (the action's
// value as the exit status); nullopt when the child could not be made, could not be waited for
// (its status is then not known: never taken as a pass), or had to be killed after twenty
// seconds.
inline std::optional<int> wait_status_of_child(const std::function<int()>& action) {
  // What the test's own streams hold is written first, or the child would write it again.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(action());
  if (child < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  for (pid_t changed; (changed = waitpid(child, &status, WNOHANG)) != child;) {
    if (changed < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      kill_with_descendants(child);
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

// The same, giving the exit status that the action returns; -1 when the child could not be
// made, did not exit normally, or had to be killed after twenty seconds.
inline int exit_status_of_child(const std::function<int()>& action) {
  const std::optional<int> status = wait_status_of_child(action);
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace hof
