// Commands that do what a command should not: one that closes its output and goes on running,
// and one that looks for descriptors it was never meant to have. The run waits for the first
// without using the processor and goes on when it ends; the second finds only its three
// standard descriptors.
#include <unistd.h>

#include <string>

#include "tests/e2e/hof_run.h"
#include "tests/support/process_stat.h"

namespace hof::e2e {
namespace {

using MisbehavingCommandTest = HofRunTest;

// The processor time that the process has used so far, in clock ticks (user and system).
long cpu_ticks(pid_t pid) {
  const std::optional<ProcessStat> stat = process_stat(pid);
  return stat ? stat->cpu_ticks : -1;
}

// An interpreter that closes its standard output and standard error (the run's pipe has no
// writer left) and then sleeps: the run waits for its end without spinning on the closed pipe,
// and goes on to the second prompt when it ends.
TEST_F(MisbehavingCommandTest, ClosesItsOutputAndSleeps) {
  put_bulletin(kSmallBulletin);
  const std::string closed = outside_.file("closed");
  const std::string interpreter = outside_.file("closingcmd");
  write_script(interpreter,
               "exec >&- 2>&-\n: > \"" + closed + "\"\n[ \"$3\" != newhof.asc ] || sleep 3\n");
  PtyOptions options = run_options();
  options.environment.push_back("COMSPEC=" + interpreter);
  auto& screen = start(options);
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  ASSERT_TRUE(screen.wait_until([&] { return file_exists(closed); })) << screen.screen_dump();

  const long before = cpu_ticks(screen.pid());
  screen.pump_for(milliseconds(1000));
  const long after = cpu_ticks(screen.pid());
  ASSERT_GE(before, 0);
  EXPECT_FALSE(screen.has_exited());
  EXPECT_FALSE(screen.screen_row(23).starts_with(kSecondPrompt))
      << "the command was not waited for";
  EXPECT_LE(after - before, sysconf(_SC_CLK_TCK) / 20)
      << "the wait for the command keeps the processor busy";

  expect_normal_end_at_the_second_prompt();
}

// A command sees its three standard descriptors and nothing of the run's: not the output
// pipe's reading end, not the run's own terminal descriptor, self-pipe or process handle. The
// interpreter hands the look over to a new shell (which holds no script open) that lists every
// other descriptor it has.
TEST_F(MisbehavingCommandTest, SeesOnlyItsStandardDescriptors) {
  put_bulletin(kSmallBulletin);
  const std::string listing = outside_.file("descriptors");
  const std::string interpreter = outside_.file("lookingcmd");
  write_script(
      interpreter,
      "exec /bin/sh -c 'n=3; while [ $n -lt 1024 ]; do "
      "if [ -e /proc/self/fd/$n ]; then echo \"$n: $(readlink /proc/self/fd/$n)\" >> \"$0\"; "
      "fi; n=$((n+1)); done; : >> \"$0\"' \"" +
          listing + "\"\n");
  PtyOptions options = run_options();
  options.environment.push_back("COMSPEC=" + interpreter);
  EXPECT_EQ(run_to_the_end(options), 0);
  const std::optional<std::string> held = read_file(listing);
  ASSERT_TRUE(held.has_value()) << "the command made no listing";
  EXPECT_EQ(*held, "") << "the command holds more than its standard descriptors";
}

}  // namespace
}  // namespace hof::e2e
