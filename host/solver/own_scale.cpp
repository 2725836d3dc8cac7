#include "host/solver/own_scale.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "host/drive/expression.h"
#include "host/solver/diagnosis.h"
#include "host/solver/overspec.h"

namespace solver::newton {

using driver::FormatReal;
using driver::InUnit;
using driver::RoundedReal;

// An absent liquid's mole fractions of the heaviest components lie at
// 1e-75 beside fractions of 1, and its equilibrium rows y = K x2 judge
// them through ratios up to e^170: answered to the rounding of a change
// of 1e-13, a fraction of 1e-47 moved by 1e-4 of itself and its row by
// 1e-4 of y (a stall, every weighted residual at rounding), and one of
// 1e-75 was thrown across 0 onto its bound (residuals of 1e34), or the
// heavy components' K-values held at their bound. At its own scale the LU
// answers each change to the rounding of its own unknown, not of the
// step's largest change.
// Where the Jacobian so scaled has no pivot, the sizes below the square
// root of the smallest normal double are raised to it and the step solved
// again: the factorisation forms products of two scaled entries, and a
// column scaled by a subnormal trace's size (liquid 2's 2.2e-320) lost
// its digits there. The run at the unknowns' own scale then took no step
// at all where the vapour's factor lay 7.5e-7 beyond its bound, and Local
// two-liquid states at -205 and -225 C failed where Rigorous converged.
// Raised, such a trace moves by the rounding of 1.5e-154 in that step, as
// a step at floored sizes moves it by the rounding of 1.
std::string OwnScale::Solve(std::vector<double>& dx) { return Solve(dx, UnknownSizes(true)); }
std::string OwnScale::Solve(std::vector<double>& dx, const std::vector<double>& size) {
    std::vector<double> used(size);
    if (!Factorised(used)) {
        for (double& s : used) s = std::max(s, std::sqrt(std::numeric_limits<double>::min()));
        if (!Factorised(used)) return "no pivot in every column of the Jacobian scaled by the unknowns' sizes";
    }
    m_point.lu->Solve(dx);
    for (std::size_t c = 0; c < dx.size(); ++c) dx[c] *= used[c];
    return {};
}

bool OwnScale::Factorised(const std::vector<double>& size) {
    std::vector<double> scaled(m_point.values);
    ForEachEntry(m_point.system.Entries(), [&](std::size_t, std::size_t c, std::size_t k) { scaled[k] *= size[c]; });
    return m_point.lu->Factor(scaled) == SparseLU::Status::Ok;
}

std::vector<double> OwnScale::UnknownSizes(bool own) const {
    const std::vector<double>& x = m_point.x;
    std::vector<double> size(x.size(), 1.0);
    for (std::size_t c = 0; c < x.size(); ++c) {
        if (!std::isfinite(x[c])) continue;
        if (!own) size[c] = std::max(1.0, std::fabs(x[c]));
        else if (x[c] != 0.0) size[c] = std::ldexp(1.0, std::ilogb(x[c]));
    }
    return size;
}

// Each row's own scale over the unknown's derivative there (the power of 2
// at or below, at most 1): what a change of it stands for in its rows. A
// fraction at 0 of a liquid holding 1e-24 in all moves its normalised
// molar weight of 261 by a derivative of 1e25, a size of 2e-23.
bool OwnScale::ZeroSizesFromRows(std::vector<double>& size, const std::vector<double>& sizedAt) const {
    return ZeroSizesFromScales(size, m_point.system.At(sizedAt, [&] { return m_point.system.OwnScales(m_point.r); }));
}
bool OwnScale::ZeroSizesFromScales(std::vector<double>& size, const std::vector<double>& scale) const {
    const std::vector<double>& x = m_point.x;
    std::vector<double> least(size.size(), 1.0);
    ForEachEntry(m_point.system.Entries(), [&](std::size_t r, std::size_t c, std::size_t k) {
        if (x[c] == 0.0 && m_point.values[k] != 0.0 && scale[r] > 0.0)
            least[c] = std::min(least[c], scale[r] / std::fabs(m_point.values[k]));
    });
    bool changed = false;
    for (std::size_t c = 0; c < size.size(); ++c) {
        if (x[c] != 0.0 || !(least[c] < 1.0) || least[c] <= 0.0) continue;
        size[c] = std::ldexp(1.0, std::ilogb(least[c]));
        changed = true;
    }
    return changed;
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
std::optional<double> Polisher::StepBeyondRounding(std::vector<double>& dx, std::size_t& worst, bool growingOnly) {
    if (!m_point.Factorise().ok()) return std::nullopt;
    NewtonSystem& system = m_point.system;
    const std::vector<double>& x = m_point.x;
    const std::vector<double>& values = m_point.values;
    const std::vector<double> terms = system.TermSizes();
    std::vector<double> size(x.size());
    std::vector<bool> judged(x.size(), false);
    for (std::size_t c = 0; c < x.size(); ++c) size[c] = std::fabs(x[c]);
    ForEachEntry(system.Entries(), [&](std::size_t r, std::size_t c, std::size_t k) {
        if (values[k] != 0.0) size[c] = std::max(size[c], terms[r] / std::fabs(values[k]));
        judged[c] = judged[c] || (!system.IsProcedureRow(r) && m_point.options.tolerance > kSeen * terms[r] &&
                                  std::fabs(m_point.r[r]) > kRoundingUlps * terms[r]);
    });
    // What an unknown takes on from the others of its rows: a trace's
    // flow of 7e-9 as F Z(i), with Z(i) a fraction of a sum of 1, moves
    // by the rounding of that sum times F, not of its own value.
    const std::vector<double> inherited = WeightedRowSums(system.Entries(), values, size, m_point.r.size());
    ForEachEntry(system.Entries(), [&](std::size_t r, std::size_t c, std::size_t k) {
        if (values[k] != 0.0) size[c] = std::max(size[c], inherited[r] / std::fabs(values[k]));
    });
    dx = RightHandSide(m_point.r);
    m_point.lu->Solve(dx);
    double largest = 0.0;
    worst = 0;
    for (std::size_t c = 0; c < dx.size(); ++c) {
        const double off = dx[c] == 0.0 ? 0.0 : std::fabs(dx[c]) / (kRoundingUlps * size[c]);
        const bool counted = judged[c] && !(growingOnly && std::fabs(x[c] + dx[c]) <= std::fabs(x[c]));
        if (counted && !(off <= largest)) largest = off, worst = c;
    }
    return largest;
}

// The largest change Newton's step from the point makes to an unknown
// above the tolerance, in units of its own value; nothing where the
// Jacobian does not factorise.
std::optional<double> Polisher::StepOffOwnValues(std::vector<double>& dx) {
    if (!m_point.FullStep(dx)) return std::nullopt;
    double largest = 0.0;
    for (std::size_t c = 0; c < dx.size(); ++c)
        if (std::fabs(m_point.x[c]) > m_point.options.tolerance)
            largest = std::max(largest, std::fabs(dx[c]) / std::fabs(m_point.x[c]));
    return largest;
}

// The tolerance is absolute, and a small present phase is met only to it
// where its fraction stands in rows of size 1: a liquid of 3.9e-6 beside
// free water, its phase-existence row met to 4.2e-11, had its fraction
// and composition 6.8e-7 of themselves off, and the same state with its
// sensor (met to 3.3e-13) or in Rigorous mode gave another answer in the
// seventh digit. Full steps from the point are taken while they keep the
// residuals met and shrink the largest change of an unknown for its own
// value, until that is within kBalancesHold; a step that does not shrink
// it is taken back. Traces at or below the tolerance are the polish's.
void Polisher::SettleOwnValues() {
    SolveResult& result = m_point.result;
    std::vector<double> dx;
    std::optional<double> off = StepOffOwnValues(dx);
    for (int step = 0; off && *off > kBalancesHold && step < kPolishSteps &&
                       result.iterations < m_point.options.maxIterations;
         ++step) {
        Trial t = m_bounds.TrialAt(1.0, dx);
        if (!t.evaluated || !m_point.system.At(t.x, [&] { return m_point.Met(t.r); })) break;
        Trial from{m_point.x, m_point.r, false, true, {}};
        m_point.TakeStep(std::move(t));
        const std::optional<double> next = StepOffOwnValues(dx);
        if (!next || !(*next < *off)) {
            m_point.MoveTo(std::move(from));
            --result.iterations;
            break;
        }
        off = next;
    }
    m_point.Measure();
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
// do not hold (a total of 1e-20 met at 0).
RunOutcome Polisher::Polish() {
    SolveResult& result = m_point.result;
    const std::vector<double> metX = m_point.x, metR = m_point.r;
    const int metAt = result.iterations;
    double last = std::numeric_limits<double>::infinity();
    std::vector<double> dx;
    std::size_t worst = 0;
    int stalls = 0;
    for (;;) {
        const std::optional<double> off = StepBeyondRounding(dx, worst);
        if (!off) {
            if (result.iterations == metAt) return {};
            break;
        }
        if (*off <= 1.0) return {};
        // A step that leaves the worst as far off may still settle the
        // next: a flow F ZN(i) whose abs(F) has no slope at F = 0 moves
        // only once F has.
        if ((!(*off < last) && ++stalls > kPolishStalls) || result.iterations >= m_point.options.maxIterations) break;
        last = *off;
        Trial t = m_bounds.TrialAt(1.0, dx);
        std::size_t at = 0;
        if (!t.evaluated || !(LargestAbs(t.r, at) <= m_point.options.tolerance)) break;
        m_point.TakeStep(std::move(t));
        m_point.Measure();
    }
    m_point.x = metX;
    m_point.r = metR;
    m_point.system.Set(m_point.x);
    result.iterations = metAt;
    m_point.Measure();
    const std::optional<double> off = StepBeyondRounding(dx, worst, true);
    if (!off || *off * kRoundingUlps <= kBalancesHold) return {};
    return m_point.MetBut(Outcome::BalancesDoNotHold,
                          "Newton's step from the point moves " + m_point.system.UnknownName(worst) + " by " +
                              Short(std::fabs(dx[worst])) + " from " + FormatReal(m_point.x[worst]) +
                              ", and full steps do not settle it: balances whose terms lie below the " +
                              "tolerance do not hold there");
}

// How far the rows the tolerance cannot judge are from their own scale
// (NewtonSystem::OwnScales, a procedure's row sized by its output and
// the routine's result) at the point `x` that gave residuals `r`, but
// those in `skipped`: the largest residual
// in units of kRoundingUlps of its row's terms, at row `worst`, and the
// largest residual of such rows beyond their scale. A trace's fraction
// left at 0 beside a ratio of 1e-300 (ZN(A) Σ ZR - ZR(A), off by all of
// its terms), or a K-value of 1e-12 whose routine gives 1.4e-15, meets
// the tolerance and is off its own equation. The terms are sized at `x`
// itself: sized where the system was last set (the point a trial stepped
// from), a trace's balance Z(A) - (VF Y(A) + LF X(A)) left at Z(A) = 1.5e-146
// by a step that took its fractions to 0 was judged beside the 3.6e-20 the
// rounding of Y(A) weighed before, and the trace stayed at 0.
Polisher::OwnScaleOff Polisher::OffOwnScale(const std::vector<double>& x, const std::vector<double>& r,
                                            const std::vector<bool>& skipped) const {
    const std::vector<double> scale = m_point.system.At(x, [&] { return OwnScales(x, r); });
    OwnScaleOff found;
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (skipped[i] || !(m_point.options.tolerance > kSeen * scale[i]) || r[i] == 0.0) continue;
        const double off = std::fabs(r[i]) / (kRoundingUlps * scale[i]);
        if (off > 1.0) found.residual = std::max(found.residual, std::fabs(r[i]));
        if (!(off <= found.off)) found.off = off, found.worst = i;
    }
    return found;
}

// Each row's own scale at `x` (NewtonSystem::OwnScales, the system set
// there); a procedure's row whose output is a fixed value (a lock at 0)
// at least what its inputs carry into it to first order, the sum of
// |derivative| x |value| over its entries (the Jacobian's at the point,
// the values `x`'s): a routine that answers a difference of terms of 1
// (an equilibrium row's X - K Y) rounds at those, whatever its output's
// size. Sized by the values of the point stepped from, a trace's
// equilibrium row whose output is a lock at 0 was sized by the trace's
// fractions there, 0, and judged off by all of its terms at the trace
// the step reached (1.2e-159 in a vapour).
// A row that defines an unknown, its output, is met to the rounding of
// that output and of the routine's result: the step sets the output to
// the result whatever the inputs carry. Sized by what they carry, the
// vapour's Y(CAT) of 3.1e-11 from a three-phase flash given P and VF,
// whose temperature moves by 5e7 K per unit of VF beside an absent
// vapour, was sized at 1e7 times itself and left 2.6e-9 of itself off.
// Every row at least what its unknowns carry below the normal range,
// where a double holds fewer digits: one that is 0 or subnormal moves
// only by steps of the smallest double (the smallest normal's rounding),
// times its derivative. Liquid 2's fraction of a heavy trace whose
// K-value there is 1.2e56 would be 1.3e-332, which rounds to 0; the
// row y = K2 x2 then reads y alone and cannot be met closer than
// 5.8e-268, and judged by its terms (a vapour's 1.6e-276) it was met by
// setting the vapour's fraction to 0, which threw its other row, y = K1
// x1, off by all of its terms.
std::vector<double> Polisher::OwnScales(const std::vector<double>& x, const std::vector<double>& r) const {
    NewtonSystem& system = m_point.system;
    std::vector<double> scale = system.OwnScales(r), size(x.size());
    if (m_point.values.size() != system.Entries().rowIndex.size()) return scale;
    for (std::size_t c = 0; c < x.size(); ++c) size[c] = std::fabs(x[c]);
    const std::vector<double> carried = WeightedRowSums(system.Entries(), m_point.values, size, r.size());
    const std::vector<double> belowNormal = WeightedRowSums(
        system.Entries(), m_point.values, std::vector<double>(x.size(), std::numeric_limits<double>::min()), r.size());
    std::vector<bool> definesAnUnknown(r.size(), false);
    ForEachEntry(system.Entries(), [&](std::size_t row, std::size_t c, std::size_t) {
        definesAnUnknown[row] = definesAnUnknown[row] || IsOutputOf(system, row, c);
    });
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (system.IsProcedureRow(i) && !definesAnUnknown[i]) scale[i] = std::max(scale[i], carried[i]);
        scale[i] = std::max(scale[i], belowNormal[i]);
    }
    return scale;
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
void Polisher::PolishOwnScales() {
    m_point.result.offOwnScale = false;
    m_point.result.heldByTheToleranceAlone.clear();
    std::string error;
    std::vector<double>& r = m_point.r;
    if (!m_point.Evaluate(error) || OffOwnScale(m_point.x, r, std::vector<bool>(r.size(), false)).off <= 1.0) return;
    std::vector<double> dx;
    for (int step = 0; m_point.FullStep(dx); ++step) {
        std::vector<double> rounding = OwnScales(m_point.x, r);
        for (double& v : rounding) v *= kRoundingUlps;
        const std::vector<bool> held = m_bounds.RowsHeldAtBounds(dx, rounding);
        const OwnScaleOff before = OffOwnScale(m_point.x, r, held);
        if (before.off <= 1.0 || step >= kPolishSteps || m_point.result.iterations >= m_point.options.maxIterations)
            break;
        // The full step, the traces settled row by row, the step at the
        // unknowns' own scale and the traces their rows hold at 0: the
        // nearest of those that come nearer.
        Trial t = m_bounds.TrialAt(1.0, dx);
        // And the step at their own scale with the traces its rows hold
        // at 0 set there: that step answers a trace of 2e-172 the feed
        // holds, and throws the fractions of components the feed has
        // none of about by 1e-15.
        Trial own = StepAtOwnScale(t.x);
        Trial ownZeroed = own.evaluated ? ZeroedTraces(own.x, own.r) : own;
        Trial ownOn = own;
        Trial settled = SettledTraces(std::vector<bool>(r.size(), false), dx);
        for (Trial other : {settled, std::move(own), ZeroedTraces(m_point.x, r), std::move(ownZeroed)})
            if (Nearer(other, held, before) && (!Nearer(t, held, before) || Nearest(other, t, held))) t = other;
        // Where none comes nearer, the traces settled row by row, followed
        // to where their steps meet the residuals again.
        if (!Nearer(t, held, before))
            t = Followed(std::move(settled), [&](const Trial& f) {
                return m_point.system.At(f.x, [&] { return m_point.Met(f.r); });
            });
        // Where they do not either, the step at the unknowns' own scale,
        // followed until a step comes nearer. That step sizes a trace's
        // fraction at 0 by its rows at the full step's point, where the
        // full step's rounding put it (6.9e-44 in a second liquid whose
        // K-value of 2.9e28 asks for 8.5e-235 beside a vapour's
        // 2.5e-206): it lands at 1.2e-215, its row off by all of its
        // terms, and the step from there, sized by the trace's own
        // values, settles it.
        if (!Nearer(t, held, before))
            t = Followed(std::move(ownOn), [&](const Trial& f) { return Nearer(f, held, before); });
        if (!Nearer(t, held, before)) break;
        m_point.TakeStep(std::move(t));
    }
    m_point.Measure();
    NameOffOwnScale(dx);
}

// The full step solved with each column at its unknown's own size, those
// at 0 sized by their rows: the coupled equilibrium and balance rows of a
// trace at 1e-200 answered to the trace's rounding, not to the rounding
// of the step's largest change (1e-37), which a bound then cut. Tried
// with no unknown at 0 too: a water trace of 1.2e-30 in liquid 1 beside
// its vapour's 1.8e-28 was left 2.4 percent off its equilibrium row, which
// reads every fraction of both phases.
Trial Polisher::StepAtOwnScale(const std::vector<double>& full) {
    std::vector<double> size = m_scale.UnknownSizes(true);
    std::vector<double> dx = RightHandSide(m_point.r);
    // A procedure's row sized by what its inputs carry at the full step's
    // point too: a trace's equilibrium row whose output is a lock at 0
    // has no other size there, and the trace's fraction at 0 in a second
    // liquid, sized at 1, took the rounding of the step's largest change
    // (-1e-41 for a vapour's 1.2e-159), which its bound cut to 0.
    m_scale.ZeroSizesFromScales(size, m_point.system.At(full, [&] { return OwnScales(full, m_point.r); }));
    if (!m_scale.Solve(dx, size).empty()) return Trial{m_point.x, m_point.r, false, false, {}};
    return m_bounds.TrialAt(1.0, dx);
}

// The trial `t` followed by steps at the unknowns' own scale from it,
// each sized where the one before went, at most kPolishSteps, until one
// is `done` (its residuals meet the tolerance again, for the traces
// settled row by row).
// A trace taken to the value its row gives can turn what an absent
// phase is made of (liquid 1 holding 1e-30 of water and 2e-7 of a trace
// the feed holds 1e-299 of: C22, normalised, until the trace is placed),
// and the properties evaluated at that composition normalised (its
// enthalpy, molar weight, the local model's fitted density) move by
// their whole size: rows of definitions that Newton's linear model at
// the point met could not foresee, and that the steps from the trial
// settle. Judged by its residuals alone the trial was refused, and the
// trace stayed where the damped steps left it.
Trial Polisher::Followed(Trial t, const std::function<bool(const Trial&)>& done) {
    Trial from{m_point.x, m_point.r, false, true, {}};
    // The Jacobian where the point stands, which the measures read.
    std::vector<double> values = m_point.values, valuesAt = m_point.valuesAt;
    for (int step = 0; step < kPolishSteps && t.evaluated; ++step) {
        if (done(t)) break;
        m_point.MoveTo(Trial(t));
        std::vector<double> dx;
        if (!m_point.FullStep(dx)) {
            t.evaluated = false;
            break;
        }
        std::vector<double> reached(m_point.x);
        for (std::size_t c = 0; c < reached.size(); ++c) reached[c] += dx[c];
        t = StepAtOwnScale(reached);
    }
    m_point.MoveTo(std::move(from));
    m_point.values = std::move(values);
    m_point.valuesAt = std::move(valuesAt);
    return t;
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
Trial Polisher::ZeroedTraces(const std::vector<double>& x, const std::vector<double>& r) {
    NewtonSystem& system = m_point.system;
    Trial t{x, r, false, false, {}};
    std::vector<bool> zeroed(x.size(), false);
    for (std::size_t c = 0; c < x.size(); ++c) {
        const Unknown& u = system.UnknownAt(c);
        zeroed[c] = x[c] != 0.0 && std::fabs(x[c]) <= m_point.options.tolerance && u.lower <= 0.0 && u.upper >= 0.0;
        if (zeroed[c]) t.x[c] = 0.0;
    }
    for (bool restored = true; restored;) {
        if (std::find(zeroed.begin(), zeroed.end(), true) == zeroed.end()) return Trial{x, r, false, false, {}};
        std::vector<double> scale;
        t.evaluated = system.At(t.x, [&] {
            if (!system.Residuals(t.r, t.error)) return false;
            scale = OwnScales(t.x, t.r);
            return true;
        });
        if (!t.evaluated) return t;
        std::vector<bool> off(t.r.size(), false);
        for (std::size_t row = 0; row < t.r.size(); ++row)
            off[row] = std::fabs(t.r[row]) > std::max(kRoundingUlps * scale[row], std::fabs(r[row]));
        // Each row off gives back the traces that weigh beyond its
        // rounding (an absent liquid's fractions of 1e-12 in its sum),
        // not those that weigh nothing there (the absent component's
        // own): all of its traces only where none does.
        std::vector<bool> weighs(t.r.size(), false), back(x.size(), false);
        ForEachEntry(system.Entries(), [&](std::size_t row, std::size_t c, std::size_t k) {
            const bool weighsHere =
                off[row] && zeroed[c] && std::fabs(m_point.values[k] * x[c]) > kRoundingUlps * scale[row];
            back[c] = back[c] || weighsHere;
            weighs[row] = weighs[row] || weighsHere;
        });
        ForEachEntry(system.Entries(), [&](std::size_t row, std::size_t c, std::size_t) {
            back[c] = back[c] || (off[row] && zeroed[c] && !weighs[row]);
        });
        restored = false;
        for (std::size_t c = 0; c < x.size(); ++c) {
            if (!back[c]) continue;
            zeroed[c] = false;
            t.x[c] = x[c];
            restored = true;
        }
    }
    return t;
}

bool Polisher::Nearest(const Trial& a, const Trial& b, const std::vector<bool>& held) const {
    const OwnScaleOff offA = OffOwnScale(a.x, a.r, held), offB = OffOwnScale(b.x, b.r, held);
    return offA.off < offB.off || (offA.off == offB.off && offA.residual < offB.residual);
}
bool Polisher::Nearer(const Trial& t, const std::vector<bool>& held, const OwnScaleOff& before) const {
    if (!t.evaluated) return false;
    return m_point.system.At(t.x, [&] { return m_point.Met(t.r); }) && OffOwnScale(t.x, t.r, held).Nearer(before);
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
Trial Polisher::SettledTraces(const std::vector<bool>& held, const std::vector<double>& dx) {
    NewtonSystem& system = m_point.system;
    Trial t{m_point.x, m_point.r, false, false, {}};
    std::vector<bool> taken(m_point.x.size(), false);
    for (int pass = 0; pass < kPolishSteps && (pass == 0 || t.evaluated); ++pass) {
        const std::vector<double> scale = system.At(t.x, [&] { return OwnScales(t.x, t.r); });
        std::vector<std::pair<std::size_t, std::size_t>> moved;  // (row, unknown)
        for (std::size_t row = 0; row < t.r.size(); ++row) {
            if (held[row] || !(m_point.options.tolerance > kSeen * scale[row]) ||
                !(std::fabs(t.r[row]) > kRoundingUlps * scale[row]))
                continue;
            const std::size_t c = MovedFurthest(row, scale[row], t.x, dx, taken);
            if (c == m_point.x.size()) continue;
            taken[c] = true;
            moved.emplace_back(row, c);
            t.x[c] = 0.0;
        }
        if (moved.empty()) break;
        std::vector<double> without;
        if (!(t.evaluated = system.At(t.x, [&] { return system.Residuals(without, t.error); }))) break;
        for (const auto& [row, c] : moved) t.x[c] = -without[row] / Slope(system, m_point.values, row, c);
        t.x = m_bounds.TowardBounds(std::move(t.x));
        t.evaluated = system.At(t.x, [&] { return system.Residuals(t.r, t.error); });
    }
    return t;
}

// The unknown of `row` not `taken` that dx moves furthest for its size
// (its value at `x` or, where larger, the row's scale over its
// derivative); Unknowns() where none moves.
std::size_t Polisher::MovedFurthest(std::size_t row, double scale, const std::vector<double>& x,
                                    const std::vector<double>& dx, const std::vector<bool>& taken) const {
    std::size_t found = m_point.x.size();
    double furthest = 0.0;
    for (std::size_t c : m_point.system.Structure().rows[row]) {
        const double slope = Slope(m_point.system, m_point.values, row, c);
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
void Polisher::NameOffOwnScale(const std::vector<double>& dx) {
    const std::vector<double>& r = m_point.r;
    const std::vector<double> scale = OwnScales(m_point.x, r);
    const std::vector<bool> none(r.size(), false);
    std::size_t named = 0;
    std::vector<bool> heldNamed(m_point.x.size(), false);
    std::vector<std::string>& warnings = m_point.result.warnings;
    if (dx.size() != m_point.x.size() || OffOwnScale(m_point.x, r, none).off <= 1.0) return;
    for (std::size_t row = 0; row < r.size(); ++row) {
        if (!(m_point.options.tolerance > kSeen * scale[row]) || !(std::fabs(r[row]) > kRoundingUlps * scale[row]))
            continue;
        // Every value a bound holds is named (a K-value at 1e-14 printed
        // for 1e-21 is no answer), the rows met only to the tolerance
        // at most kMostNames.
        const std::size_t held = HeldUnknown(row, dx, kRoundingUlps * scale[row]);
        if (held < m_point.x.size()) {
            if (!heldNamed[held]) warnings.push_back(HeldWarning(row, held, dx));
            heldNamed[held] = true;
            continue;
        }
        m_point.result.offOwnScale = true;
        const std::string off = "residual " + Residual(r[row]) + " beside terms of " + Short(scale[row]);
        if (std::fabs(r[row]) >= kNoDigit * scale[row] && m_point.result.heldByTheToleranceAlone.empty())
            m_point.result.heldByTheToleranceAlone =
                "equation " + m_point.system.RowLabel(row) + " holds none of its digits: " + off;
        if (named >= kMostNames) continue;
        warnings.push_back("equation " + m_point.system.RowLabel(row) + " is met only to the tolerance: " + off);
        ++named;
    }
}

// The unknown of `row` at a bound that dx pushes out, Unknowns() where
// none. A routine's row holds its own output first: an input at its
// bound (a liquid's trace at 0) is held in every row that reads it, and
// taken there it hid the output the row defines (K2(C59) at 1e-14 for
// 1.5e-37 went unsaid behind X2(C28), named once for each K2).
std::size_t Polisher::HeldUnknown(std::size_t row, const std::vector<double>& dx, double rounding) const {
    std::vector<std::size_t> columns = m_point.system.Structure().rows[row];
    std::stable_partition(columns.begin(), columns.end(),
                          [&](std::size_t c) { return IsOutputOf(m_point.system, row, c); });
    for (std::size_t c : columns)
        if (m_bounds.BoundHolds(row, c, dx[c], rounding)) return c;
    return m_point.x.size();
}

// The warning for unknown `c` of `row` held at a bound that dx pushes out.
std::string Polisher::HeldWarning(std::size_t row, std::size_t c, const std::vector<double>& dx) const {
    NewtonSystem& system = m_point.system;
    const double gives = IsOutputOf(system, row, c) ? RoutineGives(system, row, c) : m_point.x[c] + dx[c];
    return HeldByItsEquation(system, c, row, dx[c] > 0.0, gives);
}

}  // namespace solver::newton
