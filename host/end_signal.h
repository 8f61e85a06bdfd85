// The request to end the run: SIGTERM or SIGHUP, noted by a handler that only sets a flag and
// writes one byte to a self-pipe. The system state puts the handler in place; the keyboard and
// the process starter watch the pipe's read end, so a request wakes any wait at once.
#pragma once

namespace hof::end_signal {

// Puts the handler in place for SIGTERM and SIGHUP, making the self-pipe on the first call.
void install();

// True once SIGTERM or SIGHUP has arrived.
bool requested();

// The signal that asked for the end (SIGTERM or SIGHUP), 0 before any.
int signal_number();

// The self-pipe's read end, readable once a request has arrived; -1 before install().
int wake_fd();

}  // namespace hof::end_signal
