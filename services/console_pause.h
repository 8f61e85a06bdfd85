// The console's key wait: the pause that ends on a key or after a time limit in timer ticks,
// and the fault report's key prompt.
//
// A key-down event is the keyboard queue growing past the length it had when the pause began;
// the pause reads nothing, so the keys stay typed ahead for whatever reads the terminal next.
// The key prompt is the one place that reads a key.
#pragma once

#include <cstdint>

namespace hof {

class ConsoleScreen;
class Keyboard;
class SystemState;
class TickClock;

// The ticks of a time limit in seconds: seconds x 18 plus seconds / 5 rounded to the nearest
// whole number; 0 (no limit) for 0, negative values and 131,072 or more.
std::uint32_t pause_ticks(std::int32_t seconds);

class ConsolePause {
 public:
  ConsolePause(Keyboard& keyboard, TickClock& clock, SystemState& system, ConsoleScreen& screen);

  // Returns when a key has been pressed during the pause or its time limit has passed; a time
  // limit of pause_ticks 0 waits for a key alone. Throws EndRequest once a request to end the
  // run has arrived.
  void pause_for_key(std::int32_t seconds);

  // The fault report's key prompt: waits a short fixed time, discards waiting keys, reads one key
  // without echo and discards again. The screen is presented again after every wake by a signal
  // (a resize, a continue) until the key comes. A request to end the run ends it at once.
  void wait_for_report_key();

 private:
  Keyboard& keyboard_;
  TickClock& clock_;
  SystemState& system_;
  ConsoleScreen& screen_;
};

}  // namespace hof
