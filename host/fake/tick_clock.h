// An in-memory tick clock for tests: time moves only when a test, or the fake keyboard's wait,
// advances it. It keeps milliseconds, so that a wait shorter than a tick shows as such.
#pragma once

#include <cstdint>

#include "host/tick_clock.h"

namespace hof {

class FakeTickClock final : public TickClock {
 public:
  std::uint64_t ticks() override;
  std::chrono::milliseconds until_tick(std::uint64_t tick) override;

  // Moves the clock on by whole ticks, to the start of the tick reached.
  void advance(std::uint64_t ticks);
  // Moves the clock to the start of the tick, unless it stands there or later already.
  void advance_to(std::uint64_t tick);
  // Moves the clock to the millisecond, unless it stands there or later already.
  void advance_to_ms(std::uint64_t ms);

  std::uint64_t now_ms() const { return ms_; }
  // The first millisecond of a tick.
  static std::uint64_t start_of(std::uint64_t tick);

 private:
  std::uint64_t ms_ = 0;
};

}  // namespace hof
