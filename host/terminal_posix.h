// The controlling terminal (/dev/tty), opened once for the whole process: the display draws on
// it, the keyboard watches its input queue, and the system state sets its modes.
#pragma once

namespace hof::terminal {

// The terminal's descriptor, opened at the first call; -1 when the process has no terminal.
int fd();

}  // namespace hof::terminal
