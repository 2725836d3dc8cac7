#include "host/solver/solve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "host/drive/expression.h"
#include "host/solver/bound_slack.h"
#include "host/solver/overspec.h"
#include "host/solver/start.h"
#include "host/solver/system.h"

namespace solver {
namespace {

using driver::DriveReport;
using driver::FormatReal;
using driver::InUnit;
using driver::RoundedReal;
using driver::ModelRecord;

// Step halvings before a step counts as not reducing the residuals.
constexpr int kMostHalvings = 30;
// Below this estimate of the reciprocal condition number (smallest over
// largest pivot of the equilibrated Jacobian) the Jacobian at a point whose
// residuals meet the tolerance counts as singular: the point is not an
// isolated solution, or not one the tolerance can tell.
constexpr double kSingularCondition = 1e-13;
// Calls f(row, column, k) for each entry k of the pattern.
template <class F>
void ForEachEntry(const CompressedColumns& entries, F f) {
    for (std::size_t c = 0; c + 1 < entries.columnStart.size(); ++c)
        for (auto k = static_cast<std::size_t>(entries.columnStart[c]);
             k < static_cast<std::size_t>(entries.columnStart[c + 1]); ++k)
            f(static_cast<std::size_t>(entries.rowIndex[k]), c, k);
}

// Per row, the sum over its entries of |derivative| x the column's weight:
// what the weights of its unknowns carry into the row.
std::vector<double> WeightedRowSums(const CompressedColumns& entries, const std::vector<double>& values,
                                    const std::vector<double>& weights, std::size_t rows) {
    std::vector<double> sums(rows, 0.0);
    ForEachEntry(entries,
                 [&](std::size_t r, std::size_t c, std::size_t k) { sums[r] += std::fabs(values[k]) * weights[c]; });
    return sums;
}

// Empty when every equation can be matched to an unknown of its own.
std::string StructuralError(const NewtonSystem& system) {
    const Structure s = Analyse(system.Structure());
    if (s.Regular()) return {};
    const auto column = [&](std::size_t c) { return system.UnknownName(c); };
    std::string error = "the system is structurally singular (structural rank " + std::to_string(s.rank) + " of " +
                        std::to_string(system.Equations()) + ")";
    if (!s.overRows.empty()) {
        error += "; over-determined: equation(s) " + RowNames(system, s.overRows) +
                 (s.overColumns.empty() ? " hold no unknown"
                                        : " compete for the unknown(s) " + Names(s.overColumns, column) + " (" +
                                              std::to_string(s.overRows.size()) + " equation(s), " +
                                              std::to_string(s.overColumns.size()) + " unknown(s))");
    }
    if (!s.underColumns.empty()) {
        error += "; under-determined: unknown(s) " + Names(s.underColumns, column) +
                 (s.underRows.empty() ? " occur in no equation left for them"
                                      : " are not determined by the equation(s) " + RowNames(system, s.underRows) + " (" +
                                            std::to_string(s.underColumns.size()) + " unknown(s), " +
                                            std::to_string(s.underRows.size()) + " equation(s))");
    }
    return error;
}

// Reversed bounds of an unknown or a fixed operand are an error; a fixed
// value outside its bounds is a warning.
std::string CheckBounds(const NewtonSystem& system, SolveResult& result) {
    std::vector<std::string>& warnings = result.warnings;
    const auto bounds = [](const KZ_VarParam& v) {
        return std::pair{v.KZ_LOWERValue(), v.KZ_UPPERValue()};
    };
    const auto reversed = [&](const KZ_VarParam& v) -> std::string {
        const auto [lower, upper] = bounds(v);
        if (!(lower > upper)) return {};
        result.reversedBounds = &v;
        return "the bounds of " + v.FullName() + " are reversed: lower " + InUnit(FormatReal(lower), v) +
               " is above upper " + InUnit(FormatReal(upper), v);
    };
    for (std::size_t i = 0; i < system.Unknowns(); ++i)
        if (std::string e = reversed(*system.UnknownAt(i).var); !e.empty()) return e;
    for (const KZ_VarParam* v : system.FixedOperands()) {
        if (std::string e = reversed(*v); !e.empty()) return e;
        const auto [lower, upper] = bounds(*v);
        const double value = v->Real();
        if (value < lower || value > upper)
            warnings.push_back(v->FullName() + " is fixed at " + InUnit(FormatReal(value), *v) +
                               ", outside its bounds " + InUnit("[" + FormatReal(lower) + ", " + FormatReal(upper) + "]", *v));
    }
    return {};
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

// The Euclidean norm of the residuals, each weighted; only the rows not
// `skipped` when that is given.
double WeightedNorm(const std::vector<double>& r, const std::vector<double>& weight,
                    const std::vector<bool>* skipped = nullptr) {
    double sum = 0.0;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (!skipped || !(*skipped)[i]) sum += (r[i] * weight[i]) * (r[i] * weight[i]);
    return std::sqrt(sum);
}

// The rows that an unknown of their own settles: each holds an unknown that
// no row outside them moves (a value only they compute, such as a flash's
// VFR = VF - VFACTOR + LFACTOR). The other rows hold no such unknown, so
// Newton's step for them does not depend on these rows, and the next step's
// change of their own unknowns settles them, whatever this step left. Found
// by its structure, or with `values` (the Jacobian's, in the order of
// `entries`) by peeling: an unknown whose derivative is 0 in every row but
// one besides those already settled settles that row, so a row that feeds
// others only through derivatives of 0 is settled too.
std::vector<bool> SelfSettledRows(const CompressedColumns& entries, std::size_t rows,
                                  const std::vector<double>* values = nullptr) {
    std::vector<bool> settled(rows, false);
    const std::size_t columns = entries.columnStart.size() - 1;
    std::vector<bool> used(columns, false);
    const bool peel = values != nullptr;
    for (bool more = true; more;) {
        more = false;
        for (std::size_t c = 0; c < columns; ++c) {
            long row = -1;
            bool one = !used[c];
            for (int k = entries.columnStart[c]; k < entries.columnStart[c + 1] && one; ++k) {
                const auto r = static_cast<std::size_t>(entries.rowIndex[static_cast<std::size_t>(k)]);
                if (peel && ((*values)[static_cast<std::size_t>(k)] == 0.0 || settled[r])) continue;
                one = row < 0 || row == static_cast<long>(r);
                row = static_cast<long>(r);
            }
            if (!one || row < 0) continue;
            settled[static_cast<std::size_t>(row)] = used[c] = true;
            more = peel;
        }
    }
    return settled;
}

// Adds to `settled` the rows that define an unknown: one that occurs, besides
// the settled rows, in that row alone, the row reading X = what the others
// give, with a derivative of 1 or -1 there (`values` the Jacobian's, in the
// order of Entries()). A value passed on along such definitions (a flash's
// VFR = VF - VFACTOR + 1000 L1FACTOR L2FACTOR, linked to the stream's VFR,
// from which the stream computes its mass vapour fraction) only ever feeds
// rows already settled, so the next step's change of it settles its row as
// it would the row of a value only one row holds. A row nonlinear in its
// unknown (a phase factor's existence form) stops the chain: the steps judge
// its residual. An input that a routine's call holds with a derivative of
// exactly 0 (a molar weight among the inputs of the three-phase flash's
// coefficient routine, whose locks do not depend on it) is one the routine
// does not use there: it does not make that call's rows a consumer.
// A row affine in X with a slope that other unknowns give (`scaled`,
// NewtonSystem::ScaledEntries: a mass density in 0.05 RHOM / MW - 0.05 RHO)
// defines X as well where X is such an unused routine input: a phase's
// property computed for the routines, from values the routines give (an
// absent phase's densities and molar weight, which swing while its few
// fractions move). A result the model only reports (the stream's mass
// fractions ZMN MW = ZN MWC, its density) is no routine's input: settling
// its row would run on into the compositions and leave too few rows to
// judge the steps; a slope of constant size (0.05 RHO) leaves the chain
// to a routine's value fitted to a composition it is not given.
void AddDefiningRows(const NewtonSystem& system, const std::vector<double>& values, const std::vector<bool>& scaled,
                     std::vector<bool>& settled) {
    const CompressedColumns& entries = system.Entries();
    const std::size_t columns = entries.columnStart.size() - 1;
    for (bool more = true; more;) {
        more = false;
        for (std::size_t c = 0; c < columns; ++c) {
            long row = -1;
            bool one = true, defines = false, routineInput = false;
            for (int k = entries.columnStart[c]; k < entries.columnStart[c + 1]; ++k)
                routineInput = routineInput ||
                               system.IsProcedureRow(static_cast<std::size_t>(entries.rowIndex[static_cast<std::size_t>(k)]));
            for (int k = entries.columnStart[c]; k < entries.columnStart[c + 1] && one; ++k) {
                const auto entry = static_cast<std::size_t>(k);
                const auto r = static_cast<std::size_t>(entries.rowIndex[entry]);
                if (settled[r] || (values[entry] == 0.0 && system.IsProcedureRow(r))) continue;
                one = row < 0 || row == static_cast<long>(r);
                row = static_cast<long>(r);
                defines = std::fabs(values[entry]) == 1.0 || (scaled[entry] && values[entry] != 0.0 && routineInput);
            }
            if (!one || row < 0 || !defines) continue;
            settled[static_cast<std::size_t>(row)] = more = true;
        }
    }
}

// Clears each change of a Newton step that is smaller than the rounding of
// the step as a whole and yet moves its unknown by more than twice its
// size: the sparse LU answers the step to about the machine epsilon times
// its largest change, so such a change is rounding that throws a trace
// about. An absent liquid's mole fraction of a heavy component at 1e-64 was
// so thrown to 1e-35, or across 0 onto its bound, and the equilibrium rows
// judging it relative to its size moved from 3e-10 to 1e-7. A change that
// takes a trace to 0 (a component the feed does not hold) stands: held at
// 1e-24, such traces left the Jacobian singular at the solution. Once the
// larger changes shrink, a cleared change rises above the rounding.
// True when it cleared one.
bool ClearRounding(std::vector<double>& dx, const std::vector<double>& x) {
    std::size_t at = 0;
    const double rounding = std::numeric_limits<double>::epsilon() * LargestAbs(dx, at);
    bool cleared = false;
    for (std::size_t i = 0; i < dx.size(); ++i)
        if (std::fabs(dx[i]) < rounding && std::fabs(dx[i]) > 2.0 * std::fabs(x[i])) {
            dx[i] = 0.0;
            cleared = true;
        }
    return cleared;
}

// Newton iterations from the unknowns' current values.
// Three significant digits: how far, not where.
std::string Short(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

// A residual in a message: four significant digits say how large it is;
// the rest is noise to a reader.
std::string Residual(double v) { return driver::RoundedReal(v, 4); }

// The one unknown of a row, or Unknowns() for a row holding none or several.
std::size_t SoleUnknown(const NewtonSystem& system, std::size_t row) {
    const std::vector<std::size_t>& columns = system.Structure().rows[row];
    if (columns.empty()) return system.Unknowns();
    const bool one = std::all_of(columns.begin(), columns.end(), [&](std::size_t c) { return c == columns[0]; });
    return one ? columns[0] : system.Unknowns();
}

// d row / d unknown c among the Jacobian's values.
double Slope(const NewtonSystem& system, const std::vector<double>& values, std::size_t row, std::size_t c) {
    return system.Entries().At(values, row, c);
}

// The root of equation `row` in its one unknown `c`, the other unknowns
// where they stand (`x`) and no bound applied; nothing when Newton's method
// on it alone finds none (to the tolerance, or to rounding of its residual).
std::optional<double> RootAlone(const NewtonSystem& system, std::vector<double> x, std::size_t row, std::size_t c,
                                double tolerance) {
    constexpr int kRowIterations = 20;
    std::vector<double> r, values;
    std::string error;
    if (!system.Residuals(r, error)) return std::nullopt;
    const double enough = std::max(tolerance, 1e-9 * std::fabs(r[row]));
    for (int i = 0; i < kRowIterations; ++i) {
        if (std::fabs(r[row]) <= enough) return x[c];
        if (!system.Jacobian(values, error)) return std::nullopt;
        const double slope = Slope(system, values, row, c);
        if (slope == 0.0) return std::nullopt;
        x[c] -= r[row] / slope;
        if (!std::isfinite(x[c])) return std::nullopt;
        system.Set(x);
        if (!system.Residuals(r, error)) return std::nullopt;
    }
    return std::fabs(r[row]) <= enough ? std::optional<double>(x[c]) : std::nullopt;
}

// "; bound in the way: equation E holds X alone and is solved at X = 20.0,
// above its upper bound 10.0 by 10" for each equation that holds one unknown
// and whose root, by Newton's method on that equation alone from where the
// unknown stands, lies beyond the unknown's bounds by more than the bound
// tolerance: no solution lies inside the bounds, and that bound is the one
// to look at first (the unknowns then held at a bound are often its
// consequence, such as a flash's phase factors below a pressure link the
// fixed pressure cannot reach). The current point is kept.
std::string BoundsInTheWay(const NewtonSystem& system, double tolerance) {
    const std::vector<double> x = system.Values();
    std::string found;
    std::size_t named = 0;
    for (std::size_t row = 0; row < system.Equations() && named < kMostNames; ++row) {
        const std::size_t c = SoleUnknown(system, row);
        if (c == system.Unknowns()) continue;
        const std::optional<double> root = RootAlone(system, x, row, c, tolerance);
        system.Set(x);
        if (!root) continue;
        const Unknown& u = system.UnknownAt(c);
        const bool above = *root > u.upper;
        const double bound = above ? u.upper : u.lower, by = above ? *root - u.upper : u.lower - *root;
        if ((!above && *root >= u.lower) || by <= BoundSlack(bound)) continue;
        found += (found.empty() ? "; bound in the way: equation " : ", equation ") + system.RowLabel(row) +
                 " holds " + system.UnknownName(c) + " alone and is solved at " + system.UnknownName(c) + " = " +
                 InUnit(RoundedReal(*root, 12), *u.var) +
                 (above ? ", above its upper bound " : ", below its lower bound ") + InUnit(FormatReal(bound), *u.var) +
                 " by " + Short(by);
        ++named;
    }
    return found;
}

// An unknown a bound holds off the value the data give it: where the
// solve without the bounds puts it (`row` empty), or where the equation
// that defines it puts it at the stall (`row` its label).
struct HeldValue {
    std::size_t unknown;
    bool upper;
    double value;
    std::string row;
    std::size_t rowIndex = 0;
    // Whether `value` is the equation's own root in the unknown, the others
    // where they stand; else Newton's step without the bound gives it.
    bool rowRoot = false;
};

// Held unknowns a failure's lead names before the rest is counted.
constexpr std::size_t kMostHeldNamed = 3;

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
    return (h.upper ? h.value - bound : bound - h.value) > BoundSlack(bound);
}

// The held unknowns whose bounds decide first, furthest first.
void DecidingFirst(const NewtonSystem& system, std::vector<HeldValue>& held) {
    std::stable_sort(held.begin(), held.end(), [&](const HeldValue& a, const HeldValue& b) {
        const bool da = Decides(system, a), db = Decides(system, b);
        return da != db ? da : HowFar(system, a) > HowFar(system, b);
    });
}

// "lower bound 1e-14" or "upper bound 1.0 kmol/kmol": the bound an unknown
// is held at, in its unit.
std::string BoundPhrase(const Unknown& u, bool upper) {
    return std::string(upper ? "upper" : "lower") + " bound " + InUnit(FormatReal(upper ? u.upper : u.lower), *u.var);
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

// Per node of a directed graph (each node's successors), the strongly
// connected component it lies in: nodes that reach each other share one.
// Tarjan's method, without recursion (systems of thousands of unknowns).
std::vector<std::size_t> CycleBlocks(const std::vector<std::vector<std::size_t>>& next) {
    constexpr std::size_t kUnseen = std::numeric_limits<std::size_t>::max();
    const std::size_t n = next.size();
    std::vector<std::size_t> index(n, kUnseen), low(n, 0), block(n, kUnseen), stack;
    std::vector<bool> onStack(n, false);
    std::vector<std::pair<std::size_t, std::size_t>> path;  // (node, next successor to visit)
    std::size_t counter = 0, blocks = 0;
    for (std::size_t root = 0; root < n; ++root) {
        if (index[root] != kUnseen) continue;
        path.emplace_back(root, 0);
        while (!path.empty()) {
            auto& [v, i] = path.back();
            if (i == 0 && index[v] == kUnseen) {
                index[v] = low[v] = counter++;
                stack.push_back(v);
                onStack[v] = true;
            }
            if (i < next[v].size()) {
                const std::size_t w = next[v][i++];
                if (index[w] == kUnseen) path.emplace_back(w, 0);
                else if (onStack[w]) low[v] = std::min(low[v], index[w]);
                continue;
            }
            if (low[v] == index[v]) {
                for (std::size_t w = kUnseen; w != v;) {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    block[w] = blocks;
                }
                ++blocks;
            }
            const std::size_t done = v;
            path.pop_back();
            if (!path.empty()) low[path.back().first] = std::min(low[path.back().first], low[done]);
        }
    }
    return block;
}

// Steps without the largest residual halving that count as no progress.
constexpr int kNoProgressSteps = 8;

// How long a run's steps go on without progress before they give up
// (Newton::GivesUp), in steps without the largest residual halving: the
// steps without bounds handed over from bounded steps, and the bounded
// steps once their hand-overs are spent; 0 for to the iteration limit.
struct Patience {
    int unbounded = 0, bounded = 0;
    bool gaveUp = false;         // set where steps gave up
    bool boundedGaveUp = false;  // set where bounded steps did
};

// How a run of Newton steps: whether trial points are cut back into the
// unknowns' bounds, and whether a step's changes below its rounding are
// cleared (ClearRounding).
struct Steps {
    bool bounded = true;
    bool clearRounding = true;
    // Set where the rule cleared a change: a run where it cleared none is
    // the run without it, step for step.
    bool* cleared = nullptr;
    // Where given, steps stop once they make no progress (Newton::GivesUp).
    Patience* patience = nullptr;
    // Counts every step tried, on any path (SolveResult::steps).
    int* steps = nullptr;
    // Whether each step is solved with every unknown at its own scale
    // (Newton::SolveAtOwnScale).
    bool ownScale = false;
    // Whether a short damped step is judged again without the rows the
    // Jacobian's values settle (Newton::Damped); where it is not, set where
    // such a step was taken that the judging again might have lengthened.
    bool rejudgeShortSteps = false;
    bool* shortStepTaken = nullptr;
};

class Newton {
public:
    Newton(const NewtonSystem& system, const SolveOptions& options, SolveResult& result, Steps steps = {})
        : m_system(system), m_options(options), m_result(result), m_lu(NewSparseLU()), m_bounded(steps.bounded),
          m_clearRounding(steps.clearRounding), m_cleared(steps.cleared), m_patience(steps.patience), m_steps(steps.steps),
          m_ownScale(steps.ownScale), m_rejudgeShortSteps(steps.rejudgeShortSteps),
          m_shortStepTaken(steps.shortStepTaken) {}

    // True when the last failure was a step that bounds held back.
    bool StalledAtBound() const { return m_stalledAtBound; }

    // Empty when the residuals meet the tolerance at a regular point.
    std::string Run() {
        // No unknown and (the system being square) no equation: solved as it stands.
        if (m_system.Unknowns() == 0) return {};
        if (!m_lu->Analyse(m_system.Entries())) return "sparse LU: " + m_lu->Error();
        m_ownUnknownRows = SelfSettledRows(m_system.Entries(), m_system.Equations());
        m_scaledEntries = m_system.ScaledEntries();
        m_x = Clamped(m_system.Values());
        m_system.Set(m_x);
        std::string error;
        if (!m_system.Residuals(m_r, error)) return "cannot evaluate the starting point: " + error;
        return Iterate(0);
    }

    // The unknowns held at a bound where the steps stand: each one that
    // Newton's step from there pushes out at its bound, with the value its
    // own equation gives it (a routine's result for its output, else the
    // root of the equation the structure matches it to, the other unknowns
    // where they stand, for those a failure's lead names; Newton's step
    // without the bound where that equation has no root). Empty where the
    // Jacobian there has no pivot in every column.
    std::vector<HeldValue> HeldHere() {
        std::string error;
        m_system.Set(m_x);
        if (!m_system.Residuals(m_r, error) || !Factorise().empty()) return {};
        std::vector<double> dx(m_r);
        for (double& v : dx) v = -v;
        if (!m_ownScale) m_lu->Solve(dx);
        else if (!SolveAtOwnScale(dx).empty()) return {};
        if (m_clearRounding) ClearRounding(dx, m_x);
        const Structure structure = Analyse(m_system.Structure());
        std::vector<HeldValue> held;
        std::vector<std::size_t> rows;
        for (std::size_t c = 0; c < m_x.size(); ++c) {
            if (!PushedOut(c, dx[c])) continue;
            const std::optional<std::size_t> row = DefiningRow(c, structure);
            if (!row) continue;
            const bool routine = m_system.IsProcedureRow(*row);
            held.push_back({c, dx[c] > 0.0, routine ? m_x[c] - m_r[*row] : m_x[c] + dx[c],
                            m_system.RowLabel(*row), *row, routine});
        }
        DecidingFirst(m_system, held);
        for (std::size_t i = 0; i < held.size() && i < kMostHeldNamed; ++i) {
            HeldValue& h = held[i];
            if (h.rowRoot) continue;
            HeldValue root = h;
            const std::optional<double> found = RootAlone(m_system, m_x, h.rowIndex, h.unknown, m_options.tolerance);
            m_system.Set(m_x);
            root.value = found.value_or(h.value);
            // The equation's root where it lies beyond the bound too (a link
            // to another unknown held at its bound gives that bound).
            if (found && Decides(m_system, root)) h.value = *found, h.rowRoot = true;
        }
        return held;
    }
    // Whether `row` is a routine's with unknown `c` its output.
    bool IsOutputOf(std::size_t row, std::size_t c) const {
        return m_system.IsProcedureRow(row) && m_system.OutputOf(row) == m_system.UnknownAt(c).var;
    }
    // The equation that defines unknown `c`: a procedure's row with it as
    // its output, else the one the structure matches it to.
    std::optional<std::size_t> DefiningRow(std::size_t c, const Structure& structure) const {
        const CompressedColumns& entries = m_system.Entries();
        for (int k = entries.columnStart[c]; k < entries.columnStart[c + 1]; ++k) {
            const auto r = static_cast<std::size_t>(entries.rowIndex[static_cast<std::size_t>(k)]);
            if (IsOutputOf(r, c)) return r;
        }
        if (structure.columnMatch[c] == Structure::kUnmatched) return std::nullopt;
        return static_cast<std::size_t>(structure.columnMatch[c]);
    }

    // True when the bounded steps stopped to hand over to the steps without
    // bounds (HandOver), so that the path they were on can go on (Resume).
    bool HandedOver() const { return m_handedOver; }
    // Where the steps without bounds take over: the first time, the point of
    // the smallest largest residual the bounded steps reached (steps that
    // circle a solution just beyond a bound pass near it now and then);
    // later, where the bounded steps stand, another point of their circle.
    const std::vector<double>& HandOverPoint() const { return m_handOvers == 1 ? m_best : m_x; }

    // The bounded steps go on from where they handed over, as if they had
    // not: the path a hand-over cut short is its fallback. The iterations
    // are counted on from there, and the steps hand over again after
    // another kNoProgress without progress, up to kMostHandOvers times.
    std::string Resume() {
        m_handedOver = false;
        m_mayHandOver = m_handOvers < kMostHandOvers;
        m_progressAt = m_result.iterations;
        m_stalledAtBound = false;
        m_system.Set(m_x);
        return Iterate(m_result.iterations);
    }

private:
    // A point tried: its unknowns and residuals, whether a bound cut the
    // step that led there, and whether it could be evaluated.
    struct Trial {
        std::vector<double> x, r;
        bool cut = false, evaluated = false;
        std::string error;
    };

    std::string Iterate(int first) {
        for (int iteration = first;; ++iteration) {
            m_result.iterations = iteration;
            Measure();
            if (m_result.residualNorm <= m_options.tolerance || AtRounding()) return Accept();
            if (iteration >= m_options.maxIterations) {
                if (m_watch) GiveUpWatch();
                // Steps that keep pushing an unknown out at its bound: the
                // solution may lie just beyond it (the solve without bounds
                // takes one within the bound tolerance).
                m_stalledAtBound = iteration > 0 && m_pushedOut;
                return NotConverged("the iteration limit");
            }
            if (HandOver()) return NotConverged("steps pushing an unknown out at its bound make no progress");
            if (GivesUp())
                return NotConverged(m_bounded ? "steps within the bounds, their hand-overs spent, make no progress"
                                              : "steps without the bounds make no progress");
            if (m_steps) ++*m_steps;
            // No step reduces residuals already at rounding: solved as far
            // as the arithmetic can tell.
            if (std::string why = Step(); !why.empty()) return m_noStepReduces && ResidualsAtRounding() ? Accept() : why;
            if (m_options.onStep) m_options.onStep(iteration + 1, m_x);
        }
    }

    // Whether the bounded steps hand over to the steps without bounds: the
    // last step pushed an unknown out at its bound, and the largest residual
    // has not halved in kNoProgress steps. A solution just beyond a bound (a
    // phase's factor at 1 + 7.5e-7, within the bound tolerance), or one the
    // bounds keep the steps circling around, is one the bounded steps would
    // go on to the iteration limit for, which the steps without bounds
    // share: handed over early, they have the iterations to reach it.
    bool HandOver() {
        if (m_result.iterations == 0 || m_result.residualNorm < 0.5 * m_progressNorm) {
            m_progressNorm = m_result.residualNorm;
            m_progressAt = m_result.iterations;
        }
        if (m_best.empty() || m_result.residualNorm < m_bestNorm) {
            m_best = m_x;
            m_bestNorm = m_result.residualNorm;
        }
        if (!m_bounded || !m_mayHandOver || !m_pushedOut || m_result.iterations - m_progressAt < kNoProgress)
            return false;
        m_stalledAtBound = m_handedOver = true;
        ++m_handOvers;
        return true;
    }

    // Whether the steps stop for want of progress, where the run gives up
    // (Steps::patience): the largest residual has not halved in as many
    // steps as its patience allows (HandOver measures it), of steps without
    // bounds handed over from bounded steps, or of bounded steps whose
    // hand-overs are spent. A hand-over that fails costs up to what is left
    // of the iteration limit before the bounded steps go on, so a solve
    // that the bounded steps finish costs more the higher the limit (the
    // liquid with free water at 0.001 bar on its enthalpy basis: three
    // hand-overs that climb to residuals of 1e9, 10 times the work at a
    // limit of 4000 as at 400, the same 311 iterations on the path).
    // Bounded steps left circling after their last hand-over ran to the
    // limit, so whether a run after it came at all hung on the limit
    // (Converge).
    bool GivesUp() {
        if (!m_patience) return false;
        const int patience = !m_bounded ? m_patience->unbounded : m_mayHandOver ? 0 : m_patience->bounded;
        if (patience == 0 || m_result.iterations - m_progressAt < patience) return false;
        m_patience->gaveUp = true;
        m_patience->boundedGaveUp = m_patience->boundedGaveUp || m_bounded;
        return true;
    }

    // The largest residual at the current point, and where.
    void Measure() {
        m_result.residualNorm = LargestAbs(m_r, m_worst);
        m_result.largestAtEquation = m_system.RowEquation(m_worst);
        m_result.largestAtModel = m_system.RowModel(m_worst);
    }

    // Whether the point is a solution to rounding: every residual above the
    // tolerance is within its equation's rounding (ResidualsAtRounding), and
    // Newton's step from it moves no unknown by more than kRoundingUlps of
    // its size, so that no step can reduce the residuals further. The
    // tolerance is absolute, and an equation over flows of 1e5 kmol/hr
    // cannot be met closer than its rounding, which lies above it; at the
    // usual scales the rounding lies far below it and the tolerance alone
    // judges. A residual that merely shrinks toward a state no finite point
    // reaches (a vapour fraction's equation as the phase vanishes) comes
    // with a step that is not small: not converged.
    bool AtRounding() {
        if (!ResidualsAtRounding() || !Factorise().empty()) return false;
        std::vector<double> dx(m_r);
        m_lu->Solve(dx);
        for (std::size_t c = 0; c < dx.size(); ++c)
            if (!(std::fabs(dx[c]) <= kRoundingUlps * std::max(std::fabs(m_x[c]), m_options.tolerance))) return false;
        return true;
    }

    // Whether every residual is within the tolerance or kRoundingUlps of the
    // size of its equation's terms at the point, fixed values among them. A
    // procedure's row is judged by the tolerance alone: its terms are the
    // routine's, which the solver does not see.
    bool ResidualsAtRounding() const { return m_result.residualNorm <= kMostRounding && Met(m_r); }
    // Whether each of the residuals `r` at the system's values meets the
    // tolerance or lies within its equation's rounding.
    bool Met(const std::vector<double>& r) const {
        const std::vector<double> scale = m_system.TermSizes();
        for (std::size_t i = 0; i < r.size(); ++i)
            if (!(std::fabs(r[i]) <= std::max(m_options.tolerance, kRoundingUlps * scale[i]))) return false;
        return true;
    }

    // The Jacobian's values at the current point, evaluated once per point.
    bool Evaluate(std::string& error) {
        if (!m_values.empty() && m_valuesAt == m_x) return true;
        if (!m_system.Jacobian(m_values, error)) {
            m_values.clear();
            return false;
        }
        m_valuesAt = m_x;
        return true;
    }

    std::string NotConverged(const std::string& reason) const {
        return "did not converge after " + std::to_string(m_result.iterations) + " iteration(s) (" + reason +
               "): largest residual " + Residual(m_result.residualNorm) + " at equation " +
               m_system.RowLabel(m_worst);
    }

    // Factorises the Jacobian at the current point; empty when it has a
    // pivot in every column.
    std::string Factorise() {
        std::string error;
        if (!Evaluate(error)) return "Jacobian: " + error;
        if (const std::size_t row = m_system.ZeroRow(m_values); row < m_system.Equations())
            return "singular Jacobian: every derivative of equation " + m_system.RowLabel(row) + " is 0";
        switch (m_lu->Factor(m_values)) {
        case SparseLU::Status::Ok: return {};
        case SparseLU::Status::Singular:
            return "singular Jacobian: no pivot for unknown " + m_system.UnknownName(m_lu->SingularColumn());
        case SparseLU::Status::Failed: break;
        }
        return "sparse LU: " + m_lu->Error();
    }

    // The residuals meet the tolerance: a solution where the Jacobian is
    // regular, once polished (Polish).
    std::string Accept() {
        if (std::string unsettled = Polish(); !unsettled.empty()) return unsettled;
        PolishOwnScales();
        std::string why = Factorise();
        if (const double rcond = why.empty() ? ScaledReciprocalCondition() : 1.0; rcond < kSingularCondition)
            why = "singular Jacobian: reciprocal condition estimate " + FormatReal(rcond);
        if (why.empty()) return {};
        return "the residuals meet the tolerance after " + std::to_string(m_result.iterations) +
               " iteration(s) (largest " + Residual(m_result.residualNorm) +
               "), but the point is no regular solution (" + why +
               "): the equations do not determine the unknowns there";
    }

    // How far Newton's step from the point moves the unknowns of the rows
    // the tolerance cannot judge and rounding does not meet, in units of
    // kRoundingUlps of their size: the rows whose terms are so small that
    // the tolerance is not below a kSeen of them (a total of 1e-20 kmol/hr,
    // FR AV - F met at F = 0) and whose residual lies above the rounding of
    // their terms. A row of terms all 0 (an absent phase's traces) is met,
    // whatever rounding the step throws about its unknowns. An
    // unknown's size is its value or, where larger, what it stands for in
    // the terms of each row it is in (the row's term size over its
    // derivative), so a trace beside terms of 1 (a mole fraction of 1e-30
    // in a sum of fractions) moves by the rounding of those. No change is
    // cleared as rounding of the step (ClearRounding): a total of 1e-30
    // whose step is 1e-30 beside a temperature's of 1e-15 is such a change.
    // Nothing where the Jacobian does not factorise; `worst` is the unknown moved furthest.
    // With `growingOnly`, a step that takes an unknown toward 0 (|x + dx| <= |x|)
    // is not counted: it would clear rounding thrown about a value that is 0.
    std::optional<double> StepBeyondRounding(std::vector<double>& dx, std::size_t& worst, bool growingOnly = false) {
        if (!Factorise().empty()) return std::nullopt;
        const std::vector<double> terms = m_system.TermSizes();
        std::vector<double> size(m_x.size());
        std::vector<bool> judged(m_x.size(), false);
        for (std::size_t c = 0; c < m_x.size(); ++c) size[c] = std::fabs(m_x[c]);
        ForEachEntry(m_system.Entries(), [&](std::size_t r, std::size_t c, std::size_t k) {
            if (m_values[k] != 0.0) size[c] = std::max(size[c], terms[r] / std::fabs(m_values[k]));
            judged[c] = judged[c] || (!m_system.IsProcedureRow(r) && m_options.tolerance > kSeen * terms[r] &&
                                      std::fabs(m_r[r]) > kRoundingUlps * terms[r]);
        });
        // What an unknown takes on from the others of its rows: a trace's
        // flow of 7e-9 as F Z(i), with Z(i) a fraction of a sum of 1, moves
        // by the rounding of that sum times F, not of its own value.
        const std::vector<double> inherited = WeightedRowSums(m_system.Entries(), m_values, size, m_r.size());
        ForEachEntry(m_system.Entries(), [&](std::size_t r, std::size_t c, std::size_t k) {
            if (m_values[k] != 0.0) size[c] = std::max(size[c], inherited[r] / std::fabs(m_values[k]));
        });
        dx = m_r;
        for (double& v : dx) v = -v;
        m_lu->Solve(dx);
        double largest = 0.0;
        worst = 0;
        for (std::size_t c = 0; c < dx.size(); ++c) {
            const double off = dx[c] == 0.0 ? 0.0 : std::fabs(dx[c]) / (kRoundingUlps * size[c]);
            const bool counted = judged[c] && !(growingOnly && std::fabs(m_x[c] + dx[c]) <= std::fabs(m_x[c]));
            if (counted && !(off <= largest)) largest = off, worst = c;
        }
        return largest;
    }

    // A point whose residuals meet the tolerance is polished where Newton's
    // step from it is not at the rounding of the rows the tolerance cannot
    // judge (StepBeyondRounding): full steps are taken while they keep the
    // residuals within the tolerance and shrink the step, within the
    // iteration limit. Where they do not settle it, the point met stands,
    // as it did without polishing, where its step is within kBalancesHold
    // of the unknowns' sizes, or takes those beyond it toward 0 only (a
    // component absent from the feed whose flow of 1e-22 is rounding the
    // steps throw about again); else it is no solution: its small balances
    // do not hold (a total of 1e-20 met at 0). Empty where the point
    // (polished or not) stands.
    std::string Polish() {
        const std::vector<double> metX = m_x, metR = m_r;
        const int metAt = m_result.iterations;
        double last = std::numeric_limits<double>::infinity();
        std::vector<double> dx;
        std::size_t worst = 0;
        int stalls = 0;
        for (;;) {
            const std::optional<double> off = StepBeyondRounding(dx, worst);
            if (!off) {
                if (m_result.iterations == metAt) return {};
                break;
            }
            if (*off <= 1.0) return {};
            // A step that leaves the worst as far off may still settle the
            // next: a flow F ZN(i) whose abs(F) has no slope at F = 0 moves
            // only once F has.
            if ((!(*off < last) && ++stalls > kPolishStalls) || m_result.iterations >= m_options.maxIterations) break;
            last = *off;
            Trial t = TrialAt(1.0, dx);
            std::size_t at = 0;
            if (!t.evaluated || !(LargestAbs(t.r, at) <= m_options.tolerance)) break;
            m_x = std::move(t.x);
            m_r = std::move(t.r);
            ++m_result.iterations;
            if (m_steps) ++*m_steps;
            if (m_options.onStep) m_options.onStep(m_result.iterations, m_x);
            Measure();
        }
        m_x = metX;
        m_r = metR;
        m_system.Set(m_x);
        m_result.iterations = metAt;
        Measure();
        const std::optional<double> off = StepBeyondRounding(dx, worst, true);
        if (!off || *off * kRoundingUlps <= kBalancesHold) return {};
        return "the residuals meet the tolerance after " + std::to_string(m_result.iterations) + " iteration(s) (largest " +
               Residual(m_result.residualNorm) + "), but Newton's step from the point moves " +
               m_system.UnknownName(worst) + " by " + Short(std::fabs(dx[worst])) + " from " +
               FormatReal(m_x[worst]) + ", and full steps do not settle it: balances whose terms lie below the " +
               "tolerance do not hold there";
    }

    // How far the rows the tolerance cannot judge are from their own scale
    // (NewtonSystem::OwnScales, a procedure's row sized by its output and
    // the routine's result), but those in `skipped`: the largest residual
    // in units of kRoundingUlps of its row's terms, at row `worst`, and the
    // largest residual of such rows beyond their scale. A trace's fraction
    // left at 0 beside a ratio of 1e-300 (ZN(A) Σ ZR - ZR(A), off by all of
    // its terms), or a K-value of 1e-12 whose routine gives 1.4e-15, meets
    // the tolerance and is off its own equation.
    struct OwnScaleOff {
        double off = 0.0, residual = 0.0;
        std::size_t worst = 0;
        // Nearer their scale than `before`: a trace of 4e-25 that Newton's
        // step takes to 0 for 1e-300 (x + dx rounds) is as far off in
        // units of its terms, and nearer in its residual.
        // Halved, either: the rounding of a row off by all of its terms
        // moves its measure in the last digits.
        bool Nearer(const OwnScaleOff& before) const {
            return off < 0.5 * before.off || residual < 0.5 * before.residual;
        }
    };
    OwnScaleOff OffOwnScale(const std::vector<double>& r, const std::vector<bool>& skipped) const {
        const std::vector<double> scale = OwnScales(r);
        OwnScaleOff found;
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (skipped[i] || !(m_options.tolerance > kSeen * scale[i]) || r[i] == 0.0) continue;
            const double off = std::fabs(r[i]) / (kRoundingUlps * scale[i]);
            if (off > 1.0) found.residual = std::max(found.residual, std::fabs(r[i]));
            if (!(off <= found.off)) found.off = off, found.worst = i;
        }
        return found;
    }

    // Each row's own scale (NewtonSystem::OwnScales), a procedure's row at
    // least what its inputs carry into it to first order, the sum of
    // |derivative| x |value| over its entries (the Jacobian's at the point):
    // a routine that answers a difference of terms of 1 (an equilibrium
    // row's X - K Y) rounds at those, whatever its output's size.
    std::vector<double> OwnScales(const std::vector<double>& r) const {
        std::vector<double> scale = m_system.OwnScales(r), size(m_x.size());
        if (m_values.size() != m_system.Entries().rowIndex.size()) return scale;
        for (std::size_t c = 0; c < m_x.size(); ++c) size[c] = std::fabs(m_x[c]);
        const std::vector<double> carried = WeightedRowSums(m_system.Entries(), m_values, size, r.size());
        for (std::size_t i = 0; i < r.size(); ++i)
            if (m_system.IsProcedureRow(i)) scale[i] = std::max(scale[i], carried[i]);
        return scale;
    }

    // Newton's full step from the current point, nothing cleared; false
    // where the Jacobian does not factorise.
    bool FullStep(std::vector<double>& dx) {
        if (!Factorise().empty()) return false;
        dx = m_r;
        for (double& v : dx) v = -v;
        m_lu->Solve(dx);
        return true;
    }

    // Per row: whether it holds an unknown at a bound that the step dx
    // pushes further out (a K-value at its lower bound 1e-14 whose routine
    // gives 1e-30): no step within the bounds meets it.
    std::vector<bool> RowsHeldAtBounds(const std::vector<double>& dx) const {
        std::vector<bool> held(m_r.size(), false);
        ForEachEntry(m_system.Entries(), [&](std::size_t r, std::size_t c, std::size_t) {
            held[r] = held[r] || BoundHolds(r, c, dx[c]);
        });
        return held;
    }
    // Whether a bound holds `row` at unknown `c`: c at its bound, the step
    // pushing it out, and the row solved for c alone (the others where they
    // stand) beyond that bound too. A step's push alone is no verdict: the
    // rounding of a coupled step throws a trace's vapour fraction at 0 to
    // -1e-37 where its equilibrium row asks for 2e-199, and the rows so
    // held were left off their own scale. An unknown the row does not move
    // by (a derivative of 0) holds nothing there: the absent L2J's fraction
    // at 0 in a routine's equilibrium row of C24 that reads every fraction
    // of the liquid but differentiates its own, which left C24's fraction
    // of 1.1e-31 off its row by 1.6 %.
    bool BoundHolds(std::size_t row, std::size_t c, double change) const {
        if (!PushedOut(c, change)) return false;
        const double slope = Slope(m_system, m_values, row, c);
        if (slope == 0.0) return false;
        if (!std::isfinite(slope)) return true;
        const Unknown& u = m_system.UnknownAt(c);
        const double alone = m_x[c] - m_r[row] / slope;
        return change > 0.0 ? alone > u.upper : alone < u.lower;
    }
    bool PushedOut(std::size_t c, double change) const {
        const Unknown& u = m_system.UnknownAt(c);
        return m_bounded && ((m_x[c] >= u.upper && change > 0.0) || (m_x[c] <= u.lower && change < 0.0));
    }

    // A point polished (Polish) is then met at the rows' own scale: full
    // Newton steps, nothing cleared, go on while they keep the residuals
    // within the tolerance and bring the rows the tolerance cannot judge
    // nearer their own scale (OffOwnScale), within the iteration limit.
    // Clearing keeps Newton's steps from throwing traces about, and it also
    // keeps a trace at 0 whose row asks for 1e-300; the tolerance met, no
    // step moved it. Rows a bound holds are left out of the measure: a
    // K-value held at its bound does not keep the others from their steps.
    // Rows still off are named on standard error (NameOffOwnScale).
    void PolishOwnScales() {
        std::string error;
        if (!Evaluate(error) || OffOwnScale(m_r, std::vector<bool>(m_r.size(), false)).off <= 1.0) return;
        std::vector<double> dx;
        for (int step = 0; FullStep(dx); ++step) {
            const std::vector<bool> held = RowsHeldAtBounds(dx);
            const OwnScaleOff before = OffOwnScale(m_r, held);
            if (before.off <= 1.0 || step >= kPolishSteps || m_result.iterations >= m_options.maxIterations) break;
            // The full step, the traces settled row by row, the step at the
            // unknowns' own scale and the traces their rows hold at 0: the
            // nearest of those that come nearer.
            Trial t = TrialAt(1.0, dx);
            for (Trial other :
                 {SettledTraces(std::vector<bool>(m_r.size(), false), dx), StepAtOwnScale(), ZeroedTraces()})
                if (Nearer(other, held, before) && (!Nearer(t, held, before) || Nearest(other, t, held))) t = other;
            if (!Nearer(t, held, before)) {
                m_system.Set(m_x);
                break;
            }
            m_x = std::move(t.x);
            m_r = std::move(t.r);
            ++m_result.iterations;
            if (m_steps) ++*m_steps;
            if (m_options.onStep) m_options.onStep(m_result.iterations, m_x);
        }
        m_system.Set(m_x);
        Measure();
        NameOffOwnScale(dx);
    }
    // The full step solved with each column at its unknown's own size, those
    // at 0 sized by their rows: the coupled equilibrium and balance rows of a
    // trace at 1e-200 answered to the trace's rounding, not to the rounding
    // of the step's largest change (1e-37), which a bound then cut.
    Trial StepAtOwnScale() {
        std::vector<double> size = UnknownSizes(true);
        std::vector<double> dx(m_r);
        for (double& v : dx) v = -v;
        if (!ZeroSizesFromRows(size) || !SolveAtOwnScale(dx, size).empty()) return Trial{m_x, m_r, false, false, {}};
        return TrialAt(1.0, dx);
    }
    // Every trace (a value within the tolerance of 0, 0 within its bounds)
    // set to 0 where its rows stay at their own scale at 0: a component the
    // feed holds none of has its balance and equilibrium rows homogeneous
    // in its fractions (z = 0, y = K x), whose exact solution is 0, and
    // Newton's steps leave them at the rounding of the coupled rows (an
    // absent water's fraction of -2.7e-40 in a liquid, 2.7e-48 on the
    // two-liquid road), which no step of theirs takes nearer: x + dx
    // rounds at x's own size. A trace the feed holds, however small, is
    // anchored by its balance: set to 0 that row falls off its scale, and
    // the traces of each row that falls off (or moves further off) are
    // given back their values, again until none falls off.
    Trial ZeroedTraces() {
        Trial t{m_x, m_r, false, false, {}};
        std::vector<bool> zeroed(m_x.size(), false);
        for (std::size_t c = 0; c < m_x.size(); ++c) {
            const Unknown& u = m_system.UnknownAt(c);
            zeroed[c] = m_x[c] != 0.0 && std::fabs(m_x[c]) <= m_options.tolerance && u.lower <= 0.0 && u.upper >= 0.0;
            if (zeroed[c]) t.x[c] = 0.0;
        }
        for (bool restored = true; restored;) {
            if (std::find(zeroed.begin(), zeroed.end(), true) == zeroed.end()) return Trial{m_x, m_r, false, false, {}};
            m_system.Set(t.x);
            if (!(t.evaluated = m_system.Residuals(t.r, t.error))) return t;
            const std::vector<double> scale = OwnScales(t.r);
            std::vector<bool> off(t.r.size(), false);
            for (std::size_t r = 0; r < t.r.size(); ++r)
                off[r] = std::fabs(t.r[r]) > std::max(kRoundingUlps * scale[r], std::fabs(m_r[r]));
            // Each row off gives back the traces that weigh beyond its
            // rounding (an absent liquid's fractions of 1e-12 in its sum),
            // not those that weigh nothing there (the absent component's
            // own): all of its traces only where none does.
            std::vector<bool> weighs(t.r.size(), false), back(m_x.size(), false);
            ForEachEntry(m_system.Entries(), [&](std::size_t r, std::size_t c, std::size_t k) {
                const bool weighsHere = off[r] && zeroed[c] && std::fabs(m_values[k] * m_x[c]) > kRoundingUlps * scale[r];
                back[c] = back[c] || weighsHere;
                weighs[r] = weighs[r] || weighsHere;
            });
            ForEachEntry(m_system.Entries(), [&](std::size_t r, std::size_t c, std::size_t) {
                back[c] = back[c] || (off[r] && zeroed[c] && !weighs[r]);
            });
            restored = false;
            for (std::size_t c = 0; c < m_x.size(); ++c) {
                if (!back[c]) continue;
                zeroed[c] = false;
                t.x[c] = m_x[c];
                restored = true;
            }
        }
        return t;
    }
    bool Nearest(const Trial& a, const Trial& b, const std::vector<bool>& held) const {
        const OwnScaleOff offA = OffOwnScale(a.r, held), offB = OffOwnScale(b.r, held);
        return offA.off < offB.off || (offA.off == offB.off && offA.residual < offB.residual);
    }
    bool Nearer(const Trial& t, const std::vector<bool>& held, const OwnScaleOff& before) const {
        return t.evaluated && Met(t.r) && OffOwnScale(t.r, held).Nearer(before);
    }

    // Each row off its own scale (but those `held`) solved for the unknown
    // Newton's step `dx` moves furthest for its size there, the others
    // where they stand: that unknown set to 0, the row's value without it
    // over its derivative. A trace of 1e-32 that rounding of the step left
    // where its row asks for 2.9e-300 is no value Newton's step reaches:
    // x + dx rounds at the trace's own size, one factor of the machine
    // epsilon per step, while the row's other terms give the value
    // outright. Rows that then fall off their scale (a flow F ZN(A) of the
    // trace just set) are solved so in turn, each unknown once.
    Trial SettledTraces(const std::vector<bool>& held, const std::vector<double>& dx) {
        Trial t{m_x, m_r, false, false, {}};
        m_system.Set(m_x);
        std::vector<bool> taken(m_x.size(), false);
        for (int pass = 0; pass < kPolishSteps && (pass == 0 || t.evaluated); ++pass) {
            const std::vector<double> scale = OwnScales(t.r);
            std::vector<std::pair<std::size_t, std::size_t>> moved;  // (row, unknown)
            for (std::size_t row = 0; row < t.r.size(); ++row) {
                if (held[row] || !(m_options.tolerance > kSeen * scale[row]) ||
                    !(std::fabs(t.r[row]) > kRoundingUlps * scale[row]))
                    continue;
                const std::size_t c = MovedFurthest(row, scale[row], t.x, dx, taken);
                if (c == m_x.size()) continue;
                taken[c] = true;
                moved.emplace_back(row, c);
                t.x[c] = 0.0;
            }
            if (moved.empty()) break;
            m_system.Set(t.x);
            std::vector<double> without;
            if (!(t.evaluated = m_system.Residuals(without, t.error))) break;
            for (const auto& [row, c] : moved) t.x[c] = -without[row] / Slope(m_system, m_values, row, c);
            t.x = TowardBounds(std::move(t.x));
            m_system.Set(t.x);
            t.evaluated = m_system.Residuals(t.r, t.error);
        }
        return t;
    }
    // The unknown of `row` not `taken` that dx moves furthest for its size
    // (its value at `x` or, where larger, the row's scale over its
    // derivative); Unknowns() where none moves.
    std::size_t MovedFurthest(std::size_t row, double scale, const std::vector<double>& x,
                              const std::vector<double>& dx, const std::vector<bool>& taken) const {
        std::size_t found = m_x.size();
        double furthest = 0.0;
        for (std::size_t c : m_system.Structure().rows[row]) {
            const double slope = Slope(m_system, m_values, row, c);
            if (slope == 0.0 || dx[c] == 0.0 || taken[c]) continue;
            const double moves = std::fabs(dx[c]) / std::max(std::fabs(x[c]), scale / std::fabs(slope));
            if (moves > furthest) furthest = moves, found = c;
        }
        return found;
    }

    // A warning for each row the tolerance cannot judge that is left off
    // its own scale, with what holds it: an unknown at its bound and the
    // value the equation gives it (the routine's result for a procedure's
    // output, else Newton's step without the bound), or nothing named but
    // the tolerance.
    void NameOffOwnScale(const std::vector<double>& dx) {
        const std::vector<double> scale = OwnScales(m_r);
        const std::vector<bool> none(m_r.size(), false);
        std::size_t named = 0;
        std::vector<bool> heldNamed(m_x.size(), false);
        if (dx.size() != m_x.size() || OffOwnScale(m_r, none).off <= 1.0) return;
        for (std::size_t row = 0; row < m_r.size(); ++row) {
            if (!(m_options.tolerance > kSeen * scale[row]) ||
                !(std::fabs(m_r[row]) > kRoundingUlps * scale[row]))
                continue;
            // Every value a bound holds is named (a K-value at 1e-14 printed
            // for 1e-21 is no answer), the rows met only to the tolerance
            // at most kMostNames.
            const std::size_t held = HeldUnknown(row, dx);
            if (held < m_x.size()) {
                if (!heldNamed[held]) m_result.warnings.push_back(HeldWarning(row, held, dx));
                heldNamed[held] = true;
                continue;
            }
            if (named >= kMostNames) continue;
            m_result.warnings.push_back("equation " + m_system.RowLabel(row) + " is met only to the tolerance: residual " +
                                        Residual(m_r[row]) + " beside terms of " + Short(scale[row]));
            ++named;
        }
    }
    // The unknown of `row` at a bound that dx pushes out, Unknowns() where
    // none. A routine's row holds its own output first: an input at its
    // bound (a liquid's trace at 0) is held in every row that reads it, and
    // taken there it hid the output the row defines (K2(C59) at 1e-14 for
    // 1.5e-37 went unsaid behind X2(C28), named once for each K2).
    std::size_t HeldUnknown(std::size_t row, const std::vector<double>& dx) const {
        std::vector<std::size_t> columns = m_system.Structure().rows[row];
        std::stable_partition(columns.begin(), columns.end(), [&](std::size_t c) { return IsOutputOf(row, c); });
        for (std::size_t c : columns)
            if (BoundHolds(row, c, dx[c])) return c;
        return m_x.size();
    }
    // "K(C58) is held at its lower bound 1e-14, where its equation 'E' gives
    // 2.9e-16" for unknown `c` of `row` held at a bound that dx pushes out.
    std::string HeldWarning(std::size_t row, std::size_t c, const std::vector<double>& dx) const {
        const Unknown& u = m_system.UnknownAt(c);
        const double gives = IsOutputOf(row, c) ? m_x[c] - m_r[row] : m_x[c] + dx[c];
        return m_system.UnknownName(c) + " is held at its " + BoundPhrase(u, dx[c] > 0.0) + ", where its equation " +
               m_system.RowLabel(row) + " gives " + InUnit(RoundedReal(gives, 6), *u.var);
    }

    // The reciprocal condition estimate of the Jacobian scaled: each column
    // by its unknown's size where that is above 1 (a trace's column left as
    // it is: scaled by 1e-24 it would read as singular), each row then over its
    // largest entry, each column over its largest entry. Unscaled, the
    // estimate judges units and sizes as well as whether the equations
    // determine the unknowns: a vapour's density of 1.6e-7 and its volume
    // of 6.4e6 (at 1e-5 bar) in V RHO = 1, or flows of 1e15, put it below
    // kSingularCondition at a regular point, and equilibration alone does
    // not reach a volume that a link holds at a derivative of 1. Scaling
    // changes no dependence between rows: a singular Jacobian stays
    // singular. The LU holds the scaled factors afterwards.
    //
    // A run at the unknowns' own scale (SolveAtOwnScale) takes the larger of
    // that estimate and the one with every column scaled by its unknown's
    // own size, traces too: an absent liquid holding 1e-21 in all has its
    // enthalpy, density and molar weight at its composition normalised,
    // derivatives of 1e21 by its fractions, and equilibrated with its
    // fractions' columns at 1, such a property's own entry leaves a pivot of
    // 1e-21 of its row; no scaling makes a singular Jacobian regular. A
    // third estimate sizes each unknown at 0 by its rows (ZeroSizesFromRows):
    // a component absent from the feed has its fraction in that liquid at 0,
    // and at a size of 1 its column carries the same 1e21 derivatives.
    //
    // Where those fall below kSingularCondition, in any run, each diagonal
    // block of the block triangular form of the derivatives not 0 is judged
    // apart (OffDiagonalBlocks), the entries between blocks set aside, at
    // the run's sizings: the determinant is the product of the blocks' own,
    // so a singular Jacobian keeps a singular block. A component absent
    // from the feed has its fractions at 0 (or at rounding), its balance
    // and equilibrium rows a block of their own, and
    // an empty liquid (1e-38 in all) moves its normalised molar weight,
    // enthalpy and density by 1e37 per unit of that component's fraction:
    // no diagonal scaling brought those derivatives into line with its
    // equilibrium row's (estimates of 1e-19 to 1e-32 at points that meet
    // every residual), and they lie between blocks.
    double ScaledReciprocalCondition() {
        const std::vector<double> floored = UnknownSizes(false), ownSizes = UnknownSizes(true);
        double estimate = ReciprocalConditionAt(floored);
        if (m_ownScale && estimate < kSingularCondition) {
            std::vector<double> own = ownSizes;
            estimate = std::max(estimate, ReciprocalConditionAt(own));
            if (estimate < kSingularCondition && ZeroSizesFromRows(own))
                estimate = std::max(estimate, ReciprocalConditionAt(own));
        }
        if (estimate >= kSingularCondition) return estimate;
        const std::vector<bool> apart = OffDiagonalBlocks();
        if (apart.empty()) return estimate;
        estimate = std::max(estimate, ReciprocalConditionAt(floored, &apart));
        return m_ownScale ? std::max(estimate, ReciprocalConditionAt(ownSizes, &apart)) : estimate;
    }
    // Per Jacobian entry, whether it lies off the diagonal blocks of the
    // block triangular form of the derivatives not 0 (each row matched to
    // an unknown, the blocks those that depend on each other in a cycle).
    // Empty where those derivatives match no unknown to every row, or
    // where all lie in one block.
    std::vector<bool> OffDiagonalBlocks() const {
        const CompressedColumns& entries = m_system.Entries();
        Pattern numeric{m_x.size(), std::vector<std::vector<std::size_t>>(m_r.size())};
        ForEachEntry(entries, [&](std::size_t r, std::size_t c, std::size_t k) {
            if (m_values[k] != 0.0) numeric.rows[r].push_back(c);
        });
        const Structure structure = Analyse(numeric);
        if (!structure.Regular() || structure.rank != m_x.size()) return {};
        // Each unknown depends on the others of the row matched to it.
        std::vector<std::vector<std::size_t>> dependsOn(m_x.size());
        for (std::size_t r = 0; r < numeric.rows.size(); ++r) {
            const auto own = static_cast<std::size_t>(structure.rowMatch[r]);
            for (std::size_t c : numeric.rows[r])
                if (c != own) dependsOn[own].push_back(c);
        }
        const std::vector<std::size_t> block = CycleBlocks(dependsOn);
        std::vector<bool> apart(m_values.size(), false);
        bool any = false;
        ForEachEntry(entries, [&](std::size_t r, std::size_t c, std::size_t k) {
            apart[k] = block[static_cast<std::size_t>(structure.rowMatch[r])] != block[c];
            any = any || apart[k];
        });
        return any ? apart : std::vector<bool>{};
    }
    // Gives each unknown at 0 in `size` the least size its rows give it, each
    // row's own scale over the unknown's derivative there (the power of 2 at
    // or below, at most 1): what a change of it stands for in its rows. A
    // fraction at 0 of a liquid holding 1e-24 in all moves its normalised
    // molar weight of 261 by a derivative of 1e25, a size of 2e-23. False
    // where no unknown at 0 takes a size below 1.
    bool ZeroSizesFromRows(std::vector<double>& size) const {
        const std::vector<double> scale = m_system.OwnScales(m_r);
        std::vector<double> least(size.size(), 1.0);
        ForEachEntry(m_system.Entries(), [&](std::size_t r, std::size_t c, std::size_t k) {
            if (m_x[c] == 0.0 && m_values[k] != 0.0 && scale[r] > 0.0)
                least[c] = std::min(least[c], scale[r] / std::fabs(m_values[k]));
        });
        bool changed = false;
        for (std::size_t c = 0; c < size.size(); ++c) {
            if (m_x[c] != 0.0 || !(least[c] < 1.0) || least[c] <= 0.0) continue;
            size[c] = std::ldexp(1.0, std::ilogb(least[c]));
            changed = true;
        }
        return changed;
    }
    // Per unknown, its size: with `own` the power of 2 at or below its value
    // (1 at 0), else its value where that is above 1, else 1.
    std::vector<double> UnknownSizes(bool own) const {
        std::vector<double> size(m_x.size(), 1.0);
        for (std::size_t c = 0; c < m_x.size(); ++c) {
            if (!std::isfinite(m_x[c])) continue;
            if (!own) size[c] = std::max(1.0, std::fabs(m_x[c]));
            else if (m_x[c] != 0.0) size[c] = std::ldexp(1.0, std::ilogb(m_x[c]));
        }
        return size;
    }
    // The estimate with each column scaled by `size`, the entries `apart`
    // (where given) taken as 0.
    double ReciprocalConditionAt(const std::vector<double>& size, const std::vector<bool>* apart = nullptr) {
        const CompressedColumns& entries = m_system.Entries();
        std::vector<double> scaled(m_values);
        ForEachEntry(entries, [&](std::size_t, std::size_t c, std::size_t k) {
            scaled[k] = apart && (*apart)[k] ? 0.0 : scaled[k] * size[c];
        });
        const std::vector<double> row = RowWeights(scaled);
        std::vector<double> column(m_x.size(), 0.0);
        ForEachEntry(entries, [&](std::size_t r, std::size_t c, std::size_t k) {
            scaled[k] *= row[r];
            column[c] = std::max(column[c], std::fabs(scaled[k]));
        });
        ForEachEntry(entries, [&](std::size_t, std::size_t c, std::size_t k) {
            if (column[c] > 0.0) scaled[k] /= column[c];
        });
        return m_lu->Factor(scaled) == SparseLU::Status::Ok ? m_lu->ReciprocalCondition() : 0.0;
    }

    std::vector<double> Clamped(std::vector<double> x) const {
        for (std::size_t i = 0; m_bounded && i < x.size(); ++i) {
            const Unknown& u = m_system.UnknownAt(i);
            if (u.lower <= u.upper) x[i] = std::clamp(x[i], u.lower, u.upper);
        }
        return x;
    }
    // A trial point kept within the bounds: an unknown whose step would
    // cross a bound goes only part of the way there from where it stands,
    // so no unknown lands on a bound that its step merely overshoots (a
    // density's bound of 1e-30 would leave the Jacobian all but singular).
    // Within rounding of the bound it takes the bound, so an unknown that
    // steps keep pushing out comes to rest there.
    std::vector<double> TowardBounds(std::vector<double> x) const {
        constexpr double kFraction = 0.99, kAtBound = 1e-12;
        auto toward = [&](double from, double bound) {
            const double to = from + kFraction * (bound - from);
            return std::fabs(to - bound) <= kAtBound * std::max(1.0, std::fabs(bound)) ? bound : to;
        };
        for (std::size_t i = 0; m_bounded && i < x.size(); ++i) {
            const Unknown& u = m_system.UnknownAt(i);
            if (u.lower > u.upper) continue;
            if (x[i] < u.lower) x[i] = toward(m_x[i], u.lower);
            if (x[i] > u.upper) x[i] = toward(m_x[i], u.upper);
        }
        return x;
    }
    // Whether the bounds held an unknown back from where the step wanted it
    // by more than the bound tolerance. A step that wants an unknown beyond
    // a bound by less (a one-component phase's mole fraction at 1 + 5e-7,
    // where the phase-existence forms put it) makes the move it was made for:
    // the rest of the step is judged as an uncut one.
    static bool CutShort(const std::vector<double>& taken, const std::vector<double>& wanted) {
        for (std::size_t i = 0; i < taken.size(); ++i)
            if (std::fabs(taken[i] - wanted[i]) > BoundSlack(taken[i])) return true;
        return false;
    }
    // "; held at a bound: X (upper 10.0), ..." for the unknowns at a bound
    // that the step dx pushes further out; empty when there are none.
    std::string HeldAtBounds(const std::vector<double>& dx) const {
        std::string held;
        for (std::size_t i = 0; i < m_x.size(); ++i) {
            const Unknown& u = m_system.UnknownAt(i);
            const bool upper = m_x[i] >= u.upper && dx[i] > 0.0, lower = m_x[i] <= u.lower && dx[i] < 0.0;
            if (!upper && !lower) continue;
            held += (held.empty() ? "; held at a bound: " : ", ") + m_system.UnknownName(i) +
                    (upper ? " (upper " : " (lower ") + InUnit(FormatReal(upper ? u.upper : u.lower), *u.var) + ")";
        }
        return held;
    }

    // Each equation's weight in the merit of a step: 1 over its largest
    // derivative at the current point, so that every equation counts in the
    // units of its unknowns. Unweighted, an equation of flows in kg/hr
    // outweighs a balance of fractions by its scale, and a step that brings
    // the fractions on while the flows lag is refused (the three-phase
    // stream stalled so from its default start).
    std::vector<double> RowWeights() const { return RowWeights(m_values); }
    std::vector<double> RowWeights(const std::vector<double>& values) const {
        std::vector<double> largest(m_r.size(), 0.0);
        const CompressedColumns& entries = m_system.Entries();
        for (std::size_t k = 0; k < values.size(); ++k) {
            double& l = largest[static_cast<std::size_t>(entries.rowIndex[k])];
            l = std::max(l, std::fabs(values[k]));
        }
        for (double& l : largest) l = l > 0.0 ? 1.0 / l : 1.0;
        return largest;
    }

    // A trial point is taken when it reduces the weighted norm of all rows
    // or, where no bound cut the step short, that of the rows no unknown of
    // their own settles (SelfSettledRows). A step that brings a phase factor
    // on while a row that only computes VFR from the factors lags (their
    // product is what Newton's linear model misses) is so taken, where the
    // norm of all rows refused it. A step cut at a bound leaves the other
    // unknowns' changes made for a move that did not happen: the norm of all
    // rows judges it.
    bool Reduces(const std::vector<double>& r, const std::vector<double>& weight, double before,
                 double beforeAll, bool cut) const {
        if (WeightedNorm(r, weight) < beforeAll) return true;
        return !cut && WeightedNorm(r, weight, &m_selfSettled) < before;
    }

    // One Newton step; empty when a step was taken. Where the damped step
    // that reduces the norm is short, the full step is taken instead, on
    // watch (Watched); a step that none reduces is a stall.
    std::string Step() {
        m_noStepReduces = false;
        if (std::string why = Factorise(); !why.empty()) return NotConverged(why);
        m_selfSettled = m_ownUnknownRows;
        AddDefiningRows(m_system, m_values, m_scaledEntries, m_selfSettled);
        std::vector<double> dx(m_r);
        for (double& v : dx) v = -v;
        if (!m_ownScale) m_lu->Solve(dx);
        else if (std::string why = SolveAtOwnScale(dx); !why.empty()) return NotConverged(why);
        if (m_clearRounding && ClearRounding(dx, m_x) && m_cleared) *m_cleared = true;
        m_pushedOut = !HeldAtBounds(dx).empty();
        const std::vector<double> weight = RowWeights();
        Watch from{m_x, m_r, weight, kWatchedSteps};
        double alpha = 0.0;
        std::string why = Damped(dx, weight, alpha);
        if (!m_watch && m_mayRelax && why.empty() && alpha < kShortStep) {
            std::vector<double> damped = std::exchange(m_x, from.x);
            Trial full = TrialAt(1.0, dx);
            if (full.evaluated) {
                m_watch = std::move(from);
                m_x = std::move(full.x);
                m_r = std::move(full.r);
                m_stalledAtBound = false;
                return {};
            }
            m_x = std::move(damped);
            m_system.Set(m_x);
        }
        if (m_watch) why = Watched(why);
        m_mayRelax = true;
        return why;
    }

    // Solves Newton's system for the step (dx holds -r, and becomes the
    // step) with each unknown's column scaled by its size (the power of 2 at
    // or below its value; 1 at 0), so the LU answers each change to the
    // rounding of its own unknown, not of the step's largest change. An
    // absent liquid's mole fractions of the heaviest components lie at
    // 1e-75 beside fractions of 1, and its equilibrium rows y = K x2 judge
    // them through ratios up to e^170: answered to the rounding of a change
    // of 1e-13, a fraction of 1e-47 moved by 1e-4 of itself and its row by
    // 1e-4 of y (a stall, every weighted residual at rounding), and one of
    // 1e-75 was thrown across 0 onto its bound (residuals of 1e34), or the
    // heavy components' K-values held at their bound.
    std::string SolveAtOwnScale(std::vector<double>& dx) { return SolveAtOwnScale(dx, UnknownSizes(true)); }
    std::string SolveAtOwnScale(std::vector<double>& dx, const std::vector<double>& size) {
        std::vector<double> scaled(m_values);
        ForEachEntry(m_system.Entries(), [&](std::size_t, std::size_t c, std::size_t k) { scaled[k] *= size[c]; });
        if (m_lu->Factor(scaled) != SparseLU::Status::Ok)
            return "no pivot in every column of the Jacobian scaled by the unknowns' sizes";
        m_lu->Solve(dx);
        for (std::size_t c = 0; c < dx.size(); ++c) dx[c] *= size[c];
        return {};
    }

    // The point alpha * dx from the current one, kept within the bounds, and
    // its residuals.
    Trial TrialAt(double alpha, const std::vector<double>& dx) const {
        Trial t{m_x, {}, false, false, {}};
        for (std::size_t i = 0; i < t.x.size(); ++i) t.x[i] += alpha * dx[i];
        const std::vector<double> wanted = t.x;
        t.x = TowardBounds(std::move(t.x));
        t.cut = CutShort(t.x, wanted);
        m_system.Set(t.x);
        t.evaluated = m_system.Residuals(t.r, t.error);
        return t;
    }

    // The step dx halved until the norm falls; empty when one was taken.
    std::string Damped(const std::vector<double>& dx, const std::vector<double>& weight, double& alpha) {
        const double before = WeightedNorm(m_r, weight, &m_selfSettled), beforeAll = WeightedNorm(m_r, weight);
        std::string failure;
        // The point before the step, kept only in the run that may judge a
        // short step again and go back to it.
        const std::vector<double> fromX = m_rejudgeShortSteps ? m_x : std::vector<double>{};
        const std::vector<double> fromR = m_rejudgeShortSteps ? m_r : std::vector<double>{};
        const bool reduced = Search(dx, failure, alpha, kMostHalvings, [&](const std::vector<double>& r, bool cut) {
            return Reduces(r, weight, before, beforeAll, cut);
        });
        if (reduced && alpha >= kShortStep) return {};
        // No halving, or only a short one, reduces the residuals so: the
        // halvings (those longer than the one found) are judged again
        // without the rows that the Jacobian's values settle (a cut step:
        // without those the structure does not settle). A routine whose
        // value depends on the state through a parameter it cannot
        // differentiate (a liquid's local density, fitted to a composition
        // it is not given) makes a row that Newton's model misses but that
        // feeds no other row, and the rows it does not feed decide. A short
        // step so taken was a stall in disguise: water with a trace of the
        // order of the phase-existence product, liquid 1's fitted density
        // swinging by hundreds as its few fractions moved, took steps of
        // 1e-4 of Newton's (and full steps on watch, given up) to the
        // iteration limit. A short step is judged again only in a run of
        // its own, after the runs that take it as it is fail (SolveFrom):
        // judged so in every run, it moved the path of states that
        // converge as they are (an absent component beside an empty
        // second liquid).
        const std::vector<bool> settled = SelfSettledRows(m_system.Entries(), m_system.Equations(), &m_values);
        std::vector<bool> hidden(settled);
        bool anyHidden = false;
        for (std::size_t i = 0; i < hidden.size(); ++i) anyHidden |= hidden[i] = settled[i] && !m_selfSettled[i];
        if (reduced && !anyHidden) return {};
        if (reduced && !m_rejudgeShortSteps) {
            if (m_shortStepTaken) *m_shortStepTaken = true;
            return {};
        }
        const double shortAlpha = alpha;
        std::vector<double> shortX, shortR;
        if (reduced) {  // a failed search leaves the point where it was
            shortX = std::exchange(m_x, fromX);
            shortR = std::exchange(m_r, fromR);
        }
        const double beforeUnsettled = WeightedNorm(m_r, weight, &settled);
        const double beforeShown = WeightedNorm(m_r, weight, &hidden);
        if (Search(dx, failure, alpha, reduced ? -std::ilogb(shortAlpha) - 1 : kMostHalvings,
                   [&](const std::vector<double>& r, bool cut) {
                       return cut ? WeightedNorm(r, weight, &hidden) < beforeShown
                                  : WeightedNorm(r, weight, &settled) < beforeUnsettled;
                   }))
            return {};
        if (reduced) {
            m_x = std::move(shortX);
            m_r = std::move(shortR);
            m_system.Set(m_x);
            alpha = shortAlpha;
            return {};
        }
        alpha = 0.0;
        m_system.Set(m_x);
        m_noStepReduces = true;
        const std::string held = BoundsInTheWay(m_system, m_options.tolerance) + HeldAtBounds(dx);
        m_stalledAtBound = !held.empty();
        return NotConverged("no damped Newton step reduces the residuals" + held + failure);
    }

    // Halves the step dx, at most `most` times, until a trial point within
    // the bounds is taken by `taken` (residuals, whether a bound cut the
    // step) and moves there; false when none is. `alpha` is the fraction of
    // dx tried last.
    template <class Taken>
    bool Search(const std::vector<double>& dx, std::string& failure, double& alpha, int most, Taken taken) {
        for (int halving = 0; halving <= most; ++halving) {
            alpha = std::ldexp(1.0, -halving);
            Trial t = TrialAt(alpha, dx);
            if (!t.evaluated) {
                failure = "; last trial point: " + t.error;
                continue;
            }
            if (taken(t.r, t.cut)) {
                m_x = std::move(t.x);
                m_r = std::move(t.r);
                return true;
            }
        }
        return false;
    }

    // A full step taken on watch is kept when, within a few damped steps,
    // the norm at the watched point's weights falls below where it stood
    // there; else the solve goes back to that point and damps its step.
    // Newton's linear model misses a product or quotient of unknowns that
    // the full step changes much (an absent phase's density over its
    // molecular weight while its composition moves), and the damped steps
    // then crawl at a small fraction of the step; the next full step
    // corrects that row at once.
    std::string Watched(const std::string& why) {
        Watch& w = *m_watch;
        const bool better = why.empty() && Reduces(m_r, w.weight, WeightedNorm(w.r, w.weight, &m_selfSettled),
                                                   WeightedNorm(w.r, w.weight), false);
        if (better) {
            m_watch.reset();
            return {};
        }
        if (why.empty() && --w.stepsLeft > 0) return {};
        GiveUpWatch();
        return Step();
    }
    void GiveUpWatch() {
        m_x = std::move(m_watch->x);
        m_r = std::move(m_watch->r);
        m_system.Set(m_x);
        m_watch.reset();
        m_mayRelax = false;
        m_stalledAtBound = false;
        Measure();
    }

    const NewtonSystem& m_system;
    const SolveOptions& m_options;
    SolveResult& m_result;
    std::unique_ptr<SparseLU> m_lu;
    std::vector<double> m_x, m_r, m_values;
    std::vector<double> m_valuesAt;      // the point m_values were evaluated at
    std::vector<bool> m_ownUnknownRows;  // per row: holds an unknown no other row holds (SelfSettledRows)
    std::vector<bool> m_selfSettled;     // those and the rows defining a value at this step (AddDefiningRows)
    std::vector<bool> m_scaledEntries;   // per Jacobian entry: its row is affine in its unknown, scaled by others
    std::size_t m_worst = 0;
    bool m_bounded;
    bool m_clearRounding;
    bool* m_cleared;
    Patience* m_patience;
    int* m_steps;
    bool m_ownScale;
    bool m_rejudgeShortSteps;
    bool* m_shortStepTaken;
    bool m_stalledAtBound = false;
    bool m_pushedOut = false;  // the last step pushed an unknown at a bound further out
    std::vector<double> m_best;   // the bounded steps' point of the smallest largest residual
    double m_bestNorm = 0.0;
    double m_progressNorm = 0.0;  // the largest residual as it last halved
    int m_progressAt = 0;         // and the iteration it did
    bool m_mayHandOver = true, m_handedOver = false;
    int m_handOvers = 0;
    // Hand-overs on one path: each that fails costs up to what is left of
    // the iteration limit.
    static constexpr int kMostHandOvers = 3;
    bool m_noStepReduces = false;  // the last step failed for want of a damped step that reduces the residuals
    static constexpr double kRoundingUlps = 64 * std::numeric_limits<double>::epsilon();
    // A largest residual above this is no equation's rounding at any scale
    // a model reaches (64 epsilons of terms of 7e13; a mass balance of a
    // stream of 6e5 kmol/hr rounds at 1.2e-4), and the terms' sizes are not
    // worked out.
    static constexpr double kMostRounding = 1.0;
    // A row whose terms the tolerance is not below this fraction of is one
    // the tolerance cannot judge: an error of more than it would pass.
    static constexpr double kSeen = 1e-6;
    // An unpolished point stands where Newton's step from it moves no
    // unknown of the rows the tolerance cannot judge by more than this
    // fraction of its size.
    static constexpr double kBalancesHold = 1e-8;
    // Full steps that bring the rows nearer their own scale: each takes
    // a trace a step nearer (from 4e-25 to 0 by rounding, then to 1e-300).
    static constexpr int kPolishSteps = 8;
    // Full steps that leave the small balances as far off, in a row, before
    // the polish of a point met gives up.
    static constexpr int kPolishStalls = 2;
    // Steps without the largest residual halving before bounded steps that
    // push an unknown out at its bound hand over.
    static constexpr int kNoProgress = kNoProgressSteps;
    // Damped steps a full step taken on watch has to bring the norm down.
    static constexpr int kWatchedSteps = 3;
    // A damped step shorter than this fraction of Newton's is short.
    static constexpr double kShortStep = 1.0 / 16;
    struct Watch {
        std::vector<double> x, r, weight;
        int stepsLeft;
    };
    std::optional<Watch> m_watch;  // the point before a full step the norm refused
    bool m_mayRelax = true;        // false for the step after a watch given up
};


// An unknown beyond one of its bounds at the current values.
struct Beyond {
    std::size_t unknown;
    double value, bound, by;
    bool above;
};
std::vector<Beyond> BeyondBounds(const NewtonSystem& system) {
    std::vector<Beyond> beyond;
    for (std::size_t i = 0; i < system.Unknowns(); ++i) {
        const Unknown& u = system.UnknownAt(i);
        const double v = u.var->Real();
        if (v > u.upper) beyond.push_back({i, v, u.upper, v - u.upper, true});
        else if (v < u.lower) beyond.push_back({i, v, u.lower, u.lower - v, false});
    }
    return beyond;
}
// Whether every unknown beyond a bound lies within the bound tolerance, or
// beyond it only by what the others' excess within theirs carries into it
// through a row that defines it (X = what the others give, X's derivative 1
// or -1): a three-phase flash's VFR = VF - VFACTOR + 1000 L1FACTOR L2FACTOR,
// bounded by 1001 where both liquids' factors are at most 1, takes their
// 1 + 5e-7 at a vapour far from its dew point a thousandfold, beyond the
// bound tolerance of its own bound. Judged to first order, by the
// Jacobian's values at the solution, along chains of such definitions.
bool WithinTolerance(const NewtonSystem& system, const std::vector<Beyond>& beyond) {
    std::vector<double> excess(system.Unknowns(), 0.0);
    std::vector<const Beyond*> left;
    for (const Beyond& b : beyond) {
        if (b.by <= BoundSlack(b.bound)) excess[b.unknown] = b.by;
        else left.push_back(&b);
    }
    std::vector<double> values;
    std::string error;
    if (left.empty() || !system.Jacobian(values, error)) return left.empty();
    const CompressedColumns& entries = system.Entries();
    const auto row = [&](std::size_t k) { return static_cast<std::size_t>(entries.rowIndex[k]); };
    for (bool more = true; more && !left.empty();) {
        const std::vector<double> carried = WeightedRowSums(entries, values, excess, system.Equations());
        more = false;
        for (auto it = left.begin(); it != left.end();) {
            const Beyond& b = **it;
            bool within = false;
            for (int k = entries.columnStart[b.unknown]; k < entries.columnStart[b.unknown + 1] && !within; ++k)
                within = std::fabs(values[static_cast<std::size_t>(k)]) == 1.0 &&
                         b.by <= BoundSlack(b.bound) + carried[row(static_cast<std::size_t>(k))];
            if (!within) {
                ++it;
                continue;
            }
            excess[b.unknown] = b.by;
            it = left.erase(it);
            more = true;
        }
    }
    return left.empty();
}

// "X = 1.0000002, above its upper bound 1.0 by 2e-07"
std::string Describe(const NewtonSystem& system, const Beyond& b) {
    const KZ_VarParam& v = *system.UnknownAt(b.unknown).var;
    return system.UnknownName(b.unknown) + " = " + InUnit(FormatReal(b.value), v) +
           (b.above ? ", above its upper bound " : ", below its lower bound ") + InUnit(FormatReal(b.bound), v) +
           " by " + Short(b.by);
}

// Each unknown beyond its bounds, described; the first few named, the rest counted.
std::string Describe(const NewtonSystem& system, const std::vector<Beyond>& beyond) {
    std::vector<std::string> described;
    for (const Beyond& b : beyond) described.push_back(Describe(system, b));
    return Listed(described);
}


// Newton held at a bound: solved again from there with the bounds lifted.
// A solution inside the bounds, or beyond them by no more than the bound
// tolerance, is taken (`result` holds it, and a warning for each unknown
// beyond a bound); for one further out `outside` names the unknowns beyond
// their bounds and `held` holds those beyond by more than the tolerance,
// and the stalled point is restored, as it is when the unbounded solve
// fails too.
enum class Lifted { Failed, Solved, Outside };
// The steps without bounds go on along the same path: they share its
// iteration limit.
Lifted SolveUnbounded(const NewtonSystem& system, const SolveOptions& options, SolveResult& result, Steps steps,
                      std::string& outside, std::vector<HeldValue>& held) {
    const std::vector<double> stalled = system.Values();
    SolveOptions unbounded = options;
    unbounded.onStep = nullptr;
    unbounded.maxIterations = std::max(0, options.maxIterations - result.iterations);
    SolveResult lifted;
    steps.bounded = false;
    if (Newton(system, unbounded, lifted, steps).Run().empty()) {
        const std::vector<Beyond> beyond = BeyondBounds(system);
        if (WithinTolerance(system, beyond)) {
            result.iterations += lifted.iterations;
            result.residualNorm = lifted.residualNorm;
            result.largestAtEquation = lifted.largestAtEquation;
            result.largestAtModel = lifted.largestAtModel;
            result.warnings.insert(result.warnings.end(), lifted.warnings.begin(), lifted.warnings.end());
            for (const Beyond& b : beyond)
                result.warnings.push_back(Describe(system, b) + ", within the bound tolerance");
            return Lifted::Solved;
        }
        outside = Describe(system, beyond);
        held.clear();
        for (const Beyond& b : beyond)
            if (b.by > BoundSlack(b.bound)) held.push_back({b.unknown, b.above, b.value, {}});
    }
    system.Set(stalled);
    return outside.empty() ? Lifted::Failed : Lifted::Outside;
}

// Newton from the system's values and, where its steps stall held at a
// bound, on from there without the bounds; empty when solved. A failure
// names what stands in the way: a bound, or an enthalpy out of reach. Where
// a bound holds the answer, the failure leads with it (HeldLead): the value
// the solve without the bounds reaches beyond it, else, for steps that end
// held at a bound, the value the unknown's own equation gives it there.
std::string ConvergeOnce(const DriveReport& report, const NewtonSystem& system, const SolveOptions& options,
                         SolveResult& result, Steps steps) {
    Newton newton(system, options, result, steps);
    std::string error = newton.Run();
    std::string outside;
    std::vector<HeldValue> beyondBounds, heldAtStall;
    for (;;) {
        if (error.empty() || system.ConfigurationFailed()) return error;
        if (!newton.StalledAtBound()) {
            heldAtStall.clear();
            error += BoundsInTheWay(system, options.tolerance);
            break;
        }
        heldAtStall = newton.HeldHere();
        std::string beyond;
        if (newton.HandedOver()) system.Set(newton.HandOverPoint());
        if (SolveUnbounded(system, options, result, steps, beyond, beyondBounds) == Lifted::Solved) return {};
        if (!beyond.empty()) outside = beyond;
        if (!newton.HandedOver()) break;
        error = newton.Resume();
    }
    if (!outside.empty()) error += "; without the bounds the equations are solved at " + outside;
    const std::string lead = HeldLead(system, beyondBounds.empty() ? heldAtStall : beyondBounds);
    return lead + error + EnthalpyOutOfReach(report, system, options.tolerance);
}

// ConvergeOnce in runs from the same start, each where the one before
// failed after steps gave up for want of progress (Patience), the last
// running every step to the iteration limit: the path as it was, its
// answer or its failure. Steps that give up make a hand-over that fails
// cost little whatever the limit, and where every run before the last is
// bounded by its own progress, which run answers does not hang on the
// limit either: a run cut short by the limit fails as it would have by its
// patience, and the next takes the same steps at any limit. The liquid with
// free water at 0.36 bar on `ProcedurePH` from the defaults hands over
// three times, and the bounded steps then circled at residuals of 1e28
// from iteration 42, came out at 495 where the limit let them, and else
// left the solve to the run whose hand-overs go on, which converges in
// 57: it took 57 iterations at limits of 57 to 494, and 495 above. A run
// the same as one before it is not made again: the old first run (steps
// without bounds give up, bounded steps run on) where no bounded steps
// gave up.
std::string Converge(const DriveReport& report, const NewtonSystem& system, const SolveOptions& options,
                     SolveResult& result, Steps steps) {
    constexpr int kPatient = 4 * kNoProgressSteps;
    constexpr Patience kRuns[] = {
        {kNoProgressSteps, kNoProgressSteps}, {kPatient, kPatient}, {kNoProgressSteps, 0}, {0, 0}};
    const std::vector<double> begun = system.Values();
    const SolveResult before = result;
    std::string error;
    bool firstBoundedGaveUp = false;
    for (std::size_t run = 0; run < std::size(kRuns); ++run) {
        if (run == 2 && !firstBoundedGaveUp) continue;
        if (run > 0) {
            result = before;
            system.Set(begun);
        }
        Patience patience = kRuns[run];
        steps.patience = patience.unbounded > 0 || patience.bounded > 0 ? &patience : nullptr;
        error = ConvergeOnce(report, system, options, result, steps);
        if (run == 0) firstBoundedGaveUp = patience.boundedGaveUp;
        if (error.empty() || !patience.gaveUp || system.ConfigurationFailed()) return error;
    }
    return error;
}

// Newton again from the same start (`begun`), its steps taken `how`, after
// a run that failed: its answer is taken where it converges, else the first
// failure stands, the model left where that run ended. The runs again:
// - Without clearing a step's changes below its rounding. The rule keeps
//   Newton from throwing traces about, but it also takes away steps a path
//   needs (a liquid with free water on its enthalpy basis, converged
//   without it, stalled with it); where Newton fails after the rule
//   cleared a change, the same start runs again without it.
// - With each step solved at the unknowns' own scale (SolveAtOwnScale),
//   where the runs before failed: the steps as they were go first and this
//   run follows only their failure, so it may win solves and loses none.
void ConvergeAgain(const DriveReport& report, const NewtonSystem& system, const SolveOptions& options,
                   const std::vector<double>& begun, Steps how, SolveResult& result) {
    const std::vector<double> ended = system.Values();
    SolveResult again = result;
    again.iterations = 0;
    system.Set(begun);
    again.error = Converge(report, system, options, again, how);
    if (again.ok()) {
        result = std::move(again);
        return;
    }
    system.Set(ended);
}

void Record(const NewtonSystem& system, SolveResult& result) {
    result.unknowns = system.Unknowns();
    result.equations = system.Equations();
    result.unused = system.Unused();
    result.fixed = system.FixedOperands();
    result.values.clear();
    for (std::size_t i = 0; i < system.Unknowns(); ++i) {
        KZ_VarParam* v = system.UnknownAt(i).var;
        result.values.push_back({v, system.UnknownName(i), v->Real()});
    }
}

// Everything before Newton: the system, its bounds and its structure.
std::string Prepare(NewtonSystem& system, const DriveReport& report, const Branches& branches, const SolveOptions& options,
                    SolveResult& result) {
    if (std::string e = system.Build(report, branches); !e.empty()) return e;
    result.warnings.clear();
    if (std::string e = CheckBounds(system, result); !e.empty()) {
        result.badInput = true;
        return e;
    }
    if (system.Unknowns() != system.Equations()) return NotSquare(system, report, options);
    return StructuralError(system);
}

// The values of the unknowns of every system built, as they stood before
// the first solve wrote them: where the start was, for a second start.
class StartValues {
public:
    void Keep(const NewtonSystem& system) {
        for (std::size_t i = 0; i < system.Unknowns(); ++i) {
            KZ_VarParam* v = system.UnknownAt(i).var;
            m_values.emplace_back(v, v->Real());
        }
    }
    // The values of the same variables as they stand now.
    StartValues Now() const {
        StartValues now;
        for (const auto& [v, value] : m_values) now.m_values.emplace_back(v, v->Real());
        return now;
    }
    // Written back, the first value kept of each variable last.
    void Restore() const {
        for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) it->first->SetCurrentValue(it->second);
    }

private:
    std::vector<std::pair<KZ_VarParam*, double>> m_values;
};

// One solve from one start; `start` keeps the unknowns' values before the
// first write. `ranNewton` tells whether Newton ran (a failure before it is
// the structure's, whatever the start).
SolveResult SolveFrom(const DriveReport& report, const SolveOptions& options, Start from, StartValues& start,
                      bool& ranNewton) {
    SolveResult result;
    std::vector<Branches> tried;
    Branches branches;
    ranNewton = false;
    if (!ChooseBranches(report, branches, result.error)) return result;
    for (;;) {
        tried.push_back(branches);
        NewtonSystem system;
        result.error = Prepare(system, report, branches, options, result);
        Record(system, result);
        if (!result.ok()) return result;
        start.Keep(system);
        if (from == Start::Split && tried.size() == 1) {
            const std::vector<double> defaults = system.Values();
            result.startedFromSplits = StartFromSplits(report, system, options.tolerance);
            if (!result.startedFromSplits.empty() || system.Values() != defaults) result.start = Start::Split;
        }
        ranNewton = true;
        result.newtonRun = 1;
        const std::vector<double> begun = system.Values();
        bool cleared = false, shortStepTaken = false;
        int steps = 0;
        result.error = Converge(report, system, options, result,
                                Steps{true, true, &cleared, nullptr, &steps, false, false, &shortStepTaken});
        if (!result.ok() && cleared && !system.ConfigurationFailed())
            ConvergeAgain(report, system, options, begun,
                          Steps{true, false, nullptr, nullptr, &steps, false, false, &shortStepTaken}, result);
        if (!result.ok() && !system.ConfigurationFailed())
            ConvergeAgain(report, system, options, begun,
                          Steps{true, false, nullptr, nullptr, &steps, true, false, &shortStepTaken}, result);
        if (!result.ok() && shortStepTaken && !system.ConfigurationFailed())
            ConvergeAgain(report, system, options, begun, Steps{true, true, nullptr, nullptr, &steps, false, true},
                          result);
        result.steps += steps;
        if (system.ConfigurationFailed()) {
            result.badInput = true;
            return result;
        }
        Record(system, result);
        if (!result.ok() || !ChooseBranches(report, branches, result.error)) return result;
        if (branches == tried.back()) return result;
        if (std::find(tried.begin(), tried.end(), branches) != tried.end()) {
            result.error = "the conditional blocks' branches change back and forth: each solution picks another branch";
            return result;
        }
    }
}

}  // namespace

const char* StartName(Start start) { return start == Start::Split ? "split" : "defaults"; }

// From the split, and where Newton fails from there, from the defaults: the
// split start is far closer to most solutions, but a step from it may lead
// where no step from the defaults did, and a start is to win solves, never
// to lose one. Where both fail the first start's failure is reported, the
// model left where that solve ended.
SolveResult Solve(const DriveReport& report, const SolveOptions& options) {
    StartValues start;
    bool newton = false;
    if (options.onlyStart) return SolveFrom(report, options, *options.onlyStart, start, newton);
    SolveResult first = SolveFrom(report, options, Start::Split, start, newton);
    if (first.ok() || first.badInput || !newton || first.start != Start::Split) return first;
    const StartValues ended = start.Now();
    const int firstSteps = first.steps;
    start.Restore();
    StartValues again;
    SolveResult second = SolveFrom(report, options, Start::Defaults, again, newton);
    second.newtonRun = 2;
    second.steps += first.steps;
    if (second.ok()) return second;
    ended.Restore();
    first.steps += second.steps - firstSteps;
    return first;
}

}  // namespace solver
