"""Break signals at random moments of a deleting scan: every run ends with 255 (break) or 0 (it had
finished), and no run leaves a user record rewritten without its index record or the other way
round. The users deleted are always the first ones the scan meets, each as a whole pair."""

import os
import random
import time
import unittest

from e2e_support import needs, read_bytes, run_on_terminal, scratch_dir
from scan_race import (BREAK_SIGNALS, Moments, Run, ScanHost, break_handlers_ready,
                       can_watch_signals)

REDIRECTED_RUNS = 200
TERMINAL_RUNS = 20
USERS = 3000


@needs("DORMCUT", "MKHOST")
@unittest.skipUnless(can_watch_signals(), "needs /proc to see when the break handlers are set")
class KillTest(unittest.TestCase):

    def setUp(self):
        self.host = ScanHost(scratch_dir(self), USERS, seed=11)
        self.assertGreater(len(self.host.to_delete), USERS // 2)
        seed = int(os.environ.get("DORMCUT_KILL_SEED", time.time_ns() % 1000000))
        self.random = random.Random(seed)
        self.seed_note = "seed %d (set DORMCUT_KILL_SEED to repeat)" % seed

    def check_user_base(self, note: str) -> int:
        """The user base holds the first n deletions of the scan, each as a whole pair; gives n."""
        users_dat = read_bytes(self.host.users_path)
        users_idx = read_bytes(self.host.index_path)
        self.assertEqual((len(users_dat), len(users_idx)),
                         (len(self.host.users_dat), len(self.host.users_idx)), note)
        users_changed, index_changed = self.host.deleted_pairs(users_dat, users_idx)
        self.assertEqual(users_changed, index_changed,
                         "user and index records rewritten apart; " + note)
        count = len(users_changed)
        self.assertEqual(users_changed, self.host.to_delete[:count], note)
        self.assertEqual((users_dat, users_idx), self.host.purged_prefix(count), note)
        return count

    def test_break_signals_never_split_a_deletion_redirected(self):
        moments = Moments(self.host, self.random)
        interrupted_midway = 0
        attempt = 0
        # At least REDIRECTED_RUNS runs, and more until enough moments fell inside the scan.
        while attempt < REDIRECTED_RUNS or (interrupted_midway <= REDIRECTED_RUNS // 10
                                            and attempt < 5 * REDIRECTED_RUNS):
            number = self.random.choice(BREAK_SIGNALS)
            delay = moments.next()
            note = "run %d, %s after %.2f ms; %s" % (attempt, number.name, delay * 1000,
                                                      self.seed_note)
            attempt += 1
            self.host.restore()
            run = Run(self.host)
            if break_handlers_ready(run):
                time.sleep(delay)
                run.process.send_signal(number)
            # else the scan was over before the handlers were seen: a whole run, checked as one.
            status, out, err = run.wait()
            moments.ran(run, whole=status == 0)
            self.assertEqual(err, b"", note)
            self.assertIn(status, (0, 255), note)
            deleted = self.check_user_base(note)
            text = out.decode("utf-8")
            if status == 0:
                self.assertEqual(deleted, len(self.host.to_delete), note)
                self.assertIn("phew! %d users scanned" % USERS, text, note)
                self.assertNotIn("^C", text, note)
            else:
                self.assertIn("^C", text, note)
                if "phew!" in text:
                    # Acted on at the end of the summary's own output: the scan was over.
                    self.assertGreater(text.index("^C"), text.index("phew!"), note)
                    self.assertEqual(deleted, len(self.host.to_delete), note)
                elif 0 < deleted < len(self.host.to_delete):
                    interrupted_midway += 1
        # The moments did fall inside the scan, or the test proved nothing.
        self.assertGreater(interrupted_midway, REDIRECTED_RUNS // 10, self.seed_note)

    def test_break_signals_never_split_a_deletion_on_terminal(self):
        # The moment is counted in bytes the terminal has received: its first byte comes after
        # the break handlers are set up.
        self.host.restore()
        total = run_on_terminal(self.host.args()).bytes
        self.check_user_base("a whole run")
        for attempt in range(TERMINAL_RUNS):
            name = self.random.choice(BREAK_SIGNALS).name[3:]
            after = self.random.randint(1, total)
            note = "terminal run %d, SIG%s after %d bytes; %s" % (attempt, name, after,
                                                                 self.seed_note)
            self.host.restore()
            screen = run_on_terminal(self.host.args(), signal=name, after_bytes=after)
            self.assertIsNone(screen.signal, note)
            self.assertIn(screen.exit, (0, 255), note)
            deleted = self.check_user_base(note)
            if screen.exit == 0:
                self.assertEqual(deleted, len(self.host.to_delete), note)


if __name__ == "__main__":
    unittest.main()
