// The display on the controlling terminal: the renderer's frames, one write each.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "host/control_codes.h"
#include "host/display.h"
#include "host/terminal_character_set.h"
#include "host/terminal_posix.h"
#include "host/terminal_renderer.h"

namespace hof {
namespace {

constexpr int kMaxDimension = 255;

class PosixDisplay final : public Display {
 public:
  PosixDisplay(int fd, TerminalRenderer renderer) : fd_(fd), renderer_(std::move(renderer)) {}

  std::optional<DisplaySize> size() override {
    if (fd_ < 0) return std::nullopt;
    winsize window{};
    if (ioctl(fd_, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
      return std::nullopt;
    }
    return DisplaySize{std::min<int>(window.ws_row, kMaxDimension),
                       std::min<int>(window.ws_col, kMaxDimension)};
  }

  void present(const CellScreen& screen) override {
    if (fd_ < 0) return;
    write_all(renderer_.frame(screen));
  }

  void invalidate() override { renderer_.forget(); }

  void bell() override {
    constexpr char kBellByte = static_cast<char>(kBell);
    if (fd_ >= 0) write_all(std::string_view(&kBellByte, 1));
  }

 private:
  // One write(2) for the frame; a short write or a signal only continues it. Any other
  // failure (a hung-up terminal) drops the rest: the model stays the truth.
  void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        renderer_.forget();
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  int fd_;  // the controlling terminal, -1 without one
  TerminalRenderer renderer_;
};

}  // namespace

std::unique_ptr<Display> make_posix_display() {
  const int fd = terminal::fd();
  return std::make_unique<PosixDisplay>(fd, TerminalRenderer(terminal_glyph_table()));
}

}  // namespace hof
