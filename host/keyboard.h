// The keyboard seam: the terminal's input queue, watched without being read.
//
// A key-down event is a byte arriving in the queue. The pause only watches the queue's length,
// so the keys stay typed ahead for whatever reads the terminal next; it throws them away only
// when the queue is full and could not show the next key (make_room). Only the fault report's
// key prompt reads keys, and discards those that wait. Both waits (wait_for_input, read_key)
// wake on a resize or a continue as well, so that the caller can draw the screen again.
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
  // also one that came since the last wait returned) or a request to end the run comes in.
  // Bytes that wait in the queue do not end it, only a byte that arrived since the last wait
  // returned (so that one that comes just before the call is not missed): the wait wakes on
  // each key, also while the keys before it stay typed ahead.
  virtual void wait_for_input(std::chrono::milliseconds limit) = 0;
  // The limit of a wait that only input, a signal or a request ends.
  static constexpr std::chrono::milliseconds kNoLimit = std::chrono::milliseconds::max();

  // A full input queue cannot grow, so no key could be seen: then its bytes are thrown away to
  // make room for the next key. A queue with room is left as it is.
  virtual void make_room() = 0;

  // Throws away every byte waiting in the input queue.
  virtual void discard_waiting() = 0;

  // Waits for one key and reads it without echo; an escape sequence (a cursor or function key)
  // counts as one key, its bytes taken when they arrive within about 100 ms of the first. True
  // when the prompt is over: a key read, no keyboard, its input ended, or an end request. False
  // when a signal (a resize, a continue; also one that came since the last wait returned) woke
  // it before a key came, so that the caller can draw the screen again and read once more; a
  // signal while a key's bytes arrive does not split the key.
  virtual bool read_key() = 0;
};

// The controlling terminal's input queue (FIONREAD, poll, TCIFLUSH).
std::unique_ptr<Keyboard> make_posix_keyboard();

}  // namespace hof
