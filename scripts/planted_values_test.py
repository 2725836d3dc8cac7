#!/usr/bin/env python3
"""The physics sweep's checks of an answer's values against planted drivers
(planted_drivers.py) on states the real driver passes (`--case`): a value
off its own scale, a phase property off its closed form, a total off its
parts, a P or feed printed other than given, traces solved as 0, a
composition basis that fails at size, K-values 0.1 % off with warnings
that a bound holds them, K-values at their floor said held there where the
data put them far above it, warnings that quote a value the answer does not
print, a failure naming VF past its bound beside a start from the defaults
that says so, a failure printed as converged: each fails the sweep with
findings of its kind alone. The same wrong answers beside the real driver
as reference stay findings, the data refuting this build's answer. A
driver that drops every 'within the bound tolerance' warning, its values
left past their bounds without a word, fails the cold sweep and the
physics sweep at the edges, with a pass-through reference and with none,
by `unwarned` findings, where the real driver passes.

Usage: planted_values_test.py --modelhost PATH"""
import os
import re
import sys

import planted_drivers
from planted_drivers import HERE, OWN_SCALE_CASE, PHYSICS_CASE, PRINTED_KINDS, PlantedCase, run_all

# States whose converged answers hold values within the bound tolerance,
# each warned by the real driver, which passes them: cold free-water and
# two-liquid states, and the edges of the physics sweep.
UNWARNED_CASES = {"cold": ["--count", "12", "--seed", "25600", "--jobs", "2"],
                  "physics": ["--count", "12", "--seed", "25601", "--edge-share", "1", "--size-share", "0",
                              "--jobs", "2"]}


class PlantedValues(PlantedCase):
    def test_a_driver_the_data_refute_fails_the_sweep_beside_a_right_reference(self):
        # The same wrong answers from the driver under test, the real driver
        # the reference: the difference stays a finding, the data refuting
        # this build's answer, and nothing is counted the reference's.
        cases = [(kind, path) for kind, path in self.drivers if "shell" not in kind and not kind["finds"]]
        sweeps = self.sweeps([("physics", path, "--reference", self.real) + tuple(PHYSICS_CASE) for _, path in cases])
        for (kind, path), (_, status, out) in zip(cases, sweeps):
            with self.subTest(driver=kind["name"]):
                self.assertEqual(status, 1, out)
                self.assertRegex(out, r"(?m)^FAIL seed \d+: .*reference build: \S+ = \S+ and \S+ \(the data refute "
                                 r"this build's\)")
                self.assertRegex(out, r"(?m)^the reference build is wrong: 0 solve")

    def test_a_value_off_its_own_scale_fails_the_physics_sweep(self):
        runs = [("physics", self.real)] + [("physics", path) for _, path in self.own_scale]
        (_, status, out), *planted = self.sweeps([r + tuple(OWN_SCALE_CASE) for r in runs])
        self.assertEqual(status, 0, out)  # the real driver meets every value there
        for (kind, path), (_, status, out) in zip(self.own_scale, planted):
            with self.subTest(driver=kind["name"]):
                self.assert_found_alone(status, out, "own scale", also=kind.get("also", ("printed",)))

    def test_a_value_off_its_closed_form_or_the_command_fails_the_physics_sweep(self):
        cases = sorted({kind["case"] for kind in PRINTED_KINDS})
        runs = [("physics", self.real, "--case", case) for case in cases]
        runs += [("physics", path, "--case", kind["case"]) for kind, path in self.printed]
        sweeps = self.sweeps(runs)
        for (_, _, _, case), (_, status, out) in zip(runs, sweeps[:len(cases)]):
            with self.subTest(driver="real", case=case):
                self.assertEqual(status, 0, out)  # the real driver meets every value there
        for (kind, _), (_, status, out) in zip(self.printed, sweeps[len(cases):]):
            with self.subTest(driver=kind["name"]):
                self.assert_found_alone(status, out, kind["finds"], kind.get("also", ()))

    def test_a_value_left_past_its_bound_without_a_word_fails_the_sweeps(self):
        # Cold and edge states whose answers hold values within the bound
        # tolerance; the real driver passes them, and so does it beside the
        # pass-through wrapper.
        dropped, passing = self.judged["drops the bound tolerance warnings"], self.judged["pass-through"]
        cases = [(driver, sweep, reference) for sweep in UNWARNED_CASES for driver, reference in
                 ((self.real, passing), (dropped, None), (dropped, passing))]
        procs = run_all([[sys.executable, os.path.join(HERE, sweep + "_sweep.py"), "--modelhost", driver]
                         + UNWARNED_CASES[sweep] + (["--reference", reference] if reference else [])
                         for driver, sweep, reference in cases])
        for (driver, sweep, reference), proc in zip(cases, procs):
            with self.subTest(driver=os.path.basename(driver), sweep=sweep, reference=bool(reference)):
                self.assertEqual(proc.stderr, "")
                unwarned = re.findall(r"(?m)^FAIL seed \d+: .*unwarned: [1-9]\d* value\(s\) printed past a bound "
                                      r"without a warning, \S+ = \S+ past its (?:lower|upper) bound", proc.stdout)
                if driver == self.real:
                    self.assertEqual(proc.returncode, 0, proc.stdout)
                else:
                    self.assertEqual(proc.returncode, 1, proc.stdout)
                    self.assertTrue(unwarned, proc.stdout)


if __name__ == "__main__":
    planted_drivers.main(__doc__)
