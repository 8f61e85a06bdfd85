#include "host/posix/directory_entries.h"

#include <cerrno>
#include <string>

#include "host/posix/errno_table.h"

namespace hof {

DirectoryListing read_directory_entries(const std::function<const dirent*()>& next) {
  DirectoryListing listing;
  for (;;) {
    errno = 0;
    const dirent* entry = next();
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") listing.names.push_back(name);
  }
  if (errno != 0) {
    // A refusal of its own for every error, also one that the table has no kind for: the
    // names read so far are not the directory's.
    const FileRefusal refusal = refusal_of_errno(errno);
    listing.refusal = refusal == FileRefusal::none ? FileRefusal::other : refusal;
    listing.names.clear();
  }
  return listing;
}

}  // namespace hof
