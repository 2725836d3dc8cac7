#!/usr/bin/env python3
"""Whether a converging solve's path hangs on the iteration limit: seeded
states of the physics sweep's generator (physics_sweep.py, its first solve
of each state) solved at the driver's own limit and again with
`--max-iterations` at the count that solve reported, one above it, a few
more and 5000. At every limit from its count up a solve must take the same
steps: the same count and every value the same to the last digit. A state
whose count or answer changes, or that fails at such a limit, is a finding,
printed with its command line.

A state that does not converge at the driver's own limit is solved at 5000
as well: converged there, it needs more than the limit, and it is counted
(the limit it needs printed), as is whether its failure at the driver's own
limit said so. A failure that names `--max-iterations` as what helps and
fails at 5000 too is a finding: the hint is a promise, given only where it
holds. One that converges at 5000 without the hint is counted, not judged:
the hint is judged on the failure told, the first run's, and a later run
may converge where that one's steps did not go on reducing.

Usage: limit_check.py --modelhost PATH [--count N] [--seed S] [--jobs J]
                      [--size-share F] [--edge-share F] [--start split|defaults]
                      [--timeout SECONDS]

Exit status 1 where a finding is made, 2 on bad arguments.
"""
import concurrent.futures
import shlex
import sys

import physics_sweep as sweep
import sweep_report as report
import sweep_runs as runs
import sweep_states as states

# What a failure that more iterations help names.
HELPS = "--max-iterations"

# Limits above a count each solve is made at besides the count itself.
ABOVE = (1, 7, 50)
FAR = 5000


def limited(args, most):
    """`args` (a command ending in --json) with the iteration limit `most`."""
    return args[:-1] + ["--max-iterations", str(most), "--json"]


def answer(args):
    out, values = runs.run(args)
    return out, values


def differences(a, b):
    """The names whose values differ between two answers (by bits), or that
    one of them lacks."""
    names = sorted(set(a) | set(b))
    return [n for n in names if n not in a or n not in b or repr(a[n]) != repr(b[n])]


def check_state(modelhost, seed, start=None):
    """(state, the command line, a finding or None, the count at the
    driver's own limit or None, the limit it needs where that limit is too
    low, whether a failure that more iterations answer did not say so)."""
    state = states.draw_state(seed)
    args = runs.command(modelhost, state["model"], state["names"], state["z"], state["basis"], state["mode"],
                         {"T": state["T"], "P": state["P"]}, state["sensor"])
    if start:
        args = args[:-1] + ["--start", start, "--json"]
    out, values = answer(args)
    if runs.broke(dict(out=out)):
        return state, args, "broke: %s: %s" % out["broken"], None, None, False
    if not out.get("converged"):
        far, _ = answer(limited(args, FAR))
        needs = far.get("iterations") if far.get("converged") else None
        advised = HELPS in (out.get("error") or "")
        if advised and needs is None:
            return state, args, "names %s at the driver's own limit, but fails at --max-iterations %d too: %s" % (
                HELPS, FAR, (out.get("error") or "")[:300]), None, None, False
        return state, args, None, None, needs, needs is not None and not advised
    count = out["iterations"]
    for most in [count] + [count + a for a in ABOVE] + [FAR]:
        other, other_values = answer(limited(args, most))
        if not other.get("converged"):
            return state, args, "fails at --max-iterations %d: %s" % (most, (other.get("error") or "")[:160]), count, \
                None, False
        if other["iterations"] != count:
            return state, args, "%d iterations at --max-iterations %d, %d at the driver's own limit" % (
                other["iterations"], most, count), count, None, False
        changed = differences(values, other_values)
        if changed:
            return state, args, "at --max-iterations %d, %d value(s) differ: %s" % (
                most, len(changed), ", ".join(changed[:3])), count, None, False
    return state, args, None, count, None, False


def main():
    parser = sweep.Parser(description=__doc__.split("\n\n")[0])
    sweep.add_run_options(parser)
    parser.add_argument("--count", type=sweep.count, default=300, help="states")
    parser.add_argument("--seed", type=int, default=27)
    parser.add_argument("--size-share", type=sweep.share, default=states.SIZE_SHARE,
                        help="of the states, those of 10 to 50 components at T up to 3000 C")
    parser.add_argument("--edge-share", type=sweep.share, default=states.EDGE_SHARE,
                        help="of the states, those at the edges of T with deep traces (physics_sweep.py)")
    parser.add_argument("--start", choices=("split", "defaults"),
                        help="solve every state from this start only (the driver's --start)")
    args = parser.parse_args()
    states.SIZE_SHARE, states.EDGE_SHARE, runs.TIMEOUT = args.size_share, args.edge_share, args.timeout
    seeds = [args.seed * 100000 + i for i in range(args.count)]
    converged = failed = 0
    findings, beyond, unsaid_seeds = [], [], []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for state, command, finding, count, needs, unsaid in pool.map(lambda s: check_state(args.modelhost, s, args.start), seeds):
            converged += count is not None
            failed += count is None and finding is None
            if unsaid:
                unsaid_seeds.append(state["seed"])
            if needs is not None:
                beyond.append((state["seed"], needs))
            if finding:
                findings.append((state, command, finding))
    print("%d state(s): %d converged at the driver's own limit, %d did not (%d of them converge at %d: %s)" % (
        args.count, converged, failed, len(beyond), FAR,
        ", ".join("seed %d after %d" % b for b in beyond) or "none"))
    print("%d failure(s) converge at %d without naming %s: %s" % (
        len(unsaid_seeds), FAR, HELPS, ", ".join("seed %d" % s for s in unsaid_seeds) or "none"))
    for state, command, finding in findings:
        print("FINDING seed %d (%s, %d components): %s\n  %s" % (
            state["seed"], state["model"], len(state["names"]), finding, " ".join(shlex.quote(a) for a in command)))
    strays = report.strays_sentence()
    if strays:
        print(strays)
    print("%d finding(s)" % len(findings))
    return 1 if findings or strays else 0


if __name__ == "__main__":
    sys.exit(main())
