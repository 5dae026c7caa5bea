#!/usr/bin/env python3
"""Times number-demo's start-up to raw mode against the smallest program that does as much.

Usage: scripts/startup_ratio.py [--rounds N] [PROGRAM [REFERENCE]]
The defaults are the `bench` preset's builds (cmake --preset bench && cmake --build --preset
bench): the program and bench/raw_startup_reference.cpp, which prints the same five lines through
std::cout and reads a key with termios, both linked statically.

Each round runs both programs, in an order that alternates from round to round, so that a change
of the machine's load falls on both. Each is spawned on a new pseudo-terminal that becomes its
controlling terminal (it leads a new session), with every signal at its default and its lines
going to that terminal, pinned to one processor, while this script, pinned to another, reads the
terminal's mode without pausing. Its start-up is the time from just before the spawn to the first
reading that shows canonical mode off: the program has switched the terminal for its key read.
Then q is typed and the program must exit with 113. The script prints each program's median and
quartiles, and the ratio of the medians with the quartiles of the rounds' own ratios (program /
reference in one round), which say how far one round's ratio may fall from it. The spawn itself,
which any program pays, is in both times. This is a measurement, not a test.
"""

import argparse
import os
import pty
import signal
import statistics
import sys
import termios
import time

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Every signal back at its default in the program, as a shell starts it: Python ignores SIGPIPE
# and SIGXFSZ, which a child would inherit.
DEFAULT_SIGNALS = [s for s in signal.valid_signals() if s not in (signal.SIGKILL, signal.SIGSTOP)]
PATIENCE_NS = 10_000_000_000


def start_up_ns(program, processors):
    """Spawns `program` on a new terminal; returns the nanoseconds until the terminal is raw."""
    master, slave = pty.openpty()
    slave_name = os.ttyname(slave)
    os.close(slave)
    program_processor, watching_processor = processors
    os.sched_setaffinity(0, {program_processor})  # inherited by the program
    started = time.perf_counter_ns()
    pid = os.posix_spawn(
        program, [program], os.environ,
        # A session leader without a terminal takes the first one it opens as its own.
        file_actions=[(os.POSIX_SPAWN_OPEN, 0, slave_name, os.O_RDWR, 0),
                      (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2),
                      (os.POSIX_SPAWN_CLOSE, master)],
        setsid=True, setsigmask=[], setsigdef=DEFAULT_SIGNALS)
    os.sched_setaffinity(0, {watching_processor})
    try:
        while termios.tcgetattr(master)[3] & termios.ICANON:
            if time.perf_counter_ns() - started > PATIENCE_NS:
                sys.exit(f"{program} never switched its terminal to raw mode")
        raw = time.perf_counter_ns()
        os.write(master, b"q")
        _, wait_status = os.waitpid(pid, 0)
    finally:
        os.close(master)
    status = os.waitstatus_to_exitcode(wait_status)
    if status != 113:
        sys.exit(f"{program} exited with {status} after q, not 113")
    return raw - started


def quartiles(values):
    first, median, third = statistics.quantiles(values, n=4)
    return first, median, third


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("program", nargs="?",
                        default=os.path.join(REPOSITORY, "build/bench/demo/number-demo"))
    parser.add_argument("reference", nargs="?", default=os.path.join(
        REPOSITORY, "build/bench/bench/raw_startup_reference"))
    parser.add_argument("--rounds", type=int, default=200)
    options = parser.parse_args()
    available = sorted(os.sched_getaffinity(0))
    if len(available) < 2:
        sys.exit("two processors are needed: one for the program, one for watching it")
    processors = available[:2]
    programs = [os.path.abspath(options.program), os.path.abspath(options.reference)]
    times = {program: [] for program in programs}
    ratios = []
    for round_number in range(options.rounds):
        order = programs if round_number % 2 == 0 else list(reversed(programs))
        this_round = {program: start_up_ns(program, processors) for program in order}
        for program, nanoseconds in this_round.items():
            times[program].append(nanoseconds)
        ratios.append(this_round[programs[0]] / this_round[programs[1]])
    os.sched_setaffinity(0, available)
    print(f"{options.rounds} rounds, interleaved, on processors {processors[0]} (program) and "
          f"{processors[1]} (watching)")
    print(f"{'us to raw mode':<60}{'q1':>9}{'median':>9}{'q3':>9}")
    for program in programs:
        first, median, third = quartiles([t / 1000 for t in times[program]])
        print(f"{os.path.relpath(program):<60}{first:>9.1f}{median:>9.1f}{third:>9.1f}")
    ratio = statistics.median(times[programs[0]]) / statistics.median(times[programs[1]])
    first, _, third = quartiles(ratios)
    print(f"ratio of the medians, program / reference: {ratio:.3f} "
          f"(rounds' ratios, quartiles: {first:.3f} to {third:.3f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
