// The tick clock on a POSIX host: the monotonic clock, counted in timer ticks of 18.2065 a
// second since the clock was made.
#include "host/tick_clock.h"

#include <chrono>
#include <cmath>

namespace hof {
namespace {

class PosixTickClock final : public TickClock {
 public:
  std::uint64_t ticks() override { return static_cast<std::uint64_t>(elapsed_ticks()); }

  std::chrono::milliseconds until_tick(std::uint64_t tick) override {
    const double left_ms = (static_cast<double>(tick) - elapsed_ticks()) * 1000.0 / kTicksPerSecond;
    const auto whole_ms = static_cast<std::int64_t>(std::ceil(left_ms));
    return std::chrono::milliseconds(whole_ms < 1 ? 1 : whole_ms);
  }

 private:
  double elapsed_ticks() const {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    return elapsed.count() * kTicksPerSecond;
  }

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

std::unique_ptr<TickClock> make_posix_tick_clock() { return std::make_unique<PosixTickClock>(); }

}  // namespace hof
