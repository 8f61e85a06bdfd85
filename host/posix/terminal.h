// The controlling terminal (/dev/tty) and who holds it: one state, one owner, one transition
// per event.
//
// Who holds it, and the settings that go with each holder:
//   run      the run has taken it over: it draws and watches the keys, in the run's mode.
//   command  the run lent it to a command, whose group has the foreground; the run draws the
//            command's output, in the lent settings (the operator's with the run's output flags).
//   nobody   the run is stopped (or ends) and has given it back: the operator's settings.
//   other    someone else has it (the shell, another job; also before the take-over and after
//            the end): the settings are theirs, and the run touches none of them.
// The events that move it: take_over (the start, and after each command); give_back, lend_to,
// keep_lent, command_stopped and take_back (around a command); stop (Ctrl-Z, a stop from outside,
// or the command's stop); a continue (noted by continue_signal, settled by stop itself or by
// settle_continue: in the foreground, in the background, after a SIGSTOP); crash; end.
// Queries (may_draw, in_foreground, foreground_is_ours) change nothing.
//
// The run draws, reads the keyboard, changes the settings or the foreground only while its
// process group is the terminal's foreground group (tcgetpgrp); from the background it sends
// nothing and stops again, as a program that touches its terminal from the background does.
// Without a controlling terminal every transition does nothing to a terminal.
//
// The transitions that the signal handlers call (stop, continue_signal, window_changed, crash)
// are async-signal-safe: they use only the calls of TerminalCalls, on settings saved beforehand.
// Each field changes before the settings do, so that a handler that runs in between sees a state
// on the safe side: at worst it gives back settings that are already given back.
#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

#include "host/posix/terminal_calls.h"
#include "screen/sequences.h"

namespace hof {

// Who has the terminal (see above).
enum class Holder { other, run, command, nobody };

// A set of settings of the terminal: the operator's (saved at the first take-over), the run's
// mode, or the lent ones (the operator's with the run's output flags, which nothing garbles).
enum class Settings { operators, runs, lent };

struct TerminalState {
  Holder holder = Holder::other;
  // The settings that the run wants while it holds the terminal: its mode from a take-over to
  // the give-back, the lent ones from then on (a command runs, or the run is about to end), the
  // operator's before the first take-over and after the end.
  Settings wanted = Settings::operators;
  // The run's settings in force, as far as the run knows; operators: none of the run's.
  Settings in_force = Settings::operators;
  int borrower = 0;              // the process group of the command that runs; 0 when none
  bool command_stopped = false;  // the command stopped with the run and has not been sent on
  friend bool operator==(const TerminalState&, const TerminalState&) = default;
};

class Terminal {
 public:
  // The descriptor that stands for /dev/tty, opened (non-blocking) at its first use.
  static constexpr int kOpenAtFirstUse = -2;
  // How long the hand-back at the end waits, once, for a terminal that takes no more output
  // before it discards the output queued for it.
  static constexpr int kHandbackWaitMs = 250;

  constexpr Terminal(TerminalCalls& calls, int fd) : calls_(&calls), fd_(fd), given_fd_(fd) {}
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The terminal's descriptor, -1 without a terminal. Never closed (but by reset): it serves
  // until the process ends.
  int fd();

  // --- Transitions. ---

  // The start, and the end of each command: stops while someone else has the foreground, until
  // the run is brought to it (as a program that takes over its terminal from the background
  // does); saves the operator's settings at the first call; in the foreground puts the run's mode
  // in force: non-canonical, no echo, no signal characters, no flow control (Ctrl-C, Ctrl-S and
  // Ctrl-Q are keys), no output processing that changes a byte of a frame. When nobody can
  // continue the run (the system discards its stop: it leads its session, or its group is
  // orphaned) and a command left the foreground to a group of its own, takes the foreground back.
  void take_over();
  // Before a command and at the end: the lent settings, in the foreground (TCSANOW, never
  // flushing typed-ahead input).
  void give_back();
  // A command starts in the process group: it gets the foreground when the run has it.
  void lend_to(int group);
  // At every look while the command runs: whenever the run has the foreground (a "fg" gave it to
  // the run's group) the command gets it again, and a command that stopped with the run goes on;
  // without a terminal, where nobody else could send it on, the command's group always goes on.
  void keep_lent();
  // The command stopped (Ctrl-Z at the terminal): the run takes the foreground back from it and
  // stops with it, as a shell's job stops whole, and both go on together in the foreground.
  // Where the run does not stop (SIGTSTP ignored at its start, or the foreground its own), the
  // command goes on at once.
  void command_stopped();
  // The command has ended (or failed to start): the run takes the foreground back from the
  // command's group, or from a group with no process left; never from anyone else (the shell,
  // after a "bg").
  void take_back();
  // A stop (SIGTSTP, SIGTTIN, SIGTTOU, or the command's stop): gives the terminal back (the
  // hand-back bytes, the operator's settings) when the run has it, and stops; continued, goes on
  // as continued() does. Async-signal-safe.
  void stop(int number);
  // SIGCONT: notes the continue, for stop or settle_continue, and asks for a full redraw.
  // Async-signal-safe.
  void continue_signal();
  // Settles a continue that came from outside (after a SIGSTOP, which runs no handler, or while
  // a command ran), once the handlers of the signals that came with it have run. Nothing when
  // none came since the last call.
  void settle_continue();
  // SIGWINCH: asks for a full redraw. Async-signal-safe.
  void window_changed();
  // A crash: ends the command's group (SIGTERM, and SIGCONT so that a stopped one acts on it),
  // takes the foreground back from it, and gives the terminal back. Async-signal-safe.
  void crash();
  // The end of the run, normal or on a request: in the foreground the lent settings, the whole
  // hand-back (the screen left as the run drew it), then the operator's settings.
  void end();
  // A frame that could not go out whole (an end request, a hung-up terminal): the hand-back, in
  // the foreground. From the background the terminal is someone else's, and so is its queue.
  void frame_dropped();

  // --- Queries. ---

  // Whether the run may draw now: it holds the terminal, or lends it, and the foreground is
  // its group's or the command's.
  bool may_draw();
  bool in_foreground();
  // Whether the foreground is the run's group or that of the command it lends the terminal to.
  bool foreground_is_ours();
  // The terminal's foreground process group, -1 when it cannot tell.
  int foreground_group();
  TerminalState state() const;
  // True once after a continue or a resize: the next frame draws the whole screen.
  bool take_redraw() { return redraw_.exchange(false); }

  // The hand-back bytes for this terminal (sequence::handback), kept for the handlers; until
  // this is called, sequence::kHandback. Bytes beyond the room leave it as it was.
  void set_handback(std::string_view bytes);

  // For the tests: the state as if the events that lead to it had happened (the operator's
  // settings are read first where they have not been yet), and the state of a new process.
  void enter(const TerminalState& state);
  void reset();

 private:
  static constexpr std::size_t kHandbackRoom = 128;
  static constexpr std::array<char, kHandbackRoom> first_handback() {
    std::array<char, kHandbackRoom> bytes{};
    for (std::size_t i = 0; i < sequence::kHandback.size(); ++i) bytes[i] = sequence::kHandback[i];
    return bytes;
  }

  // Every change of the holder, and every continue, makes may_draw ask the terminal again.
  void set_holder(Holder holder) {
    ++changes_;
    holder_ = holder;
  }
  bool save_settings(int terminal);
  bool stop_once(int number);
  void wait_for_foreground(bool after_a_command);
  void continued(bool went_on);
  void take_over_again(int terminal);
  void lose_screen(Holder now);
  void let_go();
  void hand_back_now();
  bool take_from_command();
  void send_handback(int wait_ms);

  TerminalCalls* calls_;
  std::atomic<int> fd_;
  int given_fd_;
  // Saved at the first take-over, read by the handlers.
  termios operators_{};
  termios runs_{};
  termios lent_{};
  std::atomic<bool> saved_{false};
  std::atomic<Holder> holder_{Holder::other};
  std::atomic<Settings> wanted_{Settings::operators};
  std::atomic<Settings> in_force_{Settings::operators};
  std::atomic<int> borrower_{0};
  std::atomic<bool> command_stopped_{false};
  // The signals' part: SIGCONTs so far (to tell whether a stop took place), a stop in progress
  // (it settles its own continue), a continue not yet settled, a full redraw asked for.
  std::atomic<int> continues_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> continue_pending_{false};
  std::atomic<bool> redraw_{false};
  // Changes that may have moved the foreground, and the count of them at which may_draw last
  // found the foreground the run's own.
  std::atomic<unsigned> changes_{1};
  std::atomic<unsigned> foreground_confirmed_{0};
  std::array<char, kHandbackRoom> handback_ = first_handback();
  std::atomic<std::size_t> handback_size_{sequence::kHandback.size()};
  static_assert(sequence::kHandback.size() <= kHandbackRoom);
};

// The process's controlling terminal, on the system's calls.
Terminal& controlling_terminal();

}  // namespace hof
