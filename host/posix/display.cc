// The display on the controlling terminal: the renderer's frames, one write each, in the
// terminal's character set and with the cursor shapes of its terminfo entry. After a resize of
// the window (SIGWINCH, or a size that differs from the last one asked), or a stop and a
// continue, the next frame redraws the whole model on the window as it is now.
#include "host/display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "host/posix/character_set_choice.h"
#include "host/posix/signals.h"
#include "host/posix/terminal.h"
#include "host/posix/terminfo.h"
#include "screen/control_codes.h"
#include "screen/renderer.h"

namespace hof {
namespace {

class PosixDisplay final : public Display {
 public:
  PosixDisplay(int fd, Renderer renderer) : fd_(fd), renderer_(std::move(renderer)) {}

  std::optional<DisplaySize> size() override {
    std::optional<DisplaySize> window = window_size();
    if (window) {
      window->rows = std::min(window->rows, kMaxDisplayExtent);
      window->columns = std::min(window->columns, kMaxDisplayExtent);
    }
    return window;
  }

  void present(const CellScreen& screen) override {
    if (fd_ < 0) return;
    // The window's size is asked where it may have changed: at the first frame, after a resize
    // or a continue (which ask for a redraw), and while a command has the terminal's foreground,
    // since a resize then signals the command's process group alone (and once more after it).
    const bool redraw = controlling_terminal().take_redraw();
    const bool lent = controlling_terminal().state().holder == Holder::command;
    if (redraw || lent || lent_at_last_frame_ || !window_asked_) {
      const std::optional<DisplaySize> window = window_size();
      window_asked_ = true;
      if (redraw || window != drawn_window_) {
        drawn_window_ = window;
        renderer_.set_window(window.value_or(DisplaySize{screen.rows, screen.columns}));
      }
    }
    lent_at_last_frame_ = lent;
    write_all(renderer_.frame(screen));
  }

  void invalidate() override { renderer_.forget(); }

  void bell() override {
    constexpr char kBellByte = static_cast<char>(kBell);
    if (fd_ >= 0) write_all(std::string_view(&kBellByte, 1));
  }

 private:
  // The terminal window's size, as the terminal tells it; nullopt when it cannot tell.
  std::optional<DisplaySize> window_size() const {
    winsize window{};
    if (fd_ < 0 || ioctl(fd_, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 ||
        window.ws_col == 0) {
      return std::nullopt;
    }
    return DisplaySize{window.ws_row, window.ws_col};
  }

  // One write(2) for the frame; a short write, a signal or a terminal that takes no more for
  // now (a slow link) only continues it, while the foreground stays the run's. A request to end
  // the run, or any other failure (a hung-up terminal), drops the rest: the model stays the
  // truth.
  void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written >= 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !signals::wait_until_ready(fd_, POLLOUT)) {
        renderer_.forget();
        // The terminal may be left in the middle of the frame: its cursor hidden, its colours
        // set, in the graphics set. The run is about to end, and must not wait on a slow link.
        controlling_terminal().frame_dropped();
        return;
      }
      // A stop and a "bg" while the frame waited leave the terminal to someone else: the rest
      // of the frame is not for their screen. The next frame in the foreground draws it all.
      if (!controlling_terminal().foreground_is_ours()) {
        renderer_.forget();
        return;
      }
    }
  }

  int fd_;  // the controlling terminal, -1 without one
  Renderer renderer_;
  std::optional<DisplaySize> drawn_window_;  // the window's size as last asked
  bool window_asked_ = false;
  bool lent_at_last_frame_ = false;  // a command had the terminal at the last frame
};

}  // namespace

std::unique_ptr<Display> make_posix_display() {
  const int fd = controlling_terminal().fd();
  GlyphTable glyphs = terminal_glyph_table();
  // The terminal's description is read only for a terminal that is drawn on.
  terminfo::Description description =
      fd >= 0 ? terminfo::terminal_description() : terminfo::Description{};
  // Built here, once, for the stop and crash handlers to send as it stands.
  controlling_terminal().set_handback(sequence::handback(
      glyphs.knows_g0_sets(), glyphs.knows_scroll_regions(), description.shapes.own));
  return std::make_unique<PosixDisplay>(
      fd, Renderer(std::move(glyphs), std::move(description.shapes), description.erasing));
}

}  // namespace hof
