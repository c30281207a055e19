"""Break requests (SIGINT, and SIGTERM and SIGHUP handled the same way) on a terminal and
redirected: the run ends with "^C", a line break and exit status 255, only at the end of a console
output operation; during a purge no deletion is ever left half written."""

import os
import re
import signal
import subprocess
import tempfile
import unittest

from e2e_support import (BREAK_DEMO, CONFIG_SIZE, FLAG_OFFSET, INDEX_SIZE, STATUS_OFFSET,
                         USER_SIZE, last_colour_setting, make_host, needs, plain_lines, read_bytes,
                         run_demo_into_its_pause, run_on_terminal, scratch_dir, write_bytes)
from scan_race import break_handlers_seen, can_watch_signals

SIGNALS = ["INT", "TERM", "HUP"]


def process_state(pid: int):
    """The state letter of a process (R running, S sleeping, ...); None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


@needs("BREAK_DEMO", "VTSCREEN")
class BreakDemoTest(unittest.TestCase):
    """The demo writes "ready", stays silent for 1.5 s (or until a break request came), writes
    "after the pause", then ticks."""

    def test_break_while_writing(self):
        for name in SIGNALS:
            with self.subTest(signal=name):
                screen = run_on_terminal([], program=BREAK_DEMO, signal=name, after_text="tick")
                self.assertEqual((screen.exit, screen.signal), (255, None), screen)
                rows = [n for n in range(1, 26) if "^C" in screen.row(n)]
                self.assertEqual(len(rows), 1, screen)
                row = rows[0]
                # "^C" right after the last tick, then the line break: nothing follows.
                self.assertRegex(screen.row(row), r"^(tick )*\^C *$")
                self.assertIn("tick", screen.row(row - 1) + screen.row(row))
                self.assertEqual(screen.cursor, (1, row + 1, True), screen)
                self.assertEqual(screen.lines()[row:], [""] * (25 - row))

    def test_break_during_silence_waits_for_the_next_output(self):
        # Sent in the pause, the request is acted on once "after the pause" has been written,
        # and no tick follows.
        for name in SIGNALS:
            with self.subTest(signal=name):
                screen = run_demo_into_its_pause(signal=name, after_text="ready")
                self.assertEqual((screen.exit, screen.signal), (255, None), screen)
                self.assertEqual(screen.lines(), ["ready", "after the pause^C"] + [""] * 23)
                self.assertEqual(screen.cursor, (1, 3, True))

    @unittest.skipUnless(can_watch_signals(), "needs /proc to see when the break handlers are set")
    def test_break_when_redirected(self):
        # Redirected, the demo's lines come out only at the end. The signal goes once the break
        # handlers are set and the demo sleeps, which it does only in its pause; on a busy
        # machine it may still land before the pause began ("ready^C"), and then we try again.
        for _ in range(5):
            with tempfile.TemporaryFile() as out:
                demo = subprocess.Popen([BREAK_DEMO, "--pause-until-break"],
                                        stdin=subprocess.DEVNULL, stdout=out)
                self.assertTrue(break_handlers_seen(demo))
                while process_state(demo.pid) not in ("S", "Z", None):
                    pass
                demo.send_signal(signal.SIGTERM)
                self.assertEqual(demo.wait(timeout=60), 255)
                out.seek(0)
                data = out.read()
            if plain_lines(data) != ["ready^C"]:
                break
        self.assertNotIn(b"\x1b", data)
        self.assertEqual(plain_lines(data), ["ready", "after the pause^C"])


USERS = 30000  # enough that the scan is still running when its first screen is drawn
DAYS = "90"
PROGRESS = re.compile(r"scanning for lazy users\.\. *(\d+)[^^]*\^C")


def deleted_record(record: bytes, offset: int, value: bytes) -> bytes:
    return record[:offset] + value + record[offset + len(value):]


@needs("DORMCUT", "VTSCREEN", "MKHOST")
class BreakDuringScanTest(unittest.TestCase):

    ATTEMPTS = 5  # a busy machine may send the signal only after the scan is over

    def deleted_pairs(self, before, after):
        """The records deleted as whole pairs; every other pair untouched."""
        self.assertEqual(after[2], before[2])
        self.assertEqual([len(a) for a in after], [len(b) for b in before])
        deleted = []
        for k in range(USERS):
            user = before[0][k * USER_SIZE:(k + 1) * USER_SIZE]
            index = before[1][k * INDEX_SIZE:(k + 1) * INDEX_SIZE]
            pair = (after[0][k * USER_SIZE:(k + 1) * USER_SIZE],
                    after[1][k * INDEX_SIZE:(k + 1) * INDEX_SIZE])
            if pair == (user, index):
                continue
            self.assertEqual(pair, (deleted_record(user, STATUS_OFFSET, b"\x10\x00"),
                                    deleted_record(index, FLAG_OFFSET, b"\x01")),
                             "record %d is neither untouched nor deleted" % k)
            deleted.append(k)
        return deleted

    def test_every_pair_untouched_or_fully_deleted(self):
        directory = scratch_dir(self)
        users = make_host(directory, "--users", str(USERS), "--days", DAYS, "--inactive", "1",
                          "--deleted", "0", "--protected", "0")
        self.assertEqual({u.decision for u in users}, {"delete"})
        paths = [os.path.join(directory, name)
                 for name in ("data/users.dat", "data/users.idx", "tarnwick.dat")]
        before = [read_bytes(path) for path in paths]
        self.assertEqual([len(b) for b in before], [USERS * USER_SIZE, USERS * INDEX_SIZE,
                                                   CONFIG_SIZE])
        for name in ("INT", "TERM"):
            with self.subTest(signal=name):
                # The signal goes once the scan's heading shows. Where the start-up after it is
                # slow (under memcheck) that may still be before the first user: it is then sent
                # later, counted from the start.
                delay = None
                for _ in range(self.ATTEMPTS):
                    moment = {"after_ms": delay} if delay else \
                        {"after_text": "scanning for lazy users"}
                    for path, data in zip(paths, before):
                        write_bytes(path, data)
                    screen = run_on_terminal([directory, DAYS], signal=name, keep_raw=True,
                                             **moment)
                    deleted = self.deleted_pairs(before, [read_bytes(path) for path in paths])
                    shown = PROGRESS.search(screen.row(8))
                    if "phew!" in screen.row(9):
                        # The summary is up: the scan was over before the signal came.
                        self.assertIn(screen.exit, (0, 255), screen)
                        self.assertEqual(deleted, list(range(USERS)))
                        delay = delay // 3 if delay else None
                    elif shown is not None and int(shown.group(1)) <= 1:
                        self.assertEqual(deleted, [])
                        delay = delay * 2 if delay else 1500
                    else:
                        break
                else:
                    self.fail("no break came during the scan in %d runs" % self.ATTEMPTS)
                self.assertEqual((screen.exit, screen.signal), (255, None), screen)
                # The terminal is left usable: its own colours, the cursor shown.
                self.assertEqual(last_colour_setting(screen.raw), b"\x1b[0m")
                shown = PROGRESS.search(screen.row(8))
                self.assertIsNotNone(shown, screen)
                self.assertEqual(screen.cursor, (1, 9, True))
                self.assertEqual(screen.row(9)[2:78].strip(), "", "no summary:\n%s" % screen)
                # The scan ended while it showed user number `count`: the users before it were
                # deleted, and it and the ones after are untouched.
                count = int(shown.group(1))
                self.assertTrue(1 < count < USERS, "the break did not come during the scan")
                self.assertEqual(deleted, list(range(count - 1)))


if __name__ == "__main__":
    unittest.main()
