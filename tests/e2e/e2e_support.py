"""Shared helpers for the end-to-end tests.

Runs the built programs (named by the environment variables DORMCUT, UNDO, VTSCREEN, MKHOST and
BREAK_DEMO) in the terminal emulator or redirected to a file, makes host directories with the host
generator, and builds the bytes a purge should leave in the user base.

Colours are given as the program's own colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red,
..., 7 grey, 8 dark grey, 14 yellow, 15 white); the terminal reports ANSI colour numbers, which
count red, green and blue the other way round, and Screen translates them back.
"""

import json
import os
import re
import resource
import shutil
import subprocess
import tempfile
import unittest
from typing import List, NamedTuple, Optional, Sequence, Tuple

DORMCUT = os.environ.get("DORMCUT")
UNDO = os.environ.get("UNDO")
VTSCREEN = os.environ.get("VTSCREEN")
MKHOST = os.environ.get("MKHOST")
BREAK_DEMO = os.environ.get("BREAK_DEMO")
# The programs' version, as the build sets it.
VERSION = os.environ.get("DORMCUT_VERSION", "")

BLACK, GREEN, CYAN, GREY, DARK_GREY, YELLOW, WHITE = 0, 2, 3, 7, 8, 14, 15

USER_SIZE = 1294
INDEX_SIZE = 75
STATUS_OFFSET = 252
FLAG_OFFSET = 74
CONFIG_SIZE = 10000

BULLET = "\u25a0"
RUNTIME_ERROR = re.compile(rb"Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n\Z")


def needs(*names: str):
    """Skips a test or class unless the named programs were built."""
    missing = [name for name in names if not os.environ.get(name)]
    return unittest.skipIf(missing, "not built: " + ", ".join(missing))


def scratch_dir(test: unittest.TestCase) -> str:
    """A fresh directory with a short path (error lines must fit in a row), removed afterwards."""
    path = tempfile.mkdtemp(prefix="dc", dir="/tmp")
    test.addCleanup(shutil.rmtree, path, True)
    return path


def dos_colour(ansi: int) -> int:
    """The program's colour number of an ANSI colour number (-1, the default, stays -1)."""
    if ansi < 0 or ansi > 15:
        return ansi
    return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2) | (ansi & 8)


class Screen:
    """The terminal after the program ended: text, colours and cursor, 1-based positions."""

    def __init__(self, dump: dict):
        self.exit: Optional[int] = dump["exit"]
        self.signal: Optional[int] = dump["signal"]
        self.timed_out: bool = dump["timeout"]
        self.signal_sent: bool = dump["signalSent"]
        self.bytes: int = dump["bytes"]
        self.bells: int = dump["bells"]
        self.scrolled: int = dump["scrolled"]
        column, row, visible = dump["cursor"]
        self.cursor: Tuple[int, int, bool] = (column, row, visible)
        self.rows: List[str] = dump["text"]
        for text in self.rows:
            if len(text) != dump["cols"]:
                raise AssertionError("a row that is not one character a cell: %r" % text)
        self._fg = dump["fg"]
        self._bg = dump["bg"]
        self._blink = dump["blink"]
        # The terminal's local modes (c_lflag): "start", "steps" (one for each step), "stop",
        # "resumed" (the first output after the continue) and "end"; None where not reached.
        self.modes: dict = dump["modes"]
        # The first stop of the program: "bytes" read and "cursorVisible" by then; None if none.
        self.stopped: Optional[dict] = dump["stopped"]
        self.raw: Optional[bytes] = None

    def row(self, row: int) -> str:
        return self.rows[row - 1]

    def text(self, column: int, row: int, length: int) -> str:
        return self.rows[row - 1][column - 1:column - 1 + length]

    def char(self, column: int, row: int) -> str:
        return self.rows[row - 1][column - 1]

    def fg(self, column: int, row: int) -> int:
        return dos_colour(self._fg[row - 1][column - 1])

    def bg(self, column: int, row: int) -> int:
        return dos_colour(self._bg[row - 1][column - 1])

    def blink(self, column: int, row: int) -> bool:
        return bool(self._blink[row - 1][column - 1])

    def cells(self):
        """Every cell's text, colours and blink, to compare two screens by."""
        return self.rows, self._fg, self._bg, self._blink

    def lines(self) -> List[str]:
        """The rows with trailing blanks removed."""
        return [text.rstrip(" ") for text in self.rows]

    def __str__(self) -> str:
        return "\n".join("%2d|%s|" % (n + 1, text) for n, text in enumerate(self.rows))


class Step(NamedTuple):
    """Keys typed on the terminal (Ctrl-C and Ctrl-Z act as from a keyboard) once a text shows,
    or a number of milliseconds after the step before."""
    keys: str
    after_text: Optional[str] = None
    after_ms: Optional[int] = None


def _no_core_files():
    resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))


def run_on_terminal(args: Sequence[str], program: Optional[str] = None, signal: Optional[str] = None,
                    after_bytes: Optional[int] = None, after_ms: Optional[int] = None,
                    after_text: Optional[str] = None, timeout: float = 120,
                    keep_raw: bool = False, steps: Sequence[Step] = (),
                    on_stop: Optional[str] = None, env: Optional[dict] = None) -> Screen:
    """Runs the program (dormcut unless told) on an 80 x 25 terminal and returns its last screen;
    with `keep_raw` its `raw` holds every byte the program wrote to the terminal. The signal is
    sent at the moment the after_ options name; then the steps are taken. When the program
    stops, `on_stop` is shown on the terminal (as a shell would write it) before it is continued.
    `env`: variables added to the program's environment."""
    command = [VTSCREEN, "--json", "--cols", "80", "--rows", "25", "--timeout", str(timeout)]
    raw_file = tempfile.NamedTemporaryFile(prefix="dcraw") if keep_raw else None
    if raw_file:
        command += ["--raw", raw_file.name]
    if on_stop is not None:
        command += ["--on-stop", on_stop]
    if signal:
        command += ["--signal", signal]
    if after_bytes is not None:
        command += ["--after-bytes", str(after_bytes)]
    if after_ms is not None:
        command += ["--after-ms", str(after_ms)]
    if after_text is not None:
        command += ["--after-text", after_text]
    for step in steps:
        command += ["--type", step.keys]
        if step.after_text is not None:
            command += ["--after-text", step.after_text]
        if step.after_ms is not None:
            command += ["--after-ms", str(step.after_ms)]
    command += ["--", program or DORMCUT] + list(args)
    # A program ended by a signal that dumps core (SIGQUIT) leaves no core file behind.
    done = subprocess.run(command, stdout=subprocess.PIPE, check=True, timeout=timeout + 30,
                          env=dict(os.environ, **env) if env else None, preexec_fn=_no_core_files)
    screen = Screen(json.loads(done.stdout.decode("utf-8")))
    if raw_file:
        with raw_file:
            screen.raw = raw_file.read()
    if screen.timed_out:
        raise AssertionError("the program did not end within %s s:\n%s" % (timeout, screen))
    return screen


def run_demo_into_its_pause(**options) -> Screen:
    """The break demo on the terminal, its pause lasting until a break request comes; run again
    while the request came before the pause began (between "ready" being drawn and the end of its
    line: "ready^C"), as it may on a busy machine."""
    for _ in range(5):
        screen = run_on_terminal(["--pause-until-break"], program=BREAK_DEMO, **options)
        if screen.lines() != ["ready^C"] + [""] * 24:
            return screen
    raise AssertionError("in 5 runs every break came before the demo's pause:\n%s" % screen)


def run_redirected(args: Sequence[str], timeout: float = 120) -> Tuple[int, bytes]:
    """Runs dormcut with its standard output going to a file; returns the exit status and the bytes."""
    with tempfile.TemporaryFile() as out:
        done = subprocess.run([DORMCUT] + list(args), stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.PIPE, timeout=timeout)
        out.seek(0)
        data = out.read()
    if done.stderr:
        raise AssertionError("dormcut wrote to standard error: %r" % done.stderr)
    return done.returncode, data


def last_colour_setting(raw: bytes) -> bytes:
    """The last colour setting (SGR sequence) in a terminal byte stream: b"\x1b[0m" when the
    terminal was left in its own colours."""
    settings = re.findall(rb"\x1b\[[0-9;]*m", raw)
    return settings[-1] if settings else b""


def control_bytes(data: bytes) -> List[int]:
    """The bytes of `data` below 32 or 127 other than line feeds."""
    return sorted({b for b in data if (b < 32 or b == 127) and b != 10})


def plain_lines(data: bytes) -> List[str]:
    """Redirected output as lines, without the empty lines before the first and after the last."""
    lines = data.decode("utf-8").split("\n")
    while lines and lines[0] == "":
        lines.pop(0)
    while lines and lines[-1] == "":
        lines.pop()
    return lines


def decode_coded(coded: str, fg: int = GREY, bg: int = BLACK) -> List[Tuple[str, int, int]]:
    """The cells a coded text writes: "@" + background digit + two foreground digits sets colours."""
    cells = []
    i = 0
    while i < len(coded):
        if coded[i] == "@" and coded[i + 1:i + 2].isdigit():
            bg, fg = int(coded[i + 1]), int(coded[i + 2:i + 4])
            i += 4
            continue
        cells.append((coded[i], fg, bg))
        i += 1
    return cells


def plain(coded: str) -> str:
    """The text a coded text shows."""
    return "".join(char for char, _, _ in decode_coded(coded))


class ScreenAssertions:
    """Assertions on a Screen, mixed into unittest.TestCase classes."""

    def assertCoded(self, screen: Screen, column: int, row: int, coded: str, fg: int = GREY,
                    bg: int = BLACK, blanks_may_be_default: bool = False):
        """The coded text stands at (column, row): its characters, and the colours of its cells
        (only the background of a blank, whose foreground cannot be seen). Before the screen is
        cleared the output flows like any console program's, and blanks may be left in the
        terminal's default colours (`blanks_may_be_default`)."""
        cells = decode_coded(coded, fg, bg)
        shown = screen.text(column, row, len(cells))
        self.assertEqual(shown, "".join(c for c, _, _ in cells), "row %d:\n%s" % (row, screen))
        for offset, (char, want_fg, want_bg) in enumerate(cells):
            at = column + offset
            got_bg = screen.bg(at, row)
            if char == " ":
                got = (want_fg, want_bg if blanks_may_be_default and got_bg == -1 else got_bg)
            else:
                got = (screen.fg(at, row), got_bg)
            self.assertEqual(got, (want_fg, want_bg),
                             "colours of %r at column %d, row %d" % (char, at, row))

    def assertCell(self, screen: Screen, column: int, row: int, char: str, fg: int, bg: int):
        self.assertEqual((screen.char(column, row), screen.fg(column, row), screen.bg(column, row),
                          screen.blink(column, row)),
                         (char, fg, bg, False), "cell at column %d, row %d" % (column, row))

    def assertNoControlBytes(self, data: bytes):
        self.assertEqual(control_bytes(data), [], "control bytes in the output: %r" % data[:400])


class User(NamedTuple):
    record: int
    flag: int
    last_call: str
    days: int
    decision: str  # delete, already-deleted, kept or protected
    name: bytes    # as stored, one byte a character


def _unescape_name(text: bytes) -> bytes:
    table = {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"\\": b"\\"}
    return re.sub(rb"\\(.)", lambda m: table.get(m.group(1), m.group(0)), text)


# The generator of a large host takes half a minute under memcheck alone, longer beside the other
# runs under it.
MKHOST_TIMEOUT = 600 if os.environ.get("DORMCUT_UNDER_MEMCHECK") else 60


def make_host(directory: str, *options: str) -> List[User]:
    """Writes a host with the generator (today is the system's date) and returns its users."""
    done = subprocess.run([MKHOST, directory, "--list"] + list(options), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=True, timeout=MKHOST_TIMEOUT)
    if done.stderr:
        raise AssertionError("the generator warned: %r" % done.stderr)
    users = []
    for line in done.stdout.split(b"\n"):
        if not line:
            continue
        record, flag, last_call, days, decision, name = line.split(b"\t", 5)
        users.append(User(int(record), int(flag), last_call.decode(), int(days), decision.decode(),
                          _unescape_name(name)))
    return users


def shown_name(name: bytes) -> str:
    """How a plain name (no codes or control bytes) looks on the progress line: 30 cells."""
    return name[:30].ljust(30).decode("cp437")


def read_bytes(path: str) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path: str, data: bytes):
    with open(path, "wb") as f:
        f.write(data)


def purged(users_dat: bytes, users_idx: bytes, records: Sequence[int]) -> Tuple[bytes, bytes]:
    """The user base after the given records were marked deleted: the status word 16 and the
    deletion flag 1, every other byte as it was."""
    users = bytearray(users_dat)
    index = bytearray(users_idx)
    for k in records:
        users[k * USER_SIZE + STATUS_OFFSET:k * USER_SIZE + STATUS_OFFSET + 2] = b"\x10\x00"
        index[k * INDEX_SIZE + FLAG_OFFSET] = 1
    return bytes(users), bytes(index)


def changed_records(before: bytes, after: bytes, size: int) -> List[int]:
    """Record numbers whose bytes differ."""
    assert len(before) == len(after), "the file changed its length"
    return [k for k in range(len(before) // size)
            if before[k * size:(k + 1) * size] != after[k * size:(k + 1) * size]]
