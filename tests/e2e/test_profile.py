"""dormcut-report --profile on a generated host: at each day count of the profile its counts are
those of the preview at that day count, the user base is not written, and the bars fall back to
'#' where block characters may not show."""

import csv
import io
import os
import shutil
import subprocess
import tempfile
import unittest

from e2e_support import make_host, needs, read_bytes

REPORT = os.environ.get("REPORT")
UTF8 = {"LANG": "C.UTF-8", "LC_ALL": "", "LC_CTYPE": ""}


def run_report(args, env=None):
    environment = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR",)}
    environment.update(env or UTF8)
    done = subprocess.run([REPORT] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60, env=environment)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr


@needs("REPORT", "MKHOST")
class ProfileTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="dc", dir="/tmp")
        cls.host = os.path.join(cls.dir, "host")
        make_host(cls.host, "--users", "3000", "--inactive", "0.5", "--deleted", "0.1",
                  "--protected", "0.05", "--days", "365", "--seed", "9")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def test_each_row_is_the_preview_at_its_day_count(self):
        data = os.path.join(self.host, "data")
        before = [read_bytes(os.path.join(data, name)) for name in ("users.dat", "users.idx")]
        status, out, err = run_report(["--profile", "--csv", self.host])
        self.assertEqual((status, err), (0, b""))
        rows = list(csv.DictReader(io.StringIO(out)))
        self.assertEqual([int(r["days"]) for r in rows], [30, 60, 90, 180, 365, 730, 1095, 1825])
        for row in rows:
            with self.subTest(days=row["days"]):
                status, listing, _ = run_report(["--csv", self.host, row["days"]])
                self.assertEqual(status, 0)
                decisions = [r["decision"] for r in csv.DictReader(io.StringIO(listing))]
                self.assertEqual(int(row["delete"]), decisions.count("delete"))
                self.assertEqual(int(row["protected"]), decisions.count("protected"))
                self.assertEqual(int(row["kept"]), decisions.count("kept"))
                self.assertEqual(int(row["already_deleted"]), decisions.count("already-deleted"))
                self.assertAlmostEqual(float(row["share"]),
                                       100.0 * decisions.count("delete") / len(decisions), 1)
        self.assertEqual(
            [read_bytes(os.path.join(data, name)) for name in ("users.dat", "users.idx")], before)

    def test_bars_in_blocks_or_hashes_scaled_to_the_user_base(self):
        status, out, _ = run_report(["--profile", "--csv", self.host])
        self.assertEqual(status, 0)
        deleting = [int(row["delete"]) for row in csv.DictReader(io.StringIO(out))]
        # Fifty columns for all 3,000 users, in eighths rounded up.
        eighths = [-(-count * 400 // 3000) for count in deleting]
        self.assertLess(max(eighths), 400)
        cases = [
            ("UTF-8", UTF8, True),
            ("C locale", {"LANG": "C", "LC_ALL": "", "LC_CTYPE": ""}, False),
            ("no locale set", {"LANG": "", "LC_ALL": "", "LC_CTYPE": ""}, False),
            ("NO_COLOR", dict(UTF8, NO_COLOR="1"), False),
        ]
        for what, env, blocks in cases:
            with self.subTest(what):
                status, out, _ = run_report(["--profile", self.host], env)
                self.assertEqual(status, 0)
                bars = [line.split("%  ", 1)[1] for line in out.split("\n") if "%  " in line]
                if blocks:
                    wanted = ["\u2588" * (n // 8) + (chr(0x2590 - n % 8) if n % 8 else "")
                              for n in eighths]
                else:
                    wanted = ["#" * -(-n // 8) for n in eighths]
                self.assertEqual(bars, wanted)

    def test_a_day_count_or_only_is_refused(self):
        for args in (["--profile", self.host, "90"], ["--profile", "--only", "kept", self.host]):
            with self.subTest(args=args):
                status, out, err = run_report(args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(b"--profile", err)


if __name__ == "__main__":
    unittest.main()
