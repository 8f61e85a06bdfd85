// Tests of the controlling terminal's module: the run's mode and the settings given back, the
// keys typed ahead kept through both, the hand-back of a stop and the take-over of a continue,
// the foreground group, and the descriptor itself. Each test runs in a child process of its own,
// on a fresh terminal, since the module works on process-wide state.
#include "host/posix/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "host/posix/signals.h"
#include "screen/sequences.h"
#include "tests/support/child_checks.h"
#include "tests/support/child_on_terminal.h"
#include "tests/support/child_terminal.h"

namespace hof {
namespace {

// The differences between two sets of terminal settings, in words; empty when they are the
// same.
std::string differences(const termios& seen, const termios& expected) {
  std::string text;
  const auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b)
      text += std::string(name) + " " + std::to_string(a) + " not " + std::to_string(b) + "; ";
  };
  flags("c_iflag", seen.c_iflag, expected.c_iflag);
  flags("c_oflag", seen.c_oflag, expected.c_oflag);
  flags("c_cflag", seen.c_cflag, expected.c_cflag);
  flags("c_lflag", seen.c_lflag, expected.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (seen.c_cc[i] != expected.c_cc[i]) {
      text += "c_cc[" + std::to_string(i) + "] " + std::to_string(seen.c_cc[i]) + " not " +
              std::to_string(expected.c_cc[i]) + "; ";
    }
  }
  if (cfgetispeed(&seen) != cfgetispeed(&expected) ||
      cfgetospeed(&seen) != cfgetospeed(&expected)) {
    text += "speeds; ";
  }
  return text;
}

termios settings_of(const ChildTerminal& tty) {
  termios settings{};
  tcgetattr(tty.subsidiary(), &settings);
  return settings;
}

// Settings that a user may have made before the run: the usual ones of a new terminal, with
// input flow control (IXOFF) on and VMIN and VTIME at values of their own, so that each change
// of the run's mode shows.
termios users_settings(const ChildTerminal& tty) {
  termios settings = settings_of(tty);
  settings.c_iflag |= IXON | IXOFF | IXANY;
  settings.c_lflag |= ICANON | ECHO | ISIG | IEXTEN | ECHOE | ECHOK;
  settings.c_cc[VMIN] = 4;
  settings.c_cc[VTIME] = 7;
  settings.c_cc[VINTR] = 0x18;
  tcsetattr(tty.subsidiary(), TCSANOW, &settings);
  return settings_of(tty);  // as the terminal holds them
}

// The run's mode, written out from the user's settings: non-canonical, no echo, no signal
// characters, no extended input processing, no flow control, reads of one byte at least without
// a timer; everything else as the user had it.
termios run_mode_of(const termios& users) {
  termios run = users;
  run.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  run.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
  run.c_cc[VMIN] = 1;
  run.c_cc[VTIME] = 0;
  return run;
}

// The run's mode changes exactly the flags it names; the user's settings come back exactly, also
// after a second take-over (they are saved once); a give-back before any take-over changes
// nothing.
TEST(PosixTerminal, RunModeAndTheSettingsGivenBack) {
  HOF_EXPECT_CHILD_PASSED(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    const termios users = users_settings(tty);
    terminal::restore_settings();
    check(differences(settings_of(tty), users).empty(),
          "a give-back before any take-over changed " + differences(settings_of(tty), users));

    const termios run = run_mode_of(users);
    terminal::enter_run_mode();
    check(differences(settings_of(tty), run).empty(),
          "the run's mode differs: " + differences(settings_of(tty), run));
    terminal::enter_run_mode();
    check(differences(settings_of(tty), run).empty(),
          "a second take-over differs: " + differences(settings_of(tty), run));
    terminal::restore_settings();
    check(differences(settings_of(tty), users).empty(),
          "given back after two take-overs: " + differences(settings_of(tty), users));

    terminal::enter_run_mode();
    check(differences(settings_of(tty), run).empty(),
          "a take-over after a give-back: " + differences(settings_of(tty), run));
    terminal::restore_settings();
    check(differences(settings_of(tty), users).empty(),
          "given back again: " + differences(settings_of(tty), users));
  }));
}

// Keys typed ahead before the run stay in the input queue through the take-over and the
// give-back (the settings change at once, without a flush), and reach the next reader whole.
TEST(PosixTerminal, KeysTypedAheadSurvive) {
  HOF_EXPECT_CHILD_PASSED(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    users_settings(tty);
    if (!check(tty.type("ab\n") && tty.wait_for_queue(3), "the line typed never arrived")) return;
    terminal::enter_run_mode();
    check(tty.queue_length() == 3, "a take-over left " + std::to_string(tty.queue_length()));
    terminal::restore_settings();
    check(tty.queue_length() == 3, "a give-back left " + std::to_string(tty.queue_length()));
    char line[8] = {};
    fcntl(tty.subsidiary(), F_SETFL, fcntl(tty.subsidiary(), F_GETFL) | O_NONBLOCK);
    const ssize_t got = read(tty.subsidiary(), line, sizeof line);
    check(got == 3 && std::string(line, 3) == "ab\n", "the next reader did not get \"ab\\n\"");
  }));
}

// The descriptor is opened once, for reading and writing, non-blocking, and closed at exec so
// that no program started inherits it.
TEST(PosixTerminal, DescriptorOpenedOnce) {
  HOF_EXPECT_CHILD_PASSED(status_of_child_on_terminal([](ChildTerminal&, ChildChecks& check) {
    const int fd = terminal::fd();
    check(terminal::fd() == fd && terminal::fd() == fd, "each call gives another descriptor");
    const int status_flags = fcntl(fd, F_GETFL);
    check((status_flags & O_ACCMODE) == O_RDWR, "not open for reading and writing");
    check((status_flags & O_NONBLOCK) != 0, "blocking");
    check((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, "not closed at exec");
  }));
}

// A stop's hand-back gives the user's settings back and sends the bytes that reset the colours
// and the character set (G0 designated and shifted in), turn line wrapping on and show the cursor
// in the terminal's own shape, once per take-over;
// the continue takes the terminal over again only while the run wants it and has the
// foreground.
TEST(PosixTerminal, StopAndContinue) {
  HOF_EXPECT_CHILD_PASSED(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    const termios users = users_settings(tty);
    const termios run = run_mode_of(users);
    const std::string handback(sequence::kHandback);

    terminal::restore_settings_now();
    terminal::enter_run_mode_again();
    check(differences(settings_of(tty), users).empty(), "changed before any take-over");
    check(tty.take_output() == "", "bytes sent before any take-over");

    terminal::enter_run_mode();
    terminal::restore_settings_now();
    check(differences(settings_of(tty), users).empty(),
          "a stop's hand-back left " + differences(settings_of(tty), users));
    check(tty.take_output() == handback, "a stop's hand-back sent other bytes");
    terminal::restore_settings_now();
    check(tty.take_output() == "", "a second hand-back sent bytes again");

    terminal::enter_run_mode_again();
    check(differences(settings_of(tty), run).empty(),
          "the continue did not take over: " + differences(settings_of(tty), run));

    // Continued in the background: the terminal stays the shell's until a continue in the
    // foreground.
    terminal::restore_settings_now();
    check(tty.take_output() == handback, "the hand-back after a continue sent other bytes");
    const pid_t other = start_other_group();
    tty.hand_foreground_to(other);
    terminal::enter_run_mode_again();
    check(differences(settings_of(tty), users).empty(), "taken over from the background");
    tty.hand_foreground_to(getpgrp());
    terminal::enter_run_mode_again();
    check(differences(settings_of(tty), run).empty(), "not taken over in the foreground again");
    end_other_group(other);

    // After the run's own give-back a continue leaves the terminal alone.
    terminal::restore_settings();
    terminal::enter_run_mode_again();
    check(differences(settings_of(tty), users).empty(), "taken over after the give-back");
    check(tty.take_output() == "", "bytes sent after the give-back");
  }));
}

// On a stalled link (nobody reads the terminal, its output queue is full) a stop still gives the
// cursor back: the queued output is thrown away and the hand-back goes out behind what the
// reader had already taken, before the stop; and the settings come back. The hand-back at the
// end does the same after a short wait.
// (The child leads a process group of its own that no shell controls, so that the stop itself
// does not take place.)
TEST(PosixTerminal, StalledLinkGetsTheHandBack) {
  for (const bool at_the_end : {false, true}) {
    SCOPED_TRACE(at_the_end ? "at the end" : "at a stop");
    HOF_EXPECT_CHILD_PASSED(
        status_of_child_on_terminal([&](ChildTerminal& tty, ChildChecks& check) {
          const termios users = users_settings(tty);
          signals::install_handlers();
          terminal::enter_run_mode();
          const std::size_t queued = fill_output_queue(terminal::fd());
          if (!check(queued > 8192, "the output queue never filled")) return;
          if (at_the_end) {
            terminal::restore_settings();
            terminal::hand_back_at_end();
          } else {
            raise(SIGTSTP);
          }
          check(differences(settings_of(tty), users).empty(),
                "the settings were not given back: " + differences(settings_of(tty), users));
          // What the terminal's reader had taken in already stays (a pseudo-terminal's main side
          // holds up to 4 KB).
          const std::string arrived = tty.drain();
          check(arrived.ends_with(sequence::kHandback), "no hand-back at the end");
          check(arrived.size() < 8192,
                "the queued output was not thrown away: " + std::to_string(arrived.size()) +
                    " of " + std::to_string(queued) + " bytes arrived");
        }));
  }
}

// A run started in the background stops at its take-over, as a program that takes over its
// terminal should, without touching the terminal: the shell's settings and screen stay as they
// are. Once it has the foreground and goes on, the take-over takes effect.
TEST(PosixTerminal, TakeOverFromTheBackground) {
  HOF_EXPECT_CHILD_PASSED(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    const termios users = users_settings(tty);
    const pid_t run = fork();
    if (run == 0) {
      setpgid(0, 0);
      signals::install_handlers();
      terminal::enter_run_mode();  // stops here until the run has the foreground
      _exit(differences(settings_of(tty), run_mode_of(users)).empty() ? 0 : 1);
    }
    setpgid(run, run);
    int status = 0;
    if (!check(waitpid(run, &status, WUNTRACED) == run && WIFSTOPPED(status),
               "the run did not stop")) {
      kill(run, SIGKILL);
      return;
    }
    check(differences(settings_of(tty), users).empty(),
          "the stop changed " + differences(settings_of(tty), users));
    check(tty.take_output() == "", "the stop sent bytes to the shell's screen");
    tty.hand_foreground_to(run);
    kill(run, SIGCONT);
    check(waitpid(run, &status, 0) == run && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "not taken over in the foreground");
    tty.hand_foreground_to(getpgrp());
  }));
}

// The foreground group is told, and handed on, also back from the background (where a change
// needs SIGTTOU held off).
TEST(PosixTerminal, ForegroundGroup) {
  HOF_EXPECT_CHILD_PASSED(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    check(terminal::foreground_group() == getpgrp(), "the session's own group is not told");
    const pid_t other = start_other_group();
    terminal::set_foreground_group(other);
    check(tcgetpgrp(tty.subsidiary()) == other, "not handed to another group");
    check(terminal::foreground_group() == other, "the other group is not told");
    terminal::set_foreground_group(getpgrp());
    check(tcgetpgrp(tty.subsidiary()) == getpgrp(), "not taken back from the background");
    end_other_group(other);
  }));
}

}  // namespace
}  // namespace hof
