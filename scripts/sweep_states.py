"""The physics sweep's states: what a seed draws (model or road, components,
feed, T and P, basis and mode, the sensor, the twin, and the shares of low
pressures, deep traces, the sizes users run and the edges), and the names
each model gives its phases."""
import math
import random

import physics_reference as ref



NAMED = ["A", "B", "C", "POL", "CAT", "WATER"] + ["C%d" % n for n in range(1, 13)]


# The large states' names: the same and C13 to C59 (ranks up to 58.5).
NAMED_LARGE = NAMED + ["C%d" % n for n in range(13, 60)]


LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


# Each flash sub-model: its reference flash, and the model's names for each
# phase's fraction and composition.
# The one-phase sub-models: the phase, and the name of the composition they are given.
PHASE_MODELS = {
    "PROPS_VAPOR": ("V", {"V": (None, "Y")}),
    "PROPS_LIQUID": ("L", {"L1": (None, "X")}),
}


# Each phase's molar weight as the flash sub-models and the stream name it.
MOLAR_WEIGHTS = {"V": ("MWV",), "L1": ("MWL", "MWL1"), "W": ("MWL2",), "L2": ("MWL2",)}


FLASH_MODELS = {
    "PROPS_FLASH2": ("VL", {"V": ("VF", "Y"), "L1": ("LF", "X")}),
    "PROPS_FLASH2W": ("VLW", {"V": ("VF", "Y"), "L1": ("LF1", "X1"), "W": ("LF2", "X2")}),
    "PROPS_FLASH3": ("VLL", {"V": ("VF", "Y"), "L1": ("LF1", "X1"), "L2": ("LF2", "X2")}),
    "PROPS_LWE": ("LW", {"L1": ("LF1", "X1"), "W": ("LF2", "X2")}),
}


# The stream's roads by VALIDPHASES.
ROADS = {
    "Vapor-Liquid": ("VL", {"V": ("VF", "Y"), "L1": ("LF", "X")}),
    "Vapor-Liquid-FreeWater": ("VLW", {"V": ("VF", "Y"), "L1": ("LF1", "X1"), "W": ("LF2", "X2")}),
    "Vapor-Liquid-Liquid": ("VLL", {"V": ("VF", "Y"), "L1": ("LF1", "X1"), "L2": ("LF2", "X2")}),
    "Liquid-FreeWater": ("LW", {"L1": ("LF1", "X1"), "W": ("LF2", "X2")}),
    "Vapor-Only": ("V", {"V": (None, "ZN")}),
    "Liquid-Only": ("L", {"L1": (None, "ZN")}),
}


TP_BASES = ["Equation", "SmoothEquation", "Procedure"]


INVERSE_BASES = ["ProcedurePH", "ProcedurePV", "ProcedureTV"]


MODES = ["Rigorous", "Local"]


# The stream sensor: its PROPERTYLIST entries (VALIDPROPERTIES), switched on
# in a share of the stream states with a random subset of them, or all.
SENSOR = "SSENSOR(1)."


SENSOR_ENTRIES = [
    "ASTM D1160 Temperature", "ASTM D86 Temperature", "Cetane Number", "Critical Pressure",
    "Critical Temperature", "Cumulative flows", "Dew Temperature", "Dynamic Viscosity", "Entropy",
    "Heat Capacity", "Low Heating Values", "pH", "Reid Vapor Pressure", "Specific Gravity (60/60 F)",
    "Thermal Conductivity", "True Composition", "Vapor Pressure", "Watson UOP K-factor"]


SENSOR_SHARE = 0.4     # of the stream states


SENSOR_ALL = 0.25      # of those, every entry


# The share of states whose first solve is made again from the model's
# defaults (`solve --start defaults`), besides every solve that fails.
START_SHARE = 0.1


# The share of states whose first solve is made again with the reference
# driver (--reference), besides every solve that fails.
REFERENCE_SHARE = 0.1


# The share of states at a low pressure, log-uniform from P's lower bound to
# the bottom of the ordinary range (bar).
LOW_PRESSURE_SHARE = 0.1


P_LOWEST, P_LOW, P_HIGH = 1e-5, 0.1, 50.0


# The share of states at the sizes users run: 10 to 50 components (C13 to
# C59 among the names) and T from -20 up to 3000 C, on every model and road.
SIZE_SHARE = 0.15


LARGE_SIZES, LARGE_T_HIGH = (10, 50), 3000.0


T_LOW, T_HIGH = -20.0, 400.0


# The stream's composition bases, each with the member its feed is given
# by and whether that is a flow (the fractions times the total FR) or a
# fraction. The stream states of the size share draw one of them; the
# others give their feed by mole flows. A standard-volume basis takes each
# component's standard liquid volume (m3/kmol, VLSTDC), drawn and fixed.
COMP_BASES = {"Mole-Flow": ("FCR", True), "Mass-Flow": ("FMCR", True), "StdVol-Flow": ("FVLSTDCR", True),
              "Mole-Frac": ("ZR", False), "Mass-Frac": ("ZMR", False), "StdVol-Frac": ("ZVLSTDR", False)}


MOLE_FLOW = "Mole-Flow"


FEED_TOTAL = 10.0


VOLUME_LOW, VOLUME_HIGH = 0.02, 0.5


# The share of states whose feed traces lie far below the ordinary ones:
# each trace drawn again log-uniform from 1e-280 to 1e-9, so that a value
# met only to an absolute tolerance, or dropped to 0, shows.
DEEP_TRACE_SHARE = 0.15


DEEP_TRACES = (-280.0, -9.0)


# The share of states at the edges of the range: T drawn again from -253 to
# 3000 C, in half of them from the cold end alone (-253 to -20 C, where a
# free water's K-values fall past their floor: drawn over the whole range,
# one state in twenty would be below -100 C), and each trace, and the water
# the feed holds in half of them, drawn log-uniform from 1e-300 to 1e-30,
# where a free water or a second liquid is all but empty and a row meets
# its trace only at its own scale.
EDGE_SHARE = 0.0
EDGE_T = (-253.0, 3000.0)
EDGE_COLD, EDGE_COLD_SHARE = (-253.0, T_LOW), 0.5
EDGE_TRACES = (-300.0, -30.0)


# The report's size classes: (least component count, label).
SIZE_CLASSES = [(1, "1 to 8 components"), (10, "10 to 19 components"), (20, "20 to 34 components"),
                (35, "35 to 50 components")]


def other_name(rng):
    while True:
        name = "".join(rng.choice(LETTERS) for _ in range(rng.randint(2, 6)))
        if name[0].isalpha() and name not in NAMED and not (name[0] == "C" and name[1:].isdigit()):
            return name


def draw_feed(rng, sizes=(1, 8), named=NAMED):
    """A count of names in `sizes`, WATER in half the states, the rest from
    `named` (70 %) or spelled, shuffled; fractions with zeros and traces."""
    n = rng.randint(*sizes)
    pool = set()
    if rng.random() < 0.5:
        pool.add("WATER")
    while len(pool) < n:
        pool.add(rng.choice(named) if rng.random() < 0.7 else other_name(rng))
    names = sorted(pool)
    rng.shuffle(names)
    z = []
    for _ in names:
        u = rng.random()
        z.append(0.0 if u < 0.08 else 10 ** rng.uniform(-10, -6) if u < 0.16 else rng.uniform(0.05, 1.0))
    if sum(z) == 0:
        z[0] = 1.0
    total = sum(z)
    return names, [v / total for v in z]


def draw_model(rng):
    u = rng.random()
    if u < 0.4:
        return rng.choice(list(FLASH_MODELS))
    if u < 0.5:
        return rng.choice(list(PHASE_MODELS))
    return "ORVALEN:" + rng.choice(list(ROADS))


def twins_of(rng, model, basis):
    """What the second solve of a state may change."""
    twins = ["order", "mode", "basis:" + rng.choice([b for b in TP_BASES if b != basis])]
    if model in PHASE_MODELS:
        return twins[:2]
    if model.startswith("ORVALEN:"):
        # The stream keeps its T and P on every basis of its flash, and
        # takes a vapour fraction through FEEDSPEC.
        twins += ["basis:" + b for b in INVERSE_BASES]
        if model.split(":", 1)[1] not in ("Vapor-Only", "Liquid-Only", "Liquid-FreeWater"):
            twins += ["inverse:PV", "inverse:TV"]
        return twins
    return twins + (["inverse:ProcedurePH"] if model == "PROPS_LWE" else ["inverse:" + b for b in INVERSE_BASES])


def draw_state(seed):
    rng = random.Random(seed)
    names, z = draw_feed(rng)
    model = draw_model(rng)
    state = dict(seed=seed, model=model, names=names, z=z,
                 T=round(rng.uniform(T_LOW, T_HIGH), 4), P=round(10 ** rng.uniform(math.log10(P_LOW), math.log10(P_HIGH)), 5),
                 basis=rng.choice(TP_BASES), mode=rng.choice(MODES))
    state["twin"] = rng.choice(twins_of(rng, model, state["basis"]))
    # Half the enthalpy round trips of a flash sub-model free T on its own
    # basis (T.SPEC=FREE) rather than on the procedure basis.
    if state["twin"] == "inverse:ProcedurePH" and random.Random("free T %d" % seed).random() < 0.5:
        state["twin"] = "inverse:H"
    if model in PHASE_MODELS:
        state["basis"] = None  # nothing to flash
    state["twin_order"] = rng.sample(range(len(names)), len(names))
    state["sensor"] = draw_sensor(seed) if model.startswith("ORVALEN:") else None
    # Drawn apart too, so that the rest of a state is what its seed drew before.
    state["start_check"] = random.Random("start %d" % seed).random() < START_SHARE
    state["reference_check"] = random.Random("reference %d" % seed).random() < REFERENCE_SHARE
    low = random.Random("low pressure %d" % seed)
    if low.random() < LOW_PRESSURE_SHARE:
        state["P"] = float("%.6g" % 10 ** low.uniform(math.log10(P_LOWEST), math.log10(P_LOW)))
    size = random.Random("size %d" % seed)
    state["large"] = size.random() < SIZE_SHARE
    state["comp_basis"] = MOLE_FLOW if model.startswith("ORVALEN:") else None
    if state["large"]:
        state["names"], state["z"] = draw_feed(size, LARGE_SIZES, NAMED_LARGE)
        state["T"] = round(size.uniform(T_LOW, LARGE_T_HIGH), 4)
        state["twin_order"] = size.sample(range(len(state["names"])), len(state["names"]))
        if state["comp_basis"]:
            state["comp_basis"] = size.choice(sorted(COMP_BASES))
    volumes = random.Random("volumes %d" % seed)
    state["volumes"] = {n: round(volumes.uniform(VOLUME_LOW, VOLUME_HIGH), 6) for n in state["names"]}
    deep = random.Random("deep traces %d" % seed)
    if deep.random() < DEEP_TRACE_SHARE:
        z = [10 ** deep.uniform(*DEEP_TRACES) if 0 < zi < 1e-6 else zi for zi in state["z"]]
        state["z"] = [zi / sum(z) for zi in z]
    edge = random.Random("edge %d" % seed)
    if edge.random() < EDGE_SHARE:
        state["T"] = round(edge.uniform(*(EDGE_COLD if edge.random() < EDGE_COLD_SHARE else EDGE_T)), 4)
        water_trace = edge.random() < 0.5
        z = [10 ** edge.uniform(*EDGE_TRACES) if 0 < zi < 1e-6 or (n == "WATER" and water_trace) else zi
             for n, zi in zip(state["names"], state["z"])]
        if sum(z) > 1e-20:
            state["z"] = [zi / sum(z) for zi in z]
    return state


def feed_on_basis(names, z, comp_basis, volumes):
    """The numbers a command gives the stream's feed of mole fractions z by
    on its composition basis: mole flows are the fractions times the total,
    the other bases the mole fractions weighed by each component's molar
    weight or standard volume, scaled to sum 1 (or to the total)."""
    if comp_basis == MOLE_FLOW:
        return [FEED_TOTAL * zi for zi in z]
    per = basis_weights(names, comp_basis, volumes)
    weighed = [zi * w for zi, w in zip(z, per)]
    total = sum(weighed) / (FEED_TOTAL if COMP_BASES[comp_basis][1] else 1.0)
    return [w / total for w in weighed]


def basis_weights(names, comp_basis, volumes):
    """Each component's amount per kmol on a composition basis."""
    kind = comp_basis.split("-")[0]
    if kind == "Mass":
        return [ref.component(n)["mw"] for n in names]
    return [volumes[n] for n in names] if kind == "StdVol" else [1.0] * len(names)


def mole_fractions(names, given, comp_basis, volumes):
    """The mole fractions the numbers given on a composition basis make."""
    moles = [g / w for g, w in zip(given, basis_weights(names, comp_basis, volumes))]
    total = sum(moles)
    return [m / total for m in moles]


def size_class(state):
    """The report's class of the state's component count."""
    return [label for least, label in SIZE_CLASSES if len(state["names"]) >= least][-1]


def feed_class(state):
    """The report's class of the state's feed: its composition basis (a
    sub-model's mole fractions Z) and size."""
    return "%s, %s" % (state["comp_basis"] or "Z", size_class(state))


def draw_sensor(seed):
    """The sensor of a stream state, or None; drawn from a generator of its
    own so that the rest of a state is what the seed drew before."""
    rng = random.Random("sensor %d" % seed)
    if rng.random() >= SENSOR_SHARE:
        return None
    entries = SENSOR_ENTRIES if rng.random() < SENSOR_ALL else sorted(rng.sample(SENSOR_ENTRIES, rng.randint(1, 5)))
    u = rng.random()
    pct = 0.0 if u < 0.05 else 100.0 if u < 0.1 else round(rng.uniform(0, 100), 3)
    return dict(entries=entries, pct=pct, pressure=round(10 ** rng.uniform(-1, math.log10(50)), 5))


def flash_of(model):
    if model.startswith("ORVALEN:"):
        return ROADS[model.split(":", 1)[1]]
    return FLASH_MODELS.get(model) or PHASE_MODELS[model]


def given_state(state, result):
    """T, P and the feed's mole fractions the command gives: the state is
    judged at these, never at what the answer prints for them. T or P an
    inverse form leaves free is the answer's own."""
    v, fixes = result["values"], result["fixes"]
    t = fixes["T"] if "T" in fixes else v.get("T", state["T"])
    p = fixes["P"] if "P" in fixes else v.get("P", state["P"])
    return t, p, result["zn"]


def other_mode(mode):
    return "Local" if mode == "Rigorous" else "Rigorous"
