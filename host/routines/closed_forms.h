// The closed forms computed by the stand-in property routines ("hqx",
// "DUVuviRev", "tessary"/"Tessary"). This header is the one place where they
// are written down: the routines evaluate them, and tests and the host's
// solver check results against them. The three-phase split of the
// key-component and polymer three-phase flashes, built on them, is in
// phase_split.h.
//
// Units are those the variables hold: T in C, P in bar, molar enthalpy in
// GJ/kmol, heat capacity and entropy in kJ/kmol/K, molar density in kmol/m3,
// mass density in kg/m3, conductivity in W/m/K, viscosity in cP, molar weight
// in kg/kmol. Tabs = T + 273.15 K; dT = T - 25.
//
// Every component has one set of data, found by its name (letter case and
// trailing blanks ignored), whatever list, position or routine asks. Most
// components take the data of a rank r (a number) by one rule:
//   MW    = 16 + 14 r               molar weight
//   cp    = 30 + 10 r               heat capacity, both phases
//   dHv   = 0.01 + 0.005 r          heat of vaporization at any T
//   Tb    = 250 + 50 r              K, where Psat = 1 bar
//   B     = 2000 + 500 r            K, vapour-pressure slope
//   rhoL  = 20 / (1 + 0.25 r)       liquid molar density at 25 C
//   kL    = 0.15 + 0.01 r, kV = 0.02 + 0.002 r      conductivities at 25 C
//   muL   = 0.3 + 0.1 r,   muV = 0.01 + 0.001 r     viscosities at 25 C
//   Pc    = 50 / (1 + 0.1 r) bar,  Tc = 1.5 Tb - 273.15 C
//   ln D  = 1 - r                   liquid 2 / liquid 1 distribution
// (and the stream-property constants with StreamProperty); every liquid's
// molar density falls with T as exp(-0.001 dT). The ranks:
//   A 0, B 1, C 2, POL 1.5, CAT 2.5;
//   C<n> (n = 1, 2, ... written without leading zeros) n - 0.5;
//   any other name 3 u, u = sum_k d_k 38^-k over its upper-cased characters,
//   d = 1..26 for A..Z, 27..36 for 0..9, 37 for any other character: names
//   that differ within their first nine characters get different data.
// WATER has water's own data, those of the free-water forms below: MW
// 18.01528, cp 75.3, dHv 0.0407, rhoL 55.3, and a
// K-value that is K1W = K2W KLW (B = 3400 K, Tb = 3400 / (ln(1.01325 /
// 0.05) + 4900 / 373.15 - 1500 / 298.15) = 306.05 K); the table below gives
// the rest.
// Every formula is smooth and finite over the variables' bounds
// (T in [-246, 5000] C, P in [1e-30, 5e6] bar, fractions in [0, 1]), and at
// every T beyond T's down to absolute zero, except where a comment says how
// a bound is handled.
#pragma once
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/routines/dual.h"

namespace routines::closed {

inline constexpr double kZeroCelsius = 273.15;   // K
inline constexpr double kTRef = 25.0;            // C, zero of the enthalpies
inline constexpr double kRBar = 0.08314462618;   // m3 bar / (kmol K)
inline constexpr double kRkJ = 8.314462618;      // kJ / (kmol K)
inline constexpr double kPRef = 1.01325;         // bar
inline constexpr double kTMin = -246.0;          // C, bounds of the temperature type
inline constexpr double kTMax = 5000.0;
// How far a PH form searches beyond T's bounds: every form holds at any T
// above absolute zero (a millikelvin above it keeps 1 / Tabs finite), and
// far above any T a stream is run at, an enthalpy that rises by cp per
// kelvin is followed by PastTheBound.
inline constexpr double kTLowest = 1e-3 - kZeroCelsius;
inline constexpr double kTHighest = 1e5;
inline constexpr double kPMin = 1e-30;           // bar, bounds of the pressure type
inline constexpr double kPMax = 5e6;

// ---- component data ---------------------------------------------------------
struct Component {
    double mw, cp, dHv, tb, b;  // kg/kmol, kJ/kmol/K, GJ/kmol, K, K
    double rhoL;                // kmol/m3 at 25 C
    double kL, kV, muL, muV;    // at 25 C
    double pc, tc, lnD;         // bar, C, ln(liquid 2 / liquid 1)
    double sg, wat, cetane, qvalgrs, qvalnet, acidity;  // stream-property constants
    bool water;                 // WATER, the one component of the free water
};

// The data of rank r.
inline Component RankedComponent(double r) {
    const double tb = 250.0 + 50.0 * r;
    return {16.0 + 14.0 * r,       30.0 + 10.0 * r,         0.01 + 0.005 * r,  tb,
            2000.0 + 500.0 * r,    20.0 / (1.0 + 0.25 * r), 0.15 + 0.01 * r,
            0.02 + 0.002 * r,      0.3 + 0.1 * r,           0.01 + 0.001 * r,  50.0 / (1.0 + 0.1 * r),
            1.5 * tb - kZeroCelsius, 1.0 - r,               0.6 + 0.05 * r,    12.5 - 0.1 * r,
            40.0 + 2.0 * r,        55.0 - 0.5 * r,          50.0 - 0.5 * r,    0.5 * (std::fmod(r, 5.0) - 2.0),
            false};
}

// Water, the free-water phase's one component.
inline constexpr double kWaterMolWeight = 18.01528;  // the host's molar weight of water
inline constexpr double kWaterHeatCapacity = 75.3;
inline constexpr double kWaterHeatOfVaporization = 0.0407;
inline constexpr double kWaterDensity25 = 55.3;   // kmol/m3
inline constexpr double kWaterSlope = 3400.0;     // K, of K1W: 4900 (free water) - 1500 (solubility)

inline Component WaterComponent() {
    const double tb = kWaterSlope / (std::log(kPRef / 0.05) + 4900.0 / 373.15 - 1500.0 / 298.15);
    return {kWaterMolWeight, kWaterHeatCapacity, kWaterHeatOfVaporization, tb, kWaterSlope,
            kWaterDensity25, 0.6, 0.025, 0.89, 0.0125, 220.6, 374.0, 3.0,
            1.0, 8.0, 0.0, 0.0, 0.0, 0.0, true};
}

// A name as the data know it: upper case, trailing blanks dropped.
inline std::string FoldName(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
    std::string folded(name);
    for (char& c : folded) c = char(std::toupper(static_cast<unsigned char>(c)));
    return folded;
}

inline bool IsWater(std::string_view name) { return FoldName(name) == "WATER"; }

// The rank of C<n>, or -1 when the name is not of that form.
inline double NumberedRank(std::string_view folded) {
    if (folded.size() < 2 || folded.size() > 10 || folded[0] != 'C' || folded[1] == '0') return -1.0;
    double n = 0.0;
    for (char c : folded.substr(1)) {
        if (c < '0' || c > '9') return -1.0;
        n = 10.0 * n + double(c - '0');
    }
    return n - 0.5;
}

// The rank of any other name: 3 u, u its characters as digits in base 38.
inline double SpelledRank(std::string_view folded) {
    double u = 0.0, scale = 1.0;
    for (char c : folded) {
        scale /= 38.0;
        const double d = c >= 'A' && c <= 'Z' ? double(c - 'A' + 1) : c >= '0' && c <= '9' ? double(c - '0' + 27) : 37.0;
        u += d * scale;
    }
    return 3.0 * u;
}

// The rank of a name with set data (A, B, C, POL, CAT, C<n>), or -1.
inline double SetRank(std::string_view folded) {
    static constexpr std::pair<std::string_view, double> kRanks[] = {
        {"A", 0.0}, {"B", 1.0}, {"C", 2.0}, {"POL", 1.5}, {"CAT", 2.5}};
    for (const auto& [known, rank] : kRanks)
        if (folded == known) return rank;
    return NumberedRank(folded);
}

// Whether a name has data of its own (WATER, or a set rank), rather than
// data drawn from its letters.
inline bool HasSetData(std::string_view name) {
    const std::string folded = FoldName(name);
    return folded == "WATER" || SetRank(folded) >= 0.0;
}

inline Component ComponentNamed(std::string_view name) {
    const std::string folded = FoldName(name);
    if (folded == "WATER") return WaterComponent();
    const double rank = SetRank(folded);
    return RankedComponent(rank >= 0.0 ? rank : SpelledRank(folded));
}

// The data of a list of names, in its order.
inline std::vector<Component> ComponentsNamed(std::span<const std::string> names) {
    std::vector<Component> data;
    data.reserve(names.size());
    for (const std::string& name : names) data.push_back(ComponentNamed(name));
    return data;
}

// Segment j of a polymer (by its place in the polymer's segment list): MWSEG_j = 28 + 26 j.
inline double SegmentMolWeight(std::size_t j) { return 28.0 + 26.0 * double(j); }

using Data = std::span<const Component>;

// ---- helpers ------------------------------------------------------------------
// Sum over the components of z_i * f(data_i).
template <class S, class F>
S Mix(std::span<const S> z, Data c, F f) {
    S sum = 0.0;
    for (std::size_t i = 0; i < z.size(); ++i) sum += z[i] * f(c[i]);
    return sum;
}

// The plain value of a scalar, whichever kind the forms are evaluated on.
inline double PlainValue(double x) { return x; }
template <class S>
double PlainValue(const S& x) { return x.v; }

// Whether a phase's fractions, not all 0, are all below 2^-511, the square
// root of the smallest normal double; such a phase is read at 2^1022 times
// its size (PhaseMix).
inline constexpr double kFarBelowOne = 0x1p-511;
inline constexpr double kFarBelowOneScale = 0x1p1022;
template <class S>
bool AllFarBelowOne(std::span<const S> x) {
    double largest = 0.0;
    for (const S& v : x) largest = std::max(largest, std::fabs(PlainValue(v)));
    return largest > 0.0 && largest < kFarBelowOne;
}

// A phase's property: sum x_i f(data_i) / sum x_i, its composition normalised
// to sum 1 as property routines evaluate a phase. The model's fractions of a
// phase sum to 1 only where it is present: an absent phase keeps the
// composition the phase-existence forms give it, of a sum far below 1, and
// its density, enthalpy and molar weight are still those of that mixture.
// Fractions all at or below 0 (rounding a hair below an empty phase, or a
// Newton step past one) read as their mirror, the same mixture: read as
// their plain sum, every row of a stream given by mass fraction on a
// one-phase road was homogeneous in them and held for any feed of all but
// no moles (FM -1.9e-4 kg/hr "converged" from the defaults). Fractions of
// both signs that sum below 0 are no mixture a Newton step can be reading:
// their plain sum keeps its steps finite. Fractions all exactly 0 hold no
// mixture. Where water is listed that is the free water of a feed without
// water, the one phase the models leave with nothing in it, which is water
// by its nature: it reads as pure water, as its enthalpy and density always
// do, so the one empty phase has one set of properties whether the solve
// left its water at 0 or a rounding above. The slopes stay the plain sum's,
// so Newton's system around an empty phase is the one it always was.
// Fractions all far below 1 (the vapour beside a heavy liquid, whose
// K-values reach 9e-318 for C40 at -243.7 C) are read at 2^1022 times their
// size: a power of 2 scales exactly, so the mixture is the same, and so is
// every bit of an answer whose sums stayed within the doubles. Read as they
// were, fractions below the normal range kept a few digits through the
// sums, and a slope's partial terms (MW 569 over a sum of 2e-307) went past
// the largest double where the slope itself is 0.
template <class S, class F>
S PhaseMix(std::span<const S> x, Data c, F f) {
    if (AllFarBelowOne(x)) {
        std::vector<S> scaled(x.begin(), x.end());
        for (S& v : scaled) v = v * S(kFarBelowOneScale);
        return PhaseMix(std::span<const S>(scaled), c, f);
    }
    S total = 0.0;
    bool empty = true, mirrored = true;  // every fraction 0; every one at or below 0
    for (const S& v : x) {
        total += v;
        empty = empty && PlainValue(v) == 0.0;
        mirrored = mirrored && PlainValue(v) <= 0.0;
    }
    const S mix = Mix(x, c, f);
    if (PlainValue(total) > 0.0 || (mirrored && PlainValue(total) < 0.0)) return mix / total;
    const auto water = std::find_if(c.begin(), c.end(), [](const Component& k) { return k.water; });
    if (empty && water != c.end()) return mix + f(*water);
    return mix;
}

template <class S>
S Absolute(const S& T) { return T + kZeroCelsius; }

// The x in [lo, hi] where rising(x) changes sign, by bisection to machine
// precision. The searches of a vapour fraction take it: near the smoothing's
// floor VF moves by 2e-8 per K and its rounding decides where the root
// lies, and a bisection's roots of nearby inputs keep together (a stream on
// ProcedurePV at -197 C beside an absent vapour took 53 iterations with
// RootOfRising's secant steps for 45 with bisection).
template <class F>
double Bisect(double lo, double hi, F rising) {
    for (int step = 0; step < 200; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        (rising(mid) < 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The x in [lo, hi] where rising(x) changes sign, to machine precision (the
// bracket's ends adjacent doubles, or an x where it is 0); the nearer end
// where it keeps one sign there, a value that is not a number counting as at
// or above 0. Secant steps through the bracket's ends once both ends' values
// are known and finite, an end kept twice running weighed half (Illinois),
// each landing a few ulps inside the bracket at least, so that one that found
// the root to its rounding closes the bracket: a smooth function's root is
// reached in 10 to 20 evaluations where bisection takes 50 to 60. Every
// other step bisects: the first, one from an end without a finite value,
// and one after two steps that did not halve the bracket, so no function
// takes more than twice bisection's steps. The ends themselves are not
// evaluated: a form need not be finite there.
template <class F>
double RootOfRising(double lo, double hi, F rising) {
    double flo = std::numeric_limits<double>::quiet_NaN(), fhi = flo;
    int kept = 0;  // -1 where the last step moved lo (kept hi), +1 where it moved hi
    double widthBefore = hi - lo;
    for (int step = 0; step < 400; ++step) {
        const bool slow = step % 2 == 0 && hi - lo > 0.5 * widthBefore;
        if (step % 2 == 0) widthBefore = hi - lo;
        const double secant = lo - flo * (hi - lo) / (fhi - flo);
        const double inside = 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(secant);
        double x = std::min(std::max(secant, lo + inside), hi - inside);
        if (slow || !(x > lo && x < hi)) x = 0.5 * (lo + hi);
        if (x <= lo || x >= hi) break;
        const double fx = rising(x);
        if (fx == 0.0) return x;
        if (fx < 0.0) {
            lo = x, flo = fx;
            if (kept == -1) fhi *= 0.5;
            kept = -1;
        } else {
            hi = x, fhi = fx;
            if (kept == +1) flo *= 0.5;
            kept = +1;
        }
    }
    return 0.5 * (lo + hi);
}

// ---- pure-component functions of T and P --------------------------------------
// Psat(T) = exp(B (1/Tb - 1/Tabs))   (bar; an Antoine form with C = 273.15)
// ln Psat, finite where Psat itself under- or overflows
template <class S>
S LogSaturationPressure(const Component& c, const S& T) { return c.b * (1.0 / c.tb - 1.0 / Absolute(T)); }
template <class S>
S SaturationPressure(const Component& c, const S& T) {
    using std::exp;
    return exp(LogSaturationPressure(c, T));
}

// Raoult: K = Psat(T) / P. Where Psat falls below the normal range it holds
// only a few digits, and the quotient by a small P keeps that loss: C27 at
// -252.8 C and 3.25e-5 bar has Psat 5.2e-322 (106 steps of the smallest
// double), which left K 0.4 % off. There K is taken from its logarithm,
// rounded once at its own scale.
template <class S>
S KValue(const Component& c, const S& T, const S& P) {
    using std::exp;
    using std::log;
    const S lnPsat = LogSaturationPressure(c, T);
    const S psat = exp(lnPsat);
    if (ValueOf(psat) >= std::numeric_limits<double>::min()) return psat / P;
    return exp(lnPsat - log(P));
}

// The pure liquid: hL = cp dT 1e-6 - dHv, rhoL(T) = rhoL exp(-0.001 dT)
template <class S>
S PureLiquidEnthalpy(const Component& c, const S& T) { return c.cp * (T - kTRef) * 1e-6 - c.dHv; }
template <class S>
S PureLiquidDensity(const Component& c, const S& T) {
    using std::exp;
    return c.rhoL * exp(-0.001 * (T - kTRef));
}

// ---- mixture properties --------------------------------------------------------
// Each is a phase's: its sums over x run over x / sum x (PhaseMix).
// hV = sum y_i cp_i dT 1e-6
template <class S>
S VapourEnthalpy(const S& T, std::span<const S> y, Data c) {
    return PhaseMix(y, c, [&](const Component& k) { return k.cp * (T - kTRef) * 1e-6; });
}

// hL = sum x_i (cp_i dT 1e-6 - dHv_i)
template <class S>
S LiquidEnthalpy(const S& T, std::span<const S> x, Data c) {
    return PhaseMix(x, c, [&](const Component& k) { return PureLiquidEnthalpy(k, T); });
}

// cp = sum z_i cp_i, for either phase (the derivative of the enthalpies)
template <class S>
S MixtureHeatCapacity(std::span<const S> z, Data c) {
    return PhaseMix(z, c, [](const Component& k) { return S(k.cp); });
}

// Ideal gas: rhoV = P / (R Tabs)
template <class S>
S VapourDensity(const S& T, const S& P) { return P / (kRBar * Absolute(T)); }

// rhoL = sum x_i rhoL_i exp(-0.001 dT)
template <class S>
S LiquidDensity(const S& T, std::span<const S> x, Data c) {
    return PhaseMix(x, c, [&](const Component& k) { return PureLiquidDensity(k, T); });
}

// sV = sum y_i cp_i ln(Tabs/298.15) - R ln(P/1.01325)
template <class S>
S VapourEntropy(const S& T, const S& P, std::span<const S> y, Data c) {
    using std::log;
    const S lnT = log(Absolute(T) / (kTRef + kZeroCelsius));
    return PhaseMix(y, c, [&](const Component& k) { return k.cp * lnT; }) - kRkJ * log(P / kPRef);
}

// sL = sum x_i (cp_i ln(Tabs/298.15) - 1e6 dHv_i / Tb_i)
template <class S>
S LiquidEntropy(const S& T, std::span<const S> x, Data c) {
    using std::log;
    const S lnT = log(Absolute(T) / (kTRef + kZeroCelsius));
    return PhaseMix(x, c, [&](const Component& k) { return k.cp * lnT - 1e6 * k.dHv / k.tb; });
}

// kL = sum x_i kL_i exp(-0.002 dT)
template <class S>
S LiquidConductivity(const S& T, std::span<const S> x, Data c) {
    using std::exp;
    return PhaseMix(x, c, [&](const Component& k) { return k.kL * exp(-0.002 * (T - kTRef)); });
}

// kV = sum y_i kV_i sqrt(Tabs/298.15)
template <class S>
S VapourConductivity(const S& T, std::span<const S> y, Data c) {
    using std::sqrt;
    return PhaseMix(y, c, [&](const Component& k) { return k.kV * sqrt(Absolute(T) / 298.15); });
}

// muL = sum x_i muL_i exp(500 (1/Tabs - 1/298.15))
template <class S>
S LiquidViscosity(const S& T, std::span<const S> x, Data c) {
    using std::exp;
    return PhaseMix(x, c, [&](const Component& k) { return k.muL * exp(500.0 * (1.0 / Absolute(T) - 1.0 / 298.15)); });
}

// muV = sum y_i muV_i sqrt(Tabs/298.15)
template <class S>
S VapourViscosity(const S& T, std::span<const S> y, Data c) {
    using std::sqrt;
    return PhaseMix(y, c, [&](const Component& k) { return k.muV * sqrt(Absolute(T) / 298.15); });
}

// MW = sum z_i MW_i
template <class S>
S MixtureMolWeight(std::span<const S> z, Data c) {
    return PhaseMix(z, c, [](const Component& k) { return S(k.mw); });
}

// Pvap = sum z_i Psat_i(T)   (Raoult's bubble pressure)
template <class S>
S VapourPressure(const S& T, std::span<const S> z, Data c) {
    return Mix(z, c, [&](const Component& k) { return SaturationPressure(k, T); });
}

// ---- bubble, dew and distillation temperatures: the flashes' equilibrium ------------
// With the flashes' own K-values K_i = Psat_i(T) / P, the feed z at P
// vaporises to the molar fraction v (0 <= v <= 1) at the T of
//   sum z_i (K_i - 1) / (1 + v (K_i - 1)) = 0      (Rachford-Rice, v held):
// v = 0 is the bubble point (sum z K = sum z), v = 1 the dew point
// (sum z / K = sum z). Each term rises with K and K with T, so for z >= 0 the
// sum rises strictly with T: bisection over T's bounds finds its one root to
// machine precision, a feed whose sum keeps one sign there gets the nearer
// bound, and a feed without a positive fraction 25 C. v is taken within
// [0, 1]; ln K within +-300 keeps every term finite.
inline double TemperatureAtVapourFraction(double P, double v, std::span<const double> z, Data c) {
    if (std::none_of(z.begin(), z.end(), [](double zi) { return zi > 0.0; })) return kTRef;
    const double vf = std::clamp(v, 0.0, 1.0), lnP = std::log(P);
    return Bisect(kTMin, kTMax, [&](double T) {
        double sum = 0.0;
        for (std::size_t i = 0; i < z.size(); ++i) {
            if (z[i] == 0.0) continue;
            const double lnK = c[i].b * (1.0 / c[i].tb - 1.0 / Absolute(T)) - lnP;
            const double k = std::exp(std::clamp(lnK, -300.0, 300.0));
            sum += z[i] * (k - 1.0) / (1.0 + vf * (k - 1.0));
        }
        return sum;
    });
}

// Tdew(P, z): the feed all vapour, its first drop of liquid forming.
inline double DewTemperature(double P, std::span<const double> z, Data c) {
    return TemperatureAtVapourFraction(P, 1.0, z, c);
}

// A distillation curve at P: the temperature at which pct per cent of the
// feed has vaporised, read as a molar per cent (the standard tests' liquid
// volume per cent taken as molar): the bubble point at 0, the dew point at
// 100, rising between; pct is taken within [0, 100].
inline double DistillationTemperature(double P, double pct, std::span<const double> z, Data c) {
    return TemperatureAtVapourFraction(P, pct / 100.0, z, c);
}

// Pc = sum z_i Pc_i (bar; psi = bar * 14.503774 when uom is 2)
template <class S>
S MixtureCriticalPressure(std::span<const S> z, Data c, long long uom) {
    const S pc = Mix(z, c, [](const Component& k) { return S(k.pc); });
    return uom == 2 ? pc * 14.503774 : pc;
}

// Tc = sum z_i Tc_i (C; F = 1.8 C + 32 when uom is 2)
template <class S>
S MixtureCriticalTemperature(std::span<const S> z, Data c, long long uom) {
    const S tc = Mix(z, c, [](const Component& k) { return S(k.tc); });
    return uom == 2 ? tc * 1.8 + 32.0 : tc;
}

// pH = 7 - 1.5 tanh(dT/100) + sum z_i a_i   (a = 0.5 ((r mod 5) - 2) by the rule)
template <class S>
S Acidity(const S& T, std::span<const S> z, Data c) {
    using std::tanh;
    return 7.0 - 1.5 * tanh((T - kTRef) / 100.0) + Mix(z, c, [](const Component& k) { return S(k.acidity); });
}

// ---- water ----------------------------------------------------------------------
// The free water is WATER alone: its enthalpy and density are WATER's.
// hW = 75.3 dT 1e-6 - 0.0407
template <class S>
S WaterEnthalpy(const S& T) { return PureLiquidEnthalpy(WaterComponent(), T); }

// rhoW = 55.3 exp(-0.001 dT) kmol/m3; the mass density is 18.01528 rhoW
template <class S>
S WaterDensity(const S& T) { return PureLiquidDensity(WaterComponent(), T); }
template <class S>
S WaterMassDensity(const S& T) { return kWaterMolWeight * WaterDensity(T); }

// K2W = PsatW(T)/P, PsatW = 1.01325 exp(4900 (1/373.15 - 1/Tabs))  (free water)
template <class S>
S FreeWaterKValue(const S& T, const S& P) {
    using std::exp;
    return kPRef * exp(4900.0 * (1.0 / 373.15 - 1.0 / Absolute(T))) / P;
}

// KLW = x_water(free water) / x_water(liquid 1) = K1W / K2W
//     = 20 exp(1500 (1/Tabs - 1/298.15)),
// the ratio the free-water equilibrium multiplies liquid 1's water by:
// beside pure free water, liquid 1 holds 1/20 water at 25 C, more when hotter.
template <class S>
S FreeWaterDistribution(const S& T) {
    using std::exp;
    return 20.0 * exp(1500.0 * (1.0 / Absolute(T) - 1.0 / 298.15));
}

// K1W = K2W KLW   (water between vapour and liquid 1): WATER's K-value
template <class S>
S LiquidWaterKValue(const S& T, const S& P) { return FreeWaterKValue(T, P) * FreeWaterDistribution(T); }

// ---- factors of the polymer forms, local models and parameter routines ----------
// Polymer forms multiply their property (or every K-value) by
// gp = 1 + 0.01 tanh(ZMOMC) + 0.01 tanh(SMOMC).
template <class S>
S PolymerFactor(const S& zmom, const S& smom) {
    using std::tanh;
    return 1.0 + 0.01 * tanh(zmom) + 0.01 * tanh(smom);
}

// The local models are fitted at the point their parameter routine sees
// (local_fits.h): their K-values, enthalpies, molar weights and densities
// are the rigorous forms above wherever the fit was made.

// The mass density of a liquid: rhoL(T, x) MW(x).
inline double LiquidMassDensity(double T, std::span<const double> x, Data c) {
    return LiquidDensity<double>(T, x, c) * MixtureMolWeight<double>(x, c);
}

// Phase-existence value of a phase with fraction a and factor b:
// Z = 1 + (a + b - sqrt((a - b)^2 + 1e-6)) / 2, which is 1 exactly when a b = 2.5e-7
// (kPhaseFactorProduct) with a + b >= 0.
inline constexpr double kPhaseFactorProduct = 2.5e-7;
template <class S>
S PhaseFactor(const S& a, const S& b) {
    using std::sqrt;
    return 1.0 + 0.5 * ((a + b) - sqrt((a - b) * (a - b) + 1e-6));
}

// The host's solution mode as the stand-in reports it: always 1.
inline constexpr double kSolutionMode = 1.0;

// ---- liquid locks and equilibrium residuals ----------------------------------------
// The lock L of a liquid moves its K-values along the liquid-liquid
// distribution: K_L,i = K_i D_i^-L = K_i exp(-L ln D_i). L = 0 leaves them
// as they are; the two-phase models always pass 0.
template <class S>
S LockedKValue(const Component& c, const S& k, const S& lock) {
    using std::exp;
    return k * exp(-lock * c.lnD);
}

// The three-phase coefficient routine (PFLASH3KC_PAR) answers these locks:
// liquid 1 takes the plain K-values, liquid 2 those moved by D_i^-3, so the
// two liquids differ and a feed can split into three phases.
inline constexpr double kLiquid1Lock = 0.0;
inline constexpr double kLiquid2Lock = 3.0;

// Whether a liquid x beside the vapour y shows which liquid it is: a
// component present in both phases has a distribution other than 1
// (sum x_i d_i^2 > 0 over them, d_i = ln D_i), so that the locks give the
// pair different K-values. Where none has (B alone, every other component
// absent), liquid 2 is liquid 1's composition, the two liquids one phase,
// and the pair is the same whichever liquid it is: liquid 2's K-values are
// then liquid 1's, in both property modes (the rigorous routine, given
// the same arguments for either liquid, can answer nothing else).
template <class S>
bool PresentInBoth(const S& x, const S& y) { return PlainValue(x) > 0.0 && PlainValue(y) > 0.0; }
template <class S>
bool ShowsItsLiquid(std::span<const S> x, std::span<const S> y, Data c) {
    double spread = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (PresentInBoth(x[i], y[i])) spread += PlainValue(x[i]) * (c[i].lnD * c[i].lnD);
    return spread > 0.0;
}

// The lock of a liquid x beside the vapour y, for a routine given the two
// phases but not which liquid x is. The lock that fits the pair best,
//   Lfit = -sum x_i d_i e_i / sum x_i d_i^2,  e_i = ln(y_i / (K_i x_i)), d_i = ln D_i,
// over the components present in both phases, is liquid 1's (0) or liquid
// 2's (3) at an answer with full efficiency. The lock answered is liquid 1's
// where Lfit is below 1, liquid 2's above 2, and rises linearly between: no
// step of a solve meets a jump of the K-values (K_i D_i^-3 is e^55 times K_i
// for C20), and a two-phase model's liquid, whose efficiencies move Lfit by
// less than 1, keeps the plain K-values. A pair that does not show its
// liquid (ShowsItsLiquid) is liquid 1's.
template <class S>
S LiquidLock(std::span<const S> x, std::span<const S> y, const S& T, const S& P, Data c) {
    using std::log;
    if (!ShowsItsLiquid(x, y, c)) return S(kLiquid1Lock);
    S moved(0.0), spread(0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!PresentInBoth(x[i], y[i])) continue;
        const S e = log(y[i]) - log(x[i]) - (LogSaturationPressure(c[i], T) - log(P));
        moved = moved + x[i] * (c[i].lnD * e);
        spread = spread + x[i] * (c[i].lnD * c[i].lnD);
    }
    const S fit = S(0.0) - moved / spread;
    if (PlainValue(fit) <= 1.0) return S(kLiquid1Lock);
    if (PlainValue(fit) >= 2.0) return S(kLiquid2Lock);
    return (kLiquid2Lock - kLiquid1Lock) * (fit - 1.0) + kLiquid1Lock;
}

// The equilibrium vapour composition of one component with efficiency E and
// the locked K-value K_L: y* = E K_L x.  Vaporization efficiency: r = y - y*.
template <class S>
S EquilibriumResidual(const S& y, const S& x, const S& eff, const S& lockedK) {
    return y - eff * lockedK * x;
}

// Murphree efficiency: r = y - (yin + E (K_L x - yin)).
template <class S>
S MurphreeResidual(const S& y, const S& x, const S& eff, const S& yin, const S& lockedK) {
    return y - (yin + eff * (lockedK * x - yin));
}

// ---- stream properties named by a code --------------------------------------------
// SG = sum z_i SG_i; WAT and CETANENO alike; by the rule SG = 0.6 + 0.05 r,
// WAT = 12.5 - 0.1 r, CETANENO = 40 + 2 r, QVALGRS = 55 - 0.5 r, QVALNET =
// 50 - 0.5 r MJ/kg (WATER: 1, 8, 0, 0, 0). The heating values are per
// kilogram, so they mix by mass fraction: QVALGRS = sum w_i QVALGRS_i,
// w_i = z_i MW_i / sum z_j MW_j (QVALNET alike); REIDVP = sum z_i Psat_i(37.8 C);
// D86T(pct) = the distillation temperature at 1.01325 bar (an atmospheric
// distillation); D1160T(P, pct) = the distillation temperature at P.
// Codes are matched ignoring case; an unknown code is a failure of the routine.
enum class StreamCode { kSG, kWAT, kCETANENO, kREIDVP, kQVALGRS, kQVALNET, kD86T, kD1160T, kUnknown };

inline StreamCode StreamCodeOf(std::string_view code) {
    static constexpr std::pair<std::string_view, StreamCode> kCodes[] = {
        {"SG", StreamCode::kSG},           {"WAT", StreamCode::kWAT},
        {"CETANENO", StreamCode::kCETANENO}, {"REIDVP", StreamCode::kREIDVP},
        {"QVALGRS", StreamCode::kQVALGRS}, {"QVALNET", StreamCode::kQVALNET},
        {"D86T", StreamCode::kD86T},       {"D1160T", StreamCode::kD1160T}};
    for (const auto& [name, value] : kCodes) {
        if (name.size() == code.size() &&
            std::equal(name.begin(), name.end(), code.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
            }))
            return value;
    }
    return StreamCode::kUnknown;
}

// The value of a code at composition z (pct and P used by D86T and D1160T only).
inline double StreamProperty(StreamCode code, std::span<const double> z, Data c, double pct = 50.0,
                             double P = kPRef) {
    const auto mix = [&](double Component::*field) { return Mix(z, c, [&](const Component& k) { return k.*field; }); };
    // A per-kilogram value: its mass-fraction average (0 for a feed without mass).
    const auto byMass = [&](double Component::*field) {
        const double mass = mix(&Component::mw);
        return mass > 0.0 ? Mix(z, c, [&](const Component& k) { return k.mw * k.*field; }) / mass : 0.0;
    };
    switch (code) {
        case StreamCode::kSG: return mix(&Component::sg);
        case StreamCode::kWAT: return mix(&Component::wat);
        case StreamCode::kCETANENO: return mix(&Component::cetane);
        case StreamCode::kREIDVP: return Mix(z, c, [](const Component& k) { return SaturationPressure(k, 37.8); });
        case StreamCode::kQVALGRS: return byMass(&Component::qvalgrs);
        case StreamCode::kQVALNET: return byMass(&Component::qvalnet);
        case StreamCode::kD86T: return DistillationTemperature(kPRef, pct, z, c);
        case StreamCode::kD1160T: return DistillationTemperature(P, pct, z, c);
        case StreamCode::kUnknown: break;
    }
    return 0.0;
}

// ---- flashes -------------------------------------------------------------------------
// Two-phase flash at T, P of the feed z (K_i multiplied by the factor g, which
// is gp in the polymer forms and 1 otherwise):
//   s = sum z_i ln K_i,  VF = 1/(1 + exp(-s)),
//   x_i = z_i / (1 + VF (K_i - 1)),  y_i = K_i x_i,  HV = hV(T, y),  HL = hL(T, x).
// Every component balance VF y_i + (1 - VF) x_i = z_i holds exactly; the sums
// of x and y are 1 only where VF solves the Rachford-Rice relation.
// Three-phase forms split the liquid: beta = 1/(1 + exp(-sum z_i ln D_i)),
//   LF2 = (1 - VF) beta,  x1_i = z_i / (1 + VF (K_i - 1) + LF2 (D_i - 1)),
//   y_i = K_i x1_i,  x2_i = D_i x1_i,  HL1 = hL(T, x1),  HL2 = hL(T, x2).
// The inverse forms find the state at which the forward form holds:
//   PV: 1/Tabs = (sum z_i B_i/Tb_i - sum z (ln P - ln g) - logit VF) / sum z_i B_i;
//   TV: ln P   = (sum z_i B_i (1/Tb_i - 1/Tabs) + sum z ln g - logit VF) / sum z;
//   PH: T where VF HV + (1 - VF - LF2) HL1 + LF2 HL2 = H, a function that rises
//       strictly with T, found to machine precision (RootOfRising).
// VF is taken within [1e-12, 1 - 1e-12] for the logit; T and P found by the
// inverse forms are kept within their types' bounds (so is T when a feed
// without components makes the relation empty: T = 25 C, P = 1 bar then),
// but for PH's T beyond them (EnthalpySearch).
struct FlashState {
    double T = 0.0, P = 0.0, VF = 0.0, LF2 = 0.0;
    std::vector<double> y, x1, x2;  // x2 empty for two phases
    double HV = 0.0, HL1 = 0.0, HL2 = 0.0;
};

inline double Logistic(double s) {
    if (s >= 0.0) return 1.0 / (1.0 + std::exp(-s));
    const double e = std::exp(s);
    return e / (1.0 + e);
}

inline double Logit(double vf) {
    const double v = std::clamp(vf, 1e-12, 1.0 - 1e-12);
    return std::log(v / (1.0 - v));
}

inline double LiquidSplit(std::span<const double> z, Data c) {
    return Logistic(Mix(z, c, [](const Component& k) { return k.lnD; }));
}

// A feed: its composition, the data of its components and the factor g.
struct Feed {
    std::span<const double> z;
    Data c;
    double g = 1.0;
};

// The flash at T, P with vapour fraction vf (the forward form passes its own VF).
inline FlashState FlashAt(double T, double P, double vf, const Feed& f, bool threePhase) {
    FlashState s;
    s.T = T;
    s.P = P;
    s.VF = vf;
    s.LF2 = threePhase ? (1.0 - vf) * LiquidSplit(f.z, f.c) : 0.0;
    s.y.resize(f.z.size());
    s.x1.resize(f.z.size());
    if (threePhase) s.x2.resize(f.z.size());
    for (std::size_t i = 0; i < f.z.size(); ++i) {
        const double k = KValue(f.c[i], T, P) * f.g;
        const double d = threePhase ? std::exp(f.c[i].lnD) : 1.0;
        s.x1[i] = f.z[i] / (1.0 + vf * (k - 1.0) + s.LF2 * (d - 1.0));
        s.y[i] = k * s.x1[i];
        if (threePhase) s.x2[i] = d * s.x1[i];
    }
    s.HV = VapourEnthalpy<double>(T, s.y, f.c);
    s.HL1 = LiquidEnthalpy<double>(T, s.x1, f.c);
    s.HL2 = threePhase ? LiquidEnthalpy<double>(T, s.x2, f.c) : 0.0;
    return s;
}

inline double FlashVapourFraction(double T, double P, const Feed& f) {
    return Logistic(Mix(f.z, f.c, [&](const Component& k) { return std::log(KValue(k, T, P) * f.g); }));
}

inline FlashState FlashTP(double T, double P, const Feed& f, bool threePhase) {
    return FlashAt(T, P, FlashVapourFraction(T, P, f), f, threePhase);
}

inline double FlashEnthalpy(const FlashState& f) {
    return f.VF * f.HV + (1.0 - f.VF - f.LF2) * f.HL1 + f.LF2 * f.HL2;
}

// How near a bound a search's T counts as at it.
inline constexpr double kAtTheBound = 1e-9 * (kTMax - kTMin);

// The T at which a PH form's enthalpy reaches H, given search(lo, hi), its
// root search over [lo, hi]: within T's bounds, where every state is found as
// it always was, and where that root lies at a bound, again from just inside
// it out to kTLowest or kTHighest. A stream takes a fixed T beyond its
// bounds (warned of) and solves there; stopped at the bound, the PH forms
// answered the bound's compositions and enthalpies beside the T fixed
// (Y(C12) 1e17 times the data's at -249 C, HV 1 % off), which the forms at
// that T and every other basis contradict.
template <class Search>
double EnthalpySearch(Search&& search) {
    const double T = search(kTMin, kTMax);
    if (T - kTMin < kAtTheBound) return search(kTLowest, kTMin + kAtTheBound);
    return kTMax - T < kAtTheBound ? search(kTMax - kAtTheBound, kTHighest) : T;
}

// What a PH flash answers for the state f its search found at H. Where H lies
// beyond what any temperature the search spans reaches, f is the state at
// the nearer end, and its T moves on past it by (H - H(f)) / cp: a solve
// that fixes such an H ends with T beyond its bound, which the solver names
// with the distance, and the Newton steps on the way see T follow H instead
// of an answer that no longer moves.
inline FlashState PastTheBound(FlashState f, double H, std::span<const double> z, Data c) {
    const double cp = MixtureHeatCapacity<double>(z, c) * 1e-6;  // GJ/kmol/K
    const bool atAnEnd = f.T - kTLowest < kAtTheBound || kTHighest - f.T < kAtTheBound;
    if (atAnEnd && cp > 0.0) f.T += (H - FlashEnthalpy(f)) / cp;
    return f;
}

inline double TemperatureForVapourFraction(double P, double vf, const Feed& f) {
    const double sumB = Mix(f.z, f.c, [](const Component& k) { return k.b; });
    if (!(sumB > 0.0)) return kTRef;
    const double sumZ = Mix(f.z, f.c, [](const Component&) { return 1.0; });
    const double u = (Mix(f.z, f.c, [](const Component& k) { return k.b / k.tb; }) -
                      sumZ * (std::log(P) - std::log(f.g)) - Logit(vf)) / sumB;
    const double lo = 1.0 / Absolute(kTMax), hi = 1.0 / Absolute(kTMin);
    return 1.0 / std::clamp(u, lo, hi) - kZeroCelsius;
}

inline double PressureForVapourFraction(double T, double vf, const Feed& f) {
    const double sumZ = Mix(f.z, f.c, [](const Component&) { return 1.0; });
    if (!(sumZ > 0.0)) return 1.0;
    const double lnP = (Mix(f.z, f.c, [&](const Component& k) { return k.b * (1.0 / k.tb - 1.0 / Absolute(T)); }) +
                        sumZ * std::log(f.g) - Logit(vf)) / sumZ;
    return std::exp(std::clamp(lnP, std::log(kPMin), std::log(kPMax)));
}

inline double TemperatureForEnthalpy(double P, double H, const Feed& f, bool threePhase) {
    return EnthalpySearch([&](double lo, double hi) {
        return Bisect(lo, hi, [&](double t) { return FlashEnthalpy(FlashTP(t, P, f, threePhase)) - H; });
    });
}

// ---- the smoothed flash: what the flash models' equation bases reach ------------------
// The flash models hold a phase-existence product for every phase: the
// phase-factor routine held at 1 gives fraction * factor = 2.5e-7 (see
// PhaseFactor), and the smoothed equations give fraction * factor = tol / 4,
// the same with the default tolerance 1e-6. Together with the component
// balances, the equilibria y_i = r_i x1_i and the sum conditions between the
// phases, the phase fractions b (vapour, liquid 1 and, with free water,
// liquid 2) are then the unique minimiser over the open simplex of
//   Phi(b) = -sum_i z_i ln E_i - c sum_phases ln b_p,   E_i = b_L1 + sum_j b_j r_ij,
// whose stationarity conditions are exactly those sum conditions:
//   sum_i (r_ij - 1) x1_i = c / b_L1 - c / b_j   for each phase j besides liquid 1,
// with x1_i = z_i / E_i and x_ji = r_ij x1_i. Phi is strictly convex and
// grows without bound at the simplex's edges, so both phases (or all three)
// always keep a positive fraction: a phase beyond its boundary keeps about
// c / |sum condition|. The ratios r_ij to liquid 1:
//   vapour: K_i g (g the polymer factor gp, or 1);
//   free water (the decanting forms): WATER, wherever it stands in the list:
//     r_w = K_w / K2W(T, P) = KLW(T), water alone in the free water; 0 for
//     every other component, and for all of them when the list has no WATER
//     (the free water is then a phase with nothing in it).
// The enthalpies: HV = hV(T, y), HL1 = hL(T, x1), HL2 = hW(T) (the free water's).
// The inverse forms find T (PH, PV) or P (TV) to machine precision (PH by
// RootOfRising, PV and TV by bisection), T within its type's bounds, ln P
// within ln of the pressure type's bounds; H and VF rise with T, VF falls
// with P.
inline constexpr double kPhaseExistenceProduct = 2.5e-7;

struct SplitFeed {
    std::span<const double> z;
    Data data;
    double g = 1.0;          // factor of every vapour ratio
    bool freeWater = false;  // a third phase of WATER alone
    double c = kPhaseExistenceProduct;
};

// Ratios to liquid 1 at T, P: vapour, and free water when there is one.
inline void SplitRatios(double T, double P, const SplitFeed& f, std::vector<double>& rV, std::vector<double>& rW) {
    rV.resize(f.z.size());
    rW.assign(f.z.size(), 0.0);
    for (std::size_t i = 0; i < f.z.size(); ++i) {
        rV[i] = KValue(f.data[i], T, P) * f.g;
        if (f.freeWater && f.data[i].water) rW[i] = KValue(f.data[i], T, P) / FreeWaterKValue(T, P);
    }
}

// The minimiser of Phi over the free fractions (the vapour's, then the free
// water's), liquid 1 taking the rest; vf >= 0 holds the vapour fraction
// fixed. Damped Newton steps that stay inside the simplex and lower Phi.
// From `start` where given (the vapour fraction free), else from the
// simplex's centre.
inline std::vector<double> SplitFractions(const std::vector<std::vector<double>>& ratios, const SplitFeed& f,
                                         double vf = -1.0, const std::vector<double>* start = nullptr) {
    const std::size_t m = ratios.size();  // phases besides liquid 1
    std::vector<double> b(m, 1.0 / double(m + 1));
    if (start && vf < 0.0) b = *start;
    if (vf >= 0.0) {
        b[0] = vf;
        for (std::size_t j = 1; j < m; ++j) b[j] = (1.0 - vf) / double(m);
    }
    const std::size_t first = vf >= 0.0 ? 1 : 0;  // the free fractions start here
    auto phi = [&](const std::vector<double>& x, bool& inside) {
        double rest = 1.0, value = 0.0;
        for (double v : x) {
            if (!(v > 0.0)) return inside = false, 0.0;
            rest -= v;
            value -= f.c * std::log(v);
        }
        if (!(rest > 0.0)) return inside = false, 0.0;
        value -= f.c * std::log(rest);
        for (std::size_t i = 0; i < f.z.size(); ++i) {
            double e = rest;
            for (std::size_t j = 0; j < m; ++j) e += x[j] * ratios[j][i];
            value -= f.z[i] * std::log(e);
        }
        return inside = true, value;
    };
    const std::size_t n = m - first;
    // Phi at b when the step that reached b evaluated it there: the same
    // function of the same fractions, so not evaluated again.
    bool knownAtB = false;
    double atB = 0.0;
    for (int iteration = 0; n > 0 && iteration < 200; ++iteration) {
        double rest = 1.0;
        for (double v : b) rest -= v;
        std::vector<double> grad(n, 0.0), hess(n * n, 0.0);
        for (std::size_t a = 0; a < n; ++a) {
            const std::size_t j = first + a;
            grad[a] = f.c / rest - f.c / b[j];
            for (std::size_t k = 0; k < n; ++k) hess[a * n + k] = f.c / (rest * rest) + (a == k ? f.c / (b[j] * b[j]) : 0.0);
        }
        for (std::size_t i = 0; i < f.z.size(); ++i) {
            double e = rest;
            for (std::size_t j = 0; j < m; ++j) e += b[j] * ratios[j][i];
            for (std::size_t a = 0; a < n; ++a) {
                const double da = ratios[first + a][i] - 1.0;
                grad[a] -= f.z[i] * da / e;
                for (std::size_t k = 0; k < n; ++k) hess[a * n + k] += f.z[i] * da * (ratios[first + k][i] - 1.0) / (e * e);
            }
        }
        std::vector<double> step(n);
        if (n == 1) {
            step[0] = -grad[0] / hess[0];
        } else {  // two free fractions
            const double det = hess[0] * hess[3] - hess[1] * hess[2];
            step[0] = -(hess[3] * grad[0] - hess[1] * grad[1]) / det;
            step[1] = -(hess[0] * grad[1] - hess[2] * grad[0]) / det;
        }
        // Near the minimum Phi changes below its rounding before b settles:
        // once the Newton decrement is that small, full steps (inside the
        // simplex) converge quadratically without a test on Phi.
        double decrement = 0.0;
        for (std::size_t a = 0; a < n; ++a) decrement -= grad[a] * step[a];
        bool inside = true;
        const double now = knownAtB ? atB : phi(b, inside);
        const bool close = decrement < 1e-10 * std::max(1.0, std::fabs(now));
        double t = 1.0, size = 0.0, next = 0.0;
        std::vector<double> trial = b;
        for (int halving = 0; halving < 60; ++halving, t *= 0.5) {
            for (std::size_t a = 0; a < n; ++a) trial[first + a] = b[first + a] + t * step[a];
            next = phi(trial, inside);
            if (inside && (close || next <= now)) break;
        }
        if (!inside) break;
        for (std::size_t a = 0; a < n; ++a) size = std::max(size, std::fabs(trial[first + a] - b[first + a]) / b[first + a]);
        b = trial;
        atB = next;
        knownAtB = true;
        if (size < 1e-15) break;
    }
    return b;
}

// The ratios SplitFractions takes: the vapour's, then the free water's.
inline std::vector<std::vector<double>> PhaseRatios(const SplitFeed& f, const std::vector<double>& rV,
                                                    const std::vector<double>& rW) {
    std::vector<std::vector<double>> ratios{rV};
    if (f.freeWater) ratios.push_back(rW);
    return ratios;
}

// The state at T, P of the split fractions b over the ratios rV, rW.
inline FlashState StateOfSplit(double T, double P, const SplitFeed& f, const std::vector<double>& rV,
                               const std::vector<double>& rW, const std::vector<double>& b) {
    FlashState s;
    s.T = T;
    s.P = P;
    s.VF = b[0];
    s.LF2 = f.freeWater ? b[1] : 0.0;
    const double l1 = 1.0 - s.VF - s.LF2;
    s.y.resize(f.z.size());
    s.x1.resize(f.z.size());
    if (f.freeWater) s.x2.resize(f.z.size());
    for (std::size_t i = 0; i < f.z.size(); ++i) {
        s.x1[i] = f.z[i] / (l1 + s.VF * rV[i] + s.LF2 * rW[i]);
        s.y[i] = rV[i] * s.x1[i];
        if (f.freeWater) s.x2[i] = rW[i] * s.x1[i];
    }
    s.HV = VapourEnthalpy<double>(T, s.y, f.data);
    s.HL1 = LiquidEnthalpy<double>(T, s.x1, f.data);
    s.HL2 = f.freeWater ? WaterEnthalpy(T) : 0.0;
    return s;
}

// The smoothed flash at T, P (the vapour fraction fixed when vf >= 0).
inline FlashState SplitAt(double T, double P, const SplitFeed& f, double vf = -1.0) {
    std::vector<double> rV, rW;
    SplitRatios(T, P, f, rV, rW);
    return StateOfSplit(T, P, f, rV, rW, SplitFractions(PhaseRatios(f, rV, rW), f, vf));
}

// The split at each point a root search tries, each started from the last
// one's: past its first steps the search moves by less and less, and a
// split started nearby settles in a few steps where one from the centre
// takes twenty. The state a search answers is split afresh.
struct SplitSearch {
    const SplitFeed& f;
    std::vector<double> rV{}, rW{}, last{};
    const std::vector<double>& Fractions(double T, double P) {
        SplitRatios(T, P, f, rV, rW);
        last = SplitFractions(PhaseRatios(f, rV, rW), f, -1.0, last.empty() ? nullptr : &last);
        return last;
    }
    double VapourFraction(double T, double P) { return Fractions(T, P)[0]; }
    double Enthalpy(double T, double P) { return FlashEnthalpy(StateOfSplit(T, P, f, rV, rW, Fractions(T, P))); }
};

inline FlashState SplitPH(double P, double H, const SplitFeed& f) {
    SplitSearch search{f};
    const double T = EnthalpySearch([&](double lo, double hi) {
        return RootOfRising(lo, hi, [&](double t) { return search.Enthalpy(t, P) - H; });
    });
    return PastTheBound(SplitAt(T, P, f), H, f.z, f.data);
}

inline FlashState SplitPV(double P, double vf, const SplitFeed& f) {
    SplitSearch search{f};
    const double T = Bisect(kTMin, kTMax, [&](double t) { return search.VapourFraction(t, P) - vf; });
    return SplitAt(T, P, f, vf);
}

inline FlashState SplitTV(double T, double vf, const SplitFeed& f) {
    SplitSearch search{f};
    const double lnP = Bisect(std::log(kPMin), std::log(kPMax),
                              [&](double lp) { return vf - search.VapourFraction(T, std::exp(lp)); });
    return SplitAt(T, std::exp(lnP), f, vf);
}

}  // namespace routines::closed
