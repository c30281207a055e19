"""What a board's user, who may write the data directory, can plant there for a purge run as root
from cron: a symbolic link in place of users.dat, users.idx or the purge log, dangling or to a file
of someone else's, users.idx or the log as another name of a file (a hard link). dormcut,
dormcut-report and dormcut-undo refuse each with the line naming the file and exit status 1; no
byte is written anywhere, and nothing is made or changed where a link points. A log that is made
gets the permission bits of users.dat, whatever the umask."""

import os
import shutil
import stat
import subprocess
import unittest

from e2e_support import (DORMCUT, UNDO, make_host, needs, plain_lines, read_bytes, scratch_dir,
                         write_bytes)

REPORT = os.environ.get("REPORT")
DAYS = "90"
BULLET = "  \u25a0 "


@needs("DORMCUT", "REPORT", "MKHOST")
class PlantedLinkTest(unittest.TestCase):

    def setUp(self):
        # Run from the scratch directory with a relative data path, so that every line fits a row.
        self.dir = scratch_dir(self)
        make_host(os.path.join(self.dir, "h"), "--users", "30", "--inactive", "0.5", "--days", DAYS,
                  "--seed", "8", "--data-path", "h/data/")
        self.data = os.path.join(self.dir, "h", "data")
        self.elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(self.elsewhere)
        # A file the board's user may not write, say /etc/ld.so.preload.
        self.preload = os.path.join(self.elsewhere, "preload")
        write_bytes(self.preload, b"/lib/kept.so\n")
        self.missing = os.path.join(self.elsewhere, "missing")

    def path(self, name: str) -> str:
        return os.path.join(self.data, name)

    def moved_away(self, name: str) -> str:
        """The data file moved out of the data directory, where a link in its place points to."""
        target = os.path.join(self.elsewhere, name)
        os.rename(self.path(name), target)
        return target

    def run_program(self, program: str, *args: str):
        done = subprocess.run([program] + list(args), cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return done.returncode, done.stdout, done.stderr.decode("utf-8")

    def everything(self):
        """Every file under the scratch directory and its bytes."""
        found = {}
        for root, _, files in os.walk(self.dir):
            for name in files:
                path = os.path.join(root, name)
                found[path] = None if os.path.islink(path) else read_bytes(path)
        return found

    def test_a_planted_link_is_refused_by_every_program_and_nothing_is_written(self):
        log_line = BULLET + "error opening h/data/dormcut.log: %s"
        cases = [
            ("users.dat, a link to a file", "users.dat",
             lambda: os.symlink(self.moved_away("users.dat"), self.path("users.dat")),
             "is a symbolic link (error 170)"),
            ("users.dat, a dangling link", "users.dat",
             lambda: (os.remove(self.path("users.dat")),
                      os.symlink(self.missing, self.path("users.dat"))),
             "is a symbolic link (error 170)"),
            ("users.idx, a link to a file", "users.idx",
             lambda: os.symlink(self.moved_away("users.idx"), self.path("users.idx")),
             "is a symbolic link (error 170)"),
            ("users.idx, a dangling link", "users.idx",
             lambda: (os.remove(self.path("users.idx")),
                      os.symlink(self.missing, self.path("users.idx"))),
             "is a symbolic link (error 170)"),
            ("users.idx, a link to users.dat", "users.idx",
             lambda: (os.remove(self.path("users.idx")),
                      os.symlink("users.dat", self.path("users.idx"))),
             "is a symbolic link (error 170)"),
            ("users.idx, a hard link of users.dat", "users.dat",
             lambda: (os.remove(self.path("users.idx")),
                      os.link(self.path("users.dat"), self.path("users.idx"))),
             "has more than one link (error 171)"),
            ("users.dat, a hard link of a file", "users.dat",
             lambda: os.link(self.moved_away("users.dat"), self.path("users.dat")),
             "has more than one link (error 171)"),
            ("users.idx, a hard link of a file", "users.idx",
             lambda: os.link(self.moved_away("users.idx"), self.path("users.idx")),
             "has more than one link (error 171)"),
            ("the log, a link to a file", "dormcut.log",
             lambda: os.symlink(self.preload, self.path("dormcut.log")),
             "is a symbolic link (error 170)"),
            ("the log, a dangling link", "dormcut.log",
             lambda: os.symlink(self.missing, self.path("dormcut.log")),
             "is a symbolic link (error 170)"),
            ("the log, a hard link", "dormcut.log",
             lambda: os.link(self.preload, self.path("dormcut.log")),
             "has more than one link (error 171)"),
        ]
        pristine = os.path.join(self.dir, "pristine")
        shutil.copytree(self.data, pristine)
        for what, name, plant, reason in cases:
            with self.subTest(what):
                shutil.rmtree(self.data)
                shutil.copytree(pristine, self.data)
                for leftover in os.listdir(self.elsewhere):
                    if leftover != "preload":
                        os.remove(os.path.join(self.elsewhere, leftover))
                plant()
                before = self.everything()

                status, out, err = self.run_program(DORMCUT, "h", DAYS)
                self.assertEqual((status, err), (1, ""))
                if name == "dormcut.log":
                    self.assertIn(log_line % reason, plain_lines(out))
                else:
                    self.assertIn(BULLET + "error opening h/data/" + name, plain_lines(out))

                if name != "dormcut.log":
                    status, out, err = self.run_program(REPORT, "h", DAYS)
                    self.assertEqual((status, out), (1, b""))
                    self.assertEqual(err, "dormcut-report: cannot open h/data/%s (%s)\n" %
                                     (name, reason_text(reason)))

                if UNDO:  # not where every run is under memcheck
                    status, _, err = self.run_program(UNDO, "h")
                    self.assertEqual(status, 1)
                    self.assertIn(reason_text(reason), err)

                self.assertEqual(self.everything(), before)
                self.assertFalse(os.path.lexists(self.missing))

    def test_a_new_log_gets_the_permissions_of_users_dat_whatever_the_umask(self):
        cases = [(0o664, 0o022, 0o664), (0o660, 0o077, 0o660), (0o775, 0o022, 0o664),
                 (0o600, 0o000, 0o600)]
        for users_mode, umask, log_mode in cases:
            with self.subTest(users=oct(users_mode), umask=oct(umask)):
                log = self.path("dormcut.log")
                if os.path.exists(log):
                    os.remove(log)
                os.chmod(self.path("users.dat"), users_mode)
                done = subprocess.run([DORMCUT, "h", DAYS], cwd=self.dir, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      timeout=60, preexec_fn=lambda: os.umask(umask))
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(stat.S_IMODE(os.stat(log).st_mode), log_mode)


def reason_text(reason: str) -> str:
    """"is a symbolic link (error 170)" as dormcut-report and dormcut-undo name an error:
    "error 170: is a symbolic link"."""
    meaning, number = reason[:-1].split(" (error ")
    return "error %s: %s" % (number, meaning)


if __name__ == "__main__":
    unittest.main()
