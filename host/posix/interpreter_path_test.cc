// Tests of finding hofcmd: beside the program as in a build folder, in the helper folder of an
// installed tree, and never a folder or a file that cannot be run.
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

// The program at bin/hofrepair finds the hofcmd beside it first, else the one in the helper
// folder libexec/hofrepair, and names the one beside it when neither can be run.
TEST(InterpreterPath, BesideTheProgramOrInTheHelperFolder) {
  const std::vector<LookupCase> cases = {
      {"build folder", {{"bin/hofcmd", Kind::program}}, "bin/hofcmd"},
      {"installed", {{"libexec/hofrepair/hofcmd", Kind::program}}, "libexec/hofrepair/hofcmd"},
      {"both: the one beside wins",
       {{"bin/hofcmd", Kind::program}, {"libexec/hofrepair/hofcmd", Kind::program}},
       "bin/hofcmd"},
      {"neither", {}, "bin/hofcmd"},
      {"beside is a folder",
       {{"bin/hofcmd", Kind::folder}, {"libexec/hofrepair/hofcmd", Kind::program}},
       "libexec/hofrepair/hofcmd"},
      {"beside cannot be run",
       {{"bin/hofcmd", Kind::plain_file}, {"libexec/hofrepair/hofcmd", Kind::program}},
       "libexec/hofrepair/hofcmd"},
      {"installed one is a folder", {{"libexec/hofrepair/hofcmd", Kind::folder}}, "bin/hofcmd"},
      {"installed one cannot be run",
       {{"libexec/hofrepair/hofcmd", Kind::plain_file}},
       "bin/hofcmd"},
      {"other folders are not the helper folder",
       {{"libexec/hofcmd", Kind::program},
        {"hofrepair/hofcmd", Kind::program},
        {"lib/hofrepair/hofcmd", Kind::program}},
       "bin/hofcmd"},
  };
  for (const LookupCase& lookup : cases) {
    SCOPED_TRACE(lookup.name);
    const Tree tree;
    tree.add({"bin/hofrepair", Kind::program});
    for (const Entry& entry : lookup.entries) tree.add(entry);
    EXPECT_EQ(interpreter_for_program(tree.path("bin/hofrepair")), tree.path(lookup.expected));
  }
}

}  // namespace
}  // namespace hof
