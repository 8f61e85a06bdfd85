// The host's files through POSIX calls, looked up from a base directory (the working directory
// unless a test names another), so that the depth of that directory never matters.
//
// Every file is opened non-blocking and stays so: a FIFO, or a device, that has nothing to give
// or takes nothing for now is waited for in poll(2), together with the end request's self-pipe,
// so that no open, read or write can outlast a request to end the run. Regular files never wait.
//
// A lock is taken in both of the host's lock families, so that it meets every other program's:
// an open file description lock (which also meets the classic fcntl record locks) and a flock.
//
// The last part of a path is looked at before it is opened, without following it (O_PATH |
// O_NOFOLLOW): a symbolic link is judged by its owner on the descriptor of the link itself, read
// through that descriptor, and what it names is looked up from the folder that holds it; anything
// else is opened, and must be the file that was looked at. So the link that is judged is the one
// that is followed, whoever renames what meanwhile. Chains of links are judged link by link, each
// against the folder that holds it (a link into another folder is judged there, and so is the
// next one), up to the kernel's own limit of 40 links, past which the name loops. The folder
// parts of a link's target are followed as the kernel follows them: the link's owner, whom the
// rule trusts, named them.
//
// An existing file is opened for writing with O_CREAT (never O_EXCL), so that the kernel's rules
// for other users' files in sticky folders (fs.protected_regular, fs.protected_fifos) apply to
// it, also at the end of a link, as they apply to a shell's redirection.
//
// A file of the running user's is read without its access time being kept up to date
// (O_NOATIME, as backup programs read): the kernel then spares each read of a block the look at
// whether the time needs setting, which for a large bulletin costs a tenth of the reading. The
// file itself is never changed by the reading either way.
#include "host/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>

#include "host/posix/directory_entries.h"
#include "host/posix/errno_table.h"
#include "host/posix/signals.h"

namespace hof {
namespace {

// Every file is opened so: never inherited by a command, never the controlling terminal, and
// non-blocking, so that the open of a FIFO without a partner does not hang either: for reading it
// opens (and reads as empty until a writer comes), for writing it is refused (ENXIO).
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr int kLookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr int kMaxLinks = 40;  // as the kernel follows at most

// A descriptor closed when it goes out of scope, unless it is handed on.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// An open descriptor, or the error number of the call that failed.
struct Outcome {
  int fd = -1;
  int error = 0;
};

// A name split into the folder that holds its last part (opened) and that part.
struct Leaf {
  Descriptor folder;
  std::string name;
};

// Opens the folder part of `path`, looked up from `from`, and names its last part; a path that
// ends in "/" names the folder itself. Gives the error number when the folder cannot be opened.
int split_leaf(int from, const std::string& path, Leaf& leaf) {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  leaf.name = name.empty() ? std::string(".") : std::move(name);
  leaf.folder = Descriptor(openat(from, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return leaf.folder.get() < 0 ? errno : 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a symbolic link may be followed: it belongs to the running user or to the owner of
// the folder that holds it, as the kernel asks of a link in a sticky folder.
bool trusted_link(const struct stat& link, int folder) {
  struct stat holder {};
  if (fstat(folder, &holder) != 0) return false;
  return link.st_uid == geteuid() || link.st_uid == holder.st_uid;
}

// Whether the open file is provably one that an open with O_CREAT has just made at the name:
// a regular file of the running user's, empty, with no other name, and still the file that the
// name leads to.
bool just_made(int folder, const std::string& name, const struct stat& opened) {
  if (!S_ISREG(opened.st_mode) || opened.st_size != 0 || opened.st_uid != geteuid() ||
      opened.st_nlink != 1) {
    return false;
  }
  struct stat now {};
  return fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, opened);
}

// Opens the existing file of `path` (from `base`) with `access`, following only trusted links
// (the rule at the top); `between_look_and_open`, when given, runs at the moment between the
// look at the last part and its open. `access` may hold O_CREAT, for the kernel's rules alone:
// the name has been seen to exist just before it is opened. Should it go away in between, the
// open makes a new file there, which the check of the file's identity then refuses.
Outcome open_existing_file(int base, const std::string& path, int access,
                           const std::function<void()>& between_look_and_open) {
  Leaf leaf;
  if (const int error = split_leaf(base, path, leaf)) return Outcome{-1, error};
  for (int links = 0;; ++links) {
    const Descriptor looked(openat(leaf.folder.get(), leaf.name.c_str(), kLookFlags));
    struct stat seen {};
    if (looked.get() < 0 || fstat(looked.get(), &seen) != 0) return Outcome{-1, errno};
    if (!S_ISLNK(seen.st_mode)) {
      if (between_look_and_open) between_look_and_open();
      const int flags = access | O_NOFOLLOW | kOpenFlags;
      const bool own = access == O_RDONLY && seen.st_uid == geteuid();
      Descriptor file(
          openat(leaf.folder.get(), leaf.name.c_str(), flags | (own ? O_NOATIME : 0), 0666));
      // A file system that refuses the flag all the same: the file is opened as any other.
      if (own && file.get() < 0 && errno == EPERM) {
        file = Descriptor(openat(leaf.folder.get(), leaf.name.c_str(), flags, 0666));
      }
      struct stat opened {};
      if (file.get() < 0 || fstat(file.get(), &opened) != 0) return Outcome{-1, errno};
      // Another file took the name between the look and the open: refused rather than guessed
      // at, since the file that was looked at is not the one that was opened. A file that this
      // open made there is removed again, so that no empty file (read-only under a umask such as
      // 0222) stands in the way of the next run; any other stays as it is. Between the last look
      // and the removal a member of a folder's group could still put a file of its own there (a
      // sticky folder keeps others from replacing the run's file): that file would go.
      if (!same_file(seen, opened)) {
        if ((access & O_CREAT) != 0 && just_made(leaf.folder.get(), leaf.name, opened)) {
          unlinkat(leaf.folder.get(), leaf.name.c_str(), 0);
        }
        return Outcome{-1, EACCES};
      }
      return Outcome{file.release(), 0};
    }
    if (links == kMaxLinks) return Outcome{-1, ELOOP};
    if (!trusted_link(seen, leaf.folder.get())) return Outcome{-1, EACCES};
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlinkat(looked.get(), "", target.data(), target.size());
    if (length < 0) return Outcome{-1, errno};
    if (static_cast<std::size_t>(length) >= target.size()) return Outcome{-1, ENAMETOOLONG};
    target.resize(static_cast<std::size_t>(length));
    Leaf next;
    if (const int error = split_leaf(leaf.folder.get(), target, next)) return Outcome{-1, error};
    leaf = std::move(next);
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem(int base, std::function<void()> between_look_and_open)
      : base_(base), between_look_and_open_(std::move(between_look_and_open)) {
    // Past the file size limit a write must come back short rather than end the process.
    signals::ignore_write_signals();
  }

  ~PosixFileSystem() override {
    if (base_ >= 0) ::close(base_);
  }

  DirectoryListing list_directory(const std::string& directory) override {
    DirectoryListing listing;
    const int fd = openat(base_, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      listing.refusal = refusal_of_errno(errno);
      return listing;
    }
    DIR* entries = fdopendir(fd);
    if (entries == nullptr) {
      listing.refusal = refusal_of_errno(errno);
      ::close(fd);
      return listing;
    }
    listing = read_directory_entries([entries] { return readdir(entries); });
    closedir(entries);
    return listing;
  }

  OpenedFile open_for_reading(const std::string& path) override {
    return opened_file(open_existing_file(base_, path, O_RDONLY, between_look_and_open_));
  }

  OpenedFile open_for_writing(const std::string& path) override {
    return opened_file(
        open_existing_file(base_, path, O_WRONLY | O_CREAT, between_look_and_open_));
  }

  // O_EXCL never follows a link, not even one to nothing.
  OpenedFile create(const std::string& path) override {
    const int fd = openat(base_, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
    return opened_file(Outcome{fd, fd < 0 ? errno : 0});
  }

  FileRefusal lock(FileHandle file, LockKind kind) override {
    struct flock whole {};
    whole.l_type = kind == LockKind::shared ? F_RDLCK : F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the end, however far the file grows
    while (fcntl(file, F_OFD_SETLK, &whole) != 0) {
      if (errno == EINTR) continue;
      const FileRefusal refusal = refusal_of_lock_errno(errno);
      if (refusal != FileRefusal::none) return refusal;
      break;
    }
    const int operation = (kind == LockKind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    while (flock(file, operation) != 0) {
      if (errno == EINTR) continue;
      return refusal_of_lock_errno(errno);
    }
    return FileRefusal::none;
  }

  FileRefusal cut_to_empty(FileHandle file) override {
    for (;;) {
      if (ftruncate(file, 0) == 0) return FileRefusal::none;
      if (errno != EINTR) return refusal_of_errno(errno);
    }
  }

  Transfer read(FileHandle file, std::span<char> into) override {
    for (;;) {
      // Also between the reads of a source that never ends (a device of NUL bytes, say).
      if (signals::end_requested()) return Transfer{0, FileRefusal::interrupted};
      const ssize_t count = ::read(file, into.data(), into.size());
      if (count >= 0) return Transfer{static_cast<std::size_t>(count), FileRefusal::none};
      const int error = errno;
      if (error == EINTR) continue;
      if (error != EAGAIN) return Transfer{0, refusal_of_errno(error)};
      if (!signals::wait_until_ready(file, POLLIN)) return Transfer{0, FileRefusal::interrupted};
    }
  }

  Transfer write(FileHandle file, std::span<const char> bytes) override {
    // A short count is not final until a write stores nothing or is refused, which tells why.
    std::size_t stored = 0;
    while (stored < bytes.size()) {
      const ssize_t count = ::write(file, bytes.data() + stored, bytes.size() - stored);
      if (count < 0) {
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EAGAIN) return Transfer{stored, refusal_of_errno(error)};
        if (!signals::wait_until_ready(file, POLLOUT))
          return Transfer{stored, FileRefusal::interrupted};
        continue;
      }
      if (count == 0) return Transfer{stored, FileRefusal::no_room};
      stored += static_cast<std::size_t>(count);
    }
    return Transfer{stored, FileRefusal::none};
  }

  FileRefusal close(FileHandle file) override {
    // On Linux the descriptor is gone even when close is interrupted: never close it twice.
    if (::close(file) == 0 || errno == EINTR) return FileRefusal::none;
    return refusal_of_errno(errno);
  }

 private:
  // The open file of an outcome, with its identity. A directory opens for reading on this host,
  // and is refused here as the file system refuses it for writing.
  static OpenedFile opened_file(Outcome outcome) {
    if (outcome.fd < 0) return OpenedFile{-1, refusal_of_errno(outcome.error), {}};
    Descriptor file(outcome.fd);
    struct stat status {};
    if (fstat(file.get(), &status) != 0) return OpenedFile{-1, refusal_of_errno(errno), {}};
    if (S_ISDIR(status.st_mode)) return OpenedFile{-1, FileRefusal::access_denied, {}};
    const FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino)};
    return OpenedFile{file.release(), FileRefusal::none, identity};
  }

  int base_;  // AT_FDCWD for the working directory
  std::function<void()> between_look_and_open_;  // a test's change of the folder; else empty
};

}  // namespace

std::unique_ptr<FileSystem> make_posix_file_system() {
  return std::make_unique<PosixFileSystem>(AT_FDCWD, nullptr);
}

std::unique_ptr<FileSystem> make_posix_file_system(const std::string& base_directory,
                                                   std::function<void()> between_look_and_open) {
  // A base that cannot be opened leaves -1, so that every look-up is refused (EBADF).
  return std::make_unique<PosixFileSystem>(
      open(base_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
      std::move(between_look_and_open));
}

}  // namespace hof
