#!/usr/bin/env python3
"""End-to-end test of the Windows build of number-demo under wine, on a pseudo-terminal.

Usage: wine_smoke_test.py NUMBER_DEMO_EXE WORK_DIR [READ_KEY_TWICE_EXE [READ_INJECTED_KEYS_EXE]]

Runs the program as a user would in a console window: standard output goes to a file, which must
hold the five lines with Windows line endings, and a key typed on the terminal must end the
program with that key's code. With READ_KEY_TWICE_EXE, the driver that calls read_key() twice
and prints each code, a table of keys must give both codes of each key, as on the PC: wine's
console turns the terminal's bytes into key events, and the program's decoder of those events
gives the codes. With READ_INJECTED_KEYS_EXE, the driver that writes key records into its
console's input before it reads, the records Windows documents for presses no terminal can send
through wine (a German layout's Shift+7, Shift with Caps Lock on, a paste) must read as the
characters typed. Run under cmd, a euro sign must give cmd the exit status 8364: Windows keeps
all 32 bits of it. The key viewer beside the program (number-demo-keys.exe) must show each key's
whole line, é, Up, Tab, Shift+Tab and two Escapes, which end it; with its output on the console,
as a user sees it, é as itself, each line's columns where the heading puts them, every row
within 80 columns and hexadecimal digits in one case; and, with print_output_code_page.exe
beside READ_INJECTED_KEYS_EXE, the console's output code page after it as it was before. The
wine prefix is made afresh under WORK_DIR, used with logging off and no display, and removed at
the end, after the wine server it started has been ended.

Two facts of wine's console shape the test. It puts the terminal into raw mode only when the
program first reads the console, so a key is typed only once the terminal's ICANON flag is off,
when the program waits for it: typed earlier, it would meet the terminal's own line editing and
echo instead of the console. And what wine writes to the terminal is its own redrawing of the
console screen, not the program's output, which is why the output is read from the redirected
file.
"""

import contextlib
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import termios
import time

FIVE_LINES = b"2.34\r\n3.21\r\n5.55\r\n-2.34\r\n10.012\r\n"

# The first start of wine creates the prefix, which takes tens of seconds on a slow machine; later
# starts take about a second.
FIRST_START_SECONDS = 240
START_SECONDS = 60
EXIT_SECONDS = 30

# (what is typed, what it stands for, the exit status wine reports)
KEYS = [
    (b"q", "q", 113),
    (b"Q", "Q", 81),
    (b"\x1b[A", "the Up key", 0),  # 0, with its scan code held for a next read
]

# (what is typed, what it stands for, the codes of the PC keyboard BIOS, as the driver prints
# them: a line per call)
TWICE_KEYS = [
    (b"q", "q", [113]),
    (b"\xc3\xa9", "e acute (UTF-8)", [233]),
    (b"\x7f", "Backspace", [8]),
    (b"\t", "Tab", [9]),
    (b"\x1b[Z", "Shift+Tab", [0, 15]),
    (b"\x1b[A", "Up", [0, 72]),
    (b"\x1b[1;5A", "Ctrl+Up", [0, 141]),
    (b"\x1b[3~", "Delete", [0, 83]),
    (b"\x1bOP", "F1", [0, 59]),
    (b"\x1b[15;5~", "Ctrl+F5", [0, 98]),
    (b"\x1b[24~", "F12", [0, 134]),
    (b"\x1bx", "Alt+X", [0, 45]),
    (b"\xf0\x9f\x98\x80", "an emoji (UTF-8; a surrogate pair of key events)", [128512]),
]

# Key records as Windows delivers them, written into the console's input: (what they stand for,
# the records as d|u,virtual key,character,control-key state in hex, the codes read_key() returns
# for them, call after call). The state bits: 0x02 left Alt, 0x10 Shift, 0x20 Num Lock, 0x80 Caps
# Lock.
INJECTED_KEYS = [
    ("German Shift+7, which types /", ["d,37,2f,10", "u,37,2f,10"], [47]),
    ("Shift+Q with Caps Lock on, which types q", ["d,51,71,90", "u,51,71,90"], [113]),
    ("Alt+X, the release of Alt carrying x as wine sends it, then q",
     ["d,12,0,2", "d,58,78,2", "u,58,78,2", "u,12,78,0", "d,51,71,0", "u,51,71,0"], [0, 45, 113]),
    ("Alt with keypad 2, 3, 3, whose release carries e acute",
     ["d,12,0,22", "d,62,0,22", "u,62,0,22", "d,63,0,22", "u,63,0,22", "d,63,0,22", "u,63,0,22",
      "u,12,e9,20"], [233]),
    # A paste, as the console writes each UTF-16 unit of it that is no one byte of the output
    # code page: Alt's press, then its release carrying the unit (EventSynthesis.cpp).
    ("the euro sign pasted under code page 65001", ["d,12,0,2", "u,12,20ac,0"], [8364]),
    ("an emoji pasted, a release of Alt for each half of its pair",
     ["d,12,0,2", "u,12,d83d,0", "d,12,0,2", "u,12,de00,0"], [128512]),
]

# The key viewer: é, Up, Tab, Shift+Tab, then Escape twice, which ends it. Its lines: the codes,
# the key, and the console's record, whose virtual-key codes and control-key state are Windows'
# own (VK_UP 0x26, VK_TAB 0x09, VK_ESCAPE 0x1B; SHIFT_PRESSED 0x10); wine's console gives a
# character from the terminal no key of its own.
VIEWER_KEYS = [b"\xc3\xa9", b"\x1b[A", b"\t", b"\x1b[Z", b"\x1b", b"\x1b"]
VIEWER_LINES = [
    "233      U+00E9 \u00e9                vk 0x0, U+00E9, control keys 0x0",
    "0 72     Up                      vk 0x26, U+0000, control keys 0x0",
    "9        Tab                     vk 0x9, U+0009, control keys 0x0",
    "0 15     Shift+Tab               vk 0x9, U+0009, control keys 0x10",
    "27       Escape                  vk 0x1B, U+0000, control keys 0x0",
    "27       Escape                  vk 0x1B, U+0000, control keys 0x0",
]
# Where the heading puts the third column, "sent as": in characters from the line's start.
SENT_AS_COLUMN = 33
# The width of a console window in older Windows, which every row of the viewer must fit, and the
# wider window it is shown in here, so that a row too long shows whole instead of wrapped.
CONSOLE_COLUMNS = 80
WIDE_WINDOW_COLUMNS = 132
# A code page the console is switched to before the viewer runs, which it must give back: OEM
# Latin-1, not the UTF-8 (65001) the viewer writes in.
CODE_PAGE_BEFORE = 850

# The exit status as cmd sees it, all 32 bits: a euro sign typed gives 8364, not its low 8 bits.
WIDE_KEY = (b"\xe2\x82\xac", "the euro sign", 8364)


def wine_environment(prefix):
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(name, None)  # no window: the console stays on the terminal
    environment.update(
        WINEPREFIX=prefix,
        WINEARCH="win64",
        WINEDEBUG="-all",
        # A new prefix would offer to install Mono and Gecko; the program needs neither.
        WINEDLLOVERRIDES="mscoree,mshtml=",
    )
    return environment


def drain(master, seconds, shown=None):
    """Reads what wine writes to the terminal for up to `seconds`, so that it never blocks on a
    full terminal buffer, and appends it to `shown` if given; returns False once the terminal
    has closed."""
    ready, _, _ = select.select([master], [], [], seconds)
    if not ready:
        return True
    try:
        written = os.read(master, 4096)
    except OSError:  # EIO: every process has closed the terminal
        return False
    if shown is not None:
        shown.append(written)
    return len(written) > 0


def take_terminal():
    """Makes the child a session leader whose controlling terminal is its standard input."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def windows_path(path):
    """The path as a Windows program under wine names it, on wine's drive Z: (the root)."""
    return "Z:" + path.replace("/", "\\")


@contextlib.contextmanager
def on_new_terminal(command, environment, output_path, output_to_terminal=False, columns=None):
    """Starts `command` (a Windows program and its arguments) under wine on a new pseudo-terminal
    that is its controlling terminal, standard input and standard error; its standard output goes
    to the file at `output_path`, or with `output_to_terminal` to the terminal. With `columns`,
    the terminal is that wide, and so is wine's console window (80 columns otherwise). Yields
    the process and the terminal's master side; at the end, kills the process if it still runs."""
    master, slave = pty.openpty()
    if columns is not None:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, columns, 0, 0))
    with open(output_path, "wb") as output:
        process = subprocess.Popen(
            ["wine", *command], stdin=slave, stdout=slave if output_to_terminal else output,
            stderr=slave, env=environment, preexec_fn=take_terminal,
            cwd=os.path.dirname(output_path))
    os.close(slave)
    try:
        yield process, master
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)


def run_with_key(command, environment, output_path, key, start_seconds, shown=None, columns=None):
    """Starts `command` on a new pseudo-terminal, `columns` wide if given, types `key` once it
    waits, and returns its exit status, or a description of what went wrong. With `shown`, a
    list, the program's output goes to the console, and what wine writes to the terminal is
    appended to it; otherwise the output goes to the file."""
    started = time.monotonic()
    with on_new_terminal(command, environment, output_path, shown is not None,
                         columns) as (process, master):
        deadline = started + start_seconds
        while termios.tcgetattr(master)[3] & termios.ICANON:
            if process.poll() is not None:
                return f"ended with {process.returncode} before it read the console"
            if time.monotonic() > deadline:
                return f"did not read the console within {start_seconds} s"
            drain(master, 0.05, shown)
        waited = time.monotonic() - started
        # A list of keys is typed a key at a time, each after the one before has been read.
        for index, piece in enumerate(key if isinstance(key, list) else [key]):
            if index > 0:
                drain(master, 0.5, shown)
            os.write(master, piece)
        deadline = time.monotonic() + EXIT_SECONDS
        while process.poll() is None:
            if time.monotonic() > deadline:
                return f"did not end within {EXIT_SECONDS} s of the key"
            if not drain(master, 0.05, shown):
                time.sleep(0.05)  # the terminal has closed; the process is ending
        print(f"  waited for a key after {waited:.1f} s, "
              f"ended {time.monotonic() - started:.1f} s after the start")
        return process.returncode


def run_to_end(command, environment, output_path, start_seconds):
    """Starts `command` on a new pseudo-terminal, types nothing, and returns its exit status once
    it ends, or a description of what went wrong."""
    with on_new_terminal(command, environment, output_path) as (process, master):
        deadline = time.monotonic() + start_seconds + EXIT_SECONDS
        while process.poll() is None:
            if time.monotonic() > deadline:
                return f"did not end within {start_seconds + EXIT_SECONDS} s"
            if not drain(master, 0.05):
                time.sleep(0.05)
        return process.returncode


def run_without_terminal(exe, environment, output_path):
    """Starts the program with no terminal at all: wine gives it no console."""
    with open(output_path, "wb") as output:
        process = subprocess.run(
            ["wine", exe], stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.DEVNULL,
            env=environment, start_new_session=True, timeout=START_SECONDS, check=False)
    return process.returncode


def report(what, failures):
    """Prints one line for a check, and its failures beneath it; returns whether it passed."""
    print(("FAIL " if failures else "ok   ") + what + "".join("\n  " + f for f in failures))
    return not failures


def check(what, status, expected_status, output_path, expected=FIVE_LINES):
    """Checks the exit status and that the output file holds `expected`, the five lines unless
    given."""
    with open(output_path, "rb") as output:
        printed = output.read()
    failures = []
    if status != expected_status:
        failures.append(f"exit status {status!r}, expected {expected_status}")
    if printed != expected:
        failures.append(f"printed {printed!r}, expected {expected!r}")
    return report(what, failures)


def check_viewer(what, status, output_path):
    with open(output_path, "rb") as output:
        lines = output.read().decode("utf-8", "replace").split("\r\n")[2:]  # after the heading
    failures = []
    if status != 0:
        failures.append(f"exit status {status!r}, expected 0")
    if lines != VIEWER_LINES + [""]:
        failures.append(f"showed {lines!r}, expected {VIEWER_LINES!r}")
    return report(what, failures)


def screen_lines(shown):
    """The lines of text that wine's redrawing of the console wrote to the terminal: a run of
    blanks is drawn as erase-to-end and a step right, and the other control sequences (cursor
    shown and hidden, moves) draw nothing."""
    text = b"".join(shown).replace(b"\x1b[K\x1b[1C", b" ")
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", text).decode("utf-8", "replace")
    return [line.strip("\r") for line in text.split("\n")]


def check_viewer_on_console(what, status, shown):
    lines = screen_lines(shown)
    failures = []
    if status != 0:
        failures.append(f"exit status {status!r}, expected 0")
    for expected in VIEWER_LINES[:3]:
        start = expected[:SENT_AS_COLUMN]
        line = next((line for line in lines if line.startswith(start)), None)
        if line is None:
            failures.append(f"no line starting {start!r} in {lines!r}")
        elif line.find("vk ") != SENT_AS_COLUMN:
            failures.append(f"{line!r}: its record is not in column {SENT_AS_COLUMN}")
    failures += [f"{line!r} is {len(line)} columns wide, more than {CONSOLE_COLUMNS}"
                 for line in lines if len(line) > CONSOLE_COLUMNS]
    # Hexadecimal digits, as U+ code points and 0x numbers: their letters in one case.
    letters = "".join(re.findall(r"(?:U\+|0x)([0-9A-Fa-f]+)", "\n".join(lines)))
    if re.search("[a-f]", letters) and re.search("[A-F]", letters):
        failures.append(f"hexadecimal digits in both cases in {lines!r}")
    return report(what, failures)


def check_code_page_given_back(what, status, shown):
    """Checks the output code page that print_output_code_page showed before the viewer and after
    it, in the console window."""
    pages = [line for line in screen_lines(shown) if line.startswith("output code page")]
    expected = [f"output code page {CODE_PAGE_BEFORE}"] * 2
    failures = []
    if status != 0:
        failures.append(f"exit status {status!r}, expected 0")
    if pages != expected:
        failures.append(f"showed {pages!r}, expected {expected!r}")
    return report(what, failures)


def check_status_in_cmd(what, status, expected_status, output_path):
    with open(output_path, "rb") as output:
        printed = output.read()
    expected = FIVE_LINES + b"%d\r\n" % expected_status
    failures = []
    if not isinstance(status, int):
        failures.append(status)  # cmd's own status is its last command's: wine keeps 8 bits
    if printed != expected:
        failures.append(f"printed {printed!r}, expected {expected!r}")
    return report(what, failures)


def check_codes(what, status, expected_codes, output_path):
    """Checks that a test driver printed `expected_codes`, a line each, and ended with 0."""
    return check(what, status, 0, output_path,
                 b"".join(b"%d\r\n" % code for code in expected_codes))


def main():
    if len(sys.argv) not in (3, 4, 5):
        sys.exit(__doc__.split("\n\n")[1])
    exe = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2])
    driver = os.path.abspath(sys.argv[3]) if len(sys.argv) >= 4 else None
    injector = os.path.abspath(sys.argv[4]) if len(sys.argv) == 5 else None
    prefix = os.path.join(work, "wineprefix")
    output_path = os.path.join(work, "stdout.txt")
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    environment = wine_environment(prefix)
    passed = True
    try:
        start_seconds = FIRST_START_SECONDS
        for key, name, expected_status in KEYS:
            status = run_with_key([exe], environment, output_path, key, start_seconds)
            start_seconds = START_SECONDS
            passed &= check(f"{name} ends the program with {expected_status}", status,
                            expected_status, output_path)
        # cmd's delayed expansion (!ERRORLEVEL!) reads the status after the program has ended.
        key, name, expected_status = WIDE_KEY
        command = ["cmd", "/v:on", "/c", windows_path(exe) + " & echo !ERRORLEVEL!"]
        status = run_with_key(command, environment, output_path, key, START_SECONDS)
        passed &= check_status_in_cmd(f"{name} gives cmd the status {expected_status}", status,
                                      expected_status, output_path)
        viewer = os.path.join(os.path.dirname(exe), "number-demo-keys.exe")
        status = run_with_key([viewer], environment, output_path, VIEWER_KEYS, START_SECONDS)
        passed &= check_viewer("the key viewer shows each key's line and ends after two Escapes",
                               status, output_path)
        shown = []
        status = run_with_key([viewer], environment, output_path, VIEWER_KEYS, START_SECONDS,
                              shown, WIDE_WINDOW_COLUMNS)
        passed &= check_viewer_on_console(
            "on the console the key viewer shows \u00e9 as itself, its columns in place, rows of "
            f"at most {CONSOLE_COLUMNS} columns and hexadecimal digits in one case", status, shown)
        if injector:
            # chcp sets both code pages of the console; cmd's status is the last program's.
            code_page = windows_path(os.path.join(os.path.dirname(injector),
                                                  "print_output_code_page.exe"))
            shown = []
            command = ["cmd", "/c", f"chcp {CODE_PAGE_BEFORE} & {code_page} & "
                       f"{windows_path(viewer)} & {code_page}"]
            status = run_with_key(command, environment, output_path, VIEWER_KEYS, START_SECONDS,
                                  shown)
            passed &= check_code_page_given_back(
                "the key viewer gives the console its output code page back at its end", status,
                shown)
        # -1: there is no console to read; wine, like a POSIX parent, keeps the low 8 bits.
        status = run_without_terminal(exe, environment, output_path)
        passed &= check("with no console the program ends at once with -1 (255)", status, 255,
                        output_path)
        for key, name, codes in TWICE_KEYS if driver else []:
            status = run_with_key([driver], environment, output_path, key, START_SECONDS)
            passed &= check_codes(f"{name} reads as {', '.join(map(str, codes))}", status, codes,
                                  output_path)
        for name, records, codes in INJECTED_KEYS if injector else []:
            command = [injector, str(len(codes)), *records]
            status = run_to_end(command, environment, output_path, START_SECONDS)
            passed &= check_codes(f"{name} reads as {', '.join(map(str, codes))}", status, codes,
                                  output_path)
    finally:
        subprocess.run(["wineserver", "-k"], env=environment, check=False)
        subprocess.run(["wineserver", "-w"], env=environment, check=False, timeout=EXIT_SECONDS)
        shutil.rmtree(prefix, ignore_errors=True)
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
