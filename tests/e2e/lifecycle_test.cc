// The run's life from outside: ended by SIGTERM or SIGHUP in either pause, interrupted by
// Ctrl-C and SIGINT in vain, started with standard input or output closed or with no terminal
// at all. Each ends as the rules say, without a crash, with the terminal settings as they were
// and no file left open or half written.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/support/process_stat.h"

namespace hof::e2e {
namespace {

// The files in the folder that the process holds open.
std::vector<std::string> open_files_in(pid_t pid, const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  const auto fds = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().starts_with(folder.string())) found.push_back(target.string());
  }
  return found;
}

// The processor time that the process has used so far, in clock ticks (user and system).
long cpu_ticks(pid_t pid) {
  const std::optional<ProcessStat> stat = process_stat(pid);
  return stat ? stat->cpu_ticks : -1;
}

// A run with no controlling terminal: a new session started without one, standard error into
// a file, standard input from /dev/null and standard output into that file, or both closed.
class DetachedRun {
 public:
  DetachedRun(const std::string& folder, const std::string& output_path, bool streams_closed) {
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> environment = plain_environment();
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char program[] = HOFREPAIR_PATH;
    char* argv[] = {program, nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      dup2(output, 2);
      if (streams_closed) {
        close(0);
        close(1);
      } else {
        dup2(input, 0);
        dup2(output, 1);
      }
      struct sigaction default_handling {};
      default_handling.sa_handler = SIG_DFL;
      for (int number = 1; number < NSIG; ++number) sigaction(number, &default_handling, nullptr);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (chdir(folder.c_str()) != 0) _exit(126);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    close(input);
    close(output);
  }
  ~DetachedRun() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  DetachedRun(const DetachedRun&) = delete;
  DetachedRun& operator=(const DetachedRun&) = delete;

  pid_t pid() const { return pid_; }

  // The exit as a shell reports it, or kNoExit when the process did not end within the bound.
  int wait_for_exit(milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(milliseconds(10));
      }
    }
    return status_.value_or(kNoExit);
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

const std::string kCrLf = "\r\n";

class LifecycleTest : public HofRunTest {
 protected:
  void wait_for_second_prompt() { EXPECT_TRUE(second_prompt_shown()) << session().screen_dump(); }
};

// SIGTERM, SIGHUP or another signal that ends a process, in either pause, ends the run at once,
// with the terminal settings of the start and the cursor shown. In the first pause no file is open
// and old new files stay as they were; in the second both new files are complete and closed.
TEST_F(LifecycleTest, EndSignalInEitherPause) {
  struct Case {
    int signal_number;
    int pause;
  };
  // Every signal whose default action ends a process asks for the end of the run.
  const Case cases[] = {
      {SIGTERM, 1}, {SIGHUP, 1},   {SIGTERM, 2},   {SIGHUP, 2},  {SIGUSR1, 1},
      {SIGUSR2, 2}, {SIGALRM, 1},  {SIGVTALRM, 1}, {SIGPROF, 1}, {SIGXCPU, 1},
      {SIGPOLL, 1}, {SIGRTMIN, 1}, {SIGRTMAX, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + " in pause " + std::to_string(c.pause));
    put_bulletin(kSmallBulletin);
    write_file(in_folder("NEWHOF.ASC"), "old plain\r\n");
    write_file(in_folder("NEWHOF.ANS"), "old colour\r\n");
    auto& screen = start();
    ASSERT_TRUE(information_screen_shown());
    if (c.pause == 2) {
      press_at_pause("x");
      wait_for_second_prompt();
    }
    screen.pump_for(milliseconds(200));
    EXPECT_EQ(open_files_in(screen.pid(), folder_.path()), std::vector<std::string>{});
    screen.send_signal(c.signal_number);
    // The run ends as the signal would have ended it had the run not caught it.
    EXPECT_EQ(screen.wait_for_exit(), 128 + c.signal_number);
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), c.pause == 1 ? "old plain\r\n" : kSmallPlain));
    EXPECT_TRUE(
        file_holds(in_folder("NEWHOF.ANS"), c.pause == 1 ? "old colour\r\n" : kSmallColour));
    EXPECT_TRUE(file_holds(in_folder("ZUZAVU.VUZ"), kSmallBulletin));
    expect_terminal_left_clean();
  }
}

// SIGINT and SIGQUIT sent during a pause neither end it nor the run; Ctrl-C and Ctrl-\ typed
// at the pauses are keys that end them, and stay typed ahead.
TEST_F(LifecycleTest, InterruptsAreOnlyKeys) {
  put_bulletin(kSmallBulletin);
  auto& screen = start();
  ASSERT_TRUE(information_screen_shown());
  screen.send_signal(SIGINT);
  screen.send_signal(SIGQUIT);
  screen.pump_for(milliseconds(400));
  EXPECT_FALSE(screen.has_exited());
  EXPECT_EQ(screen.screen_row(22), kFirstPrompt) << "a signal ended the pause";
  press_at_pause("\x03");
  wait_for_second_prompt();
  screen.send_signal(SIGINT);
  screen.pump_for(milliseconds(300));
  EXPECT_FALSE(screen.has_exited());
  press_at_pause("\x1c");
  EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), kSmallPlain));
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), kSmallColour));
  EXPECT_EQ(visible(screen.take_typed_ahead()), "\\x03\\x1C");
  expect_terminal_left_clean();
}

// A run started with standard input or standard output closed does its whole job: the keys at
// the terminal end both pauses and both files are written exactly. A closed standard output
// counts as redirected: the screen texts go nowhere, and nothing meant for it lands in a file
// or on the screen.
TEST_F(LifecycleTest, ClosedStandardStreams) {
  struct Case {
    std::string closing;
    bool output_closed;
  };
  const Case cases[] = {{"exec 0<&-", false}, {"exec 1>&-", true}, {"exec 0<&- 1>&- 2>&-", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closing);
    std::filesystem::remove(in_folder("NEWHOF.ASC"));
    std::filesystem::remove(in_folder("NEWHOF.ANS"));
    put_bulletin(kSmallBulletin);
    PtyOptions options = run_options();
    options.argv = {"/bin/sh", "-c", c.closing + " " + HOFREPAIR_PATH};
    auto& screen = start(options);
    if (c.output_closed) {
      // Nothing shows: each pause begins when the renderer has drawn its blank screen with the
      // cursor hidden, at row 1 for the first and at row 23 for the second.
      EXPECT_TRUE(screen.wait_until(
          [&] { return !screen.raw_output().empty() && !screen.cursor_visible(); }));
      press_at_pause("x");
      EXPECT_TRUE(screen.wait_until([&] {
        return screen.cursor() == CursorPosition{23, 1} && !screen.cursor_visible();
      })) << screen.screen_dump();
      press_at_pause("y");
    } else {
      ASSERT_TRUE(information_screen_shown());
      press_at_pause("x");
      wait_for_second_prompt();
      press_at_pause("y");
    }
    EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
    if (c.output_closed) {
      for (int row = 1; row <= screen.rows(); ++row) {
        EXPECT_EQ(screen.screen_row(row), "") << "row " << row;
      }
    }
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), kSmallPlain));
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), kSmallColour));
    EXPECT_TRUE(file_holds(in_folder("ZUZAVU.VUZ"), kSmallBulletin));
    EXPECT_EQ(folder_listing(), "NEWHOF.ANS NEWHOF.ASC ZUZAVU.VUZ");
    expect_terminal_left_clean();
    EXPECT_EQ(visible(screen.take_typed_ahead()), "xy");
  }
}

// With no controlling terminal the information screen goes to standard output (when it is
// open), the pause sleeps without using the processor, and SIGTERM ends the run cleanly before
// any file is made.
TEST_F(LifecycleTest, NoControllingTerminal) {
  for (const bool streams_closed : {false, true}) {
    SCOPED_TRACE(streams_closed ? "standard input and output closed" : "output into a file");
    put_bulletin(kSmallBulletin);
    DetachedRun run(folder_.path().string(), output_file(), streams_closed);
    const std::string prompt_line = std::string(kFirstPrompt) + kCrLf;
    if (streams_closed) {
      std::this_thread::sleep_for(milliseconds(300));
    } else {
      bool shown = false;
      for (int tries = 0; tries < 500 && !shown; ++tries) {
        shown = output().find(prompt_line) != std::string::npos;
        if (!shown) std::this_thread::sleep_for(milliseconds(10));
      }
      ASSERT_TRUE(shown) << visible(output());
    }

    const long before = cpu_ticks(run.pid());
    std::this_thread::sleep_for(milliseconds(1000));
    const long after = cpu_ticks(run.pid());
    ASSERT_GE(before, 0);
    EXPECT_LE(after - before, sysconf(_SC_CLK_TCK) / 20) << "the pause keeps the processor busy";
    EXPECT_EQ(run.wait_for_exit(milliseconds(0)), kNoExit) << "the pause did not wait";

    kill(run.pid(), SIGTERM);
    const int status = run.wait_for_exit(kWaitBound);
    EXPECT_NE(status, kNoExit);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(is_crash(status)) << "status " << status;
    std::string written = output();
    if (!streams_closed) {
      ASSERT_TRUE(take_information_screen(written));
    }
    EXPECT_EQ(visible(written), "");
    EXPECT_EQ(folder_listing(), "ZUZAVU.VUZ");
  }
}

}  // namespace
}  // namespace hof::e2e
