#!/usr/bin/env python3
"""Runs a command in a pseudo-terminal and presses ENTER at each of hofrepair's prompts.

Usage: press_keys.py STATS_FILE COMMAND [ARG...]
Writes "WALL_SECONDS CPU_SECONDS PEAK_KB" of the command (its own process and the processes it
waited for) to STATS_FILE and exits with the command's exit status. Gives up after ten minutes.
"""
import os
import pty
import select
import sys
import time

PROMPTS = [b"Press ENTER to continue", b"Press ENTER to Continue...."]


def main() -> int:
    stats_file, command = sys.argv[1], sys.argv[2:]
    started = time.monotonic()
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    seen = b""
    pressed = 0
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen = (seen + chunk)[-4096:]
        if pressed < len(PROMPTS) and PROMPTS[pressed] in seen:
            time.sleep(0.05)
            os.write(master, b"\r")
            pressed += 1
            seen = b""
    else:
        os.kill(pid, 9)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - started
    with open(stats_file, "w") as out:
        out.write(f"{wall:.3f} {usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss}\n")
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
