#!/usr/bin/env python3
"""The stream's feed over the whole range of its flows: random feeds (the
physics sweep's components and fractions, its roads, temperatures and
pressures) on every flow basis and composition basis but the concentrations
(standard volume with each component's VLSTDC fixed), at a total flow drawn
from 1e-3 to 1e7, each solved again at a total of 1. The two must both
converge to the same compositions and phase split, and each converged
answer must hold the feed given: its total on the flow basis, its mole,
mass (and standard-volume) fractions as the given composition makes them,
its component flows, and its phase balances; how large the flows are
changes nothing else. A share of the feeds (--size-share) has the sizes
users run, 10 to 50 components, on every basis alike; the report gives its
figures by composition basis, by size and by the two together.

  flow_sweep.py --modelhost PATH [--count N] [--seed S] [--jobs J] [--reference PATH]
                [--size-share F] [--reference-share F] [--timeout SECONDS]

A pair where only one solve converges is a finding; so is a feed of the
size share that converges at neither flow on its composition basis while
the same feed given as mole fractions converges (the basis fails at size),
and, without a reference, one that converges on no composition basis at
all (solved on each in turn: fails at size on every basis); with one, such
a feed is judged by what the reference makes of it.
With --reference (the build before a change), every feed that converges at
neither flow, and the first flow of a share of those that converge
(--reference-share), is solved again with the reference: one only it
converges is a finding, its answer is checked against the feed alike, the
report says what it ran and how each run ended, and a reference that
converges none of the feeds this driver converges is a finding. A state
neither flow converges is otherwise counted apart, with its reason. A run
that breaks is a finding of its own with its command line (crash, hang: no
answer within --timeout, its whole tree killed, orphan: a process of its
own left running, silent, not the driver's JSON, an answer that reads two
ways or against its own verdict, converged without values, not finite, an
exit status that is not its verdict's, value missing, not the state
given), and so is a command the driver under test refuses; one the
reference refuses is not compared. Exit status 1 when there are findings,
when the driver under test, or the reference, answered none of its runs,
or when a process of no run is still running at the end."""
import argparse
import collections
import concurrent.futures
import math
import os
import random
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import physics_reference as ref
import physics_sweep as sweep
import sweep_report
import sweep_runs
import sweep_split as split
import sweep_states as states

# The total's member per flow basis, and the answer's total on it.
FLOW_BASES = {"Mole": ("FR", "F"), "Mass": ("FMR", "FM"), "StdVol": ("FVLSTDR", "FVLSTD"), "Volume": ("FVR", "FV")}
# The components' member per composition basis, whether it is a flow
# (scaled with the total) or a fraction, and the answer's fractions on that
# basis. The concentrations (Mole-Conc, Mass-Conc) are not drawn: they must
# agree with the density the flash gives, which no feed drawn beforehand does.
COMP_BASES = {"Mole-Flow": ("FCR", True, "ZN"), "Mass-Flow": ("FMCR", True, "ZMN"),
              "StdVol-Flow": ("FVLSTDCR", True, "ZVLSTDN"), "Mole-Frac": ("ZR", False, "ZN"),
              "Mass-Frac": ("ZMR", False, "ZMN"), "StdVol-Frac": ("ZVLSTDR", False, "ZVLSTDN")}
# Each component's standard liquid volume (m3/kmol, VLSTDC), drawn and fixed
# where a standard-volume basis takes it.
VOLUME_LOW, VOLUME_HIGH = 0.02, 0.5
FEED_TOL = 1e-9  # the answer's fractions against the feed given, absolute; totals relative
# The roads where the flash gives every phase's composition at any state.
ROADS = ["Vapor-Liquid", "Vapor-Liquid-FreeWater", "Vapor-Liquid-Liquid", "Vapor-Only", "Liquid-Only"]
LOWEST, HIGHEST = -3.0, 7.0  # log10 of the flows drawn
AGREE = 1e-8  # compositions and phase fractions, absolute
REFERENCE = "the reference"  # the role of a run of the reference driver


# The share of feeds at the sizes users run (10 to 50 components), and of
# those the driver converges, whose first flow is solved again with the
# reference (--reference) besides every feed it converges at neither.
SIZE_SHARE = 0.2
REFERENCE_SHARE = 0.1
# The basis every other is judged against at size: a feed of the size share
# that converges at neither flow on its basis is solved again as mole
# fractions.
MOLE_BASIS = "Mole-Frac"


def draw(seed):
    rng = random.Random("flow %d" % seed)
    names, z = states.draw_feed(rng)
    state = dict(seed=seed, names=names, z=z, road=rng.choice(ROADS), flow_basis=rng.choice(sorted(FLOW_BASES)),
                 comp_basis=rng.choice(sorted(COMP_BASES)), T=round(rng.uniform(-20, 400), 4),
                 P=round(10 ** rng.uniform(-1, math.log10(50)), 5), flow=10 ** rng.uniform(LOWEST, HIGHEST))
    state["volumes"] = [round(rng.uniform(VOLUME_LOW, VOLUME_HIGH), 6) for _ in names]
    # Drawn apart, so that the rest of a feed is what its seed drew before.
    size = random.Random("flow size %d" % seed)
    state["large"] = size.random() < SIZE_SHARE
    if state["large"]:
        state["names"], state["z"] = states.draw_feed(size, states.LARGE_SIZES, states.NAMED_LARGE)
        state["volumes"] = [round(size.uniform(VOLUME_LOW, VOLUME_HIGH), 6) for _ in state["names"]]
    state["reference_check"] = random.Random("flow reference %d" % seed).random() < REFERENCE_SHARE
    return state


def standard_volume(state):
    return "StdVol" in (state["flow_basis"], state["comp_basis"].split("-")[0])


def command(modelhost, state, flow):
    total, _ = FLOW_BASES[state["flow_basis"]]
    member, scaled, _ = COMP_BASES[state["comp_basis"]]
    args = [modelhost, "solve", "ORVALEN", "--components", ",".join(state["names"]),
            "--set", "VALIDPHASES=" + state["road"], "--set", "FLOWBASIS=" + state["flow_basis"],
            "--set", "COMPBASIS=" + state["comp_basis"], "--fix", "T=%r" % state["T"], "--fix", "P=%r" % state["P"],
            "--fix", "%s=%r" % (total, flow)]
    for name, v in zip(state["names"], state["z"]):
        args += ["--fix", "%s(%s)=%r" % (member, name, v * flow if scaled else v)]
    if standard_volume(state):
        args += sum((["--fix", "VLSTDC(%s)=%r" % nv] for nv in zip(state["names"], state["volumes"])), [])
    return args + ["--json"]


def feed_wants(state, flow):
    """(name, value the feed given makes it, tolerance): the total on the
    flow basis; the mole, mass and (where given) standard-volume fractions;
    the total mole and mass flows' ratio and each component's flows."""
    weights = [ref.component(n)["mw"] for n in state["names"]]
    moles = [zi / w for zi, w in zip(state["z"], per_mole(state, state["comp_basis"]))]
    zn = [m / sum(moles) for m in moles]
    mw = sum(x * w for x, w in zip(zn, weights))
    wants = [(FLOW_BASES[state["flow_basis"]][1], flow, FEED_TOL * flow)]
    fractions = {"ZN": zn, "ZMN": [x * w / mw for x, w in zip(zn, weights)]}
    if standard_volume(state):
        vol = sum(x * v for x, v in zip(zn, state["volumes"]))
        fractions["ZVLSTDN"] = [x * v / vol for x, v in zip(zn, state["volumes"])]
    for member, xs in fractions.items():
        wants += [("%s(%s)" % (member, n), x, FEED_TOL) for n, x in zip(state["names"], xs)]
    return wants, zn, mw


def check_feed(state, flow, values, role="the driver"):
    """Findings of a converged answer (holding every value it reads: run)
    against the feed given and its phase balances."""
    wants, zn, mw = feed_wants(state, flow)
    found, v = [], values
    _, names_of = states.ROADS[state["road"]]
    for name, want, tol in wants:
        if not abs(v[name] - want) <= tol:
            found.append("not the feed given: %s, %s = %.12g, the feed makes it %.12g" % (role, name, v[name], want))
    f, fm = v["F"], v["FM"]
    flows = [("FM", fm, f * mw, fm)] + [("FCN(%s)" % n, v["FCN(%s)" % n], f * x, f)
                                        for n, x in zip(state["names"], zn)]
    flows += [("FMCN(%s)" % n, v["FMCN(%s)" % n], fm * v["ZMN(%s)" % n], fm) for n in state["names"]]
    for name, got, want, total in flows:
        if not abs(got - want) <= FEED_TOL * abs(total):
            found.append("not the feed given: %s, %s = %r, the total flows make it %.12g" % (role, name, got, want))
            break
    fractions = {ph: (1.0 if fn is None else v[fn]) for ph, (fn, _) in names_of.items()}
    found += ["phase balance: %s, %s" % (role, b) for b in split.check_balances(state["names"], zn, v, names_of, fractions)]
    return found


def compositions(values):
    """The answer's mole fractions, phase fractions and phase compositions."""
    keep = ("ZN(", "Y(", "X(", "X1(", "X2(")
    return {k: v for k, v in values.items() if k.startswith(keep) or k in ("VF", "LF", "LF1", "LF2")}


def run(role, args, state, flow):
    """A run of the sweep: its driver's role, its command, the answer and its
    values; a converged answer without a value the checks read breaks."""
    out, values = sweep_runs.holding(*sweep_runs.run(args), needed_values(state, flow))
    return dict(role=role, args=args, out=out, values=values)


def needed_values(state, flow):
    """What check_feed reads: the feed's values, both totals, each phase's
    fraction and composition."""
    _, names_of = states.ROADS[state["road"]]
    needed = [w[0] for w in feed_wants(state, flow)[0]] + ["F", "FM"]
    needed += ["%s(%s)" % (member, n) for member in ("FCN", "FMCN") for n in state["names"]]
    for frac_name, comp_name in names_of.values():
        needed += ([frac_name] if frac_name else []) + ["%s(%s)" % (comp_name, n) for n in state["names"]]
    return needed


def not_answered(runs):
    """Findings of the runs that gave no answer: each that broke, and each
    command the driver under test refused, by its class."""
    found = []
    for r in runs:
        cls = sweep_runs.broke(r) or ("refused" if r["out"].get("refusal") and r["role"] != REFERENCE else None)
        if cls:
            found.append(("%s: %s, %s" % (cls, r["role"], r["out"]["error"].splitlines()[0][:200]), r["args"]))
    return found


def sweep_state(modelhost, seed, reference):
    state = draw(seed)
    runs = [run("the driver", command(modelhost, state, state["flow"]), state, state["flow"]),
            run("the driver at a total of 1", command(modelhost, state, 1.0), state, 1.0)]
    first, unit = (r["out"] for r in runs)
    values, unit_values = (r["values"] for r in runs)
    broken = not_answered(runs)
    found = [f for f, _ in broken]
    if broken:
        pass  # no verdict to judge
    elif first.get("converged") and unit.get("converged"):
        for flow, answer, role in ((state["flow"], values, "the driver"), (1.0, unit_values, "the driver at a total of 1")):
            found += check_feed(state, flow, answer, role)
        mine, theirs = compositions(values), compositions(unit_values)
        for k in sorted(mine):
            if k in theirs and not abs(mine[k] - theirs[k]) <= AGREE:
                found.append("%s = %.12g, at a total of 1 %.12g" % (k, mine[k], theirs[k]))
        if reference and state["reference_check"]:
            found += on_reference(reference, state, runs, lost=False)
    elif first.get("converged") != unit.get("converged"):
        lost = unit if first.get("converged") else first
        found.append("converges at one flow only: %s" % sweep_runs.failure_class(lost))
    else:
        if state["large"]:
            found += on_other_bases(modelhost, state, runs, every=not reference)
        if reference:
            found += on_reference(reference, state, runs, lost=True)
    broken = not_answered(runs)
    # The command lines of the runs that broke, after the first's.
    return state, first, found, [args for _, args in broken if args is not runs[0]["args"]], runs


def on_reference(reference, state, runs, lost):
    """The first flow solved with the reference, its run added to `runs`:
    its breakage, and its answer checked against the feed; where this
    driver converged at neither flow (`lost`), a reference that converges
    is a finding too."""
    runs.append(run(REFERENCE, command(reference, state, state["flow"]), state, state["flow"]))
    found = [f for f, _ in not_answered(runs[-1:])]
    if runs[-1]["out"].get("converged"):
        found += ["lost against the reference"] if lost else []
        found += check_feed(state, state["flow"], runs[-1]["values"], REFERENCE)
    return found


def per_mole(state, basis):
    """Each component's amount per kmol on a composition basis."""
    kind = basis.split("-")[0]
    if kind == "Mass":
        return [ref.component(n)["mw"] for n in state["names"]]
    return state["volumes"] if kind == "StdVol" else [1.0] * len(state["names"])


def on_basis(state, basis):
    """The feed of `state` given on another composition basis."""
    _, zn, _ = feed_wants(state, state["flow"])
    weighed = [x * w for x, w in zip(zn, per_mole(state, basis))]
    return dict(state, comp_basis=basis, z=[w / sum(weighed) for w in weighed])


def on_other_bases(modelhost, state, runs, every):
    """A feed of the size share that converged at neither flow, solved again
    at its first flow as the mole fractions its basis makes, and, where
    that fails too and `every` (no reference to judge it by), on each other
    composition basis in turn: one that converges shows the basis fails at
    size; where none does, the feed fails at size on every basis."""
    others = [b for b in [MOLE_BASIS] + sorted(set(COMP_BASES) - {MOLE_BASIS}) if b != state["comp_basis"]]
    for basis in others if every else [b for b in others if b == MOLE_BASIS]:
        other = on_basis(state, basis)
        role = "the driver on %s" % basis
        runs.append(run(role, command(modelhost, other, state["flow"]), other, state["flow"]))
        found = [f for f, _ in not_answered(runs[-1:])]
        if runs[-1]["out"].get("converged"):
            found.append("fails its basis at size: %s converges at neither flow, the same feed on %s converges (%s)"
                         % (state["comp_basis"], basis, sweep_runs.failure_class(runs[0]["out"])))
            return found + check_feed(other, state["flow"], runs[-1]["values"], role)
        if found:
            return found
    if not every:
        return []
    return ["fails at size on every basis: %s converges at neither flow, nor the same feed on %s (%s)"
            % (state["comp_basis"], ", ".join(others), sweep_runs.failure_class(runs[0]["out"]))]


def outcome(first, found):
    """A feed's column in the report: with findings, converged at both
    flows, or at neither."""
    return "findings" if found else "both converge" if first.get("converged") else "neither converges"


def print_by(title, results, key):
    """Feeds by `key` of their state: count, each outcome."""
    table = collections.defaultdict(collections.Counter)
    for state, first, found, _, _ in results:
        table[key(state)]["feeds"] += 1
        table[key(state)][outcome(first, found)] += 1
    print("\nby %s: feeds, both converge, neither converges, with findings" % title)
    for name in sorted(table):
        row = table[name]
        print("  %-44s %6d %6d %6d %6d" % (name, row["feeds"], row["both converge"], row["neither converges"],
                                          row["findings"]))


def main():
    global SIZE_SHARE, REFERENCE_SHARE
    parser = sweep.Parser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sweep.add_run_options(parser)
    parser.add_argument("--count", type=sweep.count, default=300)
    parser.add_argument("--seed", type=int, default=41)
    parser.add_argument("--reference", type=sweep.driver, help="another driver (the build before a change)")
    parser.add_argument("--size-share", type=sweep.share, default=SIZE_SHARE,
                        help="of the feeds, those of 10 to 50 components")
    parser.add_argument("--reference-share", type=sweep.share, default=REFERENCE_SHARE,
                        help="of the feeds the driver converges, those solved again with the reference")
    args = parser.parse_args()
    sweep_runs.TIMEOUT, SIZE_SHARE, REFERENCE_SHARE = args.timeout, args.size_share, args.reference_share
    seeds = [args.seed * 100000 + i for i in range(args.count)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(lambda s: sweep_state(args.modelhost, s, args.reference), seeds))
    return report(results, args, sweep_report.strays_sentence())


def report(results, args, strays):
    """Print every finding, the figures by basis and size and the reference's
    runs; 1 where there is a finding or a driver answered nothing."""
    findings = unsolved = 0
    classes = {}
    for state, first, found, broken, _ in results:
        if found:
            findings += 1
            print("seed %d: %s" % (state["seed"], "; ".join(found)))
            print("  " + " ".join(shlex.quote(a) for a in command(args.modelhost, state, state["flow"])[:-1]))
            for line in broken:
                print("  " + " ".join(shlex.quote(a) for a in line[:-1]))
        elif not first.get("converged"):
            unsolved += 1
            key = "%s: %s" % (state["road"], sweep_runs.failure_class(first))
            classes[key] = classes.get(key, 0) + 1
    print("flow sweep, seed %d: %d feeds at flows 1e%g to 1e%g on %s x %s; %d converge at both flows alike, "
          "%d converge at neither, %d finding(s)" %
          (args.seed, len(results), LOWEST, HIGHEST, "/".join(sorted(FLOW_BASES)), "/".join(sorted(COMP_BASES)),
           len(results) - findings - unsolved, unsolved, findings))
    for key, n in sorted(classes.items(), key=lambda kv: -kv[1]):
        print("  at neither flow: %d %s" % (n, key))
    print_by("composition basis", results, lambda st: st["comp_basis"])
    print_by("size", results, states.size_class)
    print_by("composition basis at size", results,
             lambda st: "%s, %s" % (st["comp_basis"], states.size_class(st)) if st["large"] else "(1 to 8 components)")
    runs = [r for *_, runs in results for r in runs]
    silent = sweep_report.unanswered([("the driver under test", args.modelhost, [r for r in runs if r["role"] != REFERENCE]),
                               ("the reference", args.reference, [r for r in runs if r["role"] == REFERENCE])])
    if args.reference:
        pairs = [(rs[0], r) for *_, rs in results for r in rs if r["role"] == REFERENCE]
        print("\nthe reference (%s): %s" % (args.reference, sweep_report.endings(pairs)))
        fruitless = sweep_report.converges_none("the reference", args.reference, pairs)
        silent += [fruitless] if fruitless else []
    silent += [strays] if strays else []
    for sentence in silent:
        print(sentence)
    return 1 if findings or silent else 0


if __name__ == "__main__":
    sys.exit(main())
