"""dormcut --max-delete and --dry-run on a host of 20,000 users, as the nightly job runs them
(--brief --keep '#0' --max-delete 10%): a clock years ahead and a day count far too short purge
nothing and exit 1, naming the brake, its limit and, for the clock, the date it gives and the
newest last call; the night the job is meant for purges exactly as a run without the brake; and a
dry run first shows the counts of the run that follows without changing a byte."""

import os
import re
import shutil
import unittest

from e2e_support import DORMCUT, make_host, needs, read_bytes, run_redirected, scratch_dir
from test_clock import FAKETIME, at_clock, host_files

NIGHTLY = ["--brief", "--keep", "#0", "--max-delete", "10%"]


def users_of(path: str) -> list:
    """A host of 20,000 users, a few of them away for 90 days, as a board's are."""
    return make_host(path, "--users", "20000", "--inactive", "0.05", "--deleted", "0.02",
                     "--protected", "0.01", "--days", "90", "--seed", "25")


def counts(line: str) -> str:
    """The counts of a --brief line, without its host, its run and its log."""
    return line.split(": ", 2)[2].split("; run ")[0].rstrip("\n")


@needs("DORMCUT", "MKHOST")
class BrakeTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch_dir(self)
        self.host = os.path.join(self.dir, "host")
        self.users = users_of(self.host)
        self.before = host_files(self.host)
        # The users the brake counts: neither deleted nor protected.
        self.in_use = [u for u in self.users if u.flag == 0]
        self.allowed = len(self.in_use) * 10 // 100

    def assert_nothing_written(self):
        self.assertEqual(host_files(self.host), self.before)

    @unittest.skipIf(FAKETIME is None, "faketime is not installed (scripts/install-deps --tests)")
    def test_a_clock_years_ahead_purges_nothing_and_names_the_clock(self):
        # Every user but the sysop kept by #0 would be deleted; the newest of their last calls.
        would = [u for u in self.in_use if u.record != 0]
        newest = min(would, key=lambda u: u.days).last_call
        status, out, err = at_clock("2038-06-15", DORMCUT, *NIGHTLY, self.host, "90")
        self.assertEqual((status, err), (1, b""))
        self.assertEqual(out.decode(), (
            "dormcut: %s 90: nobody deleted: %d would be, over --max-delete 10%% (%d of the %d in "
            "use); is the clock right? it says 06-15-38, the newest last call is %s\n") % (
                self.host, len(would), self.allowed, len(self.in_use), newest))
        self.assert_nothing_written()
        # The screen says the same, to a file as the job without --brief writes it.
        status, out, err = at_clock("2038-06-15", DORMCUT, *NIGHTLY[1:], self.host, "90")
        self.assertEqual(status, 1)
        self.assertIn("nobody deleted: %d would be, over --max-delete 10%% (%d)" % (
            len(would), self.allowed), out.decode())
        self.assertIn("is the clock right? it says 06-15-38", out.decode())
        self.assert_nothing_written()

    def test_a_day_count_typed_short_purges_nothing(self):
        would = [u for u in self.in_use if u.record != 0 and u.days >= 9]
        self.assertGreater(len(would), self.allowed)
        status, out = run_redirected(NIGHTLY + [self.host, "9"])
        self.assertEqual(status, 1)
        # Users called within the nine days: nothing is named as likely wrong.
        self.assertEqual(out.decode(), (
            "dormcut: %s 9: nobody deleted: %d would be, over --max-delete 10%% (%d of the %d in "
            "use)\n") % (self.host, len(would), self.allowed, len(self.in_use)))
        self.assert_nothing_written()

    def test_the_night_it_is_meant_for_purges_as_without_the_brake_and_the_dry_run_tells_it(self):
        twin = os.path.join(self.dir, "twin")
        users_of(twin)
        data = os.path.join(self.host, "data")
        status, dry = run_redirected(["--dry-run"] + NIGHTLY + [self.host, "90"])
        self.assertEqual(status, 0)
        self.assert_nothing_written()
        self.assertFalse(os.path.exists(os.path.join(data, "dormcut.log")))
        dry = dry.decode()
        self.assertRegex(dry, r"; --max-delete 10%% lets it through: at most %d of the %d in use\n$"
                         % (self.allowed, len(self.in_use)))
        status, braked = run_redirected(NIGHTLY + [self.host, "90"])
        self.assertEqual(status, 0)
        status, plain = run_redirected(NIGHTLY[:3] + [twin, "90"])
        self.assertEqual(status, 0)
        # The same counts as the dry run said and as the run without the brake.
        said = counts(dry).replace("dry run: ", "").replace("would be deleted", "deleted")
        self.assertEqual(said.split(", nothing written")[0], counts(braked.decode()))
        self.assertEqual(counts(braked.decode()), counts(plain.decode()))
        deleted = int(re.search(r"(\d+) deleted", braked.decode()).group(1))
        self.assertGreater(deleted, 0)
        self.assertLessEqual(deleted, self.allowed)
        for name in ("users.dat", "users.idx"):
            self.assertEqual(read_bytes(os.path.join(data, name)),
                             read_bytes(os.path.join(twin, "data", name)), name)
        # The log's start line holds the brake, its limit and what it allowed.
        with open(os.path.join(data, "dormcut.log"), encoding="utf-8") as log:
            start = log.readline().rstrip("\n").split("\t")
        self.assertEqual(start[-1], "#0\\t#max-delete 10%% %d" % self.allowed)
        shutil.rmtree(twin)


if __name__ == "__main__":
    unittest.main()
