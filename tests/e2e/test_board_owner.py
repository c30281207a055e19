"""Root on a board that another user owns: dormcut, dormcut-undo and dormcut-report work as the
owner of the host directory before they open anything of the host. The purge log that root's
purge makes is the board's, so the board's own user purges and undoes after root; a file beside
users.dat that only root may open is refused to all three; a switch that the system does not
allow (a capability taken away, or root that could be taken back afterwards) ends the run with
its line and changes nothing. Runs as root (the CI does) with setpriv; the board's user is
nobody, or a system user made for the tests. What a hostile board tries is in
test_hostile_board.py."""

import os
import pwd
import shutil
import subprocess
import unittest
from typing import List, Sequence, Tuple

from e2e_support import (BULLET, DORMCUT, UNDO, make_host, needs, plain_lines, purged, read_bytes,
                         scratch_dir)

REPORT = os.environ.get("REPORT")
THROWAWAY_USER = "dormcut-e2e"


def board_user() -> Tuple[int, int, bool]:
    """The uid and gid of a user that owns nothing here, and whether it was made for the tests."""
    try:
        entry = pwd.getpwnam("nobody")
        if entry.pw_uid != 0 and entry.pw_gid != 0:
            return entry.pw_uid, entry.pw_gid, False
    except KeyError:
        pass
    subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                    "--shell", "/usr/sbin/nologin", THROWAWAY_USER], check=True, timeout=60)
    entry = pwd.getpwnam(THROWAWAY_USER)
    return entry.pw_uid, entry.pw_gid, True


def setpriv_works(*options: str) -> bool:
    """Whether setpriv can start a program with these options here (a container may forbid some)."""
    done = subprocess.run(["setpriv"] + list(options) + ["true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60)
    return done.returncode == 0


@needs("DORMCUT", "UNDO", "REPORT", "MKHOST")
@unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0,
                     "needs root: the programs give up root only when they run as root")
@unittest.skipUnless(shutil.which("setpriv"), "needs setpriv (util-linux)")
class BoardOwnerTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.uid, cls.gid, made = board_user()
        if made:
            cls.addClassCleanup(subprocess.run, ["userdel", THROWAWAY_USER], timeout=60)
        cls.as_owner = ["setpriv", "--reuid", str(cls.uid), "--regid", str(cls.gid),
                        "--clear-groups"]
        done = subprocess.run(cls.as_owner + [DORMCUT, "--version"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60)
        if done.returncode != 0:
            raise unittest.SkipTest("the built programs cannot be run by user %d" % cls.uid)

    def setUp(self):
        directory = scratch_dir(self)
        os.chmod(directory, 0o755)  # the board's user reaches its host through it
        self.host = os.path.join(directory, "host")
        self.users = make_host(self.host, "--users", "60", "--inactive", "0.5", "--deleted", "0.1",
                               "--days", "90", "--seed", "31")
        data = os.path.join(self.host, "data")
        self.users_path = os.path.join(data, "users.dat")
        self.index_path = os.path.join(data, "users.idx")
        self.log_path = os.path.join(data, "dormcut.log")
        for path in (self.host, data, os.path.join(self.host, "tarnwick.dat"), self.users_path,
                     self.index_path):
            os.chown(path, self.uid, self.gid)
        self.pristine = self.files()
        self.to_delete = [u for u in self.users if u.decision == "delete"]

    def files(self) -> Tuple[bytes, bytes]:
        return read_bytes(self.users_path), read_bytes(self.index_path)

    def run_program(self, program: str, args: Sequence[str], prefix: Sequence[str] = ()):
        done = subprocess.run(list(prefix) + [program] + list(args), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def purge(self, days: int, prefix: Sequence[str] = ()) -> None:
        status, out, err = self.run_program(DORMCUT, [self.host, str(days)], prefix)
        self.assertEqual((status, err), (0, ""), out)

    def undo(self, prefix: Sequence[str] = ()) -> None:
        status, out, err = self.run_program(UNDO, [self.host], prefix)
        self.assertEqual((status, err), (0, ""), out)

    def assertOwnedByTheBoard(self, path: str):
        info = os.stat(path)
        self.assertEqual((info.st_uid, info.st_gid), (self.uid, self.gid), path)

    def test_root_purges_as_the_board_and_the_board_purges_after_it(self):
        # Root deletes the longest gone; the board's own user then the rest, into the same log.
        days = sorted(u.days for u in self.to_delete)
        root_days = days[len(days) // 2]
        self.purge(root_days)
        self.assertOwnedByTheBoard(self.log_path)
        first = [u.record for u in self.to_delete if u.days >= root_days]
        self.assertEqual(self.files(), purged(*self.pristine, first))
        self.purge(90, self.as_owner)
        self.assertEqual(self.files(), purged(*self.pristine, [u.record for u in self.to_delete]))
        runs = {line.split("\t")[0] for line in read_bytes(self.log_path).decode().splitlines()}
        self.assertEqual(runs, {"1", "2"})

    def test_root_undoes_as_the_board_and_the_board_purges_and_undoes_after_it(self):
        self.purge(90)
        self.undo()
        self.assertEqual(self.files(), self.pristine)
        self.assertOwnedByTheBoard(self.log_path)
        self.purge(90, self.as_owner)
        self.assertNotEqual(self.files(), self.pristine)
        self.undo(self.as_owner)
        self.assertEqual(self.files(), self.pristine)

    def test_a_file_only_root_may_open_is_refused_after_users_dat(self):
        self.purge(90, self.as_owner)  # a log to take back
        log = read_bytes(self.log_path)
        after = self.files()
        os.chown(self.index_path, 0, 0)
        os.chmod(self.index_path, 0o600)
        refused = "cannot open %s (error 5: access denied)\n" % self.index_path
        cases = [
            (DORMCUT, [self.host, "90"], ""),
            (REPORT, [self.host, "90"], "dormcut-report: " + refused),
            (UNDO, [self.host], "dormcut-undo: " + refused),
        ]
        for program, args, err in cases:
            with self.subTest(program=os.path.basename(program)):
                status, out, got = self.run_program(program, args)
                self.assertEqual((status, got), (1, err))
                if program == DORMCUT:
                    self.assertEqual(plain_lines(out.encode())[-1],
                                     "  %s error opening %s" % (BULLET, self.index_path))
                self.assertEqual(self.files(), after)
                self.assertEqual(read_bytes(self.log_path), log)

    def test_a_switch_that_fails_changes_nothing(self):
        self.purge(90, self.as_owner)  # a log to take back
        log = read_bytes(self.log_path)
        after = self.files()
        # The system's refusal of each step, and a process that could become root again.
        cases = [
            (["--bounding-set", "-setgid"],
             "the other groups could not be given up, access denied (error 5)"),
            (["--bounding-set", "-setuid"], "the user could not be taken, access denied (error 5)"),
            (["--securebits", "+no_setuid_fixup"], "root could still be taken back"),
        ]
        for options, reason in cases:
            with self.subTest(options=options):
                if not setpriv_works(*options):
                    self.skipTest("setpriv %s is not allowed here" % " ".join(options))
                line = "could not work as the owner of %s/: %s" % (self.host, reason)
                for program, args in ((DORMCUT, [self.host, "90"]), (REPORT, [self.host, "90"]),
                                      (UNDO, [self.host])):
                    name = os.path.basename(program)
                    with self.subTest(program=name):
                        status, out, err = self.run_program(program, args, ["setpriv"] + options)
                        if program == DORMCUT:
                            self.assertEqual((status, err), (1, ""))
                            self.assertEqual(screen_line_after_banner(out),
                                             "  %s %s" % (BULLET, line))
                        else:
                            self.assertEqual((status, out, err),
                                             (1, "", "%s: %s\n" % (name, line)))
                        self.assertEqual(self.files(), after)
                        self.assertEqual(read_bytes(self.log_path), log)


def screen_line_after_banner(out: str) -> str:
    """The one line dormcut wrote after its banner, its rows of 80 columns joined again."""
    rows: List[str] = plain_lines(out.encode())[1:]
    return "".join(row.ljust(80) for row in rows).rstrip(" ")


if __name__ == "__main__":
    unittest.main()
