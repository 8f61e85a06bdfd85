// The pause that ends on a key or after a time limit in timer ticks, and the fault report's key
// prompt.
//
// The waiting loop sleeps in the keyboard's wait until a key arrives, a signal comes (a resize,
// a continue) or the tick that ends the time limit; then it counts the ticks that passed against
// the limit and lets the display bring the terminal up to date (after a resize, say). It wakes
// for nothing else: a pause of hours costs no processor time while nothing happens. The key
// prompt's short pause and its read of the key draw the screen again after each wake in the
// same way.
#include "services/console_pause.h"

#include <algorithm>
#include <cstddef>

#include "host/keyboard.h"
#include "host/system_state.h"
#include "host/tick_clock.h"
#include "services/console_screen.h"
#include "services/run_error.h"

namespace hof {
namespace {

constexpr std::int32_t kMaxLimitSeconds = 131071;

// The fault report's short fixed pause before its key prompt reads: about a quarter second.
constexpr std::uint64_t kReportPauseTicks = 5;

// What the waiting loop knows of the pause: whether it still waits, and the time limit.
struct PauseState {
  bool waiting = false;
  bool limit_armed = false;
  std::uint32_t ticks_left = 0;
};

}  // namespace

std::uint32_t pause_ticks(std::int32_t seconds) {
  if (seconds < 1 || seconds > kMaxLimitSeconds) return 0;
  const auto whole = static_cast<std::uint32_t>(seconds);
  const std::uint32_t fifths = whole / 5 + (whole % 5 >= 3 ? 1 : 0);
  return whole * 18 + fifths;
}

ConsolePause::ConsolePause(Keyboard& keyboard, TickClock& clock, SystemState& system,
                           ConsoleScreen& screen)
    : keyboard_(keyboard), clock_(clock), system_(system), screen_(screen) {}

void ConsolePause::pause_for_key(std::int32_t seconds) {
  end_if_requested(system_);
  PauseState pause;
  pause.ticks_left = pause_ticks(seconds);
  pause.limit_armed = pause.ticks_left != 0;
  screen_.present();

  // A queue too full to grow would hide every key: the pause must end on the next one.
  keyboard_.make_room();
  std::size_t queue_length = keyboard_.waiting_bytes();
  std::uint64_t counted_to = clock_.ticks();
  pause.waiting = true;
  for (;;) {
    // The key watch: only a queue that grew since the pause began (or since it last shrank,
    // should anything else read it) tells of a key pressed during the pause.
    const std::size_t now_waiting = keyboard_.waiting_bytes();
    if (now_waiting > queue_length) {
      pause.waiting = false;
      pause.limit_armed = false;
    }
    queue_length = std::min(queue_length, now_waiting);

    // The timer watch: every tick since the last look lowers the ticks left.
    const std::uint64_t now = clock_.ticks();
    if (now > counted_to && pause.limit_armed) {
      const std::uint64_t passed = now - counted_to;
      if (passed >= pause.ticks_left) {
        pause.ticks_left = 0;
        pause.waiting = false;
        pause.limit_armed = false;
      } else {
        pause.ticks_left -= static_cast<std::uint32_t>(passed);
      }
    }
    counted_to = std::max(counted_to, now);

    if (!pause.waiting) return;
    keyboard_.wait_for_input(pause.limit_armed ? clock_.until_tick(counted_to + pause.ticks_left)
                                               : Keyboard::kNoLimit);
    end_if_requested(system_);
    // What a resize of the window, or a stop and a continue, asks of the display.
    screen_.present();
  }
}

void ConsolePause::wait_for_report_key() {
  screen_.present();
  // A request to end the run needs no key: the report goes on to its end at once.
  const std::uint64_t until = clock_.ticks() + kReportPauseTicks;
  while (clock_.ticks() < until) {
    if (system_.end_requested()) return;
    keyboard_.wait_for_input(clock_.until_tick(until));
    // What a resize of the window, or a stop and a continue, asks of the display.
    screen_.present();
  }
  if (system_.end_requested()) return;
  keyboard_.discard_waiting();
  // A signal that wakes the read before a key comes gets the report drawn again; keys that
  // arrive after the discard stay for the next read.
  while (!keyboard_.read_key() && !system_.end_requested()) screen_.present();
  keyboard_.discard_waiting();
}

}  // namespace hof
