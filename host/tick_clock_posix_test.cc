// Tests of the POSIX tick clock: it never goes back, it counts 18.2065 ticks a second, and the
// next tick is never more than one tick period away and comes when its wait is slept.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "host/tick_clock.h"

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
    const auto wait = clock->until_next_tick();
    EXPECT_GE(wait.count(), 1);
    EXPECT_LE(wait.count(), 55);
  }
}

// Over some 300 ms the ticks advance by the span times 18.2065, give or take the one tick that
// the spans' ends may fall on either side of: the span is measured both inside the two calls
// (the least time between them) and outside (the most), so that a loaded machine cannot make
// the test fail.
TEST(PosixTickClock, CountsTicksAtTheTimersRate) {
  using Clock = std::chrono::steady_clock;
  using Seconds = std::chrono::duration<double>;
  constexpr double kRate = 18.2065;
  const auto clock = make_posix_tick_clock();
  const auto outer_start = Clock::now();
  const std::uint64_t first = clock->ticks();
  const auto inner_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto inner_end = Clock::now();
  const std::uint64_t second = clock->ticks();
  const auto outer_end = Clock::now();
  const double inner = Seconds(inner_end - inner_start).count();
  const double outer = Seconds(outer_end - outer_start).count();
  const double advance = static_cast<double>(second) - static_cast<double>(first);
  EXPECT_GE(advance, std::floor(inner * kRate) - 1) << "over " << inner << " s at least";
  EXPECT_LE(advance, std::ceil(outer * kRate) + 1) << "over " << outer << " s at most";
}

// Sleeping the wait that until_next_tick tells brings the next tick, each time.
TEST(PosixTickClock, SleepingTheWaitBringsTheNextTick) {
  const auto clock = make_posix_tick_clock();
  for (int tick = 0; tick < 5; ++tick) {
    const std::uint64_t before = clock->ticks();
    std::this_thread::sleep_for(clock->until_next_tick());
    EXPECT_GT(clock->ticks(), before) << "after waiting for tick " << tick;
  }
}

}  // namespace
}  // namespace hof
