// The hand-back: the bytes that leave any terminal in its own state, whatever a frame, half a
// frame or a command left it in (sequence::handback), kept in the terminal's state for the
// handlers to send as they stand.
#include <signal.h>

#include <cerrno>

#include "host/posix/terminal.h"

namespace hof {

void Terminal::set_handback(std::string_view bytes) {
  if (bytes.size() > kHandbackRoom) return;
  // No handler may send it half changed.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  for (std::size_t i = 0; i < bytes.size(); ++i) handback_[i] = bytes[i];
  handback_size_ = bytes.size();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void Terminal::frame_dropped() {
  if (in_foreground()) send_handback(kHandbackWaitMs);
}

// A terminal that takes no more for now is waited for once, up to wait_ms (0: not at all); one
// that still takes nothing (a stalled link) has the output queued for it discarded (TCOFLUSH),
// when the run is in its foreground, and gets the whole hand-back in the empty queue.
void Terminal::send_handback(int wait_ms) {
  const int terminal = fd();
  if (terminal < 0) return;
  const std::string_view handback(handback_.data(), handback_size_);
  std::string_view bytes = handback;
  bool flushed = false;
  while (!bytes.empty()) {
    const ssize_t written = calls_->write(terminal, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || errno != EAGAIN) return;  // hung up
    if (wait_ms > 0) {
      calls_->wait_for_room(terminal, wait_ms);
      wait_ms = 0;
      continue;
    }
    // A stalled link: the queued output (a frame, or the start of this hand-back) is thrown
    // away, and the whole hand-back goes into the empty queue. Only the foreground's own output
    // may be thrown away.
    if (flushed || !in_foreground()) return;
    calls_->discard_output(terminal);
    flushed = true;
    bytes = handback;
  }
}

}  // namespace hof
