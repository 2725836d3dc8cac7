#!/usr/bin/env python3
"""A seeded physics sweep: random solves through `modelhost solve --json`,
each converged answer judged at the command's T, P and feed: against the
independent reference split (physics_reference.py), every printed phase
property, H and total against its closed form (`printed`), every place
that prints T, P or the feed against the command (`given`), every K-value
and phase composition at its own scale; and each state solved twice, the second time with
one thing changed (component order, property mode or flash basis), the two
answers compared by name.  In a share of the stream states the stream's
sensor is on: its answers are checked against the reference too, and the
state is solved again without it, the stream's answer compared by name.
In a share of the states, and for every solve that fails, the solve is
made again from the model's defaults (`--start defaults`): a state the
defaults converge that the normal solve does not is a finding, and where
both converge their answers are compared by name.  With --reference, every
solve that fails, and the first solve of a share of the states, is made
again with another driver (the build of main before a change): a state
only the reference converges is a finding, and where both converge their
answers are compared by name, a difference judged by the data (where they
hold this build's answer and refute the reference's, it is the reference
build's wrong answer, listed apart and no finding); an answer beside a
failure counts only where the data hold it; each pair's CPU time is
compared too (sweep_cost.py): a state where this build costs over twice
the reference is a finding where the reference converged to an answer the
data hold or failed as this build did (either taking 0.2 s or more), and
each kind of run (the first solves, the twins, the runs from the defaults,
the failures) is judged by its sum and its typical pair. A state with no answer on its basis (a
vapour-fraction basis with T and P fixed where the feed is one phase) is
lost to no other run: one that converges there lands on the smoothing's
floor, not on a state.

Every converged state is solved in the other property mode too, the two
answers compared by name to 1e-7, a share of the states is drawn at a
low pressure (1e-5 to 0.1 bar), a share with traces down to 1e-280, and a
share at the sizes users run (10 to 50 components, T up to 3000 C, the
stream's feed on every composition basis), the report giving its figures
by size and by composition basis and size.

Usage: physics_sweep.py --modelhost PATH [--count N] [--seed S] [--jobs J]
                        [--tolerate PREFIX]... [--case SEED] [--reference PATH]
                        [--low-pressure-share F] [--size-share F] [--edge-share F] [--tolerate-large PREFIX]...
                        [--timeout SECONDS]

A state is drawn from its own seed (S * 100000 + index); `--case` replays
one state, and each failure prints that replay line beside the modelhost
command.  Exit status 1 when a check fails, a solve fails without a reason
or does not converge (a vapour-fraction basis on a one-phase state aside:
there is no answer to find), unless --tolerate names each such finding by a
prefix of kind:model:detail as the report prints them, e.g.
`reference:PROPS_LWE:` or `nonconvergence:PROPS_FLASH2W:iteration limit`
(--tolerate-large: on the states of the size share alone). A run of
either driver that breaks (crash, hang past --timeout, orphan, silent, not
the driver's JSON, an answer that reads two ways or against its own
verdict, converged without values, not finite, exit status, value missing,
not the state given: BROKEN) is a finding no --tolerate passes; a driver
that answered none of its runs fails the sweep, and so do a reference that
converged none of the solves this build converged (the report says how
each of its runs ended) and a process of no run still running at the end. The
reference split gives no verdict where it finds no stationary point of
its objective: such a solve is counted, not compared.
"""
import argparse
import concurrent.futures
import math
import shlex
import shutil
import sys

import sweep_runs as runs
import sweep_states as states
from sweep_states import ROADS, draw_state, other_mode
from sweep_runs import (alone, answered, broken_runs, compared_on_reference, converged, from_defaults, on_reference,
                        reason_of, solve, twin_of)
from sweep_scale import check_bound_tolerance, check_unwarned, check_warnings
from sweep_compare import (against_other_mode, against_reference, compare, data_findings, failure_of, judged,
                           slow_reference_aside, stream_unchanged)
from sweep_cost import cost_against_reference
from sweep_report import report, strays_sentence


def sweep_state(modelhost, seed, reference=None):
    """The solves of one state, each with its findings."""
    state = draw_state(seed)
    first = solve(modelhost, state, state["names"], state["z"], state["basis"], state["mode"],
                  {"T": state["T"], "P": state["P"]}, state["sensor"])
    solves = [first]
    pair = twin_of(modelhost, state, first) if first["out"].get("converged") else None
    if pair:
        solves.append(pair[1])
    if converged(first) and state["twin"] != "mode":
        first["other_mode"] = solve(modelhost, state, first["names"], first["z"], first["basis"],
                                    other_mode(first["mode"]), first["fixes"], first["sensor"])
        if reference and not first["other_mode"]["out"].get("converged"):
            first["other_mode"]["on_reference"] = on_reference(reference, state, first["other_mode"])
    # With the sensor on: the first solve again without it, and any other
    # that fails, so that a failure the sensor brings is told apart.
    for s in list(solves):
        if s["sensor"] and (s is first or not s["out"].get("converged")):
            s["alone"] = alone(modelhost, state, s)
            s["alone"]["is_alone"] = True
            solves.append(s["alone"])
    # From the defaults too: the first solve of a share of the states, and
    # every solve that fails, so that a state the start loses is told.
    # And with the reference driver alike, so that a state this build loses
    # against the build before the change is told: the two starts of one
    # build cannot tell a change inside Newton.
    # Every solve of a state timed against the reference (its share, and
    # every state of the size share, whose solves are dear enough to time)
    # is made with it, the twin as the first, and its first solve from the
    # defaults too; every run from the defaults is timed, so that a build
    # dearer there alone is seen (the start's share alone drew 3 to 5 such
    # runs in 60 states, too few to tell a kind 2.5 times dearer). Not the
    # size share's, unless the start's share draws them: from the defaults
    # a failing state of 42 components takes 20 to 30 s, beyond a run's
    # time limit on either build.
    timed = reference and (state["reference_check"] or state["large"])
    from_the_defaults_too = state["start_check"] or (timed and not state["large"])
    for s in solves:
        if not s["out"].get("converged") or (s is first and from_the_defaults_too):
            s["defaults"] = from_defaults(state, s)
            if reference:
                s["defaults"]["on_reference"] = on_reference(reference, state, s["defaults"])
        if reference and (not s["out"].get("converged") or timed):
            s["on_reference"] = on_reference(reference, state, s)
    for s in solves:
        s["findings"] = (broken_runs(s) + cost_against_reference(state, s, role_of(s, first))
                         + cost_against_reference(state, s.get("defaults"), "from the defaults"))
        defaults, theirs = s.get("defaults"), compared_on_reference(s)
        if not answered(s):
            pass  # no verdict to judge: a finding above
        elif s["out"].get("converged"):
            s["findings"] += data_findings(state, s)
            checks = [check_bound_tolerance, check_warnings, check_unwarned] + ([against_other_mode] if s is first else [])
            for check in checks:
                s["findings"] += judged(check, state, s)
            beside = ((defaults, lambda: compare("start", state, s, defaults)),
                      (theirs, lambda: against_reference(state, s, theirs)))
            for other, found_by in beside:
                if converged(other):
                    found = found_by()
                    s["findings"] += found
                    if found or "beside" not in s:
                        s["beside"] = other["args"]
        elif reason_of(s["out"]) is None:
            s["findings"].append("failure without a reason")
        else:
            why, beside = failure_of(state, s, defaults, theirs)
            if why:
                s[why] = True
            if why == "ill_posed":
                slow_reference_aside(s)
            if beside:
                s["beside"] = beside["args"]
    if pair and pair[1]["out"].get("converged"):
        pair[1]["findings"] += compare(pair[0].split(":")[0], state, first, pair[1])
        pair[1]["beside"] = first["args"]
    if first.get("alone") and first["out"].get("converged") and first["alone"]["out"].get("converged"):
        first["findings"] += stream_unchanged(first, first["alone"])
        first.setdefault("beside", first["alone"]["args"])
    return state, solves


def role_of(s, first):
    """The kind of run a solve of a state is, as its cost is summed."""
    return "first solves" if s is first else "without the sensor" if s.get("is_alone") else "twins"


def focus(args):
    """A sweep narrowed to some of the stream's roads, with its own shares of
    the sensor, of the low pressures and of the solves made again from the
    defaults or with the reference, and its own time limit."""
    states.SENSOR_SHARE, states.START_SHARE = args.sensor_share, args.start_share
    states.REFERENCE_SHARE, states.EDGE_SHARE = args.reference_share, args.edge_share
    states.LOW_PRESSURE_SHARE, states.SIZE_SHARE, runs.TIMEOUT = args.low_pressure_share, args.size_share, args.timeout
    if args.roads:
        roads = args.roads.split(",")
        states.draw_model = lambda rng: "ORVALEN:" + rng.choice(roads)


class Parser(argparse.ArgumentParser):
    """Bad arguments refused in one line on standard error, exit status 2."""

    def error(self, message):
        self.exit(2, "%s: %s\n" % (self.prog, message))


def driver(text):
    """A driver's path, where it names an executable file."""
    if not text or not shutil.which(text):
        raise argparse.ArgumentTypeError("not an executable file: %r" % text)
    return text


def road_list(text):
    unknown = [r for r in text.split(",") if r not in ROADS]
    if unknown:
        raise argparse.ArgumentTypeError("not a road: %s (the roads: %s)" % (", ".join(unknown), ", ".join(ROADS)))
    return text


def prefix(text):
    """A --tolerate prefix: an empty one would name every finding."""
    if not text:
        raise argparse.ArgumentTypeError("an empty prefix would tolerate every finding")
    return text


def count(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("not a count of at least 1: %s" % text)
    return value


def share(text):
    value = float(text)
    if not 0 <= value <= 1:  # nan too
        raise argparse.ArgumentTypeError("not a share from 0 to 1: %s" % text)
    return value


def seconds(text):
    value = float(text)
    if not 0 < value < math.inf:
        raise argparse.ArgumentTypeError("not a time in seconds above 0: %s" % text)
    return value


def add_run_options(parser):
    """The options both sweeps take for their drivers."""
    parser.add_argument("--modelhost", required=True, type=driver)
    parser.add_argument("--jobs", type=count, default=1)
    parser.add_argument("--timeout", type=seconds, default=runs.TIMEOUT,
                        help="seconds a run may take before it counts as hanging (default %(default)g)")


def main():
    parser = Parser(description=__doc__.split("\n\n")[0])
    add_run_options(parser)
    parser.add_argument("--count", type=count, default=3000, help="solves, at least")
    parser.add_argument("--seed", type=int, default=27)
    parser.add_argument("--tolerate", action="append", default=[], type=prefix,
                        help="a finding's kind:model:detail prefix that does not fail the sweep")
    parser.add_argument("--tolerate-large", action="append", default=[], type=prefix,
                        help="the same for the states of the size share alone")
    parser.add_argument("--size-share", type=share, default=states.SIZE_SHARE,
                        help="of the states, those of 10 to 50 components at T up to 3000 C")
    parser.add_argument("--case", type=int, help="replay the state of this seed")
    parser.add_argument("--roads", type=road_list, help="only the stream, on these VALIDPHASES values (comma-separated), drawn alike")
    parser.add_argument("--sensor-share", type=share, default=states.SENSOR_SHARE,
                        help="of the stream states, those with the sensor on")
    parser.add_argument("--start-share", type=share, default=states.START_SHARE,
                        help="of the states, those whose first solve is made again from the defaults")
    parser.add_argument("--low-pressure-share", type=share, default=states.LOW_PRESSURE_SHARE,
                        help="of the states, those at P from 1e-5 to 0.1 bar (the rest 0.1 to 50)")
    parser.add_argument("--edge-share", type=share, default=states.EDGE_SHARE,
                        help="of the states, those at T from -253 to 3000 C with traces (and water in half of "
                        "them) of 1e-300 to 1e-30")
    parser.add_argument("--reference", type=driver, help="another driver (the build before a change): every "
                        "failure and a share of the states are solved again with it")
    parser.add_argument("--reference-share", type=share, default=states.REFERENCE_SHARE,
                        help="of the states, those whose first solve is made again with the reference")
    args = parser.parse_args()
    focus(args)

    seeds = [args.case] if args.case is not None else None
    results = []
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        index, solves = 0, 0
        while (seeds is None and solves < args.count) or (seeds is not None and index < len(seeds)):
            batch = seeds or [args.seed * 100000 + index + k for k in range(max(1, args.jobs) * 4)]
            for state, done in pool.map(lambda s: sweep_state(args.modelhost, s, args.reference), batch):
                if seeds is None and solves >= args.count:
                    break
                results.append((state, done))
                solves += len(done)
            index += len(batch)
    return report(results, args.tolerate, replay_line(parser, args), args.reference, args.modelhost,
                  args.tolerate_large, strays_sentence())


def replay_line(parser, args):
    """The sweep's command line but its count and seed: with `--case SEED`
    it replays that state, drawn as this sweep drew it."""
    line = [sys.argv[0], "--modelhost", args.modelhost]
    if args.roads:
        line += ["--roads", args.roads]
    for option in ("sensor_share", "start_share", "low_pressure_share", "size_share", "edge_share", "reference_share",
                   "timeout"):
        if getattr(args, option) != parser.get_default(option):
            line += ["--" + option.replace("_", "-"), repr(getattr(args, option))]
    if args.reference:
        line += ["--reference", args.reference]
    return " ".join(shlex.quote(a) for a in line)


if __name__ == "__main__":
    sys.exit(main())
