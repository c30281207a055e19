"""Helpers for the tests that disturb a running purge from outside (break signals, files shortened
by another program): a host made once by the generator whose user base is put back before every
run, a run started with its output redirected, the moment its break handlers are in place, and
random moments spread over the scan as long as the runs themselves show it to be.
"""

import collections
import os
import random
import signal
import statistics
import subprocess
import tempfile
import time
from typing import List, Optional, Tuple

from e2e_support import (DORMCUT, INDEX_SIZE, USER_SIZE, changed_records, make_host, purged,
                         read_bytes, write_bytes)

BREAK_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class ScanHost:
    """A host in `directory` with `users` users, most of them to be deleted at 90 days."""

    DAYS = "90"

    def __init__(self, directory: str, users: int, seed: int):
        self.directory = directory
        listed = make_host(directory, "--users", str(users), "--inactive", "0.7", "--deleted",
                           "0.05", "--days", self.DAYS, "--seed", str(seed), "--data-path",
                           os.path.join(directory, "data") + "/")
        self.users_path = os.path.join(directory, "data", "users.dat")
        self.index_path = os.path.join(directory, "data", "users.idx")
        self.log_path = os.path.join(directory, "data", "dormcut.log")
        self.users_dat = read_bytes(self.users_path)
        self.users_idx = read_bytes(self.index_path)
        # The records the scan deletes, in the order it deletes them.
        self.to_delete = [user.record for user in listed if user.decision == "delete"]

    def restore(self):
        """The user base as it was made, and no purge log."""
        write_bytes(self.users_path, self.users_dat)
        write_bytes(self.index_path, self.users_idx)
        if os.path.exists(self.log_path):
            os.remove(self.log_path)

    def args(self) -> List[str]:
        return [self.directory, self.DAYS]

    def deleted_pairs(self, users_dat: bytes, users_idx: bytes) -> Tuple[List[int], List[int]]:
        """The records of users.dat and of users.idx that differ from the host as it was made,
        over the length both have now."""
        users_len = min(len(users_dat), len(self.users_dat)) // USER_SIZE * USER_SIZE
        index_len = min(len(users_idx), len(self.users_idx)) // INDEX_SIZE * INDEX_SIZE
        return (changed_records(self.users_dat[:users_len], users_dat[:users_len], USER_SIZE),
                changed_records(self.users_idx[:index_len], users_idx[:index_len], INDEX_SIZE))

    def purged_prefix(self, count: int) -> Tuple[bytes, bytes]:
        """The user base after the scan deleted its first `count` users."""
        return purged(self.users_dat, self.users_idx, self.to_delete[:count])


class Run:
    """dormcut started on a host with its standard output going to a file."""

    def __init__(self, host: ScanHost):
        self._out = tempfile.TemporaryFile()
        self.process = subprocess.Popen([DORMCUT] + host.args(), stdin=subprocess.DEVNULL,
                                        stdout=self._out, stderr=subprocess.PIPE)
        self.ready: Optional[float] = None  # when its break handlers were seen in place
        self.ended: Optional[float] = None

    def seconds(self) -> Optional[float]:
        """From the break handlers being seen in place to the end; None when they were not seen."""
        if self.ready is None or self.ended is None:
            return None
        return self.ended - self.ready

    def wait(self, timeout: float = 120) -> Tuple[int, bytes, bytes]:
        """Exit status (negative: the signal that ended it), standard output, standard error."""
        try:
            _, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise AssertionError("dormcut did not end within %s s" % timeout)
        self.ended = time.monotonic()
        self._out.seek(0)
        data = self._out.read()
        self._out.close()
        return self.process.returncode, data, err


def _caught_signals(pid: int) -> Optional[int]:
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16)
    except OSError:
        return None
    return None


def break_handlers_seen(process: subprocess.Popen, timeout: float = 60) -> bool:
    """Waits until the process catches all three break signals; False when it ended first. Before
    that moment a signal ends the process the system's way, as it would any program still
    loading."""
    wanted = 0
    for number in BREAK_SIGNALS:
        wanted |= 1 << (int(number) - 1)
    limit = time.monotonic() + timeout
    while time.monotonic() < limit:
        if process.poll() is not None:
            return False
        caught = _caught_signals(process.pid)
        if caught is not None and caught & wanted == wanted:
            return True
    raise AssertionError("the program did not set up its break handlers within %s s" % timeout)


def break_handlers_ready(run: Run) -> bool:
    """break_handlers_seen for a run of dormcut; the moment is kept as the run's start."""
    if not break_handlers_seen(run.process):
        return False
    run.ready = time.monotonic()
    return True


def can_watch_signals() -> bool:
    return _caught_signals(os.getpid()) is not None


def scan_seconds(host: ScanHost, runs: int = 3) -> List[float]:
    """The lengths of a few whole runs, from the break handlers being ready to the end."""
    lengths = []
    for _ in range(runs):
        host.restore()
        run = Run(host)
        ready = break_handlers_ready(run)
        status, _, _ = run.wait()
        if status != 0 or not ready:
            raise AssertionError("a plain run ended with %s" % status)
        lengths.append(run.seconds())
    host.restore()
    return lengths


class Moments:
    """Random moments to disturb runs at, from 0 to a little beyond the scan's length. The length
    is the median of the last few runs that ended on their own, so the moments follow the scan
    when a busy machine slows it down or lets it run fast again; the few moments that fall after
    the end keep those measurements coming."""

    BEYOND = 1.25
    KEPT = 5

    def __init__(self, host: ScanHost, chance: random.Random):
        self._chance = chance
        self._lengths = collections.deque(scan_seconds(host), maxlen=self.KEPT)

    def next(self) -> float:
        return self._chance.uniform(0, self.BEYOND * statistics.median(self._lengths))

    def ran(self, run: Run, whole: bool):
        """A run that ended; `whole` when nothing but its own end ended it."""
        seconds = run.seconds()
        if whole and seconds is not None:
            self._lengths.append(seconds)
