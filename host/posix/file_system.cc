// The host's files through POSIX calls, looked up from a base directory (the working directory
// unless a test names another), so that the depth of that directory never matters.
//
// Every file is opened non-blocking and stays so: a FIFO, or a device, that has nothing to give
// or takes nothing for now is waited for in poll(2), together with the end request's self-pipe,
// so that no open, read or write can outlast a request to end the run. Regular files never wait.
#include "host/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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
    OpenedFile opened = open_existing(path, O_RDONLY);
    if (opened.refusal != FileRefusal::none) return opened;
    struct stat status {};
    if (fstat(opened.handle, &status) == 0 && S_ISDIR(status.st_mode)) {
      ::close(opened.handle);
      return OpenedFile{-1, FileRefusal::access_denied};
    }
    return opened;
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
  // it opens (and reads as empty until a writer comes), for writing it is refused (ENXIO).
  OpenedFile open_existing(const std::string& path, int access) {
    const int fd = openat(base_, path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return OpenedFile{-1, refusal_of_errno(errno)};
    return OpenedFile{fd, FileRefusal::none};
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
