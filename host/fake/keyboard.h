// An in-memory keyboard for tests, on a FakeTickClock: keys arrive in the queue at scripted
// ticks, and waiting moves the clock on to the limit or to the next arrival. The actions of
// at_tick stand for signals: each wakes the wait, or the read of a key, that it comes in. It
// records every wait, discard and read, and the order of the calls, so a test can tell that a
// pause read nothing and that the key prompt discarded before and after its read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/fake/tick_clock.h"
#include "host/keyboard.h"

namespace hof {

class FakeKeyboard final : public Keyboard {
 public:
  explicit FakeKeyboard(FakeTickClock& clock) : clock_(clock) {}

  // A key of the given number of bytes lands in the queue at the tick (a cursor key sends
  // three, say). Arrivals are kept in order of their ticks.
  void type_at(std::uint64_t tick, std::size_t bytes = 1);
  // Runs the action when the clock reaches the tick during a wait or a read of a key, as a
  // signal that wakes it (to resize the window, or to ask for the end of the run in the middle
  // of a pause, say). An action whose tick has passed runs at the next wait or read.
  void at_tick(std::uint64_t tick, std::function<void()> action);
  // From now on a key of one byte arrives at the end of every wait: an operator who answers
  // each pause at once, however many the run makes.
  void type_at_every_wait() { type_every_wait_ = true; }
  // With no keyboard, nothing ever arrives and read_key returns true at once.
  void disconnect() { connected_ = false; }
  // The queue holds at most this many bytes; more that arrive wait behind it, unseen.
  void set_capacity(std::size_t bytes) { capacity_ = bytes; }

  std::size_t waiting_bytes() override;
  // Moves the clock on by the limit (at least a millisecond; a day at a time without one), or to
  // the next arrival or action, which stands for a signal that ends the wait.
  void wait_for_input(std::chrono::milliseconds limit) override;
  void make_room() override;
  void discard_waiting() override;
  // Takes the first key typed, moving the clock on to its arrival, unless an action comes first
  // (or at the same tick): then the clock moves on to it, the action runs and the read returns
  // false, the key still to come. True at once with no keyboard or no key to come.
  bool read_key() override;

  int waits() const { return waits_; }
  int discards() const { return discards_; }
  // The reads that ended the prompt (returned true); those that a signal woke do not count.
  int keys_read() const { return keys_read_; }
  // "wait", "discard" and "read" in the order of the calls (repeated waits count once; every
  // read counts, also one that a signal woke); a make_room that threw the queue away shows as
  // "discard".
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  struct Arrival {
    std::uint64_t tick;
    std::size_t bytes;
  };
  struct Action {
    std::uint64_t tick;
    std::function<void()> run;
  };

  void note(const std::string& call);
  void run_actions_due();

  FakeTickClock& clock_;
  bool connected_ = true;
  bool type_every_wait_ = false;
  std::size_t capacity_ = static_cast<std::size_t>(-1);
  std::vector<Arrival> arrivals_;  // not yet read or discarded
  std::vector<Action> actions_;
  int waits_ = 0;
  int discards_ = 0;
  int keys_read_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace hof
