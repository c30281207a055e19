"""The operator's keep list and the host's own protection on generated hosts: the sample host of
`make run` keeps its sysop with --keep '#0' or --keep Sysop, dormcut-report shows the same users
kept by option, a word that matches no user is said and the run goes on; and a copied host whose
tarnwick.dat still names the original's data names that directory on the title screen."""

import os
import shutil
import subprocess
import unittest

from e2e_support import (BULLET, make_host, needs, plain_lines, purged, read_bytes,
                         run_on_terminal, run_redirected, scratch_dir)

REPORT = os.environ.get("REPORT")

# The Makefile's sample host (`make run`): record 0 is "Sysop", 93 days away.
SAMPLE = ["--users", "500", "--inactive", "0.3", "--deleted", "0.1", "--days", "90", "--seed", "7"]


def sample(users: int):
    """The sample host's mix with fewer users; record 0 is still the sysop to be deleted."""
    return ["--users", str(users)] + SAMPLE[2:]


def log_lines(directory: str):
    with open(os.path.join(directory, "data", "dormcut.log"), "rb") as log:
        return [line.split(b"\t") for line in log.read().split(b"\n") if line]


@needs("DORMCUT", "MKHOST")
class KeepTest(unittest.TestCase):

    def test_the_sample_hosts_sysop_is_kept_by_number_or_by_name(self):
        for keep, field in ((["--keep", "#0"], b"#0"), (["--keep=SYSOP  "], b"SYSOP  "),
                            (["--keep", "Sysop", "--keep", "#0"], b"Sysop\\t#0")):
            with self.subTest(keep):
                host = scratch_dir(self)
                users = make_host(host, *SAMPLE)
                self.assertEqual((users[0].name, users[0].decision), (b"Sysop", "delete"))
                users_dat = read_bytes(os.path.join(host, "data", "users.dat"))
                users_idx = read_bytes(os.path.join(host, "data", "users.idx"))
                status, data = run_redirected(keep + [host, "90"])
                self.assertEqual(status, 0)
                deleted = [u.record for u in users if u.decision == "delete" and u.record != 0]
                want = purged(users_dat, users_idx, deleted)
                self.assertEqual(read_bytes(os.path.join(host, "data", "users.dat")), want[0])
                self.assertEqual(read_bytes(os.path.join(host, "data", "users.idx")), want[1])
                already = sum(u.decision == "already-deleted" for u in users)
                self.assertIn("phew! 500 users scanned, and %d deleted, but %d was already deleted!"
                              % (len(deleted), already), data.decode("utf-8"))
                self.assertNotIn("no user matches", data.decode("utf-8"))
                lines = log_lines(host)
                self.assertEqual(lines[0][1], b"purge")
                self.assertEqual(lines[0][8:], [field])
                self.assertNotIn(b"0", [line[2] for line in lines if line[1] == b"delete"])

    def test_a_word_that_matches_no_user_is_said_and_the_purge_goes_on(self):
        host = scratch_dir(self)
        users = make_host(host, *sample(40))
        users_dat = read_bytes(os.path.join(host, "data", "users.dat"))
        users_idx = read_bytes(os.path.join(host, "data", "users.idx"))
        status, data = run_redirected(["--keep", "Nobody Here", "--keep", "#0", "--keep", "#40",
                                       host, "90"])
        self.assertEqual(status, 0)
        row = plain_lines(data)[11]
        said = "\u2592   " + BULLET + " no user matches --keep Nobody Here, #40"
        self.assertEqual(row, said.ljust(78) + "\u2592")
        deleted = [u.record for u in users if u.decision == "delete" and u.record != 0]
        want = purged(users_dat, users_idx, deleted)
        self.assertEqual(read_bytes(os.path.join(host, "data", "users.dat")), want[0])
        self.assertEqual(read_bytes(os.path.join(host, "data", "users.idx")), want[1])

    def test_a_bad_keep_word_is_a_bad_command_line_and_nothing_is_opened(self):
        host = scratch_dir(self)
        make_host(host, *sample(5))
        before = read_bytes(os.path.join(host, "data", "users.dat"))
        needs_who = "option needs a record number (#0) or a user name: --keep"
        for args, said in (([host, "90", "--keep"], needs_who), (["--keep=", host, "90"], needs_who),
                           (["--keep", "#zero", host, "90"],
                            "a record number to keep is '#' and then digits: #zero"),
                           (["--keep", "   ", host, "90"], "a name to keep cannot be blank:")):
            with self.subTest(args):
                status, data = run_redirected(args)
                self.assertEqual(status, 2, data)
                self.assertIn("  " + BULLET + " " + said, plain_lines(data))
        self.assertEqual(read_bytes(os.path.join(host, "data", "users.dat")), before)
        self.assertFalse(os.path.exists(os.path.join(host, "data", "dormcut.log")))

    @needs("REPORT")
    def test_the_preview_keeps_the_same_users(self):
        host = scratch_dir(self)
        users = make_host(host, *SAMPLE)
        done = subprocess.run([REPORT, "--keep", "#0", "--keep", "Nobody", "--only",
                               "kept-by-option", "--csv", host, "90"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout.decode().split("\r\n")[1:],
                         ["0,Sysop,%s,true,93,kept-by-option" % users[0].last_call, ""])
        self.assertEqual(done.stderr, b"dormcut-report: no user matches --keep 'Nobody': "
                                      b"it keeps nobody\n")


@needs("DORMCUT", "MKHOST", "VTSCREEN")
class CopiedHostTest(unittest.TestCase):

    def test_a_copied_host_names_the_data_directory_it_purges(self):
        original = os.path.join(scratch_dir(self), "bbs")
        users = make_host(original, *sample(20))
        data = os.path.join(original, "data") + "/"
        names = [os.path.join(original, "data", name) for name in ("users.dat", "users.idx")]
        before = [read_bytes(name) for name in names]
        copy = original + "-copy"
        shutil.copytree(original, copy, symlinks=True)
        link = original + "-link"
        os.symlink(original, link)
        line = "  " + BULLET + " user base in " + data + " (named in tarnwick.dat)"
        # The copy first: it purges the original's users and leaves its own as they were.
        for host, shown in ((copy, True), (link, False), (original, False)):
            with self.subTest(host):
                screen = run_on_terminal([host, "90"])
                self.assertEqual(screen.exit, 0, screen)
                self.assertEqual(screen.text(3, 11, 76), (line if shown else "").ljust(76))
                # The frame's edges on the row stay as the picture has them.
                self.assertEqual((screen.char(1, 11), screen.char(79, 11)), ("\u2593", "\u2593"))
                if shown:
                    self.assertEqual((screen.fg(5, 11), screen.fg(7, 11), screen.fg(20, 11),
                                      screen.fg(20 + len(data), 11)), (3, 7, 15, 7))
        deleted = [u.record for u in users if u.decision == "delete"]
        self.assertTrue(deleted)
        self.assertEqual([read_bytes(name) for name in names], list(purged(*before, deleted)))
        self.assertEqual([read_bytes(os.path.join(copy, "data", name))
                          for name in ("users.dat", "users.idx")], before)
        # The one line of --brief names it too, after the counts, and the keep word that matched
        # no user; the log of the original's data holds the run.
        status, out = run_redirected(["--brief", "--keep", "Nobody", copy, "90"])
        self.assertEqual(status, 0)
        already = sum(u.decision in ("delete", "already-deleted") for u in users)
        self.assertEqual(out.decode("utf-8"),
                         "dormcut: %s 90: 20 scanned, 0 deleted, %d already deleted, 0 left; "
                         "user base in %s (named in tarnwick.dat); no user matches --keep Nobody; "
                         "run 4 in %sdormcut.log\n" % (copy, already, data, data))


if __name__ == "__main__":
    unittest.main()
