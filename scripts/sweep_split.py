"""A converged answer against the reference split (physics_reference.py):
its phase fractions, compositions, H and molar weights, its balances, and
the states with no answer on a vapour-fraction basis."""
import physics_reference as ref
from sweep_states import MOLAR_WEIGHTS, flash_of, given_state


# The reference's split is sharp; the models hold each phase at fraction *
# factor = 2.5e-7 (SMOOTHING), which moves the fractions by about that times
# the boundary nearness (physics_reference.boundary_nearness), the
# compositions by up to ten times that and H by a tenth (measured over the
# sweep's states, with a margin of three); at a boundary itself by up to
# about its square root, 5e-4, which the caps allow.
SMOOTHING = 2.5e-7


FRACTION_TOL = (3.0, 2e-3)      # (times SMOOTHING * nearness, at most)


COMPOSITION_TOL = (30.0, 2e-3)


ENTHALPY_TOL = (0.3, 1e-4)      # GJ/kmol


PRESENT = 1e-2        # compositions are compared where the reference phase holds this much


AGREE_TOL = 1e-8      # order, mode and basis: same answer to 1e-8 of the value (at least 1e-8)


BALANCE_TOL = 1e-8


def tolerances(split):
    """The phase fractions', the compositions' and H's tolerance at a reference
    split. H moves with the fractions by the phases' enthalpy spread, which
    heavy components far above 25 C make large (a liquid of C56 at 2300 C
    lies 0.62 GJ/kmol above the vapour): its factor is at least the
    fractions' times that spread."""
    nearness = SMOOTHING * ref.boundary_nearness(split)
    h_factor = max(ENTHALPY_TOL[0], FRACTION_TOL[0] * split.enthalpy_spread)
    return tuple(min(cap, 1e-9 + k * nearness) for k, cap in (FRACTION_TOL, COMPOSITION_TOL, (h_factor, ENTHALPY_TOL[1])))


def check_reference(state, result):
    """Findings of one converged solve against the reference and its own balances."""
    flash, names_of = flash_of(state["model"])
    v = result["values"]
    names = result["names"]
    T, P, z = given_state(state, result)
    split = ref.split(flash, names, z, T, P)
    findings = []
    if split is None:
        result["uncompared"] = True  # the reference found no split: no verdict
        return check_balances(names, z, v, names_of, {ph: 1.0 if f is None else v.get(f) for ph, (f, _) in names_of.items()})
    result["alike"] = bool(split.alike)
    frac_tol, comp_tol, h_tol = tolerances(split)
    model_fraction = {}
    for phase, (frac_name, comp_name) in names_of.items():
        frac = 1.0 if frac_name is None else v.get(frac_name)
        model_fraction[phase] = frac
        twin = split.alike.get(phase)
        if twin:  # two phases the data cannot tell apart: only their sum is defined
            frac_name = "%s+%s" % (frac_name, names_of[twin][0])
            frac = None if frac is None else frac + v.get(names_of[twin][0], 0.0)
        want = split.fractions[phase] + (split.fractions[twin] if twin else 0.0)
        if frac is not None and not abs(frac - want) <= frac_tol:
            findings.append("phase fraction %s = %.6g, reference %.6g" % (frac_name, frac, want))
        elif frac is not None and not twin and want == 0.0:
            findings += off_the_floor(frac_name, frac, split.margins[phase])
        if want >= PRESENT and frac is not None and model_fraction[phase] >= PRESENT:
            for name, zi, want in zip(names, z, split.compositions[phase]):
                got = v.get("%s(%s)" % (comp_name, name))
                if got is not None and not abs(got - want) <= comp_tol:
                    findings.append("%s(%s) = %.6g, reference %.6g" % (comp_name, name, got, want))
                    break
    h = v.get("H")
    if h is not None and not abs(h - split.enthalpy) <= h_tol:
        findings.append("H = %.6g, reference %.6g" % (h, split.enthalpy))
    findings += check_properties(state, v, names, z, split, model_fraction, T, P)
    return ["reference: " + f for f in findings] + check_balances(names, z, v, names_of, model_fraction)


# An absent phase is held at fraction * factor = SMOOTHING, its factor how
# far it is from forming, at most 1: its fraction lies between SMOOTHING
# and SMOOTHING over the data's margin (1 - the sum of its incipient
# fractions), which the factor keeps to within what the smoothing moves the
# present phases' compositions. Judged where the phase is far from forming
# (FLOOR_MARGIN), where that moves the factor by far less than FLOOR_TOL
# of itself: an absent free water at fraction 0 or -1e-16 is within the
# fractions' tolerance of the sharp split, and no state of the models. The
# factor may stand above the margin, at its bound 1: a free water beside a
# water trace of 4.2e-15 at -225.5 C is held at 2.5e-7 where the data's
# margin is 0.974.
FLOOR_MARGIN = 0.1
FLOOR_TOL = 1e-2


def off_the_floor(frac_name, frac, margin):
    if margin < FLOOR_MARGIN:
        return []
    least, most = SMOOTHING * (1 - FLOOR_TOL), SMOOTHING / margin * (1 + FLOOR_TOL)
    if least <= frac <= most:
        return []
    return ["absent phase: %s = %.6g, the smoothing's %.6g to %.6g (its margin %.6g)" % (
        frac_name, frac, SMOOTHING, SMOOTHING / margin, margin)]


def check_properties(state, v, names, z, split, fractions, T, P):
    """Molar weights of the feed and of each present phase at the reference
    split's compositions (each printed value against its own phase's
    printed composition is check_printed's)."""
    findings = []
    # (name, value, relative tolerance): a phase's weight follows its composition.
    wants = [("MW", ref.molar_weight(names, z), BALANCE_TOL)]
    for phase, frac in fractions.items():
        if frac is not None and frac >= PRESENT and split.fractions[phase] >= PRESENT:
            weight = ref.molar_weight(names, split.compositions[phase])
            wants += [(n, weight, COMPOSITION_TOL[1]) for n in MOLAR_WEIGHTS[phase]]
    for name, want, tol in wants:
        got = v.get(name)
        if got is not None and not abs(got - want) <= tol * abs(want):
            findings.append("%s = %.9g, reference %.9g" % (name, got, want))
    return findings


def check_balances(names, z, v, names_of, fractions):
    findings = []
    if all(f is not None for f in fractions.values()) and len(fractions) > 1:
        if not abs(sum(fractions.values()) - 1) <= BALANCE_TOL:
            findings.append("fraction sum: phase fractions sum to %.12g" % sum(fractions.values()))
        for name, zi in zip(names, z):
            held = sum(fractions[ph] * v.get("%s(%s)" % (names_of[ph][1], name), 0.0) for ph in names_of)
            if not abs(held - zi) <= BALANCE_TOL * max(1.0, zi):
                findings.append("balance: %s held %.12g of %.12g" % (name, held, zi))
                break
    for phase, frac in fractions.items():
        comp = names_of[phase][1]
        xs = [v.get("%s(%s)" % (comp, n)) for n in names]
        if frac is None or None in xs or frac < PRESENT:
            continue
        # An absent phase's existence product 2.5e-7 leaves the present
        # phases' sums off 1 by about that over their fraction.
        if not abs(sum(xs) - 1) <= 1e-6 / frac + BALANCE_TOL:
            findings.append("fraction sum: %s sums to %.12g" % (comp, sum(xs)))
    return findings


def ill_posed(state, result):
    """Why the state has no answer, or "": a flash basis that finds T or P
    from the vapour fraction has none where the state is one phase (the
    vapour fraction does not move with them there); a stream with the
    sensor on has none at a T outside the temperature type's bounds, which
    the stream's T itself is warned of: the sensor's T is bounded there and
    must equal the stream's. Nor has a two-liquid state whose equations
    cannot tell its liquids apart in doubles: a component's vapour K-value
    below the smallest double rounds to 0, and the routines' liquid 2 value
    (that times D^-lock) with it, so its rows y = K1 x1 and y = K2 x2 read y
    alone and hold its x1 and x2 only by their balance (C55 at -244.9 C and
    5.4 bar, ln K -1026; absent from the feed as well as in it)."""
    if result.get("sensor") and not ref.T_MIN <= state["T"] <= ref.T_MAX:
        return "the sensor at T outside [%g, %g] C" % (ref.T_MIN, ref.T_MAX)
    flash, _ = flash_of(state["model"])
    if "L2" in ref.PHASES[flash]:
        for name in result["names"]:
            if ref.k_value(ref.component(name), state["T"], state["P"]) == 0.0:
                return "the K-values of %s below the smallest double (its y = K x rows read y alone)" % name
    return on_smoothing_floor(state, result)


def on_smoothing_floor(state, result):
    """"<basis> on one phase" where the solve's basis finds T or P from the
    vapour fraction and the data put its feed in one phase at the state's T
    and P, else "": the vapour fraction hardly moves with T or P there, and
    what a solve answers is the phase-existence forms' smoothing of the
    missing phase, not a state of the feed."""
    flash, names_of = flash_of(state["model"])
    if result["basis"] not in ("ProcedurePV", "ProcedureTV") or len(names_of) < 2:
        return ""  # a one-phase road has no flash to find T or P by
    split = ref.split(flash, result["names"], result["z"], state["T"], state["P"])
    vf = split.fractions.get("V") if split else None
    return "%s on one phase" % result["basis"] if vf is not None and not 1e-3 < vf < 1 - 1e-3 else ""
