// The signals of the run, all in one place: which ones are ignored, which ones ask for the end
// of the run, and the self-pipe that wakes every wait when such a request arrives. The handler
// only sets a flag and writes one byte to the pipe; the waits of the keyboard and the process
// starter watch the pipe's read end, and the main loop does the work.
#pragma once

#include <vector>

namespace hof::signals {

// SIGPIPE and SIGXFSZ ignored, so that a write to a reader that went away, or beyond the file
// size limit, fails as a write instead of ending the process.
void ignore_write_signals();

// The run's dispositions: those of ignore_write_signals, SIGINT and SIGQUIT ignored (Ctrl-C is
// a key, and a Ctrl-C that stops a command must not end the run), and SIGTERM and SIGHUP noted
// as requests to end the run. Makes the self-pipe on the first call.
void take_over();

// The signals that this process ignores and a program that it starts must get back in their
// default handling (a handled signal goes back to its default at exec by itself).
const std::vector<int>& ignored();

// True once SIGTERM or SIGHUP has arrived.
bool end_requested();

// The self-pipe's read end, readable once a request has arrived; -1 before take_over().
int wake_fd();

}  // namespace hof::signals
