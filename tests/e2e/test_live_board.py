"""A purge on a live board: other processes write and lock the user base while dormcut purges it.

A node simulator (node_sim) keeps updating random user records - a new last-call date and a marker
of its own, the whole record written back - during a purge of 200,000 inactive users, once taking
a classic fcntl record lock for each update and once taking none. With locks no update is lost,
and no user is deleted whose record showed today's call when the purge read it under its lock.
Without locks no update is lost either: the purge writes only the status word and the deletion
flag, never a byte the node writes (a node that writes a whole record back may still write over a
deletion, which is counted and shown; docs/benchmarks.md has the measured figures). A record held
locked for the whole run is left and every other inactive user is deleted, the purge log naming
it locked and counting it at the end; a second purge, or any tool that holds the run lock, is
refused with exit status 1 and changes nothing. A node holding a lock on all of users.idx costs a
run of 50 deletions its 60 s of waiting and no more. While a run waits for a record, the terminal
already shows the title screen and the progress line with the user waited for.

Measuring the lost updates (each run once with locks and once without, on release builds):

  DORMCUT=build-rel/dormcut MKHOST=build-rel/tools/dormcut-mkhost \\
  NODE_SIM=build-test/tests/e2e/node_sim python3 tests/e2e/test_live_board.py --measure [--runs 3]
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from typing import Dict, List, NamedTuple, Optional, Tuple

try:
    import fcntl
except ImportError:  # pragma: no cover - POSIX only
    fcntl = None

from e2e_support import (DORMCUT, FLAG_OFFSET, INDEX_SIZE, MKHOST, STATUS_OFFSET, USER_SIZE,
                         make_host, needs, plain_lines, read_bytes, run_on_terminal, scratch_dir,
                         shown_name)

NODE_SIM = os.environ.get("NODE_SIM")
USERS = 200000
DATE_OFFSET = 287
MARKER_OFFSET = 1280
RUN_LOCK_OFFSET = 1 << 62
REFUSAL = "the userbase is in use by another purge, try again later!"
DELETED_STATUS = 16


class Update(NamedTuple):
    last_marker: int
    count: int
    first_saw_status: int  # the status word the node's first update of the record read


class Host:
    """A host of inactive users made once, whose data files are put back before every run."""

    def __init__(self, directory: str, users: int):
        self.directory = directory
        self.users = users
        data = os.path.join(directory, "data")
        subprocess.run([MKHOST, directory, "--users", str(users), "--inactive", "1", "--deleted",
                        "0", "--protected", "0", "--days", "90", "--seed", "21", "--data-path",
                        data + "/"], check=True, stdout=subprocess.DEVNULL, timeout=120)
        self.users_path = os.path.join(data, "users.dat")
        self.index_path = os.path.join(data, "users.idx")
        self.pristine = os.path.join(directory, "pristine")
        os.mkdir(self.pristine)
        for path in (self.users_path, self.index_path):
            shutil.copyfile(path, os.path.join(self.pristine, os.path.basename(path)))

    def restore(self):
        for path in (self.users_path, self.index_path):
            shutil.copyfile(os.path.join(self.pristine, os.path.basename(path)), path)

    def pristine_bytes(self) -> Tuple[bytes, bytes]:
        return (read_bytes(os.path.join(self.pristine, "users.dat")),
                read_bytes(os.path.join(self.pristine, "users.idx")))

    def purge(self) -> subprocess.Popen:
        return subprocess.Popen([DORMCUT, self.directory, "90"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def today_text() -> bytes:
    return time.strftime("%m-%d-%y").encode()


def start_node(args: List[str]) -> subprocess.Popen:
    """node_sim with the given words, once it says it is ready (its first update or lock)."""
    node = subprocess.Popen([NODE_SIM] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    first = node.stdout.readline()
    if first.strip() not in (b"ready", b"held"):
        node.kill()
        raise AssertionError("node_sim did not start: %r %r" % (first, node.stderr.read()))
    return node


def stop_node(node: subprocess.Popen) -> Dict[int, Update]:
    out, err = node.communicate(input=b"", timeout=60)
    if node.returncode != 0 or err:
        raise AssertionError("node_sim ended with %s: %r" % (node.returncode, err))
    updates = {}
    for line in out.decode().splitlines():
        record, marker, count, status = (int(word) for word in line.split())
        updates[record] = Update(marker, count, status)
    return updates


def finish(purge: subprocess.Popen, timeout: float = 120) -> Tuple[int, str]:
    out, err = purge.communicate(timeout=timeout)
    if err:
        raise AssertionError("dormcut wrote to standard error: %r" % err)
    return purge.returncode, out.decode("utf-8")


class Outcome(NamedTuple):
    updates: int        # made by the node
    lost: int           # node updates the purge wrote over
    deleted: int        # pairs marked deleted in both files
    undone: int         # deletions the node wrote over (flag 1, status word not 16)
    deleted_after_call: int  # deleted though the node had updated the user first


def judge(host: Host, updates: Dict[int, Update]) -> Outcome:
    users = read_bytes(host.users_path)
    index = read_bytes(host.index_path)
    if len(users) != host.users * USER_SIZE or len(index) != host.users * INDEX_SIZE:
        raise AssertionError("a file changed its length")
    today = today_text()
    lost = deleted = undone = deleted_after_call = 0
    for k in range(host.users):
        at = k * USER_SIZE
        status = users[at + STATUS_OFFSET] | users[at + STATUS_OFFSET + 1] << 8
        flag = index[k * INDEX_SIZE + FLAG_OFFSET]
        if flag == 1 and status == DELETED_STATUS:
            deleted += 1
        elif flag == 1:
            undone += 1
        update = updates.get(k)
        if update is None:
            continue
        marker = struct.unpack_from("<I", users, at + MARKER_OFFSET)[0]
        if (marker != update.last_marker
                or users[at + DATE_OFFSET:at + DATE_OFFSET + 9] != bytes([len(today)]) + today):
            lost += 1
        elif flag == 1 and update.first_saw_status != DELETED_STATUS:
            deleted_after_call += 1
    return Outcome(sum(u.count for u in updates.values()), lost, deleted, undone,
                   deleted_after_call)


class NodeRun(NamedTuple):
    status: int
    out: str
    outcome: Outcome
    seconds: float  # of the purge alone


def run_with_node(host: Host, locks: bool, seed: int, rate: Optional[int] = None) -> NodeRun:
    host.restore()
    args = ["update", host.users_path, "--seed", str(seed)]
    if locks:
        args.append("--locks")
    if rate:
        args += ["--rate", str(rate)]
    node = start_node(args)
    try:
        begun = time.monotonic()
        status, out = finish(host.purge())
        seconds = time.monotonic() - begun
    finally:
        updates = stop_node(node)
    return NodeRun(status, out, judge(host, updates), seconds)


def log_lines(host_directory: str) -> List[List[str]]:
    """The purge log beside users.dat, each line as its fields."""
    with open(os.path.join(host_directory, "data", "dormcut.log"), "rb") as f:
        return [line.split("\t") for line in f.read().decode("utf-8").splitlines()]


def run_lock_held(path: str) -> bool:
    """Whether some process holds a lock on the run lock's byte of `path` (asked, not taken)."""
    with open(path, "rb") as f:
        query = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, RUN_LOCK_OFFSET, 1, 0)
        answer = fcntl.fcntl(f.fileno(), fcntl.F_GETLK, query)
    return struct.unpack("hhqqi4x", answer)[0] != fcntl.F_UNLCK


@needs("DORMCUT", "MKHOST", "NODE_SIM")
class NodeUpdatesDuringAPurge(unittest.TestCase):
    """200,000 inactive users, a node updating random users all the while."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="dclive", dir="/tmp")
        cls.host = Host(os.path.join(cls.work, "host"), USERS)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def setUp(self):
        self.seed = int(os.environ.get("DORMCUT_NODE_SEED", time.time_ns() % 1000000))
        self.note = "seed %d (set DORMCUT_NODE_SEED to repeat)" % self.seed

    def test_with_record_locks_no_update_is_lost(self):
        status, out, outcome, _ = run_with_node(self.host, True, self.seed)
        self.assertEqual(status, 0, out)
        self.assertGreater(outcome.updates, 0)
        self.assertEqual(outcome.lost, 0, "%s; %s" % (outcome, self.note))
        self.assertEqual(outcome.deleted_after_call, 0, "%s; %s" % (outcome, self.note))
        self.assertEqual(outcome.undone, 0, "%s; %s" % (outcome, self.note))
        self.assertIn("%d users scanned, and %d deleted" % (USERS, outcome.deleted), out)

    def test_without_record_locks_no_update_is_lost_either(self):
        status, out, outcome, _ = run_with_node(self.host, False, self.seed)
        self.assertEqual(status, 0, out)
        self.assertGreater(outcome.updates, 0)
        self.assertEqual(outcome.lost, 0, "%s; %s" % (outcome, self.note))
        self.assertIn("%d users scanned, and " % USERS, out)
        print("\nwithout record locks: %d updates, %d lost, %d deletions written over; %s"
              % (outcome.updates, outcome.lost, outcome.undone, self.note), file=sys.stderr)


@needs("DORMCUT", "MKHOST", "NODE_SIM")
@unittest.skipUnless(fcntl, "POSIX record locks")
class LocksHeldByOthers(unittest.TestCase):
    """A small host of inactive users and other processes holding its locks."""

    USERS = 2000

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="dclock", dir="/tmp")
        cls.host = Host(os.path.join(cls.work, "host"), cls.USERS)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def setUp(self):
        self.host.restore()

    def assert_refused(self, status: int, out: str):
        self.assertEqual(status, 1)
        lines = plain_lines(out.encode("utf-8"))
        self.assertTrue(lines[-1].endswith(REFUSAL), lines)
        self.assertNotIn("scanning", out)

    def test_a_record_held_all_the_while_is_left_and_a_second_purge_is_refused(self):
        users_dat, users_idx = self.host.pristine_bytes()
        node = start_node(["hold", self.host.users_path, "0", str(USER_SIZE)])
        try:
            first = self.host.purge()
            # The first purge holds the run lock while it waits for record 0.
            limit = time.monotonic() + 60
            while not run_lock_held(self.host.users_path):
                self.assertIsNone(first.poll(), "the first purge ended before it took its lock")
                self.assertLess(time.monotonic(), limit, "the first purge took no run lock")
                time.sleep(0.01)
            second_status, second_out = finish(self.host.purge(), timeout=60)
            self.assert_refused(second_status, second_out)
            # Refused at once: the first purge still waits for record 0 and holds its lock.
            self.assertIsNone(first.poll(), "the second purge waited for the first to end")
            self.assertTrue(run_lock_held(self.host.users_path))
            self.assertEqual(read_bytes(self.host.users_path), users_dat)
            self.assertEqual(read_bytes(self.host.index_path), users_idx)
            status, out = finish(first, timeout=60)
        finally:
            node.communicate(input=b"", timeout=30)
        self.assertEqual(status, 0, out)
        self.assertIn("%d users scanned, and %d deleted" % (self.USERS, self.USERS - 1), out)
        # The user left has its locked line; the end line counts one user left locked.
        lines = log_lines(self.host.directory)
        self.assertEqual([line[2] for line in lines if line[1] == "locked"], ["0"])
        self.assertEqual(lines[-1][1:], ["end", str(self.USERS), str(self.USERS - 1), "0",
                                         "complete", "1"])
        after_users = read_bytes(self.host.users_path)
        after_index = read_bytes(self.host.index_path)
        self.assertEqual(after_users[:USER_SIZE], users_dat[:USER_SIZE])
        self.assertEqual(after_index[:INDEX_SIZE], users_idx[:INDEX_SIZE])
        for k in range(1, self.USERS):
            self.assertEqual(after_users[k * USER_SIZE + STATUS_OFFSET:
                                         k * USER_SIZE + STATUS_OFFSET + 2], b"\x10\x00", k)
            self.assertEqual(after_index[k * INDEX_SIZE + FLAG_OFFSET], 1, k)

    def test_a_node_holding_all_of_users_idx_costs_the_run_its_budget_and_no_more(self):
        # 50 users to delete: 5 s for each of the first twelve, then one try each. The bound is
        # the 60 s the budget allows and a generous slack for a loaded machine.
        host = Host(os.path.join(scratch_dir(self), "host"), 50)
        users_dat, users_idx = host.pristine_bytes()
        node = start_node(["hold", host.index_path, "0", str(50 * INDEX_SIZE)])
        try:
            begun = time.monotonic()
            status, out = finish(host.purge(), timeout=150)
            seconds = time.monotonic() - begun
        finally:
            node.communicate(input=b"", timeout=30)
        self.assertEqual(status, 0, out)
        self.assertLess(seconds, 90)
        self.assertIn("50 users scanned, and 0 deleted", out)
        lines = log_lines(host.directory)
        self.assertEqual(len([line for line in lines if line[1] == "locked"]), 50)
        self.assertEqual(lines[-1][1:], ["end", "50", "0", "0", "complete", "50"])
        self.assertEqual(read_bytes(host.users_path), users_dat)
        self.assertEqual(read_bytes(host.index_path), users_idx)

    def test_a_tool_holding_the_run_lock_keeps_the_purge_out(self):
        users_dat, users_idx = self.host.pristine_bytes()
        node = start_node(["hold", self.host.users_path, str(RUN_LOCK_OFFSET), "1"])
        try:
            status, out = finish(self.host.purge(), timeout=30)
        finally:
            node.communicate(input=b"", timeout=30)
        self.assert_refused(status, out)
        self.assertEqual(read_bytes(self.host.users_path), users_dat)
        self.assertEqual(read_bytes(self.host.index_path), users_idx)


@needs("DORMCUT", "MKHOST", "NODE_SIM", "VTSCREEN")
@unittest.skipUnless(fcntl, "POSIX record locks")
class TheScreenWhileARunWaits(unittest.TestCase):
    def test_the_title_screen_and_the_user_waited_for_are_drawn_during_the_wait(self):
        # Every record of users.dat held: the run waits for the first user's locks. Ctrl-C is
        # typed once the terminal shows that user on the progress line; the break is taken in
        # that wait (the log's end line has one user scanned, none deleted, none left), so the
        # line was drawn while the run waited, not at a later output.
        directory = os.path.join(scratch_dir(self), "host")
        users = make_host(directory, "--users", "20", "--inactive", "1", "--deleted", "0",
                          "--protected", "0", "--days", "90", "--seed", "5")
        users_path = os.path.join(directory, "data", "users.dat")
        before = read_bytes(users_path)
        node = start_node(["hold", users_path, "0", str(20 * USER_SIZE)])
        try:
            progress = "  1 " + shown_name(users[0].name)
            screen = run_on_terminal([directory, "90"], signal="INT",
                                     after_text=progress.rstrip(), timeout=60)
        finally:
            node.communicate(input=b"", timeout=30)
        self.assertEqual(screen.exit, 255, screen)
        self.assertTrue(screen.signal_sent, screen)
        self.assertIn("scanning for lazy users..", screen.row(8))
        self.assertEqual(screen.text(33, 8, len(progress)), progress, screen)
        self.assertEqual(log_lines(directory)[-1][1:], ["end", "1", "0", "0", "break", "0"])
        self.assertEqual(read_bytes(users_path), before)


def measure(runs: int, users: int, rate: int) -> int:
    work = tempfile.mkdtemp(prefix="dcmeasure", dir="/tmp")
    try:
        host = Host(os.path.join(work, "host"), users)
        seed = time.time_ns() % 1000000
        print("node updates during a purge of %d inactive users, %d updates a second at most, "
              "node seeds %d to %d" % (users, rate, seed + 1, seed + runs))
        print()
        print("| run | record locks | node updates | lost | deletions written over | "
              "deleted | purge (s) |")
        print("|---:|---|---:|---:|---:|---:|---:|")
        for locks in (True, False):
            for run in range(1, runs + 1):
                status, out, outcome, seconds = run_with_node(host, locks, seed + run, rate)
                if status != 0:
                    raise SystemExit("dormcut ended with %d:\n%s" % (status, out))
                print("| %d | %s | %d | %d | %d | %d | %.2f |"
                      % (run, "yes" if locks else "no", outcome.updates, outcome.lost,
                         outcome.undone, outcome.deleted, seconds))
        return 0
    finally:
        shutil.rmtree(work, True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--users", type=int, default=USERS)
    parser.add_argument("--rate", type=int, default=200000)
    known, rest = parser.parse_known_args()
    if known.measure:
        sys.exit(measure(known.runs, known.users, known.rate))
    unittest.main(argv=[sys.argv[0]] + rest)
