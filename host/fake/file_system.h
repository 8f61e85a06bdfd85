// An in-memory file system for tests: a map of files and a set of directories, with names
// matched exactly (case counts, as on the host). A file may have several names (hard links),
// each handle on it the file's identity, and whole-file locks that meet those of its other
// handles. It records every call, so that a test can assert "one read per 512 bytes" or
// "NEWHOF.ASC was never created", and it can refuse chosen calls on chosen paths or run out of
// room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/file_system.h"

namespace hof {

class FakeFileSystem final : public FileSystem {
 public:
  enum class Call {
    list,
    open_for_reading,
    open_for_writing,
    create,
    cut,
    read,
    write,
    close,
    lock
  };

  // One read or write: the path of the file and the number of bytes asked for.
  struct BlockCall {
    std::string path;
    std::size_t size = 0;
    friend bool operator==(const BlockCall&, const BlockCall&) = default;
  };

  // One lock taken: the path of the file and the kind.
  struct LockCall {
    std::string path;
    LockKind kind = LockKind::shared;
    friend bool operator==(const LockCall&, const LockCall&) = default;
  };

  struct Record {
    std::vector<std::string> listed;
    std::vector<std::string> opened_for_reading;  // successful opens only
    std::vector<std::string> opened_for_writing;  // successful opens only
    std::vector<std::string> created;             // successful creations only, each one an open
    std::vector<std::string> cut;
    std::vector<std::string> closed;
    std::vector<BlockCall> reads;
    std::vector<BlockCall> writes;
    std::vector<LockCall> locks;  // successful locks only
  };

  FakeFileSystem();

  // Puts a file in place (its folders too), replacing one of that path.
  void add_file(const std::string& path, std::string contents);
  void add_directory(const std::string& path);
  // Gives the existing file a further name (its folders too): one file, as after a hard link.
  void add_link(const std::string& link, const std::string& existing);

  // The contents of a file; nullopt when there is none of that path.
  std::optional<std::string> contents(const std::string& path) const;

  // Every later call of this kind on this path is refused so. For lock, read, write, cut and
  // close the path is the one that the file was opened by.
  void refuse(const std::string& path, Call call, FileRefusal refusal);

  // The bytes that all files together may hold; a write beyond it stores what fits.
  void set_capacity(std::size_t bytes) { capacity_ = bytes; }

  const Record& record() const { return record_; }
  std::size_t open_handle_count() const { return handles_.size(); }

  DirectoryListing list_directory(const std::string& directory) override;
  OpenedFile open_for_reading(const std::string& path) override;
  OpenedFile open_for_writing(const std::string& path) override;
  OpenedFile create(const std::string& path) override;
  FileRefusal lock(FileHandle file, LockKind kind) override;
  FileRefusal cut_to_empty(FileHandle file) override;
  Transfer read(FileHandle file, std::span<char> into) override;
  Transfer write(FileHandle file, std::span<const char> bytes) override;
  FileRefusal close(FileHandle file) override;

 private:
  struct File {
    std::string bytes;
    std::uint64_t number = 0;  // its identity on the one device
  };

  struct Handle {
    std::string path;
    std::shared_ptr<File> file;
    bool writing = false;
    std::size_t position = 0;
    std::optional<LockKind> lock;
  };

  FileRefusal refusal_for(const std::string& path, Call call) const;
  FileRefusal missing_parent(const std::string& path) const;
  OpenedFile open(const std::string& path, bool writing);
  // A new handle on the file, at its start.
  OpenedFile open_handle(const std::string& path, std::shared_ptr<File> file, bool writing);
  std::size_t total_size() const;

  std::map<std::string, std::shared_ptr<File>> files_;
  std::set<std::string> directories_;
  std::map<std::pair<std::string, Call>, FileRefusal> refusals_;
  std::map<FileHandle, Handle> handles_;
  FileHandle next_handle_ = 3;
  std::uint64_t next_file_number_ = 1;
  std::optional<std::size_t> capacity_;
  Record record_;
};

}  // namespace hof
