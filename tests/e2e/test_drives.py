"""A host moved from DOS or run under DOSBox, whose tarnwick.dat names its data directory
C:\\BBS\\DATA\\: --drive C:=DIR finds it from any current directory, for the preview, the purge and
the undo alike, and a bad mapping is refused before anything is opened."""

import os
import subprocess
import unittest

from e2e_support import (DORMCUT, UNDO, make_host, needs, plain_lines, purged, read_bytes,
                         scratch_dir)

REPORT = os.environ.get("REPORT")
DAYS = "90"


@needs("DORMCUT", "REPORT", "UNDO", "MKHOST")
class MappedDriveTest(unittest.TestCase):

    def setUp(self):
        top = scratch_dir(self)
        # The drive as DOSBox mounts it ("mount c .../dosbox/c"), and a current directory that
        # has nothing to do with it, as a nightly job's has.
        self.drive = os.path.join(top, "dosbox", "c")
        self.elsewhere = os.path.join(top, "elsewhere")
        os.mkdir(os.path.join(top, "elsewhere"))
        self.users = make_host(os.path.join(self.drive, "BBS"), "--upper", "--users", "40",
                               "--inactive", "0.4", "--deleted", "0.1", "--days", DAYS,
                               "--seed", "7", "--data-path", "C:\\BBS\\DATA\\")
        data = os.path.join(self.drive, "BBS", "DATA")
        self.users_path = os.path.join(data, "USERS.DAT")
        self.index_path = os.path.join(data, "USERS.IDX")
        self.log_path = os.path.join(data, "dormcut.log")
        self.before = self.files()

    def files(self):
        return read_bytes(self.users_path), read_bytes(self.index_path)

    def run_program(self, program, *args):
        done = subprocess.run([program] + list(args), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.elsewhere,
                              timeout=60)
        return done.returncode, done.stdout, done.stderr.decode("utf-8")

    def test_preview_purge_and_undo_through_the_mapped_drive(self):
        to_delete = [u.record for u in self.users if u.decision == "delete"]
        self.assertTrue(to_delete)
        mapping = "C:=" + self.drive

        # Without the mapping, C: is a directory of the current one, and there is none.
        status, out, err = self.run_program(DORMCUT, "C:\\BBS", DAYS)
        self.assertEqual((status, err), (1, ""))
        self.assertIn("  \u25a0 error open C:\\BBS\\tarnwick.dat", plain_lines(out))
        self.assertEqual(self.files(), self.before)

        status, out, err = self.run_program(REPORT, "--drive", mapping, "--csv", "--only", "delete",
                                    "C:\\BBS", DAYS)
        self.assertEqual((status, err), (0, ""))
        rows = out.decode("utf-8").splitlines()[1:]
        self.assertEqual([int(row.split(",")[0]) for row in rows], to_delete)
        self.assertEqual(self.files(), self.before)

        status, out, err = self.run_program(DORMCUT, "--drive", mapping, "C:\\BBS", DAYS)
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(any("phew!" in line for line in plain_lines(out)), out)
        self.assertEqual(self.files(), purged(*self.before, to_delete))
        # The log went beside USERS.DAT on the drive, nothing to the current directory.
        self.assertTrue(read_bytes(self.log_path).startswith(b"1\tpurge\t"))
        self.assertEqual(os.listdir(self.elsewhere), [])

        status, out, err = self.run_program(UNDO, "--drive", mapping, "C:\\BBS")
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn(b"restored %d of the %d users" % (len(to_delete), len(to_delete)), out)
        self.assertEqual(self.files(), self.before)

    def test_a_bad_mapping_is_a_bad_command_line_that_changes_nothing(self):
        cases = [
            (["--drive", "C"], "--drive takes LETTER:=DIR"),
            (["--drive", "1:=" + self.drive], "--drive takes a drive letter from A to Z"),
            (["--drive", "C:="], "--drive takes a directory after ':='"),
            (["--drive", "C:=" + self.drive, "--drive", "c:=/"],
             "--drive maps each drive letter once"),
        ]
        for words, problem in cases:
            for program, operands in ((DORMCUT, ["C:\\BBS", DAYS]), (REPORT, ["C:\\BBS", DAYS]),
                                      (UNDO, ["C:\\BBS"])):
                with self.subTest(program=os.path.basename(program), words=words):
                    status, out, err = self.run_program(program, *(words + operands))
                    self.assertEqual(status, 2)
                    if program == DORMCUT:
                        self.assertEqual(err, "")
                        self.assertIn("  \u25a0 %s: %s" % (problem, words[-1]), plain_lines(out))
                    else:
                        self.assertEqual(out, b"")
                        self.assertIn(": %s, not '%s'\n" % (problem, words[-1]), err)
        self.assertEqual(self.files(), self.before)
        self.assertFalse(os.path.exists(self.log_path))


if __name__ == "__main__":
    unittest.main()
