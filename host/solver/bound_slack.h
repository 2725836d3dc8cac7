// How far a value may lie beyond a variable's bound and still count as
// within it, for the solver's verdicts and the advice on fixes alike.
#pragma once
#include <algorithm>
#include <cmath>

namespace solver {

// Smooth forms of a condition that holds exactly on a bound (a phase that
// is absent has fraction * factor = 2.5e-7, not 0) put their solution a
// little beyond it: a one-component phase's mole fraction at 1 + 2.5e-7.
constexpr double kBoundTolerance = 1e-6;

// The bound tolerance times the bound's size, at least the tolerance itself.
inline double BoundSlack(double bound) { return kBoundTolerance * std::max(1.0, std::fabs(bound)); }

}  // namespace solver
