// Crash signals where the run gives the terminal back and still ends as the signal ends it: while
// a command runs, whose process group is ended with it (SIGTERM, SIGCONT) rather than left
// running; and as the first process of a PID namespace ("unshare -fp"), where the signal sent
// again by the run is ignored by the system, so the run ends with the status that a shell shows
// for the signal instead of going on.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

class CrashTest : public HofRunTest {
 protected:
  // A sanitizer build lets the signals through to the program's own handling.
  PtyOptions crash_options() const {
    PtyOptions options = run_options();
    let_crash_signals_through(options);
    return options;
  }
};

// SIGSEGV from outside while the interpreter runs (and a child of it): both end with the run,
// which ends by the signal, its terminal given back. The run is started by a shell that lives on
// (the end of a session's leader would end them by SIGHUP in any case).
TEST_F(CrashTest, DuringACommand) {
  const std::string pid_file = outside_.file("pid");
  put_bulletin(kSmallBulletin);
  const std::string interpreter = outside_.file("lasting");
  write_script(interpreter, "sleep 60 &\necho $$ $! > \"" + pid_file + "\"\nwait\n");
  PtyOptions options = crash_options();
  options.environment.push_back("COMSPEC=" + interpreter);
  options.argv = {"/bin/sh", "-c", "\"$0\"; echo \"run ended: $?\"; exec sleep 30", HOFREPAIR_PATH};
  auto& screen = start(options);
  ASSERT_TRUE(information_screen_shown());
  const pid_t run = child_of_session();
  ASSERT_NE(run, 0);
  press_at_pause("x");
  std::vector<pid_t> command;
  ASSERT_TRUE(screen.wait_until([&] {
    const std::string told = read_file(pid_file).value_or("");
    const pid_t interpreter_pid = std::atoi(told.c_str());
    const std::size_t blank = told.find(' ');
    if (interpreter_pid <= 0 || blank == std::string::npos) return false;
    command = {interpreter_pid, std::atoi(told.c_str() + blank + 1)};
    return command[1] > 0;
  })) << screen.screen_dump();

  kill(run, SIGSEGV);
  // Appended, not "literal" + std::to_string(...), of which GCC 12 warns (-Wrestrict) wrongly.
  std::string ended = "run ended: ";
  ended += std::to_string(128 + SIGSEGV);
  EXPECT_TRUE(screen.wait_for_text(ended)) << screen.screen_dump();
  for (const pid_t process : command) {
    EXPECT_TRUE(screen.wait_until([&] { return !process_alive(process); }, milliseconds(5000)))
        << "process " << process << " of the command lives on";
    kill(process, SIGKILL);
  }
  EXPECT_TRUE(same_terminal_settings(screen.terminal_settings(), screen.settings_at_start()));
  EXPECT_EQ(foreign_sequences(screen.raw_output(), screen.codeset()), std::vector<std::string>{});
}

// As the first process of a PID namespace: a crash signal from outside and an end request each
// end the run with 128 + the signal's number, its terminal given back.
TEST_F(CrashTest, AsTheFirstProcessOfAPidNamespace) {
  if (geteuid() != 0) GTEST_SKIP() << "a PID namespace needs root";
  if (std::system("unshare -fp true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "unshare -fp does not work here";
  }
  for (const int signal_number : {SIGSEGV, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    put_bulletin(kSmallBulletin);
    PtyOptions options = crash_options();
    options.argv = {"/usr/bin/unshare", "-fp", HOFREPAIR_PATH};
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    const pid_t run = child_of_session();
    ASSERT_NE(run, 0);
    kill(run, signal_number);
    EXPECT_EQ(screen.wait_for_exit(), 128 + signal_number) << screen.screen_dump();
    EXPECT_FALSE(process_alive(run)) << "the run went on";
    expect_terminal_left_clean();
    EXPECT_EQ(folder_listing(), "ZUZAVU.VUZ");
  }
}

}  // namespace
}  // namespace hof::e2e
