// The host's files through POSIX calls, looked up from a base directory (the working directory
// unless a test names another), so that the depth of that directory never matters.
//
// Every file is opened non-blocking and stays so: a FIFO, or a device, that has nothing to give
// or takes nothing for now is waited for in poll(2), together with the end request's self-pipe,
// so that no open, read or write can outlast a request to end the run. Regular files never wait.
//
// A lock is taken in both of the host's lock families, so that it meets every other program's:
// an open file description lock (which also meets the classic fcntl record locks) and a flock.
#include "host/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/errno_table.h"
#include "host/posix/signals.h"

namespace hof {
namespace {

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(int base) : base_(base) {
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
    while (const dirent* entry = readdir(entries)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") listing.names.push_back(name);
    }
    closedir(entries);
    return listing;
  }

  OpenedFile open_for_reading(const std::string& path) override {
    return open_existing(path, O_RDONLY);
  }

  OpenedFile open_for_writing(const std::string& path) override {
    return open_existing(path, O_WRONLY);
  }

  FileRefusal create(const std::string& path) override {
    const int fd =
        openat(base_, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return refusal_of_errno(errno);
    ::close(fd);
    return FileRefusal::none;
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
  // Non-blocking, so that the open of a FIFO without a partner does not hang either: for reading
  // it opens (and reads as empty until a writer comes), for writing it is refused (ENXIO). A
  // directory opens for reading on this host, and is refused here as the file system refuses
  // it for writing.
  OpenedFile open_existing(const std::string& path, int access) {
    const int fd = openat(base_, path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return OpenedFile{-1, refusal_of_errno(errno), {}};
    struct stat status {};
    if (fstat(fd, &status) != 0) {
      const int error = errno;
      ::close(fd);
      return OpenedFile{-1, refusal_of_errno(error), {}};
    }
    if (S_ISDIR(status.st_mode)) {
      ::close(fd);
      return OpenedFile{-1, FileRefusal::access_denied, {}};
    }
    const FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino)};
    return OpenedFile{fd, FileRefusal::none, identity};
  }

  int base_;  // AT_FDCWD for the working directory
};

}  // namespace

std::unique_ptr<FileSystem> make_posix_file_system() {
  return std::make_unique<PosixFileSystem>(AT_FDCWD);
}

std::unique_ptr<FileSystem> make_posix_file_system(const std::string& base_directory) {
  // A base that cannot be opened leaves -1, so that every look-up is refused (EBADF).
  return std::make_unique<PosixFileSystem>(
      open(base_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace hof
