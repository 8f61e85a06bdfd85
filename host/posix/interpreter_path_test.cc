// Tests of finding hofcmd: beside the program in a build folder, in the helper folder of an
// installed tree, else the configured install's; never a folder or a file that cannot be run.
#include "host/interpreter_path.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_checks.h"
#include "tests/support/child_process.h"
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

// The configured install's helper folder holds a hofcmd too (the package is installed there as
// well): a tree installed under another prefix, or moved whole, still takes its own helper, the
// one found from the program's place; the configured one serves only a tree without a helper
// that runs. The configured folder is made in a private mount namespace, on a tmpfs, so that
// nothing outside the test sees it; that needs root, without which the test is skipped.
TEST(InterpreterPath, RelocatedHelperBeforeTheConfiguredOne) {
  constexpr int kCannotMount = 98;
  const std::vector<LookupCase> cases = {
      {"both hold one", {{"libexec/hofrepair/hofcmd", Kind::program}}, "libexec/hofrepair/hofcmd"},
      {"the tree's cannot be run", {{"libexec/hofrepair/hofcmd", Kind::plain_file}}, kConfigured},
      {"the tree has none", {}, kConfigured},
  };
  std::vector<std::unique_ptr<Tree>> trees;
  for (const LookupCase& lookup : cases) {
    trees.push_back(std::make_unique<Tree>());
    trees.back()->add({"bin/hofrepair", Kind::program});
    for (const Entry& entry : lookup.entries) trees.back()->add(entry);
  }
  const fs::path configured = configured_interpreter();
  // The deepest folder of the configured one that exists gets the tmpfs: it must hold none of
  // the trees, and it is never the root.
  fs::path mount_point = configured.parent_path();
  while (!fs::exists(mount_point)) mount_point = mount_point.parent_path();
  if (mount_point == mount_point.root_path() ||
      trees.front()->path("").starts_with(mount_point.string())) {
    GTEST_SKIP() << "no folder to mount a tmpfs on for " << configured;
  }
  const int status = exit_status_of_child([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return kCannotMount;
    }
    std::error_code error;
    fs::create_directories(configured.parent_path(), error);
    std::ofstream(configured) << "#!/bin/sh\n";
    fs::permissions(configured, fs::perms::owner_all, error);
    ChildChecks check;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const std::string expected = cases[i].expected == kConfigured
                                       ? configured.string()
                                       : trees[i]->path(cases[i].expected);
      const std::string found = interpreter_for_program(trees[i]->path("bin/hofrepair"));
      check(found == expected, cases[i].name + ": " + found);
    }
    return check.status();
  });
  if (status == kCannotMount) GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
  EXPECT_TRUE(child_passed(status));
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
