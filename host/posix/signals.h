// The signals of the run, all in one place.
//
// - A signal that is ignored when the run starts stays ignored (nohup's SIGHUP, and SIGINT and
//   SIGQUIT of a job that a shell without job control starts in the background), also for the
//   programs that the run starts; so do the end requests and stops below. Only the crash
//   signals are caught all the same, so that a real crash gives the terminal back; one of them
//   sent from outside is then ignored.
// - Ignored: SIGPIPE and SIGXFSZ (a write to a reader that went away, or beyond the file size
//   limit, fails as a write), SIGINT and SIGQUIT (Ctrl-C is a key; a Ctrl-C that stops a
//   command must not end the run).
// - End requests: SIGTERM, SIGHUP and every other signal whose default action ends a process
//   (SIGUSR1, SIGALRM, SIGXCPU, the real-time signals...). The handler notes the first one and
//   writes a byte to a self-pipe that every wait watches; the main loop ends the run.
// - Stops (SIGTSTP, SIGTTIN, SIGTTOU), SIGCONT and SIGWINCH are the terminal's events: each
//   handler calls the terminal's transition (Terminal::stop, continue_signal, window_changed),
//   then writes a byte to a second self-pipe, the wake pipe, that the key wait watches.
// - Crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP): the handler gives the
//   terminal back and ends the command's group (Terminal::crash), and lets the signal end the
//   process as it would have.
#pragma once

#include <signal.h>

#include <vector>

namespace hof::signals {

// SIGPIPE and SIGXFSZ ignored. For the parts that write (files, standard output) on their own.
void ignore_write_signals();

// Every disposition of the run, made once; the two self-pipes too.
void install_handlers();

// The signals that this process ignores and a program that it starts must get back in their
// default handling (a handled signal goes back to its default at exec by itself): those that
// the run ignores on its own, not those that it found ignored at its start.
const std::vector<int>& ignored();

// The signals that a program started gets in their default handling: those of ignored(), and
// every other one whose disposition the run has set (its handlers). A handler goes back to its
// default at exec by itself; named here, the start need not look at its disposition first.
sigset_t defaults_for_programs();

// True once an end request has arrived.
bool end_requested();

// The read end of the end request's self-pipe, readable for good once an end request has
// arrived; -1 before install_handlers().
int end_fd();

// The read end of the wake pipe, readable once a resize, a continue or a stop has been handled
// since the last drain_wakes(): a wait that watches it wakes also for such a signal that came
// just before the wait began (one that comes during a wait interrupts it anyway), so that the
// screen is drawn again at once. -1 before install_handlers().
int wake_fd();
// Empties the wake pipe, once the wait that watched it has woken.
void drain_wakes();

// Sleeps until the descriptor is ready for the events (poll(2): POLLIN, POLLOUT) or an end
// request arrives. False for the request. Every wait of a host operation that could last goes
// through here or watches end_fd() itself.
bool wait_until_ready(int descriptor, short events);

// Whether the signal was ignored when the process started (and so stays ignored).
bool ignored_at_start(int number);

// Ends the process by the signal that asked for the end, in its default handling, as if the
// run had not caught it; where that signal cannot end it (the first process of a PID
// namespace), by exit status 128 + its number. Does not return.
[[noreturn]] void end_by_request();

}  // namespace hof::signals
