"""The phase split a flash should give, computed from the component data alone.

This is the physics sweep's yardstick, written apart from the routines and
from the models' equations: the component data by name (the table of
host/routines/README.md), ideal K-values from the vapour pressures, the free
water of pure water with its own vapour pressure and its solubility in the
organic liquid, and the liquid-liquid distribution.  The split is the
minimum of Michelsen's convex function

    Q(b) = sum_k b_k - sum_i z_i ln(sum_k b_k c_ik),   b_k >= 0,

c_ik the ratio of component i in phase k to its fraction in liquid 1.  At the
minimum every present phase's mole fractions x_ik = z_i c_ik / E_i sum to 1,
every absent phase's to at most 1 (it is stable), the fractions b sum to 1
and every component balance holds.  The minimum is found face by face: on
each set of present phases a damped Newton search for the interior
stationary point, kept if no absent phase would form.
"""
import itertools
import math
import sys

ZERO_C = 273.15
T_REF = 25.0

# Water's own data: the free water's vapour pressure (its normal boiling
# point 100 C, slope 4900 K) and its solubility in the organic liquid (0.05
# at 25 C, slope -1500 K).  Dissolved in liquid 1 it has the K-value
# Psat_w / (P * solubility).
WATER = dict(mw=18.01528, cp=75.3, dhv=0.0407, lnd=3.0, water=True, rhol=55.3,
             sg=1.0, wat=8.0, cetane=0.0, qgrs=0.0, qnet=0.0, acid=0.0, pc=220.6, tc=374.0)
WATER_PSAT_SLOPE = 4900.0
WATER_TB = 373.15
WATER_SOLUBILITY_25 = 0.05
WATER_SOLUBILITY_SLOPE = 1500.0

# The three-phase flash's coefficient routine moves liquid 2's K-values by
# D^-3 (its lock 3) and leaves liquid 1's (lock 0): liquid 2 over liquid 1 is
# then D^3.
LIQUID2_LOCK = 3.0

NAMED_RANKS = {"A": 0.0, "B": 1.0, "C": 2.0, "POL": 1.5, "CAT": 2.5}


def rank_of(folded):
    """The rank of a name other than WATER (the README's rule)."""
    if folded in NAMED_RANKS:
        return NAMED_RANKS[folded]
    digits = folded[1:]
    if folded.startswith("C") and 1 <= len(digits) <= 9 and digits.isdigit() and digits[0] != "0":
        return int(digits) - 0.5
    u = 0.0
    for k, ch in enumerate(folded, start=1):
        if "A" <= ch <= "Z":
            d = ord(ch) - ord("A") + 1
        elif "0" <= ch <= "9":
            d = ord(ch) - ord("0") + 27
        else:
            d = 37
        u += d * 38.0 ** -k
    return 3.0 * u


def component(name):
    folded = name.rstrip(" \0").upper()
    if folded == "WATER":
        return dict(WATER)
    r = rank_of(folded)
    return dict(mw=16 + 14 * r, cp=30 + 10 * r, dhv=0.01 + 0.005 * r, tb=250 + 50 * r,
                slope=2000 + 500 * r, lnd=1 - r, water=False, rhol=20 / (1 + 0.25 * r),
                # the stream properties' constants: specific gravity, Watson
                # K, cetane number, heating values (MJ/kg), pH increment
                sg=0.6 + 0.05 * r, wat=12.5 - 0.1 * r, cetane=40 + 2 * r, qgrs=55 - 0.5 * r,
                qnet=50 - 0.5 * r, acid=0.5 * (math.fmod(r, 5.0) - 2.0),
                pc=50 / (1 + 0.1 * r), tc=1.5 * (250 + 50 * r) - ZERO_C)


def water_vapour_pressure(t):
    return 1.01325 * math.exp(WATER_PSAT_SLOPE * (1 / WATER_TB - 1 / (t + ZERO_C)))


def water_solubility(t):
    return WATER_SOLUBILITY_25 * math.exp(-WATER_SOLUBILITY_SLOPE * (1 / (t + ZERO_C) - 1 / (T_REF + ZERO_C)))


def ln_k_value(c, t, p):
    """ln of the K-value, vapour over liquid 1: finite where the K-value
    itself underflows (C59 at -240 C lies near 1e-400)."""
    if c["water"]:
        return (WATER_PSAT_SLOPE * (1 / WATER_TB - 1 / (t + ZERO_C)) + math.log(1.01325 / p)
                - math.log(water_solubility(t)))
    return c["slope"] * (1 / c["tb"] - 1 / (t + ZERO_C)) - math.log(p)


def k_value(c, t, p):
    """Vapour over liquid 1."""
    return math.exp(ln_k_value(c, t, p))


# The phases each flash holds, liquid 1 first (the reference of the ratios).
PHASES = {
    "VL": ("L1", "V"),
    "VLW": ("L1", "V", "W"),
    "LW": ("L1", "W"),
    "VLL": ("L1", "V", "L2"),
    "V": ("V",),
    "L": ("L1",),
}


def ratio(phase, c, t, p):
    if phase == "L1":
        return 1.0
    if phase == "V":
        return k_value(c, t, p)
    if phase == "W":  # free water: water alone, at its solubility in liquid 1
        return 1.0 / water_solubility(t) if c["water"] else 0.0
    return math.exp(LIQUID2_LOCK * c["lnd"])  # L2


# A face's point is a stationary point of Q only where every component of
# Q's gradient over the face's phases is at most this (past what the
# gradient's terms are known to, _rounding): a search that stops short of
# it (its line search fails, or it runs out of steps) found none.
GRADIENT_TOL = 1e-9


def _gradient(z, cols, b, rounding=None):
    """Q's gradient over the face's phases; with a list `rounding`, each
    phase's bound on what the terms' rounding leaves of it is added there."""
    grad = [1.0] * len(cols)
    for i, zi in enumerate(z):
        if zi > 0:
            e = sum(bk * col[i] for bk, col in zip(b, cols))
            for k, col in enumerate(cols):
                term = zi * col[i] / e
                grad[k] -= term
                if rounding is not None:
                    rounding[k] += term * (_rounding(zi) + _rounding(e))
    return grad


def _rounding(x):
    """The relative rounding of a subnormal x, which grows as x shrinks (7e-9
    at 7e-316, past GRADIENT_TOL: a feed's trace there is known no better);
    0 for a normal double, whose 1e-16 the tolerance holds."""
    return math.ulp(x) / x if 0 < x < sys.float_info.min else 0.0


def _stationary(z, cols, b):
    """Whether b is a stationary point of Q over the face's phases."""
    rounding = [0.0] * len(cols)
    grad = _gradient(z, cols, b, rounding)
    return all(abs(g) <= GRADIENT_TOL + r for g, r in zip(grad, rounding))


def _starts(z, cols):
    """Where the search over a face starts: evenly, then from each phase
    holding most of the feed (a damped Newton search from an even start can
    be led to a face it cannot leave), then where a descent one phase at a
    time ends (_descended), for a phase that holds only a trace."""
    m = len(cols)
    yield [1.0 / m] * m
    if m > 1:
        for k in range(m):
            yield [0.8 if j == k else 0.2 / (m - 1) for j in range(m)]
        b = _descended(z, cols)
        if b is not None:
            yield b


# A descent's sweeps over the phases, at most, and the relative change of
# every fraction in a sweep below which it hands its point to the search.
DESCENT_SWEEPS, DESCENT_SETTLED = 50, 1e-3


def _descended(z, cols):
    """Where Q's exact minimum over one phase's fraction at a time, the
    others held, leads from an even start (a fraction whose minimum lies on
    its edge held at 0 until another's move lifts it): None where a phase
    ends at 0, the face's minimum on its edge as far as the descent tells.

    A phase that holds only a trace, of components the face's other phases
    hold far less of (liquid 1 of 4e-273 of a solute beside a free water at
    -245 C), has a fraction of the trace's order, and Q's curvature along
    it, z / b^2, is lost in the rounding of the shared components' from any
    start of a larger fraction: the Newton search's system is singular
    there, and a step that aims past the edge is cut to a tenth of the
    fraction, too slow to reach 1e-273 in its steps. The minimum over one
    fraction is found at any scale, by bisection."""
    m = len(cols)
    b = [1.0 / m] * m
    for _ in range(DESCENT_SWEEPS):
        settled = True
        for k in range(m):
            rest = [sum(b[j] * cols[j][i] for j in range(m) if j != k) for i in range(len(z))]
            bk = _phase_minimum(z, cols[k], rest)
            settled = settled and abs(bk - b[k]) <= DESCENT_SETTLED * bk
            b[k] = bk
        if settled:
            break
    return b if min(b) > 0 else None


def _phase_minimum(z, col, rest):
    """The fraction b >= 0 at which Q's slope along one phase, 1 - sum_i z_i
    col_i / (b col_i + rest_i), is 0 (rest_i the other phases' sum for
    component i), to 1e-12 of b; 0 where the slope is not negative at the
    smallest double, the minimum on the edge. The slope rises with b and is
    not negative at b = sum z: bisected by the logarithm of b, then by b
    itself."""
    terms = [(zi, ci, ri) for zi, ci, ri in zip(z, col, rest) if zi > 0 and ci > 0]

    def slope(b):
        total = 1.0
        for zi, ci, ri in terms:
            held = b * ci + ri
            total -= zi * ci / held if held > 0 else math.inf  # a component no phase holds in doubles
        return total

    lo, hi = math.ulp(0.0), max(1.0, sum(z))
    if slope(lo) >= 0:
        return 0.0
    while hi - lo > 1e-12 * hi:
        mid = math.sqrt(lo) * math.sqrt(hi) if hi > 2 * lo else 0.5 * (lo + hi)
        if not lo < mid < hi:
            break
        lo, hi = (mid, hi) if slope(mid) < 0 else (lo, mid)
    return hi


def _solve_face(z, cols):
    """The interior stationary point of Q over the phases whose ratio columns
    are cols, where a search finds one (Q's gradient at most GRADIENT_TOL);
    None where none does (Q unbounded, its minimum on an edge, or a search
    that stopped short)."""
    if any(zi > 0 and all(col[i] == 0 for col in cols) for i, zi in enumerate(z)):
        return None
    for start in _starts(z, cols):
        b = _search_face(z, cols, start)
        if b is not None and _stationary(z, cols, b):
            return b
    return None


def _search_face(z, cols, b):
    """A damped Newton search for the stationary point from b: where it
    ended, or None where it ran into an edge of the face."""
    m = len(cols)

    def q_of(bb):
        total = sum(bb)
        for i, zi in enumerate(z):
            if zi > 0:
                e = sum(bk * col[i] for bk, col in zip(bb, cols))
                if e <= 0:
                    return math.inf
                total -= zi * math.log(e)
        return total

    q = q_of(b)
    for _ in range(300):
        grad = [1.0] * m
        hess = [[1e-300] * m for _ in range(m)]
        for i, zi in enumerate(z):
            if zi <= 0:
                continue
            e = sum(bk * col[i] for bk, col in zip(b, cols))
            # Each ratio over e apart: e * e underflows to 0 for a
            # component whose ratios lie near 1e-160 (a free water at
            # -250 C, its trace of 1e-300 beside a KLW of 1e29).
            for k in range(m):
                grad[k] -= zi * cols[k][i] / e
                for l in range(m):
                    hess[k][l] += zi * (cols[k][i] / e) * (cols[l][i] / e)
        if max(abs(g) for g in grad) < 1e-14:
            return b
        step = _solve_linear(hess, [-g for g in grad])
        if step is None:
            return None
        t = 1.0
        for k in range(m):  # stay inside: at most 90 % of the way to a face
            if step[k] < 0:
                t = min(t, -0.9 * b[k] / step[k])
        while t > 1e-30:
            trial = [bk + t * sk for bk, sk in zip(b, step)]
            qt = q_of(trial)
            if qt <= q + 1e-15 * abs(q):
                break
            t *= 0.5
        else:
            return b  # no step lowers Q: the caller judges the gradient here
        moved = max(abs(t * sk) / bk for sk, bk in zip(step, b))
        b, q = trial, qt
        if moved < 1e-15:
            return b
    # Still moving after 300 steps: the minimum lies on an edge of this face.
    return None if min(b) < 1e-9 else b


def _solve_linear(a, rhs):
    n = len(rhs)
    m = [row[:] + [r] for row, r in zip(a, rhs)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(m[r][col]))
        if m[pivot][col] == 0:
            return None
        m[col], m[pivot] = m[pivot], m[col]
        for r in range(n):
            if r != col:
                f = m[r][col] / m[col][col]
                for c in range(col, n + 1):
                    m[r][c] -= f * m[col][c]
    return [m[r][n] / m[r][r] for r in range(n)]


def boundary_nearness(split):
    """Sum of 1 / fraction over the present phases and 1 / margin over the
    absent ones, times the split's stiffness: large near a phase boundary.
    A flash that holds each phase at fraction * factor = c instead of at its
    sharp boundary moves the fractions by about c times this."""
    near = sum(1.0 / f for f in split.fractions.values() if f > 0)
    return (near + sum(1.0 / max(m, 1e-300) for m in split.margins.values())) * split.stiffness


class Split:
    """Fractions and compositions of each phase, the state's enthalpy."""

    def __init__(self, phases, fractions, compositions, enthalpy, alike, margins):
        self.phases = phases
        self.alike = alike                # phase -> the phase it cannot be told from
        self.margins = margins            # absent phase -> 1 - the sum of its incipient fractions
        self.fractions = fractions        # phase -> fraction
        self.compositions = compositions  # phase -> list (incipient for an absent phase)
        self.enthalpy = enthalpy


R_BAR = 0.08314462618  # m3 bar / (kmol K)


def vapour_density(t, p):
    """kmol/m3 of the ideal gas."""
    return p / (R_BAR * (t + ZERO_C))


def molar_weight(names, x):
    return sum(xi * component(n)["mw"] for n, xi in zip(names, x))


def normalised(names, x):
    """A phase's components and composition as its properties read them:
    scaled to sum 1 (an absent phase's sums far below 1), fractions all at
    or below 0 as their mirror. Fractions all exactly 0 hold nothing: where
    water is listed that is the free water of a feed without water, which is
    pure water; otherwise, and where they are of both signs and sum below 0,
    they stay as they are."""
    total = sum(x)
    if total > 0 or (total < 0 and all(v <= 0 for v in x)):
        return list(names), [v / total for v in x]
    if x and all(v == 0 for v in x) and any(component(n)["water"] for n in names):
        return ["WATER"], [1.0]
    return list(names), list(x)


# What each phase property is of a phase's own composition x (normalised
# here), at t C and p bar: "V" the vapour, "W" the free water (pure water
# whatever x holds), any other a liquid mixture.
def phase_property(prop, phase, names, x, t, p):
    """The molar weight ("MW", kg/kmol), molar density ("RHO", kmol/m3),
    mass density ("RHOM", kg/m3) or molar enthalpy ("H", GJ/kmol) of a phase."""
    if phase == "W":
        names, x = ["WATER"], [1.0]
    names, x = normalised(names, x)
    data = [component(n) for n in names]
    if prop == "MW":
        return sum(xi * c["mw"] for xi, c in zip(x, data))
    if prop == "H":
        return phase_enthalpy(phase, x, data, t)
    if phase == "V":
        rho = vapour_density(t, p)
    else:
        rho = sum(xi * c["rhol"] for xi, c in zip(x, data)) * math.exp(-0.001 * (t - T_REF))
    return rho if prop == "RHO" else rho * phase_property("MW", phase, names, x, t, p)


def phase_enthalpy(phase, x, data, t):
    """GJ/kmol: the vapour sum x cp dT, a liquid that less the heats of vaporization."""
    dt = t - T_REF
    h = 0.0
    for xi, c in zip(x, data):
        h += xi * (c["cp"] * dt * 1e-6 - (0.0 if phase == "V" else c["dhv"]))
    return h


def split(flash, names, z, t, p):
    """The equilibrium split of feed z (by component, in the order of names)."""
    data = [component(n) for n in names]
    phases = PHASES[flash]
    # Each ratio is to the flash's first phase, which is its own reference: a
    # one-phase flash holds the feed whatever its K-values, which may
    # underflow to 0 (C57 in a vapour at -233 C).
    columns = {ph: [1.0 if ph == phases[0] else ratio(ph, c, t, p) for c in data] for ph in phases}
    best = None
    for size in range(1, len(phases) + 1):
        for face in itertools.combinations(phases, size):
            b = _solve_face(z, [columns[ph] for ph in face])
            if b is None:
                continue
            frac = {ph: 0.0 for ph in phases}
            frac.update(zip(face, b))
            e = [sum(frac[ph] * columns[ph][i] for ph in face) for i in range(len(z))]
            x = {ph: [zi * columns[ph][i] / e[i] if zi > 0 else 0.0 for i, zi in enumerate(z)] for ph in phases}
            if any(sum(x[ph]) > 1 + 1e-9 for ph in phases if ph not in face):
                continue  # an absent phase would form
            q = sum(b) - sum(zi * math.log(ei) for zi, ei in zip(z, e) if zi > 0)
            if best is None or q < best[0]:
                best = (q, frac, x)
    if best is None:
        return None
    _, frac, x = best
    margins = {}
    for ph in phases:  # an absent phase: its incipient composition, and how far it is from forming
        s = sum(x[ph])
        if frac[ph] == 0.0:
            margins[ph] = 1.0 - s
            if s > 0:
                x[ph] = [v / s for v in x[ph]]
    enthalpies = {ph: phase_enthalpy(ph, x[ph], data, t) for ph in phases}
    h = sum(frac[ph] * enthalpies[ph] for ph in phases)
    split = Split(phases, frac, x, h, _alike(phases, columns, z), margins)
    # How far a phase's enthalpy (an absent one's incipient) lies from the
    # state's: what H moves by per unit of a fraction moved.
    split.enthalpy_spread = max(abs(e - h) for e in enthalpies.values())
    split.stiffness = _stiffness([columns[ph] for ph in phases if frac[ph] > 0],
                                 [frac[ph] for ph in phases if frac[ph] > 0], z)
    return split


def _stiffness(cols, b, z):
    """max(1, the largest row sum of the inverse Hessian of Q over the present
    phases): how much a small push on the phases' sums moves the fractions
    (large where the K-values lie close together)."""
    m = len(cols)
    e = [sum(bk * col[i] for bk, col in zip(b, cols)) for i in range(len(z))]
    # Each ratio over e apart, as in the search: e ** 2 underflows to 0
    # where a phase's ratios lie below 1e-160 (a vapour of C50 at -215 C).
    hess = [[sum(zi * (cols[k][i] / e[i]) * (cols[l][i] / e[i]) for i, zi in enumerate(z) if zi > 0)
             for l in range(m)] for k in range(m)]
    worst = 1.0
    for k in range(m):
        unit = [1.0 if j == k else 0.0 for j in range(m)]
        column = _solve_linear(hess, unit)
        if column is None:
            return float("inf")
        worst = max(worst, sum(abs(v) for v in column))
    return worst


# The models hold each phase at fraction * factor = 2.5e-7 rather than at
# its sharp boundary. Where two phases' ratios differ by a relative d for
# every component of the feed (one component near its boiling point: K - 1
# = d), that moves their fractions by about 2.5e-7 / d, more than the sweep's
# 2e-3 cap where d is below this reach: their split is then the smoothing's,
# and only their sum is defined. The same holds where the components that
# tell them apart are too few: an absent one of them lies from forming by
# at most the feed's sum of z times the relative difference, and nearly
# pure B beside C at 1.05e-6, whose ratios differ twentyfold between the
# liquids, leaves the second liquid 1e-6 from forming, which the smoothing
# splits at 17 %.
SMOOTHING_REACH = 2.5e-7 / 2e-3


def _alike(phases, columns, z):
    """Pairs of phases with the same ratio for every component of the feed
    (two liquids of a component whose distribution is 1), or whose ratios'
    relative differences, weighted by the feed, sum to within
    SMOOTHING_REACH: they are one phase, split between the two names in
    any way."""
    alike = {}
    for a, b in itertools.combinations(phases, 2):
        same = all(columns[a][i] == columns[b][i] for i, zi in enumerate(z) if zi > 0)
        # A component neither phase holds (a vapour K-value that underflows
        # to 0 beside the free water's 0) tells them apart by nothing.
        apart = sum(zi * abs(columns[a][i] - columns[b][i]) / max(columns[a][i], columns[b][i])
                    for i, zi in enumerate(z) if zi > 0 and max(columns[a][i], columns[b][i]) > 0)
        if same or apart <= SMOOTHING_REACH:
            alike[a], alike[b] = b, a
    return alike


# ---- what the stream sensor computes from the feed alone ---------------------------
T_MIN, T_MAX = -246.0, 5000.0  # C, the temperature type's bounds
REID_T = 37.8                  # C, the Reid vapour pressure's temperature
ATMOSPHERE = 1.01325           # bar, the D86 distillation's pressure


def temperature_at_vapour_fraction(names, z, p, v):
    """C at which the feed z at p bar is the molar fraction v vapour, by the
    Rachford-Rice sum sum z_i (K_i - 1) / (1 + v (K_i - 1)) = 0 (v = 0 the
    bubble point, 1 the dew point), which rises with T: bisection over the
    temperature type's bounds (the nearer bound when it keeps one sign, 25 C
    for a feed without a positive fraction)."""
    data = [(zi, component(n)) for n, zi in zip(names, z) if zi > 0]
    if not data:
        return T_REF

    def rachford_rice(t):
        total = 0.0
        for zi, c in data:
            try:
                k = k_value(c, t, p)
            except OverflowError:
                k = math.inf
            share = 1 - v + v * k  # k itself at the dew point, 0 where k underflows
            total += zi / v if k == math.inf else zi * (k - 1) / share if share else -math.inf
        return total

    lo, hi = T_MIN, T_MAX
    while hi - lo > 1e-12 * (abs(lo) + abs(hi) + ZERO_C):
        mid = 0.5 * (lo + hi)
        if mid in (lo, hi):
            break
        lo, hi = (mid, hi) if rachford_rice(mid) < 0 else (lo, mid)
    return 0.5 * (lo + hi)


def dew_temperature(names, z, p):
    """C at which the vapour-liquid flash at p first makes the feed all vapour."""
    return temperature_at_vapour_fraction(names, z, p, 1.0)


def bubble_pressure(names, z, t):
    """bar at which the feed at t is all liquid with its first bubble: the
    P at which sum z_i K_i(t, P) = 1, K = Psat / P, so sum z_i Psat_i(t)."""
    return sum(zi * k_value(component(n), t, 1.0) for n, zi in zip(names, z) if zi > 0)


def mole_average(names, z, key):
    return sum(zi * component(n)[key] for n, zi in zip(names, z))


def mass_average(names, z, key):
    """A per-kilogram value of the mixture: its components' by mass fraction."""
    mass = mole_average(names, z, "mw")
    return sum(zi * component(n)["mw"] * component(n)[key] for n, zi in zip(names, z)) / mass if mass > 0 else 0.0


def acidity(names, z, t):
    """pH: 7 - 1.5 tanh((t - 25) / 100) plus the components' increments by mole fraction."""
    return 7.0 - 1.5 * math.tanh((t - T_REF) / 100.0) + mole_average(names, z, "acid")


def heat_capacity(names, x):
    """kJ/kmol/K of a phase of composition x (normalised: a phase's own mixture)."""
    names, x = normalised(names, x)
    return mole_average(names, x, "cp") if sum(x) > 0 else 0.0
