"""The morning after a purge: dormcut-undo --list-users lists who went (its table, its CSV read
back by Python's csv module and its JSON by json, each the generator's users that the purge
deleted, with their names and last calls); --user '#0' takes back the sysop alone out of the 88
users the purge deleted, byte for byte, and a name given that no purge deleted is named with exit
status 1. A listing whose reader stops early (| head) ends with exit status 0 and says nothing,
for dormcut-undo's listings and dormcut-report's; one written to a full disk is an error."""

import csv
import io
import json
import os
import shutil
import subprocess
import tempfile
import unittest
from typing import List, Tuple

from e2e_support import (DORMCUT, UNDO, make_host, needs, purged, read_bytes, scratch_dir,
                         write_bytes)

REPORT = os.environ.get("REPORT")
DATE_OFFSET = 287


def run(program: str, *args: str) -> Tuple[int, bytes, str]:
    done = subprocess.run([program] + list(args), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return done.returncode, done.stdout, done.stderr.decode("utf-8")


@needs("DORMCUT", "UNDO", "MKHOST")
class OneUserBackTest(unittest.TestCase):

    def setUp(self):
        self.host = os.path.join(scratch_dir(self), "host")
        users = make_host(self.host, "--users", "324", "--seed", "7")
        data = os.path.join(self.host, "data")
        self.users_path = os.path.join(data, "users.dat")
        self.index_path = os.path.join(data, "users.idx")
        # The sysop, record 0, has not called since 1998: the purge deletes it with 87 others.
        users_dat = bytearray(read_bytes(self.users_path))
        users_dat[DATE_OFFSET:DATE_OFFSET + 9] = b"\x0806-15-98"
        write_bytes(self.users_path, bytes(users_dat))
        self.pristine = (read_bytes(self.users_path), read_bytes(self.index_path))
        self.deleted = [0] + [u.record for u in users if u.decision == "delete"]
        self.names = {u.record: u.name for u in users}
        status, out, err = run(DORMCUT, "--brief", self.host, "90")
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn(b" 88 deleted, ", out)
        self.after = purged(*self.pristine, self.deleted)
        self.assertEqual(self.files(), self.after)

    def files(self) -> Tuple[bytes, bytes]:
        return read_bytes(self.users_path), read_bytes(self.index_path)

    def test_the_sysop_alone_comes_back_byte_for_byte(self):
        status, out, err = run(UNDO, "--user", "#0", self.host)
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn(b"restored 1 of the 88 users run 1 deleted (1 given with --user), 0 left\n",
                      out)
        self.assertEqual(self.files(), purged(*self.pristine, self.deleted[1:]))
        # The rest of the night comes back with the next undo of the purge.
        status, out, err = run(UNDO, self.host)
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn(b"restored 87 of the 88 users run 1 deleted, 1 left\n", out)
        self.assertEqual(self.files(), self.pristine)

    def test_a_user_by_name_and_one_not_found(self):
        name = self.names[self.deleted[5]].decode("cp437")
        status, out, err = run(UNDO, "--user", name.upper() + "  ", "--user", "No Such Caller",
                               self.host)
        self.assertEqual(status, 1, out)
        self.assertEqual(err, "dormcut-undo: --user No Such Caller: no purge on record is still "
                              "deleting such a user\n")
        back = [r for r in self.deleted if self.names[r].decode("cp437").upper() == name.upper()]
        self.assertIn(self.deleted[5], back)
        self.assertEqual(self.files(),
                         purged(*self.pristine, [r for r in self.deleted if r not in back]))

    def test_the_nights_users_in_a_table_in_csv_and_in_json(self):
        status, out, err = run(UNDO, "--list-users", self.host)
        self.assertEqual((status, err), (0, ""))
        table = out.decode("utf-8").split("\n")
        self.assertTrue(table[0].startswith("run 1, dormcut %s 90 on " % self.host), table[0])
        self.assertEqual(table[-2], "88 users run 1 deleted: 88 deleted still, 0 not")

        status, out, err = run(UNDO, "--list-users", "--csv", self.host)
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.endswith(b"\r\n"))
        rows = list(csv.DictReader(io.StringIO(out.decode("utf-8"), newline="")))
        self.assertEqual([int(row["record"]) for row in rows], sorted(self.deleted))
        for row in rows:
            self.assertEqual((row["run"], row["still_deleted"], row["now"]),
                             ("1", "true", "deleted"))
            name = self.names[int(row["record"])].decode("cp437")
            self.assertEqual(row["name"], "'" + name if name[:1] in "=+-@" else name)

        status, out, err = run(UNDO, "--list-users", "--json", self.host)
        self.assertEqual((status, err), (0, ""))
        users = json.loads(out.decode("utf-8"))
        self.assertEqual([user["record"] for user in users], sorted(self.deleted))
        self.assertEqual({user["name"] for user in users},
                         {self.names[r].decode("cp437") for r in self.deleted})
        self.assertEqual(users[0]["last_call"], "06-15-98")

        # Taken back, and listed as such.
        run(UNDO, self.host)
        status, out, _ = run(UNDO, "--list-users", "--json", self.host)
        self.assertEqual({user["now"] for user in json.loads(out.decode("utf-8"))},
                         {"as before the purge"})


@needs("DORMCUT", "UNDO", "REPORT", "MKHOST")
class ClosedPipeTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        directory = tempfile.mkdtemp(prefix="dc", dir="/tmp")
        cls.addClassCleanup(shutil.rmtree, directory, True)
        cls.host = os.path.join(directory, "host")
        make_host(cls.host, "--users", "3000", "--inactive", "0.5", "--seed", "8")
        for days in ("90", "20000"):
            subprocess.run([DORMCUT, "--brief", cls.host, days], stdout=subprocess.DEVNULL,
                           check=True, timeout=120)
        # Enough runs that --list writes more than a pipe holds: the night that deleted nobody
        # again and again, each under a number of its own.
        log = os.path.join(cls.host, "data", "dormcut.log")
        nobody = [line for line in read_bytes(log).splitlines(keepends=True)
                  if line.startswith(b"2\t")]
        with open(log, "ab") as out:
            for run_number in range(3, 2000):
                out.write(b"".join(b"%d" % run_number + line[1:] for line in nobody))

    def listings(self) -> List[List[str]]:
        return [[UNDO, "--list", self.host], [UNDO, "--list-users", self.host],
                [UNDO, "--list-users", "--json", self.host], [UNDO, "--dry-run", self.host],
                [REPORT, self.host, "90"], [REPORT, "--csv", self.host, "90"]]

    def test_a_reader_that_stops_early_is_no_failure(self):
        for command in self.listings():
            with self.subTest(command=command[1:]):
                reader = subprocess.Popen(["head", "-c", "100"], stdin=subprocess.PIPE,
                                          stdout=subprocess.DEVNULL)
                done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=reader.stdin,
                                      stderr=subprocess.PIPE, timeout=120)
                reader.stdin.close()
                reader.wait(timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, b""))

    def test_a_full_disk_is_a_failure(self):
        for command in self.listings():
            with self.subTest(command=command[1:]):
                with open("/dev/full", "wb") as full:
                    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=full,
                                          stderr=subprocess.PIPE, timeout=120)
                self.assertEqual(done.returncode, 1)
                self.assertTrue(done.stderr.endswith(b": the listing could not be written\n"),
                                done.stderr)


if __name__ == "__main__":
    unittest.main()
