/*
 * Keeps time as a bare tick count, which advance_to never moves back.
 */
#include "host/fake_tick_clock.h"

namespace hof {

std::chrono::milliseconds FakeTickClock::until_next_tick() { return std::chrono::milliseconds(55); }

void FakeTickClock::advance_to(std::uint64_t tick) {
  if (tick > ticks_) ticks_ = tick;
}

}  // namespace hof
