// The file-system seam: what the line files need of the host's files. Paths are host paths
// relative to the working directory, parts joined by "/", the working directory itself being
// "."; the seam looks names up exactly as given (the line files do the case-blind matching).
//
// No operation throws or returns an error number: each tells its refusal as a FileRefusal,
// which the line files turn into their faults.
//
// Folders that others can write: the opens follow a symbolic link at the last part of a path only
// when the link belongs to the running user or to the owner of the folder that holds it, link by
// link along a chain, in every folder (the rule that the host's kernel applies in sticky folders
// alone); any other link is refused as access_denied before the file behind it is touched. The
// host's own rules for opening another user's file in a shared folder apply to the opens for
// writing, as they do to any program that opens a file to write it. Nothing is ever made through
// a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace hof {

enum class FileRefusal {
  none,             // the operation did its job
  not_found,        // the file does not exist
  path_not_found,   // a directory of the path does not exist, or is not a directory
  exists,           // creation: the name is taken already
  no_free_handle,   // the process or the system has no file handle left
  access_denied,    // a read-only file, a directory, no permission
  locked,           // a sharing or lock violation: a busy program file, a lock held elsewhere
  write_protected,  // the file system is mounted read-only
  no_room,          // the disk, the quota or the largest file size allowed is reached
  device_error,     // the device failed
  no_device,        // no device answers: a FIFO without a reader, a device that is not there
  no_memory,        // the system lacked the memory for the operation
  interrupted,      // a request to end the run came while the operation waited
  other,            // anything else
};

// An open file of the host, meaningful only to the file system that gave it.
using FileHandle = int;

struct DirectoryListing {
  std::vector<std::string> names;  // every entry but "." and "..", in no particular order
  FileRefusal refusal = FileRefusal::none;
};

// Which file an open handle reaches, whatever name led to it: two handles on one file (through
// a hard or a symbolic link, or the same name twice) have the same identity, and two files that
// exist at the same time never do.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;  // the file's number on its device
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct OpenedFile {
  FileHandle handle = -1;
  FileRefusal refusal = FileRefusal::none;  // the other fields hold only when this is none
  FileIdentity identity;
};

// A whole-file lock: shared ones go together (readers), an exclusive one stands alone (a writer).
enum class LockKind { shared, exclusive };

struct Transfer {
  std::size_t count = 0;  // bytes read or stored; 0 on reading means the end of the file
  FileRefusal refusal = FileRefusal::none;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The names of the entries of a directory.
  virtual DirectoryListing list_directory(const std::string& directory) = 0;

  // Opens an existing file for reading, from its start. A directory is refused as
  // access_denied.
  virtual OpenedFile open_for_reading(const std::string& path) = 0;

  // Opens an existing file for writing, at its start, keeping its contents. A missing file (a
  // link to nothing included) is refused as not_found, and nothing is made. A name that another
  // file takes, or that goes away, while it is being opened is refused as access_denied, and
  // nothing is left made in its place.
  virtual OpenedFile open_for_writing(const std::string& path) = 0;

  // Makes a new empty file with ordinary permissions (read and write for all, less what the
  // user's umask takes away) and gives it back open for writing: it is written through this
  // open, whatever its permissions say. A name that is taken already (by anything, a link
  // included, to nothing or not) is refused as exists.
  virtual OpenedFile create(const std::string& path) = 0;

  // Locks the whole open file without waiting, against every other program's locks of the kinds
  // the host has; the lock is held until the file is closed. A lock that another holder's lock
  // rules out is refused as locked. A file that the host cannot lock at all is not refused.
  virtual FileRefusal lock(FileHandle file, LockKind kind) = 0;

  // Cuts an open file to length 0; its position stays at the start.
  virtual FileRefusal cut_to_empty(FileHandle file) = 0;

  // One read of the file of at most into.size() bytes; fewer bytes are not the end. A file that
  // has no data yet (a FIFO whose writer is silent) is waited for; a request to end the run
  // ends the wait, and any read after the request, as interrupted.
  virtual Transfer read(FileHandle file, std::span<char> into) = 0;

  // One write of all the bytes. Storing fewer than asked (count < bytes.size()) means that
  // there was no room for the rest; the refusal then says why, when the host told. A file that
  // takes no bytes for now (a FIFO whose reader is slow) is waited for; a request to end the run
  // ends the wait as interrupted.
  virtual Transfer write(FileHandle file, std::span<const char> bytes) = 0;

  // Closes the file; the handle is given back even when the close is refused.
  virtual FileRefusal close(FileHandle file) = 0;
};

// The host's files, looked up from the working directory. A write beyond the process's file
// size limit is refused as no_room rather than ending the process.
std::unique_ptr<FileSystem> make_posix_file_system();

// The same, looked up from the given directory rather than the working directory. A test may
// give an action that runs at the moment between the look at an existing file's name and its
// open (to take the name away just then, say).
std::unique_ptr<FileSystem> make_posix_file_system(
    const std::string& base_directory, std::function<void()> between_look_and_open = nullptr);

}  // namespace hof
