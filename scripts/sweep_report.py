"""The physics sweep's report: its counts by class, the solves made again,
each failing solve with its replay line, and what fails the sweep."""
import collections
import shlex

import driver_run
from sweep_states import feed_class, size_class
from sweep_runs import BROKEN, answered, broke, converged, reason_of, refused
from sweep_cost import print_cost


def finding_key(model, finding):
    """kind:model:detail, what a --tolerate names by a prefix."""
    return "%s:%s:%s" % (kind_of(finding), model, finding.split(":", 1)[1].strip())


def tolerates(tolerated, model, finding):
    return any(finding_key(model, finding).startswith(t) for t in tolerated)


def kind_of(finding):
    return finding.split(":", 1)[0]


def sensor_key(s):
    return "on" if s["sensor"] else "off: the state again without it" if s.get("is_alone") else "off"


def tally(results):
    """Counts by class, findings by kind and model, non-convergence by reason,
    the sensor's entries, and the solves with findings."""
    classes = {axis: collections.defaultdict(collections.Counter)
               for axis in ("model", "size", "basis", "composition basis and size", "property mode", "sensor")}
    kinds = {"model": collections.Counter(), "size": collections.Counter(), "feed": collections.Counter()}
    reasons, failing = collections.Counter(), []
    entries = collections.defaultdict(collections.Counter)
    for state, solves in results:
        for s in solves:
            ok = converged(s)
            keys = (state["model"], size_class(state), s["basis"] or "(one phase)", feed_class(state), s["mode"],
                    sensor_key(s))
            for axis, key in zip(classes, keys):
                classes[axis][key]["solves"] += 1
                classes[axis][key]["converged"] += ok
            for entry in (s["sensor"] or {}).get("entries", []):
                entries[entry]["solves"] += 1
                entries[entry]["converged"] += ok
                entries[entry]["values checked"] += s.get("sensor_checked", {}).get(entry, 0)
                entries[entry]["departures"] += any(f.endswith("(%s)" % entry) for f in s["findings"])
            found = list(s["findings"])
            if not ok and answered(s):
                reason = reason_of(s["out"]) or "no reason"
                if s.get("reference_loses"):
                    reasons[(state["model"], "lost, the reference converges: " + reason)] += 1
                    found.append("lost against the reference: " + reason)
                elif s.get("start_loses"):
                    reasons[(state["model"], "start loses, the defaults converge: " + reason)] += 1
                    found.append("start loses a state: " + reason)
                elif s.get("sensor_breaks"):
                    reasons[(state["model"], "sensor on, alone converges: " + reason)] += 1
                    found.append("sensor breaks solve: " + reason)
                elif s.get("past_bounds"):
                    why = s.get("past_bounds_as") or "as the other run's answer is"
                    reasons[(state["model"], "past its bounds, %s: %s" % (why, reason))] += 1
                elif s.get("ill_posed"):
                    reasons[(state["model"], "ill-posed: %s (%s)" % (s["ill_posed_as"], reason))] += 1
                else:
                    reasons[(state["model"], reason)] += 1
                    found.append("nonconvergence: " + reason)
            for kind in {kind_of(f) for f in found}:
                kinds["model"][(kind, state["model"])] += 1
                kinds["size"][(kind, size_class(state))] += 1
                kinds["feed"][(kind, feed_class(state))] += 1
            if found:
                failing.append((state, s, found))
    return classes, kinds, reasons, failing, entries


def print_failure(state, s, found, hard, replay):
    print("\n%s seed %d: %s" % ("FAIL" if hard else "tolerated", state["seed"], "; ".join(found)))
    if state["large"]:
        print("  size: %s, T %g C, composition basis %s" % (size_class(state), state["T"], state["comp_basis"] or "Z"))
    if s["out"].get("error"):
        print("  error: " + s["out"]["error"].splitlines()[0][:300])
    unsolved = [f for f in hard if kind_of(f) in ("nonconvergence", "sensor breaks solve")]
    if unsolved:
        print("  class: " + finding_key(state["model"], unsolved[0]))
    print("  replay: %s --case %d" % (replay, state["seed"]))
    print("  " + " ".join(shlex.quote(a) for a in s["args"][:-1]))
    for r in s.get("broken", []):
        if r is not s:
            print("  %s: %s" % (broke(r), " ".join(shlex.quote(a) for a in r["args"][:-1])))
    if s.get("beside"):
        print("  compared with: " + " ".join(shlex.quote(a) for a in s["beside"][:-1]))
    if s.get("refuted_beside"):
        print("  beside it, an answer the data refute (%s): %s" % (
            s["refuted_as"], " ".join(shlex.quote(a) for a in s["refuted_beside"]["args"][:-1])))


def made_again(results, key):
    """The solves made again under `key`, the failures among them, and how
    each pair ended: (this solve converged, the other converged)."""
    again = [s for _, solves in results for s in solves if s.get(key)]
    failures = sum(not converged(s) for s in again)
    pairs = collections.Counter((converged(s), converged(s[key])) for s in again
                                if answered(s) and answered(s[key]))
    pairs["slow"] = sum(bool(s.get("reference_slow")) for s in again) if key == "on_reference" else 0
    pairs["broken"] = sum(bool(broke(s) or broke(s[key])) for s in again) - pairs["slow"]
    pairs["no answer"] = sum(bool(s.get("ill_posed")) and converged(s[key]) for s in again)
    pairs["past bounds"] = sum(bool(s.get("past_bounds")) and converged(s[key]) for s in again)
    pairs["refuted"] = sum(s.get("refuted_beside") is s[key] for s in again)
    return again, failures, pairs


def no_answer_count(count):
    """The report's words for the states the other run converged that have
    no answer on their basis (ill_posed), or none within their bounds
    (past_bounds): none of them is lost."""
    words = ", %d of them without an answer on their basis" % count["no answer"] if count["no answer"] else ""
    if count["past bounds"]:
        words += (", %d of them answered only past their bounds, which this build's failure names"
                  % count["past bounds"])
    if count["refuted"]:
        words += ", %d of them answered wrong, the data refuting the answer" % count["refuted"]
    return words


def broken_count(count):
    """The report's words for the pairs a broken run left without a verdict,
    and for the states without an answer the reference took past the time
    limit to give up on (slow_reference_aside)."""
    words = ", broken %d (a finding each)" % count["broken"] if count["broken"] else ""
    if count["slow"]:
        words += (", out of time %d (states without an answer on their basis, which this build gave up on "
                  "in time: not findings)" % count["slow"])
    return words


def print_start(results):
    """The solves made again from the defaults, and what the two starts gave."""
    again, failures, count = made_again(results, "defaults")
    print("\nthe start: %d solve(s) again from the defaults (%d of them failures); both converge %d, "
          "only the normal solve %d, only the defaults %d (start loses a state%s), neither %d%s"
          % (len(again), failures, count[(True, True)], count[(True, False)], count[(False, True)],
             no_answer_count(count), count[(False, False)], broken_count(count)))


def print_reference(results, reference):
    """The solves made again with the reference driver, what the two builds
    gave, how each of the reference's runs ended and the commands it
    refused; a sentence where it converged none of what this build did."""
    again, failures, count = made_again(results, "on_reference")
    refusals = collections.Counter((s["on_reference"]["out"].get("error") or "no message").splitlines()[0][:200]
                                   for s in again if refused(s["on_reference"]))
    print("\nthe reference: %d solve(s) again with %s (%d of them failures); both converge %d, "
          "only this build %d, only the reference %d (lost against the reference%s), neither %d, "
          "not compared %d (the reference refused the command)%s"
          % (len(again), reference, failures, count[(True, True)], count[(True, False)],
             count[(False, True)], no_answer_count(count), count[(False, False)], sum(refusals.values()),
             broken_count(count)))
    pairs = [(s, s["on_reference"]) for s in again]
    print("  " + endings(pairs))
    for message, n in refusals.most_common(3):
        print("  refused %d: %s" % (n, message))
    return converges_none("the reference", reference, pairs)


def print_reference_wrong(results, replay):
    """The solves where both builds converged and differ, the data holding
    this build's answer and refuting the reference's: each with what the
    data say, its replay line and the reference's command. Not findings:
    the reference build's wrong answer is not this build's."""
    wrong = [(state, s) for state, solves in results for s in solves if s.get("reference_wrong")]
    print("\nthe reference build is wrong: %d solve(s) where both converge and differ, the data holding this "
          "build's answer and refuting the reference's (not findings)" % len(wrong))
    for state, s in wrong:
        print("  seed %d: %s" % (state["seed"], s["reference_wrong"]))
        print("    replay: %s --case %d" % (replay, state["seed"]))
        print("    the reference: " + " ".join(shlex.quote(a) for a in s["on_reference"]["args"][:-1]))


def ending(result):
    """How a run ended: the class it broke by, refused, converged, or not
    converged with its reason."""
    if broke(result):
        return broke(result)
    if result["out"].get("refusal"):
        return "refused"
    return "converged" if converged(result) else "not converged (%s)" % (
        reason_of(result["out"]) or "no reason")


def endings(pairs):
    """What the reference ran, of (this build's run, the reference's run)
    pairs, and how each run ended, by count."""
    ends = collections.Counter(ending(theirs) for _, theirs in pairs)
    return "its runs: %d, this build converging %d of them; ended: %s" % (
        len(pairs), sum(converged(ours) for ours, _ in pairs),
        ", ".join("%s %d" % kv for kv in sorted(ends.items())) or "none")


def converges_none(name, path, pairs):
    """The sentence, or None, for a reference that converged none of the
    runs, of (this build's run, the reference's run) pairs, that this build
    converged: a reference that answers nothing compares nothing."""
    ours = [theirs for mine, theirs in pairs if converged(mine)]
    if not ours or any(converged(r) for r in ours):
        return None
    return "%s (%s) converged none of the %d solve(s) this build converged" % (name, path, len(ours))


def print_uncompared(results):
    """The converged solves the reference split gives no verdict on, and
    those it compares by the sum of two phases' fractions alone."""
    solves = [s for _, ss in results for s in ss]
    print("\nthe reference split: none found for %d converged solve(s) (not compared); %d compared by the sum of "
          "two phases' fractions (phases the data, or the models' smoothing near a boiling point, cannot tell apart)"
          % (sum(bool(s.get("uncompared")) for s in solves), sum(bool(s.get("alike")) for s in solves)))


def report(results, tolerated, replay, reference=None, modelhost=None, tolerated_large=(), strays=None):
    classes, kinds, reasons, failing, entries = tally(results)
    total = sum(c["solves"] for c in classes["model"].values())
    conv = sum(c["converged"] for c in classes["model"].values())
    print("physics sweep: %d solve(s) of %d state(s), %d converged (%.2f %%)"
          % (total, len(results), conv, 100.0 * conv / max(1, total)))
    # The share both ways: a vapour-fraction basis on a one-phase state asks
    # for a state that does not exist, so a failure there is no shortfall.
    posed = total - sum(n for (_, reason), n in reasons.items() if reason.startswith("ill-posed"))
    print("  without the %d ill-posed solve(s) (no state exists, or none its equations determine): %d of %d converged (%.2f %%)"
          % (total - posed, conv, posed, 100.0 * conv / max(1, posed)))
    for axis, table in classes.items():
        print("\nby %s: solves, converged" % axis)
        for name in sorted(table):
            print("  %-44s %6d %6d" % (name, table[name]["solves"], table[name]["converged"]))
    streams = [st for st, _ in results if st["model"].startswith("ORVALEN:")]
    print("\nthe sensor: on in %d of %d stream state(s); by PROPERTYLIST entry: solves, converged, "
          "values checked, solves departing" % (sum(bool(st["sensor"]) for st in streams), len(streams)))
    for entry in sorted(entries):
        e = entries[entry]
        print("  %-36s %6d %6d %6d %6d" % (entry, e["solves"], e["converged"], e["values checked"], e["departures"]))
    print_start(results)
    fruitless = print_reference(results, reference) if reference else None
    if reference:
        print_reference_wrong(results, replay)
    slower = print_cost(results, replay) if reference else None
    print_uncompared(results)
    for axis in ("model", "size", "feed"):
        print("\nsolves with findings, by kind and %s:" % axis.replace("feed", "composition basis and size"))
        for (kind, key), n in sorted(kinds[axis].items()):
            print("  %-26s %-44s %5d" % (kind, key, n))
    print("\nnon-convergence by model and reason:")
    for (model, reason), n in sorted(reasons.items()):
        print("  %-34s %-40s %5d" % (model, reason, n))
    blocking = 0
    for state, s, found in failing:
        # A driver that breaks is never tolerated; a large state's finding
        # also by the prefixes named for the large states alone.
        named = list(tolerated) + (list(tolerated_large) if state["large"] else [])
        hard = [f for f in found if kind_of(f) in BROKEN or not tolerates(named, state["model"], f)]
        blocking += bool(hard)
        print_failure(state, s, found, hard, replay)
    print("\n%d failing solve(s), %d not tolerated" % (len(failing), blocking))
    runs = runs_by_driver(results)
    silent = unanswered([("the driver under test", modelhost, runs["driver"]),
                         ("the reference", reference, runs["reference"])])
    silent += [s for s in (fruitless, slower, strays) if s]
    for sentence in silent:
        print(sentence)
    return 1 if blocking or silent else 0


def runs_by_driver(results):
    """Every run the sweep made, by driver: "driver" (the one under test) or "reference"."""
    runs = collections.defaultdict(list)
    for _, solves in results:
        for s in solves:
            runs["driver"] += [s] + [s[k] for k in ("defaults", "other_mode") if s.get(k)]
            runs["reference"] += [r for r in (s.get("on_reference"), (s.get("defaults") or {}).get("on_reference")) if r]
    return runs


def unanswered(drivers):
    """A sentence for each driver, of (name, path, its runs), that answered none of its runs."""
    return [none_answered(name, path, runs) for name, path, runs in drivers
            if runs and not any(answered(r) for r in runs)]


def strays_sentence():
    """The sentence, or None, for the processes of no run still running
    when the sweep's runs have all ended (a run's child that shed its tag),
    each killed."""
    count = driver_run.strays_at_end()
    return ("%d process(es) of no run still running after every run ended, killed" % count) if count else None


def none_answered(name, path, runs):
    """The sentence for a driver that gave its JSON answer to none of its runs."""
    ends = collections.Counter(broke(r) or "refused" for r in runs)
    return "%s (%s) answered none of its %d run(s): %s" % (
        name, path, len(runs), ", ".join("%s %d" % kv for kv in sorted(ends.items())))
