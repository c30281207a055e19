"""Checks of the release packages against the builds they were made from.

The Debian package must hold exactly what the Linux build installs (the manual pages and the
changelog compressed with gzip -9n, as Debian keeps them), owned by root, with the right modes and
control fields; every installed program has its manual page. The Windows zip must hold exactly what
the Windows build installs, in one top folder, the same programs as the Debian package, and its
texts with CR LF line ends. The dormcut unpacked from the Debian package must purge a generated
host exactly as the build's dormcut does: the same exit status, output and files, byte for byte;
the packaged host generator must make the same host as the build's.

Environment (scripts/ci-release sets it):
  DEB, ZIP                 the packages
  LINUX_INSTALL            a scratch `cmake --install` of the Linux build, with prefix .../usr
  WINDOWS_INSTALL          a scratch `cmake --install` of the Windows build
  UNPACKED                 the Debian package unpacked with dpkg -x
  DORMCUT, MKHOST          the Linux build's dormcut and host generator
  DORMCUT_VERSION          the project's version
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import unittest
from typing import Dict, List, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from e2e_support import make_host, purged, read_bytes, scratch_dir  # noqa: E402

VERSION = os.environ["DORMCUT_VERSION"]
DEB = os.environ["DEB"]
ZIP = os.environ["ZIP"]
LINUX_INSTALL = os.environ["LINUX_INSTALL"]
WINDOWS_INSTALL = os.environ["WINDOWS_INSTALL"]
UNPACKED = os.environ["UNPACKED"]
DORMCUT = os.environ["DORMCUT"]
MKHOST = os.environ["MKHOST"]


def output(*command: str) -> str:
    return subprocess.run(command, stdout=subprocess.PIPE, check=True, timeout=60).stdout.decode()


def installed_files(prefix: str) -> List[str]:
    """The files under an install prefix, relative to it."""
    files = []
    for root, _, names in os.walk(prefix):
        files += [os.path.relpath(os.path.join(root, name), prefix) for name in names]
    return sorted(files)


def windows_text(path: str) -> bytes:
    return read_bytes(path).replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


class DebianPackageTest(unittest.TestCase):

    def setUp(self):
        # dpkg-deb -c: mode, owner/group, size, date, time, ./path
        self.entries: Dict[str, Tuple[str, str]] = {}
        for line in output("dpkg-deb", "-c", DEB).splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            self.entries[path[2:].rstrip("/")] = (mode, owner)

    def test_file_name_and_control_fields(self):
        self.assertEqual(os.path.basename(DEB), "dormcut_%s_amd64.deb" % VERSION)
        fields = {name: output("dpkg-deb", "-f", DEB, name).strip()
                  for name in ("Package", "Version", "Architecture", "Section", "Priority",
                               "Maintainer", "Depends", "Description")}
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"],
                          fields["Section"], fields["Priority"]),
                         ("dormcut", VERSION, "amd64", "admin", "optional"))
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        self.assertIn("\n", fields["Description"], "no extended description")
        # The C++ runtime is linked in: the programs need the C library alone.
        self.assertRegex(fields["Depends"], r"^libc6 \(>= [0-9.]+\)$")
        changelog = output("dpkg-parsechangelog", "-l",
                           os.path.join(SOURCE, "cmake", "debian", "changelog"), "-S", "Version")
        self.assertEqual(changelog.strip(), VERSION, "the changelog's latest entry")

    def test_files_are_the_installed_ones(self):
        installed = installed_files(LINUX_INSTALL)
        expected = {}
        for path in installed:
            packaged = "usr/" + path
            if path.startswith("share/man/") or path == "share/doc/dormcut/changelog":
                packaged += ".gz"
            expected[packaged] = "-rwxr-xr-x" if path.startswith("bin/") else "-rw-r--r--"
        files = {path: mode for path, (mode, _) in self.entries.items() if mode[0] != "d"}
        self.assertEqual(files, expected)
        self.assertEqual({owner for _, owner in self.entries.values()}, {"root/root"})
        self.assertEqual({mode for mode, _ in self.entries.values() if mode[0] == "d"},
                         {"drwxr-xr-x"})

        # Every program with its manual page, and every manual page of docs/ installed.
        programs = sorted(p[len("usr/bin/"):] for p in files if p.startswith("usr/bin/"))
        pages = sorted(p[len("usr/share/man/man1/"):-len(".1.gz")]
                       for p in files if p.startswith("usr/share/man/man1/"))
        docs = os.listdir(os.path.join(SOURCE, "docs"))
        sources = sorted(n[:-len(".1")] for n in docs if n.endswith(".1"))
        self.assertEqual(programs, pages)
        self.assertEqual(pages, sources)
        self.assertTrue({"dormcut", "dormcut-report", "dormcut-undo", "dormcut-mkhost"}
                        <= set(programs), programs)

    def test_compressed_as_debian_keeps_them(self):
        compressed = [(os.path.join(SOURCE, "docs", os.path.basename(p)[:-3]), p)
                      for p in self.entries if p.startswith("usr/share/man/man1/")]
        compressed.append((os.path.join(SOURCE, "cmake", "debian", "changelog"),
                           "usr/share/doc/dormcut/changelog.gz"))
        for source, packaged in compressed:
            with self.subTest(packaged):
                data = read_bytes(os.path.join(UNPACKED, packaged))
                self.assertEqual(gzip.decompress(data), read_bytes(source))
                # gzip -n: no file name (flag bit 3) and no time stamp; -9: best compression.
                flags, stamp, extra = data[3], data[4:8], data[8]
                self.assertEqual((flags & 0x08, stamp, extra), (0, b"\0\0\0\0", 2))
        copyright_file = read_bytes(os.path.join(UNPACKED, "usr/share/doc/dormcut/copyright"))
        self.assertTrue(copyright_file.startswith(b"Format: https://www.debian.org/"))
        licence = read_bytes(os.path.join(SOURCE, "LICENSE")).decode()
        body = licence[licence.index("Permission is hereby granted"):].strip()
        indented = "\n".join(" " + line if line else " ." for line in body.split("\n"))
        self.assertIn(indented.encode(), copyright_file)


class WindowsZipTest(unittest.TestCase):

    def test_files_are_the_installed_ones(self):
        self.assertEqual(os.path.basename(ZIP), "dormcut-%s-win64.zip" % VERSION)
        # unzip -l: a header, the rows between two rules of dashes, the totals.
        listing = output("unzip", "-l", ZIP).splitlines()
        rules = [k for k, line in enumerate(listing) if line.startswith("---")]
        rows = listing[rules[0] + 1:rules[1]]
        names = sorted(re.match(r"^\s*\d+\s+\S+\s+\S+\s+(.+)$", row).group(1) for row in rows)
        top = "dormcut-%s-win64/" % VERSION
        installed = installed_files(WINDOWS_INSTALL)
        self.assertEqual([n for n in names if not n.endswith("/")],
                         sorted(top + path for path in installed))
        self.assertEqual(set(installed) - {p for p in installed if p.endswith(".exe")},
                         {"README.txt", "LICENSE.txt", "nightly-purge.bat"})

        # The same programs as the Debian package.
        programs = sorted(p[:-len(".exe")] for p in installed if p.endswith(".exe"))
        linux = sorted(p[len("bin/"):] for p in installed_files(LINUX_INSTALL)
                       if p.startswith("bin/"))
        self.assertEqual(programs, linux)

    def test_texts_have_windows_line_ends(self):
        top = "dormcut-%s-win64/" % VERSION
        for name, source in (("README.txt", "README.md"), ("LICENSE.txt", "LICENSE"),
                             ("nightly-purge.bat", "docs/examples/nightly-purge.bat")):
            with self.subTest(name):
                data = subprocess.run(["unzip", "-p", ZIP, top + name], stdout=subprocess.PIPE,
                                      check=True, timeout=60).stdout
                self.assertEqual(data, windows_text(os.path.join(SOURCE, source)))
                self.assertNotIn(b"\n", data.replace(b"\r\n", b""))


class UnpackedDormcutTest(unittest.TestCase):
    """The packaged dormcut against the build's, each on the same host at the same path."""

    def run_both(self, host: str, args: List[str]):
        """Runs the build's dormcut, puts the host back, runs the packaged one; returns both runs:
        exit status, output, error output and the files under the host."""
        def files() -> Dict[str, bytes]:
            found = {}
            for root, _, names in os.walk(host):
                for name in names:
                    path = os.path.join(root, name)
                    found[os.path.relpath(path, host)] = read_bytes(path)
            return found

        before = files() if os.path.isdir(host) else {}
        runs = []
        for program in (DORMCUT, os.path.join(UNPACKED, "usr", "bin", "dormcut")):
            if os.path.isdir(host):
                shutil.rmtree(host)
            for relative, content in before.items():
                os.makedirs(os.path.dirname(os.path.join(host, relative)), exist_ok=True)
                with open(os.path.join(host, relative), "wb") as f:
                    f.write(content)
            done = subprocess.run([program] + args, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            runs.append((done.returncode, done.stdout, done.stderr,
                         files() if os.path.isdir(host) else {}))
        return before, runs

    def test_purges_a_generated_host_as_the_build_does(self):
        host = os.path.join(scratch_dir(self), "host")
        users = make_host(host, "--users", "400", "--inactive", "0.4", "--deleted", "0.1",
                          "--protected", "0.05", "--days", "90", "--seed", "13", "--tricky-names")
        before, (built, packaged) = self.run_both(host, [host, "90"])
        self.assertEqual(packaged[:3], built[:3])
        # Files the run writes besides the user base (a log) are compared by name only: they may
        # hold the time of the run.
        self.assertEqual(sorted(packaged[3]), sorted(built[3]))
        for relative in before:
            self.assertEqual(packaged[3][relative], built[3][relative], relative)
        to_delete = [u.record for u in users if u.decision == "delete"]
        self.assertTrue(to_delete)
        want = purged(before["data/users.dat"], before["data/users.idx"], to_delete)
        self.assertEqual((packaged[3]["data/users.dat"], packaged[3]["data/users.idx"]), want)
        self.assertEqual(packaged[0], 0)
        self.assertIn(("dormcut v" + VERSION).encode(), packaged[1])

    def test_start_up_cases_as_the_build_does(self):
        host = os.path.join(scratch_dir(self), "host")
        make_host(host, "--users", "5", "--seed", "14")
        for args in ([], ["--version"], [host], [host, "0"], [host + "-missing", "90"]):
            with self.subTest(args=args):
                _, (built, packaged) = self.run_both(host, args)
                self.assertEqual(packaged, built)


class UnpackedHostGeneratorTest(unittest.TestCase):
    """The packaged dormcut-mkhost, for a sysop's first tries, against the build's."""

    def test_version_and_a_host_byte_for_byte_as_the_build_makes(self):
        packaged = os.path.join(UNPACKED, "usr", "bin", "dormcut-mkhost")
        self.assertEqual(output(packaged, "--version"), "dormcut-mkhost %s\n" % VERSION)
        hosts = []
        for program in (MKHOST, packaged):
            host = os.path.join(scratch_dir(self), "host")
            subprocess.run([program, host, "--users", "300", "--seed", "15", "--tricky-names",
                            "--today", "2026-12-22", "--data-path", "/srv/bbs/data/"],
                           stdout=subprocess.DEVNULL, check=True, timeout=60)
            hosts.append({name: read_bytes(os.path.join(host, name))
                          for name in ("tarnwick.dat", "data/users.dat", "data/users.idx")})
        self.assertEqual(hosts[1], hosts[0])


if __name__ == "__main__":
    unittest.main()
