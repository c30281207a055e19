"""The purge log as one run at a time writes it, and the log that is no record file. Two hosts
that share one --log file: while a purge of one holds the log (it waits on a record a node holds),
a purge or an undo of the other is refused with the log's line, exit status 1 and nothing written
anywhere, and once it ended the other's purge follows it in the log, which both hosts' undos read
and take back. A log that a node holds with a classic fcntl lock is refused the same way. A
--log that names users.dat or users.idx by a link to the data directory is refused by dormcut and
dormcut-undo, nothing written."""

import os
import struct
import subprocess
import time
import unittest

try:
    import fcntl
except ImportError:  # pragma: no cover - POSIX only
    fcntl = None

from e2e_support import (DORMCUT, UNDO, make_host, needs, plain_lines, read_bytes,
                         run_redirected, scratch_dir)

NODE_SIM = os.environ.get("NODE_SIM")
BULLET = "  \u25a0 "
IN_USE = BULLET + "the purge log is in use by another purge, try again later!"
UNDO_IN_USE = ("dormcut-undo: the purge log is in use by another purge or undo, try again later; "
               "nothing was changed\n")


def run_undo(*args: str):
    done = subprocess.run([UNDO] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def log_locked(path: str) -> bool:
    """Whether some process holds a lock on any byte of `path` (asked, not taken)."""
    if not os.path.exists(path):
        return False
    with open(path, "rb") as f:
        query = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        answer = fcntl.fcntl(f.fileno(), fcntl.F_GETLK, query)
    return struct.unpack("hhqqi4x", answer)[0] != fcntl.F_UNLCK


class Host:
    def __init__(self, directory: str, seed: int):
        make_host(directory, "--users", "40", "--inactive", "0.5", "--seed", str(seed))
        self.directory = directory
        self.users_path = os.path.join(directory, "data", "users.dat")
        self.index_path = os.path.join(directory, "data", "users.idx")
        self.pristine = self.files()

    def files(self):
        return read_bytes(self.users_path), read_bytes(self.index_path)


@needs("DORMCUT", "UNDO", "MKHOST", "NODE_SIM")
@unittest.skipUnless(fcntl, "POSIX record locks")
class SharedLogTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch_dir(self)
        self.first = Host(os.path.join(self.dir, "a"), 41)
        self.second = Host(os.path.join(self.dir, "b"), 42)
        self.log = os.path.join(self.dir, "shared.log")

    def assertRefused(self, what: str):
        """A purge and an undo of the second host are refused, and nothing is written."""
        log = read_bytes(self.log)
        status, out = run_redirected(["--log", self.log, self.second.directory, "90"])
        self.assertEqual((status, plain_lines(out)[-1]), (1, IN_USE), what)
        self.assertEqual(run_undo("--log", self.log, self.second.directory), (1, "", UNDO_IN_USE),
                         what)
        self.assertEqual(read_bytes(self.log), log, what)
        self.assertEqual(self.second.files(), self.second.pristine, what)

    def test_one_purge_at_a_time_writes_a_shared_log_and_both_hosts_undo_from_it(self):
        # Every record of the first host held by a node: its purge waits there, holding the log.
        node = subprocess.Popen([NODE_SIM, "hold", self.first.users_path, "0",
                                 str(len(self.first.pristine[0]))],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.assertEqual(node.stdout.readline().strip(), b"held")
            purge = subprocess.Popen([DORMCUT, "--log", self.log, self.first.directory, "90"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
            # Locked, and its start line written: from then on the log stays as it is until the
            # node lets go (however slowly the machine runs the purge up to there).
            limit = time.monotonic() + 120
            while not (log_locked(self.log) and b"\tpurge\t" in read_bytes(self.log)):
                self.assertIsNone(purge.poll(), "the purge ended before it took the log")
                self.assertLess(time.monotonic(), limit, "the log was never locked")
                time.sleep(0.01)
            self.assertRefused("beside the first host's purge")
        finally:
            node.communicate(input=b"", timeout=30)
        out, err = purge.communicate(timeout=120)
        self.assertEqual((purge.returncode, err), (0, b""), out)

        status, out = run_redirected(["--log", self.log, self.second.directory, "90"])
        self.assertEqual(status, 0, out)
        for host, run in ((self.first, 1), (self.second, 2)):
            status, out, err = run_undo("--list", "--log", self.log, host.directory)
            self.assertEqual((status, err), (0, ""))
            self.assertEqual([line.split()[0] for line in out.splitlines()[1:]], ["1", "2"], out)
        status, out, err = run_undo("--log", self.log, self.second.directory)
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn("undo of run 2,", out)
        self.assertEqual(self.second.files(), self.second.pristine)
        status, out, err = run_undo("--run", "1", "--log", self.log, self.first.directory)
        self.assertEqual((status, err), (0, ""), out)
        self.assertEqual(self.first.files(), self.first.pristine, out)

    def test_a_log_held_by_another_program_is_refused(self):
        status, _ = run_redirected(["--log", self.log, self.first.directory, "90"])
        self.assertEqual(status, 0)
        # A classic lock of another process on the whole log, or on one byte far past its end.
        for offset, length in ((0, 0), (1 << 40, 1)):
            node = subprocess.Popen([NODE_SIM, "hold", self.log, str(offset), str(length)],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            try:
                self.assertEqual(node.stdout.readline().strip(), b"held")
                self.assertRefused("beside a lock of %d bytes at %d" % (length, offset))
            finally:
                node.communicate(input=b"", timeout=30)
        status, _ = run_redirected(["--log", self.log, self.second.directory, "90"])
        self.assertEqual(status, 0)

    def test_a_log_that_is_users_dat_or_users_idx_by_another_path_is_refused(self):
        os.symlink("data", os.path.join(self.first.directory, "link"))
        for name, reason in (("users.dat", 172), ("users.idx", 173)):
            log = os.path.join(self.first.directory, "link", name)
            meaning = "is the same file as " + name
            status, out = run_redirected(["--log", log, self.first.directory, "90"])
            self.assertEqual(status, 1)
            # The line as the screen's rows hold it, one row after the other.
            self.assertTrue("".join(plain_lines(out)).endswith(
                BULLET + "error opening %s: %s (error %d)" % (log, meaning, reason)), out)
            for words in ([], ["--list"]):
                self.assertEqual(run_undo(*words, "--log", log, self.first.directory),
                                 (1, "", "dormcut-undo: cannot open the log %s (error %d: %s)\n"
                                  % (log, reason, meaning)))
            self.assertEqual(self.first.files(), self.first.pristine)


if __name__ == "__main__":
    unittest.main()
