"""dormcut-report on generated hosts: its "delete" users are exactly those dormcut then deletes,
its totals are dormcut's, it leaves every file as it was, and it reads read-only host files."""

import csv
import io
import json
import os
import re
import stat
import subprocess
import unittest
from typing import Dict, List, Tuple

from e2e_support import (FLAG_OFFSET, INDEX_SIZE, USER_SIZE, changed_records, make_host, needs,
                         purged, read_bytes, run_redirected, scratch_dir, VERSION)

REPORT = os.environ.get("REPORT")

# Host mixes: generator options and the day count both programs are given.
HOSTS = [
    (["--users", "60", "--inactive", "0.4", "--deleted", "0.15", "--protected", "0.05",
      "--days", "90", "--seed", "1"], "90"),
    (["--users", "300", "--inactive", "0.7", "--deleted", "0.1", "--protected", "0.1",
      "--days", "30", "--seed", "2", "--tricky-names"], "30"),
    (["--users", "1", "--inactive", "1", "--deleted", "0", "--protected", "0",
      "--days", "7", "--seed", "3"], "7"),
    (["--users", "0", "--seed", "4"], "90"),
    (["--users", "2500", "--inactive", "0.5", "--deleted", "0.3", "--protected", "0.02",
      "--days", "365", "--seed", "5", "--upper"], "$16D"),
    (["--users", "200", "--inactive", "0.5", "--deleted", "0.2", "--protected", "0.05",
      "--days", "1", "--seed", "6", "--tricky-names"], "+1"),
]

# The glyphs of the code-page-437 control range; the other bytes are Python's cp437, except that
# the program shows 0x00 as a blank.
CONTROL_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a"
                  "\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192"
                  "\u2190\u221f\u2194\u25b2\u25bc")

SUMMARY = re.compile(r"(\d+) users scanned, and (\d+) deleted(?:, but (\d+) was already deleted!)?")


def glyphs(text: bytes) -> str:
    out = []
    for byte in text:
        if byte < 0x20:
            out.append(CONTROL_GLYPHS[byte])
        elif byte == 0x7F:
            out.append("\u2302")
        else:
            out.append(bytes([byte]).decode("cp437"))
    return "".join(out)


def run_report(*args: str) -> Tuple[int, str, str]:
    done = subprocess.run([REPORT] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def host_files(host: str) -> Dict[str, bytes]:
    """Every file under the host directory, by its relative path."""
    files = {}
    for root, _, names in os.walk(host):
        for name in names:
            path = os.path.join(root, name)
            files[os.path.relpath(path, host)] = read_bytes(path)
    return files


def user_base(host: str) -> Tuple[str, str]:
    """The paths of users.dat and users.idx, whatever the case of their names."""
    data = next(os.path.join(host, d) for d in os.listdir(host) if d.lower() == "data")
    names = {n.lower(): os.path.join(data, n) for n in os.listdir(data)}
    return names["users.dat"], names["users.idx"]


@needs("REPORT", "DORMCUT", "MKHOST")
class ReportAgreesWithDormcutTest(unittest.TestCase):

    def check_host(self, options: List[str], days: str):
        host = os.path.join(scratch_dir(self), "host")
        users = make_host(host, *options)
        before = host_files(host)

        status, listing_json, err = run_report("--json", host, days)
        self.assertEqual((status, err), (0, ""))
        rows = json.loads(listing_json)
        status, listing_csv, err = run_report(host, days, "--csv")
        self.assertEqual((status, err), (0, ""))
        status, table, err = run_report(host, days)
        self.assertEqual((status, err), (0, ""))
        status, only_delete, err = run_report("--only", "delete", "--json", host, days)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(host_files(host), before, "dormcut-report changed a file")

        # Every user once, in record order, named as its glyphs; the CSV holds the same.
        self.assertEqual([row["record"] for row in rows], list(range(len(users))))
        for row, user in zip(rows, users):
            self.assertEqual(row["name"], glyphs(user.name))
            self.assertEqual(row["last_call"], user.last_call)
        self.assertTrue(listing_csv.startswith(
            "record,name,last_call,valid_date,days_inactive,decision\r\n"))
        csv_rows = list(csv.DictReader(io.StringIO(listing_csv, newline="")))
        self.assertEqual([(int(r["record"]), r["name"], r["last_call"], r["valid_date"] == "true",
                           int(r["days_inactive"]), r["decision"]) for r in csv_rows],
                         [(r["record"], defused(r["name"]), defused(r["last_call"]),
                           r["valid_date"], r["days_inactive"], r["decision"]) for r in rows])
        to_delete = [row["record"] for row in rows if row["decision"] == "delete"]
        self.assertEqual([row["record"] for row in json.loads(only_delete)], to_delete)

        users_dat, users_idx = user_base(host)
        users_before, index_before = read_bytes(users_dat), read_bytes(users_idx)
        status, screen = run_redirected([host, days])
        self.assertEqual(status, 0)
        users_after, index_after = read_bytes(users_dat), read_bytes(users_idx)
        deleted = sorted(set(changed_records(users_before, users_after, USER_SIZE)) |
                         set(changed_records(index_before, index_after, INDEX_SIZE)))
        self.assertEqual(deleted, to_delete)
        self.assertEqual((users_after, index_after), purged(users_before, index_before, deleted))

        purge_summary = SUMMARY.search(screen.decode("utf-8"))
        self.assertIsNotNone(purge_summary, screen.decode("utf-8"))
        report_line = next(line for line in table.split("\n")
                           if line.startswith("dormcut would report: "))
        self.assertEqual(report_line, "dormcut would report: " + purge_summary.group(0))
        already = sum(1 for row in rows if row["decision"] == "already-deleted")
        self.assertEqual(purge_summary.groups(),
                         (str(len(rows)), str(len(to_delete)), str(already) if already else None))
        self.assertIn("already-deleted %d," % already, table)
        return {row["decision"] for row in rows}

    def test_delete_users_are_the_ones_dormcut_deletes(self):
        seen = set()
        for options, days in HOSTS:
            with self.subTest(options=" ".join(options), days=days):
                seen |= self.check_host(options, days)
        self.assertEqual(seen, {"delete", "already-deleted", "kept", "protected"})


def defused(text: str) -> str:
    """A CSV cell's text: one that a spreadsheet would take as a formula has an apostrophe
    in front."""
    return "'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r") else text


@needs("REPORT", "MKHOST")
class ReportReadsOnlyTest(unittest.TestCase):

    def test_read_only_files_are_listed_and_left_alone(self):
        host = os.path.join(scratch_dir(self), "host")
        users = make_host(host, "--users", "50", "--days", "60", "--seed", "11")
        users_dat, users_idx = user_base(host)
        files = [os.path.join(host, "tarnwick.dat"), users_dat, users_idx]
        for path in files:
            os.chmod(path, stat.S_IRUSR | stat.S_IRGRP)
        self.addCleanup(lambda: [os.chmod(p, stat.S_IRUSR | stat.S_IWUSR) for p in files])
        before = host_files(host)
        status, listing, err = run_report("--csv", host, "60")
        self.assertEqual((status, err), (0, ""))
        rows = list(csv.DictReader(io.StringIO(listing, newline="")))
        self.assertEqual(len(rows), len(users))
        self.assertEqual(host_files(host), before)
        # An index record with a flag of its own is listed as it stands.
        self.assertEqual([int(r["record"]) for r in rows if r["decision"] == "already-deleted"],
                         [k for k in range(len(users))
                          if before[os.path.relpath(users_idx, host)][k * INDEX_SIZE + FLAG_OFFSET]
                          == 1])


@needs("REPORT")
class ReportCommandLineTest(unittest.TestCase):

    def test_exit_status_and_where_messages_go(self):
        missing = os.path.join(scratch_dir(self), "none")
        status, out, err = run_report(missing, "90")
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, "dormcut-report: cannot open %s/tarnwick.dat"
                         " (error 3: path not found)\n" % missing)
        for args in ([], [missing], [missing, "0"], [missing, "90", "--tsv"]):
            status, out, err = run_report(*args)
            self.assertEqual((status, out), (2, ""), args)
            self.assertIn("usage: dormcut-report", err)
        status, out, err = run_report("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("--only", out)
        status, out, err = run_report("--version")
        self.assertEqual((status, out, err), (0, "dormcut-report " + VERSION + "\n", ""))

    def test_a_listing_that_cannot_be_written_is_status_one(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        with open("/dev/full", "w") as full:
            done = subprocess.run([REPORT, "--version"], stdout=full, stderr=subprocess.PIPE,
                                  timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"could not be written", done.stderr)


if __name__ == "__main__":
    unittest.main()
