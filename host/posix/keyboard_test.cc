// Tests of the keyboard on a POSIX terminal: the input queue's length, the wait for a key, the
// queue thrown away when asked or when it is full, one whole key read (escape sequences too,
// also when their bytes come slowly), an end request that cuts every wait short, and a terminal
// that hangs up. Each test runs in a child process of its own, on a fresh terminal in the run's
// mode.
#include "host/keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/signals.h"
#include "host/posix/terminal.h"
#include "tests/support/child_checks.h"
#include "tests/support/child_on_terminal.h"
#include "tests/support/child_terminal.h"
#include "tests/support/polling_thread.h"

namespace hof {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A limit that the child's own bound of twenty seconds cuts short: a wait that has to run to it
// fails the test.
constexpr milliseconds kLongerThanTheChildMayLive{60000};

// The queue's length in words.
std::string holding(const ChildTerminal& tty) {
  return " (the queue holds " + std::to_string(tty.queue_length()) + ")";
}

// Runs the checks in a child on a terminal of its own, taken over in the run's mode.
template <typename Checks>
int status_of_child_at_keyboard(Checks&& checks) {
  return status_of_child_on_terminal([&](ChildTerminal& tty, ChildChecks& check) {
    controlling_terminal().take_over();
    checks(tty, *make_posix_keyboard(), check);
  });
}

// Holds off SIGTERM in the calling thread, so that one raised by another thread is handled
// there, and the calling thread learns of it only through the end request's self-pipe.
void hold_off_sigterm() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

// The queue's length is the number of bytes typed, whatever they are; discarding empties it.
TEST(PosixKeyboard, WaitingBytesAndDiscard) {
  EXPECT_TRUE(child_passed(
      status_of_child_at_keyboard([](ChildTerminal& tty, Keyboard& keyboard, ChildChecks& check) {
        check(keyboard.waiting_bytes() == 0, "bytes waiting before any key");
        tty.type("hello");
        if (!check(tty.wait_for_queue(5), "the keys never arrived" + holding(tty))) return;
        check(keyboard.waiting_bytes() == 5, "not the 5 bytes of \"hello\"");
        tty.type("\x1b[A\x03");
        if (!check(tty.wait_for_queue(9), "the keys never arrived" + holding(tty))) return;
        check(keyboard.waiting_bytes() == 9, "not the 9 bytes after a cursor key and Ctrl-C");
        keyboard.discard_waiting();
        check(tty.queue_length() == 0, "discarding left bytes" + holding(tty));
        check(keyboard.waiting_bytes() == 0, "bytes waiting after discarding");
      })));
}

// Only a full queue, which cannot grow, is thrown away to make room: one of 4094 bytes stays,
// one of 4095 goes (with what was typed behind it), and the next key is seen.
TEST(PosixKeyboard, MakeRoomEmptiesOnlyAFullQueue) {
  EXPECT_TRUE(child_passed(status_of_child_at_keyboard([](ChildTerminal& tty, Keyboard& keyboard,
                                                          ChildChecks& check) {
    tty.type(std::string(4094, 'p'));
    if (!check(tty.wait_for_queue(4094), "4094 bytes never arrived" + holding(tty))) return;
    keyboard.make_room();
    check(tty.queue_length() == 4094, "a queue with room was thrown away" + holding(tty));
    tty.type(std::string(906, 'p'));
    if (!check(tty.wait_for_queue(4095), "the queue did not fill" + holding(tty))) return;
    keyboard.make_room();
    check(tty.queue_length() == 0, "the full queue was kept" + holding(tty));
    tty.type("k");
    check(tty.wait_for_queue(1, milliseconds(1000)), "the next key was not seen" + holding(tty));
  })));
}

// A key ends a wait at once, however long its limit, or without one: the first key, and a key
// typed behind others that stay in the queue (a pause after the one whose key is still typed
// ahead).
TEST(PosixKeyboard, WaitForInputEndsOnAKey) {
  for (const bool keys_waiting : {false, true}) {
    SCOPED_TRACE(keys_waiting ? "behind two keys typed ahead" : "the first key");
    EXPECT_TRUE(child_passed(status_of_child_at_keyboard(
        [&](ChildTerminal& tty, Keyboard& keyboard, ChildChecks& check) {
          if (keys_waiting) {
            tty.type("ab");
            if (!check(tty.wait_for_queue(2), "the keys never arrived" + holding(tty))) return;
            keyboard.wait_for_input(milliseconds(0));  // the wait that saw them come
          }
          const int before = tty.queue_length();
          const pid_t waiting = this_thread_number();
          std::thread typist([&] {
            wait_until_polling(waiting);
            tty.type("k");
          });
          keyboard.wait_for_input(keys_waiting ? Keyboard::kNoLimit : kLongerThanTheChildMayLive);
          const int waiting_then = tty.queue_length();
          typist.join();
          check(waiting_then == before + 1, "the wait ended before the key came" + holding(tty));
        })));
  }
}

// Without a new key a wait sleeps its limit, also while earlier keys wait in the queue (which
// polls readable all along) once a wait has seen them come.
TEST(PosixKeyboard, WaitForInputSleepsItsLimit) {
  EXPECT_TRUE(child_passed(status_of_child_at_keyboard([](ChildTerminal& tty, Keyboard& keyboard,
                                                          ChildChecks& check) {
    constexpr milliseconds kLimit{150};
    for (const bool keys_waiting : {false, true}) {
      if (keys_waiting) {
        tty.type("ab");
        if (!check(tty.wait_for_queue(2), "the keys never arrived" + holding(tty))) return;
        keyboard.wait_for_input(kLimit);  // ends on their arrival, or sleeps its limit
      }
      const auto start = Clock::now();
      keyboard.wait_for_input(kLimit);
      const auto slept = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
      check(slept >= kLimit, std::string(keys_waiting ? "with keys waiting" : "with none") +
                                 ", the wait ended after " + std::to_string(slept.count()) + " ms");
    }
    check(tty.queue_length() == 2, "the wait took keys" + holding(tty));
  })));
}

// A resize, a continue or a stop that comes just before a wait for input (after the pause's last
// look at the screen, before it sleeps) ends that wait as one during it does, so that the screen
// is drawn again at once rather than at the next key; and only that wait: the next one sleeps
// its limit. A wait that missed the signal would sleep past the child's own bound.
TEST(PosixKeyboard, SignalJustBeforeAWaitEndsIt) {
  for (const int number : {SIGWINCH, SIGCONT, SIGTSTP}) {
    SCOPED_TRACE(sigabbrev_np(number));
    EXPECT_TRUE(child_passed(
        status_of_child_at_keyboard([&](ChildTerminal&, Keyboard& keyboard, ChildChecks& check) {
          signals::install_handlers();
          keyboard.wait_for_input(milliseconds(0));  // the watch is made at the first wait
          controlling_terminal().take_redraw();
          // The child leads its session, so that the system discards the stop of SIGTSTP: its
          // handler gives the terminal back and takes it again at once.
          raise(number);
          keyboard.wait_for_input(kLongerThanTheChildMayLive);
          check(controlling_terminal().take_redraw(), "no redraw asked for");
          constexpr milliseconds kLimit{150};
          const auto start = Clock::now();
          keyboard.wait_for_input(kLimit);
          const auto slept = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
          check(slept >= kLimit, "the next wait ended after " + std::to_string(slept.count()) +
                                     " ms: the signal woke it too");
        })));
  }
}

struct KeyCase {
  const char* story;
  std::string key;
  milliseconds gap;  // between the key's bytes as they arrive
};

// One read takes one whole key, and leaves the key typed behind it: a plain key, a cursor or
// function key (CSI and SS3 sequences, up to their final byte at either end of its range), Alt
// with a key; also when a slow link spreads a key's bytes over tens of milliseconds.
TEST(PosixKeyboard, ReadKeyTakesOneWholeKey) {
  const std::vector<KeyCase> cases = {
      {"a plain key", "a", milliseconds(0)},
      {"Ctrl-C", "\x03", milliseconds(0)},
      {"cursor up", "\x1b[A", milliseconds(0)},
      {"F1 as SS3", "\x1bOP", milliseconds(0)},
      {"F5", "\x1b[15~", milliseconds(0)},
      {"Ctrl-Shift-F1 of rxvt, ending in the lowest final byte", "\x1b[11@", milliseconds(0)},
      {"Ctrl-cursor right", "\x1b[1;5C", milliseconds(0)},
      {"Alt-x", "\x1bx", milliseconds(0)},
      {"cursor up, slowly", "\x1b[A", milliseconds(30)},
      {"F1 as SS3, slowly", "\x1bOP", milliseconds(30)},
      {"F5, slowly", "\x1b[15~", milliseconds(15)},
      {"Alt-x, slowly", "\x1bx", milliseconds(60)},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.story);
    EXPECT_TRUE(child_passed(status_of_child_at_keyboard(
        [&](ChildTerminal& tty, Keyboard& keyboard, ChildChecks& check) {
          // The key's last byte comes with the next key, "n".
          std::thread typist([&] {
            if (c.gap.count() == 0) {
              tty.type(c.key + "n");
              return;
            }
            for (std::size_t i = 0; i + 1 < c.key.size(); ++i) {
              tty.type(c.key.substr(i, 1));
              std::this_thread::sleep_for(c.gap);
            }
            tty.type(c.key.substr(c.key.size() - 1) + "n");
          });
          keyboard.read_key();
          typist.join();
          check(tty.wait_for_queue(1, milliseconds(1000)),
                "the next key is not all that is left" + holding(tty));
          char next = 0;
          check(read(tty.subsidiary(), &next, 1) == 1 && next == 'n', "the next key is not \"n\"");
        })));
  }
}

// A resize wakes a read of a key before the key comes: the read says so (false), and the key is
// left for the next read. One among a key's bytes does not split it: the read goes on to the
// key's last byte and leaves the key typed behind it.
TEST(PosixKeyboard, ResizeWakesAReadOfAKeyButSplitsNoKey) {
  EXPECT_TRUE(child_passed(
      status_of_child_at_keyboard([](ChildTerminal& tty, Keyboard& keyboard, ChildChecks& check) {
        signals::install_handlers();
        const pid_t reader = this_thread_number();
        std::thread resizer([&] {
          wait_until_polling(reader);
          tty.resize(30, 100);
        });
        const bool over = keyboard.read_key();
        resizer.join();
        check(!over, "the read ended on the resize as if a key had come");

        std::thread typist([&] {
          tty.type("\x1b[");
          // The read has taken both bytes and waits for the rest of the key.
          if (!tty.wait_for_queue(0) || !wait_until_polling(reader)) return;
          tty.resize(25, 80);
          tty.type("An");
        });
        const bool taken = keyboard.read_key();
        typist.join();
        check(taken, "the resize among the key's bytes ended the read without its key");
        char next = 0;
        check(tty.wait_for_queue(1, milliseconds(1000)) && read(tty.subsidiary(), &next, 1) == 1 &&
                  next == 'n',
              "the key was split: not \"n\" alone after it" + holding(tty));
      })));
}

// An end request cuts a wait for input and a read of a key short, whether it comes during the
// call or before it.
TEST(PosixKeyboard, EndRequestEndsEveryWait) {
  for (const bool during_the_read : {false, true}) {
    SCOPED_TRACE(during_the_read ? "the request comes during read_key"
                                 : "the request comes during wait_for_input");
    EXPECT_TRUE(child_passed(
        status_of_child_at_keyboard([&](ChildTerminal&, Keyboard& keyboard, ChildChecks& check) {
          signals::install_handlers();
          hold_off_sigterm();
          std::thread requester = request_the_end_once_polling(this_thread_number());
          if (during_the_read) {
            keyboard.read_key();
          } else {
            keyboard.wait_for_input(kLongerThanTheChildMayLive);
          }
          const bool requested_then = signals::end_requested();
          requester.join();
          check(requested_then, "the wait ended before the request");
          // From now on each returns at once.
          keyboard.wait_for_input(kLongerThanTheChildMayLive);
          keyboard.read_key();
        })));
  }
}

// A terminal that hangs up has no more keys: a read of a key returns at once, every time.
TEST(PosixKeyboard, HungUpTerminal) {
  EXPECT_TRUE(child_passed(
      status_of_child_at_keyboard([](ChildTerminal& tty, Keyboard& keyboard, ChildChecks& check) {
        signal(SIGHUP, SIG_IGN);  // the hang-up's own signal: here only the terminal counts
        tty.hang_up();
        keyboard.read_key();
        keyboard.read_key();
        check(keyboard.waiting_bytes() == 0, "bytes waiting on a hung-up terminal");
      })));
}

// A process in an orphaned process group in the terminal's background (its shell has gone, so
// nobody can bring it to the foreground) may not read the terminal: each read fails with EIO
// while the queue still polls readable. That is no keyboard either: a read of a key returns, and
// the queue counts as empty.
TEST(PosixKeyboard, ReadsThatFailForGood) {
  EXPECT_TRUE(child_passed(
      status_of_child_at_keyboard([](ChildTerminal& tty, Keyboard&, ChildChecks& check) {
        if (!check(tty.type("k") && tty.wait_for_queue(1), "the key typed never arrived")) return;
        int done[2];
        if (!check(pipe(done) == 0, "no pipe")) return;
        const pid_t parent = fork();
        if (parent == 0) {
          // The reader's parent ends at once, so that the reader's group is orphaned.
          const pid_t readers_parent = getpid();
          if (fork() == 0) {
            setpgid(0, 0);
            alarm(10);  // a reader that never returns ends all the same
            while (getppid() == readers_parent) usleep(1000);
            const auto keyboard = make_posix_keyboard();
            keyboard->read_key();
            keyboard->wait_for_input(std::chrono::milliseconds(50));
            const char verdict = keyboard->waiting_bytes() == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t written = write(done[1], &verdict, 1);
          }
          _exit(0);
        }
        close(done[1]);
        waitpid(parent, nullptr, 0);
        pollfd answer{done[0], POLLIN, 0};
        char verdict = 0;
        check(poll(&answer, 1, 5000) == 1 && read(done[0], &verdict, 1) == 1,
              "the read of a key never returned");
        check(verdict == 'y', "bytes waiting for a reader that may not read");
        check(tty.queue_length() == 1, "the key was taken from the queue");
      })));
}

}  // namespace
}  // namespace hof
