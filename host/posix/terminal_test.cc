// Tests of the controlling terminal's state on a real terminal: the run's mode and the settings
// given back, the keys typed ahead kept through both, the hand-back of a stop and the take-over
// of a continue, what the run may draw, the foreground lent to a command and taken back, and the
// descriptor itself. Each test runs in a child process of its own, on a fresh terminal. Where
// the run's stop would stop the child itself, a state of its own on the child's terminal has the
// stop played by the test (StopsPlayed).
#include "host/posix/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "host/posix/signals.h"
#include "host/system_state.h"
#include "screen/sequences.h"
#include "tests/support/child_checks.h"
#include "tests/support/child_on_terminal.h"
#include "tests/support/child_terminal.h"
#include "tests/support/polling_thread.h"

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

// The system's calls on the child's terminal, but for the run's own stop, which the test plays:
// the step given runs while the run would be stopped (the checks of the stopped terminal, and
// the shell's moves), then a SIGCONT, unless the step says the system discarded the stop.
class StopsPlayed final : public PosixTerminalCalls {
 public:
  // While the run is stopped; false: the stop did not take place (nobody could continue it).
  std::function<bool(int number)> while_stopped = [](int) { return true; };
  bool end_request = false;
  Terminal* terminal = nullptr;

  void stop(int number) override {
    if (while_stopped(number)) terminal->continue_signal();
  }
  bool ignored_at_start(int) override { return false; }
  bool end_requested() override { return end_request; }
};

// A state of its own on the child's controlling terminal, with its stops played.
struct PlayedTerminal {
  StopsPlayed calls;
  Terminal terminal{calls, controlling_terminal().fd()};
  PlayedTerminal() { calls.terminal = &terminal; }
};

// The run's mode changes exactly the flags it names; the user's settings come back exactly, also
// after a second take-over (they are saved once); a give-back before any take-over changes
// nothing.
TEST(PosixTerminal, RunModeAndTheSettingsGivenBack) {
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    Terminal& terminal = controlling_terminal();
    const termios users = users_settings(tty);
    terminal.give_back();
    check(differences(settings_of(tty), users).empty(),
          "a give-back before any take-over changed " + differences(settings_of(tty), users));

    const termios run = run_mode_of(users);
    terminal.take_over();
    check(differences(settings_of(tty), run).empty(),
          "the run's mode differs: " + differences(settings_of(tty), run));
    terminal.take_over();
    check(differences(settings_of(tty), run).empty(),
          "a second take-over differs: " + differences(settings_of(tty), run));
    terminal.give_back();
    check(differences(settings_of(tty), users).empty(),
          "given back after two take-overs: " + differences(settings_of(tty), users));

    terminal.take_over();
    check(differences(settings_of(tty), run).empty(),
          "a take-over after a give-back: " + differences(settings_of(tty), run));
    terminal.end();
    check(differences(settings_of(tty), users).empty(),
          "given back at the end: " + differences(settings_of(tty), users));
  })));
}

// Keys typed ahead before the run stay in the input queue through the take-over and the
// give-back (the settings change at once, without a flush), and reach the next reader whole.
TEST(PosixTerminal, KeysTypedAheadSurvive) {
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    users_settings(tty);
    if (!check(tty.type("ab\n") && tty.wait_for_queue(3), "the line typed never arrived")) return;
    controlling_terminal().take_over();
    check(tty.queue_length() == 3, "a take-over left " + std::to_string(tty.queue_length()));
    controlling_terminal().give_back();
    check(tty.queue_length() == 3, "a give-back left " + std::to_string(tty.queue_length()));
    char line[8] = {};
    fcntl(tty.subsidiary(), F_SETFL, fcntl(tty.subsidiary(), F_GETFL) | O_NONBLOCK);
    const ssize_t got = read(tty.subsidiary(), line, sizeof line);
    check(got == 3 && std::string(line, 3) == "ab\n", "the next reader did not get \"ab\\n\"");
  })));
}

// The descriptor is opened once, for reading and writing, non-blocking, and closed at exec so
// that no program started inherits it; a reset (a test's new process) opens it anew.
TEST(PosixTerminal, DescriptorOpenedOnce) {
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    Terminal& terminal = controlling_terminal();
    const int fd = terminal.fd();
    check(terminal.fd() == fd && terminal.fd() == fd, "each call gives another descriptor");
    const int status_flags = fcntl(fd, F_GETFL);
    check((status_flags & O_ACCMODE) == O_RDWR, "not open for reading and writing");
    check((status_flags & O_NONBLOCK) != 0, "blocking");
    check((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, "not closed at exec");
    terminal.reset();
    check(fcntl(fd, F_GETFD) < 0 || tty.is_controlling(terminal.fd()),
          "the reset left the old descriptor open");
    check(tty.is_controlling(terminal.fd()), "the descriptor after a reset is not the terminal");
  })));
}

// The output processing that would change the bytes of a frame is off in the run's mode (no
// upper-casing, no CR turned into LF or dropped, no LF taken as a return, no tabs expanded, no
// fill or delays); OPOST and ONLCR stay as the user had them. Given back for a command, whose
// output the run draws, the run's output flags stay; a stop during the command gives the user's
// back, and they stay while the run is stopped; the continue puts the run's output flags in
// place again; at the end the user's come back whole.
TEST(PosixTerminal, OutputFlagsOfTheRunsMode) {
  struct Case {
    std::string story;
    tcflag_t users;
    tcflag_t run;
  };
  const Case cases[] = {
      {"every garbling flag at once",
       OPOST | ONLCR | OLCUC | OCRNL | ONOCR | ONLRET | OFILL | OFDEL | TAB3 | NL1 | CR2 | BS1 |
           VT1 | FF1,
       OPOST | ONLCR},
      {"upper-casing alone", OPOST | OLCUC, OPOST},
      {"CR as LF, LF without CR", OPOST | OCRNL, OPOST},
      {"the usual ones", OPOST | ONLCR, OPOST | ONLCR},
      {"no output processing", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    EXPECT_TRUE(
        child_passed(status_of_child_on_terminal([&](ChildTerminal& tty, ChildChecks& check) {
          termios users = settings_of(tty);
          users.c_oflag = c.users;
          tcsetattr(tty.subsidiary(), TCSANOW, &users);
          PlayedTerminal played;
          Terminal& terminal = played.terminal;
          terminal.take_over();
          check(settings_of(tty).c_oflag == c.run,
                "the run's output flags are " + std::to_string(settings_of(tty).c_oflag));
          terminal.give_back();
          check(settings_of(tty).c_oflag == c.run,
                "for a command, given back as " + std::to_string(settings_of(tty).c_oflag));
          check((settings_of(tty).c_lflag & ICANON) == (users.c_lflag & ICANON),
                "for a command, the input is not the user's");
          played.calls.while_stopped = [&](int) {
            check(settings_of(tty).c_oflag == c.users,
                  "for a stop, given back as " + std::to_string(settings_of(tty).c_oflag));
            return true;  // and the run goes on in the foreground
          };
          terminal.stop(SIGTSTP);
          check(settings_of(tty).c_oflag == c.run,
                "after the stop, the command's output goes on with " +
                    std::to_string(settings_of(tty).c_oflag));
          terminal.end();
          check(settings_of(tty).c_oflag == c.users,
                "at the end, given back as " + std::to_string(settings_of(tty).c_oflag));
        })));
  }
}

// A stop's hand-back gives the user's settings back and sends the bytes that reset the colours
// and the character set (G0 designated and shifted in), turn line wrapping on and show the cursor
// in the terminal's own shape, once per take-over. The continue takes the terminal over again
// only while the run wants it and has the foreground; it compares the settings in force with
// the run's, so that settings changed behind the run's back (a SIGSTOP runs no handler, and the
// shell puts its own in place) are set again.
TEST(PosixTerminal, StopAndContinue) {
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    const termios users = users_settings(tty);
    const termios run = run_mode_of(users);
    const std::string handback(sequence::kHandback);
    PlayedTerminal played;
    Terminal& terminal = played.terminal;

    terminal.stop(SIGTSTP);
    check(differences(settings_of(tty), users).empty(), "changed before any take-over");
    check(tty.take_output() == "", "bytes sent before any take-over");

    terminal.take_over();
    tty.take_output();
    played.calls.while_stopped = [&](int) {
      check(differences(settings_of(tty), users).empty(),
            "a stop's hand-back left " + differences(settings_of(tty), users));
      check(tty.take_output() == handback, "a stop's hand-back sent other bytes");
      terminal.crash();
      check(tty.take_output() == "", "a second hand-back sent bytes again");
      return true;
    };
    terminal.stop(SIGTSTP);
    check(differences(settings_of(tty), run).empty(),
          "the continue did not take over: " + differences(settings_of(tty), run));

    // A SIGSTOP, and the shell's own settings put in place meanwhile.
    tcsetattr(tty.subsidiary(), TCSANOW, &users);
    terminal.continue_signal();
    terminal.settle_continue();
    check(differences(settings_of(tty), run).empty(),
          "settings changed behind the run's back stayed: " + differences(settings_of(tty), run));

    // Continued in the background, the run stops again, and the terminal stays the shell's,
    // settings and screen, until a continue in the foreground.
    // (The settings change before the hand-on: this process's group is an orphaned one, which
    // may not change them from the background.)
    tcsetattr(tty.subsidiary(), TCSANOW, &users);
    const pid_t other = start_other_group();
    tty.hand_foreground_to(other);
    played.calls.while_stopped = [&](int number) {
      check(number == SIGTTOU, "stopped again by " + std::to_string(number));
      check(differences(settings_of(tty), users).empty(), "touched from the background");
      check(tty.take_output() == "", "bytes sent from the background");
      tty.hand_foreground_to(getpgrp());
      return true;
    };
    terminal.continue_signal();
    terminal.settle_continue();
    check(differences(settings_of(tty), run).empty(), "not taken over in the foreground again");
    end_other_group(other);

    // After the run's own give-back a continue leaves the terminal alone.
    terminal.give_back();
    terminal.continue_signal();
    terminal.settle_continue();
    check(differences(settings_of(tty), users).empty(), "taken over after the give-back");
    check(tty.take_output() == "", "bytes sent after the give-back");
  })));
}

// On a stalled link (nobody reads the terminal, its output queue is full) a stop still gives the
// cursor back: the queued output is thrown away and the hand-back goes out behind what the
// reader had already taken, before the stop. The hand-back at the end does the same after a
// short wait, and the settings come back.
// (The child leads a process group of its own that no shell controls, so that the stop itself
// does not take place, and the run goes on with the terminal taken again.)
TEST(PosixTerminal, StalledLinkGetsTheHandBack) {
  for (const bool at_the_end : {false, true}) {
    SCOPED_TRACE(at_the_end ? "at the end" : "at a stop");
    EXPECT_TRUE(
        child_passed(status_of_child_on_terminal([&](ChildTerminal& tty, ChildChecks& check) {
          const termios users = users_settings(tty);
          signals::install_handlers();
          controlling_terminal().take_over();
          const std::size_t queued = fill_output_queue(controlling_terminal().fd());
          if (!check(queued > 8192, "the output queue never filled")) return;
          if (at_the_end) {
            controlling_terminal().end();
            check(differences(settings_of(tty), users).empty(),
                  "the settings were not given back: " + differences(settings_of(tty), users));
          } else {
            raise(SIGTSTP);
          }
          // What the terminal's reader had taken in already stays (a pseudo-terminal's main side
          // holds up to 4 KB).
          const std::string arrived = tty.drain();
          check(arrived.ends_with(sequence::kHandback), "no hand-back at the end");
          check(arrived.size() < 8192,
                "the queued output was not thrown away: " + std::to_string(arrived.size()) +
                    " of " + std::to_string(queued) + " bytes arrived");
        })));
  }
}

// Keys that the operator types while the link is stalled stay typed ahead: what a stop or the
// end throws away for the hand-back is the output queued for the terminal, never its input.
TEST(PosixTerminal, StalledLinkKeepsTheKeysTypedAhead) {
  for (const bool at_the_end : {false, true}) {
    SCOPED_TRACE(at_the_end ? "at the end" : "at a stop");
    EXPECT_TRUE(
        child_passed(status_of_child_on_terminal([&](ChildTerminal& tty, ChildChecks& check) {
          users_settings(tty);
          signals::install_handlers();
          controlling_terminal().take_over();
          if (!check(fill_output_queue(controlling_terminal().fd()) > 8192,
                     "the output queue never filled")) {
            return;
          }
          if (!check(tty.type("ab\n") && tty.wait_for_queue(3), "the line typed never arrived"))
            return;
          if (at_the_end) {
            controlling_terminal().end();
          } else {
            raise(SIGTSTP);
          }
          check(tty.drain().ends_with(sequence::kHandback), "no hand-back");
          check(tty.queue_length() == 3, "the keys typed ahead were thrown away: the queue holds " +
                                             std::to_string(tty.queue_length()));
        })));
  }
}

// A terminal that is only slow at the end (its reader takes output again within the hand-back's
// wait, as a remote link that catches up) gets the whole of what the run sent it, the last frame
// to its end, and the hand-back behind it: nothing is thrown away.
TEST(PosixTerminal, SlowTerminalAtTheEndGetsEverything) {
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    users_settings(tty);
    controlling_terminal().take_over();
    const std::size_t queued = fill_output_queue(controlling_terminal().fd());
    if (!check(queued > 8192, "the output queue never filled")) return;
    // The reader comes back as soon as the hand-back waits for the terminal.
    const pid_t ending = this_thread_number();
    std::string arrived;
    std::thread reader([&] {
      wait_until_polling(ending);
      arrived = tty.drain();
    });
    controlling_terminal().end();
    reader.join();
    check(arrived.ends_with(sequence::kHandback), "no hand-back at the end");
    check(arrived.size() == queued + sequence::kHandback.size(),
          std::to_string(arrived.size()) + " bytes arrived of the " + std::to_string(queued) +
              " sent and the hand-back");
  })));
}

// The settings are given back only in the foreground: from the background they are the
// foreground's, and stay as they are.
TEST(PosixTerminal, GiveBackOnlyInTheForeground) {
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    const termios users = users_settings(tty);
    Terminal& terminal = controlling_terminal();
    terminal.take_over();
    termios shells = users;
    shells.c_lflag &= static_cast<tcflag_t>(~ECHO);  // a line editor's own mode, say
    tcsetattr(tty.subsidiary(), TCSANOW, &shells);
    const pid_t other = start_other_group();
    tty.hand_foreground_to(other);
    terminal.give_back();
    check(differences(settings_of(tty), shells).empty(),
          "the shell's settings changed from the background: " +
              differences(settings_of(tty), shells));
    check(terminal.state().wanted == Settings::lent, "the run still wants its mode");
    terminal.end();
    check(differences(settings_of(tty), shells).empty(),
          "the shell's settings changed at the end: " + differences(settings_of(tty), shells));
    check(tty.take_output() == "", "bytes sent at the end from the background");
    tty.hand_foreground_to(getpgrp());
    end_other_group(other);
  })));
}

// The run may draw while the terminal is its own and the foreground is its group's, or that of
// the command it lends the terminal to; not while stopped or in the background, until a continue
// in the foreground gives the terminal back. A continue with the end near lets the terminal go,
// and a terminal still in the run's settings gets the hand-back once.
TEST(PosixTerminal, WhatTheRunMayDraw) {
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    const termios users = users_settings(tty);
    const std::string handback(sequence::kHandback);
    PlayedTerminal played;
    Terminal& terminal = played.terminal;
    check(!terminal.may_draw(), "may draw before the take-over");
    terminal.take_over();
    check(terminal.may_draw(), "may not draw after the take-over");

    played.calls.while_stopped = [&](int) {
      check(!terminal.may_draw(), "may draw while stopped");
      return true;  // continued in the foreground
    };
    terminal.stop(SIGTSTP);
    check(terminal.may_draw(), "may not draw after a continue in the foreground");

    // While the run has the terminal, its foreground moves only with a stop or a continue, which
    // the run hears of: here "bg", a continue in the background.
    const pid_t other = start_other_group();
    tty.hand_foreground_to(other);
    terminal.continue_signal();
    check(!terminal.may_draw(), "may draw while another group has the foreground");
    played.calls.while_stopped = [&](int) {
      check(!terminal.may_draw(), "may draw while stopped again in the background");
      tty.hand_foreground_to(getpgrp());
      check(!terminal.may_draw(), "may draw before the terminal is the run's again");
      return true;
    };
    terminal.settle_continue();
    check(terminal.may_draw(), "may not draw once back in the foreground");

    // A command that runs has the terminal lent; its output is drawn for it.
    terminal.give_back();
    terminal.lend_to(other);
    check(tcgetpgrp(tty.subsidiary()) == other, "the foreground was not lent to the command");
    check(terminal.may_draw(), "may not draw the command's output");
    terminal.take_back();
    terminal.take_over();

    tty.take_output();
    played.calls.end_request = true;  // "kill %1" of a run stopped by SIGSTOP, then "fg"
    terminal.continue_signal();
    terminal.settle_continue();
    check(!terminal.may_draw(), "may draw after letting go");
    check(tty.take_output() == handback, "letting go sent no hand-back");
    terminal.continue_signal();
    terminal.settle_continue();
    check(tty.take_output() == "", "a second letting go sent bytes");
    terminal.give_back();
    check(differences(settings_of(tty), users).empty(), "not given back at the end");
    end_other_group(other);
  })));
}

// The foreground is lent to a command's group only while the run has it, and taken back only
// from that group, or from a group with no process left; from anyone else (the shell, after the
// run went on with "bg") it is not taken.
TEST(PosixTerminal, ForegroundLentAndTakenBack) {
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    Terminal& terminal = controlling_terminal();
    const auto foreground = [&] { return tcgetpgrp(tty.subsidiary()); };
    check(terminal.foreground_group() == getpgrp(), "the session's own group is not told");
    const pid_t command = start_other_group();
    const pid_t shell = start_other_group();

    terminal.lend_to(command);
    check(foreground() == command, "not lent to the command");
    check(terminal.state().borrower == command, "the command's group is not noted");
    check(terminal.foreground_group() == command, "the command's group is not told");
    tty.hand_foreground_to(shell);  // the run stopped, the shell took the terminal, "bg"
    terminal.keep_lent();
    check(foreground() == shell, "lent on from the background");
    terminal.take_back();
    check(foreground() == shell, "taken from the shell");
    check(terminal.state().borrower == 0, "the command's group is still noted");

    terminal.lend_to(command);
    check(foreground() == shell, "lent from the background");
    tty.hand_foreground_to(command);  // "fg", and the command has it again
    terminal.take_back();
    check(foreground() == getpgrp(), "not taken back from the command");

    // A command that took the foreground and died before anyone knew its number.
    const pid_t gone = start_other_group();
    tty.hand_foreground_to(gone);
    end_other_group(gone);
    terminal.take_back();
    check(foreground() == getpgrp(), "not taken back from a group with no process");
    end_other_group(command);
    end_other_group(shell);
  })));
}

// Waits, within a bound, until the process stops, goes on or ends; kills it after the bound.
// The waitpid status; -1 after the bound.
int next_change(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    int status = 0;
    const pid_t changed = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (changed == pid) return status;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool stopped(int status) { return status != -1 && WIFSTOPPED(status); }
bool exited_with(int status, int code) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// A run started in the background stops at its take-over, as a program that takes over its
// terminal should, without touching the terminal: the shell's settings and screen stay as they
// are. Continued in the background ("bg") it stops again, still without a byte or a change; once
// it has the foreground and goes on, the take-over takes effect.
TEST(PosixTerminal, TakeOverFromTheBackground) {
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    const termios users = users_settings(tty);
    const pid_t run = fork();
    if (run == 0) {
      setpgid(0, 0);
      make_posix_system_state()->take_over();  // stops here until the run has the foreground
      _exit(differences(settings_of(tty), run_mode_of(users)).empty() ? 0 : 1);
    }
    setpgid(run, run);
    if (!check(stopped(next_change(run)), "the run did not stop")) return;
    check(differences(settings_of(tty), users).empty(),
          "the stop changed " + differences(settings_of(tty), users));
    check(tty.take_output() == "", "the stop sent bytes to the shell's screen");

    kill(run, SIGCONT);
    if (!check(stopped(next_change(run)), "continued in the background, it did not stop again"))
      return;
    check(differences(settings_of(tty), users).empty(),
          "the continue in the background changed " + differences(settings_of(tty), users));
    check(tty.take_output() == "", "the continue in the background sent bytes");

    tty.hand_foreground_to(run);
    kill(run, SIGCONT);
    check(exited_with(next_change(run), 0), "not taken over in the foreground");
    tty.hand_foreground_to(getpgrp());
  })));
}

// A run stopped in its take-over by a shell, then sent on in the background while an end
// request waits (the shell's "kill %1": SIGTERM, then SIGCONT), stops no more: the wait for the
// foreground gives up, and the run ends without having touched the terminal.
TEST(PosixTerminal, EndRequestWhileWaitingForTheForeground) {
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    const termios users = users_settings(tty);
    const pid_t run = fork();
    if (run == 0) {
      setpgid(0, 0);
      signals::install_handlers();
      controlling_terminal().take_over();
      _exit(!controlling_terminal().in_foreground() && signals::end_requested() ? 0 : 1);
    }
    setpgid(run, run);
    if (!check(stopped(next_change(run)), "the run did not stop")) return;
    kill(run, SIGTERM);
    kill(run, SIGCONT);
    check(exited_with(next_change(run), 0), "the wait went on despite the end request");
    check(differences(settings_of(tty), users).empty(), "the terminal was touched");
    check(tty.take_output() == "", "bytes were sent");
  })));
}

// A stand-in for the run's main loop in a process group of its own with the foreground: it takes
// the terminal over as the run does, then draws a frame ("F") whenever the system state lets it,
// until an end request arrives; then it draws the end's last frame where it may, gives the
// terminal back as the run does and exits with 0.
void draw_a_frame() {
  [[maybe_unused]] const ssize_t drawn = write(controlling_terminal().fd(), "F", 1);
}

pid_t start_run_loop(ChildTerminal& tty) {
  const pid_t run = fork();
  if (run == 0) {
    setpgid(0, 0);
    tty.hand_foreground_to(getpgrp());
    const auto system = make_posix_system_state();
    system->take_over();
    while (!signals::end_requested()) {
      system->settle_continue();
      if (system->may_draw()) draw_a_frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    system->settle_continue();
    if (system->may_draw()) draw_a_frame();  // the end's last frame
    system->give_back();
    _exit(0);
  }
  setpgid(run, run);
  tty.hand_foreground_to(run);
  return run;
}

// Whether a frame arrives within a bound.
bool draws(ChildTerminal& tty) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (tty.take_output().value_or("").find('F') != std::string::npos) return true;
  }
  return false;
}

// Stopped and continued as a shell does it, the run draws only with the foreground and the
// screen its own: continued in the background ("bg") it stops again without a byte; after a
// SIGSTOP, which runs no handler, and the shell's own settings put in place, the continue in
// the foreground sets the run's again; an end request that comes while it is stopped ("kill
// %1": SIGTERM, then SIGCONT) ends it without a frame, with the hand-back only where the
// terminal is still in the run's hands.
TEST(PosixTerminal, StoppedAndContinuedAsByAShell) {
  enum class Story {
    bg_then_fg,
    sigstop_then_fg,
    sigstop_bg_then_fg,
    kill_stopped,
    kill_sigstopped,
    kill_then_fg
  };
  const Story stories[] = {Story::bg_then_fg,   Story::sigstop_then_fg, Story::sigstop_bg_then_fg,
                           Story::kill_stopped, Story::kill_sigstopped, Story::kill_then_fg};
  const std::string handback(sequence::kHandback);
  for (const Story story : stories) {
    SCOPED_TRACE(static_cast<int>(story));
    EXPECT_TRUE(child_passed(status_of_child_on_terminal([&](ChildTerminal& tty,
                                                             ChildChecks& check) {
      const termios users = users_settings(tty);
      const termios run_mode = run_mode_of(users);
      const pid_t run = start_run_loop(tty);
      if (!check(draws(tty), "the run never drew")) {
        kill(run, SIGKILL);
        return;
      }
      const bool by_sigstop = story == Story::sigstop_then_fg ||
                              story == Story::sigstop_bg_then_fg ||
                              story == Story::kill_sigstopped || story == Story::kill_then_fg;
      kill(run, by_sigstop ? SIGSTOP : SIGTSTP);
      if (!check(stopped(next_change(run)), "the run did not stop")) return;
      // The shell takes the terminal back, in its own settings.
      tty.hand_foreground_to(getpgrp());
      tcsetattr(tty.subsidiary(), TCSANOW, &users);
      tty.take_output();

      switch (story) {
        case Story::bg_then_fg:
        case Story::sigstop_bg_then_fg:
          kill(run, SIGCONT);
          check(stopped(next_change(run)), "continued in the background, it went on");
          check(tty.take_output() == "", "bytes sent from the background");
          check(differences(settings_of(tty), users).empty(), "touched from the background");
          [[fallthrough]];
        case Story::sigstop_then_fg:
          tty.hand_foreground_to(run);
          kill(run, SIGCONT);
          check(draws(tty), "not drawn again in the foreground");
          check(differences(settings_of(tty), run_mode).empty(),
                "going on without the run's settings: " + differences(settings_of(tty), run_mode));
          kill(run, SIGTERM);
          check(exited_with(next_change(run), 0), "did not end on the request");
          break;
        case Story::kill_stopped:
        case Story::kill_sigstopped:
          kill(run, SIGTERM);
          kill(run, SIGCONT);
          check(exited_with(next_change(run), 0), "did not end on the request");
          check(tty.take_output() == "", "bytes sent as it ended in the background");
          check(differences(settings_of(tty), users).empty(), "the shell's settings changed");
          break;
        case Story::kill_then_fg:
          kill(run, SIGTERM);
          tty.hand_foreground_to(run);
          tcsetattr(tty.subsidiary(), TCSANOW, &run_mode);  // as if nobody had changed them
          kill(run, SIGCONT);
          check(exited_with(next_change(run), 0), "did not end on the request");
          check(tty.take_output() == handback, "not the hand-back alone");
          check(differences(settings_of(tty), users).empty(), "not given back at the end");
          tty.hand_foreground_to(getpgrp());
          break;
      }
    })));
  }
}

}  // namespace
}  // namespace hof
