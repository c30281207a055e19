"""dormcut --brief: the whole run as one plain line for a nightly job's journal, through a pipe and
on a terminal, with the exit status of the run and the host's files as the purge leaves them."""

import os
import subprocess
import unittest

from e2e_support import (DORMCUT, make_host, needs, purged, read_bytes, run_on_terminal,
                         scratch_dir)

DAYS = "90"


@needs("DORMCUT", "MKHOST")
class BriefTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch_dir(self)
        self.host = os.path.join(self.dir, "host")
        self.users = make_host(self.host, "--users", "40", "--inactive", "0.4", "--deleted", "0.1",
                               "--days", DAYS, "--seed", "5")
        self.data = os.path.join(self.host, "data")
        self.before = (read_bytes(os.path.join(self.data, "users.dat")),
                       read_bytes(os.path.join(self.data, "users.idx")))
        deleted = [u.record for u in self.users if u.decision == "delete"]
        self.after = purged(self.before[0], self.before[1], deleted)
        already = sum(1 for u in self.users if u.decision == "already-deleted")
        self.counts = "%d scanned, %d deleted, %d already deleted, 0 left" % (
            len(self.users), len(deleted), already)

    def files(self):
        return (read_bytes(os.path.join(self.data, "users.dat")),
                read_bytes(os.path.join(self.data, "users.idx")))

    def test_one_line_through_a_pipe_for_each_end(self):
        log = os.path.join(self.data, "dormcut.log")
        missing = os.path.join(self.dir, "none")
        cases = [
            ("complete", ["--brief", self.host, DAYS], 0,
             "dormcut: %s %s: %s; run 1 in %s\n" % (self.host, DAYS, self.counts, log)),
            ("nothing left to delete, no log", ["--brief", "--no-log", self.host, DAYS], 0,
             "dormcut: %s %s: %d scanned, 0 deleted, %d already deleted, 0 left\n" % (
                 self.host, DAYS, len(self.users),
                 sum(1 for u in self.users if u.decision in ("delete", "already-deleted")))),
            ("no host there", ["--brief", missing, DAYS], 1,
             "dormcut: %s %s: error open %s/tarnwick.dat: path not found (error 3)\n" % (
                 missing, DAYS, missing)),
        ]
        for what, args, status, line in cases:
            with self.subTest(what):
                done = subprocess.run([DORMCUT] + args, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(done.stdout.decode("utf-8"), line)
                self.assertEqual(done.stderr, b"")
                self.assertEqual(done.returncode, status)
                self.assertEqual(self.files(), self.after)

    def test_a_bad_command_line_is_the_usage_in_plain_lines(self):
        done = subprocess.run([DORMCUT, "--brief", self.host], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertNotIn(b"\x1b", done.stdout)
        self.assertIn(b"Usage: dormcut [path] [daysOld]", done.stdout)
        self.assertEqual(self.files(), self.before)

    def test_on_a_terminal_one_line_and_no_control_sequence(self):
        screen = run_on_terminal(["--brief", self.host, DAYS], keep_raw=True)
        self.assertEqual(screen.exit, 0)
        line = "dormcut: %s %s: %s; run 1 in %s/dormcut.log" % (self.host, DAYS, self.counts,
                                                             self.data)
        # The terminal ends the line with CR LF; nothing else reaches it.
        self.assertEqual(screen.raw, line.encode("utf-8") + b"\r\n")
        self.assertEqual(self.files(), self.after)


if __name__ == "__main__":
    unittest.main()
