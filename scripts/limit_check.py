#!/usr/bin/env python3
"""Whether a converging solve's path hangs on the iteration limit: seeded
states of the physics sweep's generator (physics_sweep.py, its first solve
of each state) solved at the driver's own limit and again with
`--max-iterations` at the count that solve reported, one above it, a few
more, 200, 2000 and 5000. At every limit from its count up a solve must take
the same steps: the same count and every value the same to the last digit.
A state whose count or answer changes, or that fails at such a limit, is a
finding, printed with its command line; so is one whose CPU time at 2000
is over twice its time at its own count (either 0.2 s or more, each the
least of three runs): the same steps must cost the same.

A state that does not converge at the driver's own limit is solved at 5000
as well: converged there, it needs more than the limit, and it is counted
(the limit it needs printed), as is whether its failure at the driver's own
limit said so. A failure that names `--max-iterations` as what helps and
fails at 5000 too is a finding: the hint is a promise, given only where it
holds. One that converges at 5000 without the hint is counted, not judged:
the hint is judged on the failure told, the first run's, and a later run
may converge where that one's steps did not go on reducing.

With `--reference PATH` (another driver, the build before a change), each
state is solved with it too at the driver's own limit, 200 and 2000: a
state the reference converges at a limit that this build fails at that
limit is lost, a finding.

A share of the states (`--lwe-share`) is drawn where failures live: the
free-water liquid `PROPS_LWE` of water and 1 to 4 other components, given
its enthalpy (`ProcedurePH`, the H of the reference split at a T of -250 to
400 C, half of them below -140 C) and P, from the model's defaults
(`--start defaults`).

Usage: limit_check.py --modelhost PATH [--reference PATH] [--count N] [--seed S] [--jobs J]
                      [--size-share F] [--edge-share F] [--lwe-share F] [--start split|defaults]
                      [--timeout SECONDS]

Exit status 1 where a finding is made, 2 on bad arguments.
"""
import concurrent.futures
import random
import shlex
import sys

import physics_reference as ref
import physics_sweep as sweep
import sweep_cost as cost
import sweep_report as report
import sweep_runs as runs
import sweep_states as states

# What a failure that more iterations help names.
HELPS = "--max-iterations"

# Limits above a count each solve is made at besides the count itself, and
# the limits it is made at whatever its count.
ABOVE = (1, 7, 50)
RAISED = (200, 2000)
FAR = 5000
# The limit whose CPU time is set against the count's.
TIMED_AT = 2000
# Of the states, those drawn as the free-water liquid given its enthalpy
# from the defaults: water and LWE_OTHERS components of any rank, at T (C)
# in LWE_COLD in half of them, else in LWE_T. The cold end is where 28ff3e2
# converged states at 200 iterations that main at 81814be lost (C35 and
# water at -199.6 C).
LWE_SHARE = 0.2
LWE_OTHERS = (1, 4)
LWE_COLD = (-250.0, -140.0)
LWE_T = (-140.0, 400.0)


def limited(args, most):
    """`args` (a command ending in --json) with the iteration limit `most`;
    None leaves the driver's own."""
    return args if most is None else args[:-1] + ["--max-iterations", str(most), "--json"]


def answer(args):
    out, values = runs.run(args)
    return out, values


def differences(a, b):
    """The names whose values differ between two answers (by bits), or that
    one of them lacks."""
    names = sorted(set(a) | set(b))
    return [n for n in names if n not in a or n not in b or repr(a[n]) != repr(b[n])]


def lwe_by_enthalpy(state, seed):
    """The state, in the LWE share, as the free-water liquid given the
    reference split's H at its T (water added to its feed where it has
    none), solved from the defaults; None where the split gives no H."""
    rng = random.Random("lwe %d" % seed)
    if rng.random() >= LWE_SHARE:
        return None
    names = rng.sample([n for n in states.NAMED_LARGE if n != "WATER"], rng.randint(*LWE_OTHERS)) + ["WATER"]
    rng.shuffle(names)
    z = [rng.uniform(0.05, 1.0) for _ in names]
    z = [zi / sum(z) for zi in z]
    t = round(rng.uniform(*(LWE_COLD if rng.random() < 0.5 else LWE_T)), 4)
    split = ref.split("LW", names, z, t, state["P"])
    if split is None:
        return None
    state.update(model="PROPS_LWE", names=names, z=z, T=t, basis="ProcedurePH", sensor=None,
                 fixes={"H": split.enthalpy, "P": state["P"]})
    args = runs.command("modelhost", "PROPS_LWE", names, z, "ProcedurePH", state["mode"],
                        {"H": split.enthalpy, "P": state["P"]})
    return args[1:-1] + ["--start", "defaults", "--json"]


def state_command(modelhost, seed, start):
    """The state of a seed and its command line."""
    state = states.draw_state(seed)
    args = lwe_by_enthalpy(state, seed)
    if args is not None:
        return state, [modelhost] + args
    args = runs.command(modelhost, state["model"], state["names"], state["z"], state["basis"], state["mode"],
                        {"T": state["T"], "P": state["P"]}, state["sensor"])
    if start:
        args = args[:-1] + ["--start", start, "--json"]
    return state, args


def check_state(modelhost, seed, start=None, reference=None):
    """The state's record: its command line, its findings, its count at the
    driver's own limit (None where it failed), the limit it needs where
    that limit is too low, whether a failure named more iterations in vain
    or converges at FAR without naming them, and the limits it was lost at against the reference."""
    state, args = state_command(modelhost, seed, start)
    record = dict(state=state, args=args, findings=[], count=None, needs=None, vain=False, unsaid=False, lost=[],
                  reference_runs=[], timed=[])
    out, values = answer(args)
    if runs.broke(dict(out=out)):
        record["findings"].append("broke: %s: %s" % out["broken"])
        return record
    converged_at = {None: out}
    if not out.get("converged"):
        failing(record, out)
    else:
        record["count"] = out["iterations"]
        converged_at.update(same_steps(record, args, out, values))
    if reference:
        for most in set(RAISED) - set(converged_at):
            converged_at[most] = answer(limited(args, most))[0]
        against_reference(record, reference, converged_at)
    return record


def failing(record, out):
    """A failure at the driver's own limit, solved at FAR: the limit it
    needs, and whether its message names HELPS rightly."""
    far, _ = answer(limited(record["args"], FAR))
    needs = record["needs"] = far.get("iterations") if far.get("converged") else None
    advised = HELPS in (out.get("error") or "")
    record["unsaid"] = needs is not None and not advised
    if advised and needs is None:
        record["vain"] = True
        record["findings"].append("its failure names %s, and it fails at --max-iterations %d too: %s"
                                  % (HELPS, FAR, (far.get("error") or "")[:200]))


def same_steps(record, args, out, values):
    """The converged solve at every limit from its count up: the same count,
    the same values, the same CPU time at TIMED_AT as at its count. Where
    another run of the ladder answers at a raised limit (an earlier one,
    given the iterations it needs: the count an answer reports is its own
    run's, not the runs' before it), that answer stands from there up, and
    it must cost no more than the one it replaced. Each limit's answer, by
    limit."""
    answers = {}
    count, at, values = out["iterations"], out["iterations"], values
    for most in sorted({count, *(count + a for a in ABOVE), *RAISED, FAR}):
        other, other_values = answers[most] = answer(limited(args, most))
        if not other.get("converged"):
            record["findings"].append("fails at --max-iterations %d: %s" % (most, (other.get("error") or "")[:160]))
            break
        if ran_by(other) != ran_by(answers[at][0]) and most > at:
            found = dearer_at(args, (most, other), (at, answers[at][0]),
                              "the answer of %s at --max-iterations %%d costs %%.3g times the CPU time (%%.3g s) of "
                              "that of %s at %%d (%%.3g s)" % (ran_by(other), ran_by(answers[at][0])))
            record["findings"] += found
            if found:
                break
            count, at, values = other["iterations"], most, other_values
            continue
        if other["iterations"] != count:
            record["findings"].append("%d iterations at --max-iterations %d, %d at %s"
                                      % (other["iterations"], most, count, "the driver's own limit" if at == count
                                         else "--max-iterations %d" % at))
            break
        changed = differences(values, other_values)
        if changed:
            record["findings"].append("at --max-iterations %d, %d value(s) differ: %s"
                                      % (most, len(changed), ", ".join(changed[:3])))
            break
    else:
        record["findings"] += dearer_at(args, (TIMED_AT, answers[TIMED_AT][0]), (at, answers[at][0]),
                                        "the same %d iterations cost %%.3g times the CPU time at --max-iterations "
                                        "%%d (%%.3g s) as at %%d (%%.3g s)" % count)
    return {most: a[0] for most, a in answers.items()}


def ran_by(out):
    """The run, try and start an answer names as its own."""
    return "'%s', '%s', from the %s" % (out.get("run"), out.get("try"), out.get("start"))


def dearer_at(args, raised, low, words):
    """A finding, in `words`, where the answer at the raised limit (its
    limit and answer) cost over COST_FINDING times more CPU than the one at
    the low limit (either COST_FLOOR or more, each the least of its runs)."""
    (high_most, high), (low_most, at_low) = raised, low
    pair = high.get("cpu"), at_low.get("cpu")
    if None in pair or max(pair) < cost.COST_FLOOR or pair[0] <= cost.COST_FINDING * pair[1]:
        return []
    mine, its = cost.least_cpu(limited(args, high_most), limited(args, low_most), pair)
    if max(mine, its) < cost.COST_FLOOR or mine <= cost.COST_FINDING * its:
        return []
    return [words % (mine / its if its > 0 else float("inf"), high_most, mine, low_most, its)]


# The kind of run each limit's pair is timed as, against the reference.
LIMIT_ROLES = {None: "first solves", 200: "at --max-iterations 200", 2000: "at --max-iterations 2000"}


def against_reference(record, reference, converged_at):
    """The limits of (None, the driver's own) and RAISED at which the
    reference converges the state and this build, its answers there in
    `converged_at`, fails: each a finding. Each pair's CPU time is judged
    as the physics sweep judges its own (sweep_cost.py), failures too:
    the pairs kept (`timed`) to be judged by kind."""
    args, state = record["args"], record["state"]
    given = dict(names=state["names"], z=state["z"], zn=state["z"], basis=state["basis"], mode=state["mode"],
                 fixes=state.get("fixes") or {"T": state["T"], "P": state["P"]}, sensor=state["sensor"])
    for most in (None,) + RAISED:
        theirs_args = limited([reference] + args[1:], most)
        theirs, values = answer(theirs_args)
        record["reference_runs"].append(theirs)
        mine = converged_at.get(most)
        if mine is None:
            continue
        pair = dict(given, args=limited(args, most), out=mine, values={},
                    on_reference=dict(given, args=theirs_args, out=theirs, values=values))
        record["findings"] += cost.cost_against_reference(state, pair, LIMIT_ROLES[most])
        if "cpu_pair" in pair:
            record["timed"].append(pair)
        if theirs.get("converged") and not mine.get("converged"):
            where = "the driver's own limit" if most is None else "--max-iterations %d" % most
            record["lost"].append(most)
            record["findings"].append("lost against the reference at %s: it converges in %d iteration(s), this "
                                      "build fails: %s" % (where, theirs["iterations"],
                                                           (mine.get("error") or "")[:200]))


def main():
    global LWE_SHARE
    parser = sweep.Parser(description=__doc__.split("\n\n")[0])
    sweep.add_run_options(parser)
    parser.add_argument("--count", type=sweep.count, default=300, help="states")
    parser.add_argument("--seed", type=int, default=27)
    parser.add_argument("--size-share", type=sweep.share, default=states.SIZE_SHARE,
                        help="of the states, those of 10 to 50 components at T up to 3000 C")
    parser.add_argument("--edge-share", type=sweep.share, default=states.EDGE_SHARE,
                        help="of the states, those at the edges of T with deep traces (physics_sweep.py)")
    parser.add_argument("--lwe-share", type=sweep.share, default=LWE_SHARE,
                        help="of the states, the free-water liquid given its enthalpy, from the defaults")
    parser.add_argument("--start", choices=("split", "defaults"),
                        help="solve every state from this start only (the driver's --start)")
    parser.add_argument("--reference", type=sweep.driver, help="another driver (the build before a change): a "
                        "state it converges at a limit where this build fails is lost")
    args = parser.parse_args()
    states.SIZE_SHARE, states.EDGE_SHARE, runs.TIMEOUT = args.size_share, args.edge_share, args.timeout
    LWE_SHARE = args.lwe_share
    seeds = [args.seed * 100000 + i for i in range(args.count)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        records = list(pool.map(lambda s: check_state(args.modelhost, s, args.start, args.reference), seeds))
    print_records(records, args.reference)
    dearer = print_cost(records) if args.reference else []
    unheard = reference_unheard(records, args.reference)
    strays = report.strays_sentence()
    for sentence in dearer + [unheard, strays]:
        if sentence:
            print(sentence)
    findings = sum(len(r["findings"]) for r in records)
    print("%d finding(s)" % findings)
    return 1 if findings or dearer or unheard or strays else 0


def print_cost(records):
    """The runs timed against the reference, in all and by kind: the
    sentences of those over the line."""
    timed = [pair for r in records for pair in r["timed"]]
    print("the cost against the reference (CPU time, user + system): %d run(s) timed on both, %d over %g times the "
          "reference's (a finding where it converged or failed alike; each build's least of %d runs)"
          % (len(timed), sum(p.get("cost", 0) > cost.COST_FINDING for p in timed), cost.COST_FINDING,
             cost.COST_RETIMES + 1))
    return cost.cost_by_kind(timed)


def print_records(records, reference):
    """The counts, and each finding with its command line."""
    beyond = [(r["state"]["seed"], r["needs"]) for r in records if r["needs"] is not None]
    failed = [r for r in records if r["count"] is None and not any(f.startswith("broke:") for f in r["findings"])]
    print("%d state(s) (%d of them the free-water liquid given its enthalpy): %d converged at the driver's own "
          "limit, %d did not (%d of them converge at %d: %s)" % (
              len(records), sum(r["state"]["basis"] == "ProcedurePH" for r in records),
              sum(r["count"] is not None for r in records), len(failed), len(beyond), FAR,
              ", ".join("seed %d after %d" % b for b in beyond) or "none"))
    print("%d failure(s) named %s and failed at %d too (findings): %s" % (
        sum(r["vain"] for r in records), HELPS, FAR,
        ", ".join("seed %d" % r["state"]["seed"] for r in records if r["vain"]) or "none"))
    print("%d failure(s) converge at %d without naming %s (counted): %s" % (
        sum(r["unsaid"] for r in records), FAR, HELPS,
        ", ".join("seed %d" % r["state"]["seed"] for r in records if r["unsaid"]) or "none"))
    if reference:
        lost = [most for r in records for most in r["lost"]]
        print("against the reference (%s): lost at the driver's own limit %d, %s" % (
            reference, lost.count(None), ", ".join("at %d %d" % (m, lost.count(m)) for m in RAISED)))
    for r in records:
        for finding in r["findings"]:
            print("FINDING seed %d (%s, %d components): %s\n  %s" % (
                r["state"]["seed"], r["state"]["model"], len(r["state"]["names"]), finding,
                " ".join(shlex.quote(a) for a in r["args"])))


def reference_unheard(records, reference):
    """The sentence, or None, for a reference that answered none of its runs."""
    ran = [out for r in records for out in r["reference_runs"]]
    if not ran or any(not out.get("broken") and not out.get("refusal") for out in ran):
        return None
    return "the reference (%s) answered none of its %d run(s)" % (reference, len(ran))


if __name__ == "__main__":
    sys.exit(main())
