#!/usr/bin/env python3
"""Presses real keys in real terminal emulators and checks what demo::read_key() makes of them.

Usage: emulator_test.py [--record] [--emulator NAME]... [--key NAME]... READ_KEY_TWICE

READ_KEY_TWICE is the built read_key_twice driver: it reads one key with read_key(), and a second
time when the first code is 0, and prints each code on a line of its own.

Each emulator runs on an X server of its own (Xvfb, on a display number it picks itself), with a
C.UTF-8 locale, a fixed Xft font, an empty home directory and its resources given on the command
line, so that nothing of the surrounding desktop or user settings takes part. Inside the emulator
runs this same script in its inner mode, which talks to the outer one over a Unix socket. For each
key the inner side reads `stty -g`, starts the driver, waits until the driver has switched the
terminal out of canonical mode and says it is ready; the outer side then presses the key with
`xdotool key` (XTEST, into the focused window, no window manager needed), so that the emulator
itself turns the key into the bytes it sends. The inner side collects the driver's output, reads
`stty -g` again, then reads, raw and for a short while, whatever the driver left unread in the
terminal, and reports all of it. Before that, the same key is pressed once into a plain raw read,
which records the bytes the emulator sent.

Each case is one of:
  pass                 the codes are the PC keyboard BIOS codes for the key, the mode is back as it
                       was and nothing is left unread;
  FAIL                 anything else, except:
  not-distinguishable  the emulator sends the same bytes as another key, or nothing at all, as
                       its own documentation says (the "indistinct" table of each emulator); the
                       reader cannot know the key, so the case counts neither way, but the reader
                       must still return the code of the key it cannot be told from (or keep
                       waiting, when nothing was sent) and leave the terminal as it was.

Prints one line per emulator and key, then a summary, and exits 1 if any case failed. With
--record it only prints the bytes each emulator sends for each key, and does not run the driver.

The emulators: xterm with its default 8-bit Meta, xterm with metaSendsEscape, st, rxvt-unicode,
VTE (in lxterminal), konsole, kitty in its legacy mode and with its keyboard protocol switched
on, alacritty, and GNU screen and tmux (with no settings of their own) running inside xterm with
metaSendsEscape. They run at the same time, each on its own display.
"""

import argparse
import concurrent.futures
import json
import os
import select
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time
import tty

FONT = "DejaVu Sans Mono"
FONT_PIXELS = 14
LOCALE = "C.UTF-8"

# How long the inner side waits: for a key's first byte to arrive, for more bytes of the same key
# (emulators send a key in one write, tmux too once it has decided what the key is), for the
# driver to return (tmux holds a lone Escape for its escape-time, 500 ms by default), and for
# the driver to switch the terminal's mode.
FIRST_BYTE_SECONDS = 3.0
QUIET_SECONDS = 0.15
DRIVER_SECONDS = 3.0
RAW_MODE_SECONDS = 5.0
# How long the outer side waits for an emulator to start and for each answer of the inner side.
START_SECONDS = 30.0
ANSWER_SECONDS = 15.0

# (name, xdotool key, expected codes): the PC keyboard BIOS codes (INT 16h, enhanced keyboard),
# a character as its code point and None for the second call, a key without a character as 0 and
# its scan code. Shift with a grey cursor key gives the plain key's code; Alt ranks before Ctrl
# and Shift, so Ctrl+Alt+a and Alt+Shift+1 are Alt+a and Alt+1.
KEYS = [
    ("a", "a", (97, None)),
    ("Shift+a", "shift+a", (65, None)),
    ("Ctrl+a", "ctrl+a", (1, None)),
    ("Ctrl+c", "ctrl+c", (3, None)),
    ("eacute", "eacute", (233, None)),
    ("Enter", "Return", (13, None)),
    ("Escape", "Escape", (27, None)),
    ("Backspace", "BackSpace", (8, None)),
    ("Tab", "Tab", (9, None)),
    ("Shift+Tab", "shift+Tab", (0, 15)),
    ("Up", "Up", (0, 72)),
    ("Down", "Down", (0, 80)),
    ("Left", "Left", (0, 75)),
    ("Right", "Right", (0, 77)),
    ("Insert", "Insert", (0, 82)),
    ("Delete", "Delete", (0, 83)),
    ("Home", "Home", (0, 71)),
    ("End", "End", (0, 79)),
    ("PgUp", "Prior", (0, 73)),
    ("PgDn", "Next", (0, 81)),
    *((f"F{n}", f"F{n}", (0, 58 + n)) for n in range(1, 11)),
    ("F11", "F11", (0, 133)),
    ("F12", "F12", (0, 134)),
    ("Shift+F1", "shift+F1", (0, 84)),
    ("Ctrl+F1", "ctrl+F1", (0, 94)),
    ("Alt+F1", "alt+F1", (0, 104)),
    ("Shift+F5", "shift+F5", (0, 88)),
    ("Ctrl+F5", "ctrl+F5", (0, 98)),
    ("Alt+F5", "alt+F5", (0, 108)),
    ("Shift+Up", "shift+Up", (0, 72)),
    ("Ctrl+Up", "ctrl+Up", (0, 141)),
    ("Alt+Up", "alt+Up", (0, 152)),
    ("Ctrl+Left", "ctrl+Left", (0, 115)),
    ("Ctrl+Right", "ctrl+Right", (0, 116)),
    ("Ctrl+Home", "ctrl+Home", (0, 119)),
    ("Ctrl+End", "ctrl+End", (0, 117)),
    ("Ctrl+Delete", "ctrl+Delete", (0, 147)),
    ("Alt+a", "alt+a", (0, 30)),
    ("Alt+q", "alt+q", (0, 16)),
    ("Ctrl+Alt+a", "ctrl+alt+a", (0, 30)),
    ("Alt+1", "alt+1", (0, 120)),
    ("Alt+Shift+1", "alt+shift+1", (0, 120)),
    ("Alt+Backspace", "alt+BackSpace", (0, 14)),
]

XTERM = [
    "xterm",
    "-u8",
    "-fa",
    FONT,
    "-fs",
    str(FONT_PIXELS * 3 // 4),
    "-geometry",
    "80x24",
]
# kitty with no settings file, the user's or any other, and none of its own shortcuts.
KITTY = [
    "kitty",
    "--config=NONE",
    "-o",
    f"font_family={FONT}",
    "-o",
    f"font_size={FONT_PIXELS * 3 // 4}",
    "-o",
    "clear_all_shortcuts=yes",
]
# xterm's own defaults, stated so that no resource database can change them.
XTERM_8BIT_META = ["-xrm", "*eightBitInput: true", "-xrm", "*metaSendsEscape: false"]
XTERM_ESC_META = ["-xrm", "*metaSendsEscape: true"]

# Per emulator: how to start it around a command, and the keys it cannot tell from another one,
# each with why and what the reader must then return: the code of the key with fewer modifiers
# whose bytes it shares, or None for a key that sends nothing.
EMULATORS = {
    "xterm": {
        "command": lambda title, inner: XTERM + XTERM_8BIT_META + ["-T", title, "-e", *inner],
        # man xterm, eightBitInput: "Meta characters (a single-byte character combined with the
        # Meta modifier key) input from the keyboard are presented as a single character",
        # modified by eightBitMeta, whose default "locale" in a UTF-8 locale sets the eighth bit
        # and sends the result as UTF-8. Alt with a character key is thus the Latin-1 character
        # 128 higher, the same bytes as typing that character.
        "indistinct": {
            "Alt+a": ("sends U+00E1 'á', as the key á does (8-bit Meta)", (225, None)),
            "Alt+q": ("sends U+00F1 'ñ', as the key ñ does (8-bit Meta)", (241, None)),
            "Ctrl+Alt+a": ("sends U+0081, Ctrl+a's character plus 128 (8-bit Meta)", (129, None)),
            "Alt+1": ("sends U+00B1 '±', as the key ± does (8-bit Meta)", (177, None)),
            "Alt+Shift+1": ("sends U+00A1 '¡', as the key ¡ does (8-bit Meta)", (161, None)),
            "Alt+Backspace": (
                "sends U+00FF 'ÿ', DEL with the eighth bit set, as the key ÿ does (8-bit Meta)",
                (255, None),
            ),
        },
    },
    "xterm-esc": {
        "command": lambda title, inner: XTERM + XTERM_ESC_META + ["-T", title, "-e", *inner],
        "indistinct": {},
    },
    "st": {
        "command": lambda title, inner: [
            "st",
            "-f",
            f"{FONT}:pixelsize={FONT_PIXELS}",
            "-g",
            "80x24",
            "-t",
            title,
            "-e",
            *inner,
        ],
        # st's key table (config.def.h) has no entry for Home with Ctrl: the entry for any
        # modifier sends ESC [ H, as Home does.
        "indistinct": {
            "Ctrl+Home": ("sends ESC [ H, as Home does (st's key table)", (0, 71)),
        },
    },
    "urxvt": {
        "command": lambda title, inner: [
            "urxvt",
            "-fn",
            f"xft:{FONT}:pixelsize={FONT_PIXELS}",
            "-geometry",
            "80x24",
            "-title",
            title,
            "-pe",
            "-default",
            "+meta8",
            "-e",
            *inner,
        ],
        # man 7 urxvt, Key Codes: "Shift + F1-F10 generates F11-F20".
        "indistinct": {
            "Shift+F1": ("sends ESC [ 2 3 ~, as F11 does (Shift+F1 is F11)", (0, 133)),
        },
    },
    "vte": {
        # lxterminal: the VTE widget of GNOME Terminal, xfce4-terminal and others, in a light
        # window. Its settings file turns off what it would keep for itself: F10 for the menu,
        # Alt+digit for the tabs.
        "command": lambda title, inner: [
            "lxterminal",
            "--no-remote",
            "--geometry=80x24",
            f"--title={title}",
            "--command=" + shlex.join(inner),
        ],
        "settings": {
            ".config/lxterminal/lxterminal.conf": "[general]\n"
            f"fontname={FONT} {FONT_PIXELS * 3 // 4}\n"
            "disablef10=true\ndisablealt=true\ndisableconfirm=true\n"
        },
        "indistinct": {},
    },
    "kitty": {
        # kitty in its legacy keyboard mode, which it keeps while no program asks for its own
        # protocol.
        "command": lambda title, inner: KITTY + [f"--title={title}", *inner],
        "indistinct": {},
    },
    "kitty-protocol": {
        # kitty with its keyboard protocol on (CSI > 1 u, "disambiguate escape codes"), as an
        # earlier program that switched it on and did not switch it off leaves it.
        "command": lambda title, inner: KITTY + [f"--title={title}", *inner],
        "terminal_setup": b"\x1b[>1u",
        # kitty's keyboard protocol, "Legacy functional keys": F1 is CSI P without modifiers,
        # the bytes st sends for Delete in the mode the program reads in, whose meaning the
        # reader keeps (docs/keys.md).
        "indistinct": {
            "F1": ("sends ESC [ P, as st's Delete does (kitty's protocol)", (0, 83)),
        },
    },
    "alacritty": {
        # alacritty with no settings file of the user's (HOME is the work folder).
        "command": lambda title, inner: [
            "alacritty",
            "-o",
            f"font.normal.family={FONT}",
            "-o",
            f"font.size={FONT_PIXELS * 3 // 4}",
            "--title",
            title,
            "-e",
            *inner,
        ],
        "indistinct": {},
    },
    "konsole": {
        # KDE's konsole, alone in its window, with no profile of the user's (HOME is the work
        # folder); X11 rather than Wayland.
        "command": lambda title, inner: [
            "konsole",
            "--platform",
            "xcb",
            "--nofork",
            "--hide-menubar",
            "--hide-tabbar",
            "-p",
            f"tabtitle={title}",
            "-e",
            *inner,
        ],
        # The KDE frameworks' What's This shortcut, Shift+F1, would take a key of the table, and
        # its mode would swallow the next key press too.
        "settings": {".config/kdeglobals": "[Shortcuts]\nWhatsThis=\n"},
        # What konsole keeps for itself: its keytab (default.keytab) scrolls the history by a
        # line on Shift+Up outside the alternate screen, and its window takes F11 for full
        # screen, although the keytab has ESC [ 2 3 ~ for it.
        "indistinct": {
            "Shift+Up": ("sends nothing: konsole scrolls its history a line", None),
            "F11": ("sends nothing: konsole's window takes it for full screen", None),
        },
    },
    "screen": {
        # GNU screen with no settings file, inside xterm with metaSendsEscape; its command key is
        # moved from Ctrl+A, a key of the table, to Ctrl+].
        "command": lambda title, inner: XTERM
        + XTERM_ESC_META
        + ["-T", title, "-e", "screen", "-c", "/dev/null", "-e", "^]]", *inner],
        "indistinct": {},
    },
    "tmux": {
        "command": lambda title, inner: XTERM
        + XTERM_ESC_META
        + ["-T", title, "-e", "tmux", "-L", "emulator-test", "-f", "/dev/null", "new-session"]
        + [shlex.join(inner)],
        # The tmux server leaves the emulator's process group: it is ended by its own command.
        "cleanup": ["tmux", "-L", "emulator-test", "kill-server"],
        "indistinct": {},
    },
}

# The environment variable that passes an emulator's "terminal_setup" to the inner side, which
# writes it to its terminal before anything else.
TERMINAL_SETUP = "EMULATOR_TEST_TERMINAL_SETUP"

# The inner side's errors, in the emulator's work folder.
ERRORS = "inner-errors.txt"

TOOLS = ["Xvfb", "xdotool", "xterm", "st", "urxvt", "lxterminal", "kitty", "alacritty", "screen"]
TOOLS += ["konsole", "tmux", "stty"]


def show_bytes(data):
    """Writes bytes as a terminal sends them: ESC as \\e, other controls as ^X, printable ASCII
    as itself, anything else as \\xNN."""
    text = ""
    for byte in data:
        if byte == 0x1B:
            text += "\\e"
        elif byte < 0x20:
            text += "^" + chr(byte + 0x40)
        elif byte == 0x7F:
            text += "^?"
        elif byte == 0x20:
            text += "SP"
        elif byte < 0x7F:
            text += chr(byte)
        else:
            text += f"\\x{byte:02x}"
    return text or "(nothing)"


def show_codes(codes):
    return " ".join("-" if code is None else str(code) for code in codes)


# --- the inner side, inside the emulator -------------------------------------------------------


def stty_state(fd):
    return subprocess.run(
        ["stty", "-g"], stdin=fd, capture_output=True, text=True, check=True
    ).stdout.strip()


def read_raw(fd, first_wait, on_raw=None):
    """Reads in raw mode whatever arrives: waits `first_wait` seconds for a first byte, then
    until no byte has come for QUIET_SECONDS. Calls `on_raw` once the mode is raw, and puts the
    terminal's mode back before returning."""
    saved = termios.tcgetattr(fd)
    tty.setraw(fd, termios.TCSANOW)
    try:
        if on_raw:
            on_raw()
        data = b""
        wait = first_wait
        while select.select([fd], [], [], wait)[0]:
            chunk = os.read(fd, 256)
            if not chunk:
                break
            data += chunk
            wait = QUIET_SECONDS
        return data
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, saved)


def run_driver(fd, driver, say):
    """Runs the driver for one key press and returns what it did to the terminal."""
    before = stty_state(fd)
    process = subprocess.Popen(
        [driver], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE
    )
    deadline = time.monotonic() + RAW_MODE_SECONDS
    while termios.tcgetattr(fd)[3] & termios.ICANON and process.poll() is None:
        if time.monotonic() > deadline:
            break
        time.sleep(0.002)
    say({"ready": True})
    timed_out = False
    try:
        out, err = process.communicate(timeout=DRIVER_SECONDS)
    except subprocess.TimeoutExpired:
        timed_out = True
        process.terminate()
        out, err = process.communicate()
    after = stty_state(fd)
    left = read_raw(fd, QUIET_SECONDS)
    return {
        "output": out.decode(errors="replace").strip(),
        "errors": err.decode(errors="replace").strip(),
        "status": process.returncode,
        "timed_out": timed_out,
        "mode_before": before,
        "mode_after": after,
        "left": left.hex(),
    }


def inner(socket_path, driver):
    """Serves the outer side's requests, one key at a time, on this terminal. Its errors go to a
    file beside the socket, for the outer side to show: the terminal is no place for them."""
    sys.stderr = open(os.path.join(os.path.dirname(socket_path), ERRORS), "w", encoding="utf-8")
    connection = socket.socket(socket.AF_UNIX)
    connection.connect(socket_path)
    stream = connection.makefile("rw", encoding="utf-8")

    def say(message):
        stream.write(json.dumps(message) + "\n")
        stream.flush()

    # A driver that leaves the terminal's signal keys on is stopped by Ctrl+C or Ctrl+\\, which
    # must not end this side too. A handler, unlike SIG_IGN, is not inherited by the driver.
    for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP):
        signal.signal(number, lambda *_: None)
    fd = os.open("/dev/tty", os.O_RDWR)
    os.write(fd, bytes.fromhex(os.environ.get(TERMINAL_SETUP, "")))
    initial = termios.tcgetattr(fd)
    say({"mode": stty_state(fd), "erase": initial[6][termios.VERASE].hex()})
    for line in stream:
        request = json.loads(line)
        if request["do"] == "record":
            sent = read_raw(fd, FIRST_BYTE_SECONDS, lambda: say({"ready": True}))
            say({"sent": sent.hex()})
        elif request["do"] == "drive":
            result = run_driver(fd, driver, say)
            # A driver that left the mode changed fails its own case, not the next ones.
            termios.tcsetattr(fd, termios.TCSANOW, initial)
            say(result)
        else:
            break


# --- the outer side ----------------------------------------------------------------------------


class Display:
    """A private Xvfb server."""

    def __init__(self, log):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24"]
            + ["-nolisten", "tcp"],
            pass_fds=[write_end],
            stdin=subprocess.DEVNULL,
            stdout=log,
            stderr=log,
        )
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            if not select.select([read_end], [], [], START_SECONDS)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def close(self):
        stop(self.process)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Session:
    """One emulator on its own display, running the inner side."""

    def __init__(self, name, driver, work):
        self.name = name
        self.log = open(os.path.join(work, "log.txt"), "wb")
        try:
            self.display = Display(self.log)
        except BaseException:
            self.log.close()
            raise
        self.environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": work,
            "DISPLAY": self.display.name,
            "LANG": LOCALE,
            "LC_ALL": LOCALE,
            "TMUX_TMPDIR": work,
            TERMINAL_SETUP: EMULATORS[name].get("terminal_setup", b"").hex(),
        }
        for path, text in EMULATORS[name].get("settings", {}).items():
            os.makedirs(os.path.dirname(os.path.join(work, path)), exist_ok=True)
            with open(os.path.join(work, path), "w", encoding="utf-8") as settings:
                settings.write(text)
        socket_path = os.path.join(work, "socket")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(socket_path)
        listener.listen(1)
        title = f"emulator-test-{name}"
        command = EMULATORS[name]["command"](
            title, [sys.executable, os.path.abspath(__file__), "--inner", socket_path, driver]
        )
        self.emulator = subprocess.Popen(
            command,
            env=self.environment,
            cwd=work,
            stdin=subprocess.DEVNULL,
            stdout=self.log,
            stderr=self.log,
            start_new_session=True,
        )
        self.stream = None
        try:
            listener.settimeout(START_SECONDS)
            try:
                connection, _ = listener.accept()
            except socket.timeout:
                raise RuntimeError(f"{name} did not start its command") from None
            connection.settimeout(ANSWER_SECONDS)
            self.stream = connection.makefile("rw", encoding="utf-8")
            started = self.answer()
            self.mode = started["mode"]
            self.erase = bytes.fromhex(started["erase"])
            window = self.xdotool("search", "--sync", "--name", f"^{title}$").split()[0]
            self.xdotool("windowfocus", "--sync", window)
        except BaseException:
            self.close()
            raise
        finally:
            listener.close()

    def xdotool(self, *arguments):
        return subprocess.run(
            ["xdotool", *arguments],
            env=self.environment,
            capture_output=True,
            text=True,
            check=True,
            timeout=ANSWER_SECONDS,
        ).stdout

    def answer(self):
        line = self.stream.readline()
        if not line:
            raise RuntimeError("the inner side went away")
        return json.loads(line)

    def press(self, what, key):
        """Has the inner side `what` ("record" or "drive") while `key` is pressed."""
        self.stream.write(json.dumps({"do": what}) + "\n")
        self.stream.flush()
        self.answer()  # ready
        self.xdotool("key", key)
        return self.answer()

    def close(self):
        try:
            if self.stream:
                self.stream.write(json.dumps({"do": "quit"}) + "\n")
                self.stream.flush()
            self.emulator.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            pass
        if self.emulator.poll() is None:
            os.killpg(self.emulator.pid, signal.SIGTERM)
            stop(self.emulator)
        cleanup = EMULATORS[self.name].get("cleanup")
        if cleanup:
            subprocess.run(cleanup, env=self.environment, capture_output=True, check=False)
        self.display.close()
        self.log.close()


def parse_codes(output):
    """(first, second) from the driver's lines; second is None after a character."""
    words = output.split()
    if len(words) not in (1, 2):
        return None
    try:
        codes = [int(word) for word in words]
    except ValueError:
        return None
    if (len(codes) == 2) != (codes[0] == 0):
        return None  # a second code belongs to a 0, and only to it
    return (codes[0], codes[1] if len(codes) == 2 else None)


def judge(name, key_name, expected, sent, result):
    """Returns (verdict, detail) for one case."""
    reason, twin = EMULATORS[name]["indistinct"].get(key_name, (None, None))
    wanted = twin if reason else expected
    problems = []
    got = parse_codes(result["output"])
    if wanted is None:
        if sent:
            problems.append("the emulator sent bytes for a key it is known to send nothing for")
        if not result["timed_out"]:
            problems.append(f"driver returned {result['output']!r} though no byte was sent")
    elif result["timed_out"]:
        problems.append(f"no key returned within {DRIVER_SECONDS:g} s")
    elif got is None:
        problems.append(f"driver printed {result['output']!r}, status {result['status']}")
    elif got != wanted:
        problems.append(f"got {show_codes(got)}, expected {show_codes(wanted)}")
    if result["mode_after"] != result["mode_before"]:
        problems.append(f"mode not restored: {result['mode_before']} -> {result['mode_after']}")
    if result["left"]:
        problems.append(f"left unread: {show_bytes(bytes.fromhex(result['left']))}")
    if result["errors"]:
        problems.append(f"driver said {result['errors']!r}")
    sent_text = f"sent {show_bytes(sent)}"
    if problems:
        if reason:
            problems.append(f"(cannot be told apart: {reason})")
        return "FAIL", "; ".join(problems) + f"; {sent_text}"
    if reason:
        outcome = "no key, as none was sent" if wanted is None else f"got {show_codes(got)}"
        return "not-distinguishable", f"{reason}; {outcome}; {sent_text}"
    return "pass", f"got {show_codes(got)}; {sent_text}"


def tail(path, count=20):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return "".join(file.readlines()[-count:])
    except OSError:
        return ""


def run_emulator(name, driver, keys, record):
    """Runs every key in one emulator; returns its lines and verdicts."""
    lines = []
    verdicts = []
    with tempfile.TemporaryDirectory(prefix=f"emulator-test-{name}-") as work:
        failure = None
        try:
            session = Session(name, driver, work)
        except (RuntimeError, OSError, subprocess.SubprocessError) as error:
            failure = f"{name:14} FAIL could not start: {error}"
        else:
            failure = run_keys(session, keys, record, lines, verdicts)
        if failure:
            for log in ("log.txt", ERRORS):
                text = tail(os.path.join(work, log))
                if text:
                    lines.append(f"{name:14} {log}:\n{text.rstrip()}")
            lines.append(failure)
            verdicts.append("FAIL")
    return lines, verdicts


def run_keys(session, keys, record, lines, verdicts):
    """Presses every key in a started emulator, and closes it. Returns why it stopped early, or
    None."""
    name = session.name
    try:
        erase = show_bytes(session.erase)
        lines.append(f"{name:14} {'(stty -g)':14} {session.mode}, erase {erase}")
        for key_name, key, expected in keys:
            sent = bytes.fromhex(session.press("record", key)["sent"])
            if record:
                lines.append(f"{name:14} {key_name:14} {show_bytes(sent):24} {sent.hex(' ')}")
                continue
            verdict, detail = judge(name, key_name, expected, sent, session.press("drive", key))
            verdicts.append(verdict)
            lines.append(f"{name:14} {key_name:14} {verdict:20} {detail}")
    except (RuntimeError, OSError, subprocess.SubprocessError, ValueError) as error:
        return f"{name:14} FAIL stopped: {error}"
    finally:
        session.close()
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("driver", nargs="?", help="the built read_key_twice program")
    parser.add_argument("--record", action="store_true", help="only print the bytes sent")
    parser.add_argument("--emulator", action="append", choices=list(EMULATORS))
    parser.add_argument("--key", action="append", choices=[key[0] for key in KEYS])
    parser.add_argument("--inner", nargs=2, metavar=("SOCKET", "DRIVER"), help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.inner:
        inner(*arguments.inner)
        return 0
    if not arguments.record and not arguments.driver:
        parser.error("the driver is needed unless --record is given")
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"missing: {' '.join(missing)}", file=sys.stderr)
        return 2
    driver = os.path.abspath(arguments.driver) if arguments.driver else "/bin/false"
    names = arguments.emulator or list(EMULATORS)
    keys = [key for key in KEYS if not arguments.key or key[0] in arguments.key]

    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(len(names)) as pool:
        runs = [pool.submit(run_emulator, name, driver, keys, arguments.record) for name in names]
        results = [run.result() for run in runs]
    verdicts = []
    for lines, run_verdicts in results:
        print("\n".join(lines))
        verdicts += run_verdicts
    seconds = time.monotonic() - start
    if arguments.record:
        print(f"recorded {len(keys)} keys in {len(names)} emulators in {seconds:.1f} s")
        return 1 if "FAIL" in verdicts else 0
    passed = verdicts.count("pass")
    failed = verdicts.count("FAIL")
    skipped = verdicts.count("not-distinguishable")
    print(f"emulators: {passed} passed, {failed} failed, {skipped} skipped")
    print(f"({skipped} cases the emulators cannot tell apart; {seconds:.1f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
