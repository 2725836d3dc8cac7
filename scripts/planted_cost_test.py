#!/usr/bin/env python3
"""The physics sweep's cost against a reference build, on planted drivers
(planted_drivers.py), each the real driver's answers at another cost. A
driver that spends a second of CPU time before each answer fails by its
cost against the real driver as reference, in all at any load, where the
real driver against itself passes; so does one whose answer a detached
grandchild computes after three seconds of CPU time. A driver three times
dearer on half the states, against a reference three times dearer on the
other half, fails by those states' cost though its sum is the reference's;
one eleven times dearer on every run from the defaults fails beside a
pass-through wrapper of the real driver as reference; the pass-through
wrapper against itself passes, every state's first solve timed.

Usage: planted_cost_test.py --modelhost PATH"""
import re
import sys

import planted_drivers
from planted_drivers import CPU_SPENT, DETACHED_SPENT, PHYSICS_CASE, SWEEPS, PlantedCase, run_all

# States of 20 to 50 components, each solve dear enough (0.2 s and more)
# to be judged alone: the size share, every first solve and twin timed.
DEAR_STATES = ["--seed", "25603", "--count", "8", "--size-share", "1", "--reference-share", "1", "--jobs", "2"]
# Small states, every first solve made again from the defaults.
FROM_DEFAULTS = ["--seed", "25604", "--count", "24", "--start-share", "1", "--size-share", "0", "--jobs", "2"]
# Small and dear states alike, every first solve timed.
EVERY_STATE = ["--seed", "25605", "--count", "16", "--reference-share", "1", "--jobs", "2"]


def finding_kinds(out):
    """The kinds of the findings of the sweep's failing solves."""
    return {f.split(": ", 1)[0] for line in re.findall(r"(?m)^FAIL seed \d+: (.*)$", out) for f in line.split("; ")}


class PlantedCost(PlantedCase):
    def test_a_driver_that_costs_more_than_the_reference_fails_the_physics_sweep(self):
        # The real driver against itself passes; the same answers after a
        # second of CPU time each are found by their cost alone, in all if
        # a loaded machine takes each state's ratio under its finding; the
        # answer of a detached grandchild costs the run what it spent.
        runs = [("physics", driver, "--reference", self.real) + tuple(PHYSICS_CASE)
                for driver in (self.real, self.costly, self.detached)]
        (_, status, out), (_, costly, costly_out), (_, detached, detached_out) = self.sweeps(runs)
        self.assertEqual(status, 0, out)
        self.assertRegex(out, r"(?m)^the cost against the reference .*: [1-9]\d* solve\(s\) timed on both, ")
        self.assertRegex(out, r"(?m)^  in all: .* over the [1-9]\d* solve\(s\) timed on both, ")
        in_all = (r"(?m)^this build took \S+ times the reference's CPU time over the [1-9]\d* solve\(s\) timed on "
                  r"both \((\d+\.?\d*) s against ")
        for spent, status, out in ((CPU_SPENT, costly, costly_out), (DETACHED_SPENT, detached, detached_out)):
            with self.subTest(spent=spent):
                self.assertEqual(status, 1, out)
                self.assertRegex(out, in_all)
                self.assertGreaterEqual(float(re.search(in_all, out).group(1)), spent)
                kinds = {f.split(": ", 1)[0] for line in re.findall(r"(?m)^FAIL seed \d+: (.*)$", out)
                         for f in line.split("; ")}
                self.assertLessEqual(kinds, {"cost"}, out)
        # Three seconds on a solve of a tenth of one: each state's ratio too.
        self.assertRegex(detached_out, r"(?m)^FAIL seed \d+: cost: \S+ times the reference's CPU time \([3-9]\.\d+ s ")

    def test_a_state_or_a_kind_of_run_dearer_than_the_reference_fails_the_physics_sweep(self):
        judged = self.judged
        odd, even = judged["3 times dearer on odd commands"], judged["3 times dearer on even commands"]
        runs = [(odd, even, DEAR_STATES), (judged["11 times dearer from the defaults"], judged["pass-through"],
                                            FROM_DEFAULTS), (judged["pass-through"], judged["pass-through"], EVERY_STATE)]
        procs = run_all([[sys.executable, SWEEPS["physics"], "--modelhost", driver, "--reference", reference]
                         + options for driver, reference, options in runs])
        self.assertEqual([p.stderr for p in procs], [""] * 3)
        (half, half_out), (defaults, defaults_out), (itself, itself_out) = [(p.returncode, p.stdout) for p in procs]
        # Half the states three times dearer: found state by state.
        self.assertEqual(half, 1, half_out)
        self.assertRegex(half_out, r"(?m)^FAIL seed \d+: (.*; )?cost: (the twin, )?[2-9]\.?\d* times the reference's CPU")
        self.assertEqual(finding_kinds(half_out) - {"hang"}, {"cost"}, half_out)
        # Eleven times dearer from the defaults: by those runs' cost, alone or summed.
        self.assertEqual(defaults, 1, defaults_out)
        self.assertRegex(defaults_out, r"(?m)^(FAIL seed \d+: (.*; )?cost: from the defaults, |this build took \S+ "
                                       r"times the reference's CPU time over the \d+ solve\(s\) timed on both, from "
                                       r"the defaults )")
        # Eleven times a slow solve can pass the sweep's time limit: a hang, as for half the states.
        self.assertLessEqual(finding_kinds(defaults_out) - {"hang"}, {"cost"}, defaults_out)
        # The wrapper against itself: every state timed, nothing dearer.
        self.assertEqual(itself, 0, itself_out)
        states = int(re.search(r"(?m)^physics sweep: \d+ solve\(s\) of (\d+) state\(s\)", itself_out).group(1))
        timed = int(re.search(r"(?m)^the cost against the reference .*: (\d+) solve\(s\) timed on both", itself_out)
                    .group(1))
        self.assertGreaterEqual(timed, states, itself_out)


if __name__ == "__main__":
    planted_drivers.main(__doc__)
