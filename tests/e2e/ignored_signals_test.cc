// A signal that is ignored when the run starts stays ignored, as "nohup hofrepair" and a shell's
// "trap '' HUP INT QUIT" leave them: SIGHUP (the terminal closed) does not end the run, and
// the command that shows the files is started with them ignored too. The other end requests
// still end the run.
#include <signal.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/hof_run.h"

namespace hof::e2e {
namespace {

// The set of ignored signals in a /proc/PID/status text.
unsigned long long ignored_signals(const std::string& status) {
  const std::size_t at = status.find("SigIgn:\t");
  return at == std::string::npos ? ~0ull : std::strtoull(status.c_str() + at + 8, nullptr, 16);
}

constexpr unsigned long long bit(int number) { return 1ull << (number - 1); }

using IgnoredSignalsTest = HofRunTest;

TEST_F(IgnoredSignalsTest, StayIgnoredForTheRunAndItsCommand) {
  struct Case {
    std::string story;
    std::vector<std::string> before;  // what runs the program: it ignores the signals, then execs
    std::vector<int> ignored;
    bool output_in_nohup_out;  // nohup sends a terminal's output into nohup.out
  };
  const Case cases[] = {
      {"nohup", {"/usr/bin/nohup"}, {SIGHUP}, true},
      {"a shell's trap",
       {"/bin/sh", "-c", "trap '' HUP INT QUIT; exec \"$0\""},
       {SIGHUP, SIGINT, SIGQUIT},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    if (!std::filesystem::exists(c.before.front())) GTEST_SKIP() << "no " << c.before.front();
    for (const char* name : {"NEWHOF.ASC", "NEWHOF.ANS", "nohup.out"}) {
      std::filesystem::remove(in_folder(name));
    }
    put_bulletin(kSmallBulletin);
    // The interpreter tells its ignored signals, then shows the file.
    const std::string told = outside_.file("status");
    std::filesystem::remove(told);
    const std::string interpreter = outside_.file("telling");
    write_script(interpreter,
                 "cat /proc/$$/status > \"" + told + "\"\nexec \"" + HOFCMD_PATH + "\" \"$@\"\n");
    PtyOptions options = run_options();
    options.environment.push_back("COMSPEC=" + interpreter);
    options.argv = c.before;
    options.argv.push_back(HOFREPAIR_PATH);
    auto& screen = start(options);
    const auto at_prompt = [&](std::string_view prompt) {
      if (!c.output_in_nohup_out) return screen.wait_for_text(prompt);
      return screen.wait_until([&] {
        return read_file(in_folder("nohup.out")).value_or("").find(prompt) != std::string::npos;
      });
    };
    ASSERT_TRUE(at_prompt(kFirstPrompt)) << screen.screen_dump();
    for (int number : c.ignored) screen.send_signal(number);
    screen.pump_for(milliseconds(300));
    EXPECT_FALSE(screen.has_exited()) << "an ignored signal ended the run";
    press_at_pause("x");
    ASSERT_TRUE(at_prompt(kSecondPrompt)) << screen.screen_dump();
    const unsigned long long ignored = ignored_signals(read_file(told).value_or(""));
    for (int number : c.ignored) {
      EXPECT_NE(ignored & bit(number), 0u) << strsignal(number) << " not ignored by the command";
    }
    screen.send_signal(SIGTERM);
    EXPECT_EQ(screen.wait_for_exit(), 128 + SIGTERM);
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), kSmallPlain));
    expect_terminal_left_clean();
  }
}

}  // namespace
}  // namespace hof::e2e
