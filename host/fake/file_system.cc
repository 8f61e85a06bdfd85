/*
 * Holds a file tree in memory and answers file calls from it, with refusals that can be planted
 * per path and call. Names map to shared file objects, so several names and open handles can reach
 * the same bytes, and a change through one is seen through the others. Opening or creating yields
 * a numbered handle with its own position and lock; locking, cutting, reading, writing and closing
 * look that number up. Calls go into a shared record, some before a refusal is returned and others
 * only after success.
 */
#include "host/fake/file_system.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace hof {
namespace {

// "sub/file" -> "sub"; "file" -> ".".
std::string parent_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// The top folder has to be put in here, because add_directory stops when it reaches "." and never
// inserts it.
FakeFileSystem::FakeFileSystem() { directories_.insert("."); }

void FakeFileSystem::add_file(const std::string& path, std::string contents) {
  add_directory(parent_of(path));
  // A path that already exists gets a new file object with a new number. Handles and links that
  // held the old object keep the old bytes.
  files_[path] = std::make_shared<File>(File{std::move(contents), next_file_number_++});
}

void FakeFileSystem::add_link(const std::string& link, const std::string& existing) {
  add_directory(parent_of(link));
  // The link shares the file object, so a write through either name changes both. The existing
  // name must already be a file, as at() throws otherwise.
  files_[link] = files_.at(existing);
}

void FakeFileSystem::add_directory(const std::string& path) {
  // Inserts the folder and those above it: "a/b/c" adds "a/b/c", "a/b" and "a".
  for (std::string folder = path; folder != "."; folder = parent_of(folder)) {
    directories_.insert(folder);
  }
}

std::optional<std::string> FakeFileSystem::contents(const std::string& path) const {
  const auto file = files_.find(path);
  if (file == files_.end()) return std::nullopt;
  return file->second->bytes;
}

void FakeFileSystem::refuse(const std::string& path, Call call, FileRefusal refusal) {
  // Stays in force until set again for the same path and call; planting FileRefusal::none lifts
  // it. It goes by name, so another link to the same file is not refused.
  refusals_[{path, call}] = refusal;
}

FileRefusal FakeFileSystem::refusal_for(const std::string& path, Call call) const {
  const auto found = refusals_.find({path, call});
  return found == refusals_.end() ? FileRefusal::none : found->second;
}

// As the host says: a missing folder is "not found", a file in place of a folder "not a folder".
FileRefusal FakeFileSystem::missing_parent(const std::string& path) const {
  for (std::string folder = parent_of(path); folder != "."; folder = parent_of(folder)) {
    if (files_.contains(folder)) return FileRefusal::path_not_found;
    if (!directories_.contains(folder)) return FileRefusal::not_found;
  }
  return FileRefusal::none;
}

// Each file counts once, under however many names.
std::size_t FakeFileSystem::total_size() const {
  std::set<const File*> counted;
  std::size_t total = 0;
  for (const auto& [path, file] : files_) {
    if (counted.insert(file.get()).second) total += file->bytes.size();
  }
  return total;
}

DirectoryListing FakeFileSystem::list_directory(const std::string& directory) {
  // Noted before the checks, so refused listings are in the record too.
  record_.listed.push_back(directory);
  DirectoryListing listing;
  if (const FileRefusal refusal = refusal_for(directory, Call::list);
      refusal != FileRefusal::none) {
    listing.refusal = refusal;
    return listing;
  }
  if (!directories_.contains(directory)) {
    listing.refusal =
        files_.contains(directory) ? FileRefusal::path_not_found : FileRefusal::not_found;
    return listing;
  }
  for (const auto& [path, file] : files_) {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, which keeps the whole name.
    if (parent_of(path) == directory) listing.names.push_back(path.substr(path.rfind('/') + 1));
  }
  for (const auto& folder : directories_) {
    // The parent of "." is "." again, so without this test the top folder would list itself.
    if (folder != "." && parent_of(folder) == directory) {
      const auto slash = folder.find_last_of('/');
      listing.names.push_back(slash == std::string::npos ? folder : folder.substr(slash + 1));
    }
  }
  return listing;
}

OpenedFile FakeFileSystem::open(const std::string& path, bool writing) {
  const Call call = writing ? Call::open_for_writing : Call::open_for_reading;
  // A planted refusal wins over the state of the tree, so a test can refuse a path whether or not
  // it exists. Only opens that pass all the checks are recorded.
  if (const FileRefusal refusal = refusal_for(path, call); refusal != FileRefusal::none) {
    return OpenedFile{-1, refusal, {}};
  }
  if (const FileRefusal refusal = missing_parent(path); refusal != FileRefusal::none) {
    return OpenedFile{-1, refusal, {}};
  }
  if (directories_.contains(path)) return OpenedFile{-1, FileRefusal::access_denied, {}};
  const auto found = files_.find(path);
  if (found == files_.end()) return OpenedFile{-1, FileRefusal::not_found, {}};
  (writing ? record_.opened_for_writing : record_.opened_for_reading).push_back(path);
  return open_handle(path, found->second, writing);
}

OpenedFile FakeFileSystem::open_handle(const std::string& path, std::shared_ptr<File> file,
                                       bool writing) {
  const FileHandle handle = next_handle_++;
  // The first part is the same for all files, so the number alone tells them apart; two links to
  // one file give equal identities.
  const FileIdentity identity{1, file->number};
  handles_[handle] = Handle{path, std::move(file), writing, 0, std::nullopt};
  return OpenedFile{handle, FileRefusal::none, identity};
}

OpenedFile FakeFileSystem::open_for_reading(const std::string& path) { return open(path, false); }

OpenedFile FakeFileSystem::open_for_writing(const std::string& path) { return open(path, true); }

OpenedFile FakeFileSystem::create(const std::string& path) {
  if (const FileRefusal refusal = refusal_for(path, Call::create); refusal != FileRefusal::none) {
    return OpenedFile{-1, refusal, {}};
  }
  if (const FileRefusal refusal = missing_parent(path); refusal != FileRefusal::none) {
    return OpenedFile{-1, refusal, {}};
  }
  if (files_.contains(path) || directories_.contains(path)) {
    return OpenedFile{-1, FileRefusal::exists, {}};
  }
  const auto file = std::make_shared<File>(File{"", next_file_number_++});
  files_[path] = file;
  record_.created.push_back(path);
  return open_handle(path, file, true);
}

// As the host's locks on open files: shared ones go together, an exclusive one stands alone,
// and a handle's lock meets those of every other handle on the same file.
FileRefusal FakeFileSystem::lock(FileHandle file, LockKind kind) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return FileRefusal::other;
  Handle& locking = handle->second;
  if (const FileRefusal refusal = refusal_for(locking.path, Call::lock);
      refusal != FileRefusal::none) {
    return refusal;
  }
  // Compares file objects, not paths, so locks taken through two links to one file do meet. The
  // handle's own earlier lock is skipped, which lets it change from shared to exclusive when no
  // other handle holds one.
  for (const auto& [number, other] : handles_) {
    if (number == file || other.file != locking.file || !other.lock) continue;
    if (kind == LockKind::exclusive || *other.lock == LockKind::exclusive) {
      return FileRefusal::locked;
    }
  }
  locking.lock = kind;
  record_.locks.push_back(LockCall{locking.path, kind});
  return FileRefusal::none;
}

FileRefusal FakeFileSystem::cut_to_empty(FileHandle file) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end() || !handle->second.writing) return FileRefusal::other;
  record_.cut.push_back(handle->second.path);
  if (const FileRefusal refusal = refusal_for(handle->second.path, Call::cut);
      refusal != FileRefusal::none) {
    return refusal;
  }
  // Empties the shared object, so every name and handle sees it at once. Positions stay where they
  // were.
  handle->second.file->bytes.clear();
  return FileRefusal::none;
}

Transfer FakeFileSystem::read(FileHandle file, std::span<char> into) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end() || handle->second.writing) return Transfer{0, FileRefusal::other};
  Handle& open_file = handle->second;
  record_.reads.push_back(BlockCall{open_file.path, into.size()});
  if (const FileRefusal refusal = refusal_for(open_file.path, Call::read);
      refusal != FileRefusal::none) {
    return Transfer{0, refusal};
  }
  const std::string& bytes = open_file.file->bytes;
  // The inner min keeps the subtraction from wrapping when another handle has cut the file below
  // this position. A file of 1300 bytes read in blocks of 512 gives 512, 512, 276 and then 0, with
  // no refusal at the end.
  const std::size_t count =
      std::min(into.size(), bytes.size() - std::min(bytes.size(), open_file.position));
  if (count > 0) std::memcpy(into.data(), bytes.data() + open_file.position, count);
  open_file.position += count;
  return Transfer{count, FileRefusal::none};
}

Transfer FakeFileSystem::write(FileHandle file, std::span<const char> bytes) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end() || !handle->second.writing) return Transfer{0, FileRefusal::other};
  Handle& open_file = handle->second;
  record_.writes.push_back(BlockCall{open_file.path, bytes.size()});
  if (const FileRefusal refusal = refusal_for(open_file.path, Call::write);
      refusal != FileRefusal::none) {
    return Transfer{0, refusal};
  }
  std::string& stored = open_file.file->bytes;
  std::size_t count = bytes.size();
  if (capacity_) {
    const std::size_t end = open_file.position + bytes.size();
    // Only bytes past the present end use up room; overwriting is free. With a capacity of 1000,
    // 800 bytes stored and 512 appended, the room is 200, so 200 bytes are written and no_room is
    // returned with that count.
    const std::size_t growth = end > stored.size() ? end - stored.size() : 0;
    const std::size_t total = total_size();
    const std::size_t room = *capacity_ > total ? *capacity_ - total : 0;
    if (growth > room) count -= growth - room;
  }
  if (stored.size() < open_file.position + count) stored.resize(open_file.position + count);
  std::memcpy(stored.data() + open_file.position, bytes.data(), count);
  open_file.position += count;
  return Transfer{count, count < bytes.size() ? FileRefusal::no_room : FileRefusal::none};
}

FileRefusal FakeFileSystem::close(FileHandle file) {
  const auto handle = handles_.find(file);
  if (handle == handles_.end()) return FileRefusal::other;
  // Copied because erasing the handle destroys its path. The handle and its lock are gone even
  // when a planted refusal is returned, so a second close gives FileRefusal::other.
  const std::string path = handle->second.path;
  handles_.erase(handle);
  record_.closed.push_back(path);
  return refusal_for(path, Call::close);
}

}  // namespace hof
