#!/usr/bin/env python3
"""The physics and flow sweeps against planted drivers that break, each in
the role of the driver under test and of the reference: one that crashes,
one that hangs, one that prints nothing, one that prints what is not the
driver's JSON, one that refuses every command and one that says converged
with no values. Each fails the sweep, named by its class with its command
line; a driver that answers "did not converge" in its own JSON does not.
Bad arguments to either sweep and to scripts/reference-build are refused in
one line.

Usage: broken_driver_test.py --modelhost PATH"""
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SWEEPS = {name: os.path.join(HERE, name + "_sweep.py") for name in ("physics", "flow")}
MODELHOST = None  # the real driver, from the command line

# Each planted driver with the class the sweeps name it by.
PLANTED = [
    ("crash", "kill -SEGV $$\n"),
    # A sanitizer's report: the answer printed before it counts for nothing.
    ("crash", "echo '{\"converged\": false, \"error\": \"iteration limit\"}'\n"
              "echo '==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1' >&2\nexit 1\n"),
    ("hang", "sleep 30\n"),  # a child of its own holds the output open: the group is killed
    ("silent", "exit 0\n"),
    ("not the driver's JSON", "echo '{\"converged\": tru'\n"),
    ("refused", "echo 'modelhost: an argument not expected: --json (--help for usage)' >&2\nexit 2\n"),
    ("converged without values", "echo '{\"converged\": true}'\n"),
]
# A driver that answers every solve, in its own words, with no solution.
NEVER_CONVERGES = ("echo '{\"converged\": false, \"error\": \"no convergence: the iteration limit (50) reached\", "
                   "\"unknowns\": [{\"name\": \"T\", \"value\": 80.0}]}'\nexit 1\n")
HANG_TIMEOUT = "0.5"
# A PROPS_FLASH2 state the real driver converges, replayed alone.
PHYSICS_CASE = ["--case", "2700001", "--reference-share", "1", "--size-share", "0"]


def run_all(commands):
    """The commands' runs, four at a time: the suite waits on their start-up
    and on the planted hangs more than on work."""
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        return list(pool.map(lambda args: subprocess.run(args, capture_output=True, text=True, timeout=60),
                             commands))


class Planted(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.drivers = [(name, cls.plant("planted%d" % i, body)) for i, (name, body) in enumerate(PLANTED)]
        cls.never = cls.plant("never", NEVER_CONVERGES)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    @classmethod
    def plant(cls, name, body):
        path = os.path.join(cls.dir.name, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
        return path

    def sweeps(self, runs):
        """Each sweep of (which, driver, options...) with its case, its exit status and its output."""
        procs = run_all([[sys.executable, SWEEPS[r[0]], "--modelhost", r[1]] + list(r[2:]) for r in runs])
        for r, proc in zip(runs, procs):
            self.assertEqual(proc.stderr, "", r)
        return [(r, proc.returncode, proc.stdout) for r, proc in zip(runs, procs)]

    def options(self, which, cls, reference=None):
        options = PHYSICS_CASE if which == "physics" else ["--count", "2", "--jobs", "2"]
        options = options + (["--reference", reference] if reference else [])
        return options + (["--timeout", HANG_TIMEOUT] if cls == "hang" else [])

    def assert_named(self, out, cls, role, path):
        """The run's class and role in a finding, and a command line of the planted driver."""
        self.assertRegex(out, r"(?m)^(FAIL )?seed \d+: .*%s: %s\b" % (re.escape(cls), re.escape(role)))
        self.assertRegex(out, r"(?m)^  (%s: )?%s solve " % (re.escape(cls), re.escape(shlex.quote(path))))

    def test_a_driver_under_test_that_breaks_fails_the_sweep(self):
        cases = [(which, cls, path) for which in SWEEPS for cls, path in self.drivers]
        sweeps = self.sweeps([(which, path) + tuple(self.options(which, cls)) for which, cls, path in cases])
        for (which, cls, path), (_, status, out) in zip(cases, sweeps):
            with self.subTest(sweep=which, driver=cls, path=path):
                self.assertEqual(status, 1, out)
                self.assert_named(out, cls, "the driver", path)
                self.assertRegex(out, r"(?m)^the driver under test \(%s\) answered none of its \d+ run\(s\): %s \d+$"
                                 % (re.escape(path), re.escape(cls)))

    def test_a_reference_that_breaks_fails_the_sweep(self):
        # The real driver answers the physics sweep's state, and a driver
        # that never converges has the flow sweep ask the reference each feed.
        cases = [(which, driver, cls, path) for which, driver in (("physics", MODELHOST), ("flow", self.never))
                 for cls, path in self.drivers]
        sweeps = self.sweeps([(which, driver) + tuple(self.options(which, cls, reference=path))
                              for which, driver, cls, path in cases])
        for (which, _, cls, path), (_, status, out) in zip(cases, sweeps):
            with self.subTest(sweep=which, reference=cls, path=path):
                self.assertEqual(status, 1, out)
                self.assertRegex(out, r"(?m)^the reference \(%s\) answered none of its \d+ run\(s\): %s \d+$"
                                 % (re.escape(path), re.escape(cls)))
                self.assertNotIn("the driver under test", out)
                self.assertNotRegex(out, r"(?m)^(FAIL )?seed \d+: .*lost against the reference")
                if which == "physics":  # no pair counted: the sweep's state converges here
                    self.assertRegex(out, r"both converge 0, only this build 0, only the reference 0 ")
                if cls == "refused":  # an older reference's refusal is no finding: only its silence fails
                    self.assertNotRegex(out, r"(?m)^(FAIL )?seed ")
                    continue
                self.assert_named(out, cls, "the reference", path)
                # Nothing else fails: every finding is of the planted class.
                for line in re.findall(r"(?m)^(?:FAIL )?seed \d+: (.*)$", out):
                    for finding in line.split("; "):
                        self.assertTrue(finding.startswith(cls + ": the reference"), out)

    def test_a_driver_that_answers_no_solution_breaks_nothing(self):
        (_, status, out), (_, physics_status, physics_out) = self.sweeps(
            [("flow", self.never, "--count", "3", "--reference", self.never), ("physics", self.never, "--case", "2700001")])
        self.assertEqual(status, 0, out)
        self.assertIn("0 converge at both flows alike, 3 converge at neither, 0 finding(s)", out)
        # The physics sweep fails it as ordinary non-convergence, not as a breakage.
        self.assertEqual(physics_status, 1, physics_out)
        self.assertIn("nonconvergence: iteration limit", physics_out)
        self.assertNotIn("answered none", physics_out)
        for cls, _ in PLANTED:
            self.assertNotIn(cls + ": the driver", physics_out)


class BadArguments(unittest.TestCase):
    def test_bad_arguments_are_refused_in_one_line(self):
        runnable = sys.executable  # a valid driver: the refusal comes first
        with tempfile.NamedTemporaryFile() as plain:  # a file, not executable
            cases = [[sys.executable, SWEEPS[which], "--modelhost"] + args for which in SWEEPS for args in (
                ["/nonexistent"], [HERE], [plain.name], [""], [runnable, "--reference", plain.name],
                [runnable, "--count", "0"], [runnable, "--count", "-5"], [runnable, "--count", "many"],
                [runnable, "--timeout", "0"], [runnable, "--timeout", "nan"], [runnable, "--timeout", "inf"])]
            cases += [[sys.executable, SWEEPS["physics"], "--modelhost", runnable, option, value]
                      for option in ("--reference-share", "--sensor-share", "--start-share", "--low-pressure-share")
                      for value in ("7", "-3", "nan", "inf", "half")]
            cases.append([sys.executable, SWEEPS["physics"], "--modelhost", runnable, "--roads", "Vapor-Solid"])
            cases += [[os.path.join(HERE, "reference-build")] + revs for revs in ([""], ["a", "b"])]
            for args, proc in zip(cases, run_all(cases)):
                with self.subTest(args=args[1:]):
                    self.assertEqual(proc.returncode, 2, proc.stdout + proc.stderr)
                    self.assertEqual(proc.stdout, "")
                    self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] != "--modelhost":
        sys.exit(__doc__.splitlines()[-1])
    MODELHOST = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
