// The tick clock seam: the system timer's ticks, 18.2065 a second, from a monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace hof {

inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;  // 18.2065

class TickClock {
 public:
  virtual ~TickClock() = default;

  // Ticks since an arbitrary start; never goes back.
  virtual std::uint64_t ticks() = 0;

  // How long until the clock reaches the tick; at least one millisecond.
  virtual std::chrono::milliseconds until_tick(std::uint64_t tick) = 0;
};

std::unique_ptr<TickClock> make_posix_tick_clock();

}  // namespace hof
