#include "host/solver/bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/drive/expression.h"
#include "host/solver/bound_slack.h"
#include "host/solver/newton.h"
#include "host/solver/overspec.h"

namespace solver::newton {

using driver::FormatReal;
using driver::InUnit;

std::vector<double> Bounds::Clamped(std::vector<double> x) const {
    for (std::size_t i = 0; m_bounded && i < x.size(); ++i) {
        const Unknown& u = m_point.system.UnknownAt(i);
        if (u.lower <= u.upper) x[i] = std::clamp(x[i], u.lower, u.upper);
    }
    return x;
}

// An unknown whose step would cross a bound goes only part of the way
// there from where it stands, so no unknown lands on a bound that its step
// merely overshoots (a density's bound of 1e-30 would leave the Jacobian
// all but singular). Within rounding of the bound it takes the bound, so an
// unknown that steps keep pushing out comes to rest there.
std::vector<double> Bounds::TowardBounds(std::vector<double> x) const {
    constexpr double kFraction = 0.99, kAtBound = 1e-12;
    auto toward = [&](double from, double bound) {
        const double to = from + kFraction * (bound - from);
        return std::fabs(to - bound) <= kAtBound * std::max(1.0, std::fabs(bound)) ? bound : to;
    };
    for (std::size_t i = 0; m_bounded && i < x.size(); ++i) {
        const Unknown& u = m_point.system.UnknownAt(i);
        if (u.lower > u.upper) continue;
        if (x[i] < u.lower) x[i] = toward(m_point.x[i], u.lower);
        if (x[i] > u.upper) x[i] = toward(m_point.x[i], u.upper);
    }
    return x;
}

namespace {

// Whether the bounds held an unknown back from where the step wanted it
// by more than the bound tolerance's share of the step: 1e-6 of the value
// where it is larger than 1, else 1e-6 (a step's cut, judged in its own
// absolute terms, not a verdict on an answer). A step that wants an unknown
// beyond a bound by less (a one-component phase's mole fraction at
// 1 + 5e-7, where the phase-existence forms put it) makes the move it was
// made for: the rest of the step is judged as an uncut one.
bool CutShort(const std::vector<double>& taken, const std::vector<double>& wanted) {
    for (std::size_t i = 0; i < taken.size(); ++i)
        if (std::fabs(taken[i] - wanted[i]) > kBoundTolerance * std::max(1.0, std::fabs(taken[i]))) return true;
    return false;
}

}  // namespace

Trial Bounds::TrialAt(double alpha, const std::vector<double>& dx) const {
    Trial t{m_point.x, {}, false, false, {}};
    for (std::size_t i = 0; i < t.x.size(); ++i) t.x[i] += alpha * dx[i];
    const std::vector<double> wanted = t.x;
    t.x = TowardBounds(std::move(t.x));
    t.cut = CutShort(t.x, wanted);
    t.evaluated = m_point.system.At(t.x, [&] { return m_point.system.Residuals(t.r, t.error); });
    return t;
}

std::string Bounds::HeldAtBounds(const std::vector<double>& dx) const {
    NewtonSystem& system = m_point.system;
    std::string held;
    for (std::size_t i = 0; i < m_point.x.size(); ++i) {
        const Unknown& u = system.UnknownAt(i);
        const bool upper = m_point.x[i] >= u.upper && dx[i] > 0.0, lower = m_point.x[i] <= u.lower && dx[i] < 0.0;
        if (!upper && !lower) continue;
        held += (held.empty() ? "; held at a bound: " : ", ") + system.UnknownName(i) +
                (upper ? " (upper " : " (lower ") + InUnit(FormatReal(upper ? u.upper : u.lower), *u.var) + ")";
    }
    return held;
}

bool Bounds::PushedOut(std::size_t c, double change) const {
    const Unknown& u = m_point.system.UnknownAt(c);
    return m_bounded && ((m_point.x[c] >= u.upper && change > 0.0) || (m_point.x[c] <= u.lower && change < 0.0));
}

// c at its bound, the step pushing it out, and the row solved for c alone
// (the others where they stand) beyond that bound too. A step's push alone
// is no verdict: the rounding of a coupled step throws a trace's vapour
// fraction at 0 to -1e-37 where its equilibrium row asks for 2e-199, and
// the rows so held were left off their own scale. An unknown the row does
// not move by (a derivative of 0) holds nothing there: the absent L2J's
// fraction at 0 in a routine's equilibrium row of C24 that reads every
// fraction of the liquid but differentiates its own, which left C24's
// fraction of 1.1e-31 off its row by 1.6 %. Nor does one whose change the
// bound cuts weighs nothing in the row (at most its `rounding`): the
// standard-volume row of a trace reads every component's mole fraction,
// and an absent component's at 0, thrown out by the step's rounding
// (-1.8e-31), would meet it alone at -8; so held, the trace's row was left
// out of the polish with its mole fraction at 0 where it asked 1.2e-146.
bool Bounds::BoundHolds(std::size_t row, std::size_t c, double change, double rounding) const {
    if (!PushedOut(c, change)) return false;
    const double slope = Slope(m_point.system, m_point.values, row, c);
    if (slope == 0.0) return false;
    if (!std::isfinite(slope)) return true;
    if (!(std::fabs(slope * change) > rounding)) return false;
    const Unknown& u = m_point.system.UnknownAt(c);
    const double alone = m_point.x[c] - m_point.r[row] / slope;
    return change > 0.0 ? alone > u.upper : alone < u.lower;
}

// A K-value at its lower bound 1e-14 whose routine gives 1e-30: no step
// within the bounds meets its row.
std::vector<bool> Bounds::RowsHeldAtBounds(const std::vector<double>& dx, const std::vector<double>& rounding) const {
    std::vector<bool> held(m_point.r.size(), false);
    ForEachEntry(m_point.system.Entries(), [&](std::size_t r, std::size_t c, std::size_t) {
        held[r] = held[r] || BoundHolds(r, c, dx[c], rounding[r]);
    });
    return held;
}

void HandOvers::Note(const std::vector<double>& x, double norm) {
    if (m_best.empty() || norm < m_bestNorm) {
        m_best = x;
        m_bestNorm = norm;
    }
}

bool HandOvers::Due(bool stalled) {
    if (!stalled || !m_may) return false;
    m_handedOver = true;
    ++m_count;
    return true;
}

void HandOvers::Resume() {
    m_handedOver = false;
    m_may = m_count < kMostHandOvers;
}

}  // namespace solver::newton
