// Tests of the display on the controlling terminal: its size as the window tells it, the frames
// that reach the terminal (the model's text, nothing when nothing changed, the whole screen
// again after a resize), the bell, the cursor's shapes and the hand-back as the terminal's entry
// gives them, a frame larger than the terminal takes at once, an end request while the terminal
// takes nothing (for a while, or for good), and a process without a terminal. Each test runs in a
// child process of its own, on a fresh terminal; what reaches the terminal is read back from its
// main side and fed into a terminal emulator.
#include "host/display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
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
#include "tests/support/pseudo_terminals.h"
#include "tests/support/visible_bytes.h"

namespace hof {
namespace {

// Holds SIGTERM off in the calling thread, so that the end is asked for by another thread that
// lets it through (pthread_sigmask with SIG_UNBLOCK on the set given back) and raises it.
sigset_t hold_end_request_in_this_thread() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
  return held;
}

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

// Makes the display that make_posix_display gives for a terminal of the type, in a UTF-8 locale,
// with the system's terminfo entries alone.
void describe_terminal(const char* type) {
  setenv("TERM", type, 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("HOME", "/nonexistent", 1);
  unsetenv("TERMINFO");
  unsetenv("TERMINFO_DIRS");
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
  EXPECT_TRUE(
      child_passed(status_of_child_on_terminal(25, 80, [](ChildTerminal& tty, ChildChecks& check) {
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
      })));
}

// A frame shows the model on the terminal; a present that changes nothing sends nothing; a
// change sends the change; after invalidate the next frame draws the whole model again; the bell
// is one BEL.
TEST(PosixDisplay, FramesAndTheBell) {
  EXPECT_TRUE(
      child_passed(status_of_child_on_terminal(25, 80, [](ChildTerminal& tty, ChildChecks& check) {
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
      })));
}

// After a resize of the window (SIGWINCH) the next frame draws the whole model again, on the
// larger window at its top left; the one after it sends nothing.
TEST(PosixDisplay, RedrawInFullAfterAResize) {
  EXPECT_TRUE(
      child_passed(status_of_child_on_terminal(25, 80, [](ChildTerminal& tty, ChildChecks& check) {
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
      })));
}

// While a command runs (the cursor shown as an underline, on an xterm whose entry says how), a
// resize of the window, a resize that only the command's process group hears of (also one just
// before the command ends, drawn by the run's first frame after it), or a stop and a continue:
// the next frame draws the whole model again on the window as it is and gives the cursor the
// underline again, for a terminal that may have lost it (a stop gave it its own shape back; a
// reattached session shows the shape of another terminal). The frame after it sends nothing.
TEST(PosixDisplay, RedrawDuringACommandGivesTheUnderlineAgain) {
  enum class Event { resize, unheard_resize, unheard_resize_at_the_end, continued };
  struct Case {
    const char* story;
    Event event;
  };
  const Case cases[] = {
      {"a resize", Event::resize},
      {"a resize heard by the command alone", Event::unheard_resize},
      {"a resize heard by the command alone as it ends", Event::unheard_resize_at_the_end},
      {"a stop and a continue", Event::continued},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    EXPECT_TRUE(child_passed(
        status_of_child_on_terminal(25, 80, [&c](ChildTerminal& tty, ChildChecks& check) {
          describe_terminal("xterm");
          signals::install_handlers();
          // The terminal lent to a command's group.
          controlling_terminal().enter({Holder::command, Settings::lent, Settings::lent,
                                        static_cast<int>(getpgrp()), false});
          const auto display = make_posix_display();
          CellScreen screen = small_screen();
          screen.cursor_visible = true;
          screen.cursor_shape = CursorShape::underline;
          display->present(screen);
          check(tty.take_output().value_or("").find("\x1b[3 q") != std::string::npos,
                "no underline for the command");

          if (c.event == Event::resize) {
            tty.resize(30, 100);  // SIGWINCH to the foreground group: the child
          } else if (c.event == Event::continued) {
            kill(getpid(), SIGCONT);
          } else {
            struct sigaction ignore {};
            struct sigaction before {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGWINCH, &ignore, &before);
            tty.resize(30, 100);
            sigaction(SIGWINCH, &before, nullptr);
            if (c.event == Event::unheard_resize_at_the_end) {
              controlling_terminal().enter({Holder::run, Settings::runs, Settings::runs, 0, false});
            }
          }
          display->present(screen);
          const std::string frame = tty.take_output().value_or("");
          const int rows = c.event == Event::continued ? 25 : 30;
          const int columns = c.event == Event::continued ? 80 : 100;
          Emulator fresh(rows, columns);
          fresh.feed(frame);
          check(shows_small_screen(fresh), "the model is not drawn again whole: " + visible(frame));
          check(frame.find("\x1b[3 q") != std::string::npos && frame.ends_with("\x1b[?25h"),
                "the redraw does not give the cursor its underline and show it: " + visible(frame));
          display->present(screen);
          check(tty.take_output() == "", "a second frame sent bytes");
        })));
  }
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
  EXPECT_TRUE(child_passed(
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
      })));
}

// The cursor's shapes and the hand-back as the terminal's entry describes them: xterm's entries
// (one in each compiled format) set the underline with Ss and give the cursor back with Se
// ("ESC [ 2 SP q", a steady block, as xterm shows it by default); a type without an entry, and
// the entries of a PC ANSI terminal, the Linux console and a VT100, have neither, so the shape
// is never touched, not even at the end (the Linux console would print a stray "q"); and a PC
// ANSI terminal gets no set designations and no scroll region (every other terminal gets the
// whole window as its region again). The stop's hand-back and the one at the end are the same
// bytes.
TEST(PosixDisplay, CursorShapesAndTheHandBackFromTheTerminalsEntry) {
  struct Case {
    const char* type;
    bool sets_shapes;
    std::string handback;
  };
  const Case cases[] = {
      {"xterm", true,
       "\x1b[m\x1b(B\x0f\x1b"
       "7\x1b[r\x1b"
       "8\x1b[?7h\x1b[2 q\x1b[?25h"},
      {"xterm-256color", true,
       "\x1b[m\x1b(B\x0f\x1b"
       "7\x1b[r\x1b"
       "8\x1b[?7h\x1b[2 q\x1b[?25h"},
      {"hof-no-such-terminal", false,
       "\x1b[m\x1b(B\x0f\x1b"
       "7\x1b[r\x1b"
       "8\x1b[?7h\x1b[?25h"},
      {"ansi", false, "\x1b[m\x1b[?7h\x1b[?25h"},
      {"linux", false,
       "\x1b[m\x1b(B\x0f\x1b"
       "7\x1b[r\x1b"
       "8\x1b[?7h\x1b[?25h"},
      {"vt100", false,
       "\x1b[m\x1b(B\x0f\x1b"
       "7\x1b[r\x1b"
       "8\x1b[?7h\x1b[?25h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_TRUE(
        child_passed(status_of_child_on_terminal([&c](ChildTerminal& tty, ChildChecks& check) {
          describe_terminal(c.type);
          const auto display = make_posix_display();
          CellScreen screen = small_screen();
          display->present(screen);
          tty.take_output();
          screen.cursor_visible = true;
          screen.cursor_shape = CursorShape::underline;
          display->present(screen);
          const std::string command = tty.take_output().value_or("");
          check(command == (c.sets_shapes ? "\x1b[3 q\x1b[?25h" : "\x1b[?25h"),
                "a command's cursor: " + visible(command));
          screen.cursor_shape = CursorShape::terminal_default;
          display->present(screen);
          const std::string after = tty.take_output().value_or("");
          check(after == (c.sets_shapes ? "\x1b[2 q" : ""), "after the command: " + visible(after));

          controlling_terminal().end();
          const std::string at_end = tty.take_output().value_or("");
          check(at_end == c.handback, "the hand-back at the end: " + visible(at_end));
          // The child leads its session: the system discards its stop, and it goes on.
          controlling_terminal().take_over();
          controlling_terminal().stop(SIGTSTP);
          const std::string at_stop = tty.take_output().value_or("");
          check(at_stop == c.handback, "the hand-back of a stop: " + visible(at_stop));
          controlling_terminal().end();
        })));
  }
}

// A frame that the terminal does not take (nobody reads it) ends on a request to end the run; the
// hand-back bytes follow what the terminal took of it, once there is room for them, so that the
// terminal is not left in the middle of the frame.
TEST(PosixDisplay, EndRequestEndsAFrameThatTheTerminalDoesNotTake) {
  EXPECT_TRUE(child_passed(
      status_of_child_on_terminal(255, 255, [](ChildTerminal& tty, ChildChecks& check) {
        describe_terminal("hof-no-such-terminal");
        signals::install_handlers();
        const auto display = make_posix_display();
        const sigset_t held = hold_end_request_in_this_thread();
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
        check(arrived.ends_with(sequence::handback(true, true, "")),
              "no hand-back after the dropped frame");
      })));
}

// On a stalled link (nobody reads the terminal for good) a request to end the run ends the frame
// too, and the hand-back does not wait behind it: the queued output is thrown away after a
// short wait, and the hand-back follows what the terminal's reader had taken already.
TEST(PosixDisplay, EndRequestOnAStalledLinkDiscardsTheQueueForTheHandBack) {
  EXPECT_TRUE(child_passed(
      status_of_child_on_terminal(255, 255, [](ChildTerminal& tty, ChildChecks& check) {
        describe_terminal("hof-no-such-terminal");
        signals::install_handlers();
        const auto display = make_posix_display();
        const sigset_t held = hold_end_request_in_this_thread();
        const pid_t presenting = this_thread_number();
        std::chrono::steady_clock::time_point requested;
        std::thread requester([&] {
          // The frame waits for the terminal, which then takes no more for good.
          wait_until_polling(presenting);
          fill_output_queue(controlling_terminal().fd());
          requested = std::chrono::steady_clock::now();
          pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
          raise(SIGTERM);
        });
        display->present(large_screen());
        const auto ended = std::chrono::steady_clock::now();
        requester.join();
        // What the terminal's reader had taken in already stays (a pseudo-terminal's main side
        // holds up to 4 KB).
        const std::string arrived = tty.drain();
        check(arrived.ends_with(sequence::handback(true, true, "")),
              "no hand-back after the stalled frame");
        check(arrived.size() < 8192, "the queued frame was not thrown away: " +
                                         std::to_string(arrived.size()) + " bytes arrived");
        check(ended - requested < std::chrono::seconds(2), "the end waited on the stalled link");
      })));
}

// Without a controlling terminal nothing is drawn and the size cannot be told, although the
// standard streams are a terminal of their own: the display is the controlling terminal alone.
TEST(PosixDisplay, NoControllingTerminal) {
  HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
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
