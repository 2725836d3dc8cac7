#!/usr/bin/env python3
"""The physics sweep's reference split against figures worked by hand from
the component data, so that a fault in the yardstick cannot pass as a
model's.  Exit status 1 on any mismatch."""
import math
import sys

import physics_reference as ref

failures = []


def near(what, got, want, tol=1e-9):
    if not abs(got - want) <= tol * max(1.0, abs(want)):
        failures.append("%s: %.12g, want %.12g" % (what, got, want))


def rachford_rice_by_hand(k, z):
    """Two-phase vapour fraction by bisection on the plain Rachford-Rice sum."""
    lo, hi = 0.0, 1.0
    for _ in range(200):
        v = 0.5 * (lo + hi)
        s = sum(zi * (ki - 1) / (1 + v * (ki - 1)) for ki, zi in zip(k, z))
        lo, hi = (v, hi) if s > 0 else (lo, v)
    return v


# Vapour-liquid: A, B, C at 80 C and 2 bar, K = exp(B (1/Tb - 1/T)) / P.
k = [math.exp((2000 + 500 * r) * (1 / (250 + 50 * r) - 1 / 353.15)) / 2 for r in (0, 1, 2)]
z = [0.2, 0.3, 0.5]
vf = rachford_rice_by_hand(k, z)
s = ref.split("VL", ["A", "B", "C"], z, 80, 2)
near("VL VF", s.fractions["V"], vf)
near("VL x(A)", s.compositions["L1"][0], 0.2 / (1 + vf * (k[0] - 1)))
near("VL sum y", sum(s.compositions["V"]), 1.0)
# All liquid and all vapour: the feed itself, the other phase incipient.
s = ref.split("VL", ["C8", "C9"], [0.5, 0.5], 25, 1)
near("VL all liquid", s.fractions["L1"], 1.0)
near("VL incipient y sums to 1", sum(s.compositions["V"]), 1.0)
s = ref.split("VL", ["A", "B"], [0.5, 0.5], 300, 0.5)
near("VL all vapour", s.fractions["V"], 1.0)
near("VL all vapour H", s.enthalpy, (0.5 * 30 + 0.5 * 40) * 275e-6)
# A one-phase flash holds the feed, whatever its K-values: C57's vapour
# K-value is the smallest double at -233 C, and C59's underflows to 0: the
# vapour is still the feed.
for flash, phase in (("V", "V"), ("L", "L1")):
    s = ref.split(flash, ["C57", "C59", "C5"], [0.2, 0.3, 0.5], -233.1334, 0.22616)
    if s is None:
        failures.append("%s one phase: no split" % flash)
        continue
    near("%s one phase" % flash, s.fractions[phase], 1.0)
    for i, zi in enumerate((0.2, 0.3, 0.5)):
        near("%s one phase x[%d]" % (flash, i), s.compositions[phase][i], zi)
if ref.k_value(ref.component("C59"), -233.1334, 0.22616) != 0.0:
    failures.append("one phase: C59's K-value no longer underflows; the case shows nothing")

# Liquid and free water at 25 C: water's solubility is 0.05, so 0.5 water
# with 0.5 C5 leaves liquid 1 = 0.5 / 0.95 holding 0.05 water.
s = ref.split("LW", ["WATER", "C5"], [0.5, 0.5], 25, 5)
near("LW liquid 1", s.fractions["L1"], 0.5 / 0.95)
near("LW free water", s.fractions["W"], 1 - 0.5 / 0.95)
near("LW x1(WATER)", s.compositions["L1"][0], 0.05)
near("LW free water is water", s.compositions["W"][0], 1.0)
# Below the solubility the water stays dissolved.
s = ref.split("LW", ["C5", "WATER"], [0.97, 0.03], 25, 5)
near("LW one liquid", s.fractions["L1"], 1.0)
# A list without water has no free water.
s = ref.split("LW", ["A", "B"], [0.5, 0.5], 25, 5)
near("LW without water", s.fractions["W"], 0.0)

# Vapour, liquid and free water: 0.5 water and A at 80 C, 2 bar.  The water's
# partial pressure is its vapour pressure, A (K = 5.2) is all vapour and
# liquid 1 does not form: V = 0.5 / (1 - Psat_w / P).
kw = 1.01325 * math.exp(4900 * (1 / 373.15 - 1 / 353.15)) / 2
s = ref.split("VLW", ["WATER", "A"], [0.5, 0.5], 80, 2)
near("VLW vapour", s.fractions["V"], 0.5 / (1 - kw))
near("VLW liquid 1 absent", s.fractions["L1"], 0.0)
near("VLW y(WATER)", s.compositions["V"][0], kw)
# Pure water boils at 100 C at 1.01325 bar.
near("VLW water below its boiling point", ref.split("VLW", ["WATER"], [1.0], 99, 1.01325).fractions["W"], 1.0)
near("VLW water above its boiling point", ref.split("VLW", ["WATER"], [1.0], 101, 1.01325).fractions["V"], 1.0)

# Two liquids without vapour: liquid 2 over liquid 1 is exp(3 (1 - r)), so
# A (e^3) and C (e^-3) at low T split by the liquid-liquid Rachford-Rice sum.
d = [math.exp(3.0), math.exp(-3.0)]
lf2 = rachford_rice_by_hand(d, [0.5, 0.5])
s = ref.split("VLL", ["A", "C"], [0.5, 0.5], -20, 50)
near("VLL no vapour", s.fractions["V"], 0.0)
near("VLL liquid 2", s.fractions["L2"], lf2)
near("VLL x2(A) / x1(A)", s.compositions["L2"][0] / s.compositions["L1"][0], d[0])

# Every split: fractions sum to 1 and every component balance holds.
for flash, names, z, t, p in (("VLW", ["WATER", "A", "B"], [0.2, 0.3, 0.5], 80, 5),
                              ("VLL", ["A", "B", "C"], [0.2, 0.3, 0.5], 80, 2),
                              ("VLL", ["WATER", "C7", "QX"], [0.3, 0.0, 0.7], 150, 3)):
    s = ref.split(flash, names, z, t, p)
    near(flash + " fractions", sum(s.fractions.values()), 1.0)
    for i, zi in enumerate(z):
        near("%s balance %s" % (flash, names[i]), sum(s.fractions[ph] * s.compositions[ph][i] for ph in s.phases), zi)

# Three phases of eight components at 11.1 C and 0.29 bar: the minimum of Q
# is inside the three-phase face (VF 0.0687707, LF2 0.0476755), where a
# damped Newton search from even fractions is led to the face LF2 = 0 and
# stops short (its gradient 0.57 there). The split is the stationary point,
# and with the even start alone there is none to give.
EIGHT = (["C9", "VFV2K", "ZO", "HWPG", "C3", "LAI", "C5", "A"],
         [0.11973138770660324, 0.1317807271607901, 0.1556338922838851, 0.05204345017150489,
          0.19452653390082003, 0.15674416639458463, 0.10383204994934533, 0.08570779243246686], 11.1092, 0.29361)
s = ref.split("VLL", *EIGHT)
near("VLL eight components: VF", s.fractions["V"], 0.0687706990409, 1e-9)
near("VLL eight components: LF2", s.fractions["L2"], 0.0476755366334, 1e-9)
data = [ref.component(n) for n in EIGHT[0]]
cols = [[ref.ratio(ph, c, EIGHT[2], EIGHT[3]) for c in data] for ph in ("L1", "V", "L2")]
near("VLL eight components: Q's gradient", max(abs(g) for g in ref._gradient(EIGHT[1], cols, [
    s.fractions[ph] for ph in ("L1", "V", "L2")])), 0.0, ref.GRADIENT_TOL)
even_start_only, ref._starts = ref._starts, lambda z, cols: iter([[1.0 / len(cols)] * len(cols)])
if ref.split("VLL", *EIGHT) is not None:
    failures.append("VLL eight components: a split from a search that stopped short")
ref._starts = even_start_only

# A phase that holds only a trace: water beside traces, its free water (or
# its water-rich second liquid) holding nearly all of the feed and liquid 1
# the trace with the water it dissolves, its fraction the trace's over what
# is left of liquid 1. A search from fractions of a larger order loses the
# trace's curvature in the water's rounding; the split is found all the
# same, the vapour absent from the one-phase states and present, holding
# all of A with water at its vapour pressure, in the two-phase one.
def trace_feed(*pairs):
    names, z = zip(*pairs)
    return list(names), [v / sum(z) for v in z]


def water_vapour_share(t, p):
    return ref.water_vapour_pressure(t) / p


s_cold, s_hot = ref.water_solubility(-244.588), ref.water_solubility(393.0652)
for what, flash, (names, z), t, p, phase, want_of, vf_of in [
        # the physics sweep's state: 4.4e-273 of EBAV at -244.6 C, no vapour
        ("EBAV beside water at -244.6 C", "VLW", trace_feed(("EBAV", 4.4039302443728355e-272), ("WATER", 10.0),
                                                           ("POL", 0.0)), -244.588, 0.89201,
         "L1", lambda z: z[0] / (1 - s_cold), lambda z: 0.0),
        ("C8 beside water at 393 C", "LW", trace_feed(("WATER", 1.0), ("C8", 1.68e-221)), 393.0652, 4.30883,
         "L1", lambda z: z[1] / (1 - s_hot), None),
        # liquid 2 holds water at e^9 times its fraction in liquid 1
        ("C55 beside water in two liquids", "VLL", trace_feed(("WATER", 1.0), ("C55", 4.06e-44)), -183.133, 2.134,
         "L1", lambda z: z[1] / (1 - math.exp(-9.0)), lambda z: 0.0),
        # a subnormal trace, known to 7e-9 of itself
        ("a subnormal trace of A", "VLW", trace_feed(("WATER", 1.0), ("A", 7.17e-316)), -190.168, 5.2137e-05,
         "L1", lambda z: z[1] / (1 - ref.water_solubility(-190.168)), lambda z: 0.0),
        # three phases of traces: A in the vapour, C55 in liquid 1
        ("traces in three phases", "VLW", trace_feed(("WATER", 1.0), ("C55", 1.3e-165), ("A", 1.96e-66)), -160.015,
         4.1429e-05, "V", lambda z: z[2] / (1 - water_vapour_share(-160.015, 4.1429e-05)), None),
        ("two phases beside a trace liquid 1", "VLW", trace_feed(("WATER", 0.765), ("C55", 7.22e-71),
                                                                 ("C5", 1.2e-270), ("A", 0.235)), -143.008, 0.00013549,
         "V", lambda z: z[3] / (1 - water_vapour_share(-143.008, 0.00013549)), None)]:
    s = ref.split(flash, names, z, t, p)
    if s is None:
        failures.append("%s: no split" % what)
        continue
    near("%s: %s over its closed form" % (what, phase), s.fractions[phase] / want_of(z), 1.0, 1e-8)
    if vf_of:
        near("%s: VF" % what, s.fractions["V"], vf_of(z))
    if flash == "VLW" and phase == "V" and not s.fractions["L1"] > 0:
        failures.append("%s: liquid 1 of the trace absent" % what)

# One component within the smoothing's reach of its boiling point (B boils
# at 300 K under 1 bar; K - 1 = 2.8e-6 at 26.8501 C): the models' smoothing
# splits it where the sharp split is all vapour, so vapour and liquid are
# one phase whose fractions are compared by their sum; a trace aside alike.
# Half a kelvin above (K - 1 = 0.014) they are two phases again.
for what, names, z, t, alike in (("B at 26.8501 C", ["B"], [1.0], 26.8501, True),
                                 ("B with a trace", ["B", "C"], [1 - 1e-9, 1e-9], 26.8501, True),
                                 ("B at 27.35 C", ["B"], [1.0], 27.35, False),
                                 ("B and C at 26.8501 C", ["B", "C"], [0.5, 0.5], 26.8501, False)):
    if (ref.split("VL", names, z, t, 1.0).alike == {"V": "L1", "L1": "V"}) != alike:
        failures.append("%s: vapour and liquid %s" % (what, "told apart" if alike else "taken for one phase"))
# Two liquids of nearly pure B, told apart only by C, whose ratios differ
# twentyfold between them: at 1.05e-6 of C the second liquid lies 1e-6 from
# forming, within the smoothing's reach (the models split it at 17 %); at
# 1e-3 of C they are two phases.
for c, alike in ((1.0502722147702277e-06, True), (1e-3, False)):
    if (ref.split("VLL", ["B", "C"], [1 - c, c], -17.898, 13.21806).alike.get("L1") == "L2") != alike:
        failures.append("B with %g of C: the liquids %s" % (c, "told apart" if alike else "taken for one phase"))

# What H moves by per unit of a fraction: the phases' enthalpies' spread.
# A alone all vapour at 300 C: its incipient liquid lies dHv = 0.01 below.
# C56 beside A at 2300 C: the incipient liquid, nearly all C56 (cp 585),
# lies far above the vapour, cp dT less its dHv.
near("enthalpy spread of A", ref.split("VL", ["A"], [1.0], 300, 0.5).enthalpy_spread, 0.01)
s = ref.split("VL", ["A", "C56"], [0.5, 0.5], 2300, 0.5)
near("enthalpy spread of C56 at 2300 C", s.enthalpy_spread,
     ref.phase_enthalpy("L1", s.compositions["L1"], [ref.component("A"), ref.component("C56")], 2300) - s.enthalpy)
if not s.enthalpy_spread > 0.3:
    failures.append("enthalpy spread of C56 at 2300 C: %.6g, not above 0.3" % s.enthalpy_spread)

# ---- the sensor's properties ------------------------------------------------------
abc_z = [0.2, 0.3, 0.5]
# Pure B boils at Tb = 300 K under 1 bar; under 2 bar where its vapour
# pressure is 2: 1/T = 1/300 - ln 2 / 2500.
near("dew point of B at 1 bar", ref.dew_temperature(["B"], [1.0], 1.0), 300 - 273.15)
near("dew point of B at 2 bar", ref.dew_temperature(["B"], [1.0], 2.0), 1 / (1 / 300 - math.log(2) / 2500) - 273.15)
# A, B, C at 2 bar: the split leaves a drop of liquid just below the dew
# point and is all vapour just above it; at 60 % (D86, 1.01325 bar) the split
# is 60 % vapour, at 0 % the bubble point.
tdew = ref.dew_temperature(["A", "B", "C"], abc_z, 2.0)
if not ref.split("VL", ["A", "B", "C"], abc_z, tdew - 0.01, 2.0).fractions["V"] < 1.0:
    failures.append("VL below the dew point is not two-phase")
near("VL above the dew point", ref.split("VL", ["A", "B", "C"], abc_z, tdew + 0.01, 2.0).fractions["V"], 1.0)
t60 = ref.temperature_at_vapour_fraction(["A", "B", "C"], abc_z, 1.01325, 0.6)
near("D86 60 % vapour", ref.split("VL", ["A", "B", "C"], abc_z, t60, 1.01325).fractions["V"], 0.6, 1e-8)
tb = ref.temperature_at_vapour_fraction(["A", "B", "C"], abc_z, 1.01325, 0.0)
near("bubble point: sum z K = 1", sum(zi * ki for zi, ki in zip(abc_z, [
    math.exp((2000 + 500 * r) * (1 / (250 + 50 * r) - 1 / (tb + 273.15))) / 1.01325 for r in (0, 1, 2)])), 1.0)
# A feed at 2.3e-5 bar whose dew point search passes temperatures where a
# heavy component's K rounds to 0 beside 1 (1 + (K - 1) = 0): the dew point
# is found all the same, where sum z / K = 1.
low_names = ["C10", "A", "DA0W", "WATER", "CAT"]
low_flows = [6.4691361959066036e-09, 4.817906483585345, 1.8290935063770821, 1.3932106063732854e-09, 3.3530000021752255]
low_z = [f / sum(low_flows) for f in low_flows]
tdew = ref.dew_temperature(low_names, low_z, 2.3276e-05)
near("dew point past a K below rounding: sum z / K = 1",
     sum(zi / ref.k_value(ref.component(n), tdew, 2.3276e-05) for n, zi in zip(low_names, low_z)), 1.0, 1e-6)
# The bubble pressure of A, B, C at 37.8 C (Reid): sum z Psat; the split
# has vapour just below it and none just above.
psat = [math.exp((2000 + 500 * r) * (1 / (250 + 50 * r) - 1 / 310.95)) for r in (0, 1, 2)]
pb = ref.bubble_pressure(["A", "B", "C"], abc_z, 37.8)
near("Reid vapour pressure", pb, sum(zi * p for zi, p in zip(abc_z, psat)))
near("all liquid above the bubble pressure",
     ref.split("VL", ["A", "B", "C"], abc_z, 37.8, pb * 1.001).fractions["V"], 0.0)
if not ref.split("VL", ["A", "B", "C"], abc_z, 37.8, pb * 0.999).fractions["V"] > 0.0:
    failures.append("VL below the bubble pressure has no vapour")
# Heating values are per kilogram, mixed by mass: A, B, C (16, 30, 44) at
# 0.2/0.3/0.5 are 3.2, 9 and 22 of 34.2 kg; 55, 54.5 and 54 MJ/kg give
# 1854.5 / 34.2 (by mole 54.35); water has none.
near("QVALGRS by mass", ref.mass_average(["A", "B", "C"], abc_z, "qgrs"), 1854.5 / 34.2)
near("QVALNET by mass", ref.mass_average(["A", "B", "C"], abc_z, "qnet"), 1683.5 / 34.2)
near("QVALGRS with water", ref.mass_average(["WATER", "A"], [0.5, 0.5], "qgrs"), 8 * 55 / (8 + 0.5 * 18.01528))
near("critical pressure", ref.mole_average(["A", "B", "C"], abc_z, "pc"), 0.2 * 50 + 0.3 * 50 / 1.1 + 0.5 * 50 / 1.2)
near("critical temperature", ref.mole_average(["A", "B", "C"], abc_z, "tc"),
     1.5 * (0.2 * 250 + 0.3 * 300 + 0.5 * 350) - 273.15)
near("pH of A at 25 C", ref.acidity(["A"], [1.0], 25.0), 6.0)
# The phases' heat capacities mix back to the feed's: 43 for A, B, C.
s = ref.split("VL", ["A", "B", "C"], abc_z, 80, 2)
near("CP of the phases' mix", sum(s.fractions[ph] * ref.heat_capacity(["A", "B", "C"], s.compositions[ph])
                                  for ph in s.phases), 43.0)

# A phase's properties by hand, of its composition scaled to sum 1: A and
# C8 (rank 7.5) at 0.4 : 0.6 given at half their sum, 80 C, 1 bar.
# Liquid densities 20 and 20 / 2.875 kmol/m3 at 25 C, times exp(-0.055).
x, liquid_rho = [0.2, 0.3], (0.4 * 20 + 0.6 * 20 / 2.875) * math.exp(-0.055)
mw = 0.4 * 16 + 0.6 * 121
for prop, phase, want in [("MW", "L1", mw), ("MW", "V", mw), ("RHO", "L1", liquid_rho),
                          ("RHOM", "L2", liquid_rho * mw), ("RHO", "V", 1 / (0.08314462618 * 353.15)),
                          ("RHOM", "V", mw / (0.08314462618 * 353.15)),
                          ("H", "V", (0.4 * 30 + 0.6 * 105) * 55e-6),
                          ("H", "L1", (0.4 * 30 + 0.6 * 105) * 55e-6 - 0.4 * 0.01 - 0.6 * 0.0475),
                          # the free water is pure water whatever it is given
                          ("RHO", "W", 55.3 * math.exp(-0.055)), ("MW", "W", 18.01528),
                          ("H", "W", 75.3 * 55e-6 - 0.0407)]:
    near("%s of %s" % (prop, phase), ref.phase_property(prop, phase, ["A", "C8"], x, 80, 1), want, 1e-13)
# A phase holding nothing keeps its plain sums, unless water is listed:
# then it is the free water of a feed without water, pure water.
near("MW of nothing", ref.phase_property("MW", "L1", ["A"], [0.0], 80, 1), 0.0)
near("CP of nothing", ref.heat_capacity(["A", "C8"], [0.0, 0.0]), 0.0)
near("MW of nothing, water listed", ref.phase_property("MW", "L1", ["A", "WATER"], [0.0, 0.0], 80, 1), 18.01528)
near("CP of nothing, water listed", ref.heat_capacity(["A", "WATER"], [0.0, 0.0]), 75.3)
# Fractions all at or below 0 read as their mirror (a hair below nothing
# as a hair above).
near("CP of a hair below nothing", ref.heat_capacity(["A", "WATER"], [0.0, -1e-25]), 75.3)
near("MW of a mixture below 0", ref.phase_property("MW", "L1", ["A", "C8"], [-0.4, -0.6], 80, 1),
     ref.phase_property("MW", "L1", ["A", "C8"], [0.4, 0.6], 80, 1), 1e-13)

# A trace whose K-value lies far below the rounding of 1 (C59 by 300 C)
# holds the dew point up: sum z_i / K_i = 1 there.
names, z = ["C59", "A"], [1e-30, 1 - 1e-30]
t_dew = ref.dew_temperature(names, z, 1.0)
near("dew point with a K-value below the rounding of 1",
     sum(zi / ref.k_value(ref.component(n), t_dew, 1.0) for n, zi in zip(names, z)), 1.0, 1e-6)

import sweep_scale  # noqa: E402

# The cold edge, where the K-values of heavy components underflow (C59 at
# -240 C: ln K = 31250 (1/3175 - 1/33.15), about -933): the split, its
# stiffness and the phases told apart answer there as anywhere, and the
# slope of ln K that sizes a routine's row is the data's, B / T^2.
c59 = ref.component("C59")
near("ln K of C59 at -240 C", ref.ln_k_value(c59, -240.0, 1.0), 31250 * (1 / 3175 - 1 / 33.15))
near("K of C59 at -240 C", ref.k_value(c59, -240.0, 1.0), 0.0)
near("row terms at -240 C", sweep_scale.row_terms(1e-3, c59, -240.0, 1.0, ("V", "L1"), True),
     1e-3 * (4 + 31250 / 33.15 ** 2 * 240), 1e-6)
for flash, names, z, t, p, present in [
        # one phase whose every ratio lies below 1e-160: e ** 2 underflowed
        ("V", ["C50", "A"], [0.5, 0.5], -215.0, 0.16, "V"),
        # a vapour K-value of 0 beside the free water's 0 for the same component
        ("VLW", ["C55", "C30", "WATER"], [0.4, 0.4, 0.2], -243.9, 0.28, "L1")]:
    try:
        s = ref.split(flash, names, z, t, p)
    except ArithmeticError as e:
        failures.append("cold %s split: %s" % (flash, e))
        continue
    near("cold %s split: %s's fraction" % (flash, present), s.fractions[present], 1.0 if flash == "V" else 0.8)
    if s.alike:
        failures.append("cold %s split: phases %s alike" % (flash, sorted(s.alike)))
    if not s.stiffness < math.inf:
        failures.append("cold %s split: stiffness %r" % (flash, s.stiffness))

# The values the sweep sets aside as a bound's: told one a line, or the
# values of one array at one bound together in one line; each only where
# the answer prints it at that bound (a warning that names a value the
# answer prints elsewhere sets nothing aside).

warnings = {"warnings": [
    "15 values of PFLASH2(1).K are held at their lower bound 1e-14, where their equations 'Loc_kvalues1' of "
    "PFLASH2(1) give K(C45) = 7.58912e-15, K(C46) = 3.18465e-15 and K(C59) = 3.93918e-20",
    "2 values of K are held at their lower bound 1e-14, where their equations give K(A) = 1e-15 ('E[1]') and "
    "K(B) = 2e-16 ('F[2]')",
    "X(C) is held at its lower bound 0.0, where its equation 'E' gives -1e-30",
    "K2(D) is held at its upper bound 1e+30, where its equation 'E' gives 7.9e+34",
    "Y(A) = 1.0000002 kmol/kmol, above its upper bound 1.0 kmol/kmol by 2e-07, within the bound tolerance"]}
at = {"PFLASH2(1).K(C45)": 1e-14, "PFLASH2(1).K(C46)": 1e-14, "PFLASH2(1).K(C59)": 1e-14, "K(A)": 1e-14,
      "K(B)": 1e-14, "X(C)": 0.0, "K2(D)": 1e30, "Y(A)": 1.0000002}
# (what the answer prints where it differs from `at`, the data's values by
# name, what is set aside): a value is held for a reason, the data's value
# past the bound, or where the data give none the equation's own.
for what, printed, data, want in [
        ("each at its bound", {}, {}, set(at) - {"Y(A)"}),
        ("each 0.1 % off its bound", {n: v * 1.001 for n, v in at.items()}, {}, {"X(C)"}),
        ("a K-value printed at its data", {"K(B)": 0.37, "X(C)": 1e-300}, {}, set(at) - {"Y(A)", "K(B)", "X(C)"}),
        ("a value not printed", {"K2(D)": None}, {}, set(at) - {"Y(A)", "K2(D)"}),
        ("the data past the bounds too", {}, {"K(A)": 3e-15, "K2(D)": 2e30}, set(at) - {"Y(A)"}),
        ("the data inside a bound the warning says holds it", {}, {"K(A)": 5.17, "K2(D)": 3.0},
         set(at) - {"Y(A)", "K(A)", "K2(D)"})]:
    values = {n: v for n, v in dict(at, **printed).items() if v is not None}
    held = sweep_scale.held_by_bounds(warnings, values, data)
    if held != want:
        failures.append("held by bounds, %s: %s, want %s" % (what, sorted(held), sorted(want)))
# An equation said to give a value inside its bound holds nothing there.
inside = {"warnings": ["K(A) is held at its lower bound 1e-14, where its equation 'E' gives 5.17"]}
if sweep_scale.held_by_bounds(inside, {"K(A)": 1e-14}):
    failures.append("held by bounds: a value its equation puts inside its bound set aside")

for f in failures:
    print(f)
print("%d mismatch(es)" % len(failures))
sys.exit(1 if failures else 0)
