#!/usr/bin/env python3
"""The stream's feed over the whole range of its flows: random feeds (the
physics sweep's components and fractions, its roads, temperatures and
pressures) on every flow basis and composition basis, at a total flow drawn
from 1e-3 to 1e7, each solved again at a total of 1. The two must both
converge to the same compositions and phase split, the total must be the one
given, and the mole fractions must sum to 1: how large the flows are changes
nothing else.

  flow_sweep.py --modelhost PATH [--count N] [--seed S] [--jobs J] [--reference PATH]

A pair where only one solve converges, or neither does where the reference
driver (--reference, the build before a change) converges the first, is a
finding; a state neither flow converges is counted apart, with its reason.
Exit status 1 when there are findings."""
import argparse
import concurrent.futures
import math
import os
import random
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import physics_sweep as sweep

# The total's member per flow basis, and the answer's total on it.
FLOW_BASES = {"Mole": ("FR", "F"), "Mass": ("FMR", "FM")}
# The components' member per composition basis, and whether it is a flow
# (scaled with the total) or a fraction.
COMP_BASES = {"Mole-Flow": ("FCR", True), "Mass-Flow": ("FMCR", True),
              "Mole-Frac": ("ZR", False), "Mass-Frac": ("ZMR", False)}
# The roads where the flash gives every phase's composition at any state.
ROADS = ["Vapor-Liquid", "Vapor-Liquid-FreeWater", "Vapor-Liquid-Liquid", "Vapor-Only", "Liquid-Only"]
LOWEST, HIGHEST = -3.0, 7.0  # log10 of the flows drawn
AGREE = 1e-8  # compositions and phase fractions, absolute


def draw(seed):
    rng = random.Random("flow %d" % seed)
    names, z = sweep.draw_feed(rng)
    return dict(seed=seed, names=names, z=z, road=rng.choice(ROADS), flow_basis=rng.choice(sorted(FLOW_BASES)),
                comp_basis=rng.choice(sorted(COMP_BASES)), T=round(rng.uniform(-20, 400), 4),
                P=round(10 ** rng.uniform(-1, math.log10(50)), 5), flow=10 ** rng.uniform(LOWEST, HIGHEST))


def command(modelhost, state, flow):
    total, _ = FLOW_BASES[state["flow_basis"]]
    member, scaled = COMP_BASES[state["comp_basis"]]
    args = [modelhost, "solve", "ORVALEN", "--components", ",".join(state["names"]),
            "--set", "VALIDPHASES=" + state["road"], "--set", "FLOWBASIS=" + state["flow_basis"],
            "--set", "COMPBASIS=" + state["comp_basis"], "--fix", "T=%r" % state["T"], "--fix", "P=%r" % state["P"],
            "--fix", "%s=%r" % (total, flow)]
    for name, v in zip(state["names"], state["z"]):
        args += ["--fix", "%s(%s)=%r" % (member, name, v * flow if scaled else v)]
    return args + ["--json"]


def compositions(values):
    """The answer's mole fractions, phase fractions and phase compositions."""
    keep = ("ZN(", "Y(", "X(", "X1(", "X2(")
    return {k: v for k, v in values.items() if k.startswith(keep) or k in ("VF", "LF", "LF1", "LF2")}


def sweep_state(modelhost, seed, reference):
    state = draw(seed)
    first, values = sweep.run(command(modelhost, state, state["flow"]))
    unit, unit_values = sweep.run(command(modelhost, state, 1.0))
    found = []
    if first.get("converged") and unit.get("converged"):
        _, answer = FLOW_BASES[state["flow_basis"]]
        if abs(values[answer] - state["flow"]) > 1e-9 * state["flow"]:
            found.append("%s = %r, not %r" % (answer, values[answer], state["flow"]))
        mine, theirs = compositions(values), compositions(unit_values)
        for k in sorted(mine):
            if k in theirs and abs(mine[k] - theirs[k]) > AGREE:
                found.append("%s = %.12g, at a total of 1 %.12g" % (k, mine[k], theirs[k]))
        total = sum(v for k, v in values.items() if k.startswith("ZN("))
        if abs(total - 1.0) > 1e-9:
            found.append("the mole fractions sum to %.12g" % total)
    elif first.get("converged") != unit.get("converged"):
        lost = unit if first.get("converged") else first
        found.append("converges at one flow only: %s" % sweep.failure_class(lost.get("error", "")))
    elif reference:
        theirs, _ = sweep.run(command(reference, state, state["flow"]))
        if theirs.get("converged"):
            found.append("lost against the reference")
    return state, first, found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--modelhost", required=True)
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--seed", type=int, default=41)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--reference", help="another driver (the build before a change)")
    args = parser.parse_args()
    seeds = [args.seed * 100000 + i for i in range(args.count)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(lambda s: sweep_state(args.modelhost, s, args.reference), seeds))
    findings = unsolved = 0
    classes = {}
    for state, first, found in results:
        if found:
            findings += 1
            print("seed %d: %s" % (state["seed"], "; ".join(found)))
            print("  " + " ".join(shlex.quote(a) for a in command(args.modelhost, state, state["flow"])[:-1]))
        elif not first.get("converged"):
            unsolved += 1
            key = "%s: %s" % (state["road"], sweep.failure_class(first.get("error", "")))
            classes[key] = classes.get(key, 0) + 1
    print("flow sweep, seed %d: %d feeds at flows 1e%g to 1e%g on %s x %s; %d converge at both flows alike, "
          "%d converge at neither, %d finding(s)" %
          (args.seed, len(results), LOWEST, HIGHEST, "/".join(sorted(FLOW_BASES)), "/".join(sorted(COMP_BASES)),
           len(results) - findings - unsolved, unsolved, findings))
    for key, n in sorted(classes.items(), key=lambda kv: -kv[1]):
        print("  at neither flow: %d %s" % (n, key))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
