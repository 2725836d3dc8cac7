#!/usr/bin/env python3
"""The physics and flow sweeps and the iteration-limit check against planted
drivers that break (planted_drivers.py), each in the role of the driver
under test and of the reference: a shell script (one that crashes, hangs,
leaves a child of its own running in a session of its own or with an empty
environment, prints nothing, prints what is not the driver's JSON, refuses
every command, says converged with no values or with one) or a wrapper
around the real driver that breaks its answer one way (a value not finite,
a value missing, converged with exit status 1, every value 10 % off, phase
compositions that break the balances, every phase fraction 0, two
components' labels swapped, the state solved 10 % hotter, each unknown
twice with a wrong copy first, a second verdict of false before its own,
a name that is a number, a residual not finite, of 1, or none, an
iteration count beyond the limit or none; an outcome against the verdict,
a converged answer that names no run). Each fails each sweep within its
time limit, named by its class and the run's role with its command line,
or by what the sweep finds wrong in the values, and no planted process
outlives its sweep; but a physics sweep's reference whose values are wrong
beside the real driver's is named wrong, the data refuting its answer and
holding the real one, and fails nothing; each the iteration-limit check
reads fails it alike. A driver that answers "did not converge" in its own
JSON fails nothing as the driver, and fails both sweeps as a reference of
a driver that converges; a driver 10 % off, failing every basis but mole
fractions, or failing every feed, at size alone fails the flow sweep's
size share, which the real driver passes (the last, with the real driver
as reference, is lost against it). Bad arguments to either sweep and to
scripts/reference-build are refused in one line.

Usage: broken_driver_test.py --modelhost PATH"""
import os
import re
import shlex
import sys
import tempfile
import unittest

import planted_drivers
from planted_drivers import (FLOW_CASES, HANG_TIMEOUT, HERE, KINDS, LIMIT_CASE, LIMIT_CHECK, LIMIT_CLASSES,
                             PHYSICS_CASE, RUN_TIMEOUT, SIZE_CASES, SWEEPS, PlantedCase, orphans, run_all)


class Planted(PlantedCase):
    def test_a_driver_under_test_that_breaks_fails_the_sweep(self):
        cases = [(which, kind, path) for which in SWEEPS for kind, path in self.drivers]
        sweeps = self.sweeps([(which, path) + tuple(self.options(which, kind)) for which, kind, path in cases])
        for (which, kind, path), (_, status, out) in zip(cases, sweeps):
            with self.subTest(sweep=which, driver=kind["name"]):
                self.assertEqual(status, 1, out)
                self.assert_found(out, which, kind, "the driver", path)
                if "shell" in kind:  # no run of it answers
                    self.assertRegex(out, r"(?m)^the driver under test \(%s\) answered none of its \d+ run\(s\): "
                                     "%s \d+$" % (re.escape(path), re.escape(kind["finds"])))

    def test_a_reference_that_breaks_fails_the_sweep(self):
        # The real driver answers the physics sweep's state, and a driver
        # that never converges has the flow sweep ask the reference each feed.
        cases = [(which, driver, kind, path) for which, driver in (("physics", self.real), ("flow", self.never))
                 for kind, path in self.drivers]
        sweeps = self.sweeps([(which, driver) + tuple(self.options(which, kind, reference=path))
                              for which, driver, kind, path in cases])
        for (which, _, kind, path), (_, status, out) in zip(cases, sweeps):
            with self.subTest(sweep=which, reference=kind["name"]):
                self.assertNotIn("the driver under test", out)
                if which == "physics" and not kind["finds"]:
                    # Its values are wrong: the data refute its answer and
                    # hold the real driver's, and the sweep names it wrong.
                    self.assert_reference_wrong(status, out, path)
                    continue
                self.assertEqual(status, 1, out)
                if "shell" not in kind:  # it answers, wrongly: the flow sweep's driver loses against it
                    self.assert_found(out, which, kind, "the reference", path)
                    continue
                self.assertRegex(out, r"(?m)^the reference \(%s\) answered none of its \d+ run\(s\): %s \d+$"
                                 % (re.escape(path), re.escape(kind["finds"])))
                self.assertNotRegex(out, r"(?m)^(FAIL )?seed \d+: .*lost against the reference")
                if which == "physics":  # no pair counted: the sweep's state converges here
                    self.assertRegex(out, r"both converge 0, only this build 0, only the reference 0 ")
                if kind["finds"] == "refused":  # an older reference's refusal is no finding: only its silence fails
                    self.assertNotRegex(out, r"(?m)^(FAIL )?seed ")
                    continue
                self.assert_named(out, kind["finds"], "the reference", path)
                # Nothing else fails: every finding is of the planted class.
                for line in re.findall(r"(?m)^(?:FAIL )?seed \d+: (.*)$", out):
                    for finding in line.split("; "):
                        self.assertTrue(finding.startswith(kind["finds"] + ": the reference"), out)

    def assert_reference_wrong(self, status, out, path):
        """A reference's difference counted apart as its wrong answer, with
        what the data say and its command line, and nothing failing."""
        self.assertEqual(status, 0, out)
        self.assertRegex(out, r"(?m)^the reference build is wrong: [1-9]\d* solve\(s\) where both converge and differ")
        self.assertRegex(out, r"(?m)^  seed \d+: \S+ = \S+ and \S+; the data: (reference|own scale|printed|given|"
                         r"fraction sum|balance): ")
        self.assertRegex(out, r"(?m)^    the reference: %s solve " % re.escape(shlex.quote(path)))
        self.assertNotRegex(out, r"(?m)^(FAIL |tolerated )?seed ")

    def test_a_reference_that_converges_nothing_fails_the_sweep(self):
        # The real driver converges the physics sweep's state and the flow
        # sweep's feeds; the reference answers each "not converged". Against
        # the real driver as its own reference the flow sweep passes.
        flow = FLOW_CASES + ["--reference-share", "1"]
        runs = [("physics", self.real, "--reference", self.never) + tuple(PHYSICS_CASE),
                ("flow", self.real, "--reference", self.never) + tuple(flow),
                ("flow", self.real, "--reference", self.real) + tuple(flow)]
        (_, physics, physics_out), (_, flow_status, flow_out), (_, itself, itself_out) = self.sweeps(runs)
        for status, out in ((physics, physics_out), (flow_status, flow_out)):
            self.assertEqual(status, 1, out)
            self.assertRegex(out, r"(?m)^the reference \(%s\) converged none of the [1-9]\d* solve\(s\) this build "
                             "converged$" % re.escape(self.never))
            self.assertRegex(out, r"(?m)its runs: (\d+), this build converging [1-9]\d* of them; ended: "
                             r"not converged \(iteration limit\) \1$")
        self.assertEqual(itself, 0, itself_out)
        self.assertRegex(itself_out, r"(?m)^the reference \(.*\): its runs: (\d+), this build converging \1 of them; "
                         r"ended: converged \1$")

    def test_a_driver_that_breaks_at_size_fails_the_flow_sweep(self):
        runs = [("flow", self.real)] + [("flow", path) for _, path in self.at_size]
        (_, status, out), *planted = self.sweeps([r + tuple(SIZE_CASES) for r in runs])
        self.assertEqual(status, 0, out)
        self.assertRegex(out, r"(?m)^  \S+, (20 to 34|35 to 50) components +[1-9]")
        for (kind, _), (_, status, out) in zip(self.at_size, planted):
            with self.subTest(driver=kind["name"]):
                self.assertEqual(status, 1, out)
                self.assertRegex(out, r"(?m)^seed \d+: %s" % kind["finds"])

    def test_a_driver_that_fails_every_feed_at_size_is_lost_against_a_reference(self):
        kind, path = next(k for k in self.at_size if k[0]["name"] == "fails every feed at size")
        [(_, status, out)] = self.sweeps([("flow", path, "--reference", self.real) + tuple(SIZE_CASES)])
        self.assertEqual(status, 1, out)
        self.assertRegex(out, r"(?m)^seed \d+: lost against the reference")
        self.assertNotIn("fails at size on every basis", out)  # the reference judges it

    def test_a_driver_that_breaks_fails_the_limit_check(self):
        cases = [(kind, path) for kind, path in self.drivers if kind["finds"] in LIMIT_CLASSES]
        procs = run_all([[sys.executable, LIMIT_CHECK, "--modelhost", path] + LIMIT_CASE
                         + ["--timeout", HANG_TIMEOUT if kind["finds"] == "hang" else RUN_TIMEOUT] for kind, path in cases])
        self.assertEqual(orphans(), [], "a planted orphan outlived its check")
        for (kind, path), proc in zip(cases, procs):
            with self.subTest(driver=kind["name"]):
                self.assertEqual(proc.stderr, "")
                self.assertEqual(proc.returncode, 1, proc.stdout)
                self.assertRegex(proc.stdout, r"(?m)^FINDING seed \d+ .*: broke: %s: " % re.escape(kind["finds"]))

    def test_a_driver_that_answers_no_solution_breaks_nothing(self):
        (_, status, out), (_, physics_status, physics_out) = self.sweeps(
            [("flow", self.never, "--count", "3", "--reference", self.never), ("physics", self.never, "--case", "2700001")])
        self.assertEqual(status, 0, out)
        self.assertIn("0 converge at both flows alike, 3 converge at neither, 0 finding(s)", out)
        # The physics sweep fails it as ordinary non-convergence, not as a breakage.
        self.assertEqual(physics_status, 1, physics_out)
        self.assertIn("nonconvergence: iteration limit", physics_out)
        self.assertNotIn("answered none", physics_out)
        for kind in KINDS:
            self.assertNotIn("%s: the driver" % kind["finds"], physics_out)


class BadArguments(unittest.TestCase):
    def test_bad_arguments_are_refused_in_one_line(self):
        runnable = sys.executable  # a valid driver: the refusal comes first
        with tempfile.NamedTemporaryFile() as plain:  # a file, not executable
            cases = [[sys.executable, SWEEPS[which], "--modelhost"] + args for which in SWEEPS for args in (
                ["/nonexistent"], [HERE], [plain.name], [""], [runnable, "--reference", plain.name],
                [runnable, "--count", "0"], [runnable, "--count", "-5"], [runnable, "--count", "many"],
                [runnable, "--timeout", "0"], [runnable, "--timeout", "nan"], [runnable, "--timeout", "inf"],
                [runnable, "--size-share", "2"], [runnable, "--size-share", "nan"])]
            cases += [[sys.executable, SWEEPS["flow"], "--modelhost", runnable, "--reference-share", value]
                      for value in ("7", "-3", "half")]
            cases += [[sys.executable, SWEEPS["physics"], "--modelhost", runnable, option, value]
                      for option in ("--reference-share", "--sensor-share", "--start-share", "--low-pressure-share")
                      for value in ("7", "-3", "nan", "inf", "half")]
            cases.append([sys.executable, SWEEPS["physics"], "--modelhost", runnable, "--roads", "Vapor-Solid"])
            # An empty prefix would tolerate every finding.
            cases += [[sys.executable, SWEEPS["physics"], "--modelhost", runnable, option, ""]
                      for option in ("--tolerate", "--tolerate-large")]
            cases += [[sys.executable, SWEEPS[which], "--modelhost", runnable, "--jobs", jobs]
                      for which in SWEEPS for jobs in ("0", "-4", "two")]
            cases += [[os.path.join(HERE, "reference-build")] + revs for revs in ([""], ["a", "b"], ["bad\nname"])]
            for args, proc in zip(cases, run_all(cases)):
                with self.subTest(args=args[1:]):
                    self.assertEqual(proc.returncode, 2, proc.stdout + proc.stderr)
                    self.assertEqual(proc.stdout, "")
                    self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)


if __name__ == "__main__":
    planted_drivers.main(__doc__)
