"""Start-up on a terminal and redirected to a file: the banner, the usage text (and after it the
lists of --help, within the 25 rows), the day-count checks, and the hand-over to opening the
host."""

import os
import re
import unittest

from e2e_support import (BLACK, BULLET, GREY, WHITE, ScreenAssertions, control_bytes, needs,
                         plain, plain_lines, run_on_terminal, run_redirected, VERSION)

BANNER = "  @003■@007 dormcut v" + VERSION + " fired up"
CREDIT_LINE = None  # "  @015■  @007" + the credit text + " @015 ■"; its wording is free
USAGE = [
    "  @003■ @007Usage: dormcut [path] [daysOld]",
    "",
    "    [path] = path to TARNWICK main directory",
    " [daysOld] = you will erase everyone who hasn't called for XX days!",
    "",
    "      @007ie. @015dormcut.exe D:\\TW 90",
    "",
    CREDIT_LINE,
]
# What --help adds after the usage text: the options, the exit statuses, the companions.
HELP = [
    "  @003■ @007options:",
    "    @015--help, -h, /?@007  show this text",
    "    @015--version     @007  show the version",
    "    @015--log FILE    @007  the purge log (default: dormcut.log beside users.dat)",
    "    @015--no-log      @007  keep no purge log",
    "    @015--brief       @007  one plain line instead of the screen",
    "    @015--dry-run     @007  show what the run would delete, writing nothing",
    "    @015--max-delete N@007  delete nobody if it would delete more than N (or N%) users",
    "    @015--keep WHO    @007  keep WHO (#N a record number, else a name) from deletion",
    "    @015--drive C:=DIR@007  map drive C: to DIR, as DOSBox mounts it (not on Windows)",
    "    @015--            @007  end of the options",
    "  @003■ @007exit status: @0150@007 done (a dry run too), @0152@007 a bad command line, "
    "@015255@007 a break",
    "                 @0151@007 a file failed, in use, the brake held; @015NNN@007 a runtime "
    "error",
    "  @003■ @007companions: @015dormcut-report@007 previews a purge, @015dormcut-undo@007 takes "
    "one back",
]
CREDIT = re.compile("^  " + BULLET + "  (\\S.*\\S)  " + BULLET + "$")

NO_HOST = "/tmp/dc-no-such-host"


def day_count_error(value: str) -> str:
    rule = "must be atleast one (1)" if int(value) < 1 else "must be at most 32767"
    return "@003  ■ @007error in number-of-days (" + rule + ")@008: @015" + value


OPEN_ERROR = "@003  ■ @007error open " + NO_HOST + "/tarnwick.dat"

DRY_RUN = "      @007a dry run, which changes nothing: @015dormcut --dry-run [path] [daysOld]"

# Arguments, the coded lines that follow the banner, and the exit status.
CASES = [
    ([], USAGE, 2),
    ([NO_HOST], USAGE, 2),
    (["--help"], USAGE + HELP, 0),
    (["/?", NO_HOST, "90"], USAGE + HELP, 0),
    ([NO_HOST, "abc"], [day_count_error("0")], 2),
    ([NO_HOST, "0"], [day_count_error("0")], 2),
    ([NO_HOST, "-5"], [day_count_error("-5")], 2),
    ([NO_HOST, "40000"], [day_count_error("40000")], 2),
    ([NO_HOST, "65626"], [day_count_error("65626")], 2),
    ([NO_HOST, "90", "--preview"],
     ["@003  ■ @007unknown option@008: @015--preview"] + USAGE + [DRY_RUN], 2),
    (["--max-delete", "ten", NO_HOST, "90"],
     ["@003  ■ @007a limit to delete at most is a number of users, or a share such as 10%@008: "
      "@015ten"] + USAGE, 2),
    ([NO_HOST, "90", "everyone"], ["@003  ■ @007unexpected word@008: @015everyone"] + USAGE, 2),
    # Accepted day counts go on to open the host, which is missing here.
    ([NO_HOST, "$5A"], [OPEN_ERROR], 1),
    (["--", NO_HOST, "+90"], [OPEN_ERROR], 1),
]


def credit_line(shown: str) -> str:
    """The coded credit line for the credit text found in `shown`."""
    match = CREDIT.match(shown)
    if not match:
        raise AssertionError("not a credit line: %r" % shown)
    return "  @015■  @007" + match.group(1) + " @015 ■"


@needs("DORMCUT", "VTSCREEN")
class StartUpTest(ScreenAssertions, unittest.TestCase):

    def setUp(self):
        self.assertFalse(os.path.exists(NO_HOST))

    def test_lines_and_colours_on_terminal(self):
        for args, lines, status in CASES:
            with self.subTest(args=args):
                screen = run_on_terminal(args)
                self.assertEqual(screen.exit, status, screen)
                # A line break first, so the banner stands on a fresh line below the command.
                self.assertEqual(screen.lines()[0], "", screen)
                self.assertCoded(screen, 1, 2, BANNER, blanks_may_be_default=True)
                for row, coded in enumerate(lines, start=3):
                    if coded is CREDIT_LINE:
                        coded = credit_line(screen.lines()[row - 1])
                    self.assertEqual(screen.lines()[row - 1], plain(coded), screen)
                    self.assertCoded(screen, 1, row, coded, blanks_may_be_default=True)
                last = 2 + len(lines)
                self.assertEqual(screen.lines()[last:], [""] * (25 - last), screen)
                self.assertEqual(screen.cursor, (1, last + 1, True))
                self.assertEqual(screen.scrolled, 0)

    def test_plain_lines_when_redirected(self):
        for args, lines, expected_status in CASES:
            with self.subTest(args=args):
                status, data = run_redirected(args)
                self.assertEqual(status, expected_status)
                self.assertEqual(control_bytes(data), [], data)
                shown = plain_lines(data)
                want = [plain(BANNER)] + [plain(line) if line is not CREDIT_LINE else None
                                          for line in lines]
                self.assertEqual(len(shown), len(want), shown)
                for got, expected in zip(shown, want):
                    if expected is None:
                        self.assertEqual(got, plain(credit_line(got)))
                    else:
                        self.assertEqual(got, expected)

    def test_usage_colours(self):
        # The usage text's own colours, spelled out: cyan bullet, grey text, white example and
        # credit bullets.
        screen = run_on_terminal([])
        self.assertCell(screen, 3, 3, BULLET, 3, BLACK)
        self.assertEqual((screen.fg(5, 3), screen.fg(5, 5)), (GREY, GREY))
        self.assertEqual((screen.fg(7, 8), screen.fg(11, 8)), (GREY, WHITE))
        self.assertCell(screen, 3, 10, BULLET, WHITE, BLACK)
        self.assertEqual(screen.fg(6, 10), GREY)


if __name__ == "__main__":
    unittest.main()
