#include "host/solver/diagnosis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

#include "host/drive/expression.h"
#include "host/solver/bound_slack.h"
#include "host/solver/bounds.h"
#include "host/solver/newton.h"
#include "host/solver/overspec.h"
#include "host/solver/own_scale.h"
#include "host/solver/point.h"
#include "host/solver/start.h"

namespace solver::newton {

using driver::FormatReal;
using driver::InUnit;
using driver::RoundedReal;

std::string Short(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

std::string Residual(double v) { return driver::RoundedReal(v, 4); }

std::string BoundPhrase(const Unknown& u, bool upper) {
    return std::string(upper ? "upper" : "lower") + " bound " + InUnit(FormatReal(upper ? u.upper : u.lower), *u.var);
}

std::string HeldByItsEquation(const NewtonSystem& system, std::size_t column, std::size_t row, bool upper,
                              double gives) {
    const Unknown& u = system.UnknownAt(column);
    return system.UnknownName(column) + " is held at its " + BoundPhrase(u, upper) + ", where its equation " +
           system.RowLabel(row) + " gives " + InUnit(driver::RoundedReal(gives, 6), *u.var);
}

namespace {

// Held unknowns a failure's lead names before the rest is counted.
constexpr std::size_t kMostHeldNamed = 3;

// The one unknown of a row, or Unknowns() for a row holding none or several.
std::size_t SoleUnknown(const NewtonSystem& system, std::size_t row) {
    const std::vector<std::size_t>& columns = system.Structure().rows[row];
    if (columns.empty()) return system.Unknowns();
    const bool one = std::all_of(columns.begin(), columns.end(), [&](std::size_t c) { return c == columns[0]; });
    return one ? columns[0] : system.Unknowns();
}

// Whether the residuals and the Jacobian evaluate where the model stands:
// where they do not, no equation's root is sought there.
bool Evaluates(NewtonSystem& system) {
    std::vector<double> r, values;
    std::string error;
    return system.Residuals(r, error) && system.Jacobian(values, error);
}

// The root of equation `row` in its one unknown `c`, the other unknowns
// where the model stands and no bound applied; nothing when Newton's
// method on it alone finds none (to the tolerance, or to rounding of its
// residual). The model is left where it stands, and must evaluate there
// (Evaluates). Only `c` moves, so an explicit row is evaluated alone
// (NewtonSystem::RowAlone): whole passes of the residuals and the Jacobian
// for each of its steps made the check before Newton cost as much as the
// solve it checks, and grow with the square of the components. A
// procedure's row is evaluated by whole passes, which make its call.
std::optional<double> RootAlone(NewtonSystem& system, std::size_t row, std::size_t c, double tolerance) {
    constexpr int kRowIterations = 20;
    std::string error;
    KZ_VarParam& unknown = *system.UnknownAt(c).var;
    const double stood = unknown.Real();
    double at = stood, residual = 0.0, slope = 0.0;
    std::vector<double> r, values;
    // The row's residual with `c` at `at`, and with `derivative` its slope in `c`.
    const auto evaluate = [&](bool derivative) {
        unknown.SetCurrentValue(at);
        bool ok = true;
        if (!system.IsProcedureRow(row)) ok = system.RowAlone(row, c, residual, slope, error);
        else if (!derivative && (ok = system.Residuals(r, error))) residual = r[row];
        else if (derivative && (ok = system.Jacobian(values, error))) slope = Slope(system, values, row, c);
        unknown.SetCurrentValue(stood);
        return ok;
    };
    if (!evaluate(false)) return std::nullopt;
    const double enough = std::max(tolerance, 1e-9 * std::fabs(residual));
    for (int i = 0; i < kRowIterations; ++i) {
        if (std::fabs(residual) <= enough) return at;
        if (!evaluate(true) || slope == 0.0) return std::nullopt;
        at -= residual / slope;
        if (!std::isfinite(at) || !evaluate(false)) return std::nullopt;
    }
    return std::fabs(residual) <= enough ? std::optional<double>(at) : std::nullopt;
}

// How far the data put an unknown beyond its bound, for its size: of the
// bounds that decide, the one furthest from its value comes first (a
// K-value at 1e-14 where its equation gives 2e-19 before a phase factor at
// 1 given 1.0006).
double HowFar(const NewtonSystem& system, const HeldValue& h) {
    const Unknown& u = system.UnknownAt(h.unknown);
    const double bound = h.upper ? u.upper : u.lower;
    const double size = std::max(std::fabs(bound), std::fabs(h.value));
    return size > 0.0 ? std::fabs(h.value - bound) / size : 0.0;
}

// Whether the data put a held unknown beyond its bound by more than the
// bound tolerance: a mole fraction held at 0 where its equation gives
// -3e-38 does not decide the answer beside T held 100 K off its value.
bool Decides(const NewtonSystem& system, const HeldValue& h) {
    const Unknown& u = system.UnknownAt(h.unknown);
    const double bound = h.upper ? u.upper : u.lower;
    return !WithinBoundTolerance(h.upper ? h.value - bound : bound - h.value, bound);
}

// The held unknowns whose bounds decide first, furthest first.
void DecidingFirst(const NewtonSystem& system, std::vector<HeldValue>& held) {
    std::stable_sort(held.begin(), held.end(), [&](const HeldValue& a, const HeldValue& b) {
        const bool da = Decides(system, a), db = Decides(system, b);
        return da != db ? da : HowFar(system, a) > HowFar(system, b);
    });
}

// "T would be 13.15 K, below its lower bound 27.15 K; " or "K(C43) is held
// at its lower bound 1e-14, where its equation 'E' gives 2.45e-19; ": the
// unknowns whose bounds decide (beyond them by more than the bound
// tolerance), furthest first, a few named, the rest of those held counted;
// empty where none decides.
std::string HeldLead(const NewtonSystem& system, std::vector<HeldValue> held) {
    if (held.empty()) return {};
    DecidingFirst(system, held);
    // Held only within the bound tolerance (a phase factor at 0 that its
    // equation gives -5e-7): no bound decides, and the message leads as it
    // did, with the bound in the way where there is one.
    if (!Decides(system, held.front())) return {};
    std::vector<std::string> named;
    for (const HeldValue& h : held) {
        if (named.size() == kMostHeldNamed || !Decides(system, h)) break;
        const Unknown& u = system.UnknownAt(h.unknown);
        const std::string bound = BoundPhrase(u, h.upper);
        const std::string value = InUnit(RoundedReal(h.value, 6), *u.var);
        const std::string name = system.UnknownName(h.unknown);
        if (h.row.empty()) named.push_back(name + " would be " + value + (h.upper ? ", above its " : ", below its ") + bound);
        else
            named.push_back(name + " is held at its " + bound + ", where " +
                            (h.rowRoot ? "its equation " + h.row + " gives " : "Newton's step in its equation " + h.row + " gives ") +
                            value);
    }
    const std::size_t rest = held.size() - named.size();
    const bool solved = held.front().row.empty();
    return Listed(named, named.size()) +
           (rest == 0 ? "" : " and " + std::to_string(rest) + (solved ? " more beyond a bound" : " more held at a bound")) +
           "; ";
}

// The equation that defines unknown `c`: a procedure's row with it as
// its output, else the one the structure matches it to.
std::optional<std::size_t> DefiningRow(const NewtonSystem& system, std::size_t c, const Structure& structure) {
    const CompressedColumns& entries = system.Entries();
    for (int k = entries.columnStart[c]; k < entries.columnStart[c + 1]; ++k) {
        const auto r = static_cast<std::size_t>(entries.rowIndex[static_cast<std::size_t>(k)]);
        if (IsOutputOf(system, r, c)) return r;
    }
    if (structure.columnMatch[c] == Structure::kUnmatched) return std::nullopt;
    return static_cast<std::size_t>(structure.columnMatch[c]);
}

}  // namespace

double RoutineGives(NewtonSystem& system, std::size_t row, std::size_t c) {
    constexpr double kKeptDigits = 1e-6;
    std::vector<double> x = system.Values(), r;
    std::string error;
    double gives = std::numeric_limits<double>::quiet_NaN();
    for (int pass = 0; pass < 2 && system.At(x, [&] { return system.Residuals(r, error); }); ++pass) {
        // A routine that reads its own output may answer otherwise there, or
        // nothing: the second pass is for a difference that kept too few
        // digits (below a millionth of the output) alone.
        if (pass > 0 && !std::isfinite(x[c] - r[row])) break;
        x[c] = gives = x[c] - r[row];
        if (!(std::fabs(gives) < kKeptDigits * std::fabs(system.Values()[c]))) break;
    }
    return gives;
}

std::optional<OwnEquation> OwnEquationOf(NewtonSystem& system, std::size_t c, double tolerance) {
    const std::optional<std::size_t> row = DefiningRow(system, c, Analyse(system.Structure()));
    if (!row) return std::nullopt;
    if (!system.IsProcedureRow(*row))
        return OwnEquation{*row, Evaluates(system) ? RootAlone(system, *row, c, tolerance) : std::nullopt};
    const double gives = RoutineGives(system, *row, c);
    return OwnEquation{*row, std::isfinite(gives) ? std::optional<double>(gives) : std::nullopt};
}

namespace {

// An equation that holds one unknown alone and whose root in it (the
// other unknowns where they stand) lies beyond a bound by more than the
// bound tolerance: above the upper bound, or below the lower.
struct BoundInTheWay {
    std::size_t row, column;
    double root;
    bool above;
};

// The equations that hold one unknown alone and whose root in it lies
// beyond a bound by more than the bound tolerance, the first few of those
// `considered` takes (every one where it is empty).
std::vector<BoundInTheWay> FindBoundsInTheWay(NewtonSystem& system, double tolerance,
                                              const std::function<bool(std::size_t row, std::size_t c)>& considered,
                                              std::size_t most = kMostNames) {
    std::vector<BoundInTheWay> found;
    std::optional<bool> evaluates;  // asked at the first row considered
    for (std::size_t row = 0; row < system.Equations() && found.size() < most; ++row) {
        const std::size_t c = SoleUnknown(system, row);
        if (c == system.Unknowns() || (considered && !considered(row, c))) continue;
        if (!evaluates) evaluates = Evaluates(system);
        if (!*evaluates) break;
        const std::optional<double> root = RootAlone(system, row, c, tolerance);
        if (!root) continue;
        const Unknown& u = system.UnknownAt(c);
        const bool above = *root > u.upper;
        const double by = above ? *root - u.upper : u.lower - *root;
        if ((!above && *root >= u.lower) || WithinBoundTolerance(by, above ? u.upper : u.lower)) continue;
        found.push_back({row, c, *root, above});
    }
    return found;
}

// "equation E holds X alone and is solved at X = 20.0, above its upper
// bound 10.0 by 10, equation ...".
std::string Named(const NewtonSystem& system, const std::vector<BoundInTheWay>& found) {
    std::string named;
    for (const BoundInTheWay& b : found) {
        const Unknown& u = system.UnknownAt(b.column);
        const double bound = b.above ? u.upper : u.lower;
        const std::string name = system.UnknownName(b.column);
        named += (named.empty() ? "equation " : ", equation ") + system.RowLabel(b.row) + " holds " + name +
                 " alone and is solved at " + name + " = " + InUnit(RoundedReal(b.root, 12), *u.var) +
                 (b.above ? ", above its upper bound " : ", below its lower bound ") + InUnit(FormatReal(bound), *u.var) +
                 " by " + Short(std::fabs(b.root - bound));
    }
    return named;
}

// Whether equation `b.row`, at the edge of its unknown's bounds nearest
// its root (the bound tolerance allowed), is off by more than the
// tolerance: no point an answer may take meets it there.
bool UnmetAtItsBound(NewtonSystem& system, const BoundInTheWay& b, double tolerance) {
    const Unknown& u = system.UnknownAt(b.column);
    const double bound = b.above ? u.upper : u.lower;
    std::vector<double> x = system.Values(), r;
    x[b.column] = b.above ? bound + BoundSlack(bound) : bound - BoundSlack(bound);
    std::string error;
    return system.At(x, [&] { return system.Residuals(r, error); }) && std::fabs(r[b.row]) > tolerance;
}

}  // namespace

// The root's bound is the one to look at first: no solution lies inside
// the bounds, and the unknowns then held at a bound are often its
// consequence, such as a flash's phase factors below a pressure link the
// fixed pressure cannot reach.
std::string BoundsInTheWay(NewtonSystem& system, double tolerance) {
    const std::string named = Named(system, FindBoundsInTheWay(system, tolerance, {}));
    return named.empty() ? named : "; bound in the way: " + named;
}

bool AnyBoundInTheWay(NewtonSystem& system, double tolerance) {
    return !FindBoundsInTheWay(system, tolerance, {}, 1).empty();
}

// Its other operands fixed, an equation affine in the one unknown it holds
// has that root alone, whatever the start, and Newton holds an unknown an
// explicit equation holds within its bounds in every run (a report, held
// at its bound in the answer, is a routine's output). Where the equation
// is unmet at the bound, no run's steps reach an answer, however many.
std::string NoAnswerWithinTheBounds(NewtonSystem& system, double tolerance) {
    std::vector<BoundInTheWay> found = FindBoundsInTheWay(
        system, tolerance, [&](std::size_t row, std::size_t c) { return system.AffineIn(row, c); });
    std::erase_if(found, [&](const BoundInTheWay& b) { return !UnmetAtItsBound(system, b, tolerance); });
    return found.empty() ? std::string() : "no answer lies within the bounds: " + Named(system, found);
}

// The value an unknown's own equation gives it is a routine's result for
// its output, else the root of the equation the structure matches it to,
// the other unknowns where they stand, for those a failure's lead names;
// Newton's step without the bound where that equation has no root.
std::vector<HeldValue> HeldHere(Point& point, const Bounds& bounds, OwnScale& scale, bool ownScale,
                                bool clearRounding) {
    NewtonSystem& system = point.system;
    std::string error;
    system.Set(point.x);
    if (!system.Residuals(point.r, error) || !point.Factorise().ok()) return {};
    std::vector<double> dx = RightHandSide(point.r);
    if (!ownScale) point.lu->Solve(dx);
    else if (!scale.Solve(dx).empty()) return {};
    if (clearRounding) ClearRounding(dx, point.x);
    const Structure structure = Analyse(system.Structure());
    std::vector<HeldValue> held;
    for (std::size_t c = 0; c < point.x.size(); ++c) {
        if (!bounds.PushedOut(c, dx[c])) continue;
        const std::optional<std::size_t> row = DefiningRow(system, c, structure);
        if (!row) continue;
        const bool routine = system.IsProcedureRow(*row);
        const double gives = routine ? RoutineGives(system, *row, c) : point.x[c] + dx[c];
        // A routine that answers no number at the point gives the lead nothing to name.
        if (std::isfinite(gives)) held.push_back({c, dx[c] > 0.0, gives, system.RowLabel(*row), *row, routine});
    }
    DecidingFirst(system, held);
    for (std::size_t i = 0; i < held.size() && i < kMostHeldNamed; ++i) {
        HeldValue& h = held[i];
        if (h.rowRoot) continue;
        HeldValue root = h;
        const std::optional<double> found = RootAlone(system, h.rowIndex, h.unknown, point.options.tolerance);
        root.value = found.value_or(h.value);
        // The equation's root where it lies beyond the bound too (a link
        // to another unknown held at its bound gives that bound).
        if (found && Decides(system, root)) h.value = *found, h.rowRoot = true;
    }
    return held;
}

std::string SolvedWithoutTheBounds(const std::string& outside) {
    return "; without the bounds the equations are solved at " + outside;
}

void Defer(RunOutcome& failure, NewtonSystem& system, RunOutcome::Diagnosis diagnosis, bool inCause) {
    failure.pending.push_back({diagnosis, inCause, (inCause ? failure.cause : failure.named).size(), system.Values()});
}

void ComposeDiagnoses(const driver::DriveReport& report, NewtonSystem& system, double tolerance,
                      RunOutcome& failure) {
    // Last first: the words due earlier in the same text stand before them.
    for (auto p = failure.pending.rbegin(); p != failure.pending.rend(); ++p) {
        const std::string words = system.At(p->x, [&] {
            return p->what == RunOutcome::Diagnosis::BoundsInTheWay ? BoundsInTheWay(system, tolerance)
                                                                     : EnthalpyOutOfReach(report, system, tolerance);
        });
        std::string& text = p->inCause ? failure.cause : failure.named;
        text.insert(p->at, words);
    }
    failure.pending.clear();
}

void NameWhatStandsInTheWay(NewtonSystem& system, RunOutcome& failure, const std::string& outside,
                            std::vector<HeldValue> held) {
    failure.outside = outside;
    if (!outside.empty()) failure.named += SolvedWithoutTheBounds(outside);
    failure.lead = HeldLead(system, std::move(held));
    Defer(failure, system, RunOutcome::Diagnosis::EnthalpyOutOfReach, false);
}

}  // namespace solver::newton
