// Tests of the display on the controlling terminal: its size as the window tells it, the frames
// that reach the terminal (the model's text, nothing when nothing changed, the whole screen
// again after a resize), the bell, a frame larger than the terminal takes at once, an end request
// while the terminal takes nothing, and a process without a terminal. Each test runs in a child
// process of its own, on a fresh terminal; what reaches the terminal is read back from its main
// side and fed into a terminal emulator.
#include "host/display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <vterm.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "host/posix/signals.h"
#include "host/posix/terminal.h"
#include "screen/renderer.h"
#include "tests/support/child_checks.h"
#include "tests/support/child_on_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/child_terminal.h"
#include "tests/support/polling_thread.h"

namespace hof {
namespace {

// A terminal emulator that starts blank and shows what it is fed.
class Emulator {
 public:
  Emulator(int rows, int columns) : vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vterm_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

  // The character shown in the cell, a blank for an empty one; rows and columns count from 1.
  char32_t at(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0] == 0 ? U' ' : cell.chars[0];
  }

 private:
  VTerm* vterm_;
  VTermScreen* screen_;
};

// The model of a 25 x 80 display holding a few characters, at both ends and in colour.
CellScreen small_screen() {
  CellScreen screen;
  screen.at(1, 1).code = 'H';
  screen.at(1, 2).code = 'i';
  screen.at(12, 40) = Cell{'*', 0x1e};
  screen.at(25, 80).code = 'Z';
  return screen;
}

// Whether the emulator shows the small screen's characters, and blanks around them.
bool shows_small_screen(const Emulator& shown) {
  return shown.at(1, 1) == U'H' && shown.at(1, 2) == U'i' && shown.at(1, 3) == U' ' &&
         shown.at(12, 40) == U'*' && shown.at(25, 80) == U'Z' && shown.at(25, 79) == U' ';
}

std::string size_text(const std::optional<DisplaySize>& size) {
  if (!size) return "cannot tell";
  return std::to_string(size->rows) + " x " + std::to_string(size->columns);
}

// The size is the window's, each side cut to 255; a window that tells no size (a side of 0)
// gives none.
TEST(PosixDisplay, SizeOfTheWindow) {
  HOF_EXPECT_CHILD_PASSED(
      status_of_child_on_terminal(25, 80, [](ChildTerminal& tty, ChildChecks& check) {
        struct Case {
          int rows;
          int columns;
          std::optional<DisplaySize> size;
        };
        const Case cases[] = {
            {30, 100, DisplaySize{30, 100}},
            {255, 255, DisplaySize{255, 255}},
            {300, 400, DisplaySize{255, 255}},
            {256, 80, DisplaySize{255, 80}},
            {40, 256, DisplaySize{40, 255}},
            {1, 1, DisplaySize{1, 1}},
            {0, 0, std::nullopt},
            {0, 80, std::nullopt},
            {25, 0, std::nullopt},
        };
        const auto display = make_posix_display();
        for (const Case& c : cases) {
          tty.resize(c.rows, c.columns);
          const std::optional<DisplaySize> size = display->size();
          check(size == c.size, "a window of " + std::to_string(c.rows) + " x " +
                                    std::to_string(c.columns) + " gives " + size_text(size));
        }
      }));
}

// A frame shows the model on the terminal; a present that changes nothing sends nothing; a
// change sends the change; after invalidate the next frame draws the whole model again; the bell
// is one BEL.
TEST(PosixDisplay, FramesAndTheBell) {
  HOF_EXPECT_CHILD_PASSED(
      status_of_child_on_terminal(25, 80, [](ChildTerminal& tty, ChildChecks& check) {
        const auto display = make_posix_display();
        CellScreen screen = small_screen();
        Emulator shown(25, 80);
        display->present(screen);
        const std::optional<std::string> first = tty.take_output();
        if (!check(first.has_value(), "the first frame never arrived")) return;
        shown.feed(*first);
        check(shows_small_screen(shown), "the first frame does not show the model");

        display->present(screen);
        check(tty.take_output() == "", "a frame that changes nothing sent bytes");

        screen.at(25, 80).code = 'Y';
        display->present(screen);
        const std::optional<std::string> change = tty.take_output();
        shown.feed(change.value_or(""));
        check(shown.at(25, 80) == U'Y' && shown.at(1, 1) == U'H', "the change is not shown");

        screen.at(25, 80).code = 'Z';
        display->present(screen);
        tty.take_output();
        display->invalidate();
        display->present(screen);
        Emulator fresh(25, 80);
        fresh.feed(tty.take_output().value_or(""));
        check(shows_small_screen(fresh),
              "after invalidate the frame does not draw the whole model");

        display->bell();
        check(tty.take_output() == "\x07", "the bell is not one BEL");
      }));
}

// After a resize of the window (SIGWINCH) the next frame draws the whole model again, on the
// larger window at its top left; the one after it sends nothing.
TEST(PosixDisplay, RedrawInFullAfterAResize) {
  HOF_EXPECT_CHILD_PASSED(
      status_of_child_on_terminal(25, 80, [](ChildTerminal& tty, ChildChecks& check) {
        signals::install_handlers();
        const auto display = make_posix_display();
        const CellScreen screen = small_screen();
        display->present(screen);
        tty.take_output();
        display->present(screen);
        check(tty.take_output() == "", "a frame without a resize sent bytes");

        tty.resize(30, 100);  // SIGWINCH to the foreground group: the child
        display->present(screen);
        Emulator fresh(30, 100);
        fresh.feed(tty.take_output().value_or(""));
        check(shows_small_screen(fresh),
              "the frame after the resize does not draw the whole model");
        check(fresh.at(26, 1) == U' ' && fresh.at(1, 81) == U' ', "drawn beyond the model");
        display->present(screen);
        check(tty.take_output() == "", "a second frame after one resize sent bytes");
      }));
}

// The model of a 255 x 255 display, every cell a letter in a colour of its own next to its
// neighbours': a frame far larger than the terminal takes at once.
CellScreen large_screen() {
  CellScreen screen(255, 255);
  for (std::size_t i = 0; i < screen.cells.size(); ++i) {
    screen.cells[i] =
        Cell{static_cast<std::uint8_t>('A' + i % 26), static_cast<std::uint8_t>(1 + i % 15)};
  }
  return screen;
}

// A frame that the terminal takes only piece by piece, as its reader drains it, arrives whole.
TEST(PosixDisplay, LargeFrameArrivesWhole) {
  HOF_EXPECT_CHILD_PASSED(
      status_of_child_on_terminal(255, 255, [](ChildTerminal& tty, ChildChecks& check) {
        const auto display = make_posix_display();
        const CellScreen screen = large_screen();
        const pid_t presenting = this_thread_number();
        std::optional<std::string> frame;
        // The reader starts once the display waits for the terminal to take more.
        std::thread reader([&] {
          wait_until_polling(presenting, std::chrono::milliseconds(2000));
          frame = tty.read_to_mark(std::chrono::seconds(10));
        });
        display->present(screen);
        tty.write_mark();
        reader.join();
        if (!check(frame.has_value(), "the frame never ended")) return;
        Emulator shown(255, 255);
        shown.feed(*frame);
        int wrong = 0;
        for (int row = 1; row <= 255; ++row) {
          for (int column = 1; column <= 255; ++column) {
            const std::size_t i =
                static_cast<std::size_t>(row - 1) * 255 + static_cast<std::size_t>(column - 1);
            if (shown.at(row, column) != static_cast<char32_t>('A' + i % 26)) ++wrong;
          }
        }
        check(wrong == 0, std::to_string(wrong) + " cells are not shown as the model holds them (" +
                              std::to_string(frame->size()) + " bytes arrived)");
      }));
}

// A frame that the terminal does not take (nobody reads it) ends on a request to end the run; the
// hand-back bytes follow what the terminal took of it, once there is room for them, so that the
// terminal is not left in the middle of the frame.
TEST(PosixDisplay, EndRequestEndsAFrameThatTheTerminalDoesNotTake) {
  HOF_EXPECT_CHILD_PASSED(
      status_of_child_on_terminal(255, 255, [](ChildTerminal& tty, ChildChecks& check) {
        signals::install_handlers();
        const auto display = make_posix_display();
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &held, nullptr);
        const pid_t presenting = this_thread_number();
        std::atomic<bool> presented{false};
        std::string arrived;
        const auto take_what_arrived = [&](int wait_ms) {
          pollfd ready{tty.main_side(), POLLIN, 0};
          char buffer[65536];
          while (poll(&ready, 1, wait_ms) == 1) {
            const ssize_t got = read(tty.main_side(), buffer, sizeof buffer);
            if (got <= 0) return;
            arrived.append(buffer, static_cast<std::size_t>(got));
          }
        };
        std::thread requester([&] {
          wait_until_polling(presenting);
          pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
          raise(SIGTERM);
          while (!presented) take_what_arrived(10);
        });
        display->present(large_screen());
        const bool requested_then = signals::end_requested();
        presented = true;
        requester.join();
        take_what_arrived(0);
        check(requested_then, "the frame ended before the request");
        check(arrived.ends_with(sequence::kHandback), "no hand-back after the dropped frame");
      }));
}

// Without a controlling terminal nothing is drawn and the size cannot be told, although the
// standard streams are a terminal of their own: the display is the controlling terminal alone.
TEST(PosixDisplay, NoControllingTerminal) {
  EXPECT_TRUE(child_passed(exit_status_of_child([] {
    ChildTerminal tty;
    if (!tty.stay_detached(30, 100)) return kChildSetupFailed;
    if (dup2(tty.subsidiary(), STDIN_FILENO) < 0 || dup2(tty.subsidiary(), STDOUT_FILENO) < 0) {
      return kChildSetupFailed;
    }
    ChildChecks check;
    const auto display = make_posix_display();
    check(!display->size().has_value(), "a size of " + size_text(display->size()));
    display->present(small_screen());
    display->bell();
    check(tty.take_output() == "", "bytes reached the standard streams' terminal");
    return check.status();
  })));
}

}  // namespace
}  // namespace hof
