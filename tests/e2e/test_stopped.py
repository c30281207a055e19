"""A board node waiting on a record while the purge cannot go on: its terminal stopped with XOFF
(Ctrl-S), or the process stopped with Ctrl-Z (SIGTSTP). The purge holds no record lock at any
moment it can wait for the terminal or be stopped, so the node, which asks for a lock on every
user record (any record of the batch open at that moment among them), gets it at once: within a
second by the node's own clock, while the purge stays stopped for seconds more, part way through
its users. Then the terminal or the process goes on and the purge ends with its summary, every
user deleted.
"""

import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from e2e_support import DORMCUT, MKHOST, USER_SIZE, VTSCREEN, needs, read_bytes

NODE_SIM = os.environ.get("NODE_SIM")
USERS = 100000
STOPPED_SECONDS = 4  # how long the terminal or the process stays stopped
TIMEOUT = 120


class StoppedPurge:
    """dormcut on an 80 x 25 terminal (vtscreen), reporting its steps and stops as they come."""

    def __init__(self, directory, steps, stopped_ms=None):
        command = [VTSCREEN, "--json", "--report", "--cols", "80", "--rows", "25",
                   "--timeout", str(TIMEOUT)]
        if stopped_ms is not None:
            command += ["--stopped-ms", str(stopped_ms)]
        command += steps + ["--", DORMCUT, directory, "90"]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.events = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read_reports, daemon=True)
        self.reader.start()

    def _read_reports(self):
        for line in self.process.stderr:
            with self.changed:
                self.events.append(line.decode(errors="replace").strip())
                self.changed.notify_all()

    def wait_for(self, event):
        limit = time.monotonic() + TIMEOUT
        with self.changed:
            while "vtscreen: " + event not in self.events:
                left = limit - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise AssertionError("no %r from vtscreen: %s" % (event, self.events))
                self.changed.wait(min(left, 0.1))

    def finish(self):
        out, _ = self.process.communicate(timeout=TIMEOUT + 30)
        self.reader.join(timeout=10)
        return out


@needs("DORMCUT", "MKHOST", "NODE_SIM", "VTSCREEN")
class ANodeWaitingWhileThePurgeIsStopped(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="dcstop", dir="/tmp")
        cls.host = os.path.join(cls.work, "host")
        data = os.path.join(cls.host, "data")
        subprocess.run([MKHOST, cls.host, "--users", str(USERS), "--inactive", "1", "--deleted",
                        "0", "--protected", "0", "--days", "90", "--seed", "13", "--data-path",
                        data + "/"], check=True, stdout=subprocess.DEVNULL, timeout=600)
        cls.users_path = os.path.join(data, "users.dat")
        cls.log_path = os.path.join(data, "dormcut.log")
        cls.pristine = {path: read_bytes(path) for path in
                        (cls.users_path, os.path.join(data, "users.idx"))}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def setUp(self):
        for path, data in self.pristine.items():
            with open(path, "wb") as f:
                f.write(data)
        if os.path.exists(self.log_path):
            os.remove(self.log_path)

    def deletions_logged(self):
        with open(self.log_path, "rb") as f:
            return sum(1 for line in f if b"\tdelete\t" in line)

    def node_waits(self):
        """How long a node waited for a lock on every user record, by its own clock; and the
        purge's deletions logged by then."""
        done = subprocess.run([NODE_SIM, "wait", self.users_path, "0", str(USERS * USER_SIZE)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True,
                              timeout=TIMEOUT)
        waited = float(done.stdout.split()[1])
        return waited, self.deletions_logged()

    def check(self, purge, logged):
        out = purge.finish()
        self.assertEqual(purge.process.returncode, 0)
        self.assertIn(b'"exit":0', out)
        self.assertIn(b"%d users scanned, and %d deleted" % (USERS, USERS), out)
        # The purge was part way through its users when the node got its lock.
        self.assertGreater(logged, 0)
        self.assertLess(logged, USERS)

    def test_the_terminal_stopped_with_xoff(self):
        purge = StoppedPurge(self.host, ["--type", "\x13", "--after-text", "scanning for lazy",
                                         "--type", "\x11",
                                         "--after-ms", str(STOPPED_SECONDS * 1000)])
        purge.wait_for("step 1")
        time.sleep(0.5)  # the purge's next frame waits for the terminal
        waited, logged = self.node_waits()
        self.assertLess(waited, 1.0, "the node waited for the terminal to go on")
        self.assertNotIn("vtscreen: step 2", purge.events, "the terminal went on already")
        self.check(purge, logged)

    def test_the_process_stopped_with_ctrl_z(self):
        purge = StoppedPurge(self.host, ["--type", "\x1a", "--after-text", "scanning for lazy"],
                             stopped_ms=STOPPED_SECONDS * 1000)
        purge.wait_for("stopped")
        waited, logged = self.node_waits()
        self.assertLess(waited, 1.0, "the node waited for the purge to be continued")
        self.assertNotIn("vtscreen: continued", purge.events, "the purge was continued already")
        self.check(purge, logged)


if __name__ == "__main__":
    unittest.main()
