// A scratch folder for one test under /tmp, removed with everything in it at the end, and the
// file helpers that the tests use on it: reading, writing, copying and byte-for-byte comparison.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hof::e2e {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in the folder, as a string for the session's options.
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The whole file, or nothing when it cannot be read (it does not exist).
std::optional<std::string> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
void copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
bool file_exists(const std::filesystem::path& path);

// Success when the file holds exactly the expected bytes; otherwise a message naming the first
// differing line (lines ending in LF), both forms shown with ESC and controls visible.
::testing::AssertionResult file_holds(const std::filesystem::path& path, std::string_view expected);
// The same for two texts already in memory, `what` naming the actual one.
::testing::AssertionResult same_bytes(std::string_view what, std::string_view actual,
                                      std::string_view expected);

}  // namespace hof::e2e
