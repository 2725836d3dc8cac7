#!/usr/bin/env python3
"""Assays and blends on the stream's roads: seeded random feeds of many
components at high temperatures, part of each feed given by named
compositions (`ASSAYBLEND`, `ASSAYNAMES`, `BLENDNAMES`, `FEEDCOMPS`), on a
composition basis drawn from the mole, mass and standard-volume flows and
fractions. Each state is solved by the driver and by each --reference (the
builds before a change), and every converged answer is judged against the
independent reference split of the mole feed the given values make (the
phase fractions, to the physics sweep's tolerances at that split). A state a reference
answers right that the driver does not is lost; a converged answer off the
reference split is wrong. The CPU time of each driver is summed over the
states both answered.

  assay_sweep.py --modelhost PATH [--reference PATH ...] [--count N]
                 [--seed S] [--jobs J] [--roads R,...] [--bases B,...]

Exit status 1 where a state is lost or wrong, or a run broke (no answer,
not the driver's JSON)."""
import argparse
import json
import math
import random
import sys
from concurrent.futures import ThreadPoolExecutor

import driver_run
import physics_reference as ref
from sweep_split import tolerances

# The names drawn: the heavy ranks where liquid 2's K-values run past 1e30.
NAMES = ["A", "B", "C"] + ["C%d" % n for n in range(1, 60)]

# Each composition basis: the member its feed is given by, and whether the
# feed's mole flows follow from it by the molar weights ("mw"), the
# standard volumes ("vol") or as they are.
BASES = {"Mole-Flow": ("FCR", None), "Mass-Flow": ("FMCR", "mw"), "StdVol-Flow": ("FVLSTDCR", "vol"),
         "Mole-Frac": ("ZR", None), "Mass-Frac": ("ZMR", "mw"), "StdVol-Frac": ("ZVLSTDR", "vol")}

ROADS = {"Vapor-Liquid-Liquid": ("VLL", {"V": "VF", "L1": "LF1", "L2": "LF2"}),
         "Vapor-Liquid": ("VL", {"V": "VF", "L1": "LF"})}

TOTAL = 10.0  # FR, kmol/hr: the fixed shares are ratios of it


def draw(seed, roads, bases):
    """A state: components, the feed's members (components, assays and
    blends) with their given shares, the named compositions, T, P, basis."""
    rng = random.Random(seed)
    names = rng.sample(NAMES, rng.randint(10, 50))
    named = {}
    for kind, prefix in (("ASSAYS", "CRUDE"), ("BLENDS", "CUT")):
        for k in range(rng.randint(1 if kind == "ASSAYS" else 0, 2)):
            parts = rng.sample(names, rng.randint(1, 4))
            weights = [rng.random() + 0.05 for _ in parts]
            named["%s%d" % (prefix, k + 1)] = (kind, {n: w / sum(weights) for n, w in zip(parts, weights)})
    members = rng.sample(names, rng.randint(1, 4)) + list(named)
    return dict(seed=seed, names=names, named=named, members=members,
                shares={m: rng.uniform(0.05, 2.0) for m in members},
                volumes={n: rng.uniform(0.02, 0.5) for n in names},
                T=rng.uniform(300.0, 3000.0), P=math.exp(rng.uniform(math.log(0.05), math.log(50.0))),
                road=rng.choice(roads), basis=rng.choice(bases))


def command(driver, s):
    kind, unit = BASES[s["basis"]]
    args = [driver, "solve", "ORVALEN", "--json", "--components", ",".join(s["names"]),
            "--set", "VALIDPHASES=" + s["road"], "--fix", "T=%r" % s["T"], "--fix", "P=%r" % s["P"],
            "--fix", "FR=%r" % TOTAL, "--set", "ASSAYBLEND=true", "--set", "COMPBASIS=" + s["basis"],
            "--set", "FEEDCOMPS=" + ",".join(s["members"])]
    for kind_name, setting in (("ASSAYS", "ASSAYNAMES"), ("BLENDS", "BLENDNAMES")):
        given = [a for a, (k, _) in s["named"].items() if k == kind_name]
        if given:
            args += ["--set", setting + "=" + ",".join(given)]
    for a, (k, zn) in s["named"].items():
        args += sum((["--fix", "%s(%s).ZN(%s)=%r" % (k, a, n, v)] for n, v in zn.items()), [])
    args += sum((["--fix", "%s(%s)=%r" % (kind, m, v)] for m, v in s["shares"].items()), [])
    if unit == "vol":
        args += sum((["--fix", "VLSTDC(%s)=%r" % nv] for nv in s["volumes"].items()), [])
    return args


def mole_feed(s):
    """The feed's mole fractions over the components, as the given shares
    make them: each member's share over its divisor (molar weight or
    standard volume, an assay's its components' average), spread over its
    components by its mole fractions."""
    unit = BASES[s["basis"]][1]

    def divisor(n):
        return 1.0 if unit is None else ref.component(n)["mw"] if unit == "mw" else s["volumes"][n]

    moles = {n: 0.0 for n in s["names"]}
    for m, share in s["shares"].items():
        zn = s["named"][m][1] if m in s["named"] else {m: 1.0}
        total = sum(zn.values())
        per = share / sum(v / total * divisor(n) for n, v in zn.items())
        for n, v in zn.items():
            moles[n] += per * v / total
    whole = sum(moles.values())
    return [moles[n] / whole for n in s["names"]]


def judged(s, out):
    """What is off the reference split in a converged answer: [] where
    nothing."""
    flash, keys = ROADS[s["road"]]
    split = ref.split(flash, s["names"], mole_feed(s), s["T"], s["P"])
    if split is None:
        return ["no reference split"]
    values = {v["name"]: v["value"] for v in out.get("unknowns", []) + out.get("fixedValues", [])}
    tolerance = tolerances(split)[0]
    off = []
    for phase, key in keys.items():
        # Two phases the data cannot tell apart: only their sum is defined.
        twin = split.alike.get(phase)
        got = values.get(key)
        want = split.fractions[phase]
        if twin and got is not None:
            got, want = got + values.get(keys[twin], 0.0), want + split.fractions[twin]
        if got is None or not abs(got - want) <= tolerance:
            off.append("%s %r, the reference %r" % (key, got, want))
    return off


def solve(driver, s, timeout):
    ran = driver_run.run(command(driver, s), timeout)
    if ran["status"] is None:
        return dict(verdict="broke", why=ran["failed"], cpu=ran["cpu"])
    try:
        out = json.loads(ran["stdout"])
    except ValueError:
        return dict(verdict="broke", why="not JSON (exit %d)" % ran["status"], cpu=ran["cpu"])
    if not out.get("converged"):
        return dict(verdict="failed", why=out.get("error") or "", cpu=ran["cpu"])
    off = judged(s, out)
    return dict(verdict="wrong" if off else "right", why="; ".join(off), cpu=ran["cpu"])


def sweep_state(drivers, seed, args):
    s = draw(seed, args.roads.split(","), args.bases.split(","))
    return s, [solve(d, s, args.timeout) for d in drivers]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--modelhost", required=True)
    p.add_argument("--reference", action="append", default=[])
    p.add_argument("--count", type=int, default=100)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--timeout", type=float, default=60.0)
    p.add_argument("--roads", default="Vapor-Liquid-Liquid")
    p.add_argument("--bases", default="Mass-Flow")
    p.add_argument("--verbose", action="store_true")
    args = p.parse_args()
    drivers = [args.modelhost] + args.reference
    seeds = [args.seed * 100003 + k for k in range(args.count)]
    with ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda seed: sweep_state(drivers, seed, args), seeds))
    strays = driver_run.strays_at_end()
    return report(drivers, results, strays, args.verbose)


def report(drivers, results, strays, verbose):
    bad = strays > 0
    for k, d in enumerate(drivers):
        counts = {}
        for _, runs in results:
            counts[runs[k]["verdict"]] = counts.get(runs[k]["verdict"], 0) + 1
        print("%s: %s" % (d, ", ".join("%s %d" % kv for kv in sorted(counts.items()))))
    for k, d in enumerate(drivers[1:], start=1):
        lost = [(s, runs) for s, runs in results if runs[k]["verdict"] == "right" and runs[0]["verdict"] != "right"]
        won = [(s, runs) for s, runs in results if runs[0]["verdict"] == "right" and runs[k]["verdict"] != "right"]
        both = [runs for _, runs in results if runs[0]["verdict"] == runs[k]["verdict"] == "right"]
        cpu = [sum(r[i]["cpu"] for r in both) for i in (0, k)]
        print("against %s: %d lost, %d won; CPU %.1f s against %.1f s over the %d both answer right"
              % (d, len(lost), len(won), cpu[0], cpu[1], len(both)))
        for s, runs in lost:
            print("  lost: seed %d (%s, %s, %d components, %.1f C, %.4g bar): %s"
                  % (s["seed"], s["road"], s["basis"], len(s["names"]), s["T"], s["P"], runs[0]["why"][:200]))
        bad = bad or bool(lost)
    for s, runs in results:
        for k, r in enumerate(runs):
            if r["verdict"] in ("wrong", "broke") and k == 0:
                bad = True
                print("  %s: seed %d: %s" % (r["verdict"], s["seed"], r["why"][:300]))
            elif verbose and r["verdict"] != "right":
                print("  %s %s: seed %d: %s" % (drivers[k], r["verdict"], s["seed"], r["why"][:200]))
    if strays:
        print("%d process(es) left running" % strays)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
