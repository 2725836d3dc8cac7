"""The cost of a solve against the reference build's: each pair's CPU time,
a finding where one solve costs far more, and the report's lines."""
import collections
import math

from sweep_states import SIZE_CLASSES, size_class
from sweep_runs import answered, compared_on_reference, converged, run
from sweep_compare import holds, past_bounds


# The cost of a solve against the reference's: each run's own CPU time
# (user and system, of the driver and every process it waited for), read
# where both runs answered and either took COST_FLOOR or more, below which
# start-up and the machine's load make the ratio noise. Over COST_FINDING
# times the reference, where the reference's answer converged, it is a
# finding (one that gives up cheaper is no yardstick, nor one whose answer
# the data refute, nor one that converges only past a bound that this
# build's failure names: past_bounds). A state that costs more on one
# build is dearer whatever the sum of the others does (main at 81814be was
# 3.3 times 28ff3e2 on a 39-component stream while the sum stood at 0.99).
COST_FLOOR = 0.2
COST_FINDING = 2.0
# A pair over COST_FINDING is timed again, the two builds in turn, this
# many times more, and judged by each build's least CPU time: a burst of
# load on one run makes no finding.
COST_RETIMES = 2
# A slowdown of every solve alike is no single state's finding, and a
# loaded machine takes each ratio down toward 1 (a second more of every
# solve is 3.4 times a small solve's 0.4 s): the whole is judged too, the
# CPU time summed over every pair timed on both, a finding above
# COST_WHOLE times the reference's, and so the sum of each kind of run
# (the first solves, the twins, the runs from the defaults): a build
# dearer on one kind alone hides in the whole. A sum is judged where
# either side reaches COST_WHOLE_FLOOR: below it the sum is a few small
# solves, whose ratio is start-up and load as a single pair's is (one
# PROPS_FLASH2 solve of 0.05 s timed against the same driver came out at
# 0.5 to 2.3 times on a loaded machine, 4 of 32 over COST_WHOLE).
COST_WHOLE = 1.5
COST_WHOLE_FLOOR = 1.0
# A kind of run's sum is judged over this many pairs or more: one or two
# are a state's own, judged as such (timed again) above.
COST_KIND_PAIRS = 3
# A sum is the dear solves': a driver dearer on half its commands, or on
# its small solves alone, hides there (3 times dearer on every other
# command summed to 1.52 over 150 states). Each kind is judged by its
# typical pair too, the geometric mean of the ratios of its pairs (each
# side over COST_TYPICAL_FLOOR), a finding over COST_WHOLE: start-up and
# load move a small pair's ratio either way, a mean of many barely. A kind
# over the line is timed again, every pair, and judged by each side's
# least time before it is a finding.
COST_TYPICAL_FLOOR = 1e-3


def cost_against_reference(state, result, role="first solves"):
    """A finding where the solve cost over COST_FINDING times what the
    reference's run of the same command did, at each build's least of
    COST_RETIMES + 1 runs, where that run is a yardstick (a_yardstick).
    Where both runs answered, their CPU times are kept (`cpu_pair`, with
    the kind of run, `role`, and both command lines, `cost_args`) and,
    where either reached COST_FLOOR, the ratio (`cost`, inf where the
    reference took none), for the report."""
    theirs = compared_on_reference(result) if result else None
    if not (answered(result) and answered(theirs)) or None in (result["out"].get("cpu"), theirs["out"].get("cpu")):
        return []
    result["cost_role"], result["cost_args"] = role, (result.get("args"), theirs.get("args"))
    mine, its = result["cpu_pair"] = result["out"]["cpu"], theirs["out"]["cpu"]
    if max(mine, its) < COST_FLOOR:
        return []
    if mine > COST_FINDING * its:
        mine, its = result["cpu_pair"] = least_cpu(*result["cost_args"], (mine, its))
        if max(mine, its) < COST_FLOOR:
            return []
    ratio = result["cost"] = mine / its if its > 0 else math.inf
    if ratio > COST_FINDING and a_yardstick(state, result, theirs):
        where = "" if role == "first solves" else "%s, " % ROLE_WORDS.get(role, role)
        where += "" if converged(result) else "failing as the reference does, "
        return ["cost: %s%.3g times the reference's CPU time (%.3g s against %.3g s, the least of %d runs each)"
                % (where, ratio, mine, its, COST_RETIMES + 1)]
    return []


def a_yardstick(state, result, theirs):
    """Whether the reference's run tells what this one should cost: an
    answer the data hold (not one that converges only past a bound that
    this build's failure names: past_bounds), or a failure beside this
    build's own, the two builds giving up on the same command. One that
    gives up where this build converges is no yardstick, nor an answer
    the data refute."""
    if not converged(result) and not converged(theirs):
        return True
    return holds(state, theirs) and not past_bounds(state, result, theirs)


# A kind of run as a finding names it.
ROLE_WORDS = {"twins": "the twin", "from the defaults": "from the defaults", "without the sensor": "without the sensor"}


def least_cpu(mine_args, its_args, first):
    """Each build's least CPU time over its first run (`first`, this
    build's and the reference's) and COST_RETIMES more, the reference
    first each round; a run that gives no time is left out."""
    mine, its = [first[0]], [first[1]]
    for _ in range(COST_RETIMES):
        its.append(run(its_args)[0].get("cpu"))
        mine.append(run(mine_args)[0].get("cpu"))
    return min(t for t in mine if t is not None), min(t for t in its if t is not None)


def timed_runs(results):
    """(state, run) of every run timed against the reference's: each solve,
    and the run from the defaults made for it."""
    return [(state, r) for state, solves in results for s in solves for r in (s, s.get("defaults"))
            if r and "cpu_pair" in r]


def print_cost(results, replay):
    """The runs timed against the reference, by size, and by class (model
    and size) those over COST_FINDING times its CPU time: their count, the
    worst ratio and its replay line; the sums in all and by kind of run."""
    timed = timed_runs(results)
    costly = [(state, s) for state, s in timed if "cost" in s]
    over = [(state, s) for state, s in costly if s["cost"] > COST_FINDING]
    print("\nthe cost against the reference (CPU time, user + system): %d solve(s) timed on both, %d where either "
          "took %g s or more, %d over %g times the reference's (a finding where it converged; each build's least "
          "of %d runs)" % (len(timed), len(costly), COST_FLOOR, len(over), COST_FINDING, COST_RETIMES + 1))
    print("  by size: timed, either %g s or more, over %g times, worst ratio" % (COST_FLOOR, COST_FINDING))
    for _, label in SIZE_CLASSES:
        ratios = [s["cost"] for state, s in costly if size_class(state) == label]
        print("  %-44s %6d %6d %6d %8s" % (label, sum(size_class(st) == label for st, _ in timed), len(ratios),
                                           sum(r > COST_FINDING for r in ratios),
                                           "%.3g" % max(ratios) if ratios else "-"))
    classes = collections.defaultdict(list)
    for state, s in over:
        classes["%s, %s" % (state["model"], size_class(state))].append((s["cost"], state, s))
    for key in sorted(classes):
        ratio, state, s = max(classes[key], key=lambda c: c[0])
        print("  over %g times: %-44s %d, worst %.3g (%.3g s against %.3g s, %s)"
              % (COST_FINDING, key, len(classes[key]), ratio, *s["cpu_pair"], s["cost_role"]))
        print("    replay: %s --case %d" % (replay, state["seed"]))
    return "\n".join(cost_by_kind([s for _, s in timed])) or None


def cost_by_kind(timed):
    """The report's lines of the runs `timed` against the reference (each
    with its `cpu_pair` and `cost_role`): in all, by kind of run, and the
    failures (this build's runs that did not converge) of every kind; the
    sentence of each judged over the line."""
    failures = [r for r in timed if not r["out"].get("converged")]
    groups = [(None, timed)] + [(role, [r for r in timed if r["cost_role"] == role])
                                for role in sorted({r["cost_role"] for r in timed})] + [("failures", failures)]
    return [sentence for role, runs in groups if runs or role == "failures"
            for sentence in [cost_in_all(runs, role, judged=role is None or len(runs) >= COST_KIND_PAIRS)]
            if sentence]


def typical_ratio(pairs):
    """The geometric mean of the ratios of the (this build's, the
    reference's) `pairs` whose times both reach COST_TYPICAL_FLOOR, and
    their count."""
    logs = [math.log(m / i) for m, i in pairs if min(m, i) >= COST_TYPICAL_FLOOR]
    return (math.exp(sum(logs) / len(logs)) if logs else 1.0), len(logs)


def cost_in_all(runs, role=None, judged=True):
    """The report's line of the CPU time of the timed `runs` (of the kind
    of run `role`, or all), summed and by its typical pair, and the
    sentence, or None, where it is `judged` (of COST_KIND_PAIRS runs or
    more for a kind) and over COST_WHOLE times the reference's: the sum
    where either reaches COST_WHOLE_FLOOR, the typical pair of
    COST_KIND_PAIRS or more where it stays over once every pair is timed
    again."""
    mine, its, ratio, why_not = summed(runs, judged)
    typical, typed = typical_ratio([r["cpu_pair"] for r in runs])
    if judged and typed >= COST_KIND_PAIRS and typical > COST_WHOLE:
        for r in runs:
            if not r.get("retimed"):
                r["retimed"] = True
                r["cpu_pair"] = least_cpu(*r["cost_args"], r["cpu_pair"])
        mine, its, ratio, why_not = summed(runs, judged)
        typical, typed = typical_ratio([r["cpu_pair"] for r in runs])
    what = "the %d solve(s) timed on both" % len(runs) + (", %s" % role if role else "")
    print("  %s: %.3g s against %.3g s over %s, %.3g times the reference's, the typical pair %.3g times (over %g "
          "times: a finding%s)" % ("in all" if role is None else "of which", mine, its, what, ratio, typical,
                                   COST_WHOLE, why_not))
    if not judged:
        return None
    if ratio > COST_WHOLE and not why_not:
        return ("this build took %.3g times the reference's CPU time over %s (%.3g s against %.3g s), over %g times"
                % (ratio, what, mine, its, COST_WHOLE))
    if typed >= COST_KIND_PAIRS and typical > COST_WHOLE:
        return ("this build's typical solve took %.3g times the reference's CPU time over %s (the geometric mean of "
                "%d pairs' ratios, each build's least of %d runs), over %g times"
                % (typical, what, typed, COST_RETIMES + 1, COST_WHOLE))
    return None


def summed(runs, judged):
    """This build's and the reference's CPU time summed over `runs`, their
    ratio, and why the sum is not judged ("" where it is)."""
    mine, its = sum(r["cpu_pair"][0] for r in runs), sum(r["cpu_pair"][1] for r in runs)
    ratio = mine / its if its > 0 else (math.inf if mine > 0 else 1.0)
    why_not = ("" if judged else "; not judged below %d solves" % COST_KIND_PAIRS) or \
        ("" if max(mine, its) >= COST_WHOLE_FLOOR else "; not judged below %g s" % COST_WHOLE_FLOOR)
    return mine, its, ratio, why_not
