"""End-to-end runs of the Windows build under wine, checked against the Linux build.

Each test makes a host with the host generator, addresses it with drive-letter paths (wine's Z: is
the root of the Linux file system; the Linux run gets a link named Z: in its working directory, so
both runs take the same command line and the same tarnwick.dat), runs the Linux program and then,
on the same host put back as it was, dormcut.exe under wine, and compares exit status, the plain
output and every byte of the host's files.

Every output of the Windows build, of every program (the plain screen, the report's table, CSV and
JSON, the undo's lists, standard error), is the Linux build's byte for byte with each line ended
by exactly one CR LF.

The console tests run dormcut.exe on a pseudo-terminal watched by a terminal emulator (vtscreen),
where wine gives the program a console window, so the screen goes through the console API.

Each run's purge log is compared with the start time of its runs left out.

The lock tests hold a lock with a second Windows program (lock_holder.exe) or a second
dormcut.exe; wine keeps its locks as the system's record locks too, so the Linux build meets them
the same way.

Environment: DORMCUT, REPORT and UNDO (Linux builds), MKHOST (Linux host generator), DORMCUT_EXE,
DORMCUT_REPORT_EXE and DORMCUT_UNDO_EXE (the Windows builds), LOCK_HOLDER_EXE (the lock holder;
the lock tests skip without it), WINE (the wine loader), VTSCREEN (the terminal emulator; the
console tests skip without it) and WINEPREFIX as the caller prepared it.
"""

import fcntl
import json
import os
import re
import shutil
import stat
import struct
import subprocess
import tempfile
import time
import unittest
from typing import Dict, NamedTuple

DORMCUT = os.environ["DORMCUT"]
REPORT = os.environ["REPORT"]
UNDO = os.environ["UNDO"]
MKHOST = os.environ["MKHOST"]
DORMCUT_EXE = os.environ["DORMCUT_EXE"]
DORMCUT_REPORT_EXE = os.environ["DORMCUT_REPORT_EXE"]
DORMCUT_UNDO_EXE = os.environ["DORMCUT_UNDO_EXE"]
WINE = os.environ.get("WINE", "wine")
VTSCREEN = os.environ.get("VTSCREEN")
LOCK_HOLDER_EXE = os.environ.get("LOCK_HOLDER_EXE")
TIMEOUT = 60
USER_SIZE = 1294
INDEX_SIZE = 75
CYAN = 3
STATUS_OFFSET = 252
FLAG_OFFSET = 74
RUN_LOCK_OFFSET = 1 << 62
REFUSAL = "the userbase is in use by another purge, try again later!"


def without_times(log: bytes) -> bytes:
    """A purge log with the start time of each run left out."""
    return re.sub(rb"\t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t", b"\tTIME\t", log)


def windows_lines(linux: bytes) -> bytes:
    """The Linux build's output with each line end, "\n" or a CSV row's "\r\n", as the one CR LF
    the Windows build ends it with."""
    return re.sub(rb"\r?\n", b"\r\n", linux)


def is_log(name: str) -> bool:
    return os.path.basename(name).lower() == "dormcut.log"


class Run(NamedTuple):
    status: int
    output: bytes
    files: Dict[str, bytes]


def dos_path(path: str) -> str:
    """The wine name of a Linux path: drive Z: and backslashes."""
    return "Z:" + path.replace("/", "\\")


class HostRuns(unittest.TestCase):
    """A scratch host and the runs of both builds on it."""

    # The environment of every run (None: the caller's).
    env = None

    def setUp(self):
        # A short path: error lines name files and must fit in a screen row.
        self.dir = tempfile.mkdtemp(prefix="dw", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.symlink("/", os.path.join(self.dir, "Z:"))
        self.host = os.path.join(self.dir, "host")

    def make_host(self, *options: str):
        data = dos_path(self.host) + "\\data\\"
        subprocess.run([MKHOST, self.host, "--data-path", data, *options], check=True,
                       stdout=subprocess.DEVNULL, timeout=TIMEOUT)

    def host_files(self) -> Dict[str, bytes]:
        files = {}
        for root, _, names in os.walk(self.host):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, self.host)] = f.read()
        return files

    def restore(self, files: Dict[str, bytes]):
        """The host's files as they were, and no other (a purge log the run made)."""
        for relative in set(self.host_files()) - set(files):
            os.remove(os.path.join(self.host, relative))
        for relative, content in files.items():
            path = os.path.join(self.host, relative)
            mode = os.stat(path).st_mode
            os.chmod(path, mode | stat.S_IWUSR)
            with open(path, "wb") as f:
                f.write(content)
            os.chmod(path, mode)

    def run_linux(self, *words: str) -> Run:
        done = subprocess.run([DORMCUT, *words], cwd=self.dir, stdout=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT, env=self.env)
        return Run(done.returncode, done.stdout, self.host_files())

    def run_undo(self, *words: str):
        """dormcut-undo.exe under wine: its status, standard output and standard error."""
        done = subprocess.run([WINE, DORMCUT_UNDO_EXE, *words], cwd=self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def run_wine(self, *words: str) -> Run:
        done = subprocess.run([WINE, DORMCUT_EXE, *words], cwd=self.dir, stdout=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT, env=self.env)
        return Run(done.returncode, done.stdout, self.host_files())

    def run_both(self, *words: str):
        """The Linux run and the wine run, each on the host as it is now; checks that they agree."""
        before = self.host_files()
        linux = self.run_linux(*words)
        self.restore(before)
        wine = self.run_wine(*words)
        self.assertEqual(wine.status, linux.status)
        self.assertIn(b"\n", linux.output)
        self.assertEqual(wine.output, windows_lines(linux.output))
        self.assertEqual(sorted(wine.files), sorted(linux.files))
        for name in linux.files:
            if is_log(name):
                self.assertEqual(without_times(wine.files[name]), without_times(linux.files[name]))
            else:
                self.assertTrue(wine.files[name] == linux.files[name], name + " differs")
        return before, wine

    def run_tools(self, linux: str, exe: str, *words: str):
        """A program of both builds on the host as it is now, each on the same files; checks that
        they agree: the exit status, and both outputs byte for byte with the Windows line ends."""
        before = self.host_files()
        runs = []
        for command in ([linux], [WINE, exe]):
            self.restore(before)
            done = subprocess.run(command + list(words), cwd=self.dir, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                  timeout=TIMEOUT, env=self.env)
            runs.append(done)
        linux_run, wine_run = runs
        self.assertIn(b"\n", linux_run.stdout + linux_run.stderr)
        self.assertEqual(wine_run.returncode, linux_run.returncode)
        self.assertEqual(wine_run.stdout, windows_lines(linux_run.stdout))
        self.assertEqual(wine_run.stderr, windows_lines(linux_run.stderr))
        return wine_run

    def assert_unchanged(self, before: Dict[str, bytes], after: Dict[str, bytes]):
        self.assertEqual(sorted(after), sorted(before))
        for name in before:
            if is_log(name):
                self.assertEqual(without_times(after[name]), without_times(before[name]))
            else:
                self.assertTrue(after[name] == before[name], name + " changed")



class WineHost(HostRuns):
    def test_a_deleting_scan_changes_the_same_bytes(self):
        # Upper-case files under a lower-case data path: the system finds them without regard
        # to case. Names with colour codes, control bytes and high characters reach the screen.
        self.make_host("--users", "300", "--upper", "--tricky-names", "--days", "90")
        before, wine = self.run_both(dos_path(self.host), "90")
        self.assertEqual(wine.status, 0)
        self.assertIn("300 users scanned, and ", wine.output.decode("utf-8"))
        users = os.path.join("DATA", "USERS.DAT")
        index = os.path.join("DATA", "USERS.IDX")
        self.assertNotEqual(wine.files[users], before[users])
        self.assertNotEqual(wine.files[index], before[index])
        for name in before:
            self.assertEqual(len(wine.files[name]), len(before[name]), name)
        self.assertEqual(wine.files["TARNWICK.DAT"], before["TARNWICK.DAT"])

    def test_a_missing_index_is_named_and_nothing_changes(self):
        self.make_host("--users", "20")
        os.remove(os.path.join(self.host, "data", "users.idx"))
        before, wine = self.run_both(dos_path(self.host), "90")
        self.assertEqual(wine.status, 1)
        self.assertIn("users.idx", wine.output.decode("utf-8"))
        self.assert_unchanged(before, wine.files)

    def test_a_read_only_user_file_is_refused(self):
        self.make_host("--users", "20")
        users = os.path.join(self.host, "data", "users.dat")
        # Wine's own attrib now and then fails while its server starts: it is tried again, and
        # what it did is checked below.
        for _ in range(3):
            if subprocess.run([WINE, "cmd", "/c", "attrib", "+r", dos_path(users)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              timeout=TIMEOUT).returncode == 0:
                break
        # Wine keeps the attribute as the file's write permission, which the Linux build reads
        # the same way.
        self.assertEqual(os.stat(users).st_mode & 0o222, 0)
        before, wine = self.run_both(dos_path(self.host), "90")
        self.assertEqual(wine.status, 1)
        self.assertIn("users.dat", wine.output.decode("utf-8"))
        self.assert_unchanged(before, wine.files)

    def test_a_day_count_of_0_is_refused(self):
        self.make_host("--users", "20")
        before, wine = self.run_both(dos_path(self.host), "0")
        self.assertEqual(wine.status, 2)
        self.assert_unchanged(before, wine.files)

    def test_a_drive_mapping_is_refused_where_the_drives_are_the_systems_own(self):
        self.make_host("--users", "20")
        before = self.host_files()
        wine = self.run_wine("--drive", "C:=" + dos_path(self.host), dos_path(self.host), "90")
        self.assertEqual(wine.status, 2)
        self.assertIn("  \u25a0 --drive cannot be used on Windows, whose drive letters are the "
                      "system's own\r\n", wine.output.decode("utf-8"))
        self.assert_unchanged(before, wine.files)
        status, out, err = self.run_undo("--drive", "C:=" + dos_path(self.host),
                                         dos_path(self.host))
        self.assertEqual((status, out), (2, ""))
        self.assertTrue(err.startswith("dormcut-undo: --drive cannot be used on Windows"), err)
        self.assert_unchanged(before, self.host_files())

    def test_a_short_configuration_ends_with_runtime_error_100(self):
        self.make_host("--users", "20")
        with open(os.path.join(self.host, "tarnwick.dat"), "r+b") as f:
            f.truncate(9999)
        before, wine = self.run_both(dos_path(self.host), "90")
        self.assertEqual(wine.status, 100)
        self.assertIn(b"Runtime error 100 at ", wine.output)
        self.assert_unchanged(before, wine.files)


class WineUndo(HostRuns):
    def test_a_purge_is_logged_and_taken_back_byte_for_byte(self):
        self.make_host("--users", "300", "--upper", "--tricky-names", "--deleted", "0.1",
                       "--name", "2=tab\there\\", "--days", "90")
        before, wine = self.run_both(dos_path(self.host), "90")
        self.assertEqual(wine.status, 0)
        log = os.path.join("DATA", "dormcut.log")
        self.assertIn(log, wine.files)
        self.assertIn(b"\tdelete\t", wine.files[log])
        status, out, err = self.run_undo(dos_path(self.host))
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn("\r\n", out)
        after = self.host_files()
        for name in before:
            self.assertTrue(after[name] == before[name], name + " differs")
        log_bytes = self.host_files()[log]
        status, out, _ = self.run_undo(dos_path(self.host))
        self.assertEqual(status, 0)
        self.assertIn("that deleted users is undone (the latest, run 1): nothing to undo\r\n", out)
        self.assertTrue(self.host_files()[log] == log_bytes, "the log was written")

    def test_a_log_that_cannot_be_made_changes_nothing(self):
        self.make_host("--users", "20", "--inactive", "1")
        before, wine = self.run_both("--log", dos_path(self.dir) + "\\nodir\\x.log",
                                     dos_path(self.host), "90")
        self.assertEqual(wine.status, 1)
        self.assertIn("error opening", wine.output.decode("utf-8"))
        self.assert_unchanged(before, wine.files)


class WineLineEnds(HostRuns):
    """Every list and message of the report and the undo, on standard output and standard error."""

    def setUp(self):
        super().setUp()
        self.make_host("--users", "60", "--tricky-names", "--deleted", "0.1", "--days", "90")
        self.path = dos_path(self.host)

    def test_the_reports_table_csv_json_and_messages(self):
        for words in ([self.path, "90"], ["--csv", self.path, "90"], ["--json", self.path, "90"],
                      ["--only", "delete", "--csv", self.path, "90"], ["--help"],
                      ["--bogus", self.path, "90"], [self.path + "\\missing", "90"]):
            with self.subTest(words=words):
                self.run_tools(REPORT, DORMCUT_REPORT_EXE, *words)

    def test_the_undos_lists_and_messages(self):
        index = os.path.join("data", "users.idx")
        before = self.host_files()[index]
        self.assertEqual(self.run_linux(self.path, "90").status, 0)
        deleted = [k for k in range(60) if self.host_files()[index][k * INDEX_SIZE + FLAG_OFFSET]
                   != before[k * INDEX_SIZE + FLAG_OFFSET]]
        # A user renamed since the purge is left, and listed with its reason.
        with open(os.path.join(self.host, "data", "users.dat"), "r+b") as f:
            f.seek(deleted[0] * USER_SIZE + 2)
            length = f.read(1)[0]
            f.write(b"N" * length)
        for words in (["--list", self.path], ["--dry-run", self.path], [self.path],
                      ["--help"], ["--run", "x", self.path], [self.path + "\\missing"]):
            with self.subTest(words=words):
                self.run_tools(UNDO, DORMCUT_UNDO_EXE, *words)

    def test_dormcuts_standard_error(self):
        # Standard output on a full device: the run says so on standard error.
        for command in ([DORMCUT], [WINE, DORMCUT_EXE]):
            with open("/dev/full", "wb") as full:
                done = subprocess.run(command + [self.path, "90"], cwd=self.dir, stdout=full,
                                      stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                      timeout=TIMEOUT)
            self.assertEqual(done.returncode, 1)
            self.assertTrue(done.stderr.startswith(b"dormcut: standard output could not be "),
                            done.stderr)
        # The Windows build's one line, ended by one CR LF.
        self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
        self.assertTrue(done.stderr.endswith(b")\r\n"), done.stderr)
        self.assertNotIn(b"\r\r", done.stderr)


def utf8_environment() -> Dict[str, str]:
    """The caller's environment in a UTF-8 locale. Wine then hands a program its command line in
    UTF-16 as typed, while its ANSI code page stays 1252, as on Windows: a word in the ANSI
    arguments loses every character beyond that code page, and "ö" is no code page 437 byte."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("LC_ALL", "LC_CTYPE", "LANGUAGE")}
    env["LANG"] = "C.UTF-8"
    return env


class DriveM(HostRuns):
    """A drive M: that both builds reach: wine's drive of the prefix, and for the Linux build a
    link named M: in the working directory, both to the same directory, which holds the host."""

    env = utf8_environment()

    def setUp(self):
        super().setUp()
        drive = os.path.join(self.dir, "m")
        os.mkdir(drive)
        os.symlink(drive, os.path.join(self.dir, "M:"))
        dosdevice = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "m:")
        if os.path.lexists(dosdevice):
            os.remove(dosdevice)
        os.symlink(drive, dosdevice)
        self.addCleanup(os.remove, dosdevice)
        # Every file the runs may change lies under the drive.
        self.host = drive

    def make_host_at(self, name: str, *options: bytes):
        """A host in M:\\NAME whose tarnwick.dat names M:\\DATA\\ as its data directory, there
        outside the host: so the same tarnwick.dat serves both builds, whatever characters NAME
        holds."""
        where = os.path.join(self.host, name)
        subprocess.run([MKHOST.encode(), os.fsencode(where), b"--data-path", b"M:\\DATA\\",
                        *options], check=True, stdout=subprocess.DEVNULL, timeout=TIMEOUT)
        os.rename(os.path.join(where, "data"), os.path.join(self.host, "DATA"))


class WineUnicode(DriveM):
    def test_a_typed_name_keeps_its_user_and_a_typed_path_opens_its_host(self):
        self.make_host_at("Bäd", b"--users", b"20", b"--inactive", b"1", b"--deleted", b"0",
                          b"--protected", b"0", b"--name", b"3=J\x94rg")
        before, wine = self.run_both("--keep", "Jörg", "M:\\Bäd", "90")
        self.assertEqual(wine.status, 0)
        self.assertIn("20 users scanned, and 19 deleted", wine.output.decode("utf-8"))
        users = os.path.join("DATA", "users.dat")
        index = os.path.join("DATA", "users.idx")
        self.assertTrue(wine.files[users][3 * USER_SIZE:4 * USER_SIZE] ==
                        before[users][3 * USER_SIZE:4 * USER_SIZE], "Jörg was deleted")
        self.assertEqual(wine.files[index][3 * INDEX_SIZE + FLAG_OFFSET], 0)
        self.assertEqual(wine.files[index][4 * INDEX_SIZE + FLAG_OFFSET], 1)

    def test_the_preview_and_the_undo_open_a_typed_path(self):
        self.make_host_at("Bäd", b"--users", b"20", b"--inactive", b"0.5", b"--name",
                          b"3=J\x94rg")
        wine = self.run_tools(REPORT, DORMCUT_REPORT_EXE, "--keep", "Jörg", "M:\\Bäd",
                              "90")
        self.assertEqual(wine.returncode, 0)
        listing = wine.stdout.decode("utf-8")
        self.assertIn("preview of dormcut M:\\Bäd\\ 90 on ", listing)
        self.assertRegex(listing, r"\n +3 .* Jörg\r\n")
        self.assertEqual(self.run_linux("M:\\Bäd", "90").status, 0)
        for words in (["--list"], ["--dry-run"], []):
            with self.subTest(words=words):
                wine = self.run_tools(UNDO, DORMCUT_UNDO_EXE, *words, "M:\\Bäd")
                self.assertEqual(wine.returncode, 0, wine.stderr)

    def test_a_name_code_page_437_has_not_is_a_bad_command_line(self):
        self.make_host_at("host", b"--users", b"20")
        before, wine = self.run_both("--keep", "Łukasz", "M:\\host", "90")
        self.assertEqual(wine.status, 2)
        self.assertIn("U+0141", wine.output.decode("utf-8"))
        self.assert_unchanged(before, wine.files)
        wine = self.run_tools(REPORT, DORMCUT_REPORT_EXE, "--keep", "Łukasz", "M:\\host",
                              "90")
        self.assertEqual(wine.returncode, 2)


class WineErrors(DriveM):
    def test_an_invalid_name_says_so(self):
        self.make_host_at("host", b"--users", b"20")
        # The screen names the file alone, the same on both builds.
        before, wine = self.run_both("M:\\BB?S", "90")
        self.assertEqual(wine.status, 1)
        self.assertIn("error open M:\\BB?S\\tarnwick.dat\r\n", wine.output.decode("utf-8"))
        self.assert_unchanged(before, wine.files)
        # The reason is the system's: Windows has no name with a "?".
        for exe, words, stream in ((DORMCUT_REPORT_EXE, ["M:\\BB?S", "90"], "stderr"),
                                   (DORMCUT_EXE, ["--brief", "M:\\BB?S", "90"], "stdout"),
                                   (DORMCUT_UNDO_EXE, ["--list", "M:\\BB?S"], "stderr")):
            with self.subTest(exe=os.path.basename(exe)):
                done = subprocess.run([WINE, exe, *words], cwd=self.dir, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                      timeout=TIMEOUT, env=self.env)
                said = getattr(done, stream).decode("utf-8")
                self.assertEqual(done.returncode, 1, said)
                self.assertIn("M:\\BB?S\\tarnwick.dat", said)
                self.assertRegex(said, r"invalid name \(error 123\)|error 123: invalid name")
                self.assertNotIn("hardware failure", said)

    def test_a_name_cut_at_255_characters_is_too_long_on_both_builds(self):
        self.make_host_at("host", b"--users", b"20")
        long_path = "M:\\" + "x" * 250
        before, wine = self.run_both("--brief", long_path, "90")
        self.assertEqual(wine.status, 1)
        self.assertIn("name too long (error 206)", wine.output.decode("utf-8"))
        self.assert_unchanged(before, wine.files)
        wine = self.run_tools(REPORT, DORMCUT_REPORT_EXE, long_path, "90")
        self.assertIn(b"(error 206: name too long)", wine.stderr)


@unittest.skipIf(not LOCK_HOLDER_EXE, "no lock holder (LOCK_HOLDER_EXE)")
class WineLocks(HostRuns):
    def setUp(self):
        super().setUp()
        self.make_host("--users", "50", "--inactive", "1", "--deleted", "0", "--protected", "0")
        self.users = os.path.join(self.host, "data", "users.dat")

    def hold(self, offset: int, length: int) -> subprocess.Popen:
        """lock_holder.exe holding a lock on users.dat until the test ends."""
        holder = subprocess.Popen([WINE, LOCK_HOLDER_EXE, dos_path(self.users), str(offset),
                                   str(length)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.communicate, b"", TIMEOUT)
        self.assertEqual(holder.stdout.readline().strip(), b"held")
        return holder

    def run_lock_held(self) -> bool:
        with open(self.users, "rb") as f:
            query = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, RUN_LOCK_OFFSET, 1, 0)
            answer = fcntl.fcntl(f.fileno(), fcntl.F_GETLK, query)
        return struct.unpack("hhqqi4x", answer)[0] != fcntl.F_UNLCK

    def assert_deleted_all_but_the_first(self, files: Dict[str, bytes],
                                         before: Dict[str, bytes]):
        users = os.path.join("data", "users.dat")
        index = os.path.join("data", "users.idx")
        self.assertTrue(files[users][:USER_SIZE] == before[users][:USER_SIZE])
        self.assertTrue(files[index][:INDEX_SIZE] == before[index][:INDEX_SIZE])
        for k in range(1, 50):
            at = k * USER_SIZE + STATUS_OFFSET
            self.assertEqual(files[users][at:at + 2], b"\x10\x00", k)
            self.assertEqual(files[index][k * INDEX_SIZE + FLAG_OFFSET], 1, k)

    def test_a_program_holding_the_run_lock_keeps_both_builds_out(self):
        self.hold(RUN_LOCK_OFFSET, 1)
        before, wine = self.run_both(dos_path(self.host), "90")
        self.assertEqual(wine.status, 1)
        self.assertIn(REFUSAL, wine.output.decode("utf-8"))
        self.assert_unchanged(before, wine.files)

    def test_a_record_held_all_the_while_is_left_by_both_builds(self):
        # The same outcome whether the lock refuses the pair's lock (advisory) or its read
        # (binding): the user is left, logged locked and counted at the end; the rest are purged.
        self.hold(0, USER_SIZE)
        before, wine = self.run_both(dos_path(self.host), "90")
        self.assertEqual(wine.status, 0)
        self.assertIn("50 users scanned, and 49 deleted", wine.output.decode("utf-8"))
        self.assert_deleted_all_but_the_first(wine.files, before)
        log = [line.split("\t") for line in
               wine.files[os.path.join("data", "dormcut.log")].decode("utf-8").splitlines()]
        self.assertEqual([line[2] for line in log if line[1] == "locked"], ["0"])
        self.assertEqual(log[-1][1:], ["end", "50", "49", "0", "complete", "1"])

    def test_a_second_dormcut_is_refused_while_the_first_waits_for_a_record(self):
        self.hold(0, USER_SIZE)
        before = self.host_files()
        first = subprocess.Popen([WINE, DORMCUT_EXE, dos_path(self.host), "90"], cwd=self.dir,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        limit = time.monotonic() + 20
        while not self.run_lock_held():
            self.assertIsNone(first.poll(), "the first purge ended before it took its lock")
            self.assertLess(time.monotonic(), limit, "the first purge took no run lock")
            time.sleep(0.02)
        second = self.run_wine(dos_path(self.host), "90")
        self.assertEqual(second.status, 1)
        self.assertIn(REFUSAL, second.output.decode("utf-8"))
        # The first purge has started its log; the second wrote nothing, to it neither.
        self.assert_unchanged(before, {name: data for name, data in second.files.items()
                                       if not is_log(name)})
        out, _ = first.communicate(timeout=TIMEOUT)
        self.assertEqual(first.returncode, 0)
        self.assertIn("50 users scanned, and 49 deleted", out.decode("utf-8"))
        after = self.host_files()
        self.assert_deleted_all_but_the_first(after, before)
        log = after[os.path.join("data", "dormcut.log")].decode("utf-8").splitlines()
        self.assertEqual({line.split("\t")[0] for line in log}, {"1"})
        self.assertIn("1\tlocked\t0\t", "\n".join(log))

    def test_the_undo_leaves_a_record_held_all_the_while(self):
        before = self.host_files()
        self.assertEqual(self.run_wine(dos_path(self.host), "90").status, 0)
        purged = self.host_files()
        self.hold(5 * USER_SIZE, USER_SIZE)
        status, out, err = self.run_undo(dos_path(self.host))
        self.assertEqual((status, err), (0, ""), out)
        self.assertRegex(out, r"\n +5  left      locked by another program +\S")
        self.assertIn("restored 49 of the 50 users run 1 deleted, 1 left", out)
        after = self.host_files()
        for name, size in ((os.path.join("data", "users.dat"), USER_SIZE),
                           (os.path.join("data", "users.idx"), INDEX_SIZE)):
            # Record 5 as the purge left it, every other as it was before the purge.
            want = before[name][:5 * size] + purged[name][5 * size:6 * size] + \
                before[name][6 * size:]
            self.assertTrue(after[name] == want, name)

    def test_a_program_holding_the_run_lock_keeps_the_undo_out(self):
        self.assertEqual(self.run_wine(dos_path(self.host), "90").status, 0)
        purged = self.host_files()
        self.hold(RUN_LOCK_OFFSET, 1)
        status, out, err = self.run_undo(dos_path(self.host))
        self.assertEqual((status, out), (1, ""))
        self.assertIn("the userbase is in use by another purge or undo, try again later", err)
        self.assert_unchanged(purged, self.host_files())


def dos_colour(ansi: int) -> int:
    """The program's colour number of the terminal's (ANSI) colour number."""
    if ansi < 0 or ansi > 15:
        return ansi
    return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2) | (ansi & 8)


@unittest.skipIf(not VTSCREEN, "no terminal emulator (VTSCREEN)")
class WineConsole(HostRuns):
    def run_on_console(self, *words: str, signal_after_text: str = ""):
        command = [VTSCREEN, "--json", "--cols", "80", "--rows", "25", "--timeout", "30"]
        if signal_after_text:
            command += ["--signal", "INT", "--after-text", signal_after_text]
        command += ["--", WINE, DORMCUT_EXE, *words]
        done = subprocess.run(command, cwd=self.dir, stdout=subprocess.PIPE, check=True,
                              timeout=TIMEOUT)
        screen = json.loads(done.stdout.decode("utf-8"))
        self.assertFalse(screen["timeout"])
        return screen

    def test_the_title_screen_and_summary_are_drawn_in_the_console(self):
        self.make_host("--users", "300", "--upper", "--tricky-names")
        before = self.host_files()
        linux = self.run_linux(dos_path(self.host), "90")
        self.restore(before)
        screen = self.run_on_console(dos_path(self.host), "90")
        self.assertEqual(screen["exit"], 0)
        # The cells the Linux build leaves on its screen, and no data byte taken as a control.
        lines = linux.output.decode("utf-8").split("\n")[:-1]
        shown = [row.rstrip(" ") for row in screen["text"]]
        self.assertEqual(shown[:len(lines)], lines, "\n".join(shown))
        self.assertEqual(shown[len(lines):], [""] * (25 - len(lines)))
        self.assertEqual(screen["cursor"], [1, 18, True])
        bullet = lines[5].index("\u25a0")
        self.assertEqual(dos_colour(screen["fg"][5][bullet]), CYAN)
        self.assert_unchanged(linux.files, self.host_files())

    def test_a_break_ends_the_scan_at_an_output_and_never_splits_a_deletion(self):
        self.make_host("--users", "100000", "--inactive", "0.5")
        before = self.host_files()
        screen = self.run_on_console(dos_path(self.host), "90", signal_after_text="scanning")
        self.assertEqual(screen["exit"], 255)
        self.assertIn("^C", "".join(screen["text"]))
        after = self.host_files()
        users = os.path.join("data", "users.dat")
        index = os.path.join("data", "users.idx")
        changed_users = [after[users][k:k + USER_SIZE] != before[users][k:k + USER_SIZE]
                         for k in range(0, len(before[users]), USER_SIZE)]
        changed_index = [after[index][k:k + INDEX_SIZE] != before[index][k:k + INDEX_SIZE]
                         for k in range(0, len(before[index]), INDEX_SIZE)]
        self.assertEqual(changed_users, changed_index)
        self.assertTrue(any(changed_users))
        self.assertNotIn("users scanned", "".join(screen["text"]), "the scan was not broken off")


@unittest.skipIf(not VTSCREEN, "no terminal emulator (VTSCREEN)")
class WineConsoleText(DriveM):
    """The programs' own lines in a console window: the preview's table and bars, the undo's
    lists and dormcut's --brief line go to the console as characters, and show as the Linux
    build's UTF-8 shows on a terminal, bullets, glyphs and the names' letters alike."""

    def on_console(self, *command: str):
        done = subprocess.run([VTSCREEN, "--json", "--cols", "80", "--rows", "25", "--timeout",
                               "30", "--", *command], cwd=self.dir, stdout=subprocess.PIPE,
                              check=True, timeout=TIMEOUT, env=self.env)
        screen = json.loads(done.stdout.decode("utf-8"))
        self.assertFalse(screen["timeout"])
        return screen["exit"], [row.rstrip(" ") for row in screen["text"]]

    def test_the_programs_lines_show_their_characters_in_a_console(self):
        self.make_host_at("B\u00e4d", b"--users", b"8", b"--inactive", b"0.5", b"--name",
                          b"3=J\x94rg", b"--name", b"4=\xc9\xcd\xbb \xfe \xb0\xb1\xb2")
        self.assertEqual(self.run_linux("--keep", "#0", "M:\\B\u00e4d", "90").status, 0)
        path = "M:\\B\u00e4d"
        for linux, exe, words in ((REPORT, DORMCUT_REPORT_EXE, [path, "30"]),
                                  (REPORT, DORMCUT_REPORT_EXE, ["--profile", path]),
                                  (UNDO, DORMCUT_UNDO_EXE, ["--dry-run", path]),
                                  (DORMCUT, DORMCUT_EXE, ["--brief", path, "90"])):
            with self.subTest(program=os.path.basename(exe), words=words):
                before = self.host_files()
                shown = self.on_console(linux, *words)
                self.restore(before)
                self.assertEqual(self.on_console(WINE, exe, *words), shown)
                self.restore(before)
                self.assertTrue(any(ch > "\x7f" for row in shown[1] for ch in row), shown[1])


if __name__ == "__main__":
    unittest.main()
