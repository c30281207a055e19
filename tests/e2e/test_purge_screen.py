"""A whole purge run on generated hosts, watched on an 80 x 25 terminal and redirected to a file:
the title picture, the status lines, the progress line, the credit line and the summary.

The picture expected cell by cell is read from the program's own artwork table, and its side edges
are checked once more against the cell table they were drawn from."""

import os
import re
import unittest
from typing import List, Sequence, Tuple

from e2e_support import (BULLET, CYAN, GREY, WHITE, YELLOW, ScreenAssertions, decode_coded,
                         last_colour_setting, make_host, needs, plain, plain_lines,
                         run_on_terminal, run_redirected, scratch_dir, VERSION)

ARTWORK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "screen",
                       "title_picture.cpp")
DAYS = "90"

# The side edges of rows 4 to 16: row, then (column, character code, attribute) for each edge cell.
SIDE_EDGES = [
    (4, [(1, 178, 0x78), (2, 219, 0x08), (78, 219, 0x08), (79, 178, 0x78)]),
    (5, [(1, 219, 0x08), (2, 221, 0x08), (78, 222, 0x08), (79, 219, 0x08)]),
    (6, [(1, 178, 0x28), (79, 178, 0x28)]),
] + [(row, [(1, 219, 0x08), (79, 219, 0x08)]) for row in (7, 8)] \
  + [(row, [(1, 178, 0x08), (79, 178, 0x08)]) for row in (9, 10, 11)] \
  + [(row, [(1, 177, 0x08), (79, 177, 0x08)]) for row in (12, 13, 14)] \
  + [(row, [(1, 176, 0x08), (79, 176, 0x08)]) for row in (15, 16)]

STATUS_LINES = [
    (6, "@003  ■ @007dormcut v" + VERSION + " fired up"),
    (7, "@003  ■ @007deleting @015" + DAYS + "@007 days inactive users"),
    (8, "@003  ■ @007scanning for lazy users.. @007"),
]
CREDIT = re.compile("^ " + BULLET + "  (\\S.*\\S)  " + BULLET)

# Glyphs of the code-page-437 bytes below 32 and 127 that the names here hold.
LOW_GLYPHS = {0x00: " ", 0x01: "\u263a", 0x02: "\u263b", 0x1B: "\u2190", 0x7F: "\u2302"}

LONG_NAME = b"Bartholomew Fitzgerald-Worthington"  # longer than the 30-character field

Cell = Tuple[str, int]  # glyph and attribute


def glyph(byte: int) -> str:
    """The glyph of a code-page-437 byte; a code above 255 is a glyph already."""
    if byte > 255:
        return chr(byte)
    if byte < 32 or byte == 127:
        return LOW_GLYPHS[byte]
    return bytes([byte]).decode("cp437")


def artwork_picture() -> List[List[Cell]]:
    """The 16 x 80 cells of the title picture, read from the artwork table the program is built
    with: a row of stand-in glyphs and a row of colour letters for columns 1 to 79, column 80 a
    blank in the blank attribute."""
    with open(ARTWORK, encoding="ascii") as f:
        source = f.read()
    rows = re.findall(r'\{"([^"\n]*)",\s*//[^\n]*\n\s*"([^"\n]*)"\}', source)
    glyphs = {m.group(1): int(m.group(2))
              for m in re.finditer(r"\{'(.)', (\d+)\},\s*// ", source)}
    blank = int(re.search(r"kBlankAttribute = (0x[0-9A-Fa-f]+);", source).group(1), 16)
    colours = {m.group(1): int(m.group(2), 16) if m.group(2) != "kBlankAttribute" else blank
               for m in re.finditer(r"\{'(.)', (0x[0-9A-Fa-f]+|kBlankAttribute)\},", source)}
    assert len(rows) == 16, "the artwork table was not understood"
    picture = []
    for stand_ins, letters in rows:
        assert len(stand_ins) == len(letters) == 79
        picture.append([(glyph(glyphs.get(s, ord(s))), colours[c])
                        for s, c in zip(stand_ins, letters)] + [(" ", blank)])
    return picture


class ExpectedScreen:
    """The cells a run should leave, written as the program writes them."""

    def __init__(self):
        self.cells: List[List[Cell]] = [[(" ", GREY)] * 80 for _ in range(25)]
        self.attribute = GREY

    def draw(self, picture: List[List[Cell]]):
        for row, cells in enumerate(picture):
            self.cells[row] = list(cells)
        self.attribute = picture[-1][-1][1]

    def write(self, column: int, row: int, coded: str):
        """A coded text without position codes: glyphs, or bytes as characters below 256."""
        cells = decode_coded(coded, self.attribute & 15, self.attribute >> 4)
        for offset, (char, fg, bg) in enumerate(cells):
            self.cells[row - 1][column - 1 + offset] = (glyph(ord(char)), bg * 16 + fg)
        # The colours a text leaves: those of a character that would follow it.
        _, fg, bg = decode_coded(coded + "x", self.attribute & 15, self.attribute >> 4)[-1]
        self.attribute = bg * 16 + fg


def progress(count: int, name: bytes) -> str:
    field = name[:30].ljust(30)
    return "@015" + str(count).rjust(3) + " @007" + field.decode("latin-1")


def summary(users) -> str:
    deleted = sum(u.decision == "delete" for u in users)
    already = sum(u.decision == "already-deleted" for u in users)
    text = "@003  ■ @007phew! %d users scanned, and %d deleted" % (len(users), deleted)
    return text + (", but %d was already deleted!" % already if already else "")


def expected_screen(users, credit: str) -> ExpectedScreen:
    screen = ExpectedScreen()
    screen.draw(artwork_picture())
    screen.write(15, 14, "@014 ■  @007" + credit + "  @014■")
    for row, coded in STATUS_LINES:
        screen.write(3, row, coded)
    for count, user in enumerate(users, start=1):
        screen.write(33, 8, progress(count, user.name))
    screen.write(3, 9, summary(users))
    return screen


# The last two names of a host, and what the progress line then shows from column 33 (a coded text
# of the glyphs): a name shorter than the one before covers it fully; a colour code in a name takes
# effect and shortens what the name covers, so the end of the name before stays; control bytes
# show as glyphs and leave the terminal as it was; a count of four digits pushes the name right.
NAME_CASES = [
    ("a short name after a long one", 6, [LONG_NAME, b"Al"],
     "@015  6 @007Al" + " " * 28),
    ("a colour code in the name", 6, [LONG_NAME, b"Ann @014Yellow"],
     "@015  6 @007Ann @014Yellow" + " " * 16 + "@007thin"),
    ("control bytes in the name", 6, [LONG_NAME, b"\x1b[2J\x1b[31mEve \x01\x02\x7f"],
     "@015  6 @007\u2190[2J\u2190[31mEve \u263a\u263b\u2302" + " " * 14),
    ("a four-digit count", 1003, [LONG_NAME, b"Bo"],
     "@0151003 @007Bo" + " " * 28),
]


def host_with_last_names(test: unittest.TestCase, users: int, names: Sequence[bytes]):
    directory = scratch_dir(test)
    options = ["--users", str(users), "--days", DAYS, "--seed", "7"]
    for k, name in enumerate(names, start=users - len(names)):
        options += ["--name", str(k).encode() + b"=" + name]
    listed = make_host(directory, *options)
    test.assertEqual([u.name for u in listed[users - len(names):]], list(names))
    return directory, listed


@needs("DORMCUT", "VTSCREEN", "MKHOST")
class PurgeScreenTest(ScreenAssertions, unittest.TestCase):

    def assertScreen(self, screen, expected: ExpectedScreen):
        """Every cell: its glyph, and its colours (only the background of a blank)."""
        for row in range(1, 26):
            want = "".join(char for char, _ in expected.cells[row - 1])
            self.assertEqual(screen.row(row), want, "row %d:\n%s" % (row, screen))
            for column, (char, attribute) in enumerate(expected.cells[row - 1], start=1):
                got = (screen.fg(column, row) if char != " " else attribute & 15,
                       screen.bg(column, row), screen.blink(column, row))
                self.assertEqual(got, (attribute & 15, attribute >> 4, False),
                                 "colours of %r at column %d, row %d" % (char, column, row))

    def credit(self, screen) -> str:
        match = CREDIT.match(screen.text(15, 14, 64))
        self.assertIsNotNone(match, screen)
        return match.group(1)

    def test_title_screen_status_lines_and_summary(self):
        directory, users = host_with_last_names(self, 12, [])
        screen = run_on_terminal([directory, DAYS], keep_raw=True)
        self.assertEqual(screen.exit, 0, screen)
        self.assertEqual(screen.cursor, (1, 18, True))
        self.assertEqual(last_colour_setting(screen.raw), b"\x1b[0m")
        self.assertEqual(screen.bells, 0)
        for row, cells in SIDE_EDGES:
            for column, code, attribute in cells:
                self.assertCell(screen, column, row, glyph(code), attribute & 15, attribute >> 4)
            inner = [c for c, _, _ in cells]
            for column in (2, 78):
                if column not in inner:
                    self.assertEqual(screen.char(column, row), " ")
        for row, coded in STATUS_LINES:
            self.assertCoded(screen, 3, row, coded, fg=WHITE)
        self.assertEqual((screen.fg(5, 7), screen.fg(16, 7), screen.fg(19, 7)),
                         (CYAN, WHITE, GREY))
        self.assertCoded(screen, 3, 9, summary(users))
        self.assertIn(", but ", screen.row(9))  # the generator's mix has deleted users
        credit = self.credit(screen)
        self.assertCoded(screen, 15, 14, "@014 ■  @007" + credit + "  @014■", fg=WHITE)
        self.assertEqual((screen.fg(16, 14), screen.fg(19, 14)), (YELLOW, GREY))
        self.assertCoded(screen, 33, 8, progress(len(users), users[-1].name))
        self.assertScreen(screen, expected_screen(users, credit))

    def test_progress_line_names(self):
        for case, count, names, shown in NAME_CASES:
            with self.subTest(case):
                directory, users = host_with_last_names(self, count, names)
                screen = run_on_terminal([directory, DAYS], keep_raw=True)
                self.assertEqual(screen.exit, 0, screen)
                self.assertEqual(screen.cursor, (1, 18, True))
                self.assertCoded(screen, 33, 8, shown)
                # No byte of a name reaches the terminal as a control: the one screen clear and
                # the colour settings are the program's own.
                self.assertEqual(screen.raw.count(b"\x1b[2J"), 1)
                self.assertNotIn(b"\x1b[31m", screen.raw)
                self.assertFalse(set(screen.raw) & {0x01, 0x02, 0x7F})
                rest = 46 - len(plain(shown))  # up to column 78, inside the frame
                self.assertEqual(screen.text(79 - rest, 8, rest), " " * rest)
                self.assertScreen(screen, expected_screen(users, self.credit(screen)))

    def test_plain_picture_when_redirected(self):
        # The picture's rows with the status lines and the summary; a name's escape byte comes
        # out as its glyph like any other.
        for case, count, names, _ in NAME_CASES[:1] + NAME_CASES[2:3]:
            with self.subTest(case):
                directory, users = host_with_last_names(self, count, names)
                status, data = run_redirected([directory, DAYS])
                self.assertEqual(status, 0)
                self.assertNoControlBytes(data)
                lines = plain_lines(data)
                self.assertEqual(len(lines), 16, data)
                credit = CREDIT.match(lines[13][14:])
                self.assertIsNotNone(credit, lines[13])
                expected = expected_screen(users, credit.group(1))
                want = ["".join(char for char, _ in row).rstrip(" ") for row in expected.cells[:16]]
                self.assertEqual(lines, want)
                self.assertIn(plain(summary(users)), lines[8])


if __name__ == "__main__":
    unittest.main()
