"""users.dat or users.idx shortened by another program at a random moment of a deleting scan: the
run ends with the read-failure text (also when the cut took a record the scan had read and was
about to rewrite: it reads each pair again before it writes), or with the summary when it had
already read what was cut, never on the fatal path, by a crash or a hang. The program never makes
a shortened file longer again (but for the one field being written at the very moment of the
cut), and changes no byte but the deletion fields of users it deletes."""

import os
import random
import time
import unittest

from e2e_support import (FLAG_OFFSET, INDEX_SIZE, RUNTIME_ERROR, STATUS_OFFSET, USER_SIZE, needs,
                         read_bytes, scratch_dir)
from scan_race import Moments, Run, ScanHost, break_handlers_ready, can_watch_signals

RUNS = 100
USERS = 3000
READ_FAILURE = "something went wrong when the userbase was read, try again!"


@needs("DORMCUT", "MKHOST")
@unittest.skipUnless(can_watch_signals(), "needs /proc to see when the run has started")
class ShortenedUnderTheScanTest(unittest.TestCase):

    def setUp(self):
        self.host = ScanHost(scratch_dir(self), USERS, seed=5)
        seed = int(os.environ.get("DORMCUT_SHORTEN_SEED", time.time_ns() % 1000000))
        self.random = random.Random(seed)
        self.seed_note = "seed %d (set DORMCUT_SHORTEN_SEED to repeat)" % seed

    def check_files(self, cut_path: str, cut: int, note: str):
        """The cut file kept its new length, or grew back to the end of the one field being
        written at the very moment of the cut (a write into a record just looked at in the file;
        a race that no record lock closes against a program that takes none): zeros past the cut
        but for that field of a user the purge deletes, as the purge writes it; the other file
        kept its own."""
        users_dat = read_bytes(self.host.users_path)
        users_idx = read_bytes(self.host.index_path)
        full = {self.host.users_path: (self.host.users_dat, USER_SIZE, STATUS_OFFSET, 2),
                self.host.index_path: (self.host.users_idx, INDEX_SIZE, FLAG_OFFSET, 1)}
        for path, now in ((self.host.users_path, users_dat), (self.host.index_path, users_idx)):
            before, size, field, length = full[path]
            if path != cut_path:
                self.assertEqual(len(now), len(before), note)
                continue
            if len(now) == cut:
                continue
            record = (len(now) - field - length) // size
            start = record * size + field
            self.assertEqual(len(now), start + length,
                             "the file grew by more than a field; " + note)
            self.assertIn(record, self.host.to_delete, note)
            want = self.host.purged_prefix(len(self.host.to_delete))[0 if size == USER_SIZE else 1]
            self.assertEqual(now[cut:], bytes(max(0, start - cut)) + want[max(start, cut):len(now)],
                             note)

        # Over what both files still hold of their own, only the deletion fields of deleted
        # users changed.
        users_dat = users_dat[:cut] if cut_path == self.host.users_path else users_dat
        users_idx = users_idx[:cut] if cut_path == self.host.index_path else users_idx
        users_changed, index_changed = self.host.deleted_pairs(users_dat, users_idx)
        allowed = set(self.host.to_delete)
        self.assertLessEqual(set(users_changed) | set(index_changed), allowed, note)
        users_want, index_want = self.host.purged_prefix(len(self.host.to_delete))
        for k in users_changed:
            self.assertEqual(users_dat[k * USER_SIZE:(k + 1) * USER_SIZE],
                             users_want[k * USER_SIZE:(k + 1) * USER_SIZE], note)
        for k in index_changed:
            self.assertEqual(users_idx[k * INDEX_SIZE:(k + 1) * INDEX_SIZE],
                             index_want[k * INDEX_SIZE:(k + 1) * INDEX_SIZE], note)
        both = min(len(users_dat) // USER_SIZE, len(users_idx) // INDEX_SIZE)
        self.assertEqual([k for k in users_changed if k < both],
                         [k for k in index_changed if k < both], "a pair split; " + note)

    def test_a_shortened_user_base_ends_the_run_cleanly(self):
        moments = Moments(self.host, self.random)
        ends = {"read failure": 0, "summary": 0}
        attempt = 0
        # At least RUNS runs, and more until enough cuts fell inside the scan.
        while attempt < RUNS or (ends["read failure"] <= RUNS // 20 and attempt < 5 * RUNS):
            cut_users = self.random.random() < 0.5
            path = self.host.users_path if cut_users else self.host.index_path
            size = USER_SIZE if cut_users else INDEX_SIZE
            cut = self.random.randint(0, USERS - 1) * size
            if self.random.random() < 0.5:
                cut += self.random.randint(1, size - 1)  # a partial record left at the end
            delay = moments.next()
            note = "run %d: %s cut to %d bytes after %.2f ms; %s" % (
                attempt, os.path.basename(path), cut, delay * 1000, self.seed_note)
            attempt += 1

            self.host.restore()
            run = Run(self.host)
            if not break_handlers_ready(run):
                # The scan was over before it was seen to start: a whole run, and no cut.
                status, out, _ = run.wait()
                self.assertEqual(status, 0, note)
                self.assertIn(b"phew!", out, note)
                self.assertEqual((read_bytes(self.host.users_path),
                                  read_bytes(self.host.index_path)),
                                 self.host.purged_prefix(len(self.host.to_delete)), note)
                continue
            time.sleep(delay)
            os.truncate(path, cut)
            status, out, err = run.wait()
            self.assertEqual(err, b"", note)
            self.assertNotRegex(out, RUNTIME_ERROR, note)
            text = out.decode("utf-8")
            failed, finished = READ_FAILURE in text, "phew!" in text
            self.assertNotEqual(failed, finished, note + "\n" + text)
            # The summary ends with 0, the read failure with 1.
            self.assertEqual(status, 1 if failed else 0, note)
            moments.ran(run, whole=finished)
            ends["read failure" if failed else "summary"] += 1
            self.check_files(path, cut, note)
        # The cuts did fall inside the scan, or the test proved nothing.
        self.assertGreater(ends["read failure"], RUNS // 20, "%s; %s" % (ends, self.seed_note))


if __name__ == "__main__":
    unittest.main()
