#!/usr/bin/env python3
"""What a failure costs, state by state, against another build: seeded
states where failures live (the free-water liquid given its enthalpy from
the defaults, cold states of the stream and its flash sub-models from
either start), each solved by both drivers at every `--limits` limit,
every run pinned to one CPU (`--cpu`, cores taken in turn by the jobs) and
timed by the CPU and peak memory the kernel charges to its process.

A state is kept where either driver fails at the first (lowest) limit; for each limit it
prints the states both fail (this build's CPU and peak memory against the
reference's: median, 90th percentile, worst), those lost (the reference
converges, this build fails) and those won, and for states failing at two
limits on this build their cost per reported iteration at the higher
against the lower. Each pair of runs is made `--repeat` times
alternately, the least CPU of each side kept.

Usage: failure_cost.py --modelhost PATH --reference PATH [--count N] [--seed S] [--jobs J]
                       [--limits 50,200,2000] [--repeat R] [--cpu FIRST] [--list] [--states FILE]

`--list` prints every state's line (its command, both outcomes at each limit);
`--states FILE` measures the states of such a list again, unscreened.
A run that breaks (driver_run.py: a crash, a hang past RUN_TIMEOUT, no
answer, an answer that reads wrong) is named on a line of its own and
judged in no ratio; the exit status is 1 where one of this build's broke.
"""
import argparse
import concurrent.futures
import json
import os
import random
import statistics
import subprocess
import sys

import cold_sweep
import driver_run
import limit_check
import sweep_runs as runs
import sweep_states as states

# The share of states drawn as the free-water liquid given its enthalpy
# (limit_check.lwe_by_enthalpy, cold in half of them); the rest are the
# cold sweep's states, from the defaults in half.
LWE_SHARE = 0.5
# The least CPU (s) at which either side of a pair is timed as a ratio.
TIMED = 0.1
# A run's time limit (s): failures at 2000 iterations of the main before the
# budget took up to 45 s.
RUN_TIMEOUT = 120.0


def draw(seed):
    """The command (after the driver's path) of a seed's state."""
    rng = random.Random("failure cost %d" % seed)
    state = states.draw_state(seed)
    if rng.random() < LWE_SHARE:
        limit_check.LWE_SHARE = 1.0
        args = limit_check.lwe_by_enthalpy(state, seed)
        if args is not None:
            return args
    state = cold_sweep.draw_cold_state(seed)
    args = runs.command("modelhost", state["model"], state["names"], state["z"], state["basis"], state["mode"],
                        {"T": state["T"], "P": state["P"]}, state["sensor"])[1:-1]
    return args + ["--start", rng.choice(["split", "defaults"]), "--json"]


def timed_run(driver, args, limit, cpu):
    """(outcome, iterations, CPU seconds, peak memory in MB) of one run, made
    and read as the sweeps make and read theirs (driver_run.py,
    sweep_runs.py): a run that breaks (a crash, a hang past RUN_TIMEOUT, no
    answer, an answer that reads wrong) is named by its class, its CPU time
    and memory None."""
    command = ["taskset", "-c", str(cpu), driver] + args[:-1] + ["--max-iterations", str(limit), "--json"]
    ran = driver_run.run(command, RUN_TIMEOUT)
    out, _ = runs.answer_of_run(ran, command)
    if "broken" in out:
        return "broken (%s)" % out["broken"][0], None, None, None
    outcome = "refused" if out.get("refusal") else out.get("outcome")
    return outcome, out.get("iterations"), ran["cpu"], ran["peak"]


def measure(job):
    """Both drivers at every limit, alternately `repeat` times, the least CPU
    and peak memory of each kept."""
    seed, args, drivers, limits, repeat, cpu = job
    runs_at = {}
    for limit in limits:
        best = [None, None]
        for _ in range(repeat):
            for side, driver in enumerate(drivers):
                best[side] = kept(best[side], timed_run(driver, args, limit, cpu))
        runs_at[limit] = best
    return seed, args, runs_at


def screen(args, drivers, limit, cpu):
    """Whether either driver fails the state at `limit`: only such states
    are measured."""
    return any(timed_run(driver, args, limit, cpu)[0] != "converged" for driver in drivers)


def kept(best, r):
    """Of a run and the best before it: a run that broke stands, else the
    least CPU with the largest peak memory."""
    if best is None or r[2] is None:
        return r if best is None or best[2] is not None else best
    if best[2] is None:
        return best
    return (r[0], r[1], r[2], max(r[3], best[3])) if r[2] < best[2] else best[:3] + (max(r[3], best[3]),)


def quantiles(ratios):
    ratios = sorted(ratios)
    if not ratios:
        return "none"
    p90 = ratios[min(len(ratios) - 1, int(0.9 * len(ratios)))]
    return "median %.2fx, 90th %.2fx, worst %.2fx (%d)" % (statistics.median(ratios), p90, ratios[-1], len(ratios))


def broken_runs(results, limits):
    """Lines naming each run that broke, and how many of them are this
    build's."""
    lines, own = [], 0
    for seed, _, at in results:
        for limit in limits:
            for side, name in enumerate(("this build", "the reference")):
                if at[limit][side][0].startswith("broken"):
                    lines.append("BROKEN seed %d at %d: %s, %s" % (seed, limit, name, at[limit][side][0]))
                    own += side == 0
    return lines, own


def timed(pair):
    return all(side[2] is not None for side in pair) and max(side[2] for side in pair) >= TIMED


def report(results, limits):
    failing = [r for r in results if any(side[0] != "converged" for limit in limits for side in r[2][limit])]
    print("%d state(s) failing on either build at some limit, of %d" % (len(failing), len(results)))
    for limit in limits:
        both = [r[2][limit] for r in failing if all(side[0] != "converged" for side in r[2][limit])]
        cpu = [new[2] / old[2] for new, old in both if timed((new, old))]
        memory = [new[3] / old[3] for new, old in both if new[3] and old[3]]
        lost = [r for r in failing if r[2][limit][1][0] == "converged" and r[2][limit][0][0] != "converged"]
        won = [r for r in failing if r[2][limit][0][0] == "converged" and r[2][limit][1][0] != "converged"]
        print("at %d: %d fail on both; CPU %s; peak memory %s; %d lost, %d won" %
              (limit, len(both), quantiles(cpu), quantiles(memory), len(lost), len(won)))
        for r in lost:
            print("  lost at %d: seed %d: %s" % (limit, r[0], " ".join(r[1])))
    for low, high in zip(limits, limits[1:]):
        scaled = []
        for r in failing:
            (a, b) = (r[2][low][0], r[2][high][0])
            if a[0] != "converged" and b[0] != "converged" and a[1] and b[1] and timed((a, b)):
                scaled.append((b[2] / b[1]) / (a[2] / a[1]))
        print("cost per reported iteration at %d against %d, failing at both: %s" % (high, low, quantiles(scaled)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--modelhost", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--count", type=int, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--limits", default="50,200,2000")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--cpu", type=int, default=0, help="the first CPU the jobs are pinned to")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--states", help="a file of an earlier --list: its states measured again, none screened")
    args = parser.parse_args()
    limits = [int(x) for x in args.limits.split(",")]
    drivers = (os.path.abspath(args.modelhost), os.path.abspath(args.reference))
    if args.states:
        seeds = [int(line.split()[1].rstrip(":")) for line in open(args.states) if line.startswith("seed ")]
    else:
        seeds = [args.seed * 100000 + i for i in range(args.count)]
    drawn = [(s, draw(s)) for s in seeds]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        if not args.states:
            screened = list(pool.map(lambda i: screen(drawn[i][1], drivers, limits[0], args.cpu + i % args.jobs),
                                     range(len(drawn))))
            drawn = [d for d, failing in zip(drawn, screened) if failing]
        jobs = [(s, a, drivers, limits, args.repeat, args.cpu + i % args.jobs) for i, (s, a) in enumerate(drawn)]
        results = sorted(pool.map(measure, jobs))
    if args.list:
        for seed, command, at in results:
            print("seed %d: %s" % (seed, " ".join(command)))
            for limit in limits:
                (n, o) = at[limit]
                print("  %5d: %s %s %ss %sMB | reference %s %s %ss %sMB" %
                      (limit, n[0], n[1], shown(n[2], "%.3f"), shown(n[3], "%.0f"), o[0], o[1], shown(o[2], "%.3f"),
                       shown(o[3], "%.0f")))
    report(results, limits)
    lines, own = broken_runs(results, limits)
    print("\n".join(lines))
    return 1 if own else 0


def shown(value, form):
    return "-" if value is None else form % value


if __name__ == "__main__":
    sys.exit(main())
