#include "host/solver/point.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "host/solver/diagnosis.h"
#include "host/solver/matched_scaling.h"
#include "host/solver/overspec.h"

namespace solver::newton {

std::vector<double> WeightedRowSums(const CompressedColumns& entries, const std::vector<double>& values,
                                    const std::vector<double>& weights, std::size_t rows) {
    std::vector<double> sums(rows, 0.0);
    ForEachEntry(entries,
                 [&](std::size_t r, std::size_t c, std::size_t k) { sums[r] += std::fabs(values[k]) * weights[c]; });
    return sums;
}

double LargestAbs(const std::vector<double>& r, std::size_t& at) {
    double largest = 0.0;
    at = 0;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (!(std::fabs(r[i]) <= largest)) {  // a NaN is the largest of all
            largest = std::fabs(r[i]);
            at = i;
            if (std::isnan(largest)) break;
        }
    return largest;
}

std::vector<double> RowWeights(const CompressedColumns& entries, const std::vector<double>& values, std::size_t rows) {
    std::vector<double> largest(rows, 0.0);
    for (std::size_t k = 0; k < values.size(); ++k) {
        double& l = largest[static_cast<std::size_t>(entries.rowIndex[k])];
        l = std::max(l, std::fabs(values[k]));
    }
    for (double& l : largest) l = l > 0.0 ? 1.0 / l : 1.0;
    return largest;
}

Pattern NonZeroPattern(const CompressedColumns& entries, const std::vector<double>& values, std::size_t rows) {
    Pattern numeric{entries.columnStart.empty() ? 0 : entries.columnStart.size() - 1,
                    std::vector<std::vector<std::size_t>>(rows)};
    ForEachEntry(entries, [&](std::size_t r, std::size_t c, std::size_t k) {
        if (values[k] != 0.0) numeric.rows[r].push_back(c);
    });
    return numeric;
}

double Slope(const NewtonSystem& system, const std::vector<double>& values, std::size_t row, std::size_t c) {
    return system.Entries().At(values, row, c);
}

bool IsOutputOf(const NewtonSystem& system, std::size_t row, std::size_t c) {
    return system.IsProcedureRow(row) && system.OutputOf(row) == system.UnknownAt(c).var;
}

bool Point::Evaluate(std::string& error) {
    if (!values.empty() && valuesAt == x) return true;
    if (!system.Jacobian(values, error)) {
        values.clear();
        return false;
    }
    valuesAt = x;
    return true;
}

RunOutcome Point::Factorise() {
    std::string error;
    if (!Evaluate(error)) return RunOutcome::Failed(Outcome::NotEvaluated, "Jacobian: " + error);
    if (const std::size_t row = system.ZeroRow(values); row < system.Equations())
        return RunOutcome::Failed(Outcome::Singular,
                                  "singular Jacobian: every derivative of equation " + system.RowLabel(row) + " is 0");
    switch (lu->Factor(values)) {
    case SparseLU::Status::Ok: return {};
    case SparseLU::Status::Singular: return RunOutcome::Failed(Outcome::Singular, "singular Jacobian: " + NoPivot());
    case SparseLU::Status::Failed: break;
    }
    return RunOutcome::Failed(Outcome::NotEvaluated, "sparse LU: " + lu->Error());
}

// Where the derivatives not 0 cannot match every equation to an unknown
// of its own, the equations that compete for too few unknowns (else the
// unknowns left to too few equations): no scaling mends that, and the
// column the LU stopped at is only the first it met. A heavy component
// whose K-values lie below the smallest double in both liquids has its
// rows y = K1 x1 and y = K2 x2 read y alone; the LU named Y(C30), whose
// own rows were regular. Else the unknown the LU found no pivot for.
std::string Point::NoPivot() const {
    const Structure s = Analyse(NonZeroPattern(system.Entries(), values, r.size()));
    if (s.rank == x.size()) return "no pivot for unknown " + system.UnknownName(lu->SingularColumn());
    const std::string over = OverDetermined(system, s);
    return "the derivatives not 0 here match " + std::to_string(s.rank) + " of the " + std::to_string(x.size()) +
           " unknowns to equations of their own; " + (over.empty() ? UnderDetermined(system, s) : over);
}

void Point::Measure() {
    result.residualNorm = LargestAbs(r, worst);
    result.largestAtEquation = system.RowEquation(worst);
    result.largestAtModel = system.RowModel(worst);
}

// A procedure's row is sized by its output, the one term of it the solver
// sees: the routine's result rounds at that size, and K2W of 2.6e7 (water
// beside an absent free water at 2200 C) rounds at 3.7e-9, above the
// tolerance, so its row was met only by luck.
std::vector<double> Point::Rounding(const std::vector<double>& residuals) const {
    std::vector<double> rounding = system.OwnScales(residuals);
    for (double& v : rounding) v *= kRoundingUlps;
    return rounding;
}

bool Point::Met(const std::vector<double>& residuals) const {
    const std::vector<double> rounding = Rounding(residuals);
    for (std::size_t i = 0; i < residuals.size(); ++i)
        if (!(std::fabs(residuals[i]) <= std::max(options.tolerance, rounding[i]))) return false;
    return true;
}

bool Point::FullStep(std::vector<double>& dx) {
    if (!Factorise().ok()) return false;
    dx = RightHandSide(r);
    lu->Solve(dx);
    return true;
}

bool Point::MatchedStep(std::vector<double>& dx) {
    if (!Factorise().ok()) return false;
    const std::optional<MatchedScaling> scaling = ScaleByLargestMatching(system.Entries(), values);
    if (!scaling || lu->Factor(Scaled(system.Entries(), values, *scaling)) != SparseLU::Status::Ok) return false;
    dx = r;
    for (std::size_t i = 0; i < dx.size(); ++i) dx[i] = -dx[i] * std::exp(scaling->row[i]);
    lu->Solve(dx);
    for (std::size_t c = 0; c < dx.size(); ++c) dx[c] *= std::exp(scaling->column[c]);
    return std::all_of(dx.begin(), dx.end(), [](double v) { return std::isfinite(v); });
}

void Point::MoveTo(Trial&& t) {
    x = std::move(t.x);
    r = std::move(t.r);
    system.Set(x);
}

void Point::TakeStep(Trial&& t) {
    MoveTo(std::move(t));
    ++result.iterations;
    if (steps) ++*steps;
    if (options.onStep) options.onStep(result.iterations, x);
}

RunOutcome Point::NotConverged(Outcome kind, std::string reason) const {
    RunOutcome failed = RunOutcome::Failed(kind, std::move(reason));
    failed.form = RunOutcome::Form::NotConverged;
    failed.iterations = result.iterations;
    failed.residual = result.residualNorm;
    failed.row = system.RowLabel(worst);
    return failed;
}

RunOutcome Point::MetBut(Outcome kind, std::string reason) const {
    return RunOutcome::MetBut(kind, std::move(reason), result.iterations, result.residualNorm);
}

}  // namespace solver::newton
