"""The purge log rotated. logrotate, with the stanza that dormcut-undo's manual page gives (read
from the page itself) and a state file of its own, moves the log aside as dormcut.log.1 or, with
copytruncate, copies it there and cuts it back: the next purge's run number is the one after the
last, the morning after the undo takes the night's purge back from dormcut.log.1 byte for byte and
writes its lines to the log, and a second rotation goes on the same way. The cut in place: runs
kept and numbers going on, as root on a board that another user owns (the cut log is the board's,
with the log's permission bits), and kept out by a second process that holds the log's lock or
the run lock, nothing changed."""

import os
import re
import shutil
import stat
import subprocess
import unittest
from typing import List, Tuple

from e2e_support import DORMCUT, UNDO, make_host, needs, read_bytes, scratch_dir
from test_board_owner import THROWAWAY_USER, board_user

NODE_SIM = os.environ.get("NODE_SIM")
MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                      "dormcut-undo.1")
UNDO_IN_USE = ("dormcut-undo: the purge log is in use by another purge or undo, try again later; "
               "nothing was changed\n")
BOARD_IN_USE = ("dormcut-undo: the userbase is in use by another purge or undo, try again later; "
                "nothing was changed\n")


def manual_stanza() -> str:
    """The logrotate stanza of the manual page, as a sysop copies it."""
    with open(MANUAL, encoding="utf-8") as page:
        found = re.search(r"^/srv/bbs/data/dormcut\.log \{\n.*?^\}\n", page.read(), re.M | re.S)
    if not found:
        raise AssertionError("no logrotate stanza in " + MANUAL)
    return found.group(0)


def run(program: str, *args: str) -> Tuple[int, str, str]:
    done = subprocess.run([program] + list(args), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def runs_of(path: str) -> List[int]:
    """The run numbers of a log's lines, each once, in their order."""
    numbers: List[int] = []
    with open(path, "rb") as log:
        for line in log:
            number = int(line.split(b"\t", 1)[0])
            if not numbers or numbers[-1] != number:
                numbers.append(number)
    return numbers


class Board:
    """A generated host, its user base and its log."""

    def __init__(self, test: unittest.TestCase, seed: int):
        directory = scratch_dir(test)
        self.path = os.path.join(directory, "host")
        make_host(self.path, "--users", "80", "--inactive", "0.4", "--seed", str(seed))
        self.data = os.path.join(self.path, "data")
        self.log = os.path.join(self.data, "dormcut.log")
        self.pristine = self.files()

    def files(self) -> Tuple[bytes, bytes]:
        return (read_bytes(os.path.join(self.data, "users.dat")),
                read_bytes(os.path.join(self.data, "users.idx")))

    def purge(self, test: unittest.TestCase, days: int, run_number: int):
        """A nightly purge, which must be run `run_number` of the log."""
        status, out, err = run(DORMCUT, "--brief", self.path, str(days))
        test.assertEqual((status, err), (0, ""), out)
        test.assertIn("; run %d in " % run_number, out)


@needs("DORMCUT", "UNDO", "MKHOST")
@unittest.skipUnless(shutil.which("logrotate"), "needs logrotate (scripts/install-deps --tests)")
@unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0,
                     "needs root: logrotate works as the board's user with su")
class LogrotateTest(unittest.TestCase):

    def rotate(self, board: Board, stanza: str):
        config = os.path.join(os.path.dirname(board.path), "logrotate.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write(stanza.replace("/srv/bbs/data/", board.data + "/")
                      .replace("su bbs bbs", "su root root"))
        state = os.path.join(os.path.dirname(board.path), "logrotate.state")
        done = subprocess.run(["logrotate", "--force", "--state", state, config],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout.decode("utf-8", "replace"))

    def nights_with_rotations(self, stanza: str, copies: bool):
        board = Board(self, 51)
        board.purge(self, 20000, 1)  # nobody
        board.purge(self, 90, 2)     # last night's, to be taken back
        log = read_bytes(board.log)
        self.rotate(board, stanza)
        self.assertEqual(read_bytes(board.log + ".1"), log)
        self.assertEqual(os.path.exists(board.log), copies)
        if copies:
            self.assertEqual(read_bytes(board.log), b"")

        # The morning after: the purge is in dormcut.log.1, the undo's lines go to the log.
        status, out, err = run(UNDO, board.path)
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn("run 2 is the latest purge that deleted users and is not yet undone", out)
        self.assertEqual(board.files(), board.pristine)
        self.assertEqual(read_bytes(board.log + ".1"), log)
        self.assertEqual(runs_of(board.log), [3])
        board.purge(self, 20000, 4)

        # The next rotation: dormcut.log.1 is compressed as dormcut.log.2.gz, and still the
        # numbers go on.
        self.rotate(board, stanza)
        self.assertTrue(os.path.exists(board.log + ".2.gz"))
        self.assertEqual(runs_of(board.log + ".1"), [3, 4])
        board.purge(self, 20000, 5)
        self.assertEqual(runs_of(board.log), [5])

    def test_the_manual_pages_stanza_moves_the_log_aside_and_the_numbers_go_on(self):
        stanza = manual_stanza()
        self.assertIn("    nocreate\n", stanza)
        self.nights_with_rotations(stanza, copies=False)

    def test_with_copytruncate_the_numbers_go_on_from_the_copy(self):
        self.nights_with_rotations(manual_stanza().replace("nocreate", "copytruncate"),
                                   copies=True)


@needs("DORMCUT", "UNDO", "MKHOST", "NODE_SIM")
class CutTest(unittest.TestCase):

    def history(self, board: Board):
        board.purge(self, 90, 1)
        status, _, err = run(UNDO, board.path)  # 2: run 1 taken back
        self.assertEqual((status, err), (0, ""))
        board.purge(self, 20000, 3)  # nobody
        board.purge(self, 90, 4)

    def test_the_runs_an_undo_could_need_are_kept_and_the_numbers_go_on(self):
        board = Board(self, 52)
        self.history(board)
        lines = read_bytes(board.log).splitlines(keepends=True)
        status, out, err = run(UNDO, "--prune-before", "4", board.path)
        self.assertEqual((status, err), (0, ""), out)
        self.assertTrue(out.startswith("cut the log %s before run 4: 3 runs dropped (" % board.log),
                        out)
        self.assertEqual(read_bytes(board.log),
                         b"".join(line for line in lines if line.startswith(b"4\t")))
        self.assertFalse(os.path.exists(board.log + ".cut"))
        board.purge(self, 20000, 5)
        status, out, err = run(UNDO, "--run", "4", board.path)
        self.assertEqual((status, err), (0, ""), out)
        self.assertEqual(board.files(), board.pristine)

    def test_a_second_process_holding_the_log_or_the_run_lock_keeps_the_cut_out(self):
        board = Board(self, 53)
        self.history(board)
        log = read_bytes(board.log)
        for held, offset, length, said in ((board.log, 0, 0, UNDO_IN_USE),
                                           (os.path.join(board.data, "users.dat"), 1 << 62, 1,
                                            BOARD_IN_USE)):
            node = subprocess.Popen([NODE_SIM, "hold", held, str(offset), str(length)],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            try:
                self.assertEqual(node.stdout.readline().strip(), b"held")
                self.assertEqual(run(UNDO, "--prune-before", "4", "--prune-undoable", board.path),
                                 (1, "", said))
            finally:
                node.communicate(input=b"", timeout=30)
            self.assertEqual(read_bytes(board.log), log)
            self.assertFalse(os.path.exists(board.log + ".cut"))

    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0,
                         "needs root: root works as the board's user")
    def test_root_cuts_the_log_as_the_boards_user_keeping_its_permission_bits(self):
        uid, gid, made = board_user()
        if made:
            self.addCleanup(subprocess.run, ["userdel", THROWAWAY_USER], timeout=60)
        board = Board(self, 54)
        os.chmod(os.path.dirname(board.path), 0o755)
        for path in (board.path, board.data, os.path.join(board.path, "tarnwick.dat"),
                     os.path.join(board.data, "users.dat"), os.path.join(board.data, "users.idx")):
            os.chown(path, uid, gid)
        self.history(board)
        os.chmod(board.log, 0o640)
        status, out, err = run(UNDO, "--prune-before", "4", "--prune-undoable", board.path)
        self.assertEqual((status, err), (0, ""), out)
        info = os.stat(board.log)
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), (uid, gid, 0o640))
        self.assertEqual(runs_of(board.log), [4])
        board.purge(self, 20000, 5)


if __name__ == "__main__":
    unittest.main()
