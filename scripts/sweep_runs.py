"""The physics sweep's runs: the modelhost command of a state, one run of it
read strictly (a run that breaks named by its class), the solves made
again (from the defaults, with the reference, without the sensor, the
twin) and the class of a failure."""
import re
import signal

import driver_answer
import driver_run
from sweep_states import (COMP_BASES, FEED_TOTAL, MOLE_FLOW, PHASE_MODELS, SENSOR, TP_BASES, feed_on_basis, flash_of,
                          mole_fractions, other_mode)


# The driver's exit status for input it refuses: an older reference refuses
# an option or member it does not know, and gives no verdict on the state.
BAD_INPUT = 2


def fmt(v):
    return repr(float(v))


def command(modelhost, model, names, z, basis, mode, fixes, sensor=None, feed=(MOLE_FLOW, None)):
    """The modelhost command line; fixes maps T, P, H or VF to its value;
    sensor, when given, switches the stream's sensor on; feed is the
    stream's composition basis and the standard volumes by name."""
    stream = model.startswith("ORVALEN:")
    args = [modelhost, "solve", "ORVALEN" if stream else model, "--components", ",".join(names)]
    if stream:
        args += ["--set", "VALIDPHASES=" + model.split(":", 1)[1], "--set", "GLOBALPROPMODE=" + mode,
                 "--set", "FLASHBASIS=" + basis]
        if "VF" in fixes:
            args += ["--set", "FEEDSPEC=" + ("PV" if "P" in fixes else "TV")]
        for name, value in fixes.items():
            args += ["--fix", "%s=%s" % ("VFR" if name == "VF" else name, fmt(value))]
        comp_basis, volumes = feed
        member = COMP_BASES[comp_basis][0]
        if comp_basis != MOLE_FLOW:
            args += ["--set", "COMPBASIS=" + comp_basis]
        given = feed_on_basis(names, z, comp_basis, volumes)
        args += ["--fix", "FR=%g" % FEED_TOTAL]
        args += sum((["--fix", "%s(%s)=%s" % (member, nm, fmt(g))] for nm, g in zip(names, given)), [])
        if comp_basis.startswith("StdVol"):
            args += sum((["--fix", "VLSTDC(%s)=%s" % (nm, fmt(volumes[nm]))] for nm in names), [])
        if sensor:
            args += ["--set", "SENSORACTIVE=Yes", "--set", SENSOR + "PROPERTYLIST=" + ",".join(sensor["entries"]),
                     "--fix", SENSOR + "PROPLVOLPCDIST=" + fmt(sensor["pct"]),
                     "--fix", SENSOR + "PROPPRESSURE=" + fmt(sensor["pressure"])]
    else:
        args += ["--set", "PROPMODE=" + mode] + (["--set", "FLASHBASIS=" + basis] if basis else [])
        if "H" in fixes and basis in TP_BASES:  # the enthalpy in place of T on a basis that fixes both
            args += ["--set", "T.SPEC=FREE"]
        for name, value in fixes.items():
            args += ["--fix", "%s=%s" % (name, fmt(value))]
        feed = PHASE_MODELS[model][1] if model in PHASE_MODELS else None
        given = next(iter(feed.values()))[1] if feed else "Z"
        args += sum((["--fix", "%s(%s)=%s" % (given, nm, fmt(v))] for nm, v in zip(names, z)), [])
    return args + ["--json"]


# The time a run may take (--timeout), seconds: a few times the slowest
# ordinary solve (measured at about 1 s), so that only a run that hangs meets it.
TIMEOUT = 10.0


# What a run that breaks is named by in the report, each a finding of its
# own: killed by a signal or a sanitizer, out of time, a process of its own
# left running after it ended, nothing on standard output, output that is
# not the driver's JSON or that reads two ways or against its own verdict
# (driver_answer.py), a converged answer without values. A refusal
# (BAD_INPUT, a line on standard error, no output) is the driver's own
# answer to a command it does not take.
BROKEN = ("crash", "hang", "orphan", "silent", "not the driver's JSON", "duplicate", "name not a string", "record",
          "iterations", "residual", "converged without values", "not finite", "exit status", "value missing",
          "not the state given")


def run(args):
    """The driver's answer to `args` and its values by name, with the run's
    CPU time (`cpu`, seconds). A run that does not answer carries `broken`,
    its class and what it came to, or `refusal`; neither converged."""
    ran = driver_run.run(args, TIMEOUT)
    out, values = answer_of_run(ran, args)
    out["cpu"] = ran["cpu"]
    return out, values


def answer_of_run(ran, args):
    """The answer and values run() gives for the run `ran` of `args`."""
    status, stdout, stderr = ran["status"], ran["stdout"], ran["stderr"]
    if ran["failed"]:
        cls = "hang" if status is None and not ran["failed"].startswith("not started") else "silent"
        return dict(converged=False, error=ran["failed"], status=None, broken=(cls, ran["failed"])), {}
    out, values, broken = answer_of(status, stdout, stderr, args)
    if not broken and ran["left"]:
        broken = ("orphan", "exit %d, %d process(es) of its own still running after it ended, killed"
                  % (status, ran["left"]))
    if broken:
        return dict(converged=False, error=broken[1], status=status, broken=broken), {}
    if out is None:
        return dict(converged=False, error=stderr.strip(), status=status, refusal=True), {}
    out["status"] = status
    if not out.get("converged"):
        out["error"] = out.get("error") or stderr.strip()
    return out, values


def answer_of(status, stdout, stderr, args):
    """(the driver's JSON, its values by name, None), (None, {}, None) for a
    refusal, or (None, {}, (class, what the run came to)) for a run that
    breaks, the answer read strictly (driver_answer.py). The values the
    command `args` fixed must read back as given."""
    sanitizer = re.search(r"ERROR: \w+Sanitizer.*|^.*: runtime error: .*", stderr, re.M)
    if status < 0:
        return None, {}, ("crash", "killed by %s" % signal_name(-status))
    if sanitizer:
        return None, {}, ("crash", "exit %d, %s" % (status, sanitizer.group(0)[:200]))
    if not stdout.strip():
        if status == BAD_INPUT and stderr.strip():
            return None, {}, None
        return None, {}, ("silent", "no output, exit %d" % status)
    try:
        out = driver_answer.parse(stdout)
        broken = verdict_broken(out, status, fixes_of(args))
        if not broken:
            driver_answer.check_verdict(out, args)
    except driver_answer.Broken as e:
        broken = (e.cls, "exit %d, %s" % (status, e.detail))
    return (None, {}, broken) if broken else (out, out["values"], None)


# The exit status of each verdict: 0 converged, 1 not.
VERDICT_STATUS = {True: 0, False: 1}


def verdict_broken(out, status, fixes):
    """What breaks a verdict in the driver's JSON: an exit status that is
    not the verdict's, a converged answer whose fixed values are not those
    given."""
    if status != VERDICT_STATUS[out["converged"]]:
        return ("exit status", "exit %d with converged %s" % (status, str(out["converged"]).lower()))
    if not out["converged"]:
        return None
    for name, given in fixes.items():
        got = out["fixed"].get(name)
        if got is None:
            return ("value missing", "%s, fixed at %r, not among the fixed values" % (name, given))
        if got != given:
            return ("not the state given", "%s = %r, given %r" % (name, got, given))
    return None


def fixes_of(args):
    """The state and feed a command line fixes, by name: the top object's
    members (a sensor's, fixed while its list needs none, are in no equation
    and not among an answer's fixed values)."""
    fixed = {}
    for option, value in zip(args, args[1:]):
        name, _, text = value.partition("=")
        if option == "--fix" and "." not in name:
            fixed[name] = float(text)
    return fixed


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "signal %d" % number


def broke(result):
    """The class of a run that broke, or None."""
    broken = result and result["out"].get("broken")
    return broken[0] if broken else None


def answered(result):
    """Whether the run gave the driver's JSON answer."""
    return bool(result) and not broke(result) and not result["out"].get("refusal")


def solve(modelhost, state, names, z, basis, mode, fixes, sensor=None):
    feed = (state["comp_basis"], state["volumes"])
    args = command(modelhost, state["model"], names, z, basis, mode, fixes, sensor, feed)
    # The mole fractions the command gives: a sub-model's as written, the
    # stream's as the numbers on its basis make them.
    zn = mole_fractions(names, feed_on_basis(names, z, *feed), *feed) if state["comp_basis"] else list(z)
    return solved(state, args, dict(names=names, z=z, zn=zn, basis=basis, mode=mode, fixes=fixes, sensor=sensor))


def solved(state, args, given):
    """The solve of `args` with what it was `given` (names, z, basis, mode,
    fixes, sensor); a fixed value is part of the answer."""
    out, values = holding(*run(args), needed_values(state, given["names"]))
    for k, v in given["fixes"].items():
        values.setdefault("VFR" if k == "VF" and state["model"].startswith("ORVALEN:") else k, v)
    return dict(given, args=args, out=out, values=values)


def holding(out, values, needed):
    """The run's answer and values where a converged answer holds every
    value in `needed` (among its unknowns or fixed values); a run that
    breaks as `value missing` where it does not."""
    held = set(values) | set(out.get("fixed", ()))
    gone = [n for n in needed if n not in held] if out.get("converged") else []
    if not gone:
        return out, values
    what = "exit %d, converged without %s" % (out["status"], ", ".join(gone[:3]) + (" ..." if gone[3:] else ""))
    return dict(converged=False, error=what, status=out["status"], broken=("value missing", what)), {}


def needed_values(state, names):
    """What the checks of a converged answer read: the enthalpy, each
    phase's fraction and composition (not the composition a one-phase
    sub-model is given), the feed's molar weight where the model has one."""
    _, names_of = flash_of(state["model"])
    needed = ["H"] + (["MW"] if state["model"] in PHASE_MODELS or state["model"].startswith("ORVALEN:") else [])
    for frac_name, comp_name in names_of.values():
        needed += [frac_name] if frac_name else []
        if state["model"] not in PHASE_MODELS:
            needed += ["%s(%s)" % (comp_name, n) for n in names]
    return needed


def from_defaults(state, result):
    """The same solve from the model's defaults only, not the flashes' split."""
    return solved(state, result["args"][:-1] + ["--start", "defaults", "--json"], result)


def on_reference(reference, state, result):
    """The same solve with the reference driver."""
    return solved(state, [reference] + result["args"][1:], result)


def refused(result):
    """Whether the driver refused the command, giving no verdict."""
    return not broke(result) and result["out"].get("status") == BAD_INPUT


def compared_on_reference(result):
    """The reference driver's solve of `result`, where it made one and did
    not refuse the command."""
    theirs = result.get("on_reference")
    return None if theirs is None or refused(theirs) else theirs


def converged(result):
    return bool(result and result["out"].get("converged"))


def alone(modelhost, state, result):
    """The same solve with the sensor off."""
    return solve(modelhost, state, result["names"], result["z"], result["basis"], result["mode"], result["fixes"])


def reason_of(out):
    """The class of a failure (failure_class), with the equation the
    solver's sentence names (its instance dropped)."""
    label = failure_class(out)
    at = re.search(r"at equation '([^'\[]*)", out.get("error") or "")
    return label + " at " + at.group(1) if label and at else label


# A failure's class by the kind the driver's JSON names its outcome: the
# kinds a solve ends in (a routine library that cannot be used is bad input,
# with no JSON, and is classed by its words).
OUTCOME_CLASS = {
    "iteration limit": "iteration limit",
    "singular": "singular Jacobian",
    "no step reduces": "no step reduces the residuals",
    "not evaluated": "a value that cannot be evaluated",
    "balances do not hold": "balances below the tolerance do not hold",
    "refused": "refused before Newton",
    "no answer within the bounds": "no answer within the bounds",
    "branches alternate": "branches alternate",
    "not settled": "assignments do not settle",
}


def failure_class(out):
    """The class of a failed run's answer `out`: the kind its JSON names
    (`outcome`). A run that gave none (a refusal or a break on standard
    error, a driver older than the kind) is classed by its words."""
    outcome = out.get("outcome")
    if isinstance(outcome, str) and outcome != "converged":
        return OUTCOME_CLASS.get(outcome, "other: " + outcome)
    return words_class(out.get("error"))


def words_class(error):
    text = (error or "").lower()
    for key, label in (("iteration limit", "iteration limit"), ("singular", "singular Jacobian"),
                       ("no damped step", "no step reduces the residuals"),
                       ("reduces the residuals", "no step reduces the residuals"),
                       ("not a finite", "a value that is not finite"), ("beyond", "a bound in the way"),
                       ("bound", "a bound in the way"), ("not square", "not square"),
                       ("procedure request", "a failed procedure request"), ("settle", "assignments do not settle")):
        if key in text:
            return label
    return "other: " + text[:60] if text else None


def twin_of(modelhost, state, first):
    kind = state["twin"]
    names, z = first["names"], first["z"]
    fixes = {"T": state["T"], "P": state["P"]}
    basis, mode = first["basis"], first["mode"]
    if kind == "order":
        order = state["twin_order"]
        names, z = [names[i] for i in order], [z[i] for i in order]
    elif kind == "mode":
        mode = other_mode(mode)
    elif kind.startswith("basis:"):
        basis = kind.split(":", 1)[1]
    else:  # an inverse form: a procedure basis (or the stream's FEEDSPEC) given H or VF
        inverse = kind.split(":", 1)[1]
        v = first["values"]
        vf = v.get("VF")
        if inverse in ("ProcedurePH", "H"):
            fixes = {"P": state["P"], "H": v.get("H")}
        elif vf is None or not 0.01 < vf < 0.99:
            return None  # a vapour fraction fixes the state only where two phases coexist
        else:
            # The stream's FEEDSPEC fixes its required vapour fraction VFR,
            # which is VF where the phases the road holds are all present.
            # Where a phase is absent VFR is the smooth form's own value;
            # only a state it names as VF gives a well-posed round trip.
            given = v.get("VFR") if inverse in ("PV", "TV") else vf
            if given is None or abs(given - vf) > 1e-6:
                return None
            fixes = {"P": state["P"], "VF": given} if inverse.endswith("PV") else {"T": state["T"], "VF": given}
        if inverse.startswith("Procedure"):
            basis = inverse
        if None in fixes.values():
            return None
    return kind, solve(modelhost, state, names, z, basis, mode, fixes, state["sensor"])


def broken_runs(s):
    """A finding for each run made for solve `s` that broke, by its class;
    the runs kept to print their command lines."""
    found = []
    for role, r in (("the driver", s), ("the driver from the defaults", s.get("defaults")),
                    ("the driver in the other mode", s.get("other_mode")), ("the reference", s.get("on_reference")),
                    ("the reference from the defaults", (s.get("defaults") or {}).get("on_reference"))):
        if broke(r):
            found.append("%s: %s, %s" % (broke(r), role, r["out"]["broken"][1]))
            s.setdefault("broken", []).append(r)
        elif r and r["out"].get("refusal") and not role.startswith("the reference"):  # the reference's is not compared
            # the refusal itself, after any warnings
            found.append("refused: %s, %s" % (role, (r["out"]["error"].splitlines() or [""])[-1][:200]))
        elif r and not role.startswith("the reference") and driver_answer.unlisted(r["out"]):
            # an older reference may name its own words; this build names the README's
            found.append("record: %s, %s" % (role, driver_answer.unlisted(r["out"])))
    return found
