"""What a purge puts on the disk when, seen from outside with strace: the data directory is synced
once the log is made in it, the log's delete lines of a batch of pairs are synced (fdatasync)
before the first record of that batch is written, each write of a record puts the one field a
deletion changes and nothing around it, and both users.dat and users.idx are synced after their
last write and before the end line, which is synced in its turn."""

import os
import re
import shutil
import subprocess
import unittest

from e2e_support import make_host, needs, scratch_dir

STRACE = shutil.which("strace")
CALL = re.compile(r"^\d+\s+(pwrite64|write|fdatasync|fsync)\((\d+)<([^>]*)>(.*)$")


def can_trace() -> bool:
    if not STRACE:
        return False
    done = subprocess.run([STRACE, "-o", os.devnull, "true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    return done.returncode == 0


@needs("DORMCUT", "MKHOST")
@unittest.skipUnless(STRACE, "strace is not installed (scripts/install-deps --tests)")
@unittest.skipUnless(can_trace(), "strace may not trace here (ptrace refused)")
class SyncedTest(unittest.TestCase):

    def trace_purge(self, users: int):
        """The purge's calls on the three files, in order: (call, file's base name, the rest)."""
        directory = scratch_dir(self)
        host = os.path.join(directory, "host")
        listed = make_host(host, "--users", str(users), "--inactive", "0.9", "--seed", "9")
        trace = os.path.join(directory, "trace")
        # LeakSanitizer cannot work under ptrace; the sanitized build is otherwise as it is.
        environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        with open(os.devnull, "wb") as out:
            done = subprocess.run([STRACE, "-f", "-y", "-o", trace, "-s",
                                   "1000000", "-e", "trace=pwrite64,write,fdatasync,fsync", os.environ["DORMCUT"],
                                   host, "90"], stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.PIPE, env=environment, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        calls = []
        with open(trace, encoding="utf-8", errors="replace") as f:
            for line in f:
                match = CALL.match(line)
                if not match:
                    continue
                name = os.path.basename(match.group(3))
                if name in ("users.dat", "users.idx", "dormcut.log"):
                    calls.append((match.group(1), name, match.group(4)))
                elif match.group(3) == os.path.join(host, "data"):
                    calls.append((match.group(1), "the data directory", match.group(4)))
        deleted = sum(1 for user in listed if user.decision == "delete")
        return calls, deleted

    def test_lines_synced_before_their_batch_and_the_user_base_before_the_end_line(self):
        calls, deleted = self.trace_purge(700)
        self.assertGreater(deleted, 2 * 256, "more than two full batches")
        record_writes = [k for k, (call, name, _) in enumerate(calls)
                         if call == "pwrite64" and name != "dormcut.log"]

        def written(name, rest):
            """The record a write is in; it writes the one field a deletion changes there: the
            status word of the user record, the deletion flag of the index record."""
            # The last ", OFFSET) = COUNT": the data shown before it is the user's own.
            offset, count = (int(n) for n in re.findall(r", (\d+)\) += (\d+)", rest)[-1])
            size, field, length = (1294, 252, 2) if name == "users.dat" else (75, 74, 1)
            self.assertEqual((offset % size, count), (field, length), "%s: %s" % (name, rest))
            return [offset // size]

        self.assertEqual(sum(len(written(calls[k][1], calls[k][2])) for k in record_writes),
                         2 * deleted)

        # Every record write comes after a sync of the log that followed the last line written,
        # and the lines synced then hold a delete line for the record (whose number the write's
        # offset gives).
        unsynced = []   # the delete lines written since the log's last sync
        synced = set()  # the records whose delete line is on the disk
        batches = 0
        first_of_batch = True
        for call, name, rest in calls:
            if name == "dormcut.log":
                if call == "write":
                    # A batch's lines go out in one write; strace shows them as one string.
                    text = re.match(r', "(.*)"', rest)
                    if text:
                        unsynced.extend(int(record) for record in re.findall(
                            r'(?:^|\\n)\d+\\tdelete\\t(\d+)\\t', text.group(1)))
                    first_of_batch = True
                elif call in ("fdatasync", "fsync"):
                    synced.update(unsynced)
                    unsynced = []
                continue
            if call != "pwrite64":
                continue
            if first_of_batch:
                batches += 1
                first_of_batch = False
            self.assertEqual(unsynced, [], "a record written with lines not yet synced")
            for record in written(name, rest):
                self.assertIn(record, synced, "%s record %d written before its line was synced"
                              % (name, record))
        self.assertGreaterEqual(batches, (deleted + 255) // 256)

        # The log made by this first run: its directory synced, so that its name outlives a power
        # cut, before the first record is written.
        first_write = record_writes[0]
        self.assertIn(("fsync", "the data directory"),
                      [(call, name) for call, name, _ in calls[:first_write]])

        # After the last record write: both record files synced, then the end line, then its sync.
        tail = [(call, name) for call, name, _ in calls[record_writes[-1] + 1:]]
        self.assertEqual(tail[-2:], [("write", "dormcut.log"), ("fdatasync", "dormcut.log")])
        before_end = tail[:-2]
        for name in ("users.dat", "users.idx"):
            self.assertIn(("fdatasync", name), before_end, tail)


if __name__ == "__main__":
    unittest.main()
