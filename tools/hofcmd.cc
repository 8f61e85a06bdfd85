// hofcmd: the small command interpreter that stands in for the system's own beside hofrepair.
//
// It takes the argument line as its arguments ("/C", then the command's words) and knows one
// command, "type FILE", which finds FILE by the program's name rules, as the line files find a
// file to read (without regard to ASCII case), and copies its bytes unchanged to standard
// output. Exit status 0 after a type, 1 otherwise; a type whose output cannot be written (a
// full disk) says so on standard error.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "host/posix/signals.h"
#include "screen/control_codes.h"
#include "services/argument_line.h"
#include "services/dos_name.h"

namespace {

constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::string_view kFileNotFound = "File not found - ";
constexpr std::string_view kWriteFailed = "Error writing output - ";

void report(std::string_view text, std::string_view name = {}) {
  std::string message(text);
  message += name;
  message += hof::kLineEnd;
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(stderr);
}

// The words of the command line, split at blanks, whether they came as one argument or many.
std::vector<std::string> words_of(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    for (std::string& word : hof::argument_words(argv[i])) words.push_back(std::move(word));
  }
  return words;
}

enum class Copy { done, unreadable, output_failed };

struct CopyResult {
  Copy copy = Copy::done;
  int error = 0;  // why the output failed
};

// Copies the file's bytes to standard output.
CopyResult copy_to_output(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return CopyResult{Copy::unreadable};
  char buffer[8192];
  CopyResult result;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    if (got > 0 && std::fwrite(buffer, 1, got, stdout) != got) {
      result = CopyResult{Copy::output_failed, errno};
      break;
    }
    if (got < sizeof buffer) {
      if (std::ferror(file) != 0) result = CopyResult{Copy::unreadable};
      break;
    }
  }
  std::fclose(file);
  if (std::fflush(stdout) != 0 && result.copy == Copy::done) {
    result = CopyResult{Copy::output_failed, errno};
  }
  return result;
}

int type_file(const std::string& name) {
  const std::unique_ptr<hof::FileSystem> files = hof::make_posix_file_system();
  const std::optional<std::string> path = hof::find_host_file(*files, name);
  const CopyResult result = path ? copy_to_output(*path) : CopyResult{Copy::unreadable};
  if (result.copy == Copy::unreadable) report(kFileNotFound, name);
  if (result.copy == Copy::output_failed) report(kWriteFailed, std::strerror(result.error));
  return result.copy == Copy::done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away ends the copy with a failed write, not with a signal.
  hof::signals::ignore_write_signals();
  const std::vector<std::string> words = words_of(argc, argv);
  if (words.size() == 3 && hof::same_ignoring_case(words[0], hof::kCommandSwitch) &&
      hof::same_ignoring_case(words[1], "type")) {
    return type_file(words[2]);
  }
  report(kBadCommand);
  return 1;
}
