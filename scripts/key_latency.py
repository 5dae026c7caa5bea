#!/usr/bin/env python3
"""Measures how soon number-demo ends after a key reaches its terminal.

Usage: scripts/key_latency.py [--runs N] [--escape-runs N] [PROGRAM]
PROGRAM defaults to the `release` preset's build, build/release/demo/number-demo.

Each run starts the program on a new pseudo-terminal that is its controlling terminal (so its
/dev/tty is that terminal), with standard output to /dev/null, and waits until the terminal has
left canonical mode: the program has switched it for its key read. After a further settling time,
so that it is certainly blocked in its wait, one key is written to the terminal and the time is
taken from that write to the moment the program's exit has been reaped (waitpid).

A bare process exit is measured the same way: `head -c 1`, which exits as soon as one byte has
arrived, blocked reading the same kind of terminal (put in raw mode before it starts, so that the
byte is not held for a line). Its write-to-reaped time is the cost of waking a process, exiting
and reaping it, which no program can avoid; the program's time above it is what reading,
decoding, restoring the terminal and its own exit path add. Goals: an ordinary key under 2 ms
above the bare exit; Escape alone, which the decoder tells from the start of a sequence only by a
40 ms wait for a next byte, within 40 ms + 2 ms above it. The figures depend on the machine and
its load; this is a measurement, not a test.
"""

import argparse
import os
import pty
import statistics
import sys
import termios
import time
import tty

SETTLE_SECONDS = 0.02
ESCAPE_WAIT_MS = 40.0


def start_on_terminal(argv, raw_before_start):
    """Forks `argv` onto a new pseudo-terminal; returns its pid and the terminal's master side."""
    pid, master = pty.fork()  # the child is a session leader with the terminal as its own
    if pid == 0:
        try:
            if raw_before_start:
                tty.setraw(0)
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)  # exec failed
    return pid, master


def wait_until(condition, what):
    deadline = time.monotonic() + 5.0
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(f"timed out waiting until {what}")
        time.sleep(0.0002)


def canonical_mode_is_off(master):
    return not termios.tcgetattr(master)[3] & termios.ICANON


def is_sleeping_in(pid, command):
    """Whether process `pid` runs `command` (it has exec'd) and is asleep."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            fields = stat.read()
    except OSError:
        return False
    name = fields[fields.index("(") + 1:fields.rindex(")")]
    state = fields[fields.rindex(")") + 2]
    return name == os.path.basename(command)[:15] and state == "S"


def time_key_to_exit(argv, key, expected_status, raw_before_start, ready):
    """Milliseconds from writing `key` to the terminal to reaping the program's exit."""
    pid, master = start_on_terminal(argv, raw_before_start)
    try:
        wait_until(lambda: ready(pid, master), f"{argv[0]} waits for a key")
        time.sleep(SETTLE_SECONDS)
        start = time.perf_counter_ns()
        os.write(master, key)
        _, wait_status = os.waitpid(pid, 0)
        elapsed = time.perf_counter_ns() - start
    finally:
        os.close(master)
    status = os.waitstatus_to_exitcode(wait_status)
    if status != expected_status:
        sys.exit(f"{argv[0]} exited with {status} after {key!r}, not {expected_status}")
    return elapsed / 1e6


def measure(label, runs, *arguments):
    times = [time_key_to_exit(*arguments) for _ in range(runs)]
    return label, statistics.median(times), max(times), runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("program", nargs="?", default="build/release/demo/number-demo")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--escape-runs", type=int, default=50)
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    head = "/usr/bin/head"

    def program_ready(_pid, master):
        return canonical_mode_is_off(master)

    def head_ready(pid, _master):
        return is_sleeping_in(pid, head)

    bare = measure("bare exit (head -c 1)", options.runs, [head, "-c", "1"], b"q", 0, True,
                   head_ready)
    ordinary = measure("number-demo, key q", options.runs, [program], b"q", 113, False,
                       program_ready)
    escape = measure("number-demo, Escape alone", options.escape_runs, [program], b"\x1b", 27,
                     False, program_ready)

    print(f"{program}; milliseconds from writing the key to reaping the exit")
    print(f"{'':<28}{'runs':>6}{'median':>10}{'max':>10}{'median above bare':>20}")
    for label, median, maximum, runs in (bare, ordinary, escape):
        above = f"{median - bare[1]:.3f}" if label != bare[0] else ""
        print(f"{label:<28}{runs:>6}{median:>10.3f}{maximum:>10.3f}{above:>20}")
    ordinary_met = ordinary[1] - bare[1] < 2.0
    escape_met = escape[1] - bare[1] <= ESCAPE_WAIT_MS + 2.0
    print(f"goal, key under 2 ms above bare: {'met' if ordinary_met else 'NOT met'}; "
          f"Escape within {ESCAPE_WAIT_MS:.0f} + 2 ms above bare: "
          f"{'met' if escape_met else 'NOT met'}")
    return 0 if ordinary_met and escape_met else 1


if __name__ == "__main__":
    sys.exit(main())
