#include "host/posix/directory_entries.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace hof {
namespace {

// A stand-in for readdir: gives the names in turn, each call setting errno to its own value
// (0: leaves it alone), then the end, setting errno to `at_end` (0: the true end).
class EntryReader {
 public:
  struct Step {
    std::string name;
    int error = 0;
  };
  EntryReader(std::vector<Step> steps, int at_end) : steps_(std::move(steps)), at_end_(at_end) {}

  const dirent* next() {
    if (taken_ == steps_.size()) {
      if (at_end_ != 0) errno = at_end_;
      return nullptr;
    }
    const Step& step = steps_[taken_++];
    std::memset(&entry_, 0, sizeof entry_);
    std::strncpy(entry_.d_name, step.name.c_str(), sizeof entry_.d_name - 1);
    if (step.error != 0) errno = step.error;
    return &entry_;
  }

 private:
  std::vector<Step> steps_;
  int at_end_;
  std::size_t taken_ = 0;
  dirent entry_{};
};

DirectoryListing read_all(EntryReader& reader) {
  return read_directory_entries([&] { return reader.next(); });
}

// A directory read to its end gives every name but "." and "..", whatever errno held before the
// reading or after a call that found an entry.
TEST(DirectoryEntries, TheWholeDirectory) {
  EntryReader reader({{"."}, {"zuzavu.vuz"}, {"..", EINTR}, {"NEWHOF.ASC", ENOENT}}, 0);
  errno = EIO;
  const DirectoryListing listing = read_all(reader);
  EXPECT_EQ(listing.refusal, FileRefusal::none);
  EXPECT_EQ(listing.names, (std::vector<std::string>{"zuzavu.vuz", "NEWHOF.ASC"}));
}

// A read that fails part way is the failure's refusal, with no names: the entries read before
// it are not taken for the whole directory (where a later entry would have matched). An error
// without a kind of its own is still a refusal.
TEST(DirectoryEntries, AFailedReadIsARefusal) {
  struct Case {
    int error;
    FileRefusal refusal;
  };
  for (const Case& c :
       {Case{EIO, FileRefusal::device_error}, Case{EOVERFLOW, FileRefusal::access_denied},
        Case{EBADF, FileRefusal::other}}) {
    SCOPED_TRACE(std::strerror(c.error));
    EntryReader reader({{"."}, {".."}, {"NEWHOF.ASC"}}, c.error);
    const DirectoryListing listing = read_all(reader);
    EXPECT_EQ(listing.refusal, c.refusal);
    EXPECT_TRUE(listing.names.empty());
  }
}

}  // namespace
}  // namespace hof
