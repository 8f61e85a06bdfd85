/*
 * Converts between whole milliseconds, the only state kept, and ticks derived from them; every
 * advance ends in advance_to_ms, which never turns time back.
 */
#include "host/fake/tick_clock.h"

#include <cmath>

namespace hof {

std::uint64_t FakeTickClock::start_of(std::uint64_t tick) {
  // Rounds up because ticks() rounds down: a fraction cut off here would land in the tick before.
  return static_cast<std::uint64_t>(
      std::ceil(static_cast<double>(tick) * 1000.0 / kTicksPerSecond));
}

std::uint64_t FakeTickClock::ticks() {
  return static_cast<std::uint64_t>(
      std::floor(static_cast<double>(ms_) * kTicksPerSecond / 1000.0));
}

std::chrono::milliseconds FakeTickClock::until_tick(std::uint64_t tick) {
  const std::uint64_t at = start_of(tick);
  return std::chrono::milliseconds(at > ms_ ? at - ms_ : 1);
}

void FakeTickClock::advance(std::uint64_t ticks_to_pass) { advance_to(ticks() + ticks_to_pass); }

void FakeTickClock::advance_to(std::uint64_t tick) { advance_to_ms(start_of(tick)); }

void FakeTickClock::advance_to_ms(std::uint64_t ms) {
  if (ms > ms_) ms_ = ms;
}

}  // namespace hof
