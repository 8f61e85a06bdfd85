// Output processing set by the operator before the run ("stty ocrnl", "olcuc", "onlret",
// "onocr", "tab3"): the run's own settings leave out whatever would change the bytes of its
// frames, so the screen shows what the run draws; the operator's flags come back at the end,
// however the run ends, and the hand-back before them reaches the terminal unchanged.
#include <signal.h>

#include <string>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

class OutputFlagsTest : public HofRunTest {
 protected:
  // A run started by a shell that sets the flags first and notes the settings (stty -g) before
  // and after the run, into the files before_ and after_; the shell ends with the run's status.
  // The redirection is put behind the run's path. The shell's own report of a run ended by a
  // signal ("Terminated") goes nowhere, so that the run's last bytes are the terminal's last.
  PtyOptions flagged_options(const std::string& flags, const std::string& redirection = "") {
    PtyOptions options = run_options();
    options.argv = {"/bin/sh",
                    "-c",
                    "stty " + flags + " && stty -g > \"$1\" && { \"$0\" " + redirection +
                        "; } 2> /dev/null; s=$?; stty -g > \"$2\"; exit $s",
                    HOFREPAIR_PATH,
                    before_,
                    after_};
    return options;
  }

  void expect_flags_given_back() {
    EXPECT_EQ(read_file(after_).value_or("after"), read_file(before_).value_or("before"))
        << "the operator's settings did not come back";
  }

  const std::string before_ = outside_.file("before");
  const std::string after_ = outside_.file("after");
};

TEST_F(OutputFlagsTest, TheScreenAsDrawnAndTheFlagsGivenBack) {
  for (const std::string flags : {"ocrnl", "olcuc", "onlret onocr", "tab3", "-onlcr"}) {
    SCOPED_TRACE("stty " + flags);
    for (const char* name : {"NEWHOF.ASC", "NEWHOF.ANS"}) std::filesystem::remove(in_folder(name));
    put_bulletin(kSmallBulletin);
    auto& screen = start(flagged_options(flags));
    EXPECT_TRUE(information_screen_shown());
    const tcflag_t garbling = OCRNL | ONOCR | ONLRET | OLCUC | TABDLY;
    EXPECT_EQ(screen.terminal_settings().c_oflag & garbling, 0u)
        << describe_terminal_settings(screen.terminal_settings());
    press_at_pause("x");
    EXPECT_TRUE(second_prompt_shown()) << screen.screen_dump();
    EXPECT_EQ(screen.screen_row(4), kSmallEntryRow) << screen.screen_dump();
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0);
    expect_flags_given_back();
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(foreign_sequences(screen.raw_output()), std::vector<std::string>{});
  }
}

// Every other way of ending, with "stty olcuc ocrnl" (under olcuc a hand-back sent in the
// operator's flags would arrive in capitals: its "ESC [ m" a line deleted): an end request in a
// pause, during a command and at the fault report's key prompt, a fault without the key prompt,
// and a crash in a pause and during a command. Each time the hand-back arrives whole and last,
// as sent, and the operator's settings come back.
TEST_F(OutputFlagsTest, EveryEndGivesTheFlagsBack) {
  enum class Phase { first_pause, command, key_prompt };
  struct Case {
    std::string story;
    Phase phase;
    int signal_number;  // 0: none, the run goes to its end
    int status;
    std::string redirection = "";
  };
  const Case cases[] = {
      {"SIGTERM in the first pause", Phase::first_pause, SIGTERM, 128 + SIGTERM},
      {"SIGTERM during a command", Phase::command, SIGTERM, 128 + SIGTERM},
      {"SIGHUP at the key prompt", Phase::key_prompt, SIGHUP, kFaultStatus},
      {"a fault without the key prompt", Phase::key_prompt, 0, kFaultStatus, "< /dev/null"},
      {"SIGSEGV in the first pause", Phase::first_pause, SIGSEGV, 128 + SIGSEGV},
      {"SIGSEGV during a command", Phase::command, SIGSEGV, 128 + SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    for (const char* name : {"ZUZAVU.VUZ", "NEWHOF.ASC", "NEWHOF.ANS"}) {
      std::filesystem::remove(in_folder(name));
    }
    // Without a bulletin the run faults after its first pause.
    if (c.phase != Phase::key_prompt) put_bulletin(kSmallBulletin);
    PtyOptions options = flagged_options("olcuc ocrnl", c.redirection);
    options.environment.push_back("COMSPEC=" + slow_interpreter(outside_, 60));
    let_crash_signals_through(options);
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    const pid_t run = child_of_session();
    ASSERT_NE(run, 0);
    if (c.phase == Phase::command) {
      press_at_pause("x");
      ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(4) == kSmallEntryRow; }))
          << screen.screen_dump();
    } else if (c.phase == Phase::key_prompt) {
      press_at_pause("x");
      if (c.signal_number != 0) {
        ASSERT_TRUE(screen.wait_for_text(kKeyPrompt)) << screen.screen_dump();
      }
    }
    screen.pump_for(milliseconds(300));
    if (c.signal_number != 0) kill(run, c.signal_number);
    EXPECT_EQ(screen.wait_for_exit(), c.status) << screen.screen_dump();
    expect_flags_given_back();
    EXPECT_TRUE(ends_with_the_handback(screen.raw_output()));
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(foreign_sequences(screen.raw_output()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace hof::e2e
