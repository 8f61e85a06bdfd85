// Test support: folders that other users can write, as a board's shared folders are. Files and
// links given to other users (which needs root), the kernel's own rules for other users' files
// in sticky folders as this machine has them set, and append-only files.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/files.h"

namespace hof {

// Two users other than the one the tests run as: one plants names, one owns a shared folder.
// They need not exist in the user database.
inline constexpr uid_t kOtherUser = 4242;
inline constexpr uid_t kFolderOwner = 4343;
inline constexpr gid_t kBoardGroup = 4444;

// The folders that boards share: one that only its owner writes, a sticky one that all may write
// (a drop folder), and the board group's setgid folder that several sysops write.
struct SharedFolderKind {
  const char* story;
  mode_t mode;
};
inline constexpr SharedFolderKind kSharedFolderKinds[] = {
    {"a plain folder", 0755},
    {"a sticky folder", 01777},
    {"a setgid group folder", 02775},
};

// Files can be given to other users (chown, lchown) only by root.
inline bool can_give_files_away() { return geteuid() == 0; }

inline constexpr const char* kNeedsRoot = "giving a file to another user (lchown) needs root";

// Gives the file, or the link itself, to the user (and the group, when given).
inline void give_to(const std::filesystem::path& path, uid_t user, gid_t group = gid_t(-1)) {
  if (lchown(path.c_str(), user, group) != 0) {
    ADD_FAILURE() << "cannot give " << path.string() << " away: " << std::strerror(errno);
  }
}

// Makes a folder with exactly the mode given (the umask left out), owned by the user.
inline void make_folder(const std::filesystem::path& path, mode_t mode, uid_t owner,
                        gid_t group = gid_t(-1)) {
  std::filesystem::create_directories(path);
  give_to(path, owner, group);
  if (chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "cannot chmod " << path.string();
}

// The kernel's rule for opening another user's file with O_CREAT in a sticky folder, as the
// setting of this machine (fs.protected_regular or fs.protected_fifos) makes it: 0 off, 1 for
// folders that all may write, 2 also for those that the group may write. nullopt when the
// setting cannot be read.
inline std::optional<int> protected_setting(const std::string& name) {
  const std::optional<std::string> value = read_file("/proc/sys/fs/" + name);
  if (!value || value->empty()) return std::nullopt;
  return std::stoi(*value);
}

// Whether that rule refuses the open of a file that is neither the opener's nor the folder's
// owner's, in a sticky folder of the mode given.
inline bool kernel_refuses_in_sticky(int setting, mode_t folder_mode) {
  if ((folder_mode & S_ISVTX) == 0 || setting == 0) return false;
  return (folder_mode & S_IWOTH) != 0 || (setting >= 2 && (folder_mode & S_IWGRP) != 0);
}

// Sets or clears the file's append-only attribute (chattr +a); gives the error text when the
// file system or the user cannot, "" when done.
inline std::string set_append_only(const std::filesystem::path& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  int flags = 0;
  std::string failure;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    failure = std::strerror(errno);
  } else {
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) failure = std::strerror(errno);
  }
  close(fd);
  return failure;
}

// An append-only file for the length of a scope: the attribute is taken off again at its end,
// so that the file can be removed.
class AppendOnly {
 public:
  explicit AppendOnly(std::filesystem::path path)
      : path_(std::move(path)), failure_(set_append_only(path_, true)) {}
  ~AppendOnly() {
    if (failure_.empty()) set_append_only(path_, false);
  }
  AppendOnly(const AppendOnly&) = delete;
  AppendOnly& operator=(const AppendOnly&) = delete;

  // Why the attribute could not be set; "" when it is set.
  const std::string& failure() const { return failure_; }

 private:
  std::filesystem::path path_;
  std::string failure_;
};

}  // namespace hof
