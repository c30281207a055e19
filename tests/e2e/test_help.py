"""Each program's --help: its usage text, then its options one a line, its exit statuses and its
companion programs, every line within 80 columns; each option it lists is one the program reads;
a bad command line shows the usage without the lists."""

import os
import re
import subprocess
import unittest
from typing import List, Tuple

from e2e_support import DORMCUT, MKHOST, UNDO, needs, plain_lines

REPORT = os.environ.get("REPORT")

# An option's line: its names, one after another with ", ", the word of its value, and what it
# does after two blanks or more.
OPTION_LINE = re.compile(r"^ +((?:[-/]\S*, )*[-/]\S*)(?: ([A-Z]\S*))?  +\S")

# The program, the first line of its usage text, the names of the three lists and the companions.
PROGRAMS = [
    ("dormcut", "\u25a0 Usage: dormcut [path] [daysOld]",
     ("\u25a0 options:", "\u25a0 exit status: ", "\u25a0 companions: "),
     ("dormcut-report", "dormcut-undo")),
    ("dormcut-report", "usage: dormcut-report [options] PATH DAYS",
     ("Options:", "Exit status:", "Companion programs:"), ("dormcut", "dormcut-undo")),
    ("dormcut-undo", "usage: dormcut-undo [options] PATH",
     ("Options:", "Exit status:", "Companion programs:"), ("dormcut", "dormcut-report")),
    ("dormcut-mkhost", "usage: dormcut-mkhost DIR [--users N]",
     ("Options:", "Exit status:", "Companion programs:"),
     ("dormcut", "dormcut-report", "dormcut-undo")),
]


def path_of(program: str) -> str:
    return {"dormcut": DORMCUT, "dormcut-report": REPORT, "dormcut-undo": UNDO,
            "dormcut-mkhost": MKHOST}[program]


def run(program: str, *args: str) -> Tuple[int, List[str], str]:
    """The exit status, the lines of standard output (dormcut's as its final screen) and standard
    error."""
    done = subprocess.run([path_of(program)] + list(args), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    return done.returncode, plain_lines(done.stdout), done.stderr.decode("utf-8")


def index_starting(lines: List[str], text: str) -> int:
    for number, line in enumerate(lines):
        if line.strip().startswith(text.strip()):
            return number
    raise AssertionError("no line starts with %r:\n%s" % (text, "\n".join(lines)))


@needs("DORMCUT", "REPORT", "UNDO", "MKHOST")
class HelpTest(unittest.TestCase):

    def test_each_program_lists_its_options_exit_statuses_and_companions(self):
        for program, usage, (options, statuses, companions), others in PROGRAMS:
            with self.subTest(program=program):
                status, lines, err = run(program, "--help")
                self.assertEqual((status, err), (0, ""))
                self.assertEqual([line for line in lines if len(line) > 79], [])
                at_usage = index_starting(lines, usage)
                at_options = index_starting(lines, options)
                at_statuses = index_starting(lines, statuses)
                at_companions = index_starting(lines, companions)
                self.assertLess(at_usage, at_options)
                self.assertLess(at_options, at_statuses)
                self.assertLess(at_statuses, at_companions)
                listed = [OPTION_LINE.match(line) for line in lines[at_options + 1:at_statuses]]
                listed = [match for match in listed if match]
                self.assertEqual(listed[-1].group(1), "--")
                names = [name for match in listed for name in match.group(1).split(", ")]
                self.assertIn("--help", names)
                self.assertIn("-h", names)
                # Each listed option is read as one, with a value where it takes one.
                for match in listed[:-1]:
                    value = ["x"] if match.group(2) else []
                    for name in match.group(1).split(", "):
                        _, out, err = run(program, name, *value)
                        self.assertNotIn("unknown option", "\n".join(out) + err, name)
                exits = "\n".join(lines[at_statuses:at_companions])
                for number in ("0", "1", "2"):
                    self.assertRegex(exits, r"(^|\s)%s\s" % number)
                named = "\n".join(lines[at_companions:])
                for other in others:
                    self.assertRegex(named, r"(^|\s)%s\s" % other)
                self.assertNotRegex(named, r"(^|\s)%s\s" % program)

    def test_only_help_shows_the_lists(self):
        for program, _, (options, statuses, companions), _ in PROGRAMS:
            with self.subTest(program=program):
                status, out, err = run(program, "--bogus")
                self.assertEqual(status, 2)
                shown = "\n".join(out) + err
                self.assertNotIn(statuses.strip(), shown)
                self.assertNotIn(companions.strip(), shown)


if __name__ == "__main__":
    unittest.main()
