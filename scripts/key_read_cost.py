#!/usr/bin/env python3
"""Counts what one run of number-demo with one key costs, for two commits side by side.

Usage: scripts/key_read_cost.py [--keep] [--link-flags FLAGS] BASE [OTHER]
BASE and OTHER are commits (OTHER defaults to HEAD) or paths to programs already built. For a
commit, the script clones this repository into a temporary folder, checks the commit out and
builds its `release` preset (Release, linked statically), as CI builds the program it ships.
With --link-flags, both commits are linked with FLAGS instead of their preset's own linker
flags: the flags move the strings and tables the start-up compares, which changes its count by
a few hundred instructions, so two commits whose presets link differently are compared like for
like so.

Each program is run twice on a new pseudo-terminal that is its controlling terminal (the child
leads a new session, so the program is in the terminal's foreground process group), with every
signal at its default action and its five lines going to that terminal. Once the terminal has left canonical mode (the key read
has switched it) and a settling time has passed, `q` is typed; the run must end with status 113.
- under `strace -f`: the system calls before the change to raw mode (the first TCSETS ioctl) and
  in the whole run, and how many of each are rt_sigaction;
- under `valgrind --tool=callgrind`: the instructions of the whole run, from the first one of
  the program's entry to its exit.
It prints both programs' figures and OTHER's instructions as a multiple of BASE's. The counts
of system calls are exact for a given build and kernel; the instruction counts vary by a few
instructions from run to run (the environment's size, the time). This is a measurement, not a
test.
"""

import argparse
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

SETTLE_SECONDS = 0.3  # valgrind runs the program tens of times slower than the processor
PATIENCE_SECONDS = 60.0
REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build(commit, work, link_flags):
    """Builds `commit`'s release preset in a clone under `work`, linked with `link_flags` unless
    None; returns the program's path."""
    source = os.path.join(work, commit.replace("/", "_"))
    subprocess.run(["git", "clone", "--quiet", "--shared", "--no-checkout", REPOSITORY, source],
                   check=True)
    subprocess.run(["git", "-C", source, "checkout", "--quiet", "--detach", commit], check=True)
    configure = ["cmake", "--preset", "release"]
    if link_flags is not None:
        configure.append(f"-DCMAKE_EXE_LINKER_FLAGS={link_flags}")
    for command in (configure, ["cmake", "--build", "--preset", "release"]):
        subprocess.run(command, cwd=source, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(source, "build", "release", "demo", "number-demo")


def run_with_key(argv):
    """Runs `argv` on a new terminal, types q once the terminal is raw; returns the exit status."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            # Python ignores these two, and a child inherits what is ignored: the program must
            # start with every signal at its default, as a shell starts it.
            for signal_number in (signal.SIGPIPE, signal.SIGXFSZ):
                signal.signal(signal_number, signal.SIG_DFL)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)  # exec failed
    shown = b""
    deadline = time.monotonic() + PATIENCE_SECONDS
    try:
        while termios.tcgetattr(master)[3] & termios.ICANON:
            if time.monotonic() > deadline:
                sys.exit(f"{argv} never switched its terminal to raw mode")
            if select.select([master], [], [], 0.001)[0]:
                shown += os.read(master, 1024)
        time.sleep(SETTLE_SECONDS)
        os.write(master, b"q")
        _, wait_status = os.waitpid(pid, 0)
    finally:
        os.close(master)
    return os.waitstatus_to_exitcode(wait_status)


def checked_run(argv, what):
    status = run_with_key(argv)
    if status != 113:
        sys.exit(f"{what} exited with {status} after q, not 113")


CALL = re.compile(r"^(?:\d+ +)?([a-z_0-9]+)\(")


def system_calls(program, work):
    """System calls before raw mode and in all, and the rt_sigaction calls among them."""
    log = os.path.join(work, "strace.log")
    checked_run(["strace", "-f", "-qq", "-o", log, program], program)
    calls = []
    with open(log, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            match = CALL.match(line)
            if match:  # not a signal's delivery (---) or an exit (+++)
                calls.append((match.group(1), line))
    raw = next(i for i, (_, line) in enumerate(calls) if "TCSETS" in line)
    before = calls[:raw]
    return {
        "calls before raw mode": len(before),
        "calls in all": len(calls),
        "rt_sigaction before raw mode": sum(name == "rt_sigaction" for name, _ in before),
        "rt_sigaction in all": sum(name == "rt_sigaction" for name, _ in calls),
    }


def instructions(program, work):
    out = os.path.join(work, "callgrind.out")
    log = os.path.join(work, "callgrind.log")
    checked_run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                 f"--log-file={log}", program], program)
    with open(out, encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("summary:"):
                return int(line.split()[1])
    sys.exit(f"no summary in {out}")


def measure(program, work):
    figures = system_calls(program, work)
    figures["instructions"] = instructions(program, work)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("base")
    parser.add_argument("other", nargs="?", default="HEAD")
    parser.add_argument("--keep", action="store_true",
                        help="keep the clones and each program's strace log and callgrind out file")
    parser.add_argument("--link-flags", metavar="FLAGS",
                        help="link both commits with FLAGS, such as the release preset's own")
    options = parser.parse_args()
    for tool in ("strace", "valgrind", "cmake", "git"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed")
    work = tempfile.mkdtemp(prefix="key_read_cost_")
    try:
        results = []
        for name in (options.base, options.other):
            if os.path.isfile(name):
                label, program = name, os.path.abspath(name)
            else:
                commit = subprocess.run(["git", "-C", REPOSITORY, "rev-parse", "--short", name],
                                        check=True, capture_output=True, text=True).stdout.strip()
                label, program = commit, build(commit, work, options.link_flags)
            logs = os.path.join(work, f"logs{len(results)}")
            os.mkdir(logs)
            results.append((label, measure(program, logs)))
        width = max(len(label) for label, _ in results) + 2
        keys = list(results[0][1])
        print(f"{'':<30}" + "".join(f"{label:>{width}}" for label, _ in results))
        for key in keys:
            print(f"{key:<30}" + "".join(f"{figures[key]:>{width},}" for _, figures in results))
        ratio = results[1][1]["instructions"] / results[0][1]["instructions"]
        print(f"instructions, {results[1][0]} / {results[0][0]}: {ratio:.3f}")
    finally:
        if options.keep:
            print(f"kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
