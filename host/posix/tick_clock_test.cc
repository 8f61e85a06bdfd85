// Tests of the POSIX tick clock: it never goes back, it counts 18.2065 ticks a second, and a
// tick comes when the wait for it is slept, the next one never more than one tick period away.
#include "host/tick_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace hof {
namespace {

// Ticks never decrease, and the wait for the next one lies within one period of 55 ms.
TEST(PosixTickClock, MonotonicWithinOnePeriod) {
  const auto clock = make_posix_tick_clock();
  std::uint64_t last = clock->ticks();
  for (int look = 0; look < 1000; ++look) {
    const std::uint64_t now = clock->ticks();
    EXPECT_GE(now, last);
    last = now;
    const auto wait = clock->until_tick(now + 1);
    EXPECT_GE(wait.count(), 1);
    EXPECT_LE(wait.count(), 55);
  }
}

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The moment at which the clock's count moves on to the next tick lies between two readings of
// the steady clock: the one before the last look that still saw the old count, and the one after
// the first look that saw the new count.
struct TickStart {
  std::uint64_t tick;
  Clock::time_point not_before;
  Clock::time_point not_after;
};

// Waits for the next tick to begin: sleeps most of the way, then looks without pause; nullopt
// when none begins within a second.
std::optional<TickStart> next_tick_start(TickClock& clock) {
  std::this_thread::sleep_for(clock.until_tick(clock.ticks() + 1) - std::chrono::milliseconds(1));
  auto before = Clock::now();  // before the last look that saw the old count
  const std::uint64_t old = clock.ticks();
  const auto deadline = before + std::chrono::seconds(1);
  for (;;) {
    const auto look_start = Clock::now();
    const std::uint64_t seen = clock.ticks();
    const auto look_end = Clock::now();
    if (seen != old) return TickStart{seen, before, look_end};
    if (look_end > deadline) return std::nullopt;
    before = look_start;
  }
}

// Ticks come at 18.2065 a second: timed from the start of one tick to the start of one some
// 300 ms later, the rate lies within the bounds that the readings around each start allow. A
// loaded machine only widens the bounds; unloaded, they are narrow enough to tell a timer
// divisor of 65535 from 65536.
TEST(PosixTickClock, CountsTicksAtTheTimersRate) {
  constexpr double kRate = 1193182.0 / 65536.0;
  const auto clock = make_posix_tick_clock();
  const std::optional<TickStart> start = next_tick_start(*clock);
  ASSERT_TRUE(start) << "no tick began within a second";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::optional<TickStart> end = next_tick_start(*clock);
  ASSERT_TRUE(end) << "no tick began within a second";
  const TickStart& first = *start;
  const TickStart& last = *end;
  ASSERT_GT(last.tick, first.tick);
  const double ticks = static_cast<double>(last.tick - first.tick);
  const double longest = Seconds(last.not_after - first.not_before).count();
  const double shortest = Seconds(last.not_before - first.not_after).count();
  EXPECT_LE(ticks / longest, kRate) << ticks << " ticks in at most " << longest << " s";
  EXPECT_GE(ticks / shortest, kRate) << ticks << " ticks in at least " << shortest << " s";
}

// Sleeping the wait that until_tick tells brings the tick, each time: the next one, and one a
// few ticks on.
TEST(PosixTickClock, SleepingTheWaitBringsTheTick) {
  const auto clock = make_posix_tick_clock();
  for (const std::uint64_t ahead : {1, 1, 1, 3, 5}) {
    const std::uint64_t wanted = clock->ticks() + ahead;
    std::this_thread::sleep_for(clock->until_tick(wanted));
    EXPECT_GE(clock->ticks(), wanted) << "after waiting " << ahead << " ticks";
  }
}

}  // namespace
}  // namespace hof
