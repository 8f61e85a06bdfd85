// Tests of finding hofcmd: beside the program in a build folder, in the helper folder of an
// installed tree, else the configured install's; never a folder or a file that cannot be run.
#include "host/interpreter_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace hof {
namespace {

namespace fs = std::filesystem;

enum class Kind { program, plain_file, folder };

struct Entry {
  std::string path;  // relative to the tree
  Kind kind;
};

struct LookupCase {
  std::string name;
  std::vector<Entry> entries;  // besides bin/hofrepair itself
  std::string expected;        // relative to the tree
};

// A tree of folders and files in a scratch folder.
class Tree {
 public:
  void add(const Entry& entry) const {
    const fs::path path = root_.path() / entry.path;
    fs::create_directories(path.parent_path());
    if (entry.kind == Kind::folder) {
      fs::create_directory(path);
      return;
    }
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, entry.kind == Kind::program
                              ? fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec
                              : fs::perms::owner_read | fs::perms::owner_write);
  }
  std::string path(const std::string& relative) const { return root_.file(relative); }

 private:
  ScratchFolder root_;
};

// What the lookup gives for a program at bin/hofrepair, by what stands around it.
constexpr const char* kConfigured = "(the configured install's hofcmd)";
constexpr const char* kMark = "bin/hofrepair-build-folder";

// A build folder (marked by the build) takes its own hofcmd and nothing else; an installed tree
// takes the helper folder beside its bin/ folder, never a hofcmd beside the program; failing
// both, the configured install's helper.
TEST(InterpreterPath, BuildFolderThenHelperFolderThenConfigured) {
  const std::vector<LookupCase> cases = {
      {"build folder", {{kMark, Kind::plain_file}, {"bin/hofcmd", Kind::program}}, "bin/hofcmd"},
      {"build folder beside an install",
       {{kMark, Kind::plain_file},
        {"bin/hofcmd", Kind::program},
        {"libexec/hofrepair/hofcmd", Kind::program}},
       "bin/hofcmd"},
      {"build folder without its hofcmd",
       {{kMark, Kind::plain_file}, {"libexec/hofrepair/hofcmd", Kind::program}},
       "bin/hofcmd"},
      {"a folder is no mark",
       {{kMark, Kind::folder},
        {"bin/hofcmd", Kind::program},
        {"libexec/hofrepair/hofcmd", Kind::program}},
       "libexec/hofrepair/hofcmd"},
      {"installed", {{"libexec/hofrepair/hofcmd", Kind::program}}, "libexec/hofrepair/hofcmd"},
      {"a decoy beside the installed program",
       {{"bin/hofcmd", Kind::program}, {"libexec/hofrepair/hofcmd", Kind::program}},
       "libexec/hofrepair/hofcmd"},
      {"a decoy beside a copy", {{"bin/hofcmd", Kind::program}}, kConfigured},
      {"nothing around it", {}, kConfigured},
      {"installed one is a folder", {{"libexec/hofrepair/hofcmd", Kind::folder}}, kConfigured},
      {"installed one cannot be run",
       {{"libexec/hofrepair/hofcmd", Kind::plain_file}},
       kConfigured},
      {"other folders are not the helper folder",
       {{"libexec/hofcmd", Kind::program},
        {"hofrepair/hofcmd", Kind::program},
        {"lib/hofrepair/hofcmd", Kind::program}},
       kConfigured},
  };
  for (const LookupCase& lookup : cases) {
    SCOPED_TRACE(lookup.name);
    const Tree tree;
    tree.add({"bin/hofrepair", Kind::program});
    for (const Entry& entry : lookup.entries) tree.add(entry);
    const std::string expected =
        lookup.expected == kConfigured ? configured_interpreter() : tree.path(lookup.expected);
    EXPECT_EQ(interpreter_for_program(tree.path("bin/hofrepair")), expected);
  }
}

// The configured helper is an absolute path in the helper folder: never a file of the current
// folder.
TEST(InterpreterPath, ConfiguredHelperIsAbsolute) {
  const fs::path configured = configured_interpreter();
  EXPECT_TRUE(configured.is_absolute()) << configured;
  EXPECT_EQ(configured.parent_path().filename(), "hofrepair") << configured;
  EXPECT_EQ(configured.filename(), "hofcmd") << configured;
}

// COMSPEC may name the interpreter only from the root of the file system: never a program of
// the current folder, whatever the value's DOS form.
TEST(InterpreterPath, OnlyAbsolutePathsComeFromComspec) {
  const struct {
    std::string path;
    bool absolute;
  } cases[] = {
      {"/bin/sh", true},
      {"/", true},
      {"//srv/cmd", true},
      {"C:\\COMMAND.COM", false},
      {"\\COMMAND.COM", false},
      {"COMMAND.COM", false},
      {"./cmd", false},
      {"bin/../cmd", false},
      {"", false},
      {" /bin/sh", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_absolute_host_path(c.path), c.absolute) << c.path;
}

// The tests run from the build folder: the running program's own build folder gives its hofcmd.
TEST(InterpreterPath, RunningProgramInItsBuildFolder) {
  EXPECT_EQ(interpreter_for_running_program(), fs::canonical(HOFCMD_PATH).string());
}

}  // namespace
}  // namespace hof
