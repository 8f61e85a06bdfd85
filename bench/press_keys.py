#!/usr/bin/env python3
"""Runs a command in a pseudo-terminal and presses ENTER every 0.2 seconds until it ends, which
answers each of hofrepair's key waits within 0.2 seconds of its start.

Usage: press_keys.py COMMAND [ARG...]
Exits with the command's exit status. Gives up after ten minutes.
"""
import os
import pty
import select
import sys
import time

PRESS_EVERY = 0.2


def main() -> int:
    command = sys.argv[1:]
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    next_press = time.monotonic() + PRESS_EVERY
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], PRESS_EVERY / 4)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
        if time.monotonic() >= next_press:
            os.write(master, b"\r")
            next_press += PRESS_EVERY
    else:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
