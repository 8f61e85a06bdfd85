// Test support: another program that holds a lock on a file, as a door rewriting its bulletin or
// a second run would. A child process opens the file, takes the lock without waiting and holds
// it until the holder goes away; it never outlives the test (it is killed at the end, when the
// test process dies, and after a minute in any case).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace hof {

// The kinds of lock that programs take on Linux: classic fcntl record locks (owned by the
// process), open file description locks, and flock.
enum class HeldLock {
  record_read,
  record_write,
  record_write_part,  // a write lock on ten bytes past the file's start only
  description_read,
  description_write,
  flock_shared,
  flock_exclusive,
};

inline std::string describe(HeldLock lock) {
  switch (lock) {
    case HeldLock::record_read:
      return "fcntl F_SETLK read lock";
    case HeldLock::record_write:
      return "fcntl F_SETLK write lock";
    case HeldLock::record_write_part:
      return "fcntl F_SETLK write lock on bytes 100 to 109";
    case HeldLock::description_read:
      return "fcntl F_OFD_SETLK read lock";
    case HeldLock::description_write:
      return "fcntl F_OFD_SETLK write lock";
    case HeldLock::flock_shared:
      return "flock LOCK_SH";
    case HeldLock::flock_exclusive:
      return "flock LOCK_EX";
  }
  return "?";
}

inline bool is_shared(HeldLock lock) {
  return lock == HeldLock::record_read || lock == HeldLock::description_read ||
         lock == HeldLock::flock_shared;
}

class LockHolder {
 public:
  LockHolder(const std::filesystem::path& file, HeldLock lock) {
    int ready[2];
    if (pipe(ready) != 0) return;
    const std::string path = file.string();
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      alarm(60);
      const char answer = take(path.c_str(), lock) ? '1' : '0';
      if (write(ready[1], &answer, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char answer = '0';
    holding_ = child_ > 0 && read(ready[0], &answer, 1) == 1 && answer == '1';
    close(ready[0]);
  }

  ~LockHolder() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }

  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Whether the child holds the lock.
  bool holding() const { return holding_; }

 private:
  // In the child: only calls that are safe after a fork.
  static bool take(const char* path, HeldLock lock) {
    const bool writes = lock == HeldLock::record_write || lock == HeldLock::record_write_part ||
                        lock == HeldLock::description_write;
    const int fd = open(path, (writes ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct flock range {};
    range.l_whence = SEEK_SET;
    range.l_type = writes ? F_WRLCK : F_RDLCK;
    switch (lock) {
      case HeldLock::record_read:
      case HeldLock::record_write:
        return fcntl(fd, F_SETLK, &range) == 0;
      case HeldLock::record_write_part:
        range.l_start = 100;
        range.l_len = 10;
        return fcntl(fd, F_SETLK, &range) == 0;
      case HeldLock::description_read:
      case HeldLock::description_write:
        return fcntl(fd, F_OFD_SETLK, &range) == 0;
      case HeldLock::flock_shared:
        return flock(fd, LOCK_SH | LOCK_NB) == 0;
      case HeldLock::flock_exclusive:
        return flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    return false;
  }

  pid_t child_ = -1;
  bool holding_ = false;
};

inline constexpr HeldLock kEveryHeldLock[] = {
    HeldLock::record_read,      HeldLock::record_write,      HeldLock::record_write_part,
    HeldLock::description_read, HeldLock::description_write, HeldLock::flock_shared,
    HeldLock::flock_exclusive,
};

}  // namespace hof
