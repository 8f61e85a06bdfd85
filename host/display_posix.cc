// The display on the controlling terminal: the renderer's frames, one write each. After a
// resize of the window (SIGWINCH), or a stop and a continue, the next frame redraws the whole
// model on the window as it is now.
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <string>
#include <string_view>

#include "host/control_codes.h"
#include "host/display.h"
#include "host/signals_posix.h"
#include "host/terminal_posix.h"
#include "host/terminal_renderer.h"

namespace hof {
namespace {

constexpr int kMaxDimension = 255;

// Whether the user's locale (LC_CTYPE from the environment) is UTF-8. The process's own
// locale is put back as it was, so no other code sees a change.
bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    std::string codeset = nl_langinfo(CODESET);
    std::transform(codeset.begin(), codeset.end(), codeset.begin(),
                   [](unsigned char c) { return static_cast<char>(c | 0x20); });
    codeset.erase(std::remove(codeset.begin(), codeset.end(), '-'), codeset.end());
    utf8 = codeset == "utf8";
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

class PosixDisplay final : public Display {
 public:
  PosixDisplay(int fd, bool utf8) : fd_(fd), renderer_(utf8) {}

  std::optional<DisplaySize> size() override {
    std::optional<DisplaySize> window = window_size();
    if (window) {
      window->rows = std::min(window->rows, kMaxDimension);
      window->columns = std::min(window->columns, kMaxDimension);
    }
    return window;
  }

  void present(const CellScreen& screen) override {
    if (fd_ < 0) return;
    if (signals::take_redraw()) {
      renderer_.set_window(window_size().value_or(DisplaySize{screen.rows, screen.columns}));
    }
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
  // now (a slow link) only continues it. A request to end the run, or any other failure (a
  // hung-up terminal), drops the rest: the model stays the truth.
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
        return;
      }
    }
  }

  int fd_;  // the controlling terminal, -1 without one
  TerminalRenderer renderer_;
};

}  // namespace

std::unique_ptr<Display> make_posix_display() {
  const int fd = terminal::fd();
  return std::make_unique<PosixDisplay>(fd, fd >= 0 && locale_is_utf8());
}

}  // namespace hof
