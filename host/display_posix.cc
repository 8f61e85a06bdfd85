// The display on the controlling terminal: the renderer's frames, one write each.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <string>
#include <string_view>

#include "host/control_codes.h"
#include "host/display.h"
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
  return std::make_unique<PosixDisplay>(fd, fd >= 0 && locale_is_utf8());
}

}  // namespace hof
