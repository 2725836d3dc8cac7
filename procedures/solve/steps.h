// The numbers of a forward difference: its step within the variable's
// bounds and the coefficient it gives; and the zeroed stores of the
// derivative pass.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/ruvuvu/alloc.h"

namespace procedures {

// The largest coefficient a difference quotient is given when the step is
// too small for the difference.
inline constexpr double kDerivativeClamp = 1.79769313486231e308;

// The step of a forward difference at x and the trial point it leads to:
// 1e-6, relative beyond |x| = 1, turned backward when x + h leaves
// [lower, upper], and to the farther bound (the upper one on a tie) when
// that leaves it too. A bound that is not a number puts nothing outside.
// The step is 0 when both bounds equal x.
struct DifferenceStep {
    double h;
    double t;
};

inline DifferenceStep StepWithinBounds(double x, double lower, double upper) {
    double h = 1e-6;
    if (std::fabs(x) > 1.0) h *= std::fabs(x);
    const auto outside = [&](double t) { return lower > t || t > upper; };
    if (!outside(x + h)) return {h, x + h};
    if (!outside(x - h)) return {-h, x - h};
    if (upper - x >= x - lower) return {upper - x, upper};
    return {lower - x, lower};
}

// The coefficient of a column for output change d over step h: -d/h, or
// the clamp with the sign of -d/h when |h| <= 1 and d is too large for it.
inline double DifferenceCoefficient(double d, double h) {
    if (std::fabs(h) > 1.0 || std::fabs(d) <= std::fabs(h) * kDerivativeClamp) return -d / h;
    return (h < 0.0) == (d < 0.0) ? -kDerivativeClamp : kDerivativeClamp;
}

// n doubles from the host allocator, zeroed; null without memory or for n <= 0.
inline double* ZeroedReals(std::int64_t n) {
    if (n <= 0) return nullptr;
    auto* reals = static_cast<double*>(MyAllocate(static_cast<std::uint64_t>(n) * sizeof(double)));
    if (reals) std::fill(reals, reals + n, 0.0);
    return reals;
}

}  // namespace procedures
