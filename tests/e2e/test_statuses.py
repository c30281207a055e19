"""Exit statuses of every end of a purge, on generated hosts: what a new system operator would try.
A refused command line changes no byte; a purge whose screen cannot reach standard output still
purges, and says so."""

import os
import shutil
import subprocess
import unittest

from e2e_support import (DORMCUT, RUNTIME_ERROR, VERSION, make_host, needs, plain_lines, purged,
                         read_bytes, scratch_dir)

DAYS = "90"


@needs("DORMCUT", "MKHOST")
class ExitStatusTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch_dir(self)
        self.host = os.path.join(self.dir, "host")
        self.users = make_host(self.host, "--users", "40", "--inactive", "0.4", "--deleted", "0.1",
                               "--days", DAYS, "--seed", "21")
        self.users_path = os.path.join(self.host, "data", "users.dat")
        self.index_path = os.path.join(self.host, "data", "users.idx")
        self.before = (read_bytes(self.users_path), read_bytes(self.index_path))
        self.to_delete = [u.record for u in self.users if u.decision == "delete"]

    def run_dormcut(self, args, stdout=subprocess.PIPE, cwd=None):
        done = subprocess.run([DORMCUT] + list(args), stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=subprocess.PIPE, cwd=cwd, timeout=60)
        return done.returncode, done.stdout or b"", done.stderr

    def files(self):
        return read_bytes(self.users_path), read_bytes(self.index_path)

    def test_refused_command_lines_change_nothing(self):
        cases = [
            ([self.host, DAYS, "--preview"], "unknown option: --preview"),
            (["--max-delete", "-1", self.host, DAYS],
             "a limit to delete at most is a number of users, or a share such as 10%: -1"),
            ([self.host, DAYS, "everyone"], "unexpected word: everyone"),
            ([self.host, "65626"], "error in number-of-days (must be at most 32767): 65626"),
            ([self.host, "0"], "error in number-of-days (must be atleast one (1)): 0"),
            ([self.host], "Usage: dormcut [path] [daysOld]"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                status, out, err = self.run_dormcut(args)
                self.assertEqual((status, err), (2, b""))
                self.assertIn("  \u25a0 " + line, plain_lines(out))
                self.assertEqual(self.files(), self.before)

    def test_help_and_version(self):
        status, out, err = self.run_dormcut(["--version"])
        self.assertEqual((status, out, err), (0, ("dormcut %s\n" % VERSION).encode(), b""))
        for word in ("--help", "-h", "/?"):
            status, out, err = self.run_dormcut([word, self.host, DAYS])
            self.assertEqual((status, err), (0, b""), word)
            self.assertIn("  \u25a0 Usage: dormcut [path] [daysOld]", plain_lines(out))
        self.assertEqual(self.files(), self.before)

    def test_every_end_of_a_run(self):
        status, out, err = self.run_dormcut([self.host, DAYS])
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(any("phew!" in line for line in plain_lines(out)), out)
        self.assertEqual(self.files(), purged(*self.before, self.to_delete))

        # A host file that will not open: 1, with its line, nothing written.
        shutil.copyfile(self.index_path, self.index_path + ".kept")
        os.remove(self.index_path)
        status, out, err = self.run_dormcut([self.host, DAYS])
        self.assertEqual((status, err), (1, b""))
        data_dir = os.path.join(self.host, "data") + "/"
        self.assertIn("  \u25a0 error opening " + data_dir + "users.idx", plain_lines(out))
        os.rename(self.index_path + ".kept", self.index_path)

        # The user base cannot be read through: 1, with the warning.
        with open(self.index_path, "r+b") as index:
            index.truncate(10 * 75 + 5)
        status, out, err = self.run_dormcut([self.host, DAYS])
        self.assertEqual((status, err), (1, b""))
        self.assertTrue(any("something went wrong" in line for line in plain_lines(out)), out)

        # A fatal error: its number.
        config = os.path.join(self.host, "tarnwick.dat")
        with open(config, "r+b") as f:
            f.truncate(9999)
        status, out, err = self.run_dormcut([self.host, DAYS])
        self.assertEqual(status, 100)
        self.assertRegex(out, RUNTIME_ERROR)

    def test_a_host_path_without_a_backslash_gets_a_slash(self):
        status, out, err = self.run_dormcut(["bbs", DAYS], cwd=self.dir)
        self.assertEqual((status, err), (1, b""))
        self.assertIn("  \u25a0 error open bbs/tarnwick.dat", plain_lines(out))

    @unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full")
    def test_a_full_standard_output_still_purges_and_is_no_success(self):
        with open("/dev/full", "wb") as full:
            status, _, err = self.run_dormcut([self.host, DAYS], stdout=full)
        self.assertEqual(status, 1)
        self.assertIn(b"dormcut: standard output could not be written", err)
        self.assertEqual(self.files(), purged(*self.before, self.to_delete))
        # A refused command line keeps its own status.
        with open("/dev/full", "wb") as full:
            status, _, err = self.run_dormcut([self.host, DAYS, "x"], stdout=full)
        self.assertEqual(status, 2)


if __name__ == "__main__":
    unittest.main()
