"""The terminal is the program's while the display is up, and is left as it was found: keys typed
during the run and the terminal's own echo of Ctrl-C never land in the display, nor are they left
for whatever reads the terminal next (the shell); Ctrl-Z gives the terminal back (modes, colours,
cursor) until the program is continued and then draws the whole screen again, every end puts the
modes back, Ctrl-\\ too before the process ends the system's way, and NO_COLOR leaves out every
colour."""

import os
import re
import signal
import sys
import termios
import unittest

from e2e_support import (DORMCUT, Step, last_colour_setting, make_host, needs, read_bytes,
                         run_demo_into_its_pause, run_on_terminal, scratch_dir, write_bytes)

ECHOES = termios.ECHO | termios.ECHOCTL
DAYS = "90"
USERS = 30000  # the scan still runs well after the title is shown
TITLE = "fired up"
# What a shell writes while the program is stopped, leaving a colour set as a careless prompt does.
SHELL_AT_STOP = "\r\n[1]+  Stopped                 dormcut\r\n\x1b[44m$ fg\r\ndormcut\r\n"
# Run on the terminal after the program, as the shell would read it next: says the program's exit
# status, then reads every byte waiting or typed (keys arrive one by one, not only as whole lines)
# up to the line the test types once this shows, and keeps them in the file named.
READ_AFTER = """
import os, sys, termios
found = termios.tcgetattr(0)
keys = termios.tcgetattr(0)
keys[3] &= ~(termios.ICANON | termios.ECHO)
keys[6][termios.VMIN], keys[6][termios.VTIME] = 1, 0
termios.tcsetattr(0, termios.TCSANOW, keys)
print("read after exit status " + sys.argv[2], flush=True)
got = b""
while not got.endswith(b"AFTER\\n"):
    got += os.read(0, 100)
termios.tcsetattr(0, termios.TCSANOW, found)
with open(sys.argv[1], "wb") as out:
    out.write(got)
"""
TYPED_AHEAD = "echo TYPED-AHEAD\r\x1b[A\x1b[B"  # a command, and arrow keys a shell would take


class TerminalAssertions:

    ATTEMPTS = 5

    def run_while_displayed(self, run, *args, displayed_steps: int = 1, **options):
        """`run(*args, **options)`, again when one of its first `displayed_steps` steps came only
        after the display was over (the terminal's modes back as found): a busy machine may be
        that late."""
        for _ in range(self.ATTEMPTS):
            screen = run(*args, **options)
            steps = screen.modes["steps"][:displayed_steps]
            if len(steps) == displayed_steps and all(taken & ECHOES == 0 for taken in steps):
                return screen
        self.fail("in %d runs a step never came while the display was up (or echo was never "
                  "turned off): %s" % (self.ATTEMPTS, screen.modes))

    def assertModesKeptAndGivenBack(self, screen):
        """Echo off at every step the display was up for, and the modes as found at the end."""
        modes = screen.modes
        self.assertTrue(modes["steps"], modes)
        for taken in modes["steps"]:
            self.assertEqual(taken & ECHOES, 0, modes)
            # Nothing else taken away; no flush of waiting output at Ctrl-C or Ctrl-Z.
            self.assertEqual(taken | ECHOES, modes["start"] | termios.NOFLSH, modes)
        self.assertEqual(modes["end"], modes["start"], modes)
        self.assertEqual(last_colour_setting(screen.raw), b"\x1b[0m")
        self.assertTrue(screen.cursor[2], "cursor left hidden")


@needs("BREAK_DEMO", "VTSCREEN")
class TypedKeysTest(TerminalAssertions, unittest.TestCase):

    def test_keys_and_ctrl_c_typed_in_a_pause_leave_the_display_as_drawn(self):
        # The demo writes "ready" and pauses: keys typed then would be echoed where "after the
        # pause" is about to go, and the terminal's "^C" beside the program's own.
        screen = run_demo_into_its_pause(keep_raw=True, steps=[Step("dir", after_text="ready"),
                                                               Step("\x03", after_ms=300)])
        self.assertEqual(screen.exit, 255, screen)
        self.assertEqual(screen.lines(), ["ready", "after the pause^C"] + [""] * 23)
        self.assertEqual(screen.cursor, (1, 3, True))
        self.assertModesKeptAndGivenBack(screen)


@needs("DORMCUT", "VTSCREEN", "MKHOST")
class PurgeOnTerminalTest(TerminalAssertions, unittest.TestCase):

    def setUp(self):
        self.directory = scratch_dir(self)
        make_host(self.directory, "--users", str(USERS), "--days", DAYS, "--inactive", "1",
                  "--deleted", "0", "--protected", "0")
        self.files = {name: read_bytes(self.directory + "/data/" + name)
                      for name in ("users.dat", "users.idx")}

    def run_purge(self, **options):
        """A run on the host as it was made."""
        for name, data in self.files.items():
            write_bytes(self.directory + "/data/" + name, data)
        return run_on_terminal([self.directory, DAYS], keep_raw=True, **options)

    def test_keys_and_ctrl_z_leave_the_screen_as_an_undisturbed_run_draws_it(self):
        undisturbed = self.run_purge()
        self.assertEqual(undisturbed.exit, 0, undisturbed)
        self.assertIn("phew! %d users scanned" % USERS, undisturbed.row(9))
        for case, keys, stops in [("keys typed", "dir\r", False),
                                  ("Ctrl-Z, then fg", "\x1a", True)]:
            if stops and os.environ.get("DORMCUT_UNDER_MEMCHECK"):
                continue  # valgrind takes a job-control stop itself: see scripts/valgrind
            with self.subTest(case):
                screen = self.run_while_displayed(self.run_purge,
                                                  steps=[Step(keys, after_text=TITLE)],
                                                  on_stop=SHELL_AT_STOP)
                self.assertEqual(screen.exit, 0, screen)
                self.assertEqual(screen.cells(), undisturbed.cells(), screen)
                self.assertEqual(screen.cursor, undisturbed.cursor)
                self.assertModesKeptAndGivenBack(screen)
                self.assertEqual(screen.stopped is not None, stops, screen.stopped)
                if stops:
                    # Stopped: the terminal as found, its own colours, the cursor shown; then
                    # taken again.
                    self.assertEqual(screen.modes["stop"], screen.modes["start"])
                    self.assertTrue(screen.stopped["cursorVisible"])
                    before_stop = screen.raw[:screen.stopped["bytes"]]
                    self.assertEqual(last_colour_setting(before_stop), b"\x1b[0m")
                    self.assertEqual(screen.modes["resumed"] & ECHOES, 0, screen.modes)

    def test_keys_typed_during_the_run_are_not_left_for_the_shell(self):
        # The purge run by a shell that reads the terminal next; it lives through Ctrl-C and
        # Ctrl-\\ (a trap that acts is no ignore: the purge hears both as usual).
        left = os.path.join(self.directory, "left")
        shell = ('trap : INT QUIT; "$@"; status=$?; '
                 'exec "$READER" -c "$READ_AFTER" "$LEFT" "$status"')
        for end, key, status in [("summary", None, 0), ("break", "\x03", 255),
                                 ("quit", "\x1c", 128 + signal.SIGQUIT)]:
            with self.subTest(end):
                steps = [Step(TYPED_AHEAD, after_text=TITLE)]
                if key:
                    steps.append(Step(key, after_ms=50))
                steps.append(Step("AFTER\r", after_text="read after exit status"))
                for name, data in self.files.items():
                    write_bytes(self.directory + "/data/" + name, data)
                screen = self.run_while_displayed(
                    run_on_terminal, ["-c", shell, "sh", DORMCUT, self.directory, DAYS],
                    program="sh", displayed_steps=len(steps) - 1, steps=steps,
                    env={"READER": sys.executable, "READ_AFTER": READ_AFTER, "LEFT": left})
                self.assertIn("read after exit status %d" % status, "\n".join(screen.lines()),
                              screen)
                # Typed after the exit, keys are the next reader's as usual; typed before, none.
                self.assertEqual(read_bytes(left), b"AFTER\n")
                self.assertEqual(screen.modes["end"], screen.modes["start"], screen.modes)

    def test_a_quit_gives_the_terminal_back_and_ends_the_systems_way(self):
        for case, options in [("Ctrl-\\", {"steps": [Step("\x1c", after_text=TITLE)]}),
                              ("SIGQUIT", {"signal": "QUIT", "after_text": TITLE})]:
            with self.subTest(case):
                screen = self.run_while_displayed(self.run_purge, **options)
                self.assertEqual((screen.exit, screen.signal), (None, signal.SIGQUIT), screen)
                self.assertModesKeptAndGivenBack(screen)
                # Ended at once: no summary, and nothing drawn after the terminal was given back.
                self.assertNotIn("phew!", "\n".join(screen.lines()), screen)
                self.assertTrue(screen.raw.endswith(b"\x1b[0m\x1b[?25h"), screen.raw[-60:])

    def test_no_color_leaves_out_every_colour_and_keeps_the_layout(self):
        coloured = self.run_purge()
        for value, colours in [("1", False), ("", True)]:
            with self.subTest(NO_COLOR=value):
                screen = self.run_purge(env={"NO_COLOR": value})
                self.assertEqual(screen.exit, 0, screen)
                self.assertEqual(screen.rows, coloured.rows)
                if colours:
                    self.assertEqual(screen.cells(), coloured.cells())
                else:
                    self.assertEqual(set(re.findall(rb"\x1b\[[0-9;]*m", screen.raw)),
                                     {b"\x1b[0m"})
                    _, fg, bg, blink = screen.cells()
                    self.assertEqual({c for row in fg + bg for c in row}, {-1})
                    self.assertEqual({c for row in blink for c in row}, {0})


if __name__ == "__main__":
    unittest.main()
