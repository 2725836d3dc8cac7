#!/usr/bin/env python3
"""A seeded physics sweep: random solves through `modelhost solve --json`,
each converged answer judged at the command's T, P and feed: against the
independent reference split (physics_reference.py), every printed phase
property, H and total against its closed form (`printed`), every place
that prints T, P or the feed against the command (`given`), every K-value
and phase composition at its own scale; and each state solved twice, the second time with
one thing changed (component order, property mode or flash basis), the two
answers compared by name.  In a share of the stream states the stream's
sensor is on: its answers are checked against the reference too, and the
state is solved again without it, the stream's answer compared by name.
In a share of the states, and for every solve that fails, the solve is
made again from the model's defaults (`--start defaults`): a state the
defaults converge that the normal solve does not is a finding, and where
both converge their answers are compared by name.  With --reference, every
solve that fails, and the first solve of a share of the states, is made
again with another driver (the build of main before a change): a state
only the reference converges is a finding, and where both converge their
answers are compared by name; each pair's CPU time is compared too, the
states where this build costs over 3 times the reference reported by
class, and over 5 times a finding where the reference converged (either
taking 0.2 s or more). A state with no answer on its basis (a
vapour-fraction basis with T and P fixed where the feed is one phase) is
lost to no other run: one that converges there lands on the smoothing's
floor, not on a state.

Every converged state is solved in the other property mode too, the two
answers compared by name to 1e-7, a share of the states is drawn at a
low pressure (1e-5 to 0.1 bar), a share with traces down to 1e-280, and a
share at the sizes users run (10 to 50 components, T up to 3000 C, the
stream's feed on every composition basis), the report giving its figures
by size and by composition basis and size.

Usage: physics_sweep.py --modelhost PATH [--count N] [--seed S] [--jobs J]
                        [--tolerate PREFIX]... [--case SEED] [--reference PATH]
                        [--low-pressure-share F] [--size-share F] [--edge-share F] [--tolerate-large PREFIX]...
                        [--timeout SECONDS]

A state is drawn from its own seed (S * 100000 + index); `--case` replays
one state, and each failure prints that replay line beside the modelhost
command.  Exit status 1 when a check fails, a solve fails without a reason
or does not converge (a vapour-fraction basis on a one-phase state aside:
there is no answer to find), unless --tolerate names each such finding by a
prefix of kind:model:detail as the report prints them, e.g.
`reference:PROPS_LWE:` or `nonconvergence:PROPS_FLASH2W:iteration limit`
(--tolerate-large: on the states of the size share alone). A run of
either driver that breaks (crash, hang past --timeout, orphan, silent, not
the driver's JSON, an answer that reads two ways or against its own
verdict, converged without values, not finite, exit status, value missing,
not the state given: BROKEN) is a finding no --tolerate passes; a driver
that answered none of its runs fails the sweep, and so do a reference that
converged none of the solves this build converged (the report says how
each of its runs ended) and a process of no run still running at the end. The
reference split gives no verdict where it finds no stationary point of
its objective: such a solve is counted, not compared.
"""
import argparse
import collections
import concurrent.futures
import math
import random
import re
import shlex
import shutil
import signal
import sys

import driver_answer
import driver_run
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
# What the sensor's answer is checked by: its routines bisect the same
# monotone sums the reference bisects (temperatures) or evaluate closed
# forms of the feed (the rest), each to machine precision.
SENSOR_T_TOL = 1e-6    # K
SENSOR_REL_TOL = 1e-9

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
# 3000 C, and each trace, and the water the feed holds in half of them,
# drawn log-uniform from 1e-300 to 1e-30, where a free water or a second
# liquid is all but empty and a row meets its trace only at its own scale.
EDGE_SHARE = 0.0
EDGE_T = (-253.0, 3000.0)
EDGE_TRACES = (-300.0, -30.0)
# The report's size classes: (least component count, label).
SIZE_CLASSES = [(1, "1 to 8 components"), (10, "10 to 19 components"), (20, "20 to 34 components"),
                (35, "35 to 50 components")]
# The driver's exit status for input it refuses: an older reference refuses
# an option or member it does not know, and gives no verdict on the state.
BAD_INPUT = 2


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
        state["T"] = round(edge.uniform(*EDGE_T), 4)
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
BROKEN = ("crash", "hang", "orphan", "silent", "not the driver's JSON", "duplicate", "name not a string",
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
    slope = abs(math.log(ref.k_value(c, t + h, p)) - math.log(ref.k_value(c, t - h, p))) / (2 * h)
    lock = ref.LIQUID2_LOCK * abs(c["lnd"]) if "L2" in phases else 0.0
    return first * (4 + slope * abs(t) + lock)


def row_met(first, terms):
    """The relative tolerance to which the solver meets an equilibrium row
    whose first phase holds `first` of the component and whose terms sum
    to `terms`: SOLVER_TOL over the fraction where they reach
    ROWS_POLISHED, else 0 (polished)."""
    return SOLVER_TOL / first if terms >= ROWS_POLISHED else 0.0


# The warning a solve gives for an unknown a bound holds, and the one line
# that tells several values of one array held at one bound ("15 values of
# PFLASH2(1).K are held at their lower bound 1e-14, where their equations
# ... give K(C45) = 7.6e-15, ... and K(C59) = 3.9e-20"), each with the
# bound.
HELD = re.compile(r"^(\S+) is held at its (?:lower|upper) bound ([^\s,]+)")
HELD_TOGETHER = re.compile(r"^\d+ values of (\S+) are held at their (?:lower|upper) bound ([^\s,]+).*?, where "
                           r"their equations.*? give (.*)$")
HELD_ELEMENT = re.compile(r"(?:^|, | and )(\S+) = ")
# A value a bound holds is printed at that bound, to the rounding of the
# bound's print: a warning sets aside no value the answer prints elsewhere.
HELD_REL = 1e-9


def held_by_bounds(out, values):
    """The unknowns the run's warnings name as held by a bound, where the
    answer prints them at that bound (within HELD_REL of it)."""
    named = []
    for w in out.get("warnings") or []:
        m = HELD.match(w)
        if m:
            named.append((m.group(1), m.group(2)))
            continue
        m = HELD_TOGETHER.match(w)
        if m:
            prefix = m.group(1).rpartition(".")[0]
            named += [((prefix + "." if prefix else "") + e, m.group(2)) for e in HELD_ELEMENT.findall(m.group(3))]
    return {name for name, bound in named if at_bound(values.get(name), bound)}


def at_bound(value, bound):
    """Whether a printed value lies at a bound as a warning prints it."""
    try:
        b = float(bound)
    except ValueError:
        return False
    return value is not None and abs(value - b) <= HELD_REL * abs(b)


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


def check_bound_tolerance(state, result):
    """Every value a converged solve calls within the bound tolerance lies
    beyond its bound by at most that (once more for each value whose excess
    its row carries)."""
    found = []
    for w in result["out"].get("warnings") or []:
        m = WITHIN.match(w)
        if not m:
            continue
        value, bound = float(m.group(2)), float(m.group(3))
        carried = len(m.group(4).split(", ")) if m.group(4) else 0
        if abs(value - bound) > bound_slack(bound) * (1 + carried) * (1 + 1e-9):
            found.append("bound tolerance: %s = %.17g, %.3g beyond its bound %.17g" % (
                m.group(1), value, abs(value - bound), bound))
    return found


def owner_of(name):
    """The sub-model prefix of a value's name ("PFLASH3(1)." or "") and the rest."""
    head, paren, tail = name.partition("(")
    owner, dot, last = head.rpartition(".")
    return (owner + dot, last + paren + tail)


def component_of(name):
    """The component a value's name is of ("C57" of "PFLASH3(1).X2(C57)")."""
    return name[name.rfind("(") + 1:-1] if name.endswith(")") else None


def data_k_values(names, t, p):
    """Each K-value name a flash prints, by component and for water's own
    forms, and the data's value at t, p: K and K1 are vapour over liquid
    1, K2 vapour over liquid 2 (liquid 1's moved by the three-phase flash's
    lock on liquid 2); K1W is water's over liquid 1, K2W over the free
    water, KLW the free water's water over liquid 1's."""
    wants = {}
    for n in names:
        c = ref.component(n)
        k = ref.k_value(c, t, p)
        wants.update({"%s(%s)" % (kind, n): k for kind in ("K", "K1")})
        wants["K2(%s)" % n] = k / ref.ratio("L2", c, t, p)
    water = ref.component("WATER")
    wants.update(K1W=ref.k_value(water, t, p), K2W=ref.water_vapour_pressure(t) / p,
                 KLW=1.0 / ref.water_solubility(t))
    return wants


# What a value computed below the normal range may lie off its data by:
# the rounding of a few operations there, each to the smallest double.
SUBNORMAL_ROUNDING = 64 * math.ulp(0.0)


def own_scale_gap(got, want):
    """How far `got` lies off `want`, relative to it, so that a tolerance
    times a trace of 1e-300 does not underflow; 0 within the rounding below
    the normal range, where a double holds fewer digits (7.4e-318 to 7e-7 of
    itself)."""
    if abs(got - want) <= SUBNORMAL_ROUNDING:
        return 0.0
    return abs(got - want) / abs(want) if want else math.inf


def check_own_scale(state, result):
    """Findings of one converged solve's K-values and phases'
    compositions against the data at their own scale, the values a bound
    holds (named in the run's warnings) aside: the worst one, by its gap
    over its tolerance."""
    if state["model"] in PHASE_MODELS:
        return []  # the composition is given, no K-value printed
    flash, names_of = flash_of(state["model"])
    v, names = result["values"], result["names"]
    held = held_by_bounds(result["out"], v)
    worst = None
    for prefix in sorted({owner_of(n)[0] for n in v}):
        # A component whose K-value a bound holds (named) has its phases'
        # fractions follow that bound, not the data: they are the bound's
        # consequence, named with it.
        bounded = {component_of(n) for n in held if owner_of(n)[0] == prefix and owner_of(n)[1].startswith("K")}
        for name, got, want, tol in own_scale_wants(state, result, prefix, flash, names_of):
            if prefix + name in held or component_of(name) in bounded:
                continue
            gap = own_scale_gap(got, want)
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
    phase composition printed under `prefix`, at the T, P and feed the
    command gives (an absent phase's composition too: the balance and
    equilibrium rows hold it at the same split)."""
    v, names = result["values"], result["names"]
    t, p, z = given_state(state, result)
    wants = []
    for name, want in data_k_values(names, t, p).items():
        if prefix + name in v:
            wants.append((name, v[prefix + name], want, K_VALUE_TOL))
    if len(names_of) == 1:
        return wants  # a one-phase road prints its feed as the phase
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
        for ph, (_, comp) in names_of.items():
            want = zi * ratios[ph] / e
            wants.append(("%s(%s)" % (comp, n), v[prefix + "%s(%s)" % (comp, n)], want,
                          OWN_SCALE_REL + spread / e + met))
    return wants


def given_state(state, result):
    """T, P and the feed's mole fractions the command gives: the state is
    judged at these, never at what the answer prints for them. T or P an
    inverse form leaves free is the answer's own."""
    v, fixes = result["values"], result["fixes"]
    t = fixes["T"] if "T" in fixes else v.get("T", state["T"])
    p = fixes["P"] if "P" in fixes else v.get("P", state["P"])
    return t, p, result["zn"]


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


def compare(kind, state, a, b, tol=AGREE_TOL):
    """Same answer by name, to `tol` of the value: every value for a change
    of order or property mode but those the smooth existence forms leave
    loose (smooth_form_values), the physical ones for another basis."""
    common = set(a["values"]) & set(b["values"])
    if kind not in ("order", "mode", MODES_KIND):
        common &= physical_names(state, a)
    else:
        common -= smooth_form_values(a["values"])
    worst = None
    for name in sorted(common):
        x, y = a["values"][name], b["values"][name]
        gap = abs(x - y) / max(1.0, abs(x))
        if not gap <= tol and (worst is None or not gap <= worst[0]):
            worst = (gap, name, x, y)
    if worst is None:
        return []
    return ["%s: %s = %.12g and %.12g" % (kind, worst[1], worst[2], worst[3])]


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


def other_mode(mode):
    return "Local" if mode == "Rigorous" else "Rigorous"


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
        if converged(other.get("on_reference")) and not past_bounds(other, other["on_reference"]):
            # The twin is a state of its own: one the reference converges
            # is lost against it, as a first solve would be.
            found.append("lost against the reference: %s in %s mode (%s)" % (
                state["model"], other["mode"], reason))
            first["beside"] = other["on_reference"]["args"]
        return found
    local, rigorous = (first, other) if first["mode"] == "Local" else (other, first)
    return compare(MODES_KIND, state, local, rigorous, MODE_TOL)


def broken_runs(s):
    """A finding for each run made for solve `s` that broke, by its class;
    the runs kept to print their command lines."""
    found = []
    for role, r in (("the driver", s), ("the driver from the defaults", s.get("defaults")),
                    ("the driver in the other mode", s.get("other_mode")), ("the reference", s.get("on_reference"))):
        if broke(r):
            found.append("%s: %s, %s" % (broke(r), role, r["out"]["broken"][1]))
            s.setdefault("broken", []).append(r)
        elif r and r["out"].get("refusal") and role != "the reference":  # the reference's is not compared
            # the refusal itself, after any warnings
            found.append("refused: %s, %s" % (role, (r["out"]["error"].splitlines() or [""])[-1][:200]))
    return found


def sweep_state(modelhost, seed, reference=None):
    """The solves of one state, each with its findings."""
    state = draw_state(seed)
    first = solve(modelhost, state, state["names"], state["z"], state["basis"], state["mode"],
                  {"T": state["T"], "P": state["P"]}, state["sensor"])
    solves = [first]
    pair = twin_of(modelhost, state, first) if first["out"].get("converged") else None
    if pair:
        solves.append(pair[1])
    if converged(first) and state["twin"] != "mode":
        first["other_mode"] = solve(modelhost, state, first["names"], first["z"], first["basis"],
                                    other_mode(first["mode"]), first["fixes"], first["sensor"])
        if reference and not first["other_mode"]["out"].get("converged"):
            first["other_mode"]["on_reference"] = on_reference(reference, state, first["other_mode"])
    # With the sensor on: the first solve again without it, and any other
    # that fails, so that a failure the sensor brings is told apart.
    for s in list(solves):
        if s["sensor"] and (s is first or not s["out"].get("converged")):
            s["alone"] = alone(modelhost, state, s)
            s["alone"]["is_alone"] = True
            solves.append(s["alone"])
    # From the defaults too: the first solve of a share of the states, and
    # every solve that fails, so that a state the start loses is told.
    # And with the reference driver alike, so that a state this build loses
    # against the build before the change is told: the two starts of one
    # build cannot tell a change inside Newton.
    for s in solves:
        if not s["out"].get("converged") or (s is first and state["start_check"]):
            s["defaults"] = from_defaults(state, s)
        if reference and (not s["out"].get("converged") or (s is first and state["reference_check"])):
            s["on_reference"] = on_reference(reference, state, s)
    for s in solves:
        s["findings"] = broken_runs(s) + cost_against_reference(s)
        defaults, theirs = s.get("defaults"), compared_on_reference(s)
        if not answered(s):
            pass  # no verdict to judge: a finding above
        elif s["out"].get("converged"):
            checks = [check_reference, check_own_scale, check_printed, check_bound_tolerance]
            checks += [check_sensor] if s["sensor"] else []
            checks += [against_other_mode] if s is first else []
            for check in checks:
                s["findings"] += judged(check, state, s)
            for kind, other in (("start", defaults), ("reference build", theirs)):
                if converged(other):
                    found = compare(kind, state, s, other)
                    s["findings"] += found
                    if found or "beside" not in s:
                        s["beside"] = other["args"]
        elif reason_of(s["out"]) is None:
            s["findings"].append("failure without a reason")
        else:
            why, beside = failure_of(state, s, defaults, theirs)
            if why:
                s[why] = True
            if why == "ill_posed":
                slow_reference_aside(s)
            if beside:
                s["beside"] = beside["args"]
    if pair and pair[1]["out"].get("converged"):
        pair[1]["findings"] += compare(pair[0].split(":")[0], state, first, pair[1])
        pair[1]["beside"] = first["args"]
    if first.get("alone") and first["out"].get("converged") and first["alone"]["out"].get("converged"):
        first["findings"] += stream_unchanged(first, first["alone"])
        first.setdefault("beside", first["alone"]["args"])
    return state, solves


def judged(check, state, result):
    """The findings of `check` on a converged answer; where the answer's
    values break its arithmetic (a zero it divides by, a value it cannot
    take), one finding saying so, never a traceback."""
    try:
        return check(state, result)
    except (ArithmeticError, ValueError, TypeError) as e:
        return ["unjudgeable: %s cannot take the answer's values (%s: %s)" % (check.__name__, type(e).__name__, e)]


# The cost of a solve against the reference's: each run's own CPU time
# (user and system, of the driver and every process it waited for), read
# where both runs answered and either took COST_FLOOR or more, below which
# start-up and the machine's load make the ratio noise. Over COST_REPORTED
# times the reference it is reported; over COST_FINDING times, where the
# reference's answer converged, it is a finding (one that gives up cheaper
# is no yardstick, nor one that converges only past a bound that this
# build's failure names: past_bounds).
COST_FLOOR = 0.2
COST_REPORTED, COST_FINDING = 3.0, 5.0


def cost_against_reference(result):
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
    if ratio > COST_FINDING and converged(theirs) and not past_bounds(result, theirs):
        return ["cost: %.3g times the reference's CPU time (%.3g s against %.3g s)" % (ratio, mine, its)]
    return []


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
    """The true species are the vapour-liquid split of the stream's feed."""
    split = ref.split("VL", names, z, T, P)
    if split is None:
        return []
    frac_tol, comp_tol, _ = tolerances(split)
    vf = split.fractions["V"]
    wants = [("TRUE_VF", vf, frac_tol), ("TRUEAPPRATIO", 1.0, BALANCE_TOL), ("TRUE_SF", 0.0, BALANCE_TOL)]
    model_vf = sv.get("TRUE_VF", vf)
    for phase, comp, frac, model in (("V", "TRUE_Y", vf, model_vf), ("L1", "TRUE_X", 1 - vf, 1 - model_vf)):
        if frac >= PRESENT and model >= PRESENT:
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


def failure_of(state, s, defaults, theirs):
    """What a failure with a reason is, and the solve beside it: a state
    with no answer on its basis first (ill_posed), where another solve that
    converges lands only on the smoothing's floor, so that none of them has
    a state to lose; then a state the reference converges (lost against
    it), one the defaults converge (the start loses it), one the solve
    without the sensor converges (the sensor breaks it); where the only
    answers beside it hold a value past its bound that this failure names,
    none is lost (past_bounds); else a plain non-convergence (None)."""
    if ill_posed(state, s):
        return "ill_posed", None
    past = None
    for why, other in (("reference_loses", theirs), ("start_loses", defaults), ("sensor_breaks", s.get("alone"))):
        if converged(other) and past_bounds(s, other):
            past = past or other
        elif converged(other):
            return why, other
    return ("past_bounds", past) if past else (None, None)


def past_bounds(s, other):
    """Whether the other run's answer holds a value past its bound by more
    than the bound tolerance (check_bound_tolerance) that this failure names:
    the state has no answer within the bounds (a K-value of 1e-26 where
    the floor is 1e-14), and a run that says so loses nothing."""
    error = (s.get("out") or {}).get("error") or ""
    beyond = [f[len("bound tolerance: "):].split(" = ")[0] for f in check_bound_tolerance(None, other)]
    return any(re.search(re.escape(name) + r"( would be | is held at its | = )", error) for name in beyond)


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


def ill_posed(state, result):
    """A flash basis that finds T or P from the vapour fraction has no answer
    where the state is one phase: the vapour fraction does not move with
    them there."""
    if result["basis"] not in ("ProcedurePV", "ProcedureTV"):
        return False
    flash, _ = flash_of(state["model"])
    split = ref.split(flash, result["names"], result["z"], state["T"], state["P"])
    vf = split.fractions.get("V") if split else None
    return vf is not None and not 1e-3 < vf < 1 - 1e-3


def finding_key(model, finding):
    """kind:model:detail, what a --tolerate names by a prefix."""
    return "%s:%s:%s" % (kind_of(finding), model, finding.split(":", 1)[1].strip())


def tolerates(tolerated, model, finding):
    return any(finding_key(model, finding).startswith(t) for t in tolerated)


def kind_of(finding):
    return finding.split(":", 1)[0]


def focus(args):
    """A sweep narrowed to some of the stream's roads, with its own shares of
    the sensor, of the low pressures and of the solves made again from the
    defaults or with the reference, and its own time limit."""
    global SENSOR_SHARE, START_SHARE, REFERENCE_SHARE, LOW_PRESSURE_SHARE, SIZE_SHARE, EDGE_SHARE, TIMEOUT, draw_model
    SENSOR_SHARE, START_SHARE, REFERENCE_SHARE = args.sensor_share, args.start_share, args.reference_share
    EDGE_SHARE = args.edge_share
    LOW_PRESSURE_SHARE, SIZE_SHARE, TIMEOUT = args.low_pressure_share, args.size_share, args.timeout
    if args.roads:
        roads = args.roads.split(",")
        draw_model = lambda rng: "ORVALEN:" + rng.choice(roads)


class Parser(argparse.ArgumentParser):
    """Bad arguments refused in one line on standard error, exit status 2."""

    def error(self, message):
        self.exit(2, "%s: %s\n" % (self.prog, message))


def driver(text):
    """A driver's path, where it names an executable file."""
    if not text or not shutil.which(text):
        raise argparse.ArgumentTypeError("not an executable file: %r" % text)
    return text


def road_list(text):
    unknown = [r for r in text.split(",") if r not in ROADS]
    if unknown:
        raise argparse.ArgumentTypeError("not a road: %s (the roads: %s)" % (", ".join(unknown), ", ".join(ROADS)))
    return text


def prefix(text):
    """A --tolerate prefix: an empty one would name every finding."""
    if not text:
        raise argparse.ArgumentTypeError("an empty prefix would tolerate every finding")
    return text


def count(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("not a count of at least 1: %s" % text)
    return value


def share(text):
    value = float(text)
    if not 0 <= value <= 1:  # nan too
        raise argparse.ArgumentTypeError("not a share from 0 to 1: %s" % text)
    return value


def seconds(text):
    value = float(text)
    if not 0 < value < math.inf:
        raise argparse.ArgumentTypeError("not a time in seconds above 0: %s" % text)
    return value


def add_run_options(parser):
    """The options both sweeps take for their drivers."""
    parser.add_argument("--modelhost", required=True, type=driver)
    parser.add_argument("--jobs", type=count, default=1)
    parser.add_argument("--timeout", type=seconds, default=TIMEOUT,
                        help="seconds a run may take before it counts as hanging (default %(default)g)")


def main():
    parser = Parser(description=__doc__.split("\n\n")[0])
    add_run_options(parser)
    parser.add_argument("--count", type=count, default=3000, help="solves, at least")
    parser.add_argument("--seed", type=int, default=27)
    parser.add_argument("--tolerate", action="append", default=[], type=prefix,
                        help="a finding's kind:model:detail prefix that does not fail the sweep")
    parser.add_argument("--tolerate-large", action="append", default=[], type=prefix,
                        help="the same for the states of the size share alone")
    parser.add_argument("--size-share", type=share, default=SIZE_SHARE,
                        help="of the states, those of 10 to 50 components at T up to 3000 C")
    parser.add_argument("--case", type=int, help="replay the state of this seed")
    parser.add_argument("--roads", type=road_list, help="only the stream, on these VALIDPHASES values (comma-separated), drawn alike")
    parser.add_argument("--sensor-share", type=share, default=SENSOR_SHARE,
                        help="of the stream states, those with the sensor on")
    parser.add_argument("--start-share", type=share, default=START_SHARE,
                        help="of the states, those whose first solve is made again from the defaults")
    parser.add_argument("--low-pressure-share", type=share, default=LOW_PRESSURE_SHARE,
                        help="of the states, those at P from 1e-5 to 0.1 bar (the rest 0.1 to 50)")
    parser.add_argument("--edge-share", type=share, default=EDGE_SHARE,
                        help="of the states, those at T from -253 to 3000 C with traces (and water in half of "
                        "them) of 1e-300 to 1e-30")
    parser.add_argument("--reference", type=driver, help="another driver (the build before a change): every "
                        "failure and a share of the states are solved again with it")
    parser.add_argument("--reference-share", type=share, default=REFERENCE_SHARE,
                        help="of the states, those whose first solve is made again with the reference")
    args = parser.parse_args()
    focus(args)

    seeds = [args.case] if args.case is not None else None
    results = []
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        index, solves = 0, 0
        while (seeds is None and solves < args.count) or (seeds is not None and index < len(seeds)):
            batch = seeds or [args.seed * 100000 + index + k for k in range(max(1, args.jobs) * 4)]
            for state, done in pool.map(lambda s: sweep_state(args.modelhost, s, args.reference), batch):
                if seeds is None and solves >= args.count:
                    break
                results.append((state, done))
                solves += len(done)
            index += len(batch)
    return report(results, args.tolerate, replay_line(parser, args), args.reference, args.modelhost,
                  args.tolerate_large, strays_sentence())


def replay_line(parser, args):
    """The sweep's command line but its count and seed: with `--case SEED`
    it replays that state, drawn as this sweep drew it."""
    line = [sys.argv[0], "--modelhost", args.modelhost]
    if args.roads:
        line += ["--roads", args.roads]
    for option in ("sensor_share", "start_share", "low_pressure_share", "size_share", "edge_share", "reference_share",
                   "timeout"):
        if getattr(args, option) != parser.get_default(option):
            line += ["--" + option.replace("_", "-"), repr(getattr(args, option))]
    if args.reference:
        line += ["--reference", args.reference]
    return " ".join(shlex.quote(a) for a in line)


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
                    reasons[(state["model"], "past its bounds, as the other run's answer is: " + reason)] += 1
                elif s.get("ill_posed"):
                    reasons[(state["model"], "ill-posed: %s on one phase (%s)" % (s["basis"], reason))] += 1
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
    return again, failures, pairs


def no_answer_count(count):
    """The report's words for the states the other run converged that have
    no answer on their basis (ill_posed), or none within their bounds
    (past_bounds): none of them is lost."""
    words = ", %d of them without an answer on their basis" % count["no answer"] if count["no answer"] else ""
    if count["past bounds"]:
        words += (", %d of them answered only past their bounds, which this build's failure names"
                  % count["past bounds"])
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
    print("  without the %d ill-posed solve(s) (no state exists): %d of %d converged (%.2f %%)"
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
        print_cost(results, replay)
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
    silent += [s for s in (fruitless, strays) if s]
    for sentence in silent:
        print(sentence)
    return 1 if blocking or silent else 0


def runs_by_driver(results):
    """Every run the sweep made, by driver: "driver" (the one under test) or "reference"."""
    runs = collections.defaultdict(list)
    for _, solves in results:
        for s in solves:
            runs["driver"] += [s] + [s[k] for k in ("defaults", "other_mode") if s.get(k)]
            runs["reference"] += [s["on_reference"]] if s.get("on_reference") else []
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


if __name__ == "__main__":
    sys.exit(main())
