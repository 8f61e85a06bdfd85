// Tests of the hofcmd interpreter, run as the real program in a scratch folder: its "type"
// command copies a file's bytes unchanged, finds the file without regard to case, and answers
// everything else with an interpreter's message and exit status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
};

class Hofcmd : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override { fs::current_path(previous_); }

  // Runs hofcmd in the scratch folder with the arguments, as a shell starts it (a broken pipe's
  // signal in its default action, whatever this test program does with it); its output and
  // errors go to files, or its output to the file named, or either to the descriptor given.
  Outcome run(const std::vector<std::string>& arguments, const std::string& output_path = "",
              int output_fd = -1, int error_fd = -1) {
    std::vector<std::string> strings{HOFCMD_PATH};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : strings) argv.push_back(text.data());
    argv.push_back(nullptr);
    const fs::path out = folder_ / ".out";
    const fs::path err = folder_ / ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1,
                                       output_path.empty() ? out.c_str() : output_path.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (error_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &broken_pipe);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    Outcome outcome;
    if (posix_spawn(&pid, HOFCMD_PATH, &actions, &attributes, argv.data(), environ) == 0) {
      int status = 0;
      if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    outcome.output = hof::read_file(out).value_or("");
    outcome.errors = hof::read_file(err).value_or("");
    fs::remove(out);
    fs::remove(err);
    return outcome;
  }

  hof::ScratchFolder scratch_;
  const fs::path folder_ = scratch_.path();
  fs::path previous_;
};

// Every byte of the file reaches standard output unchanged: escapes, NUL, Ctrl-Z, CR LF, 8-bit.
TEST_F(Hofcmd, TypeCopiesBytesUnchanged) {
  std::string bytes("\x1b[2J\x1b[1;33mHALL OF FAME\r\n\0\x1a\xb0\xdb tail", 32);
  bytes += std::string(70000, 'x');
  hof::write_file("NEWHOF.ANS", bytes);
  const Outcome outcome = run({"/C", "type", "newhof.ans"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, bytes);
  EXPECT_EQ(outcome.errors, "");
}

// The file, the switch and the command word are all found without regard to case, and the
// command may come as one argument.
TEST_F(Hofcmd, FindsWithoutRegardToCase) {
  hof::write_file("newhof.asc", "plain\r\n");
  const std::vector<std::vector<std::string>> forms = {
      {"/C", "type", "NEWHOF.ASC"},      {"/c", "TYPE", "NewHof.Asc"}, {"/C type newhof.asc"},
      {"  /C   type  newhof.asc  "},  // blanks around and between the words make no word
      {"/C", "", "type", " newhof.asc"},
  };
  for (const auto& form : forms) {
    const Outcome outcome = run(form);
    EXPECT_EQ(outcome.status, 0) << form.back();
    EXPECT_EQ(outcome.output, "plain\r\n");
  }
}

// A missing file, or a folder in its place, is reported as the interpreter does.
TEST_F(Hofcmd, MissingFileIsReported) {
  fs::create_directory("folder");
  for (const std::string name : {"missing.asc", "folder"}) {
    const Outcome outcome = run({"/C", "type", name});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, "File not found - " + name + "\r\n");
  }
}

// Output that cannot be written (a full disk) ends the type with status 1 and says so on
// standard error: it is not reported as a missing file. So for a file that fits in the output's
// buffer and one that does not.
TEST_F(Hofcmd, OutputOnAFullDiskIsReported) {
  for (const std::size_t size : {std::size_t{20}, std::size_t{70000}}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    hof::write_file("NEWHOF.ASC", std::string(size, 'x'));
    const Outcome outcome = run({"/C", "type", "newhof.asc"}, "/dev/full");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, "Error writing output - No space left on device\r\n");
  }
}

// A reader that went away (a pipe whose far end is closed) is a failed write too: status 1 and
// the message, never an end by the signal that such a write raises; so for a bad command whose
// message nobody reads any more.
TEST_F(Hofcmd, OutputToAReaderThatWentAwayIsReported) {
  hof::write_file("NEWHOF.ASC", std::string(70000, 'x'));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const Outcome outcome = run({"/C", "type", "newhof.asc"}, "", ends[1]);
  const Outcome bad_command = run({"/C", "dir"}, "", -1, ends[1]);
  close(ends[1]);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.errors, "Error writing output - Broken pipe\r\n");
  EXPECT_EQ(bad_command.status, 1);
}

// Anything but "/C type FILE" is a bad command, never a crash.
TEST_F(Hofcmd, OtherCommandsAreBad) {
  hof::write_file("NEWHOF.ASC", "plain\r\n");
  const std::vector<std::vector<std::string>> commands = {
      {},
      {"/C"},
      {"/C", "dir"},
      {"/C", "type"},
      {"/K", "type", "newhof.asc"},
      {"type", "newhof.asc"},
      {"/C", "type", "newhof.asc", "other"},
      {"/C type  newhof.asc other"},
      {"/C", "del", "newhof.asc"},
  };
  for (const auto& command : commands) {
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.status, 1) << command.size();
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, "Bad command or file name\r\n");
  }
  EXPECT_TRUE(fs::exists("NEWHOF.ASC"));
}

}  // namespace
