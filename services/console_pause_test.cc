// Tests of the pause: the tick arithmetic of its time limit, the key watch that reads nothing,
// and the end of the run on a request from outside.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "services/console.h"
#include "services/fake_console_host.h"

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
  EXPECT_FALSE(rig.console.pause_state().waiting);
  EXPECT_FALSE(rig.console.pause_state().limit_armed);
  EXPECT_EQ(rig.console.pause_state().ticks_left, 0u);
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
    EXPECT_FALSE(rig.console.pause_state().limit_armed);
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
  EXPECT_FALSE(rig.console.pause_state().waiting);
  EXPECT_FALSE(rig.console.pause_state().limit_armed);
  // The key was seen first at tick 100, so the ticks from 10 to 99 counted.
  EXPECT_EQ(rig.console.pause_state().ticks_left, 181982u - 89u);
}

// The screen is up to date before the pause waits, and the wait sleeps tick by tick.
TEST_F(PauseForKey, PresentsBeforeWaiting) {
  int presents_by_first_tick = -1;
  rig.keyboard.at_tick(1, [&] { presents_by_first_tick = rig.display.present_count; });
  rig.console.show_line("Press ENTER to continue");
  const int presents_before = rig.display.present_count;
  rig.console.pause_for_key(1);
  EXPECT_GT(presents_by_first_tick, 0);
  EXPECT_GE(presents_by_first_tick, presents_before);
  EXPECT_EQ(rig.display.last_screen.at(1, 1).code, 'P');
  EXPECT_EQ(rig.clock.ticks(), 18u);
  EXPECT_EQ(rig.keyboard.waits(), 18);
}

// The timer is put in place at the first pause and stays; the key handler is there from the start.
TEST_F(PauseForKey, TimerInPlaceFromFirstPause) {
  EXPECT_TRUE(rig.console.pause_state().key_handler_in_place);
  EXPECT_FALSE(rig.console.pause_state().timer_in_place);
  rig.console.pause_for_key(1);
  EXPECT_TRUE(rig.console.pause_state().timer_in_place);
  rig.console.run_command("type newhof.asc");
  EXPECT_TRUE(rig.console.pause_state().timer_in_place);
  EXPECT_TRUE(rig.console.pause_state().key_handler_in_place);
}

// With no keyboard at all the pause ends by its limit.
TEST_F(PauseForKey, NoKeyboardEndsByLimit) {
  rig.keyboard.disconnect();
  rig.keyboard.type_at(5);
  rig.console.pause_for_key(2);
  EXPECT_EQ(rig.clock.ticks(), 36u);
}

// SIGTERM or SIGHUP during a pause closes every file, faults ignored, puts the console back and
// ends the run.
TEST_F(PauseForKey, EndRequestEndsTheRun) {
  rig.console.place_cursor(22, 1);
  rig.files.refuse("NEWHOF.ASC", FakeFileSystem::Call::close, FileRefusal::device_error);
  rig.channels.open_for_output(2, "newhof.asc");
  rig.channels.write_line(2, "kept");
  rig.channels.open_for_output(3, "NEWHOF.ANS");
  rig.channels.write_line(3, "kept too");
  rig.keyboard.at_tick(50, [&] { rig.system.end_request = true; });
  try {
    rig.console.pause_for_key(9999);
    FAIL() << "the pause returned";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.status, 143);
  }
  EXPECT_LE(rig.clock.ticks(), 51u);
  // A close that fails does not stop the closing of the files that remain.
  EXPECT_FALSE(rig.channels.is_open(2));
  EXPECT_FALSE(rig.channels.is_open(3));
  EXPECT_EQ(rig.files.contents("NEWHOF.ANS"), "kept too\r\n");
  EXPECT_FALSE(rig.system.taken_over());
  EXPECT_TRUE(rig.display.last_screen.cursor_visible);
  EXPECT_EQ(rig.display.last_screen.cursor_row, 22);
}

}  // namespace
}  // namespace hof
