// Tests of the POSIX tick clock: it never goes back, and the next tick is never more than one
// tick period away.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hof
