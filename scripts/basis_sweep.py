#!/usr/bin/env python3
"""The same random feeds given on each of the six composition bases.

Each feed (1 to 50 components, a road, T and P drawn from a seed) is solved
by the driver once per composition basis, the values on each basis being the
mole feed's own (mass by the molar weights, standard volume by the
components' standard volumes, which the run fixes). Prints, per basis, the
feeds that did not converge, the feeds that converge on some bases and not
on others, and the largest difference of any basis's state from the mole
flows' (the vapour fraction, the phase fractions and every phase
composition).

    scripts/basis_sweep.py --driver build/release/host/modelhost/modelhost \\
        --seed 7 --feeds 60 --tmin -20 --tmax 600 --jobs 3
"""
import argparse
import concurrent.futures
import json
import math
import random
import re
import sys

import driver_run

BASES = ["Mole-Flow", "Mole-Frac", "Mass-Flow", "Mass-Frac", "StdVol-Flow", "StdVol-Frac"]
ROADS = ["Vapor-Liquid", "Vapor-Liquid-Liquid", "Vapor-Liquid-FreeWater", "Liquid-FreeWater", "Liquid-Only",
         "Vapor-Only"]
# The values of a state compared across bases: phase fractions and
# compositions, the stream's and every flash sub-model's.
STATE = re.compile(r"(^|\.)(VF|LF|LF1|LF2|ZN\(.*\)|X\(.*\)|Y\(.*\)|X1\(.*\)|X2\(.*\))$")


def rank(name):
    """The stand-in components' rank (host/routines/README.md): Cn is n - 0.5."""
    return int(name[1:]) - 0.5


def molar_weight(name):
    return 18.01528 if name == "WATER" else 16 + 14 * rank(name)


def std_volume(name):
    """m3/kmol: the liquid's molar volume at 25 C."""
    return 1 / 55.3 if name == "WATER" else (1 + 0.25 * rank(name)) / 20


def feed(rng, index, tmin, tmax):
    road = ROADS[index % len(ROADS)]
    n = rng.randint(1, 50)
    names = [f"C{k}" for k in sorted(rng.sample(range(1, 61), n))]
    if "FreeWater" in road or rng.random() < 0.3:
        names[rng.randrange(n)] = "WATER"
    raw = [rng.random() ** 3 + 1e-4 for _ in names]
    z = [v / sum(raw) for v in raw]
    T = rng.uniform(tmin, tmax)
    P = math.exp(rng.uniform(math.log(0.5), math.log(50)))
    return {"road": road, "names": names, "z": z, "T": T, "P": P}


def args_for(f, basis, flow_basis="Mole"):
    names, z = f["names"], f["z"]
    mass = [zi * molar_weight(c) for c, zi in zip(names, z)]
    vol = [zi * std_volume(c) for c, zi in zip(names, z)]
    # 100 kmol/hr on the flow basis given.
    total = {"Mole": ("FR", 100), "Mass": ("FMR", 100 * sum(mass)), "StdVol": ("FVLSTDR", 100 * sum(vol))}[flow_basis]
    member, values = {
        "Mole-Flow": ("FCR", [100 * v for v in z]),
        "Mole-Frac": ("ZR", z),
        "Mass-Flow": ("FMCR", [100 * v for v in mass]),
        "Mass-Frac": ("ZMR", [v / sum(mass) for v in mass]),
        "StdVol-Flow": ("FVLSTDCR", [100 * v for v in vol]),
        "StdVol-Frac": ("ZVLSTDR", [v / sum(vol) for v in vol]),
    }[basis]
    args = ["solve", "ORVALEN", "--components", ",".join(names), "--set", "VALIDPHASES=" + f["road"],
            "--set", "COMPBASIS=" + basis, "--set", "FLOWBASIS=" + flow_basis, "--fix", f"T={f['T']!r}",
            "--fix", f"P={f['P']!r}", "--fix", f"{total[0]}={total[1]!r}", "--json"]
    for c, v in zip(names, values):
        args += ["--fix", f"{member}({c})={v!r}"]
    if basis.startswith("StdVol") or flow_basis == "StdVol":
        for c in names:
            args += ["--fix", f"VLSTDC({c})={std_volume(c)!r}"]
    return args


def solve(driver, f, basis, flow_basis):
    out = driver_run.run([driver] + args_for(f, basis, flow_basis), timeout=600)
    try:
        j = json.loads(out["stdout"])
    except json.JSONDecodeError:
        return {"converged": False, "error": (out["failed"] or out["stderr"].strip())[:200], "state": {}}
    state = {u["name"]: u["value"] for u in j.get("unknowns", []) if STATE.search(u["name"])}
    return {"converged": bool(j.get("converged")), "error": (j.get("error") or "")[:200], "state": state,
            "start": j.get("start"), "iterations": j.get("iterations")}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--driver", required=True)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--feeds", type=int, default=60)
    p.add_argument("--tmin", type=float, default=-20)
    p.add_argument("--tmax", type=float, default=600)
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--flowbasis", choices=["Mole", "Mass", "StdVol"], default="Mole",
                   help="the basis of the total flow, 100 kmol/hr on it")
    p.add_argument("--verbose", action="store_true")
    a = p.parse_args()
    rng = random.Random(a.seed)
    feeds = [feed(rng, k, a.tmin, a.tmax) for k in range(a.feeds)]
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        runs = {(k, b): pool.submit(solve, a.driver, f, b, a.flowbasis) for k, f in enumerate(feeds) for b in BASES}
        results = {key: r.result() for key, r in runs.items()}

    failures = {b: [] for b in BASES}
    split = {b: 0 for b in BASES}
    mixed, apart, worst = [], [], {b: 0.0 for b in BASES}
    for k, f in enumerate(feeds):
        mole = results[(k, "Mole-Flow")]
        verdicts = {b: results[(k, b)]["converged"] for b in BASES}
        if any(verdicts.values()) and not all(verdicts.values()):
            mixed.append(k)
        for b in BASES:
            r = results[(k, b)]
            split[b] += r.get("start") == "split"
            if not r["converged"]:
                failures[b].append(k)
                if a.verbose:
                    print(f"feed {k} ({f['road']}, {len(f['names'])} components, T {f['T']:.1f}, P {f['P']:.2f}) "
                          f"{b}: {r['error']}")
                continue
            if not mole["converged"]:
                continue
            common = set(mole["state"]) & set(r["state"])
            differs = math.inf if len(common) != len(mole["state"]) else max(
                (abs(r["state"][n] - mole["state"][n]) for n in common), default=0.0)
            worst[b] = max(worst[b], differs)
            if differs > 1e-7:
                apart.append((k, b))
                if a.verbose:
                    name = max(common, key=lambda n: abs(r["state"][n] - mole["state"][n]))
                    print(f"feed {k} ({f['road']}, {len(f['names'])} components, T {f['T']:.1f}, P {f['P']:.2f}) "
                          f"{b}: {name} = {r['state'][name]:.9g}, on Mole-Flow {mole['state'][name]:.9g}")
    print(f"seed {a.seed}, {a.feeds} feeds, T {a.tmin} to {a.tmax} C, FLOWBASIS={a.flowbasis}")
    for b in BASES:
        print(f"  {b:12s} failed {len(failures[b]):3d}  from the split {split[b]:3d}  "
              f"largest state difference from Mole-Flow {worst[b]:.3g}  {failures[b] if failures[b] else ''}")
    print(f"  feeds converging on some bases and not others: {len(mixed)} {mixed if mixed else ''}")
    print(f"  converged more than 1e-7 from the Mole-Flow state: {len(apart)} {apart if apart else ''}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
