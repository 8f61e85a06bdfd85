/*
 * Backs each test's scratch folder and compares the files left in it with expected bytes.
 * file_holds loads the whole file through read_file and passes it to same_bytes, which looks for
 * the first difference and has line_at render that line of both texts. A failed write or folder
 * creation throws, while a file that cannot be opened comes back as an empty optional, which
 * file_holds turns into a test failure.
 */
#include "tests/e2e/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

constexpr std::size_t kShownLineLength = 160;

// The line that begins at `start` (up to and including its LF), shown visibly and cut to a
// readable length.
std::string line_at(std::string_view text, std::size_t start) {
  // Happens when one text ends exactly where the differing line begins: actual "ab\n" against
  // expected "ab\ncd" asks for offset 3 of 3.
  if (start >= text.size()) return {};
  const std::size_t end = text.find('\n', start);
  std::string_view line =
      text.substr(start, end == std::string_view::npos ? std::string_view::npos : end + 1 - start);
  if (line.size() <= kShownLineLength) return visible(line);
  return visible(line.substr(0, kShownLineLength)) + "...";
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = "/tmp/hof-e2e-XXXXXX";
  // mkdtemp overwrites the six X in place, so it needs a writable buffer, and path_ can be set
  // only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports failures without throwing; an exception leaving a destructor
  // would end the whole test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

bool file_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

::testing::AssertionResult same_bytes(std::string_view what, std::string_view actual,
                                      std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t differ = 0;
  while (differ < actual.size() && differ < expected.size() && actual[differ] == expected[differ]) {
    ++differ;
  }
  // Both texts agree before differ, so this offset fits either one. Without an earlier LF, npos +
  // 1 wraps to 0. For "ab\ncx" against "ab\ncd", differ is 4, the line starts at 3 and its number
  // is 2.
  const std::size_t line_start =
      differ == 0 ? 0 : expected.substr(0, differ).find_last_of('\n') + 1;
  std::size_t line_number = 1;
  for (std::size_t i = 0; i < line_start; ++i) line_number += expected[i] == '\n';
  return ::testing::AssertionFailure()
         << what << " differs at byte " << differ << " (line " << line_number << "); it holds "
         << actual.size() << " bytes, " << expected.size() << " expected.\n"
         << "  actual:   \"" << line_at(actual, line_start) << "\"\n"
         << "  expected: \"" << line_at(expected, line_start) << "\"";
}

::testing::AssertionResult file_holds(const std::filesystem::path& path,
                                      std::string_view expected) {
  const auto actual = read_file(path);
  if (!actual) return ::testing::AssertionFailure() << path.string() << " does not exist";
  return same_bytes(path.string(), *actual, expected);
}

}  // namespace hof::e2e
