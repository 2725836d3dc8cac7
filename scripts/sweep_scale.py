"""Each value a converged answer prints at its own scale: every K-value
against the data at the command's T and P, every phase composition against
the split at the model's own fractions, and the values a bound holds or
lets past within the bound tolerance."""
import math
import re

import physics_reference as ref
from sweep_states import PHASE_MODELS, flash_of, given_state


# Every value a converged solve prints is met at its own scale: a trace of
# 1e-200 is 1e-200, not 0 nor 1e-27, which no absolute tolerance tells.
# A K-value is the data's at its flash's T and P, a closed form of those two
# alone (the models' smoothing moves no K-value). T and P are printed to 12
# digits, which moves the heaviest component's ln K (slope 3e4 K over a
# temperature of 250 K squared, 0.5 per K) by about 1e-11: a relative
# 1e-9 leaves a margin of a hundred, and the local fits, exact at their
# fitted point, meet it too.
K_VALUE_TOL = 1e-9


# A phase's composition is the split's at the model's own phase
# fractions, x_ik = z_i c_ik / sum_k f_k c_ik (c_ik the phase's ratio to
# liquid 1): the balance and equilibrium rows say exactly that, whatever the
# smoothing holds the fractions at. What it may be off by is the split's own
# sensitivity: each fraction f_k met to the solver's tolerance (1e-10) and
# printed to 12 digits moves sum_k f_k c_ik by sum_k c_ik FRACTION_ERR, so the
# relative tolerance is OWN_SCALE_REL + that over the sum.
FRACTION_ERR = 1e-9


OWN_SCALE_REL = 1e-9


# The equilibrium rows tie each phase's fraction of a component to the
# first phase's (the vapour's, else liquid 1's) in that phase's units, and
# the solver meets them to its absolute tolerance: a row whose terms are
# s = 0.02 may leave the ratio 5e-9 of itself off (a trace of 1.8e-33 in
# liquid 2, its vapour fraction 0.02, met 3.6e-9 off at a residual of
# 7e-11). Rows whose terms lie below ROWS_POLISHED are met at their own
# scale instead (the polish), so the term is at most 1e-6 where it counts.
# Such a row's terms are at least the first phase's fraction and the
# other's times its ratio, equal at the answer: twice the first phase's
# fraction, so a row of y = 6.8e-5 (terms of 1.4e-4) is met to the
# tolerance alone. On the equation bases the row is a routine's, sized as
# the solver sizes one: what each input carries into it to first order,
# |derivative| x |value|. Beside the phases' fractions those are the
# efficiency's and P's (each the fraction again: K goes as 1/P), T's (the
# fraction times |d ln K / dT| T, T in C as the solver holds it) and the
# lock's (the fraction times its lock times |ln D|): liquid 2's row of a
# lone C12 at 199 C beside y = 4.4e-5 carries about 40 times y, and is
# met to the tolerance.
SOLVER_TOL = 1e-10


ROWS_POLISHED = 1e-4


ROUTINE_ROW_BASES = ("Equation", "SmoothEquation")


def row_terms(first, c, t, p, phases, routine):
    """The size of the terms of a component's equilibrium rows whose first
    phase holds `first` of it: the largest over the phases' rows where
    they are a routine's (`routine`), else the two fractions."""
    if not routine or "V" not in phases:
        return 2 * first
    h = 1e-3
    slope = abs(ref.ln_k_value(c, t + h, p) - ref.ln_k_value(c, t - h, p)) / (2 * h)
    lock = ref.LIQUID2_LOCK * abs(c["lnd"]) if "L2" in phases else 0.0
    return first * (4 + slope * abs(t) + lock)


def row_met(first, terms):
    """The relative tolerance to which the solver meets an equilibrium row
    whose first phase holds `first` of the component and whose terms sum
    to `terms`: SOLVER_TOL over the fraction where they reach
    ROWS_POLISHED, else 0 (polished)."""
    return SOLVER_TOL / first if terms >= ROWS_POLISHED else 0.0


# The warning a solve gives for an unknown a bound holds, with the value
# its equation (or Newton's step in it) gives, and the one line that tells
# several values of one array held at one bound ("15 values of
# PFLASH2(1).K are held at their lower bound 1e-14, where their equations
# ... give K(C45) = 7.6e-15, ... and K(C59) = 3.9e-20"), each with the bound
# and its side.
HELD = re.compile(r"^(\S+) is held at its (lower|upper) bound ([^\s,]+).*? gives (\S+)(?: \S+)?$")
HELD_TOGETHER = re.compile(r"^\d+ values of (\S+) are held at their (lower|upper) bound ([^\s,]+).*?, where "
                           r"their equations.*? give (.*)$")
HELD_ELEMENT = re.compile(r"(?:^|, | and )(\S+) = ([^\s,]+)")
# A value a bound holds is printed at that bound, to the rounding of the
# bound's print: a warning sets aside no value the answer prints elsewhere.
HELD_REL = 1e-9


def held_named(out):
    """(name, side, bound, the value its equation gives) of each unknown the
    run's warnings name as held by a bound; the numbers as printed."""
    named = []
    for w in out.get("warnings") or []:
        m = HELD.match(w)
        if m:
            named.append(m.groups())
            continue
        m = HELD_TOGETHER.match(w)
        if m:
            prefix = m.group(1).rpartition(".")[0]
            named += [((prefix + "." if prefix else "") + e, m.group(2), m.group(3), gives)
                      for e, gives in HELD_ELEMENT.findall(m.group(4))]
    return named


def held_by_bounds(out, values, data=None):
    """The unknowns the run's warnings name as held by a bound, where the
    answer prints them at that bound (within HELD_REL of it) and a bound is
    what holds them: the data's value (`data`, by name) lies past it, or,
    where the data give none, the value the warning says its equation
    gives. A warning that the data belie sets nothing aside."""
    held = set()
    for name, side, bound, gives in held_named(out):
        want = (data or {}).get(name)
        if at_bound(values.get(name), bound) and lies_past(gives if want is None else want, bound, side == "lower"):
            held.add(name)
    return held


def number(text):
    """A number as a warning prints it, or None."""
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def lies_past(value, bound, below):
    """Whether `value` lies past `bound` (below it for a lower bound, above it
    for an upper one); numbers as printed or floats."""
    value, bound = number(value), number(bound)
    if value is None or bound is None:
        return False
    return value < bound if below else value > bound


def at_bound(value, bound):
    """Whether a printed value lies at a bound as a warning prints it."""
    b = number(bound)
    return b is not None and value is not None and abs(value - b) <= HELD_REL * abs(b)


# The warning for a value a solve takes beyond its bound, within the bound
# tolerance ("X(A) = 1.00000025 kmol/kmol, above its upper bound 1.0
# kmol/kmol by 2.5e-07, within the bound tolerance"), and for one whose
# defining row carries the excess of others within theirs ("..., within the
# bound tolerance of it and of L1FACTOR, L2FACTOR").
WITHIN = re.compile(r"^(\S+) = (\S+)(?: \S+)?, (?:above its upper|below its lower) bound (\S+)(?: \S+)? by \S+, "
                    r"within the bound tolerance(?: of it and of (.*))?$")
BOUND_TOLERANCE = 1e-6


def bound_slack(bound):
    """The bound tolerance in the value's own units: 1e-6 of the bound's
    size, or of 1 for a bound at 0 (the solver's BoundSlack)."""
    return BOUND_TOLERANCE * (abs(bound) if bound != 0.0 else 1.0)


def within_named(out):
    """(name, value, bound, values whose excess its row carries) of each
    value the run's warnings call within the bound tolerance."""
    found = []
    for w in out.get("warnings") or []:
        m = WITHIN.match(w)
        if m:
            found.append((m.group(1), float(m.group(2)), float(m.group(3)),
                          len(m.group(4).split(", ")) if m.group(4) else 0))
    return found


def beyond_tolerance(result):
    """(name, value, bound) of each value a run's warnings call within the
    bound tolerance that lies beyond its bound by more than that (once more
    for each value whose excess its row carries)."""
    return [(name, value, bound) for name, value, bound, carried in within_named(result["out"])
            if abs(value - bound) > bound_slack(bound) * (1 + carried) * (1 + 1e-9)]


def check_k_values(state, result):
    """check_own_scale of the K-values alone."""
    return check_own_scale(state, result, compositions=False)


def check_bound_tolerance(state, result):
    """Every value a converged solve calls within the bound tolerance lies
    beyond its bound by at most that."""
    return ["bound tolerance: %s = %.17g, %.3g beyond its bound %.17g" % (name, value, abs(value - bound), bound)
            for name, value, bound in beyond_tolerance(result)]


def check_warnings(state, result):
    """Every value a converged solve's warnings quote is the value it
    prints: one within the bound tolerance as printed, one held at a bound
    printed at that bound."""
    v = dict(result["out"].get("fixed") or {}, **result["values"])
    found = []
    for name, value, _, _ in within_named(result["out"]):
        if name not in v or not abs(v[name] - value) <= HELD_REL * abs(value):
            found.append("record: a warning quotes %s = %.17g, the answer prints %s" % (
                name, value, "%.17g" % v[name] if name in v else "no such value"))
    for name, side, bound, _ in held_named(result["out"]):
        if not at_bound(v.get(name), bound):
            found.append("record: a warning holds %s at its %s bound %s, the answer prints %s" % (
                name, side, bound, "%.17g" % v[name] if name in v else "no such value"))
    return found[:1]


def past_bounds_printed(out):
    """(name, value, side, bound) of each unknown a converged answer prints
    past its own bound (the `lower` and `upper` it prints beside it)."""
    past = []
    for u in out.get("unknowns") or []:
        value, lower, upper = u.get("value"), u.get("lower"), u.get("upper")
        if not isinstance(value, (int, float)):
            continue
        if isinstance(lower, (int, float)) and value < lower:
            past.append((u.get("name"), value, "lower", lower))
        elif isinstance(upper, (int, float)) and value > upper:
            past.append((u.get("name"), value, "upper", upper))
    return past


def check_unwarned(state, result):
    """Every value a converged answer prints past its bound is named by a
    warning: within the bound tolerance, or held at that bound. A value
    left past its bound without a word is a finding, whatever any other
    run says."""
    warned = {name for name, _, _, _ in within_named(result["out"])}
    warned |= {name for name, _, _, _ in held_named(result["out"])}
    unwarned = [p for p in past_bounds_printed(result["out"]) if p[0] not in warned]
    if not unwarned:
        return []
    name, value, side, bound = unwarned[0]
    return ["unwarned: %d value(s) printed past a bound without a warning, %s = %.17g past its %s bound %.17g"
            % (len(unwarned), name, value, side, bound)]


def owner_of(name):
    """The sub-model prefix of a value's name ("PFLASH3(1)." or "") and the
    rest: split at the last dot outside parentheses."""
    depth = 0
    for i in range(len(name) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(name[i], 0)
        if name[i] == "." and depth == 0:
            return name[:i + 1], name[i + 1:]
    return "", name


def component_of(name):
    """The component a value's name is of ("C57" of "PFLASH3(1).X2(C57)")."""
    return name[name.rfind("(") + 1:-1] if name.endswith(")") else None


def data_k_values(names, t, p, z=None):
    """Each K-value name a flash prints, by component and for water's own
    forms, and the data's value at t, p for the feed z: K and K1 are vapour
    over liquid 1, K2 vapour over liquid 2 (liquid 1's moved by the
    three-phase flash's lock on liquid 2, but liquid 1's where no component
    of the feed tells the liquids apart: one phase, host/routines/README.md);
    K1W is water's over liquid 1, K2W over the free water, KLW the free
    water's water over liquid 1's. Without the feed, liquid 2's own lock."""
    one = z is not None and all(ref.ratio("L2", ref.component(n), t, p) == 1.0
                                for n, zi in zip(names, z) if zi > 0)
    wants = {}
    for n in names:
        c = ref.component(n)
        k = ref.k_value(c, t, p)
        wants.update({"%s(%s)" % (kind, n): k for kind in ("K", "K1")})
        wants["K2(%s)" % n] = k if one else k / ref.ratio("L2", c, t, p)
    water = ref.component("WATER")
    wants.update(K1W=ref.k_value(water, t, p), K2W=ref.water_vapour_pressure(t) / p,
                 KLW=1.0 / ref.water_solubility(t))
    return wants


# What a value computed below the normal range may lie off its data by:
# the rounding of a few operations there, each to the smallest double.
SUBNORMAL_ROUNDING = 64 * math.ulp(0.0)


def own_scale_gap(got, want, free=SUBNORMAL_ROUNDING):
    """How far `got` lies off `want`, relative to it, so that a tolerance
    times a trace of 1e-300 does not underflow; 0 within `free` of it: the
    rounding below the normal range, where a double holds fewer digits
    (7.4e-318 to 7e-7 of itself), or what the rows leave free there
    (free_fractions)."""
    if abs(got - want) <= free:
        return 0.0
    return abs(got - want) / abs(want) if want else math.inf


def check_own_scale(state, result, compositions=True):
    """Findings of one converged solve's K-values and phases'
    compositions (but with `compositions` false) against the data at
    their own scale, the values a bound holds (named in the run's
    warnings) aside: the worst one, by its gap over its tolerance."""
    if state["model"] in PHASE_MODELS:
        return []  # the composition is given, no K-value printed
    flash, names_of = flash_of(state["model"])
    v = result["values"]
    wants = {prefix: own_scale_wants(state, result, prefix, flash, names_of if compositions else {})
             for prefix in sorted({owner_of(n)[0] for n in v})}
    # A warning sets a value aside only where the data put it past the bound
    # named: a K-value's at the command's T and P, a composition's the
    # split's at the model's own fractions (never past 0 or 1), not where
    # the warning says its equation gives.
    data = {prefix + w[0]: w[2] for prefix, ws in wants.items() for w in ws}
    held = held_by_bounds(result["out"], v, data)
    worst = None
    for prefix, prefix_wants in wants.items():
        # A component whose K-value a bound holds (named) has its phases'
        # fractions follow that bound, not the data: they are the bound's
        # consequence, named with it.
        bounded = {component_of(n) for n in held if owner_of(n)[0] == prefix and owner_of(n)[1].startswith("K")}
        for name, got, want, tol, free in prefix_wants:
            if prefix + name in held or component_of(name) in bounded:
                continue
            gap = own_scale_gap(got, want, free)
            if not gap <= tol:
                excess = gap / tol
                if worst is None or excess > worst[0]:
                    worst = (excess, prefix + name, got, want, tol)
    if worst is None:
        return []
    _, name, got, want, tol = worst
    return ["own scale: %s = %.12g, data %.12g (relative tolerance %.2g)" % (name, got, want, tol)]


def own_scale_wants(state, result, prefix, flash, names_of):
    """(name, value, data's value, relative tolerance) of each K-value and
    composition of the phases `names_of` names printed under `prefix`, at
    the T, P and feed the command gives (an absent phase's composition
    too: the balance and equilibrium rows hold it at the same split)."""
    v, names = result["values"], result["names"]
    t, p, z = given_state(state, result)
    wants = []
    for name, want in data_k_values(names, t, p, z).items():
        if prefix + name in v:
            wants.append((name, v[prefix + name], want, K_VALUE_TOL, SUBNORMAL_ROUNDING))
    if len(names_of) <= 1:
        return wants  # a one-phase road prints its feed as the phase; none asked for
    data = [ref.component(n) for n in names]
    fractions = {ph: v.get(prefix + f) for ph, (f, _) in names_of.items()}
    if None in fractions.values() or any(prefix + "%s(%s)" % (names_of[ph][1], names[0]) not in v for ph in names_of):
        return wants
    first = next(iter(names_of))
    for i, (n, zi) in enumerate(zip(names, z)):
        ratios = {ph: ref.ratio(ph, data[i], t, p) for ph in names_of}
        e = sum(fractions[ph] * ratios[ph] for ph in names_of)
        if e <= 0:
            continue
        spread = sum(abs(ratios[ph]) for ph in names_of) * FRACTION_ERR
        s_i = zi * ratios[first] / e
        met = row_met(s_i, row_terms(s_i, data[i], t, p, names_of, result["basis"] in ROUTINE_ROW_BASES))
        free = free_fractions(fractions, ratios, first)
        for ph, (_, comp) in names_of.items():
            want = zi * ratios[ph] / e
            wants.append(("%s(%s)" % (comp, n), v[prefix + "%s(%s)" % (comp, n)], want,
                          OWN_SCALE_REL + spread / e + met, free[ph]))
    return wants


def free_fractions(fractions, ratios, first):
    """By phase, how far a component's fraction is left free where its
    equilibrium rows' terms fall below the smallest doubles: each row ties
    a phase's fraction x to the first phase's, y = (c_first / c) x, and
    holds every x whose term lies within SUBNORMAL_ROUNDING of 0 (a trace
    of 1.7e-293 beside K-values of 2e-36 and 3e-25 at -199 C: its vapour
    fraction 1e-328 rounds to 0, and liquid 2's 3.9e-304 is free from 0 to
    1e-297). The balance holds each phase's fraction to what the others'
    free fractions weigh in it (liquid 1's 4.6e-293 to 2e-297 there), so a
    fraction is free by the lesser. Nothing beyond SUBNORMAL_ROUNDING where
    the first phase's ratio underflows itself."""
    if not ratios[first] > 0:
        return {ph: SUBNORMAL_ROUNDING for ph in ratios}
    alone = {ph: SUBNORMAL_ROUNDING * (ratios[ph] / ratios[first]) for ph in ratios}
    free = {}
    for ph in ratios:
        others = sum(fractions[o] * alone[o] for o in ratios if o != ph)
        free[ph] = max(SUBNORMAL_ROUNDING, min(alone[ph], others / fractions[ph]) if fractions[ph] > 0 else alone[ph])
    return free
