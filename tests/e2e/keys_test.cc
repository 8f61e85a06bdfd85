// Keys as the operator types them: Ctrl-S and Ctrl-Q are keys like any other, a pause ends on
// the next key even when the input queue is too full to grow, and the fault report's key prompt
// takes a cursor or function key whole, also when its bytes come slowly over a remote link.
#include <termios.h>

#include <filesystem>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

using KeysTest = HofRunTest;

// Flow control is off for the run: Ctrl-S freezes nothing and ends the first pause, Ctrl-Q ends
// the second, both stay typed ahead, and the terminal gets its flow control back at the end.
TEST_F(KeysTest, CtrlSAndCtrlQAreKeys) {
  put_bulletin(kSmallBulletin);
  auto& screen = start();
  ASSERT_NE(screen.settings_at_start().c_iflag & IXON, 0u) << "a terminal without flow control";
  ASSERT_TRUE(information_screen_shown());
  EXPECT_EQ(screen.terminal_settings().c_iflag & (IXON | IXOFF), 0u);
  press_at_pause("\x13");
  EXPECT_TRUE(second_prompt_shown()) << screen.screen_dump();
  press_at_pause("\x11");
  EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), kSmallColour));
  EXPECT_EQ(visible(screen.take_typed_ahead()), "\\x13\\x11");
  expect_terminal_left_clean();
}

// About 5 KB typed ahead fill the input queue, which then cannot grow: the pause that begins
// with it full throws it away, and ends on the next key. Typed before the first pause, the two
// keys at the pauses stay typed ahead; pasted while the first command runs, the key that ended
// the first pause goes with the queue. The keys are typed only once the run has thrown the full
// queue away, so that neither reaches it before its pause has begun, however slow the run is.
TEST_F(KeysTest, FullInputQueue) {
  const std::string paste(5000, 'p');
  constexpr int kFullQueue = 4095;  // the most that the terminal's input queue holds
  for (const bool during_the_command : {false, true}) {
    SCOPED_TRACE(during_the_command ? "pasted while the first command runs"
                                    : "typed before the first pause");
    put_bulletin(kSmallBulletin);
    PtyOptions options = run_options();
    // During the command the paste goes in while the interpreter waits for the go file.
    const std::string go = outside_.file("go");
    std::filesystem::remove(go);
    if (during_the_command) {
      const std::string interpreter = outside_.file("waitcmd");
      write_script(interpreter, std::string("\"") + HOFCMD_PATH +
                                    "\" \"$@\"\nfor i in $(seq 200); do [ -e \"" + go +
                                    "\" ] && exit 0; sleep 0.1; done\n");
      options.environment.push_back("COMSPEC=" + interpreter);
    }
    if (!during_the_command) options.keys_before_start = paste;
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    const auto queue_thrown_away = [&] {
      return screen.wait_until([&] { return screen.typed_ahead_count() < kFullQueue; });
    };
    if (!during_the_command) {
      ASSERT_TRUE(queue_thrown_away()) << screen.typed_ahead_count();
    }
    press_at_pause("x");
    if (during_the_command) {
      ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(4) == kSmallEntryRow; }))
          << screen.screen_dump();
      screen.send_keys(paste);
      screen.pump_for(milliseconds(200));  // the paste reaches the queue
      write_file(go, "");
    }
    ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();
    if (during_the_command) {
      ASSERT_TRUE(queue_thrown_away()) << screen.typed_ahead_count();
    }
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), kSmallColour));
    expect_terminal_left_clean();
    EXPECT_EQ(visible(screen.take_typed_ahead()), during_the_command ? "y" : "xy");
  }
}

// A cursor or function key at the key prompt is one key, its bytes taken whole although they
// arrive tens of milliseconds apart: nothing of it is left for the shell.
TEST_F(KeysTest, SlowEscapeKeyAtTheKeyPrompt) {
  struct Case {
    std::string key;
    milliseconds gap;  // between its bytes
  };
  const Case cases[] = {
      {"\x1b[A", milliseconds(40)},    // cursor up
      {"\x1bOP", milliseconds(40)},    // F1
      {"\x1b[15~", milliseconds(20)},  // F5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.key));
    auto& screen = start();
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    ASSERT_TRUE(screen.wait_for_text(kKeyPrompt)) << screen.screen_dump();
    // Keys typed during the prompt's short pause are thrown away: wait it out.
    screen.pump_for(milliseconds(600));
    for (const char byte : c.key) {
      screen.send_keys(std::string(1, byte));
      screen.pump_for(c.gap);
    }
    EXPECT_EQ(screen.wait_for_exit(), kFaultStatus) << screen.screen_dump();
    EXPECT_EQ(visible(screen.take_typed_ahead()), "");
    expect_terminal_left_clean();
  }
}

}  // namespace
}  // namespace hof::e2e
