// An in-memory tick clock for tests: time moves only when a test, or the fake keyboard's wait,
// advances it.
#pragma once

#include "host/tick_clock.h"

namespace hof {

class FakeTickClock final : public TickClock {
 public:
  std::uint64_t ticks() override { return ticks_; }
  // One tick is about 55 ms.
  std::chrono::milliseconds until_next_tick() override;

  void advance(std::uint64_t ticks) { ticks_ += ticks; }
  void advance_to(std::uint64_t tick);

 private:
  std::uint64_t ticks_ = 0;
};

}  // namespace hof
