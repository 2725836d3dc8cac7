"""The cost of a solve against the reference build's: each pair's CPU time,
a finding where one solve costs far more, and the report's lines."""
import collections
import math

from sweep_states import SIZE_CLASSES, size_class
from sweep_runs import answered, compared_on_reference
from sweep_compare import holds, past_bounds


# The cost of a solve against the reference's: each run's own CPU time
# (user and system, of the driver and every process it waited for), read
# where both runs answered and either took COST_FLOOR or more, below which
# start-up and the machine's load make the ratio noise. Over COST_REPORTED
# times the reference it is reported; over COST_FINDING times, where the
# reference's answer converged, it is a finding (one that gives up cheaper
# is no yardstick, nor one whose answer the data refute, nor one that
# converges only past a bound that this build's failure names: past_bounds).
COST_FLOOR = 0.2
COST_REPORTED, COST_FINDING = 3.0, 5.0
# A slowdown of every solve alike is no single state's finding, and a
# loaded machine takes each ratio down toward 1 (a second more of every
# solve is 3.4 times a small solve's 0.4 s): the whole is judged too, the
# CPU time summed over every pair timed on both, a finding above
# COST_WHOLE times the reference's. It is judged where either sum reaches
# COST_WHOLE_FLOOR: below it the sum is a few small solves, whose ratio is
# start-up and load as a single pair's is (one PROPS_FLASH2 solve of
# 0.05 s timed against the same driver came out at 0.5 to 2.3 times on a
# loaded machine, 4 of 32 over COST_WHOLE).
COST_WHOLE = 1.5
COST_WHOLE_FLOOR = 1.0


def cost_against_reference(state, result):
    """A finding where the solve cost over COST_FINDING times what the
    reference's converged solve of the same command did. Where both runs
    answered, their CPU times are kept (`cpu_pair`) and, where either
    reached COST_FLOOR, the ratio (`cost`, inf where the reference took
    none), for the report."""
    theirs = compared_on_reference(result)
    if not (answered(result) and answered(theirs)) or None in (result["out"].get("cpu"), theirs["out"].get("cpu")):
        return []
    mine, its = result["cpu_pair"] = result["out"]["cpu"], theirs["out"]["cpu"]
    if max(mine, its) < COST_FLOOR:
        return []
    ratio = result["cost"] = mine / its if its > 0 else math.inf
    if ratio > COST_FINDING and holds(state, theirs) and not past_bounds(state, result, theirs):
        return ["cost: %.3g times the reference's CPU time (%.3g s against %.3g s)" % (ratio, mine, its)]
    return []


def print_cost(results, replay):
    """The solves timed against the reference, by size, and by class (model
    and size) those over COST_REPORTED times its CPU time: their count, the
    worst ratio and its replay line."""
    timed = [(state, s) for state, solves in results for s in solves if "cpu_pair" in s]
    costly = [(state, s) for state, s in timed if "cost" in s]
    over = [(state, s) for state, s in costly if s["cost"] > COST_REPORTED]
    print("\nthe cost against the reference (CPU time, user + system): %d solve(s) timed on both, %d where either "
          "took %g s or more, %d over %g times the reference's (over %g times where it converged: a finding)"
          % (len(timed), len(costly), COST_FLOOR, len(over), COST_REPORTED, COST_FINDING))
    print("  by size: timed, either %g s or more, over %g times, worst ratio" % (COST_FLOOR, COST_REPORTED))
    for _, label in SIZE_CLASSES:
        ratios = [s["cost"] for state, s in costly if size_class(state) == label]
        print("  %-44s %6d %6d %6d %8s" % (label, sum(size_class(st) == label for st, _ in timed), len(ratios),
                                           sum(r > COST_REPORTED for r in ratios),
                                           "%.3g" % max(ratios) if ratios else "-"))
    classes = collections.defaultdict(list)
    for state, s in over:
        classes["%s, %s" % (state["model"], size_class(state))].append((s["cost"], state, s))
    for key in sorted(classes):
        ratio, state, s = max(classes[key], key=lambda c: c[0])
        print("  over %g times: %-44s %d, worst %.3g (%.3g s against %.3g s)"
              % (COST_REPORTED, key, len(classes[key]), ratio, *s["cpu_pair"]))
        print("    replay: %s --case %d" % (replay, state["seed"]))
    return cost_in_all([s["cpu_pair"] for _, s in timed])


def cost_in_all(pairs):
    """The report's line of the CPU time summed over the (this build's, the
    reference's) `pairs`, and the sentence, or None, where the sum is over
    COST_WHOLE times the reference's and either reaches COST_WHOLE_FLOOR."""
    mine, its = sum(p[0] for p in pairs), sum(p[1] for p in pairs)
    ratio = mine / its if its > 0 else (math.inf if mine > 0 else 1.0)
    judged = max(mine, its) >= COST_WHOLE_FLOOR
    print("  in all: %.3g s against %.3g s over the %d solve(s) timed on both, %.3g times the reference's "
          "(over %g times: a finding%s)" % (mine, its, len(pairs), ratio, COST_WHOLE,
                                            "" if judged else "; not judged below %g s" % COST_WHOLE_FLOOR))
    if ratio <= COST_WHOLE or not judged:
        return None
    return ("this build took %.3g times the reference's CPU time over the %d solve(s) timed on both (%.3g s against "
            "%.3g s), over %g times" % (ratio, len(pairs), mine, its, COST_WHOLE))
