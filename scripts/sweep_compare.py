"""Two runs of one state against each other: the twin, the other property
mode, the start from the defaults, the reference build and the stream
without its sensor; and what a failure is where another run converges."""
import re

import physics_reference as ref
from sweep_states import flash_of, given_state
from sweep_runs import answered, broke, converged, reason_of
from sweep_split import AGREE_TOL, PRESENT, check_reference, ill_posed, on_smoothing_floor
from sweep_scale import (SOLVER_TOL, beyond_tolerance, bound_slack, check_k_values, check_own_scale, data_k_values,
                         lies_past, owner_of)
from sweep_printed import check_printed, check_sensor

# The lead of the finding a check gives where the answer's values break it.
UNJUDGEABLE = "unjudgeable"


def judged(check, state, result):
    """The findings of `check` on a converged answer; where the answer's
    values break its arithmetic (a zero it divides by, a value it cannot
    take), one finding saying so, never a traceback."""
    try:
        return check(state, result)
    except (ArithmeticError, ValueError, TypeError) as e:
        return ["%s: %s cannot take the answer's values (%s: %s)" % (UNJUDGEABLE, check.__name__, type(e).__name__, e)]


def data_findings(state, result):
    """What the data say against a converged answer's values, whichever
    build gave it: the reference split and the balances, each K-value and
    composition at its own scale, every printed value against the command
    and its closed form, the sensor's against the reference. Where the
    basis has no state of the feed (on_smoothing_floor), the split is the
    smoothing's: the answer says so, and its K-values alone are held to
    the data. Kept on the run, which several rules judge."""
    if "data_findings" not in result:
        split = [check_floor_warned, check_k_values] if on_smoothing_floor(state, result) else [
            check_reference, check_own_scale]
        checks = split + [check_printed] + ([check_sensor] if result.get("sensor") else [])
        result["data_findings"] = [f for check in checks for f in judged(check, state, result)]
    return result["data_findings"]


# The warning an answer on the smoothing's floor carries (on_smoothing_floor).
FLOOR_WARNING = re.compile(r"^FLASHBASIS=(\S+) finds [TP] from the vapour fraction, and the feed is one phase at "
                           r"the fixed T and P: ")


def check_floor_warned(state, result):
    """An answer where the basis has no state of the feed (the data put it
    in one phase at the fixed T and P) says so: its phases' split is the
    smoothing's, which no data judge, and a user reading it unwarned takes
    it for the feed's."""
    if any(FLOOR_WARNING.match(w) for w in result["out"].get("warnings") or []):
        return []
    return ["floor: %s answers on the smoothing's floor without saying so" % on_smoothing_floor(state, result)]


def refuted(state, result):
    """The findings by which the data refute a converged answer, where it is
    not this build's own: its data_findings but those that say nothing of
    its values (a check its values break, a sensor value it does not print,
    as an older build may not)."""
    return [f for f in data_findings(state, result)
            if not f.startswith(UNJUDGEABLE + ":") and " not in the answer (" not in f]


def holds(state, other):
    """Whether another run converged to an answer the data do not refute:
    only such an answer tells that a state has one to lose, or what it
    costs."""
    return converged(other) and not refuted(state, other)


REFERENCE_KIND = "reference build"


def against_reference(state, s, theirs):
    """The finding, if any, of this build's converged answer `s` against the
    reference build's converged answer to the same command: where the two
    differ, both are judged by the data. Where the data hold this build's
    and refute the reference's, the difference is the reference's wrong
    answer, kept on `s` as `reference_wrong` for the report and no finding;
    where they refute this build's, both or neither, it stays a finding,
    saying which."""
    found = compare(REFERENCE_KIND, state, s, theirs)
    if not found:
        return []
    ours, wrong = data_findings(state, s), refuted(state, theirs)
    if wrong and not ours:
        s["reference_wrong"] = "%s; the data: %s" % (found[0].split(": ", 1)[1], wrong[0])
        return []
    said = ("the data refute both" if wrong else "the data refute this build's" if ours
            else "the data refute neither")
    return ["%s (%s)" % (found[0], said)]


def physical_names(state, result):
    """What a flash basis must agree on: the state, the enthalpy, each phase's
    fraction and, where the phase is present, its composition and properties.
    An absent phase's factor and composition are those of its smooth
    existence form, which each basis holds in its own way."""
    _, names_of = flash_of(state["model"])
    v = result["values"]
    keep = {"T", "P", "H", "OUT_P.T", "OUT_P.P", "OUT_P.H"}
    prefixes = {"V": ("RHOV", "MWV", "HV"), "L1": ("RHOL1", "MWL1", "HL1", "RHOL", "MWL", "HL"),
                "W": ("RHOL2", "MWL2", "HL2"), "L2": ("RHOL2", "MWL2", "HL2")}
    for phase, (frac_name, comp_name) in names_of.items():
        if frac_name:
            keep.add(frac_name)
        frac = 1.0 if frac_name is None else v.get(frac_name, 0.0)
        if frac >= PRESENT:
            keep.update("%s(%s)" % (comp_name, n) for n in result["names"])
            keep.update(prefixes[phase])
    return {name for name in v if name.split(".")[-1] in keep or name in keep}


def alike_sums(state, result, values):
    """`values` with the fractions of two phases the data cannot tell apart
    (physics_reference's `alike`: two liquids of B alone, a trace of water
    beside it) given as their sum, under each prefix ("LF1+LF2"): any
    split between the two names is the state, and two runs may take
    different ones."""
    flash, names_of = flash_of(state["model"])
    t, p, z = given_state(state, result)
    split = ref.split(flash, result["names"], z, t, p)
    if split is None or not split.alike:
        return values
    summed = dict(values)
    for phase, twin in split.alike.items():
        first, second = names_of[phase][0], names_of[twin][0]
        if first > second:
            continue
        for name in values:
            prefix, rest = owner_of(name)
            if rest == first and prefix + second in values:
                summed.pop(name), summed.pop(prefix + second)
                summed["%s%s+%s" % (prefix, first, second)] = values[name] + values[prefix + second]
    return summed


def compare(kind, state, a, b, tol=AGREE_TOL):
    """Same answer by name, to `tol` of the value: every value for a change
    of order or property mode but those the smooth existence forms leave
    loose (smooth_form_values), the physical ones for another basis; the
    fractions of two phases the data cannot tell apart by their sum
    (alike_sums)."""
    common = set(a["values"]) & set(b["values"])
    if kind not in ("order", "mode", MODES_KIND):
        common &= physical_names(state, a)
    else:
        common -= smooth_form_values(a["values"])
    mine = alike_sums(state, a, {n: a["values"][n] for n in common})
    theirs = alike_sums(state, b, {n: b["values"][n] for n in common})
    worst = None
    for name in sorted(set(mine) & set(theirs)):
        x, y = mine[name], theirs[name]
        gap = abs(x - y) / max(1.0, abs(x))
        if not gap <= tol and (worst is None or not gap <= worst[0]):
            worst = (gap, name, x, y)
    if worst is None:
        return []
    return ["%s: %s = %.12g and %.12g" % (kind, worst[1], worst[2], worst[3])]


# Every converged state is solved in the other property mode too (where its
# twin is not that already): the local forms equal the rigorous ones, so the
# two answers agree by name to MODE_TOL, the trace and absent phases' values
# included (the smooth forms' loose values aside).
MODES_KIND = "Local and Rigorous"


MODE_TOL = 1e-7


def against_other_mode(state, first):
    """Findings of the first solve against the same state in the other mode,
    the Local answer named first."""
    other = first.get("other_mode")
    if not answered(other):
        return []
    if not converged(other):
        reason = reason_of(other["out"]) or "no reason"
        found = ["%s: converges in %s only (%s: %s)" % (MODES_KIND, first["mode"], other["mode"], reason)]
        theirs = other.get("on_reference")
        if holds(state, theirs) and not past_bounds(state, other, theirs):
            # The twin is a state of its own: one the reference converges
            # is lost against it, as a first solve would be.
            found.append("lost against the reference: %s in %s mode (%s)" % (
                state["model"], other["mode"], reason))
            first["beside"] = other["on_reference"]["args"]
        return found
    local, rigorous = (first, other) if first["mode"] == "Local" else (other, first)
    return compare(MODES_KIND, state, local, rigorous, MODE_TOL)


# An existence factor and the fraction of the phase it belongs to.
FACTOR_FRACTIONS = {"VFACTOR": "VF", "LFACTOR": "LF", "L1FACTOR": "LF1", "L2FACTOR": "LF2"}


def smooth_form_values(values):
    """Values of the smooth existence forms that a converged solve leaves
    loose: an absent phase's factor b (its existence product a b = 2.5e-7
    with the fraction a far below 0.01 moves the phase-factor residual by
    about 1e-6 / (4 b^2) per unit of b, so a residual of 1e-12 leaves b free
    by 1e-6), and the required vapour fraction (VFR, VFMR) where it is not
    the vapour fraction, the smooth form's own value where a phase is
    absent."""
    loose = set()
    for name in values:
        owner, _, last = name.rpartition(".")
        prefix = owner + "." if owner else ""
        fraction = FACTOR_FRACTIONS.get(last)
        if fraction and values.get(prefix + fraction, 1.0) < PRESENT:
            loose.add(name)
        if last in ("VFR", "VFMR") and abs(values.get(prefix + "VFR", 0.0) - values.get(prefix + "VF", 0.0)) > 1e-6:
            loose.add(name)
    return loose


def stream_unchanged(with_sensor, without):
    """The stream's own answer with the sensor on: every value the stream
    alone solves for, by name, to AGREE_TOL of its size (the smooth forms'
    loose values aside)."""
    a, b = with_sensor["values"], without["values"]
    missing = sorted(n for n in b if n not in a)
    if missing:
        return ["sensor changes stream: %s solved only without the sensor" % missing[0]]
    loose = smooth_form_values(b)
    worst = max(((abs(a[n] - b[n]) / max(1.0, abs(b[n])), n) for n in b if n not in loose), default=(0.0, None))
    if worst[0] <= AGREE_TOL:
        return []
    n = worst[1]
    return ["sensor changes stream: %s = %.12g with the sensor, %.12g without" % (n, a[n], b[n])]


def failure_of(state, s, defaults, theirs):
    """What a failure with a reason is, and the solve beside it: a state
    with no answer on its basis first (ill_posed), where another solve that
    converges lands only on the smoothing's floor, so that none of them has
    a state to lose; then a state the reference converges (lost against
    it), one the defaults converge (the start loses it), one the solve
    without the sensor converges (the sensor breaks it); where the only
    answers beside it hold a value past its bound that this failure names,
    none is lost (past_bounds), nor where the failure stops at the
    equation of a value its bound holds that the data put past it
    (held_past_its_row); else a plain non-convergence (None). An
    answer beside it counts only where the data hold it: one they refute
    loses no state (its run kept as `refuted_beside`, its refutation as
    `refuted_as`), and the failure is judged by the others."""
    s["ill_posed_as"] = ill_posed(state, s)
    if s["ill_posed_as"]:
        return "ill_posed", None
    past = None
    for why, other in (("reference_loses", theirs), ("start_loses", defaults), ("sensor_breaks", s.get("alone"))):
        if not converged(other):
            continue
        if past_bounds(state, s, other):
            past = past or other
        elif not holds(state, other):
            s.setdefault("refuted_beside", other)
            s.setdefault("refuted_as", refuted(state, other)[0])
        else:
            return why, other
    if past:
        return "past_bounds", past
    s["past_bounds_as"] = held_past_its_row(state, s)
    return ("past_bounds", None) if s["past_bounds_as"] else (None, None)


# A failure's words for a value its bound holds where its own equation
# gives one past it ("PLIQW(1).KLW is held at its upper bound 1e+30, where
# its equation 'Loc_klwvalues[1]' of PLIQW(1) gives 7.44804e+30").
HELD_AT_ITS_ROW = re.compile(r"(\S+) is held at its (lower|upper) bound ([^\s,]+), where its equation '([^'\[]+)")


def held_past_its_row(state, s):
    """Where a failure stops at the equation of a value its bound holds, and
    the data put that value past the bound by more than the bound tolerance
    and the solver's tolerance both, the words saying so, else "": that
    equation has no root within the bound (the free water's KLW of 7.4e30
    at -252.6 C, whose ceiling is 1e30), so the state has no answer within
    the bounds. A value the data put within its bound, or one they give no
    value for, leaves the failure a failure."""
    error, reason = (s.get("out") or {}).get("error") or "", reason_of(s.get("out") or {}) or ""
    data = None
    for name, side, bound, row in HELD_AT_ITS_ROW.findall(error):
        if not reason.endswith(" at " + row):
            continue
        data = posed_data(state, s) if data is None else data
        want, b = data.get(owner_of(name)[1]), float(bound)
        slack = max(bound_slack(b), SOLVER_TOL)
        if want is not None and lies_past(want, b - slack if side == "lower" else b + slack, side == "lower"):
            return "the data put %s at %.6g, past its %s bound %s" % (name, want, side, bound)
    return ""


def past_bounds(state, s, other):
    """Whether the other run's answer holds a value past its bound by more
    than the bound tolerance (beyond_tolerance) that this failure names,
    and the data show that value past that bound at the state posed: the
    state has no answer within the bounds (a K-value of 1e-26 where the
    floor is 1e-14), and a run that says so loses nothing. What the other
    run prints is no evidence of its own: a value the data put inside its
    bounds, or one the data give no value for, makes the failure a loss."""
    error = (s.get("out") or {}).get("error") or ""
    named = [(name, value, bound) for name, value, bound in beyond_tolerance(other)
             if re.search(re.escape(name) + r"( would be | is held at its | = )", error)]
    data = posed_data(state, s) if named else {}
    return any(lies_past(data.get(owner_of(name)[1]), bound, value < bound) for name, value, bound in named)


def posed_data(state, s):
    """The data's K-values, by the name a flash prints them under, at the
    T and P the solve `s` was given (the state's own where it fixes the
    other: its twin is a round trip of the first solve)."""
    fixes = s.get("fixes") or {}
    return data_k_values(s["names"], fixes.get("T", state["T"]), fixes.get("P", state["P"]))


def slow_reference_aside(s):
    """A state with no answer on its basis that the reference gives up on
    only past the time limit is no finding of this build: the reference's
    own cost, named apart (the build before the change took 17 to 19 s to
    give up on ill-posed ProcedurePV states at 37 to 44 components, where
    its flash's phase split ran to its iteration limit)."""
    r = s.get("on_reference")
    if broke(r) != "hang":
        return
    s["findings"] = [f for f in s["findings"] if not f.startswith("hang: the reference,")]
    s["broken"] = [b for b in s.get("broken", []) if b is not r]
    s["reference_slow"] = True
