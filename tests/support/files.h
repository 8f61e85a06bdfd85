// Test support: files on disk. A file's whole bytes, a file written, a file or a text compared
// byte for byte with what it must hold, and a scratch folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "tests/support/visible_bytes.h"

namespace hof {

// The whole file; nothing when it cannot be read (it does not exist, say).
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole file that the test is built on (a fixture, an example); a failure of the test, and
// no bytes, when it cannot be read.
inline std::string read_fixture(const std::filesystem::path& path) {
  std::optional<std::string> bytes = read_file(path);
  if (!bytes) ADD_FAILURE() << "cannot read " << path.string();
  return bytes.value_or("");
}

// Writes the file, replacing one of that name; a failure of the test when it cannot be written
// (a failure, not an exception, so that a test's child process never unwinds into the test).
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path.string();
}

inline bool file_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

namespace files_detail {

inline constexpr std::size_t kShownLineLength = 160;

// The line that begins at `start` (up to and including its LF), shown visibly and cut to a
// readable length.
inline std::string line_at(std::string_view text, std::size_t start) {
  if (start >= text.size()) return {};
  const std::size_t end = text.find('\n', start);
  std::string_view line =
      text.substr(start, end == std::string_view::npos ? std::string_view::npos : end + 1 - start);
  if (line.size() <= kShownLineLength) return visible(line);
  return visible(line.substr(0, kShownLineLength)) + "...";
}

}  // namespace files_detail

// Success when the text is exactly the expected bytes; otherwise a message naming the first
// differing line (lines ending in LF), both forms shown with ESC and controls visible, `what`
// naming the actual text.
inline ::testing::AssertionResult same_bytes(std::string_view what, std::string_view actual,
                                             std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t differ = 0;
  while (differ < actual.size() && differ < expected.size() && actual[differ] == expected[differ]) {
    ++differ;
  }
  const std::size_t line_start =
      differ == 0 ? 0 : expected.substr(0, differ).find_last_of('\n') + 1;
  std::size_t line_number = 1;
  for (std::size_t i = 0; i < line_start; ++i) line_number += expected[i] == '\n';
  return ::testing::AssertionFailure()
         << what << " differs at byte " << differ << " (line " << line_number << "); it holds "
         << actual.size() << " bytes, " << expected.size() << " expected.\n"
         << "  actual:   \"" << files_detail::line_at(actual, line_start) << "\"\n"
         << "  expected: \"" << files_detail::line_at(expected, line_start) << "\"";
}

// The same for a file, which must exist.
inline ::testing::AssertionResult file_holds(const std::filesystem::path& path,
                                             std::string_view expected) {
  const std::optional<std::string> actual = read_file(path);
  if (!actual) return ::testing::AssertionFailure() << path.string() << " does not exist";
  return same_bytes(path.string(), *actual, expected);
}

// A folder of the test's own under the system's temporary folder, made fresh with a name that
// no other test or run shares, and removed with everything in it at the end (its owner's rights
// given back first, should the test have taken them away).
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hof-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in the folder, as a string (for a program's options, say).
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace hof
