// How far a value may lie beyond a variable's bound and still count as
// within it, for the solver's verdicts and the advice on fixes alike: the
// one rule every "within the bound tolerance" is said by.
#pragma once
#include <algorithm>
#include <cmath>

namespace solver {

// Smooth forms of a condition that holds exactly on a bound (a phase that
// is absent has fraction * factor = 2.5e-7, not 0) put their solution a
// little beyond it: a one-component phase's mole fraction at 1 + 2.5e-7.
constexpr double kBoundTolerance = 1e-6;

// The bound tolerance in the value's own units: that fraction of the
// bound's size, or of 1 for a bound at 0 (a mole fraction's). A K-value's
// lower bound of 1e-14 allows 1e-20, so a K-value of 4e-17 lies 250 times
// below it, not within it.
inline double BoundSlack(double bound) { return kBoundTolerance * (bound == 0.0 ? 1.0 : std::fabs(bound)); }

// Whether a value `by` beyond `bound` lies within the bound tolerance.
inline bool WithinBoundTolerance(double by, double bound) { return by <= BoundSlack(bound); }

}  // namespace solver
