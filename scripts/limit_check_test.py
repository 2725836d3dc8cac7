#!/usr/bin/env python3
"""The iteration-limit check against planted drivers (planted_drivers.py),
each the real driver's answers changed one way: one that fails every solve
at 200 iterations and more is lost against the real driver as reference at
those limits, and the real driver against itself loses nothing; one whose
every failure says more iterations may help, and fails at 5000 too, is
found for its advice; one whose same steps cost five times the CPU time at
2000 iterations is found for that cost, where the real driver passes.

Usage: limit_check_test.py --modelhost PATH"""
import re
import sys

import planted_drivers
from planted_drivers import HERE, LIMIT_CHECK, PlantedCase, run_all

# Small states, a share of them the free-water liquid given its enthalpy
# from the defaults; and dear ones (20 to 50 components), whose solves
# take 0.05 s and more.
SMALL = ["--count", "4", "--seed", "25606", "--size-share", "0", "--lwe-share", "0.5"]
DEAR = ["--count", "2", "--seed", "25607", "--size-share", "1", "--lwe-share", "0"]


class LimitCheck(PlantedCase):
    def check(self, cases):
        """Each (driver, reference or None, options) run through the check: (exit status, output)."""
        procs = run_all([[sys.executable, LIMIT_CHECK, "--modelhost", driver] + options
                         + (["--reference", reference] if reference else []) for driver, reference, options in cases])
        self.assertEqual([p.stderr for p in procs], [""] * len(cases))
        return [(p.returncode, p.stdout) for p in procs]

    def test_a_state_the_reference_converges_where_this_build_fails_is_lost(self):
        capped = self.judged["fails at 200 iterations and more"]
        (itself, itself_out), (lost, lost_out) = self.check([(self.real, self.real, SMALL), (capped, self.real, SMALL)])
        self.assertEqual(itself, 0, itself_out)
        self.assertIn("lost at the driver's own limit 0, at 200 0, at 2000 0", itself_out)
        self.assertRegex(itself_out, r"\((\d+) of them the free-water liquid given its enthalpy\): \d+ converged")
        self.assertEqual(lost, 1, lost_out)
        self.assertRegex(lost_out, r"(?m)^FINDING seed \d+ .*: lost against the reference at --max-iterations 200: "
                                   r"it converges in \d+ iteration\(s\), this build fails: ")
        self.assertRegex(lost_out, r"lost at the driver's own limit 0, at 200 [1-9]\d*, at 2000 [1-9]\d*")

    def test_advice_that_does_not_help_and_a_dearer_raised_limit_are_findings(self):
        vain = self.judged["advises more iterations in vain"]
        dearer = self.judged["5 times dearer at 2000 iterations"]
        (real, real_out), (advised, advised_out), (costly, costly_out) = self.check(
            [(self.real, None, DEAR), (vain, None, SMALL), (dearer, None, DEAR)])
        self.assertEqual(real, 0, real_out)
        self.assertEqual(advised, 1, advised_out)
        self.assertRegex(advised_out, r"(?m)^FINDING seed \d+ .*: its failure names --max-iterations, and it fails at "
                                      r"--max-iterations 5000 too: ")
        self.assertEqual(costly, 1, costly_out)
        findings = re.findall(r"(?m)^FINDING seed \d+ .*?: (.*)$", costly_out)
        self.assertTrue(findings, costly_out)
        for finding in findings:
            self.assertRegex(finding, r"^the same \d+ iterations cost \S+ times the CPU time at --max-iterations 2000 ")


    def test_bad_arguments_are_refused_in_one_line(self):
        cases = [["--reference", "/nonexistent"], ["--reference", HERE], ["--lwe-share", "2"], ["--lwe-share", "nan"]]
        procs = run_all([[sys.executable, LIMIT_CHECK, "--modelhost", self.real] + args for args in cases])
        for args, proc in zip(cases, procs):
            with self.subTest(args=args):
                self.assertEqual(proc.returncode, 2, proc.stdout + proc.stderr)
                self.assertEqual(proc.stdout, "")
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)

if __name__ == "__main__":
    planted_drivers.main(__doc__)
