"""The nightly jobs of docs/examples as the package ships them: the systemd service and the
crontab line run the brake (--brief --keep '#0' --max-delete 10%), the service names the failure
hook; the crontab line, as cron runs it, keeps the exit status and writes a failed night's line
for cron's mail (a good night writes nothing) beside its line in the system log; the hook writes
the failed unit's lines and mails them where a mailer is; and every unit passes systemd-analyze
verify where it is installed."""

import os
import re
import shutil
import stat
import subprocess
import unittest
from typing import Dict, List, Tuple

from e2e_support import DORMCUT, make_host, needs, scratch_dir

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                        "examples")
DOCS = os.path.join(EXAMPLES, "..")
SYSTEMD_ANALYZE = shutil.which("systemd-analyze")


def example(name: str) -> str:
    with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
        return f.read()


def cron_command(line: str) -> str:
    """The command of a crontab line as cron hands it to /bin/sh: after the five time fields, up
    to the first "%" that is not written "\\%" (what follows it would be standard input), each
    "\\%" a "%"."""
    command = line.split(None, 5)[5]
    shell, at = "", 0
    while at < len(command):
        if command.startswith("\\%", at):
            shell, at = shell + "%", at + 2
        elif command[at] == "%":
            raise AssertionError("a bare % would cut the command: " + line)
        else:
            shell, at = shell + command[at], at + 1
    return shell


def unit_words(text: str) -> str:
    """A unit file's text as systemd reads its settings: "%%" a "%", "$$" a "$"."""
    return text.replace("%%", "%").replace("$$", "$")


def write_script(path: str, body: str):
    with open(path, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, stat.S_IRWXU)


def sanitizer_environment() -> Dict[str, str]:
    return {k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")}


class ShippedLinesTest(unittest.TestCase):

    def test_the_service_and_the_crontab_run_the_brake_keeping_the_sysop(self):
        service = unit_words(example("dormcut-nightly.service"))
        starts = re.findall(r"^#?ExecStart=(.*)$", service, re.M)
        lines = [line.lstrip("#") for line in example("crontab").splitlines()
                 if re.match(r"^#?[0-9*]", line)]
        commands = starts + [cron_command(line) for line in lines]
        self.assertEqual((len(starts), len(lines)), (2, 2))
        for command in commands:
            with self.subTest(command):
                self.assertIn("/usr/bin/dormcut --brief --keep '#0' --max-delete 10% ", command)
        self.assertIn("\nOnFailure=dormcut-failed@%n.service\n", service)
        self.assertIn("\nSyslogLevel=err\n", example("dormcut-failed@.service"))

    @unittest.skipIf(SYSTEMD_ANALYZE is None, "systemd-analyze is not installed")
    @needs("DORMCUT")
    def test_every_unit_verifies(self):
        work = scratch_dir(self)
        manual = os.path.join(work, "man", "man1")
        os.makedirs(manual)
        for page in os.listdir(DOCS):
            if page.endswith(".1"):
                shutil.copy(os.path.join(DOCS, page), manual)
        units = []
        for name in sorted(os.listdir(EXAMPLES)):
            if name.endswith((".service", ".timer")):
                units.append(os.path.join(work, name))
                with open(units[-1], "w", encoding="utf-8") as f:
                    f.write(example(name).replace("\nExecStart=/usr/bin/dormcut ",
                                                  "\nExecStart=%s " % DORMCUT))
        self.assertEqual(len(units), 3)
        done = subprocess.run([SYSTEMD_ANALYZE, "verify"] + units, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120,
                              env=dict(os.environ, MANPATH=os.path.join(work, "man")))
        # verify passes over an unknown setting with a message alone: any message fails here.
        self.assertEqual((done.returncode, done.stdout.decode()), (0, ""))


@needs("DORMCUT", "MKHOST")
class CrontabLineTest(unittest.TestCase):
    """The crontab's line in /bin/sh as cron runs it, with the built dormcut and a logger that
    keeps what it is given."""

    def setUp(self):
        self.dir = scratch_dir(self)
        self.logged = os.path.join(self.dir, "logged")
        self.logger = os.path.join(self.dir, "logger")
        write_script(self.logger, 'printf "%%s\\n" "$*" >>%s\n' % self.logged)

    def night(self, host: str) -> Tuple[int, str, List[str]]:
        line = [line for line in example("crontab").splitlines() if re.match(r"^[0-9*]", line)][0]
        command = (cron_command(line).replace("/usr/bin/dormcut ", DORMCUT + " ")
                   .replace("/usr/bin/logger ", self.logger + " ")
                   .replace(" /srv/bbs ", " %s " % host))
        environment = dict(sanitizer_environment(), HOME=self.dir, SHELL="/bin/sh",
                           PATH="/usr/bin:/bin", LOGNAME="bbs")
        done = subprocess.run(["/bin/sh", "-c", command], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=self.dir,
                              env=environment, timeout=120)
        with open(self.logged, encoding="utf-8") as f:
            logged = f.read().splitlines()
        os.remove(self.logged)
        return done.returncode, done.stdout.decode(), logged

    def test_a_failed_night_reaches_cron_mail_and_a_good_one_writes_nothing(self):
        good = os.path.join(self.dir, "good")
        make_host(good, "--users", "40", "--inactive", "0.05", "--deleted", "0", "--protected",
                  "0", "--seed", "3")
        braked = os.path.join(self.dir, "braked")
        make_host(braked, "--users", "40", "--inactive", "0.5", "--deleted", "0", "--protected",
                  "0", "--seed", "3")
        cases = [
            ("a good night", good, 0, r"dormcut: %s 90: 40 scanned, \d deleted, .*; run 1 in "),
            ("the brake holds", braked, 1,
             r"dormcut: %s 90: nobody deleted: \d+ would be, over --max-delete 10%% \(\d of the "
             r"40 in use\)$"),
            ("no host", os.path.join(self.dir, "none"), 1, r"dormcut: %s 90: error open "),
        ]
        for what, host, status, line in cases:
            with self.subTest(what):
                got, output, logged = self.night(host)
                self.assertEqual(got, status)
                # The system log has the night's line, tagged, whatever the end.
                self.assertEqual(len(logged), 1, logged)
                self.assertRegex(logged[0], r"^-t dormcut -- " + line % re.escape(host))
                # Cron mails what the job writes: the line of a failed night alone.
                self.assertEqual(output, "" if status == 0 else logged[0][len("-t dormcut -- "):]
                                 + "\n")


class FailureHookTest(unittest.TestCase):
    """The hook's command as systemd runs it for dormcut-nightly.service, with a journal and a
    mailer of the test's own on the PATH."""

    def run_hook(self, mailer: bool) -> Tuple[int, str, str]:
        work = scratch_dir(self)
        write_script(os.path.join(work, "journalctl"),
                     'echo "journalctl $*"\necho "dormcut: /srv/bbs 90: nobody deleted: 9 would '
                     'be, over --max-delete 10%"\n')
        mailed = os.path.join(work, "mailed")
        if mailer:
            write_script(os.path.join(work, "sendmail"), 'echo "sendmail $*" >%s\ncat >>%s\n'
                         % (mailed, mailed))
        start = re.search(r"^ExecStart=/bin/sh -c '(.*)'$", example("dormcut-failed@.service"),
                          re.M).group(1)
        command = unit_words(start.replace("%i", "dormcut-nightly.service"))
        done = subprocess.run(["/bin/sh", "-c", command], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                              env={"PATH": work + ":/usr/bin:/bin"})
        self.assertEqual(done.stderr, b"")
        mail = ""
        if os.path.exists(mailed):
            with open(mailed, encoding="utf-8") as f:
                mail = f.read()
        return done.returncode, done.stdout.decode(), mail

    def test_the_failed_units_lines_go_to_the_journal_and_to_root_where_a_mailer_is(self):
        host = subprocess.run(["uname", "-n"], stdout=subprocess.PIPE, check=True,
                              timeout=10).stdout.decode().strip()
        lines = ("journalctl --unit=dormcut-nightly.service --lines=10 --output=cat --no-pager\n"
                 "dormcut: /srv/bbs 90: nobody deleted: 9 would be, over --max-delete 10%\n")
        for mailer in (False, True):
            with self.subTest(mailer=mailer):
                status, written, mail = self.run_hook(mailer)
                self.assertEqual(status, 0)
                self.assertEqual(written, "dormcut-nightly.service failed on %s:\n%s" % (host,
                                                                                         lines))
                self.assertEqual(mail, "" if not mailer else (
                    "sendmail -t\nTo: root\nSubject: dormcut-nightly.service failed on %s\n\n%s"
                    % (host, lines)))


if __name__ == "__main__":
    unittest.main()
