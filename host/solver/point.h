// Where Newton's steps stand: the unknowns' values, the residuals and the
// Jacobian there, and the LU that factorises it; what every part of the
// solve reads and moves (the steps, the bounds, the polish, the verdicts).
// The model stands at `x` between steps: a trial point is evaluated without
// moving it (NewtonSystem::At), and MoveTo moves both.
#pragma once
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/solver/matched_scaling.h"
#include "host/solver/outcome.h"
#include "host/solver/solve.h"
#include "host/solver/sparse_lu.h"
#include "host/solver/structure.h"
#include "host/solver/system.h"

namespace solver::newton {

// A residual within this many epsilons of its equation's terms is rounding.
constexpr double kRoundingUlps = 64 * std::numeric_limits<double>::epsilon();
// A largest residual above this, and above the rounding of the largest
// unknown, is no equation's rounding (64 epsilons of terms of 7e13; a mass
// balance of a stream of 6e5 kmol/hr rounds at 1.2e-4), and the terms'
// sizes are not worked out. A routine's output beyond that rounds beyond
// it: water's distribution KLW to the free water is 2e16 at -235 C and
// 1e20 at -242 C, its row met to 8 to 250 and 1e4 at best.
constexpr double kMostRounding = 1.0;
// A row whose terms the tolerance is not below this fraction of is one
// the tolerance cannot judge: an error of more than it would pass.
constexpr double kSeen = 1e-6;

// Newton's right-hand side at residuals `r`: -r, which the LU solves for
// the step.
inline std::vector<double> RightHandSide(const std::vector<double>& r) {
    std::vector<double> rhs(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) rhs[i] = -r[i];
    return rhs;
}

// Calls f(row, column, k) for each entry k of the pattern.
template <class F>
void ForEachEntry(const CompressedColumns& entries, F f) {
    for (std::size_t c = 0; c + 1 < entries.columnStart.size(); ++c)
        for (auto k = static_cast<std::size_t>(entries.columnStart[c]);
             k < static_cast<std::size_t>(entries.columnStart[c + 1]); ++k)
            f(static_cast<std::size_t>(entries.rowIndex[k]), c, k);
}

// The pattern of the derivatives among `values` that are not 0.
Pattern NonZeroPattern(const CompressedColumns& entries, const std::vector<double>& values, std::size_t rows);

// Per row, the sum over its entries of |derivative| x the column's weight:
// what the weights of its unknowns carry into the row.
std::vector<double> WeightedRowSums(const CompressedColumns& entries, const std::vector<double>& values,
                                    const std::vector<double>& weights, std::size_t rows);

// The largest |r[i]| and its row `at`; a NaN is the largest of all.
double LargestAbs(const std::vector<double>& r, std::size_t& at);

// Each of `rows` equations' weight: 1 over its largest derivative among the
// Jacobian's `values` (1 for a row of derivatives all 0).
std::vector<double> RowWeights(const CompressedColumns& entries, const std::vector<double>& values, std::size_t rows);

// d row / d unknown c among the Jacobian's values.
double Slope(const NewtonSystem& system, const std::vector<double>& values, std::size_t row, std::size_t c);

// Whether `row` is a routine's with unknown `c` its output.
bool IsOutputOf(const NewtonSystem& system, std::size_t row, std::size_t c);

// A point tried: its unknowns and residuals, whether a bound cut the
// step that led there, and whether it could be evaluated.
struct Trial {
    std::vector<double> x, r;
    bool cut = false, evaluated = false;
    std::string error;
};

// The point of one run of Newton steps, and the LU of the Jacobian there.
struct Point {
    Point(NewtonSystem& system, const SolveOptions& options, SolveResult& result, int* steps)
        : system(system), options(options), result(result), lu(ScaledWhereSingular(NewSparseLU(true))), steps(steps) {}

    // The Jacobian's values at the current point, evaluated once per point.
    bool Evaluate(std::string& error);
    // Factorises the Jacobian at the current point; converged when it has
    // a pivot in every column, else why not (Singular or NotEvaluated).
    RunOutcome Factorise();
    // Why the Jacobian's LU found no pivot for an unknown.
    std::string NoPivot() const;
    // The largest residual at the current point, and where.
    void Measure();
    // Per equation, its rounding at the system's values, given its
    // residual in `r`: kRoundingUlps of its terms (NewtonSystem::OwnScales).
    std::vector<double> Rounding(const std::vector<double>& r) const;
    // Whether each of the residuals `r` at the system's values meets the
    // tolerance or lies within its equation's rounding.
    bool Met(const std::vector<double>& r) const;
    // Newton's full step from the current point, nothing cleared; false
    // where the Jacobian does not factorise.
    bool FullStep(std::vector<double>& dx);
    // Newton's step from the current point solved at the Jacobian's matched
    // scaling (matched_scaling.h); false where that has no factorisation.
    // Leaves the LU factorised at that scaling.
    bool MatchedStep(std::vector<double>& dx);
    // Moves the steps and the model to the trial point `t`.
    void MoveTo(Trial&& t);
    // Moves to `t`, a step past the point of the last iteration counted.
    void TakeStep(Trial&& t);
    // A failure of `kind` where the steps stand, for `reason`: "did not
    // converge after ..." (RunOutcome::Form::NotConverged), or with the
    // residuals met, "... but `reason`" (RunOutcome::Form::MetBut).
    RunOutcome NotConverged(Outcome kind, std::string reason) const;
    RunOutcome MetBut(Outcome kind, std::string reason) const;

    NewtonSystem& system;
    const SolveOptions& options;
    SolveResult& result;
    std::unique_ptr<SparseLU> lu;
    std::vector<double> x, r, values;
    std::vector<double> valuesAt;  // the point `values` were evaluated at
    std::size_t worst = 0;         // the row of the largest residual
    // Counts every step tried, on any path (SolveResult::steps); may be null.
    int* steps;
};

}  // namespace solver::newton
