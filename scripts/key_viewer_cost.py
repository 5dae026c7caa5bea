#!/usr/bin/env python3
"""Measures what the key viewer costs a key, beside `showkey -a` on the same kind of terminal.

Usage: scripts/key_viewer_cost.py [--rounds N] [VIEWER]
VIEWER defaults to the `release` preset's build/release/demo/number-demo-keys; `showkey` comes
from the kbd package. Each program is spawned on a new pseudo-terminal that is its controlling
terminal and its standard input, output and error (showkey reads standard input), and its end is
typed once it has shown what it was given: two Escapes for the viewer, Ctrl+D for showkey.

- System calls a key: each program runs under `strace -f`, once given no key and once given 100,
  each written on its own 2 ms after the one before; the difference of the two counts over 100.
- A burst: 100 keys written at once, and the time from the write until the terminal has shown the
  last key's line, round after round, the two programs in turns; the median and quartiles of each,
  and the ratio of the medians.
This is a measurement, not a test.
"""

import argparse
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import termios
import time

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Every signal back at its default in the program, as a shell starts it: Python ignores SIGPIPE
# and SIGXFSZ, which a child would inherit.
DEFAULT_SIGNALS = [s for s in signal.valid_signals() if s not in (signal.SIGKILL, signal.SIGSTOP)]
KEYS = b"abcdefghijklmnopqrstuvwxyz0123456789" * 3
BURST = KEYS[:100]
PATIENCE = 10.0


class Program:
    """A program that shows a line for each key, and the keys that end it."""

    def __init__(self, name, argv, end):
        self.name, self.argv, self.end = name, argv, end


def spawn(argv):
    master, slave = pty.openpty()
    slave_name = os.ttyname(slave)
    os.close(slave)
    pid = os.posix_spawnp(
        argv[0], argv, os.environ,
        file_actions=[(os.POSIX_SPAWN_OPEN, 0, slave_name, os.O_RDWR, 0),
                      (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2),
                      (os.POSIX_SPAWN_CLOSE, master)],
        setsid=True, setsigmask=[], setsigdef=DEFAULT_SIGNALS)
    deadline = time.monotonic() + PATIENCE
    while termios.tcgetattr(master)[3] & termios.ICANON:
        if time.monotonic() > deadline:
            sys.exit(f"{argv} never switched its terminal to raw mode")
        time.sleep(0.001)
    time.sleep(0.05)  # for the heading, written around the switch
    return pid, master


def read_until(master, count, shown=b""):
    """Reads the terminal until it has shown `count` more line ends; returns what it showed."""
    deadline = time.monotonic() + PATIENCE
    seen = 0
    while seen < count:
        if time.monotonic() > deadline:
            sys.exit(f"only {seen} of {count} lines were shown")
        if select.select([master], [], [], 0.1)[0]:
            chunk = os.read(master, 65536)
            seen += chunk.count(b"\n")
            shown += chunk
    return shown


def finish(program, pid, master):
    os.write(master, program.end)
    deadline = time.monotonic() + PATIENCE
    while True:
        if select.select([master], [], [], 0.05)[0]:
            try:
                os.read(master, 65536)
            except OSError:
                pass
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            sys.exit(f"{program.name} did not end")
    os.close(master)


def drain(master):
    while select.select([master], [], [], 0.05)[0]:
        os.read(master, 65536)


def calls_a_key(program, work):
    counts = []
    for keys in (b"", KEYS[:100]):
        log = os.path.join(work, "strace.log")
        pid, master = spawn(["strace", "-f", "-qq", "-o", log] + program.argv)
        time.sleep(0.2)  # strace's start
        drain(master)
        for key in keys:
            os.write(master, bytes([key]))
            read_until(master, 1)
            time.sleep(0.002)
        finish(program, pid, master)
        with open(log, encoding="utf-8", errors="replace") as lines:
            counts.append(sum(1 for line in lines if "(" in line.split(" ", 1)[-1][:40]
                              and not line.split(" ", 1)[-1].startswith(("---", "+++"))))
    return (counts[1] - counts[0]) / 100


def burst_seconds(program):
    pid, master = spawn(program.argv)
    drain(master)
    started = time.perf_counter()
    os.write(master, BURST)
    read_until(master, len(BURST))
    elapsed = time.perf_counter() - started
    finish(program, pid, master)
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("viewer", nargs="?", default=os.path.join(
        REPOSITORY, "build/release/demo/number-demo-keys"))
    parser.add_argument("--rounds", type=int, default=50)
    options = parser.parse_args()
    for tool in ("strace", "showkey"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed")
    programs = [Program("number-demo-keys", [os.path.abspath(options.viewer)], b"\x1b\x1b"),
                Program("showkey -a", ["showkey", "-a"], b"\x04")]
    work = tempfile.mkdtemp(prefix="key_viewer_cost_")
    try:
        per_key = {p.name: calls_a_key(p, work) for p in programs}
    finally:
        shutil.rmtree(work, ignore_errors=True)
    times = {p.name: [] for p in programs}
    for round_number in range(options.rounds):
        for program in programs if round_number % 2 == 0 else reversed(programs):
            times[program.name].append(burst_seconds(program))
    print(f"{'':<20}{'calls a key':>12}{'burst of 100 keys, ms: q1':>28}{'median':>9}{'q3':>9}")
    for program in programs:
        first, median, third = statistics.quantiles([t * 1000 for t in times[program.name]], n=4)
        print(f"{program.name:<20}{per_key[program.name]:>12.2f}{first:>28.2f}{median:>9.2f}"
              f"{third:>9.2f}")
    ratio = statistics.median(times[programs[0].name]) / statistics.median(times[programs[1].name])
    print(f"burst, number-demo-keys / showkey -a (medians, {options.rounds} rounds): {ratio:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
