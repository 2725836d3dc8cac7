#!/usr/bin/env python3
"""Tests of twin_runs.py on stand-in drivers (shell scripts): a pair that
differs in any one part of a run, by as little as a trailing byte, is
reported as differing in that part; a pair that agrees is reported
identical; the wrapper answers as the driver did."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "twin_runs.py")

# Prints its arguments, a warning on standard error, and exits 3; each
# planted fault changes one part.
DRIVER = """#!/bin/sh
printf '%%s\\n' "$*"
printf 'warning: %%s\\n' "$1" >&2
%s
exit 3
"""


def stand_in(directory, name, extra=""):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(DRIVER % extra)
    os.chmod(path, 0o755)
    return path


class TwinRuns(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.dir.name, "runs.log")
        self.driver = stand_in(self.dir.name, "driver")

    def tearDown(self):
        self.dir.cleanup()

    def wrapped(self, other):
        out = os.path.join(self.dir.name, "twin")
        subprocess.run([sys.executable, SCRIPT, "wrap", self.log, self.driver, other, out], check=True)
        return out

    def summary(self):
        return subprocess.run([sys.executable, SCRIPT, "summary", self.log], capture_output=True, text=True)

    def test_a_planted_difference_is_reported_in_its_part(self):
        cases = [
            ("standard output", "echo extra", "stdout"),
            ("standard output, a trailing space", "printf ' '", "stdout"),
            ("standard error", "echo note >&2", "stderr"),
            ("exit status", "exit 4", "status"),
        ]
        for name, fault, part in cases:
            with self.subTest(name):
                if os.path.exists(self.log):
                    os.remove(self.log)
                twin = self.wrapped(stand_in(self.dir.name, "other", fault))
                subprocess.run([twin, "solve", "x"], capture_output=True)
                subprocess.run([twin, "solve", "y"], capture_output=True)
                out = self.summary()
                self.assertEqual(out.returncode, 1, out.stdout)
                self.assertIn("2 run(s), 0 identical", out.stdout)
                self.assertIn("differs in %s: solve x" % part, out.stdout)
                self.assertEqual(out.stdout.count("differs in %s:" % part), 2, out.stdout)

    def test_drivers_that_agree_are_identical(self):
        twin = self.wrapped(stand_in(self.dir.name, "same"))
        subprocess.run([twin, "solve", "x"], capture_output=True)
        out = self.summary()
        self.assertEqual(out.returncode, 0, out.stdout)
        self.assertIn("1 run(s), 1 identical", out.stdout)

    def test_the_wrapper_answers_as_the_driver_not_the_other(self):
        twin = self.wrapped(stand_in(self.dir.name, "other", "echo extra; echo note >&2; exit 4"))
        direct = subprocess.run([self.driver, "solve", "x"], capture_output=True)
        through = subprocess.run([twin, "solve", "x"], capture_output=True)
        self.assertEqual((through.returncode, through.stdout, through.stderr),
                         (direct.returncode, direct.stdout, direct.stderr))

    def test_new_keys_are_left_out_and_nothing_else(self):
        """With --new-keys, the driver's top-level members of those names are
        not compared; the same key nested, another key, or the new key with a
        value the other prints otherwise differs as before."""
        answer = "printf '{\\n  \"type\": \"X\",\\n%s  \"last\": 1\\n}\\n'"
        new = '  \"outcome\": \"iteration limit\",\\n  \"run\": null,\\n'
        cases = [
            ("new top-level keys", new, "", 0),
            ("no new key at all", "", "", 0),
            ("a new key nested", '  \"w\": {\\n    \"run\": null,\\n  },\\n', '  \"w\": {\\n  },\\n', 1),
            ("another key", '  \"steps\": 3,\\n', "", 1),
            ("a key both print, with other values", '  \"run\": \"a\",\\n', '  \"run\": \"b\",\\n', 1),
        ]
        for name, mine, theirs, status in cases:
            with self.subTest(name):
                if os.path.exists(self.log):
                    os.remove(self.log)
                driver = stand_in(self.dir.name, "json_driver", answer % mine)
                other = stand_in(self.dir.name, "json_other", answer % theirs)
                out = os.path.join(self.dir.name, "twin")
                subprocess.run([sys.executable, SCRIPT, "wrap", "--new-keys", "outcome,run,try", self.log, driver,
                                other, out], check=True)
                through = subprocess.run([out, "solve", "x"], capture_output=True)
                direct = subprocess.run([driver, "solve", "x"], capture_output=True)
                self.assertEqual(through.stdout, direct.stdout)
                self.assertEqual(self.summary().returncode, status, self.summary().stdout)

    def test_no_run_recorded_fails(self):
        out = self.summary()
        self.assertEqual(out.returncode, 1)
        self.assertIn("0 run(s)", out.stdout)


if __name__ == "__main__":
    unittest.main()
