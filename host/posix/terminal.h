// The controlling terminal (/dev/tty), opened once for the whole process: the display draws on
// it, the keyboard watches its input queue, the system state sets its modes, and the process
// starter hands it to a command. Without a controlling terminal every operation does nothing.
//
// The restore_settings_now and enter_run_mode_again operations are async-signal-safe, for the
// handlers of stops and crashes: they use only tcgetpgrp, tcsetattr, write and poll, on state saved
// beforehand.
#pragma once

#include <string_view>

namespace hof::terminal {

// How long the hand-back waits, once, for a terminal that takes no more output before it
// discards the output queued for it.
inline constexpr int kHandbackWaitMs = 250;

// The terminal's descriptor, opened (non-blocking) at the first call; -1 without a terminal.
int fd();

// Saves the terminal's settings at the first call and puts it in the run's mode: non-canonical,
// without echo, without signal characters and without flow control (IXON, IXOFF), so that
// Ctrl-C, Ctrl-S and Ctrl-Q are keys like any other.
void enter_run_mode();

// Gives the saved settings back with TCSANOW, never flushing typed-ahead input. Safe at any
// time, also when enter_run_mode never ran.
void restore_settings();

// For the handler of a stop or a crash: if the terminal is taken over and the process is in its
// foreground, gives its settings back and sends the hand-back bytes.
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
// For the handler of SIGCONT: takes the terminal over again if the run wants it and the process
// is in the terminal's foreground (a process continued in the background leaves the shell's
// terminal alone, and takes it at the next SIGCONT, when it is brought to the foreground).
void enter_run_mode_again();

// The terminal's foreground process group, -1 when it cannot tell; and a change of it, which a
// process may make from the background as well (SIGTTOU is held off meanwhile).
int foreground_group();
void set_foreground_group(int group);

}  // namespace hof::terminal
