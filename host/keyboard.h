// The keyboard seam: the terminal's input queue, watched without being read.
//
// A key-down event is a byte arriving in the queue. The pause only watches the queue's length,
// so the keys stay typed ahead for whatever reads the terminal next; it throws them away only
// when the queue is full and could not show the next key (make_room). Only the fault report's
// key prompt reads keys, and discards those that wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace hof {

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // The number of bytes waiting in the input queue; 0 with no keyboard.
  virtual std::size_t waiting_bytes() = 0;

  // Sleeps until a byte arrives in the queue, the limit passes, a signal comes (a resize, say;
  // also one that came since the last wait returned) or a request to end the run comes in. Bytes that wait in the queue do not end it, only a byte
  // that arrived since the last wait returned (so that one that comes just before the call is not
  // missed): the wait wakes on each key, also while the keys before it stay typed ahead.
  virtual void wait_for_input(std::chrono::milliseconds limit) = 0;
  // The limit of a wait that only input, a signal or a request ends.
  static constexpr std::chrono::milliseconds kNoLimit = std::chrono::milliseconds::max();

  // A full input queue cannot grow, so no key could be seen: then its bytes are thrown away to
  // make room for the next key. A queue with room is left as it is.
  virtual void make_room() = 0;

  // Throws away every byte waiting in the input queue.
  virtual void discard_waiting() = 0;

  // Waits for one key and reads it without echo; an escape sequence (a cursor or function key)
  // counts as one key, its bytes taken when they arrive within about 100 ms of the first.
  // Returns at once when there is no keyboard or its input has ended, or on an end request.
  virtual void read_key() = 0;
};

// The controlling terminal's input queue (FIONREAD, poll, TCIFLUSH).
std::unique_ptr<Keyboard> make_posix_keyboard();

}  // namespace hof
