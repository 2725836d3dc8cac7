"""Each value a converged answer prints against the command (T, P and the
feed wherever printed), against its closed form (each phase's properties,
H, the stream's totals), and the sensor's answers against the reference."""
import collections
import math

import physics_reference as ref
from sweep_states import FEED_TOTAL, SENSOR, flash_of, given_state
from sweep_split import BALANCE_TOL, PRESENT, tolerances
from sweep_scale import SOLVER_TOL, component_of, owner_of


# What the sensor's answer is checked by: its routines bisect the same
# monotone sums the reference bisects (temperatures) or evaluate closed
# forms of the feed (the rest), each to machine precision.
SENSOR_T_TOL = 1e-6    # K


SENSOR_REL_TOL = 1e-9


# Every phase property a model prints is a closed form of T, P and the
# phase's own composition scaled to sum 1; every total a closed form of its
# parts as printed. Each is printed to 12 digits from sums of like-signed
# terms, and met to 7e-11 of its size at worst (150 states measured, a
# liquid's mass density beside free water): 1e-9 leaves a margin of
# fifteen. H against sum f_k H_k is met to that of the sum of |f_k H_k|.
# Each is also the subject of a row the solver meets to its absolute
# tolerance (SOLVER_TOL) in the value's own units, which for a small value
# lies above that: a vapour's enthalpy of 2.2e-3 GJ/kmol met 3.8e-12 off
# at a residual of 1.3e-11 is 1.7e-9 of itself off.
PRINTED_REL = 1e-9


# Where the answer prints T, P or a feed fraction (each port, each
# sub-model), it is the number the command gives, to the rounding of a
# 12-digit print (5e-12 of it; a trace at its own scale); a 0 given stays
# exactly 0.
GIVEN_REL = 1e-10


# A phase's property names by the name of its composition: RHO<s>, MW<s>,
# RHOM<s> and H<s>, s the phase's suffix ("" where the model is one phase).
PHASE_SUFFIX = {"Y": "V", "X": "L", "X1": "L1", "X2": "L2", "ZN": ""}


PHASE_PROPERTIES = ("MW", "RHO", "RHOM", "H")


PORTS = ("IN_F.", "OUT_P.")


# A phase's mass density is the subject of the row 0.05 RHOM / MW - 0.05 RHO
# = 0, in the units of its molar density: met to SOLVER_TOL there, RHOM
# may lie SOLVER_TOL MW / 0.05 off (a liquid 1 of MW 485 at 1868 C, 6.5e-7
# kg/m3 off its RHO MW at a residual within the tolerance).
MASS_DENSITY_ROW_FACTOR = 0.05


def row_units(prop, mw):
    """How many of the property's units one unit of its row's residual is."""
    if prop == "RHOM" and mw:
        return abs(mw) / MASS_DENSITY_ROW_FACTOR
    return 1.0


def check_printed(state, result):
    """Findings of one converged solve's printed values against the command
    (given: T, P and the feed wherever printed) and against their closed
    forms (printed: each phase's properties, H and every total): the worst
    of each kind, by its gap over its tolerance."""
    found = []
    for kind, wants in (("given", given_wants(state, result)), ("printed", closed_form_wants(state, result))):
        met = SOLVER_TOL if kind == "printed" else 0.0
        off = []
        # A want's allowance: its relative share, and its row's tolerance in
        # the value's units (a sixth element where those are not its own).
        for name, got, want, tol, scale, *units in wants:
            allowed = tol * scale + met * (units[0] if units else 1.0)
            if not abs(got - want) <= allowed:
                off.append((excess(got, want, allowed), name, got, want, tol))
        worst = max(off, default=None)
        if worst:
            _, name, got, want, tol = worst
            what = "the command gives" if kind == "given" else "closed form"
            found.append("%s: %s = %.12g, %s %.12g (relative tolerance %.2g)" % (kind, name, got, what, want, tol))
    return found


def excess(got, want, allowed):
    return abs(got - want) / allowed if allowed > 0 else math.inf


def given_wants(state, result):
    """(name, printed, given, relative tolerance, scale) of each place the
    answer prints T, P, the feed's fractions or its total mole flow."""
    v, names = result["values"], result["names"]
    t, p, zn = given_state(state, result)
    _, names_of = flash_of(state["model"])
    feeds = {"Z", "ZN"} | ({"X", "Y"} if len(names_of) == 1 else set())
    index = {n: i for i, n in enumerate(names)}
    stream = state["model"].startswith("ORVALEN:")
    wants = []
    for name, got in v.items():
        prefix, last = owner_of(name)
        if prefix.startswith(SENSOR):
            continue
        base, n = last.partition("(")[0], component_of(name)
        if last in ("T", "P"):
            want = t if last == "T" else p
        elif base in feeds and n in index:
            want = zn[index[n]]
        elif stream and last == "F" and (not prefix or prefix in PORTS):
            want = FEED_TOTAL
        else:
            continue
        wants.append((name, got, want, GIVEN_REL, abs(want)))
    return wants


def closed_form_wants(state, result):
    """(name, printed, closed form, relative tolerance, scale) of each phase
    property under every prefix, of H against its phases', and of the
    stream's totals against their parts."""
    v = result["values"]
    _, names_of = flash_of(state["model"])
    wants = []
    for prefix in sorted({owner_of(n)[0] for n in v} - set(PORTS)):
        if not prefix.startswith(SENSOR):
            wants += phase_wants(state, result, prefix, names_of)
    if state["model"].startswith("ORVALEN:"):
        wants += total_wants(result, names_of)
    return wants


def phase_wants(state, result, prefix, names_of):
    """Each phase's properties printed under `prefix` at the command's T and
    P, of the phase's printed composition (a one-phase model's: the feed
    given), and H against sum f_k H_k."""
    v, names = result["values"], result["names"]
    t, p, zn = given_state(state, result)
    wants, parts = [], []
    for phase, (frac_name, comp) in names_of.items():
        suffix = "" if frac_name is None else PHASE_SUFFIX[comp]
        x = zn if frac_name is None else [v.get(prefix + "%s(%s)" % (comp, n)) for n in names]
        if None in x:
            continue
        for prop in PHASE_PROPERTIES:
            name = prefix + prop + suffix
            if name in v:
                want = ref.phase_property(prop, "L" if phase in ("L1", "L2") else phase, names, x, t, p)
                wants.append((name, v[name], want, PRINTED_REL, abs(want), row_units(prop, v.get(prefix + "MW" + suffix))))
        if frac_name is not None:
            parts.append((v.get(prefix + frac_name), v.get(prefix + "H" + suffix)))
    if parts and prefix + "H" in v and all(None not in part for part in parts):
        wants.append((prefix + "H", v[prefix + "H"], sum(f * h for f, h in parts), PRINTED_REL,
                      sum(abs(f * h) for f, h in parts)))
    return wants


def total_wants(result, names_of):
    """The stream's totals against their printed parts: its molar weight,
    density and volume, mass flow, component flows and mass fractions, and
    the copies of H each port and sub-model prints."""
    v, names = result["values"], result["names"]
    need = ["F", "FM", "MW", "RHO", "H"] + ["ZN(%s)" % n for n in names]
    if any(n not in v for n in need):
        return []
    mw = sum(v["ZN(%s)" % n] * ref.component(n)["mw"] for n in names)
    wants = [("MW", v["MW"], mw, mw), ("FM", v["FM"], v["F"] * v["MW"], v["FM"])]
    if "RHOM" in v:
        wants.append(("RHOM", v["RHOM"], v["RHO"] * v["MW"], v["RHOM"]))
    # The parts below are read as the answer prints them, and divide only
    # where they are not 0: a stream of no phase, no density or no molar
    # weight is found wrong where it is printed (its fractions' sum, RHO,
    # MW), not by a division here.
    volumes = [(v.get(f), v.get("RHO" + PHASE_SUFFIX[comp])) for f, comp in names_of.values() if f]
    if volumes and all(None not in fv and fv[1] > 0 for fv in volumes):
        per_mole = sum(f / rho for f, rho in volumes)
        if per_mole:
            wants.append(("RHO", v["RHO"], 1.0 / per_mole, 1.0 / per_mole))
    if v["RHO"]:
        wants += [(port + "V", v[port + "V"], 1.0 / v["RHO"], 1.0 / v["RHO"]) for port in PORTS if port + "V" in v]
    for n in names if v["MW"] else ():
        zn = v["ZN(%s)" % n]
        zm = zn * ref.component(n)["mw"] / v["MW"]
        wants += [(name, v[name], want, abs(want)) for name, want in
                  (("FCN(%s)" % n, v["F"] * zn), ("ZMN(%s)" % n, zm), ("FMCN(%s)" % n, v["FM"] * zm)) if name in v]
    wants += [(name, got, v["H"], abs(v["H"])) for name, got in v.items()
              if owner_of(name)[1] == "H" and owner_of(name)[0] and not name.startswith(SENSOR)]
    return [(name, got, want, PRINTED_REL, scale) for name, got, want, scale in wants]


def sensor_wants(state, result):
    """(PROPERTYLIST entry, sensor variable, reference value, tolerance) of
    each sensor answer the reference computes from the component data."""
    v, names = result["values"], result["names"]
    sv = {k[len(SENSOR):]: x for k, x in v.items() if k.startswith(SENSOR)}
    # The sensor reads the stream's own composition, T and P: those given.
    T, P, z = given_state(state, result)
    sensor = result["sensor"]

    def temperature(want):
        return want, SENSOR_T_TOL + SENSOR_REL_TOL * abs(want)

    def relative(want):
        return want, SENSOR_REL_TOL * max(1.0, abs(want))

    scalars = {
        "Dew Temperature": [("TDEW", lambda: temperature(ref.dew_temperature(names, z, P)))],
        "ASTM D86 Temperature": [("D86T", lambda: temperature(ref.temperature_at_vapour_fraction(
            names, z, ref.ATMOSPHERE, sensor["pct"] / 100)))],
        "ASTM D1160 Temperature": [("D1160T", lambda: temperature(ref.temperature_at_vapour_fraction(
            names, z, sensor["pressure"], sensor["pct"] / 100)))],
        "Reid Vapor Pressure": [("REIDVP", lambda: relative(ref.bubble_pressure(names, z, ref.REID_T)))],
        "Vapor Pressure": [("PVAPOR", lambda: relative(ref.bubble_pressure(names, z, T)))],
        "Low Heating Values": [("QVALGRS", lambda: relative(ref.mass_average(names, z, "qgrs"))),
                               ("QVALNET", lambda: relative(ref.mass_average(names, z, "qnet")))],
        "Specific Gravity (60/60 F)": [("SG", lambda: relative(ref.mole_average(names, z, "sg")))],
        "Watson UOP K-factor": [("WAT", lambda: relative(ref.mole_average(names, z, "wat")))],
        "Cetane Number": [("CETANENO", lambda: relative(ref.mole_average(names, z, "cetane")))],
        "Critical Temperature": [("TC", lambda: relative(ref.mole_average(names, z, "tc")))],
        "Critical Pressure": [("PC", lambda: relative(ref.mole_average(names, z, "pc")))],
        "pH": [("PH", lambda: relative(ref.acidity(names, z, T)))],
    }
    wants = []
    for entry in sensor["entries"]:
        for name, want in scalars.get(entry, []):
            wants.append((entry, name) + want())
    if "True Composition" in sensor["entries"]:
        wants += [("True Composition",) + w for w in true_composition_wants(names, z, T, P, sv)]
    if "Heat Capacity" in sensor["entries"]:
        wants += [("Heat Capacity",) + w for w in heat_capacity_wants(state, names, z, T, P, v, sv)]
    return [w + (sv.get(w[1]),) for w in wants]


def true_composition_wants(names, z, T, P, sv):
    """The true species are the vapour-liquid split of the stream's feed.
    Where the data cannot tell its vapour from its liquid (a feed within
    the smoothing's reach of its boiling point: HX alone at K 1.00012,
    which the models' smoothing splits 0.99789 to 0.00211), they are one
    phase split between the two names in any way, as check_reference
    judges them: the vapour fraction is not judged, and each phase's
    composition is judged wherever the model holds that phase."""
    split = ref.split("VL", names, z, T, P)
    if split is None:
        return []
    frac_tol, comp_tol, _ = tolerances(split)
    vf = split.fractions["V"]
    alike = split.alike.get("V") == "L1"
    wants = [("TRUEAPPRATIO", 1.0, BALANCE_TOL), ("TRUE_SF", 0.0, BALANCE_TOL)]
    if not alike:
        wants.insert(0, ("TRUE_VF", vf, frac_tol))
    model_vf = sv.get("TRUE_VF", vf)
    for phase, comp, frac, model in (("V", "TRUE_Y", vf, model_vf), ("L1", "TRUE_X", 1 - vf, 1 - model_vf)):
        if (alike or frac >= PRESENT) and model >= PRESENT:
            wants += [("%s(%s)" % (comp, n), x, comp_tol) for n, x in zip(names, split.compositions[phase])]
    total = sv.get("TRUETOTALFLOW")
    if total is not None:
        wants += [("TRUEFLOW(%s)" % n, total * zi, BALANCE_TOL * max(1.0, total)) for n, zi in zip(names, z)]
    return wants


def heat_capacity_wants(state, names, z, T, P, v, sv):
    """CP as the phases' mix of their own heat capacities, and each present
    phase's (CPV, CPL, CPL1, CPL2 by the phase's composition name)."""
    flash, names_of = flash_of(state["model"])
    split = ref.split(flash, names, z, T, P)
    if split is None:
        return []
    frac_tol, comp_tol, _ = tolerances(split)
    cp_max = max(ref.component(n)["cp"] for n, zi in zip(names, z) if zi > 0)
    phase_tol = len(names) * comp_tol * cp_max
    cps = {ph: ref.heat_capacity(names, split.compositions[ph]) for ph in split.phases}
    wants = [("CP", sum(split.fractions[ph] * cps[ph] for ph in split.phases),
              len(split.phases) * frac_tol * cp_max + phase_tol)]
    held = {}  # phase -> the model's fraction, the sensor's own where it holds one
    for phase, (frac_name, comp_name) in names_of.items():
        if frac_name is None:
            continue
        held[phase] = sv.get(frac_name, v.get(frac_name, 0.0))
        if split.fractions[phase] >= PRESENT and held[phase] >= PRESENT:
            wants.append(("CP" + comp_name.replace("X", "L").replace("Y", "V"), cps[phase], phase_tol))
    liquids = [ph for ph in held if ph != "V"]
    if len(liquids) == 2 and "V" in held:
        # The liquid's heat capacity on a road of three phases, as the sensor
        # mixes it: (LF1 CPL1 + LF2 CPL2) / (1e-5 + LF1 + LF2), defined
        # without liquid; compared where the liquids hold PRESENT.
        f = [split.fractions[ph] for ph in liquids]
        if sum(f) >= PRESENT and sum(held[ph] for ph in liquids) >= PRESENT:
            wants.append(("CPL", sum(fk * cps[ph] for fk, ph in zip(f, liquids)) / (1e-5 + sum(f)),
                          2 * frac_tol * cp_max / sum(f) + phase_tol))
    return wants


def check_sensor(state, result):
    """Findings of the sensor's answers against the reference; counts the
    values checked by PROPERTYLIST entry."""
    findings, checked = [], collections.Counter()
    for entry, name, want, tol, got in sensor_wants(state, result):
        if got is None:
            findings.append("sensor: %s%s not in the answer (%s)" % (SENSOR, name, entry))
            continue
        checked[entry] += 1
        if not abs(got - want) <= tol:
            findings.append("sensor: %s%s = %.12g, reference %.12g (%s)" % (SENSOR, name, got, want, entry))
    result["sensor_checked"] = checked
    return findings
