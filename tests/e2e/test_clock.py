"""A system clock set before the programs were built (not set yet at boot, a flat battery), given
to them by faketime: dormcut refuses to purge and touches nothing, dormcut-report and dormcut-undo
warn on standard error and go on."""

import os
import re
import shutil
import subprocess
import unittest
from typing import Dict, Tuple

from e2e_support import BULLET, DORMCUT, UNDO, VERSION, make_host, needs, plain_lines, scratch_dir

REPORT = os.environ.get("REPORT")
FAKETIME = shutil.which("faketime")

# Noon, so that the local date is the one named in any time zone.
WRONG_CLOCKS = ["1970-01-01", "1980-01-01", "2000-01-01"]


def at_clock(day: str, program: str, *args: str) -> Tuple[int, bytes, bytes]:
    """Runs a program with the system clock set to noon of `day` (YYYY-MM-DD)."""
    env = dict(os.environ)
    # The sanitizers' runtime wants to be the first library loaded; faketime's comes first here.
    env["ASAN_OPTIONS"] = ":".join(
        filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    done = subprocess.run([FAKETIME, day + " 12:00:00", program] + list(args),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, timeout=60)
    return done.returncode, done.stdout, done.stderr


def host_files(host: str) -> Dict[str, bytes]:
    found = {}
    for root, _, names in os.walk(host):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, host)] = f.read()
    return found


def mm_dd_yy(day: str) -> str:
    return day[5:7] + "-" + day[8:10] + "-" + day[2:4]


def warning(program: str, day: str) -> "re.Pattern[bytes]":
    return re.compile(("^%s: the system clock says %s, before this program was built "
                       r"\(\d{4}-\d\d-\d\d\): is the clock right\?\n\Z" % (program, day)).encode())


@unittest.skipIf(FAKETIME is None, "faketime is not installed (scripts/install-deps --tests)")
@needs("DORMCUT", "REPORT", "UNDO", "MKHOST")
class WrongClockTest(unittest.TestCase):

    def setUp(self):
        self.host = os.path.join(scratch_dir(self), "host")
        self.users = make_host(self.host, "--users", "60", "--inactive", "0.3", "--seed", "21")

    def test_dormcut_refuses_and_changes_nothing(self):
        before = host_files(self.host)
        for day in WRONG_CLOCKS:
            with self.subTest(day=day):
                status, out, err = at_clock(day, DORMCUT, self.host, "90")
                self.assertEqual((status, err), (1, b""), out)
                self.assertEqual(plain_lines(out)[0], "  " + BULLET + " dormcut v" + VERSION +
                                 " fired up")
                self.assertRegex(
                    "\n".join(plain_lines(out)[1:]),
                    r"^  %s the clock says %s, before dormcut was built \(\d\d-\d\d-\d\d\): "
                    r"set it first!\Z" % (BULLET, mm_dd_yy(day)))
                # No file opened, so none made: no purge log either.
                self.assertEqual(host_files(self.host), before)

    def test_help_and_version_still_answer(self):
        for args in (["--help"], ["--version"]):
            with self.subTest(args=args):
                status, out, err = at_clock("1970-01-01", DORMCUT, *args)
                self.assertEqual((status, err), (0, b""))
                self.assertIn(("dormcut " if args == ["--version"] else "Usage: dormcut").encode(),
                              out)

    def test_report_and_undo_warn_and_go_on(self):
        status, out, err = at_clock("1980-01-01", REPORT, self.host, "90")
        self.assertEqual(status, 0, err)
        self.assertRegex(err, warning("dormcut-report", "1980-01-01"))
        self.assertTrue(out.startswith(b"preview of dormcut " + self.host.encode() +
                                       b"/ 90 on 01-01-80"), out)

        before = host_files(self.host)
        purge = subprocess.run([DORMCUT, self.host, "90"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((purge.returncode, purge.stderr), (0, b""))
        self.assertTrue(any(u.decision == "delete" for u in self.users))
        status, out, err = at_clock("1970-01-01", UNDO, self.host)
        self.assertEqual(status, 0, err)
        self.assertRegex(err, warning("dormcut-undo", "1970-01-01"))
        after = host_files(self.host)
        for name in ("data/users.dat", "data/users.idx"):
            self.assertEqual(after[name], before[name], name)


if __name__ == "__main__":
    unittest.main()
