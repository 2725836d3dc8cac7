// The three-phase split of the key-component and polymer three-phase flashes
// (PFLASH3KC, PFLASH3PHKC, PFLASH3PVKC, PFLASH3TVKC; PFLASH3P_MOL,
// PFLASH3PHP, PFLASH3PVP, PFLASH3TVP): the state that the three-phase flash
// sub-model's equation basis reaches from the stand-in K-value, equilibrium,
// phase-existence and enthalpy routines, so that its equation and procedure
// bases describe one system.
//
// At T, P of the feed z, with the K-values K_i(T, P) times g (the polymer
// factor gp in the polymer forms, else 1), the liquid locks L1, L2 (closed
// forms: LockedKValue) and efficiencies 1:
//   a_i = K_L1,i,  b_i = K_L2,i,  VF + LF1 + LF2 = 1,
//   y_i = z_i / (VF + LF1/a_i + LF2/b_i),  x1_i = y_i / a_i,  x2_i = y_i / b_i,
// so every component balance and both equilibrium relations hold. The phase
// fractions are the one maximum over the open simplex of the strictly concave
//   G = sum z_i ln(VF + LF1/a_i + LF2/b_i) + eps (ln VF + ln LF1 + ln LF2),
// eps = kPhaseFactorProduct, where
//   sum y + eps/VF = sum x1 + eps/LF1 = sum x2 + eps/LF2.
// With the phase factors VFACTOR = eps/VF, L1FACTOR = eps/LF1, L2FACTOR =
// eps/LF2 (the zero set of the phase-existence routine) these are the
// model's summation equations: so the factors and fractions of the equation
// basis are those of the split, and a phase that is absent keeps a fraction
// of order eps instead of vanishing.
//   HV = hV(T, y), HL1 = hL(T, x1), HL2 = hL(T, x2),
//   H  = VF HV + LF1 HL1 + LF2 HL2.
//
// The key-component forms apply the coefficient routine's locks (0 and 3):
// they describe the equation basis on the road that runs that routine (the
// default, stability check "On"). Their string inputs (RIGOR, LIQIDMETHOD,
// the key components) are read and do not change the result. The polymer
// forms apply locks 0 and 0, as the polymer equation basis holds them: the
// two liquids are then alike and share the liquid equally.
//
// The inverse forms find the state at which the forward form holds:
//   PV: T with VF(T, P) = VF;  TV: P with VF(T, P) = VF;  PH: T with H(T, P) = H;
// each to machine precision (PV and TV by bisection, PH by RootOfRising; VF
// rises with T and falls with P, H rises with T), T within its type's
// bounds (PH's beyond them too, EnthalpySearch), P within its type's bounds
// on a logarithmic scale; a fixed value outside the reachable range gives
// the state at the nearer bound (PH: with T moved past it, PastTheBound).
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "host/routines/closed_forms.h"

namespace routines::closed {

struct SplitOptions {
    Data data;           // the components' data
    double g = 1.0;      // factor on every K-value
    double lock1 = 0.0;  // liquid locks
    double lock2 = 0.0;
};

// One component's coefficients in G's sum (vapour, liquid 1, liquid 2):
// 1, 1/a_i, 1/b_i, each divided by the largest of the three. Dividing a
// component's coefficients by one number moves G by a constant and its
// maximiser not at all; taken from their logarithms, they stay finite and
// at most 1 where a K-value itself would under- or overflow (a heavy
// component near the lowest temperature has K below 1e-300).
using Coefficients = std::array<double, 3>;

inline Coefficients ScaledCoefficients(double lnA, double lnB) {
    const double top = std::max({0.0, -lnA, -lnB});
    return {std::exp(-top), std::exp(-lnA - top), std::exp(-lnB - top)};
}

// The phase fractions (VF, LF1, LF2) maximising G: Newton steps on G over
// (LF1, LF2), VF = 1 - LF1 - LF2, each cut back to stay inside the simplex
// and halved until G does not fall, until a step no longer moves a fraction.
// From `start` where given, else from the simplex's centre.
// From the centre, the steps run until one leaves the fractions where they
// stand or brings them back to where they stood one or two steps before:
// the answer is the point they settle on. Cut at the first step within the
// rounding, it lay a few ulps off, and a solve starting from it took
// another path (an assay of 45 components at 1500 C on the two-liquid road
// circled at rounding to the iteration limit in its runs that fail). From
// a neighbour's fractions (a search's next split), the steps stop at the
// rounding: the search reads only the vapour fraction.
using Fractions = std::array<double, 3>;
inline Fractions SplitFractions(std::span<const double> z, std::span<const Coefficients> c,
                                const Fractions* start = nullptr) {
    constexpr double kSettled = 4.0 * std::numeric_limits<double>::epsilon();
    const double eps = kPhaseFactorProduct;
    std::array<double, 3> beta = start ? *start : Fractions{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
    const auto sum = [&](const std::array<double, 3>& b, std::size_t i) {
        return b[0] * c[i][0] + b[1] * c[i][1] + b[2] * c[i][2];
    };
    const auto objective = [&](const std::array<double, 3>& b) {
        double g = eps * (std::log(b[0]) + std::log(b[1]) + std::log(b[2]));
        for (std::size_t i = 0; i < z.size(); ++i) g += z[i] * std::log(sum(b, i));
        return g;
    };
    // G at beta when the step that reached beta evaluated it there: the
    // same function of the same fractions, so not evaluated again.
    bool knownAtBeta = false;
    double atBeta = 0.0;
    // The fractions one and two steps back: the steps of a split at its
    // rounding circle through two or three points an ulp apart.
    Fractions before1{}, before2{};
    for (int iteration = 0; iteration < 200; ++iteration) {
        // Gradient and Hessian in (LF1, LF2): direction k moves phase k + 1
        // against the vapour. The vapour's terms, w = eps/VF in the gradient
        // and a = eps/VF^2 in every Hessian entry, are kept apart: where the
        // vapour is absent they outgrow the rest by many orders, and the
        // step is formed so that they never cancel.
        //   gradient  g_k = q_k - w,  Hessian -(a + p_kl)
        const double w = eps / beta[0], a = w / beta[0];
        double q[2] = {eps / beta[1], eps / beta[2]};
        double p[2][2] = {{eps / (beta[1] * beta[1]), 0.0}, {0.0, eps / (beta[2] * beta[2])}};
        for (std::size_t i = 0; i < z.size(); ++i) {
            const double d = sum(beta, i);
            const double e[2] = {(c[i][1] - c[i][0]) / d, (c[i][2] - c[i][0]) / d};
            for (int k = 0; k < 2; ++k) {
                q[k] += z[i] * e[k];
                for (int l = 0; l < 2; ++l) p[k][l] += z[i] * e[k] * e[l];
            }
        }
        // The Newton step solves (a + p) s = g, by Cramer's rule expanded in a.
        const double det = a * (p[0][0] + p[1][1] - 2.0 * p[0][1]) + p[0][0] * p[1][1] - p[0][1] * p[0][1];
        const double s1 = (a * (q[0] - q[1]) + p[1][1] * q[0] - p[0][1] * q[1] - w * (p[1][1] - p[0][1])) / det;
        const double s2 = (a * (q[1] - q[0]) + p[0][0] * q[1] - p[0][1] * q[0] - w * (p[0][0] - p[0][1])) / det;
        const std::array<double, 3> step{-s1 - s2, s1, s2};
        double t = 1.0;
        const auto at = [&](double f) { return std::array<double, 3>{beta[0] + f * step[0], beta[1] + f * step[1], beta[2] + f * step[2]}; };
        while (t > 1e-30 && (at(t)[0] <= 0.0 || at(t)[1] <= 0.0 || at(t)[2] <= 0.0)) t *= 0.5;
        const double before = knownAtBeta ? atBeta : objective(beta);
        knownAtBeta = false;
        // Near the maximum G changes below its rounding before the
        // fractions settle (a split started from a neighbour's is there at
        // once): once the Newton decrement is that small, full steps inside
        // the simplex converge quadratically without a test on G.
        const double decrement = (q[0] - w) * s1 + (q[1] - w) * s2;
        const bool close = decrement < 1e-10 * std::max(1.0, std::fabs(before));
        while (t > 1e-30) {
            atBeta = objective(at(t));
            if (close || atBeta >= before) {
                knownAtBeta = true;
                break;
            }
            t *= 0.5;
        }
        const std::array<double, 3> next = at(t);
        // Once each fraction moves by its last few digits the maximum is
        // reached: Newton's steps from there circle in the rounding (a
        // cycle of three points 1 ulp apart, 200 iterations to the limit).
        bool atRounding = true;
        for (int k = 0; k < 3; ++k) atRounding = atRounding && std::fabs(next[k] - beta[k]) <= kSettled * beta[k];
        const bool settled = start ? atRounding : next == beta || next == before1 || next == before2;
        before2 = std::exchange(before1, beta);
        beta = next;
        if (settled || std::fabs(t * s1) + std::fabs(t * s2) <= 1e-17 * (beta[1] + beta[2])) break;
    }
    return beta;
}

// The split at T, P: fractions, compositions and phase enthalpies. With d_i
// the component's sum at the split, y_i = z_i c_i0 / d_i, x1_i = z_i c_i1 /
// d_i, x2_i = z_i c_i2 / d_i (the scale of c cancels).
// The fractions alone, from `start` (SplitFractions).
inline Fractions SplitFractionsAt(double T, double P, std::span<const double> z, const SplitOptions& o,
                                  std::vector<Coefficients>& c, const Fractions* start = nullptr) {
    c.resize(z.size());
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double lnK = LogSaturationPressure(o.data[i], T) - std::log(P) + std::log(o.g);
        c[i] = ScaledCoefficients(lnK - o.lock1 * o.data[i].lnD, lnK - o.lock2 * o.data[i].lnD);
    }
    return SplitFractions(z, c, start);
}

// z c / d, a phase's fraction of a component. Where the product z c falls
// below the smallest normal double it keeps only the digits above the
// subnormal floor, and dividing by a small d magnifies what it lost: the
// ratio c / d is formed first there, so the one rounding is the answer's.
inline double ShareOf(double z, double c, double d) {
    const double product = z * c;
    return std::fabs(product) >= std::numeric_limits<double>::min() ? product / d : z * (c / d);
}

// The state at T, P of the fractions beta over the coefficients c.
inline FlashState StateOfSplit(double T, double P, std::span<const double> z, const SplitOptions& o,
                               const std::vector<Coefficients>& c, const Fractions& beta) {
    FlashState f;
    f.T = T;
    f.P = P;
    f.VF = beta[0];
    f.LF2 = beta[2];
    f.y.resize(z.size());
    f.x1.resize(z.size());
    f.x2.resize(z.size());
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double d = beta[0] * c[i][0] + beta[1] * c[i][1] + beta[2] * c[i][2];
        f.y[i] = ShareOf(z[i], c[i][0], d);
        f.x1[i] = ShareOf(z[i], c[i][1], d);
        f.x2[i] = ShareOf(z[i], c[i][2], d);
    }
    f.HV = VapourEnthalpy<double>(T, f.y, o.data);
    f.HL1 = LiquidEnthalpy<double>(T, f.x1, o.data);
    f.HL2 = LiquidEnthalpy<double>(T, f.x2, o.data);
    return f;
}

inline FlashState SplitAt(double T, double P, std::span<const double> z, const SplitOptions& o) {
    std::vector<Coefficients> c;
    const Fractions beta = SplitFractionsAt(T, P, z, o, c);
    return StateOfSplit(T, P, z, o, c, beta);
}

// LF1 of a split state.
inline double SplitLiquid1(const FlashState& f) { return 1.0 - f.VF - f.LF2; }

// The root of a function that rises over [lo, hi] (falls when rising is
// false), by bisection to machine precision; the nearer bound when there is none.
template <class F>
double Bisect(double lo, double hi, bool rising, F&& above) {
    for (int step = 0; step < 200; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        (above(mid) == rising ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

// The split at each point a root search tries, each started from the last
// one's: past its first steps the search moves by less and less, and a
// split started nearby settles in a few steps where one from the centre
// takes twenty. The state a search answers is split afresh.
struct ThreePhaseSearch {
    std::span<const double> z;
    const SplitOptions& o;
    std::vector<Coefficients> c{};
    std::optional<Fractions> last{};
    const Fractions& At(double T, double P) {
        last = SplitFractionsAt(T, P, z, o, c, last ? &*last : nullptr);
        return *last;
    }
    double VapourFraction(double T, double P) { return At(T, P)[0]; }
    double Enthalpy(double T, double P) { return FlashEnthalpy(StateOfSplit(T, P, z, o, c, At(T, P))); }
};

inline FlashState SplitPV(double P, double vf, std::span<const double> z, const SplitOptions& o) {
    ThreePhaseSearch search{z, o};
    const double T = Bisect(kTMin, kTMax, true, [&](double t) { return search.VapourFraction(t, P) > vf; });
    return SplitAt(T, P, z, o);
}

inline FlashState SplitTV(double T, double vf, std::span<const double> z, const SplitOptions& o) {
    ThreePhaseSearch search{z, o};
    const double lnP = Bisect(std::log(kPMin), std::log(kPMax), false,
                              [&](double lp) { return search.VapourFraction(T, std::exp(lp)) > vf; });
    return SplitAt(T, std::exp(lnP), z, o);
}

inline FlashState SplitPH(double P, double H, std::span<const double> z, const SplitOptions& o) {
    ThreePhaseSearch search{z, o};
    const double T = EnthalpySearch([&](double lo, double hi) {
        return RootOfRising(lo, hi, [&](double t) { return search.Enthalpy(t, P) - H; });
    });
    return PastTheBound(SplitAt(T, P, z, o), H, z, o.data);
}

}  // namespace routines::closed
