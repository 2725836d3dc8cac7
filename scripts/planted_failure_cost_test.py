#!/usr/bin/env python3
"""The sweeps against planted drivers dearer where a sum hides it, each the
real driver behind a wrapper, timed against the real driver behind the
same wrapper (planted_drivers.py's pass-through), so that both pay its
start-up: three times dearer on failing runs alone fails the physics and
the cold sweep at 60 states and the limit check with --reference at 30;
2.5 times dearer from the defaults and three times dearer on every other
command fail the physics sweep at 60; a failure's outcome renamed to a
word the README does not list fails the physics and the cold sweep. None
by a traceback; the pass-through wrapper against itself passes each.

Minutes of CPU time on two cores: run by hand, not in the default CTest run.

Usage: planted_failure_cost_test.py --modelhost PATH"""
import re
import sys

import planted_drivers
from planted_drivers import LIMIT_CHECK, RUN_TIMEOUT, SWEEPS, PlantedCase, run_all

COLD = SWEEPS["physics"].replace("physics_sweep", "cold_sweep")
# 60 states or more: the sweeps count solves, about two of them a state.
SIXTY_STATES = ["--seed", "27", "--count", "150", "--jobs", "2", "--timeout", RUN_TIMEOUT]
THIRTY_STATES = ["--seed", "27", "--count", "30", "--jobs", "2", "--timeout", RUN_TIMEOUT]


def finding_kinds(out):
    return {f.split(": ", 1)[0] for line in re.findall(r"(?m)^FAIL seed \d+: (.*)$", out) for f in line.split("; ")}


class PlantedFailureCost(PlantedCase):
    def runs(self, cases):
        """Each (script, driver, options) against the pass-through wrapper as reference: (status, output)."""
        reference = self.judged["pass-through"]
        procs = run_all([[sys.executable, script, "--modelhost", driver, "--reference", reference] + options
                         for script, driver, options in cases])
        for case, proc in zip(cases, procs):
            self.assertEqual(proc.stderr, "", case)  # no traceback
        return [(p.returncode, p.stdout) for p in procs]

    def states(self, out):
        return int(re.search(r"(?m)^physics sweep: \d+ solve\(s\) of (\d+) state\(s\)", out).group(1))

    def test_a_dearer_failure_start_or_half_fails_the_physics_and_cold_sweeps(self):
        names = ["pass-through", "3 times dearer on failing runs", "2.5 times dearer from the defaults",
                 "3 times dearer on odd commands"]
        cases = [(SWEEPS["physics"], self.judged[n], SIXTY_STATES) for n in names]
        cases += [(COLD, self.judged[n], SIXTY_STATES) for n in names[:2]]
        results = self.runs(cases)
        for (script, driver, _), name, (status, out) in zip(cases, names + names[:2], results):
            with self.subTest(sweep=script, driver=name):
                self.assertGreaterEqual(self.states(out), 60, out)
                if name == "pass-through":
                    self.assertEqual(status, 0, out)
                    continue
                self.assertEqual(status, 1, out)
                self.assertLessEqual(finding_kinds(out) - {"hang"}, {"cost"}, out)
                self.assertRegex(out, r"(?m)^(FAIL seed \d+: (.*; )?cost: |this build('s typical solve)? took )")
                print("\n%s, %s: %s" % (script.split("/")[-1], name, "; ".join(
                    re.findall(r"(?m)^this build.*$", out) or re.findall(r"(?m)^FAIL seed \d+: .*$", out)[:1])))

    def test_a_failure_renamed_fails_the_physics_and_cold_sweeps(self):
        renamed = self.judged["renames a failure's outcome"]
        results = self.runs([(SWEEPS["physics"], renamed, SIXTY_STATES), (COLD, renamed, SIXTY_STATES)])
        for status, out in results:
            self.assertEqual(status, 1, out)
            self.assertRegex(out, r"(?m)^FAIL seed \d+: (.*; )?record: the driver, the outcome 'gave up' is none "
                                  r"the README lists")

    def test_dearer_failures_fail_the_limit_check_against_the_reference(self):
        results = self.runs([(LIMIT_CHECK, self.judged[n], THIRTY_STATES)
                             for n in ("pass-through", "3 times dearer on failing runs")])
        (itself, itself_out), (dearer, dearer_out) = results
        self.assertEqual(itself, 0, itself_out)
        self.assertEqual(dearer, 1, dearer_out)
        self.assertRegex(dearer_out, r"(?m)^(FINDING seed \d+ .*: cost: (\S+, )?failing as the reference does|this "
                                     r"build('s typical solve)? took .* failures)")
        print("\nlimit check, 3 times dearer on failing runs: " + "; ".join(
            re.findall(r"(?m)^(?:this build.*|FINDING.*cost:.*)$", dearer_out)[:3]))


if __name__ == "__main__":
    planted_drivers.main(__doc__)
