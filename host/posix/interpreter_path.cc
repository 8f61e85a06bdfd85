// Finding hofcmd on a POSIX host: the running program's own path from /proc/self/exe (the real
// file, symbolic links resolved), then the lookup of host/interpreter_path.h.
#include "host/interpreter_path.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace hof {
namespace {

constexpr const char* kInterpreterName = "hofcmd";

// From the build: the file that marks a build folder, the helper folder relative to the folder
// of the installed hofrepair ("../libexec/hofrepair"), and the same folder of the configured
// install as an absolute path.
constexpr const char* kBuildFolderMark = HOF_BUILD_FOLDER_MARK;
constexpr const char* kHelperFolderFromProgram = HOF_HELPER_FOLDER_FROM_PROGRAM;
constexpr const char* kConfiguredHelperFolder = HOF_CONFIGURED_HELPER_FOLDER;

bool is_plain_file(const std::filesystem::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A regular file that may be run; a folder or a file without execute permission is not.
bool is_program_file(const std::filesystem::path& path) {
  return is_plain_file(path) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string interpreter_for_program(const std::string& program) {
  const std::filesystem::path folder = std::filesystem::path(program).parent_path();
  if (is_plain_file(folder / kBuildFolderMark)) return (folder / kInterpreterName).string();
  const std::filesystem::path installed =
      (folder / kHelperFolderFromProgram / kInterpreterName).lexically_normal();
  if (is_program_file(installed)) return installed.string();
  return configured_interpreter();
}

bool is_absolute_host_path(const std::string& path) {
  return std::filesystem::path(path).is_absolute();
}

std::string configured_interpreter() {
  return (std::filesystem::path(kConfiguredHelperFolder) / kInterpreterName).string();
}

std::string interpreter_for_running_program() {
  std::string program(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= program.size()) {
    return configured_interpreter();
  }
  program.resize(static_cast<std::size_t>(length));
  return interpreter_for_program(program);
}

}  // namespace hof
