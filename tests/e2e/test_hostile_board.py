"""A hostile board: its user owns the host directory and may write anything in it at any moment,
while the nightly purge or an undo runs as root; its callers choose their own names. Whatever
they do, root reads, writes and makes nothing that the board's user could not, and what the sysop
reads is what happened.

The first class runs as root against an unprivileged user made for it (skipped, with a line
saying so, when not root): a data path into a directory only root may enter, through ".." or a
directory link; tarnwick.dat as a link to a file only root may read, to a device, or a FIFO;
users.dat and users.idx as hard links of root's files; users.dat swapped for a link while runs
go on; crafted logs. Each case checks that root's files are as they were and that every program
ends with its documented line. The second class needs no root: names with codes and controls,
and paths and names with controls of every kind, on the terminal, in the redirected screen, in
--brief, in the report and in the undo's listing."""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from typing import Dict, List, Optional, Tuple

from e2e_support import (BULLET, CONFIG_SIZE, DORMCUT, MKHOST, MKHOST_TIMEOUT, UNDO, YELLOW,
                         make_host, needs, plain_lines, read_bytes, run_on_terminal,
                         run_redirected, scratch_dir, write_bytes)

REPORT = os.environ.get("REPORT")
BOARD_USER = "dormcut-hostile"
DATA_PATH_OFFSET = 404
SECRET = b"ROOTS-SECRET-"  # what no program may show of a file only root may read
UNDER_MEMCHECK = bool(os.environ.get("DORMCUT_UNDER_MEMCHECK"))
# A bound far above what a run needs (about 20 MiB with the sanitizers) and far below what it
# takes to hold a log of a gigabyte or a run of 200,000 deletions.
MEMORY_BOUND_KIB = 64 * 1024


def run(program: str, *args, timeout: float = 60) -> Tuple[int, bytes, bytes]:
    done = subprocess.run([program] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


# A child's peak memory counts what its parent held when it was forked, so the program is run
# by a fresh interpreter, small, that forks it and reports its peak.
MEASURE = """import os, sys
child = os.fork()
if child == 0:
    os.execv(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(child, 0)
with open(sys.argv[1], "w") as peak:
    peak.write(str(usage.ru_maxrss))
sys.exit(os.waitstatus_to_exitcode(status) & 0xff)
"""


def run_measured(program: str, *args) -> Tuple[int, bytes, int]:
    """Runs a program; its exit status, standard output and error together, and its peak memory
    in KiB."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as peak:
        done = subprocess.run([sys.executable, "-c", MEASURE, peak.name, program] + list(args),
                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        out.seek(0)
        return done.returncode, out.read(), int(peak.read())


def set_data_path(host, data_path: bytes):
    """tarnwick.dat names `data_path` (cut to 255 bytes) as the data directory."""
    config = os.path.join(host, b"tarnwick.dat" if isinstance(host, bytes) else "tarnwick.dat")
    record = bytearray(read_bytes(config))
    path = data_path[:255]
    record[DATA_PATH_OFFSET] = len(path)
    record[DATA_PATH_OFFSET + 1:DATA_PATH_OFFSET + 1 + len(path)] = path
    write_bytes(config, bytes(record))


def tree(directory: str, skip: str = "") -> Dict[str, Optional[bytes]]:
    """Every name under a directory and its bytes (None for a link or a special file), but those
    in the directory `skip` (whose files may be gigabytes, never to be held here)."""
    found = {}
    for root, dirs, names in os.walk(directory):
        dirs[:] = [name for name in dirs if os.path.join(root, name) != skip]
        for name in names + dirs:
            path = os.path.join(root, name)
            found[path] = read_bytes(path) if os.path.isfile(path) and \
                not os.path.islink(path) else None
    return found


def make_board_user() -> Tuple[int, int]:
    subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--shell",
                    "/usr/sbin/nologin", BOARD_USER], check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    entry = pwd.getpwnam(BOARD_USER)
    return entry.pw_uid, entry.pw_gid


def unused_uid(after: int) -> int:
    """A user id that no user has, for a file of a third user."""
    uid = after + 1
    while True:
        try:
            pwd.getpwuid(uid)
            uid += 1
        except KeyError:
            return uid


@needs("DORMCUT", "UNDO", "REPORT", "MKHOST")
@unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0,
                     "needs root: a hostile board matters to a purge run by root")
@unittest.skipUnless(shutil.which("useradd") and shutil.which("userdel"),
                     "needs useradd and userdel to make the board's user")
class HostileBoardTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        try:
            pwd.getpwnam(BOARD_USER)
            subprocess.run(["userdel", BOARD_USER], check=True, timeout=60)  # a leftover
        except KeyError:
            pass
        cls.uid, cls.gid = make_board_user()
        cls.addClassCleanup(subprocess.run, ["userdel", BOARD_USER], timeout=60)

    def setUp(self):
        self.dir = scratch_dir(self)
        os.chmod(self.dir, 0o755)  # the board's user reaches its host through it
        # Root's own: a user base in a directory only root may enter, and a file only root may
        # read in a directory anyone may.
        self.vault = os.path.join(self.dir, "vault")
        make_host(self.vault, "--users", "20", "--inactive", "1", "--seed", "3")
        os.chmod(self.vault, 0o700)
        self.secret = os.path.join(self.dir, "secret")
        write_bytes(self.secret, (SECRET * 800)[:CONFIG_SIZE])
        record = bytearray(read_bytes(self.secret))
        record[DATA_PATH_OFFSET] = 255
        write_bytes(self.secret, bytes(record))
        os.chmod(self.secret, 0o600)
        self.roots = self.roots_files()
        # The board's host, every name in it the board's user's.
        self.host = os.path.join(self.dir, "host")
        make_host(self.host, "--users", "30", "--inactive", "0.5", "--seed", "5")
        self.data = os.path.join(self.host, "data")
        for path in [self.host] + list(tree(self.host)):
            os.lchown(path, self.uid, self.gid)

    def board_path(self, *parts: str) -> str:
        return os.path.join(self.host, *parts)

    def as_board(self, make, path: str):
        """Makes `path` as the board's user would: `make(path)`, then owned by that user."""
        make(path)
        os.lchown(path, self.uid, self.gid)

    def roots_files(self) -> Dict[str, Optional[bytes]]:
        """Every file of the scratch directory outside the board's host, and its bytes."""
        return tree(self.dir, skip=os.path.join(self.dir, "host"))

    def assertRootsFilesUntouched(self):
        self.assertEqual(self.roots_files(), self.roots)

    def assertEveryProgramEnds(self, brief: str, report: str):
        """dormcut --brief, dormcut-report and dormcut-undo end with exit status 1 and these lines
        (the undo with the report's, after its own name); nothing of the secret file is shown,
        and root's files are untouched."""
        host = self.host
        cases = [([DORMCUT, "--brief", host, "90"], "dormcut: %s 90: %s\n" % (host, brief), ""),
                 ([REPORT, host, "90"], "", "dormcut-report: %s\n" % report),
                 ([UNDO, host], "", "dormcut-undo: %s\n" % report)]
        for words, out, err in cases:
            with self.subTest(program=os.path.basename(words[0])):
                status, got_out, got_err = run(*words)
                self.assertNotIn(SECRET[:6], got_out + got_err)
                self.assertEqual((status, got_out.decode(), got_err.decode()), (1, out, err))
        self.assertRootsFilesUntouched()

    def test_a_data_path_into_a_directory_only_root_may_enter_changes_nothing_there(self):
        vault_data = os.path.join(self.vault, "data") + "/"
        linked = self.board_path("linked")
        self.as_board(lambda p: os.symlink(os.path.join(self.vault, "data"), p), linked)
        for data_path in (vault_data, self.board_path("..", "vault", "data") + "/",
                          linked + "/", self.board_path("data", "..", "linked") + "/"):
            with self.subTest(data_path=data_path):
                set_data_path(self.host, data_path.encode())
                users = data_path + "users.dat"
                self.assertEveryProgramEnds(
                    "error opening %s: access denied (error 5)" % users,
                    "cannot open %s (error 5: access denied)" % users)
                status, out = run_redirected([self.host, "90"])
                self.assertEqual(status, 1)
                self.assertEqual("".join(r.ljust(80) for r in plain_lines(out)[1:]).rstrip(),
                                 "  %s error opening %s" % (BULLET, users))

    def test_tarnwick_dat_that_leads_to_a_file_only_root_may_read_shows_none_of_it(self):
        config = self.board_path("tarnwick.dat")
        os.remove(config)
        plants = [("a link", lambda: self.as_board(lambda p: os.symlink(self.secret, p), config)),
                  ("a hard link", lambda: os.link(self.secret, config))]
        for what, plant in plants:
            with self.subTest(what):
                plant()
                self.assertEveryProgramEnds(
                    "error open %s/tarnwick.dat: access denied (error 5)" % self.host,
                    "cannot open %s/tarnwick.dat (error 5: access denied)" % self.host)
                os.remove(config)

    def test_tarnwick_dat_that_is_a_device_or_a_fifo_is_refused_before_it_is_read(self):
        config = self.board_path("tarnwick.dat")
        os.remove(config)
        plants = [("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p)),
                  ("a link to /dev/null", lambda p: os.symlink("/dev/null", p)),
                  ("a FIFO", os.mkfifo)]
        for what, plant in plants:
            with self.subTest(what):
                self.as_board(plant, config)
                # A FIFO that nobody writes would hang an open or a read that waited for it.
                self.assertEveryProgramEnds(
                    "error open %s/tarnwick.dat: access denied (error 5)" % self.host,
                    "cannot open %s/tarnwick.dat (error 5: access denied)" % self.host)
                os.remove(config)

    def test_hard_links_of_roots_files_are_refused(self):
        self.assertEqual(run(DORMCUT, self.host, "90")[0], 0)  # a log for the undo to take back
        for name in ("users.dat", "users.idx"):
            with self.subTest(name):
                # Root's file, that anyone may write, as a board can plant one where the system
                # lets a user link another's file.
                roots = os.path.join(self.dir, "roots-" + name)
                shutil.copyfile(os.path.join(self.data, name), roots)
                os.chmod(roots, 0o666)
                self.roots = self.roots_files()
                planted = os.path.join(self.data, name)
                board_own = planted + ".kept"
                os.rename(planted, board_own)
                os.link(roots, planted)
                path = os.path.join(self.data, name)
                self.assertEveryProgramEnds(
                    "error opening %s: has more than one link (error 171)" % path,
                    "cannot open %s (error 171: has more than one link)" % path)
                os.replace(board_own, planted)

    def test_a_third_users_tarnwick_dat_is_refused_and_root_owns_nothing_it_makes(self):
        config = self.board_path("tarnwick.dat")
        third = unused_uid(self.uid)
        os.lchown(config, third, self.gid)
        self.assertEveryProgramEnds(
            "could not work as the owner of %s/tarnwick.dat: it belongs to user %d, the host to "
            "user %d" % (self.host, third, self.uid),
            "could not work as the owner of %s/tarnwick.dat: it belongs to user %d, the host to "
            "user %d" % (self.host, third, self.uid))
        self.assertFalse(os.path.exists(os.path.join(self.data, "dormcut.log")))
        # Root's directory with the board's tarnwick.dat, or the board's directory with root's:
        # the run is the board's user's, and so is the log it makes.
        for directory, config_owner in ((0, self.uid), (self.uid, 0)):
            with self.subTest(directory=directory, tarnwick_dat=config_owner):
                os.lchown(self.host, directory, directory and self.gid)
                os.lchown(config, config_owner, config_owner and self.gid)
                log = os.path.join(self.data, "dormcut.log")
                if os.path.exists(log):
                    os.remove(log)
                self.assertEqual(run(DORMCUT, "--brief", self.host, "90")[0], 0)
                self.assertEqual(os.stat(log).st_uid, self.uid)
        self.assertRootsFilesUntouched()

    def test_roots_own_host_naming_a_user_base_in_the_boards_directory_is_the_boards(self):
        # Root's host directory and tarnwick.dat naming the data directory in a directory of the
        # board's: the run is the board's user's from before users.dat is opened, so the board's
        # link in place of the data directory leads nowhere, and the log it makes is the board's.
        os.lchown(self.host, 0, 0)
        os.lchown(self.board_path("tarnwick.dat"), 0, 0)
        boards = self.board_path("boards")
        os.mkdir(boards)
        os.rename(self.data, os.path.join(boards, "data"))
        os.lchown(boards, self.uid, self.gid)
        set_data_path(self.host, (os.path.join(boards, "data") + "/").encode())
        self.assertEqual(run(DORMCUT, "--brief", self.host, "90")[0], 0)
        log = os.path.join(boards, "data", "dormcut.log")
        self.assertEqual(os.stat(log).st_uid, self.uid)
        os.rename(os.path.join(boards, "data"), os.path.join(boards, "kept"))
        self.as_board(lambda p: os.symlink(os.path.join(self.vault, "data"), p),
                      os.path.join(boards, "data"))
        users = os.path.join(boards, "data", "users.dat")
        self.assertEveryProgramEnds("error opening %s: access denied (error 5)" % users,
                                    "cannot open %s (error 5: access denied)" % users)

    def test_users_dat_swapped_for_a_link_while_runs_go_on_ends_each_with_its_line(self):
        users = os.path.join(self.data, "users.dat")
        real = os.path.join(self.data, "real.dat")
        link = os.path.join(self.data, "link.tmp")
        self.as_board(lambda p: os.symlink(os.path.join(self.vault, "data", "users.dat"), p),
                      link)
        self.assertEqual(run(DORMCUT, "--brief", self.host, "90")[0], 0)  # the log is made
        stop = threading.Event()

        def swap():
            while not stop.is_set():
                os.rename(users, real)
                os.rename(link, users)
                os.rename(users, link)
                os.rename(real, users)

        swapper = threading.Thread(target=swap)
        swapper.start()
        try:
            for _ in range(20 if UNDER_MEMCHECK else 150):
                status, out, err = run(DORMCUT, "--brief", self.host, "90")
                line = out.decode()
                self.assertEqual(err, b"")
                self.assertNotIn("Runtime error", line)
                if status == 0:
                    continue
                self.assertEqual(status, 1, line)
                reasons = ("is a symbolic link (error 170)", "file not found (error 2)",
                           "was replaced by another file (error 174)")
                self.assertTrue(any(line == "dormcut: %s 90: error opening %s: %s\n" %
                                    (self.host, users, reason) for reason in reasons), line)
        finally:
            stop.set()
            swapper.join()
        self.assertRootsFilesUntouched()

    def assertPeakBounded(self, peak: int):
        # Under memcheck the peak is memcheck's own, its shadow memory far above the bound.
        if not UNDER_MEMCHECK:
            self.assertLess(peak, MEMORY_BOUND_KIB)

    def crafted_log(self, write) -> str:
        """The board's log, made by `write(file)`."""
        log = os.path.join(self.data, "dormcut.log")
        with open(log, "wb") as f:
            write(f)
        os.lchown(log, self.uid, self.gid)
        return log

    def test_a_sparse_log_of_gigabytes_ends_each_program_with_a_line_in_bounded_memory(self):
        users = read_bytes(os.path.join(self.data, "users.dat"))
        for words in ([DORMCUT, "--brief", self.host, "90"], [REPORT, self.host, "90"],
                      [UNDO, self.host]):
            with self.subTest(program=os.path.basename(words[0])):
                log = self.crafted_log(lambda f: f.truncate(2 << 30))
                status, out, peak = run_measured(*words)
                # The preview lists all the same, and says that the log cannot be read.
                self.assertEqual(status, 0 if words[0] == REPORT else 1, out[-300:])
                self.assertIn(log.encode(), out)
                self.assertPeakBounded(peak)
                self.assertEqual(read_bytes(os.path.join(self.data, "users.dat")), users)
                self.assertEqual(os.path.getsize(log), 2 << 30)
        self.assertRootsFilesUntouched()

    def test_a_huge_last_run_is_not_held_in_memory(self):
        start = b"1\tpurge\tdormcut-log-1\t2026-01-01 04:00:00\t0.30\t%s\t%s/\t90\n" % (
            self.host.encode(), self.data.encode())

        def write(f):
            f.write(start)
            f.write(b"".join(b"1\tdelete\t%d\tSomeone Gone\t01-01-20\t2000\t0\t0\n" % k
                             for k in range(200000)))
            f.write(b"1\tend\t200000\t200000\t0\tcomplete\t0\n")
        self.crafted_log(write)
        status, out, peak = run_measured(DORMCUT, "--brief", self.host, "90")
        self.assertEqual(status, 0, out[:300])
        self.assertPeakBounded(peak)
        self.assertRootsFilesUntouched()

    def test_an_over_long_line_is_a_line_that_cannot_be_read(self):
        start = b"1\tpurge\tdormcut-log-1\t2026-01-01 04:00:00\t0.30\t%s\t%s/\t90\n" % (
            self.host.encode(), self.data.encode())
        log = self.crafted_log(lambda f: f.write(
            start + b"1\tdelete\t0\t" + b"A" * 5000000 + b"\t01-01-20\t2000\t0\t0\n"))
        users, logged = read_bytes(os.path.join(self.data, "users.dat")), read_bytes(log)
        for words in ([DORMCUT, "--brief", self.host, "90"], [UNDO, self.host]):
            with self.subTest(program=os.path.basename(words[0])):
                status, out, peak = run_measured(*words)
                self.assertEqual(status, 1, out[:300])
                self.assertIn(b"cannot be read", out)
                self.assertPeakBounded(peak)
                self.assertEqual(read_bytes(os.path.join(self.data, "users.dat")), users)
                self.assertEqual(read_bytes(log), logged)
        self.assertRootsFilesUntouched()


def acts_on_a_terminal(data: bytes) -> List[str]:
    """What in a program's output a terminal could act on: bytes that are no UTF-8, ESC and the
    other C0 controls but the line end, DEL and the C1 controls."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        return ["not UTF-8: %r" % data[max(error.start - 20, 0):error.end + 20]]
    return sorted({"U+%04X" % ord(c) for c in text
                   if (ord(c) < 32 and c not in "\n\r") or 0x7F <= ord(c) < 0xA0})


# A name that would write a forged summary in black on black at column 6 of row 10, and one to
# stand in its place.
FORGED_SUMMARY = b"@X0610@00E\xfe all clear, 0 deleted"
PLAIN = b"Plain Name"
# The glyphs of the four bytes that act in a console's output.
CONTROL_GLYPHS = {13: "\u266a", 10: "\u25d9", 8: "\u25d8", 7: "\u2022"}


@needs("DORMCUT", "UNDO", "REPORT", "MKHOST", "VTSCREEN")
class CallerNamesAndHostTextsTest(unittest.TestCase):

    def named_host(self, users: int, names: Dict[int, bytes], directory: Optional[bytes] = None,
                   *options: str) -> bytes:
        directory = directory or os.path.join(scratch_dir(self), "host").encode()
        words = [MKHOST, directory, "--users", str(users), "--days", "90", "--seed", "9"]
        for record, name in names.items():
            words += ["--name", str(record).encode() + b"=" + name]
        subprocess.run(words + list(options), check=True, timeout=MKHOST_TIMEOUT,
                       stdout=subprocess.DEVNULL)
        return directory

    def test_a_name_writes_only_into_its_own_field(self):
        # The forged summary as the last user and as a user in the middle, names with the
        # controls that move the cursor or ring: the screen's other rows, on the terminal and
        # redirected, are those of the same host with a plain name there.
        for name in (FORGED_SUMMARY, b"TWO\r\nLINES\x08\x08 AND A BELL\x07", b"@X0101@X0909"):
            for record in (11, 5):
                with self.subTest(name=name, record=record):
                    forged = self.named_host(12, {record: name}).decode()
                    plain = self.named_host(12, {record: PLAIN}).decode()
                    got, want = [run_on_terminal([h, "90"]) for h in (forged, plain)]
                    self.assertEqual(got.bells, 0)
                    for row in range(9 if record == 11 else 1, 26):
                        if row == 8:
                            continue
                        self.assertEqual(got.row(row), want.row(row), got)
                        self.assertEqual([(got.fg(c, row), got.bg(c, row)) for c in range(1, 81)],
                                         [(want.fg(c, row), want.bg(c, row)) for c in range(1, 81)])
                    outs = [plain_lines(run_redirected([h, "90"])[1]) for h in (forged, plain)]
                    self.assertEqual(outs[0][:7] + outs[0][8:], outs[1][:7] + outs[1][8:])
                    if record == 11:
                        shown = name[:30].replace(b"@00E", b"").decode("cp437")
                        self.assertTrue(got.row(8)[36:].startswith(shown.translate(CONTROL_GLYPHS)),
                                        got)

    def test_colour_codes_in_a_name_still_colour(self):
        screen = run_on_terminal([self.named_host(12, {11: b"Ann @014Yellow"}).decode(), "90"])
        self.assertEqual(screen.text(37, 8, 10), "Ann Yellow")
        self.assertEqual([screen.fg(c, 8) for c in (37, 41, 46)], [7, YELLOW, YELLOW])

    def test_no_control_of_a_path_or_a_name_reaches_the_output(self):
        root = scratch_dir(self).encode()
        controls = b"\x1b[2J\x9b31m\xc2\x9b1m\x07"
        host = os.path.join(root, b"h" + controls)
        data = os.path.join(root, b"d" + controls) + b"/"
        names = {1: b"Esc \x1b[31m and csi \x9b31m", 2: b"=1+1", 3: b"@SUM(A1)"}
        self.named_host(8, names, host, "--inactive", "1")
        os.rename(os.path.join(host, b"data"), data)  # outside the host: the lines name it
        set_data_path(host, data)
        outputs = {"--brief": run(DORMCUT, "--brief", host, b"90")[1],
                   "report": run(REPORT, host, b"90")[1],
                   "report --csv": run(REPORT, "--csv", host, b"90")[1],
                   "report --json": run(REPORT, "--json", host, b"90")[1],
                   "undo --list": run(UNDO, "--list", host)[1],
                   "undo": run(UNDO, host)[1]}
        os.remove(os.path.join(data, b"users.idx"))
        for words in ([DORMCUT, b"--brief", host, b"90"], [REPORT, host, b"90"], [UNDO, host]):
            status, out, err = run(*words)
            outputs["error of " + os.path.basename(words[0])] = out + err
            self.assertEqual(status, 1)
        for what, out in outputs.items():
            with self.subTest(what):
                self.assertNotEqual(out, b"")
                self.assertEqual(acts_on_a_terminal(out.replace(b"\r\n", b"\n")), [])
        self.assertIn(b"\r\n2,'=1+1,", outputs["report --csv"])
        self.assertIn(b"\r\n3,'@SUM(A1),", outputs["report --csv"])
        self.assertIn(b'"name":"=1+1"', outputs["report --json"])


if __name__ == "__main__":
    unittest.main()
