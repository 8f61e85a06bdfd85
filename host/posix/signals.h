// The signals of the run, all in one place.
//
// - Ignored: SIGPIPE and SIGXFSZ (a write to a reader that went away, or beyond the file size
//   limit, fails as a write), SIGINT and SIGQUIT (Ctrl-C is a key; a Ctrl-C that stops a
//   command must not end the run).
// - End requests: SIGTERM, SIGHUP and every other signal whose default action ends a process
//   (SIGUSR1, SIGALRM, SIGXCPU, the real-time signals...). The handler notes the first one and
//   writes a byte to a self-pipe that every wait watches; the main loop ends the run.
// - Stops (SIGTSTP, SIGTTIN, SIGTTOU): the handler gives the terminal back, stops the process,
//   and on SIGCONT takes the terminal again and asks for a redraw.
// - SIGCONT and SIGWINCH ask for a redraw of the whole screen.
// - Crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP): the handler gives the
//   terminal back and lets the signal end the process as it would have.
#pragma once

#include <vector>

namespace hof::signals {

// SIGPIPE and SIGXFSZ ignored. For the parts that write (files, standard output) on their own.
void ignore_write_signals();

// Every disposition of the run, made once; the self-pipe too.
void install_handlers();

// The signals that this process ignores and a program that it starts must get back in their
// default handling (a handled signal goes back to its default at exec by itself).
const std::vector<int>& ignored();

// True once an end request has arrived.
bool end_requested();

// The self-pipe's read end, readable for good once an end request has arrived; -1 before
// install_handlers().
int end_fd();

// Sleeps until the descriptor is ready for the events (poll(2): POLLIN, POLLOUT) or an end
// request arrives. False for the request. Every wait of a host operation that could last goes
// through here or watches end_fd() itself.
bool wait_until_ready(int descriptor, short events);

// True once after SIGWINCH or SIGCONT: the terminal's window may have a new size, or show
// something else than the program drew.
bool take_redraw();

// Ends the process by the signal that asked for the end, in its default handling, as if the
// run had not caught it. Does not return.
[[noreturn]] void end_by_request();

}  // namespace hof::signals
