// The pause that ends on a key or after a time limit in timer ticks.
//
// A key-down event is the keyboard queue growing past the length it had when the pause began;
// nothing is read, so the keys stay typed ahead. The waiting loop sleeps in the keyboard's wait
// until the next tick, counts the ticks that passed against the limit, and lets the display
// bring the terminal up to date (after a resize, say) once a tick.
#include <algorithm>

#include "host/keyboard.h"
#include "host/tick_clock.h"
#include "services/console.h"

namespace hof {
namespace {

constexpr std::int32_t kMaxLimitSeconds = 131071;

}  // namespace

std::uint32_t pause_ticks(std::int32_t seconds) {
  if (seconds < 1 || seconds > kMaxLimitSeconds) return 0;
  const auto whole = static_cast<std::uint32_t>(seconds);
  const std::uint32_t fifths = whole / 5 + (whole % 5 >= 3 ? 1 : 0);
  return whole * 18 + fifths;
}

void ConsoleServices::pause_for_key(std::int32_t seconds) {
  end_if_requested();
  pause_.timer_in_place = true;
  pause_.ticks_left = pause_ticks(seconds);
  pause_.limit_armed = pause_.ticks_left != 0;
  present();

  Keyboard& keyboard = host_.keyboard;
  TickClock& clock = host_.clock;
  // A queue too full to grow would hide every key: the pause must end on the next one.
  keyboard.make_room();
  std::size_t queue_length = keyboard.waiting_bytes();
  std::uint64_t counted_to = clock.ticks();
  pause_.waiting = true;
  for (;;) {
    // The key watch: only a queue that grew since the pause began (or since it last shrank,
    // should anything else read it) tells of a key pressed during the pause.
    const std::size_t now_waiting = keyboard.waiting_bytes();
    if (now_waiting > queue_length) {
      pause_.waiting = false;
      pause_.limit_armed = false;
    }
    queue_length = std::min(queue_length, now_waiting);

    // The timer watch: every tick since the last look lowers the ticks left.
    const std::uint64_t now = clock.ticks();
    if (now > counted_to && pause_.limit_armed) {
      const std::uint64_t passed = now - counted_to;
      if (passed >= pause_.ticks_left) {
        pause_.ticks_left = 0;
        pause_.waiting = false;
        pause_.limit_armed = false;
      } else {
        pause_.ticks_left -= static_cast<std::uint32_t>(passed);
      }
    }
    counted_to = std::max(counted_to, now);

    if (!pause_.waiting) return;
    keyboard.wait_for_input(clock.until_next_tick());
    end_if_requested();
    // What a resize of the window, or a stop and a continue, asks of the display.
    present();
  }
}

}  // namespace hof
