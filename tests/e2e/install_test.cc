// The installed program: `cmake --install` lays out the tree that the Debian package holds, and
// the installed hofrepair finds its interpreter in the helper folder of that tree, with no
// COMSPEC set, and shows both new files through it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/hof_run.h"

namespace hof::e2e {
namespace {

namespace fs = std::filesystem;

// The installed hofrepair, and what its two displays show of the example bulletin: the first
// entry as the plain file has it and as the colour file has it (a blank in place of the name
// field's last dot).
constexpr std::string_view kInstalledProgram = "bin/hofrepair";
constexpr std::string_view kInstalledInterpreter = "libexec/hofrepair/hofcmd";
constexpr std::string_view kPlainEntry =
    "                 12/01  Captain Marrow................    48210";
constexpr std::string_view kColourEntry =
    "                 12/01  Captain Marrow...............     48210";
constexpr int kBrightCyan = 14;

class InstallTest : public HofRunTest {
 protected:
  // Installs the build into a prefix of the test's own, then puts the example bulletin in the
  // working folder.
  void SetUp() override {
    HofRunTest::SetUp();
    if (IsSkipped()) return;
    const std::string log = outside_.file("install.log");
    const std::string command = "timeout 60 '" HOF_CMAKE "' --install '" HOF_BUILD_DIR
                                "' --prefix '" +
                                prefix_.path().string() + "' >'" + log + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(log).value_or("");
    fs::copy_file(fs::path(HOF_EXAMPLES) / "ZUZAVU.VUZ", in_folder("ZUZAVU.VUZ"),
                  fs::copy_options::overwrite_existing);
  }

  std::string installed(std::string_view relative) const {
    return (prefix_.path() / relative).string();
  }

  // A run of the program at `program` with no COMSPEC in its environment.
  PtyOptions options_for(const std::string& program) const {
    PtyOptions options = run_options();
    options.argv = {program};
    for (const std::string& entry : options.environment) {
      EXPECT_FALSE(entry.starts_with("COMSPEC=")) << entry;
    }
    return options;
  }

  // The whole run: the plain file shown at the second pause, the colour file in its colours at
  // the end.
  void expect_both_files_shown(const std::string& program) {
    expect_both_files_shown(options_for(program));
  }
  void expect_both_files_shown(const PtyOptions& options) {
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();
    EXPECT_EQ(screen.screen_row(4), kPlainEntry) << screen.screen_dump();
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
    EXPECT_EQ(screen.screen_row(5), kColourEntry) << screen.screen_dump();
    const CellLook name = screen.cell(5, 25);
    EXPECT_TRUE(name.foreground == kBrightCyan || (name.foreground == kBrightCyan - 8 && name.bold))
        << "the name stands in colour " << name.foreground;
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), golden_case().plain));
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden_case().colour));
    expect_terminal_left_clean();
  }

  ScratchFolder prefix_;
};

// The tree under the prefix: the program, its interpreter in the helper folder, the manual page
// and the copyright, changelog, README and example bulletin (unless the build leaves them to the
// Debian package's tools), and nothing else: no mark of a build folder.
TEST_F(InstallTest, LaysOutTheTree) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(prefix_.path())) {
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), prefix_.path()));
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected = {"bin/hofrepair", "libexec/hofrepair/hofcmd"};
  if (HOF_INSTALL_DOC_FILES) {
    expected.push_back("share/doc/hofrepair/README.md.gz");
    expected.push_back("share/doc/hofrepair/changelog.gz");
    expected.push_back("share/doc/hofrepair/copyright");
    expected.push_back("share/doc/hofrepair/examples/ZUZAVU.VUZ");
  }
  expected.push_back("share/man/man1/hofrepair.1.gz");
  EXPECT_EQ(files, expected);
  EXPECT_EQ(access(installed(kInstalledProgram).c_str(), X_OK), 0);
  EXPECT_EQ(access(installed(kInstalledInterpreter).c_str(), X_OK), 0);
}

// Installed by root under a strict umask (077, or 027), the tree is still every user's: each
// folder that the install made is rwxr-xr-x, each file rw-r--r--, each program rwxr-xr-x; and
// another user (nobody) runs the installed program to its end.
TEST_F(InstallTest, StrictUmaskLeavesTheTreeToEveryUser) {
  constexpr uid_t kNobody = 65534;
  for (const char* umask : {"027", "077"}) {
    SCOPED_TRACE(std::string("umask ") + umask);
    const fs::path tree = prefix_.path() / (std::string("umask-") + umask);
    const std::string log = outside_.file("strict-install.log");
    const std::string command = std::string("umask ") + umask +
                                " && timeout 60 '" HOF_CMAKE "' --install '" HOF_BUILD_DIR
                                "' --prefix '" +
                                tree.string() + "' >'" + log + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(log).value_or("");
    const auto mode_of = [](const fs::path& path) {
      return fs::status(path).permissions() & fs::perms::mask;
    };
    constexpr fs::perms kFolder = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
    constexpr fs::perms kFile = fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::others_read;
    EXPECT_EQ(mode_of(tree), kFolder);
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      const std::string relative = fs::relative(entry.path(), tree);
      const bool program = relative == kInstalledProgram || relative == kInstalledInterpreter;
      EXPECT_EQ(mode_of(entry.path()), entry.is_directory() || program ? kFolder : kFile)
          << relative;
    }
  }
  if (geteuid() != 0) GTEST_SKIP() << "running another user's program needs root";
  // The way there and the working folder are open to nobody.
  fs::permissions(prefix_.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  fs::permissions(folder_.path(), fs::perms::all);
  PtyOptions options = options_for((prefix_.path() / "umask-077" / kInstalledProgram).string());
  options.argv.insert(options.argv.begin(),
                      {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                       "--regid=" + std::to_string(kNobody), "--clear-groups"});
  expect_both_files_shown(options);
  struct stat made {};
  ASSERT_EQ(stat(in_folder("NEWHOF.ASC").c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, kNobody) << "the run was not nobody's";
}

// The installed program, with no COMSPEC, shows both files through the hofcmd of the helper
// folder.
TEST_F(InstallTest, InstalledProgramFindsItsInterpreter) {
  expect_both_files_shown(installed(kInstalledProgram));
}

// Started through a symbolic link elsewhere (as a sysop may link it into a folder on the
// PATH), the program still finds the helper folder from its own place.
TEST_F(InstallTest, StartedThroughALink) {
  const std::string link = outside_.file("hofrepair");
  fs::create_symlink(installed(kInstalledProgram), link);
  expect_both_files_shown(link);
}

// A hofcmd from elsewhere beside the installed program (as another package's /usr/bin/hofcmd)
// is never run: the installed program shows both files through the helper folder's hofcmd.
TEST_F(InstallTest, DecoyBesideTheInstalledProgramIsNotRun) {
  const std::string ran = outside_.file("decoy-ran");
  write_script(installed("bin/hofcmd"), "echo decoy >'" + ran + "'\n");
  expect_both_files_shown(installed(kInstalledProgram));
  EXPECT_FALSE(fs::exists(ran)) << "the hofcmd beside the installed program was run";
}

// Without the hofcmd of the helper folder, and with none in the configured install's, the
// installed program has no interpreter: the first display ends the run with fault 5, after both
// files are complete.
TEST_F(InstallTest, MissingHelperIsAFault) {
  if (access(HOF_CONFIGURED_INTERPRETER, X_OK) == 0) {
    GTEST_SKIP() << "an installed hofcmd stands in the configured folder: "
                 << HOF_CONFIGURED_INTERPRETER;
  }
  fs::remove(installed(kInstalledInterpreter));
  auto& screen = start(options_for(installed(kInstalledProgram)));
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  EXPECT_NE(wait_for_fault_line("Illegal function call"), 0) << screen.screen_dump();
  EXPECT_EQ(answer_key_prompt(), kFaultStatus);
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), golden_case().plain));
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden_case().colour));
  expect_terminal_left_clean();
}

}  // namespace
}  // namespace hof::e2e
