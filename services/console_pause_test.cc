// Tests of the pause: the tick arithmetic of its time limit, the key watch that reads nothing,
// and the end of the run on a request from outside; and of the fault report's key prompt, which
// keeps the screen drawn while it waits for its key.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "services/console.h"
#include "tests/support/fake_console_host.h"

namespace hof {
namespace {

struct TicksCase {
  std::int32_t seconds;
  std::uint32_t ticks;
};

// The limit is seconds x 18 plus seconds / 5 rounded half up; out of range means no limit.
TEST(PauseTicks, SecondsGiveTicks) {
  const TicksCase cases[] = {
      {1, 18},
      {2, 36},
      {3, 55},
      {4, 73},
      {5, 91},
      {7, 127},
      {8, 146},
      {9999, 181982},
      {131071, 2385492},
      {0, 0},
      {-1, 0},
      {131072, 0},
      {std::numeric_limits<std::int32_t>::min(), 0},
      {std::numeric_limits<std::int32_t>::max(), 0},
  };
  for (const TicksCase& c : cases) {
    EXPECT_EQ(pause_ticks(c.seconds), c.ticks) << c.seconds << " seconds";
  }
}

class PauseForKey : public ::testing::Test {
 protected:
  void SetUp() override { rig.console.start_up(); }
  FakeConsoleHost rig;
};

// With no key, a 9999-second pause ends on exactly the 181,982nd tick and reads nothing.
TEST_F(PauseForKey, EndsAfterItsTicks) {
  rig.clock.advance(1000);
  rig.console.pause_for_key(9999);
  EXPECT_EQ(rig.clock.ticks(), 1000u + 181982u);
  EXPECT_EQ(rig.keyboard.keys_read(), 0);
  EXPECT_EQ(rig.keyboard.discards(), 0);
}

// Without a limit only a key ends the pause, however long it takes.
TEST(PauseWithoutLimit, OnlyAKeyEndsIt) {
  for (const std::int32_t seconds : {0, -5, 131072}) {
    FakeConsoleHost rig;
    rig.console.start_up();
    rig.keyboard.type_at(300'000);
    rig.console.pause_for_key(seconds);
    EXPECT_EQ(rig.clock.ticks(), 300'000u) << seconds << " seconds";
  }
}

// A key typed before the pause does not end it; the one that does stays typed ahead with it.
TEST_F(PauseForKey, KeysStayTypedAhead) {
  rig.keyboard.type_at(0);
  rig.clock.advance(10);
  rig.keyboard.type_at(100, 3);  // a cursor key
  rig.console.pause_for_key(9999);
  EXPECT_EQ(rig.clock.ticks(), 100u);
  EXPECT_EQ(rig.keyboard.waiting_bytes(), 4u);
  EXPECT_EQ(rig.keyboard.keys_read(), 0);
  EXPECT_EQ(rig.keyboard.discards(), 0);
}

// The pause brings the display up to date before it first waits and once after every wake-up
// (here a signal at tick 5: a resized window is redrawn then), and sleeps to its limit
// otherwise: a one-second pause with one signal wakes twice, not once a tick or a millisecond.
TEST_F(PauseForKey, RefreshesAndSleepsToItsLimit) {
  int presents_by_the_signal = -1;
  rig.keyboard.at_tick(5, [&] { presents_by_the_signal = rig.display.present_count; });
  rig.console.show_line("Press ENTER to continue");
  const int presents_before = rig.display.present_count;
  rig.console.pause_for_key(1);
  EXPECT_EQ(presents_by_the_signal, presents_before + 1);
  EXPECT_EQ(rig.display.last_screen.at(1, 1).code, 'P');
  EXPECT_EQ(rig.clock.ticks(), 18u);
  EXPECT_EQ(rig.keyboard.waits(), 2);
  EXPECT_EQ(rig.display.present_count, presents_before + 1 + 2);
}

// With no keyboard at all the pause ends by its limit.
TEST_F(PauseForKey, NoKeyboardEndsByLimit) {
  rig.keyboard.disconnect();
  rig.keyboard.type_at(5);
  rig.console.pause_for_key(2);
  EXPECT_EQ(rig.clock.ticks(), 36u);
}

// A request to end the run during a pause ends the pause at once, with an EndRequest.
TEST_F(PauseForKey, EndRequestEndsThePause) {
  rig.keyboard.at_tick(50, [&] { rig.system.end_request = true; });
  EXPECT_THROW(rig.console.pause_for_key(9999), EndRequest);
  EXPECT_LE(rig.clock.ticks(), 51u);
}

// A queue too full to grow is emptied when a pause begins, so the next key ends it; a queue
// with room keeps its keys.
TEST(PauseFullQueue, MakesRoomOnlyWhenFull) {
  struct Case {
    std::size_t typed_before;
    std::size_t left_after;  // bytes in the queue after the pause ended on one more key
  };
  const Case cases[] = {{4095, 1}, {4094, 4095}, {10, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed_before);
    FakeConsoleHost rig;
    rig.keyboard.set_capacity(4095);
    rig.console.start_up();
    rig.keyboard.type_at(0, c.typed_before);
    rig.clock.advance(1);
    rig.keyboard.type_at(100);
    rig.console.pause_for_key(9999);
    EXPECT_EQ(rig.clock.ticks(), 100u);
    EXPECT_EQ(rig.keyboard.waiting_bytes(), c.left_after);
  }
}

class ReportKeyPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.console.start_up();
    rig.console.show_text("Hit any key to return to system");
  }
  // The presents so far, noted by a signal's action.
  std::function<void()> note_presents(int& presents) {
    return [this, &presents] { presents = rig.display.present_count; };
  }
  FakeConsoleHost rig;
};

// Signals during the short pause (ticks 2 and 3) and during the read (ticks 50 and 70) each get
// the screen presented again before the next one; none ends the prompt, nor does the key typed
// in the short pause (tick 1), which is thrown away: only the key at tick 100 does, read once,
// between the two discards.
TEST_F(ReportKeyPrompt, DrawnAgainAfterEveryWakeUntilAKeyComes) {
  int at_2 = -1, at_3 = -1, at_50 = -1, at_70 = -1;
  rig.keyboard.type_at(1);
  rig.keyboard.at_tick(2, note_presents(at_2));
  rig.keyboard.at_tick(3, note_presents(at_3));
  rig.keyboard.at_tick(50, note_presents(at_50));
  rig.keyboard.at_tick(70, note_presents(at_70));
  rig.keyboard.type_at(100);
  rig.console.pause().wait_for_report_key();

  EXPECT_EQ(at_3, at_2 + 1) << "the short pause did not draw after a signal";
  EXPECT_EQ(at_70, at_50 + 1) << "the read did not draw after a signal";
  EXPECT_EQ(rig.display.present_count, at_70 + 1);
  EXPECT_EQ(rig.display.last_screen.at(1, 1).code, 'H');
  EXPECT_EQ(rig.clock.ticks(), 100u);
  EXPECT_EQ(rig.keyboard.keys_read(), 1);
  EXPECT_EQ(rig.keyboard.waiting_bytes(), 0u);
  EXPECT_EQ(rig.keyboard.calls(),
            (std::vector<std::string>{"wait", "discard", "read", "read", "read", "discard"}));
}

// A request to end the run that wakes the read ends the prompt there, without a key.
TEST_F(ReportKeyPrompt, EndRequestDuringTheReadEndsIt) {
  rig.keyboard.at_tick(50, [&] { rig.system.end_request = true; });
  rig.keyboard.type_at(100);
  rig.console.pause().wait_for_report_key();
  EXPECT_EQ(rig.clock.ticks(), 50u);
  EXPECT_EQ(rig.keyboard.keys_read(), 0);
}

}  // namespace
}  // namespace hof
