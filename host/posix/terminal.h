// The controlling terminal (/dev/tty), opened once for the whole process: the display draws on
// it, the keyboard watches its input queue, the system state sets its modes, and the process
// starter lends it to a command. Without a controlling terminal every operation does nothing.
//
// The terminal belongs to whoever is in its foreground. The run changes its settings or its
// foreground group, and draws on it, only while the run's process group is the terminal's
// foreground group (tcgetpgrp); while a command runs, the command's group may have the
// foreground instead, and the run draws the command's output for it.
//
// The operations below that the handlers of stops, continues and crashes call are
// async-signal-safe: they use only tcgetpgrp, tcgetattr, tcsetattr, tcsetpgrp, kill, write and
// poll, on state saved beforehand.
#pragma once

#include <string_view>

namespace hof::terminal {

// How long the hand-back waits, once, for a terminal that takes no more output before it
// discards the output queued for it.
inline constexpr int kHandbackWaitMs = 250;

// The terminal's descriptor, opened (non-blocking) at the first call; -1 without a terminal.
int fd();

// Whether the run's process group is the terminal's foreground group; false without a terminal.
bool in_foreground();

// Saves the terminal's settings at the first call, and from then on until restore_settings the
// run wants the terminal in its mode: non-canonical, without echo, without signal characters
// and without flow control (IXON, IXOFF), so that Ctrl-C, Ctrl-S and Ctrl-Q are keys like any
// other; and with no output processing that changes, adds or drops a byte of a frame. Takes the
// terminal over only in the foreground: from the background the take-over waits for the
// continue that brings the run to the foreground (enter_run_mode_again).
void enter_run_mode();

// The run wants the terminal in its mode no more (a command is about to run, or the run is
// about to end); in the foreground the saved settings come back with TCSANOW, never flushing
// typed-ahead input, but for the output flags of the run's mode, which stay as long as the run
// draws (a command's output is drawn by the run). restore_all_settings gives the output flags
// back too, at the end of the process. From the background the terminal's settings are the
// foreground's, and stay as they are. Safe at any time, also when enter_run_mode never ran.
void restore_settings();
void restore_all_settings();

// Between enter_run_mode and restore_settings.
bool wants_terminal();

// For the handler of a stop or a crash: if the terminal is taken over (or holds the run's output
// flags) and the process is in its foreground, gives all its settings back and sends the
// hand-back bytes.
void restore_settings_now();
// The hand-back bytes for this terminal (sequence::handback), kept in static storage for the
// handlers; until this is called, sequence::kHandback. Called once, at the start, before the
// handlers are in place; bytes beyond the storage's room leave the hand-back as it was.
void set_handback(std::string_view bytes);
// Sends the hand-back bytes, which leave any terminal in its own state, whatever a frame, half a
// frame or a command left it in. A terminal that takes no more for now is waited for once, up to
// wait_ms (0: not at all); one that still takes nothing (a stalled link) has the output queued
// for it discarded (TCOFLUSH), when the process is in its foreground, and gets the whole
// hand-back in the empty queue. Async-signal-safe.
void send_handback(int wait_ms);
// At every end of the run, in the terminal's foreground: sends the whole hand-back, the screen
// left as the run drew it.
void hand_back_at_end();

// For the handler of SIGCONT, in the foreground, while the run wants the terminal: compares the
// terminal's settings with the run's and sets the run's when they differ (after a stop that ran
// no handler, SIGSTOP, the shell has had the terminal in its own settings), and takes the screen
// over again for a full redraw. Does nothing from the background or when the run does not want
// the terminal.
void enter_run_mode_again();

// What a stop or a continue tells about the screen. screen_lost: someone else may use the
// terminal from now on (a stop, a continue in the background); nothing is drawn until the
// screen is the run's again. note_continue: the run goes on, in the foreground or with its
// command in the foreground: the screen is the run's again (in full at the next frame) when it
// wants it, or is the command's, with the run's output flags in place again for the command's
// output; in the background it is lost.
void screen_lost();
void note_continue();

// For the end of the run while it is stopped or continued with an end request waiting: the
// screen is the run's no more, so nothing more is drawn; a terminal still in the run's settings
// (or its output flags) in the foreground, after a SIGSTOP, gets the hand-back bytes at once.
void let_go();

// Whether the run may draw now: the screen is the run's (see screen_lost) and the terminal's
// foreground group is the run's, or that of the command it lends the terminal to.
bool may_draw();

// While a command runs in its own process group: lend_to notes the group and hands it the
// terminal's foreground when the run has it (again and again, as the run may get it back by a
// "fg"); take_foreground_from takes the foreground back only from that group, or from a group
// that has no process left (a command that took it and died before its start); end_lending
// forgets the group once the command has ended. A process may hand the terminal on from the
// background as well (SIGTTOU is held off meanwhile).
void lend_to(int group);
void take_foreground_from(int group);
void end_lending();
// The group the terminal is lent to, 0 when no command runs. Async-signal-safe.
int borrower();

// The terminal's foreground process group, -1 when it cannot tell.
int foreground_group();

}  // namespace hof::terminal
