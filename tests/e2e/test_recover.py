"""kill -9 at random moments of a deleting scan, then a purge and an undo of every purge in the log,
the last first: the purge scans every user, every byte of the user base is back, and every run of
the log has its end line.
A run killed between the two writes of a pair is recovered by the purge after it (its end line
says "recovered"); the test goes on until enough kills fell there, or it proved nothing."""

import os
import random
import signal
import subprocess
import time
import unittest
from typing import Dict, List

from e2e_support import DORMCUT, UNDO, needs, read_bytes, scratch_dir
from scan_race import Moments, Run, ScanHost, break_handlers_ready, can_watch_signals

RUNS = 40
SPLIT_KILLS = 3  # kills between the two writes of a pair that the test waits for
USERS = 3000


def log_lines(path: str) -> List[List[str]]:
    with open(path, "rb") as log:
        data = log.read()
    assert data.endswith(b"\n"), "the log ends in a torn line"
    return [line.split("\t") for line in data.decode("utf-8").split("\n")[:-1]]


@needs("DORMCUT", "UNDO", "MKHOST")
@unittest.skipUnless(can_watch_signals(), "needs /proc to see when the break handlers are set")
class RecoverTest(unittest.TestCase):

    def setUp(self):
        self.host = ScanHost(scratch_dir(self), USERS, seed=23)
        seed = int(os.environ.get("DORMCUT_KILL_SEED", time.time_ns() % 1000000))
        self.random = random.Random(seed)
        self.seed_note = "seed %d (set DORMCUT_KILL_SEED to repeat)" % seed

    def run_program(self, *args: str) -> int:
        done = subprocess.run(list(args), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=120)
        return done.returncode

    def test_a_purge_killed_anywhere_is_recovered_and_taken_back_byte_for_byte(self):
        moments = Moments(self.host, self.random)
        split = 0
        attempt = 0
        while attempt < RUNS or (split < SPLIT_KILLS and attempt < 15 * RUNS):
            delay = moments.next()
            note = "run %d, killed after %.2f ms; %s" % (attempt, delay * 1000, self.seed_note)
            attempt += 1
            self.host.restore()
            run = Run(self.host)
            if break_handlers_ready(run):
                time.sleep(delay)
                run.process.send_signal(signal.SIGKILL)
            status, _, _ = run.wait()
            moments.ran(run, whole=status == 0)
            self.assertIn(status, (0, -signal.SIGKILL), note)
            users_changed, index_changed = self.host.deleted_pairs(
                read_bytes(self.host.users_path), read_bytes(self.host.index_path))
            if users_changed != index_changed:
                split += 1
            # The next purge, which scans every user after its recovery, then an undo of each
            # purge, the last first.
            done = subprocess.run([DORMCUT, "--brief"] + list(self.host.args()),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120)
            self.assertEqual(done.returncode, 0, note)
            self.assertIn(": %d scanned, " % USERS, done.stdout.decode("utf-8"), note)
            purges = [int(line[0]) for line in log_lines(self.host.log_path)
                      if line[1] == "purge"]
            for number in reversed(purges):
                self.assertEqual(self.run_program(UNDO, "--run", str(number),
                                                  self.host.directory), 0, note)
            self.assertEqual(read_bytes(self.host.users_path), self.host.users_dat, note)
            self.assertEqual(read_bytes(self.host.index_path), self.host.users_idx, note)
            ends: Dict[int, List[str]] = {}
            for line in log_lines(self.host.log_path):
                ends.setdefault(int(line[0]), [])
                if line[1] in ("end", "undone"):
                    # HOW, before the count of the users left locked.
                    ends[int(line[0])].append(line[-2])
            for number, how in ends.items():
                self.assertEqual(len(how), 1, "run %d; %s" % (number, note))
            if users_changed != index_changed:
                self.assertEqual(ends[purges[0]], ["recovered"], note)
        self.assertGreaterEqual(split, SPLIT_KILLS, self.seed_note)


if __name__ == "__main__":
    unittest.main()
