"""The purge log and dormcut-undo on generated hosts: a purge taken back leaves both user-base files
as they were before it, byte for byte, also when the purge was broken off at a random moment; a
second undo changes nothing; a record changed since the purge is left and listed; the log's lines
read back, by the format its manual page describes, to the very names and words of the host; a log
that cannot be made changes nothing. Beside other processes (node_sim holding a record): an undo
is refused while a purge runs and a purge while an undo runs, a record held locked by another
program is left by the undo and put back by the next, and an undo whose reader does not read
waits for it with no record locked."""

import os
import random
import re
import select
import shutil
import signal
import stat
import struct
import subprocess
import time
import unittest
from typing import Dict, List, Tuple

try:
    import fcntl
    import termios
except ImportError:  # pragma: no cover - POSIX only
    fcntl = termios = None

from e2e_support import (DORMCUT, INDEX_SIZE, STATUS_OFFSET, UNDO, USER_SIZE, VERSION, make_host,
                         needs, plain_lines, read_bytes, run_redirected, scratch_dir, write_bytes)
from scan_race import Moments, Run, ScanHost, break_handlers_ready, can_watch_signals

BREAK_RUNS = 40
DATE_OFFSET = 287

# The characters of the bytes below the blank and of 0x7F; the others are code page 437's.
CONTROL_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
                  "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193"
                  "\u2192\u2190\u221f\u2194\u25b2\u25bc")
ESCAPES = {"\\\\": 0x5C, "\\t": 0x09, "\\n": 0x0A, "\\r": 0x0D, "\\x00": 0x00}


def glyph_bytes() -> Dict[str, int]:
    table = {}
    for byte in range(1, 256):
        if byte < 0x20:
            glyph = CONTROL_GLYPHS[byte]
        elif byte == 0x7F:
            glyph = "\u2302"
        else:
            glyph = bytes([byte]).decode("cp437")
        table[glyph] = byte
    return table


GLYPHS = glyph_bytes()


def text_field(field: str) -> bytes:
    """A text field of the log as the host's bytes: escapes first, then one glyph a byte."""
    out = bytearray()
    i = 0
    while i < len(field):
        for escape, byte in ESCAPES.items():
            if field.startswith(escape, i):
                out.append(byte)
                i += len(escape)
                break
        else:
            out.append(GLYPHS[field[i]])
            i += 1
    return bytes(out)


# The fields of each event after the run number and the event, and which of them are texts.
EVENTS = {
    "purge": ("format started version host data days", {"host", "data"}),
    "delete": ("record name last_call days status flag", {"name", "last_call"}),
    "locked": ("record name", {"name"}),
    "changed": ("record name", {"name"}),
    "end": ("scanned deleted already how locked", set()),
    "undo": ("format started version host data undone", {"host", "data"}),
    "restore": ("record name status flag", {"name"}),
    "leave": ("record name reason", {"name"}),
    "undone": ("restored left how locked", set()),
}


def read_log(path: str) -> List[dict]:
    """Every line of a purge log as a dict of its fields: numbers as ints, texts as bytes."""
    data = read_bytes(path)
    assert data.endswith(b"\n"), "the log does not end with a whole line"
    entries = []
    for line in data.decode("utf-8").split("\n")[:-1]:
        fields = line.split("\t")
        names, texts = EVENTS[fields[1]]
        names = names.split()
        assert len(fields) == 2 + len(names), line
        entry = {"run": int(fields[0]), "event": fields[1]}
        for name, value in zip(names, fields[2:]):
            if name in texts:
                entry[name] = text_field(value)
            elif re.fullmatch(r"-?[0-9]+", value):
                entry[name] = int(value)
            else:
                entry[name] = value
        entries.append(entry)
    return entries


def run_undo(*args: str) -> Tuple[int, str, str]:
    done = subprocess.run([UNDO] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


class Host:
    def __init__(self, directory: str, *options: str):
        self.directory = directory
        self.users = make_host(directory, *options)
        self.users_path = os.path.join(directory, "data", "users.dat")
        self.index_path = os.path.join(directory, "data", "users.idx")
        self.log_path = os.path.join(directory, "data", "dormcut.log")
        self.pristine = self.files()

    def files(self) -> Tuple[bytes, bytes]:
        return read_bytes(self.users_path), read_bytes(self.index_path)


@needs("DORMCUT", "UNDO", "MKHOST")
class UndoTest(unittest.TestCase):

    def purge(self, host: Host, *args: str) -> int:
        status, _ = run_redirected(list(args) + [host.directory, "90"])
        return status

    def test_a_purge_taken_back_leaves_the_user_base_as_it_was(self):
        for seed in (21, 22, 23):
            with self.subTest(seed=seed):
                host = Host(os.path.join(scratch_dir(self), "host"), "--users", "400",
                            "--inactive", "0.5", "--deleted", "0.1", "--protected", "0.05",
                            "--days", "90", "--seed", str(seed), "--tricky-names",
                            "--name", "3=tab\there", "--name", "4=line\nbreak\r",
                            "--name", "5=back\\slash")
                # An empty last-call date and one that is no date, both read as a very old
                # call, on users the generator made active.
                users = bytearray(host.pristine[0])
                kept = [u.record for u in host.users if u.decision == "kept"]
                for record, text in ((kept[0], b""), (kept[1], b"ab-cd-ef")):
                    at = record * USER_SIZE + DATE_OFFSET
                    users[at:at + 1 + len(text)] = bytes([len(text)]) + text
                write_bytes(host.users_path, bytes(users))
                host.pristine = host.files()
                self.assertEqual(self.purge(host), 0)
                self.assertNotEqual(host.files(), host.pristine)
                deleted = [e["record"] for e in read_log(host.log_path)
                           if e["event"] == "delete"]
                self.assertIn(kept[0], deleted)
                self.assertIn(kept[1], deleted)
                status, out, err = run_undo(host.directory)
                self.assertEqual((status, err), (0, ""), out)
                self.assertEqual(host.files(), host.pristine)
                self.assertIn("restored %d of the %d users run 1 deleted, 0 left\n" %
                              (len(deleted), len(deleted)), out)
                # A second undo changes nothing, and says why.
                log = read_bytes(host.log_path)
                status, out, err = run_undo("--run", "1", host.directory)
                self.assertEqual((status, err), (0, ""), out)
                self.assertEqual(host.files(), host.pristine)
                self.assertIn("restored 0 of the %d users run 1 deleted, %d left: run 1 was taken "
                              "back before; nothing was written to the log\n" %
                              (len(deleted), len(deleted)), out)
                self.assertIn("already restored (run 2)", out)
                self.assertEqual(read_bytes(host.log_path), log)

    def test_the_undo_takes_back_the_purge_meant(self):
        host = Host(os.path.join(scratch_dir(self), "host"), "--users", "300", "--inactive",
                    "0.4", "--days", "90", "--seed", "32")
        deleted = [u.record for u in host.users if u.decision == "delete"]
        never = "no purge of this host is on record in %s\n" % host.log_path
        self.assertEqual(run_undo("--list", host.directory), (0, never, ""))
        self.assertEqual(run_undo(host.directory), (0, never, ""))
        self.assertFalse(os.path.exists(host.log_path))
        # A purge that deleted users, then a night that deleted none: the first is taken back.
        self.assertEqual(self.purge(host), 0)
        self.assertEqual(self.purge(host), 0)
        self.assertEqual([e["deleted"] for e in read_log(host.log_path) if e["event"] == "end"],
                         [len(deleted), 0])
        status, out, err = run_undo(host.directory)
        self.assertEqual((status, err), (0, ""), out)
        self.assertTrue(out.startswith("run 1 is the latest purge that deleted users and is not "
                                       "yet undone\nundo of run 1, dormcut %s 90 on " %
                                       host.directory), out)
        self.assertTrue(out.endswith("\nrestored %d of the %d users run 1 deleted, 0 left\n" %
                                     (len(deleted), len(deleted))), out)
        self.assertEqual(host.files(), host.pristine)
        # Now nothing is left to take back: nothing is written to the log.
        log = read_bytes(host.log_path)
        self.assertEqual(run_undo(host.directory),
                         (0, "every purge on record in %s that deleted users is undone (the "
                             "latest, run 1): nothing to undo\n" % host.log_path, ""))
        status, out, err = run_undo("--run", "2", "--quiet", host.directory)
        self.assertEqual((status, out, err),
                         (0, "restored 0 of the 0 users run 2 deleted, 0 left: nothing was "
                             "written to the log\n", ""))
        self.assertEqual(read_bytes(host.log_path), log)
        self.assertEqual(host.files(), host.pristine)

    def test_names_longer_than_their_field_are_taken_back(self):
        # A length byte of 250 to 255 reaches past the name's field into the status word, which
        # the purge rewrites.
        host = Host(os.path.join(scratch_dir(self), "host"), "--users", "12", "--inactive", "1",
                    "--deleted", "0", "--protected", "0", "--days", "90", "--seed", "31")
        deleted = [u.record for u in host.users if u.decision == "delete"]
        self.assertGreaterEqual(len(deleted), 6)
        users = bytearray(host.pristine[0])
        for record, length in zip(deleted, range(250, 256)):
            at = record * USER_SIZE + 2
            users[at:at + 250] = bytes([length]) + b"L" * 249
        write_bytes(host.users_path, bytes(users))
        host.pristine = host.files()
        self.assertEqual(self.purge(host), 0)
        self.assertNotEqual(host.files(), host.pristine)
        status, out, err = run_undo(host.directory)
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn("restored %d of the %d users run 1 deleted, 0 left\n" %
                      (len(deleted), len(deleted)), out)
        self.assertEqual(host.files(), host.pristine)

    def test_only_the_run_taken_back_is_undone(self):
        host = Host(os.path.join(scratch_dir(self), "host"), "--users", "300", "--inactive",
                    "0.6", "--days", "90", "--seed", "24")
        status, _ = run_redirected([host.directory, "2000"])
        self.assertEqual(status, 0)
        between = host.files()
        self.assertEqual(self.purge(host), 0)
        self.assertNotEqual(host.files(), between)
        status, out, _ = run_undo(host.directory)
        self.assertEqual(status, 0, out)
        self.assertEqual(host.files(), between)
        status, out, _ = run_undo("--list", host.directory)
        self.assertEqual(status, 0)
        self.assertRegex(out, r"\n +1  \S+ \S+  purge of .* at 2000 days: 300 scanned")
        self.assertRegex(out, r"\n +3  \S+ \S+  undo of run 2: \d+ restored, 0 left, complete\n")

    def test_a_record_changed_since_the_purge_is_left_and_listed(self):
        host = Host(os.path.join(scratch_dir(self), "host"), "--users", "200", "--inactive",
                    "0.5", "--deleted", "0", "--days", "90", "--seed", "25")
        deleted = [u.record for u in host.users if u.decision == "delete"]
        self.assertEqual(self.purge(host), 0)
        # A node gives the record of a deleted user to a new caller.
        users = bytearray(read_bytes(host.users_path))
        renamed = deleted[len(deleted) // 2]
        name_at = renamed * USER_SIZE + 2
        users[name_at + 1:name_at + 1 + users[name_at]] = b"N" * users[name_at]
        write_bytes(host.users_path, bytes(users))
        status, out, _ = run_undo(host.directory)
        self.assertEqual(status, 0, out)
        self.assertRegex(out, r"\n +%d  left      renamed " % renamed)
        self.assertIn("restored %d of the %d users run 1 deleted, 1 left\n" %
                      (len(deleted) - 1, len(deleted)), out)
        users_now, index_now = host.files()
        self.assertEqual(users_now[renamed * USER_SIZE:(renamed + 1) * USER_SIZE],
                         bytes(users[renamed * USER_SIZE:(renamed + 1) * USER_SIZE]))
        self.assertEqual(index_now[renamed * INDEX_SIZE + 74], 1)
        for k in deleted:
            if k != renamed:
                self.assertEqual(users_now[k * USER_SIZE:(k + 1) * USER_SIZE],
                                 host.pristine[0][k * USER_SIZE:(k + 1) * USER_SIZE], k)
        entries = read_log(host.log_path)
        self.assertEqual([e["reason"] for e in entries if e["event"] == "leave"], ["renamed"])

    def test_the_log_reads_back_to_the_hosts_own_names_and_words(self):
        host = Host(os.path.join(scratch_dir(self), "host"), "--users", "60", "--inactive", "1",
                    "--deleted", "0", "--protected", "0", "--days", "90", "--seed", "26",
                    "--tricky-names", "--name", "1=a\tb\nc\\d\re", "--name", "2=\\t\\n\\\\")
        self.assertEqual(self.purge(host), 0)
        entries = read_log(host.log_path)
        start, end = entries[0], entries[-1]
        self.assertEqual((start["event"], start["format"], start["version"], start["days"]),
                         ("purge", "dormcut-log-1", VERSION, 90))
        self.assertEqual(start["host"], host.directory.encode())
        self.assertEqual(start["data"], os.path.join(host.directory, "data").encode() + b"/")
        self.assertRegex(start["started"], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        deletions = [e for e in entries if e["event"] == "delete"]
        listed = {u.record: u for u in host.users}
        self.assertEqual([e["record"] for e in deletions],
                         [u.record for u in host.users if u.decision == "delete"])
        for entry in deletions:
            user = listed[entry["record"]]
            offset = user.record * USER_SIZE + STATUS_OFFSET
            status = int.from_bytes(host.pristine[0][offset:offset + 2], "little")
            self.assertEqual((entry["name"], entry["last_call"], entry["days"], entry["status"],
                              entry["flag"]),
                             (user.name, user.last_call.encode(), user.days, status, 0))
        self.assertIn(b"a\tb\nc\\d\re", [e["name"] for e in deletions])
        self.assertIn(b"\\t\\n\\\\", [e["name"] for e in deletions])
        self.assertEqual((end["event"], end["scanned"], end["deleted"], end["how"]),
                         ("end", 60, len(deletions), "complete"))
        self.assertEqual({e["run"] for e in entries}, {1})

    def test_a_log_that_cannot_be_made_or_written_changes_nothing(self):
        host = Host(os.path.join(scratch_dir(self), "host"), "--users", "50", "--inactive", "1",
                    "--seed", "27")
        status, out = run_redirected(["--log", "/nonexistent/dir/x.log", host.directory, "90"])
        self.assertEqual(status, 1)
        self.assertIn("error opening /nonexistent/dir/x.log: path not found (error 3)",
                      out.decode("utf-8"))
        self.assertEqual(host.files(), host.pristine)
        self.assertFalse(os.path.exists(host.log_path))

        write_bytes(host.log_path, b"")
        os.chmod(host.log_path, 0o444)  # the read-only attribute, refused even for root
        status, out = run_redirected([host.directory, "90"])
        self.assertEqual(status, 1)
        self.assertIn("error opening %s: access denied (error 5)" % host.log_path,
                      out.decode("utf-8"))
        self.assertEqual(host.files(), host.pristine)
        self.assertEqual(read_bytes(host.log_path), b"")

    def test_a_new_log_gets_no_wider_permissions_than_users_dat(self):
        host = Host(os.path.join(scratch_dir(self), "host"), "--users", "20", "--seed", "28")
        os.chmod(host.users_path, 0o640)
        self.assertEqual(self.purge(host), 0)
        mode = stat.S_IMODE(os.stat(host.log_path).st_mode)
        self.assertEqual(mode & ~0o640, 0, oct(mode))
        self.assertEqual(self.purge(host, "--no-log"), 0)
        self.assertEqual({e["run"] for e in read_log(host.log_path)}, {1})

    def test_a_read_only_tarnwick_dat_is_no_hindrance_to_the_undo_or_the_purge(self):
        host = Host(os.path.join(scratch_dir(self), "host"), "--users", "30", "--inactive", "1",
                    "--seed", "29")
        self.assertEqual(self.purge(host), 0)
        config = os.path.join(host.directory, "tarnwick.dat")
        os.chmod(config, 0o444)  # the read-only attribute, refused for writing even for root
        status, out, err = run_undo(host.directory)
        self.assertEqual((status, err), (0, ""), out)
        self.assertEqual(host.files(), host.pristine)
        # Nor to the purge: tarnwick.dat is only ever read.
        status, out = run_redirected([host.directory, "90"])
        self.assertEqual(status, 0, out)

    def test_the_command_line(self):
        status, out, _ = run_undo("--help")
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith("usage: dormcut-undo [options] PATH\n"), out)
        self.assertEqual(run_undo("--version")[:2], (0, "dormcut-undo %s\n" % VERSION))
        for args in ([], ["a", "b"], ["--run", "x", "a"], ["--bogus", "a"]):
            with self.subTest(args=args):
                status, out, err = run_undo(*args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("usage: dormcut-undo", err)
        host = os.path.join(scratch_dir(self), "missing")
        status, _, err = run_undo(host)
        self.assertEqual(status, 1)
        self.assertIn("cannot open %s/tarnwick.dat" % host, err)


@needs("DORMCUT", "UNDO", "MKHOST")
@unittest.skipUnless(can_watch_signals(), "needs /proc to see when the break handlers are set")
@unittest.skipIf(os.environ.get("DORMCUT_UNDER_MEMCHECK"),
                 "valgrind catches every signal itself: /proc cannot tell when the run's own break "
                 "handlers are set")
class UndoAfterABreakTest(unittest.TestCase):
    """SIGINT at random moments of a deleting scan: the undo takes back whatever the purge did."""

    def test_a_purge_broken_off_at_a_random_moment_is_taken_back(self):
        host = ScanHost(scratch_dir(self), 3000, seed=29)
        seed = int(os.environ.get("DORMCUT_UNDO_SEED", time.time_ns() % 1000000))
        chance = random.Random(seed)
        note = "seed %d (set DORMCUT_UNDO_SEED to repeat)" % seed
        moments = Moments(host, chance)
        midway = 0
        attempt = 0
        # At least BREAK_RUNS runs, and more until enough breaks fell inside the scan.
        while attempt < BREAK_RUNS or (midway <= BREAK_RUNS // 10 and attempt < 5 * BREAK_RUNS):
            attempt += 1
            host.restore()
            run = Run(host)
            if break_handlers_ready(run):
                time.sleep(moments.next())
                run.process.send_signal(signal.SIGINT)
            status, _, err = run.wait()
            moments.ran(run, whole=status == 0)
            self.assertIn(status, (0, 255), note)
            self.assertEqual(err, b"", note)
            if not os.path.exists(host.log_path):
                # The break came before the log was made: nothing was changed, nothing to undo.
                self.assertEqual(status, 255, note)
                self.assertEqual(read_bytes(host.users_path), host.users_dat, note)
                self.assertEqual(read_bytes(host.index_path), host.users_idx, note)
                continue
            entries = read_log(host.log_path)
            self.assertEqual(entries[-1]["event"], "end", note)
            self.assertEqual(entries[-1]["how"], "complete" if status == 0 else "break", note)
            deleted = entries[-1]["deleted"]
            if 0 < deleted < len(host.to_delete):
                midway += 1
            done, out, err = run_undo(host.directory)
            self.assertEqual((done, err), (0, ""), "attempt %d; %s\n%s" % (attempt, note, out))
            self.assertEqual(read_bytes(host.users_path), host.users_dat, note)
            self.assertEqual(read_bytes(host.index_path), host.users_idx, note)
            if deleted:
                self.assertIn("restored %d of the %d users" % (deleted, deleted), out, note)
            else:  # broken off before its first deletion: nothing to take back
                self.assertIn("deleted users: nothing to undo\n", out, note)
        self.assertGreater(midway, BREAK_RUNS // 10, note)
        host.restore()


NODE_SIM = os.environ.get("NODE_SIM")
RUN_LOCK_OFFSET = 1 << 62


def run_lock_held(path: str) -> bool:
    """Whether some process holds a lock on the run lock's byte of `path` (asked, not taken)."""
    with open(path, "rb") as f:
        query = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, RUN_LOCK_OFFSET, 1, 0)
        answer = fcntl.fcntl(f.fileno(), fcntl.F_GETLK, query)
    return struct.unpack("hhqqi4x", answer)[0] != fcntl.F_UNLCK


def hold_record(path: str, record: int) -> subprocess.Popen:
    """node_sim holding a classic write lock on user `record` of `path` until its input ends."""
    node = subprocess.Popen([NODE_SIM, "hold", path, str(record * USER_SIZE), str(USER_SIZE)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert node.stdout.readline().strip() == b"held"
    return node


@needs("DORMCUT", "UNDO", "MKHOST", "NODE_SIM")
@unittest.skipUnless(fcntl, "POSIX record locks")
class UndoBesideOtherProcesses(unittest.TestCase):
    """An undo and a purge of the same user base, and a node holding one record locked."""

    def wait_for_run_lock(self, process: subprocess.Popen, path: str):
        limit = time.monotonic() + 60
        while not run_lock_held(path):
            self.assertIsNone(process.poll(), "it ended before it took the run lock")
            self.assertLess(time.monotonic(), limit, "no run lock was taken")
            time.sleep(0.01)

    def test_an_undo_and_a_purge_keep_out_of_each_other_and_a_held_record_is_left(self):
        host = Host(os.path.join(scratch_dir(self), "host"), "--users", "200", "--inactive", "1",
                    "--deleted", "0", "--protected", "0", "--seed", "30")
        # A purge waits for record 0, held by a node, with the run lock held: an undo is refused.
        node = hold_record(host.users_path, 0)
        try:
            purge = subprocess.Popen([DORMCUT, host.directory, "90"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.wait_for_run_lock(purge, host.users_path)
            status, out, err = run_undo(host.directory)
            # Refused at once: the purge still waits for the record and holds its lock.
            self.assertIsNone(purge.poll(), "the undo waited for the purge to end")
            self.assertTrue(run_lock_held(host.users_path))
            self.assertEqual((status, out), (1, ""))
            self.assertEqual(err, "dormcut-undo: the userbase is in use by another purge or "
                                  "undo, try again later; nothing was changed\n")
            out, err = purge.communicate(timeout=60)
        finally:
            node.communicate(input=b"", timeout=30)
        self.assertEqual((purge.returncode, err), (0, b""))
        self.assertIn("200 users scanned, and 199 deleted", out.decode("utf-8"))
        entries = read_log(host.log_path)
        self.assertEqual([e["event"] for e in entries if e["event"] in ("locked", "undo")],
                         ["locked"])
        self.assertEqual(entries[-1]["deleted"], 199)

        # An undo waits for record 5, held by a node, with the run lock held: a purge is refused,
        # and the undo leaves that user once five seconds have passed.
        purged = host.files()
        node = hold_record(host.users_path, 5)
        try:
            begun = time.monotonic()
            undo = subprocess.Popen([UNDO, host.directory], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.wait_for_run_lock(undo, host.users_path)
            status, out = run_redirected([host.directory, "90"])
            self.assertIsNone(undo.poll(), "the purge waited for the undo to end")
            self.assertEqual(status, 1)
            self.assertTrue(plain_lines(out)[-1].endswith(
                "the userbase is in use by another purge, try again later!"), out)
            out, err = undo.communicate(timeout=60)
            # Its own clock gave the record five seconds; a busy machine only adds to them.
            self.assertGreaterEqual(time.monotonic() - begun, 5, "the undo did not wait")
        finally:
            node.communicate(input=b"", timeout=30)
        out = out.decode("utf-8")
        self.assertEqual((undo.returncode, err), (0, b""), out)
        self.assertRegex(out, r"\n +5  left      locked by another program +\S")
        self.assertIn("restored 198 of the 199 users run 1 deleted, 1 left\n", out)
        users_now, index_now = host.files()
        self.assertEqual(users_now[5 * USER_SIZE:6 * USER_SIZE],
                         purged[0][5 * USER_SIZE:6 * USER_SIZE])
        self.assertEqual(index_now[5 * INDEX_SIZE:6 * INDEX_SIZE],
                         purged[1][5 * INDEX_SIZE:6 * INDEX_SIZE])

        # Once the node lets go, the next undo puts that user back too: the user base is as it was.
        status, out, err = run_undo(host.directory)
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn("restored 1 of the 199 users run 1 deleted, 198 left\n", out)
        self.assertEqual(host.files(), host.pristine)

    def test_an_undo_whose_output_waits_for_its_reader_holds_no_record_lock(self):
        users = 3000
        host = Host(os.path.join(scratch_dir(self), "host"), "--users", str(users), "--inactive",
                    "1", "--deleted", "0", "--protected", "0", "--seed", "31")
        self.assertEqual(self.purge_all(host), 0)
        purged = host.files()
        reader, writer = os.pipe()
        undo = subprocess.Popen([UNDO, host.directory], stdin=subprocess.DEVNULL, stdout=writer,
                                stderr=subprocess.PIPE)
        os.close(writer)
        try:
            # The pipe full and the undo waiting to write more: what the pipe holds stops growing.
            self.wait_for_full_pipe(undo, reader)
            self.assertNotEqual(host.files()[1], purged[1], "the undo restored nobody yet")
            # No record of the user base is locked while the undo waits for its reader ...
            self.assertFalse(records_locked(host.users_path, users))
            # ... and a node that asks for every one of them gets them at once.
            begun = time.monotonic()
            node = subprocess.Popen([NODE_SIM, "hold", host.users_path, "0",
                                     str(users * USER_SIZE)], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE)
            held = select.select([node.stdout], [], [], 1.0)[0]
            waited = time.monotonic() - begun
            node.stdin.close()
            if held:
                self.assertEqual(node.stdout.readline().strip(), b"held")
        finally:
            out = drain(reader)
            _, err = undo.communicate(timeout=120)
        node.wait(timeout=30)
        node.stdout.close()
        self.assertTrue(held, "the node waited more than a second for its locks")
        self.assertLess(waited, 1.0)
        self.assertEqual((undo.returncode, err), (0, b""))
        self.assertIn("restored %d of the %d users run 1 deleted, 0 left\n" % (users, users),
                      out.decode("utf-8"))
        self.assertEqual(host.files(), host.pristine)

    def purge_all(self, host: Host) -> int:
        status, _ = run_redirected([host.directory, "90"])
        return status

    def wait_for_full_pipe(self, process: subprocess.Popen, reader: int):
        """Until the pipe is full and the undo waits in a write to it: the system says so where
        it names what a process waits in, else what the pipe holds stays the same a while."""
        limit = time.monotonic() + 120
        held, since = -1, time.monotonic()
        while True:
            self.assertIsNone(process.poll(), "the undo ended before its output filled the pipe")
            self.assertLess(time.monotonic(), limit, "the pipe never filled")
            waiting = struct.unpack("i", fcntl.ioctl(reader, termios.FIONREAD, b"\0" * 4))[0]
            if waiting != held:
                held, since = waiting, time.monotonic()
            elif waiting >= 32 * 1024:
                named = waits_in(process.pid)
                if "pipe_write" in named or (named == "" and time.monotonic() - since > 2):
                    return
            time.sleep(0.02)


def waits_in(pid: int) -> str:
    """What the system says process `pid` waits in, or "" where it does not say."""
    try:
        with open("/proc/%d/wchan" % pid) as f:
            named = f.read().strip()
    except OSError:
        return ""
    return "" if named == "0" else named


def records_locked(path: str, records: int) -> bool:
    """Whether another process holds a lock on any byte of the first `records` user records."""
    with open(path, "rb") as f:
        query = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, records * USER_SIZE, 0)
        answer = fcntl.fcntl(f.fileno(), fcntl.F_GETLK, query)
    return struct.unpack("hhqqi4x", answer)[0] != fcntl.F_UNLCK


def drain(reader: int) -> bytes:
    """Everything the pipe's writer writes, to its end; the read end closed."""
    chunks = []
    while True:
        chunk = os.read(reader, 65536)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(reader)
    return b"".join(chunks)


if __name__ == "__main__":
    unittest.main()
