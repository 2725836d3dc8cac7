#include "host/solver/newton.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "host/drive/expression.h"
#include "host/solver/settled_rows.h"

namespace solver::newton {
using driver::FormatReal;

// One Newton step; empty when a step was taken. Where the damped step
// that reduces the norm is short, the full step is taken instead, on
// watch (Watched); a step that none reduces is a stall.
// A run at the unknowns' own scale whose scaled Jacobian has no pivot
// takes the step at the Jacobian's matched scaling, which sizes each
// column by the entries themselves: a column sized by a trace forms
// products that underflow (K-values of 1e-299 beside fractions of
// 1e-196), and a Rigorous three-phase stream at -231.8 C, the vapour and
// liquid 2 all but absent, took no step in that run while every other
// run threw liquid 2's traces by the rounding of the step over its
// K-values and failed where Local converged.
RunOutcome Newton::Step() {
    if (RunOutcome why = m_point.Factorise(); !why.ok()) return m_point.NotConverged(why.kind, why.cause);
    m_selfSettled = m_ownUnknownRows;
    AddDefiningRows(m_point.system, m_point.values, m_scaledEntries, m_selfSettled);
    std::vector<double> dx = RightHandSide(m_point.r);
    if (!m_rule.ownScale) m_point.lu->Solve(dx);
    else if (std::string why = m_ownScale.Solve(dx, OwnSizes()); !why.empty() && !m_point.MatchedStep(dx))
        return m_point.NotConverged(Outcome::Singular, why);
    bool smallThrowLeft = false;
    const std::vector<double> solved = m_rule.clearRounding ? dx : std::vector<double>{};
    const bool cleared = m_rule.clearRounding &&
                         ClearRounding(dx, m_point.x, m_rule.clearSmallThrows, &smallThrowLeft) &&
                         !OffZeroWhereConfirmed(dx, solved);
    if (cleared && m_marks) m_marks->cleared = true;
    if (smallThrowLeft && m_marks) m_marks->smallThrowLeft = true;
    m_pushedOut = !m_bounds.HeldAtBounds(dx).empty();
    Watch from{m_point.x, m_point.r, MeritHere(), kWatchedSteps};
    double alpha = 0.0;
    RunOutcome why = Damped(dx, from.merit, alpha);
    if (!why.ok() && cleared) why = AtOwnScaleWhereCleared(dx, alpha, std::move(why));
    if (!why.ok() || alpha < kShortStep) why = AtTheMatchedScaling(dx, from, alpha, std::move(why));
    if (why.ok() && !m_watch && alpha >= kShortStep) why = TradedBack(dx, from);
    else m_lastTrade.reset();
    if (!m_watch && m_mayRelax && why.ok() && alpha < kShortStep) {
        std::vector<double> damped = std::exchange(m_point.x, from.x);
        Trial full = m_bounds.TrialAt(1.0, dx);
        if (full.evaluated) {
            m_watch = std::move(from);
            m_point.MoveTo(std::move(full));
            m_watch->halvedAt = m_watch->merit.Norm(m_point.r);
            m_stalledAtBound = false;
            return {};
        }
        m_point.x = std::move(damped);
    }
    if (m_watch) why = Watched(std::move(why));
    m_mayRelax = true;
    return why;
}

// The sizes a step at the unknowns' own scale is solved at: each unknown's
// own, those at 0 sized by their rows where the rule says so. Sized at 1,
// liquid 2's fraction at 0 of a heavy component whose K2 is 4e51 took the
// rounding of the step's largest change, 7.7e-32 where its row asks for
// 7e-54; its row then read 3e20, and the steps threw it between 0 and such
// values until none reduced the residuals.
std::vector<double> Newton::OwnSizes() const { return OwnSizes(m_rule.zerosSizedByRows); }

std::vector<double> Newton::OwnSizes(bool zerosSizedByRows) const {
    std::vector<double> size = m_ownScale.UnknownSizes(true);
    if (zerosSizedByRows) m_ownScale.ZeroSizesFromRows(size, m_point.x);
    return size;
}

namespace {
// Whether `dx` moves the unknown `i` of `x` by more than twice its size.
bool Throws(const std::vector<double>& dx, const std::vector<double>& x, std::size_t i) {
    return std::fabs(dx[i]) > 2.0 * std::fabs(x[i]);
}
// Whether `plain` throws an unknown (Throws) that `matched` moves by at
// most its size; with no `matched`, whether it throws one at all.
bool ThrowsWhatTheOtherHolds(const std::vector<double>& plain, const std::vector<double>* matched,
                             const std::vector<double>& x) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (Throws(plain, x, i) && (!matched || std::fabs((*matched)[i]) <= std::fabs(x[i]))) return true;
    return false;
}
}  // namespace

// A short or refused step whose changes of traces the Jacobian's matched
// scaling does not make: the search again with the step solved there,
// kept where it goes further. The LU's threshold pivots on the unscaled
// values read the entries that tell an absent component's liquids apart
// (K-values of 1e-80 to 1e-250 in its rows y = K1 x1 and y = K2 x2) as
// nothing beside those of 1, and answered a direction those rows alone
// hold with the rounding of the others: a Local three-phase flash at
// -228 C threw liquid 2's fractions of 0 and 6e-278 to 1e-8, which every
// row of Newton's model took but the local density of liquid 2, refitted
// to the composition it is not given, and each step threw new ones.
// At the matched scaling those changes are 0 and the step Newton's.
RunOutcome Newton::AtTheMatchedScaling(std::vector<double>& dx, const Watch& from, double& alpha, RunOutcome plain) {
    if (!ThrowsWhatTheOtherHolds(dx, nullptr, from.x)) return plain;
    // What the plain search left, where the search again is not kept.
    std::vector<double> tookX = m_point.x, tookR = m_point.r;
    const bool stalledAtBound = m_stalledAtBound;
    const std::optional<RunMarks> marks = m_marks ? std::optional<RunMarks>(*m_marks) : std::nullopt;
    std::vector<double> matched;
    m_point.x = from.x;
    m_point.r = from.r;
    m_point.system.Set(m_point.x);
    double matchedAlpha = 0.0;
    if (m_point.MatchedStep(matched) && ThrowsWhatTheOtherHolds(dx, &matched, from.x)) {
        RunOutcome why = Damped(matched, from.merit, matchedAlpha);
        if (why.ok() && (!plain.ok() || matchedAlpha > alpha)) {
            dx = std::move(matched);
            alpha = matchedAlpha;
            m_pushedOut = !m_bounds.HeldAtBounds(dx).empty();
            return why;
        }
    }
    m_point.x = std::move(tookX);
    m_point.r = std::move(tookR);
    m_point.system.Set(m_point.x);
    m_stalledAtBound = stalledAtBound;
    if (marks) *m_marks = *marks;
    return plain;
}

// The changes the rounding rule cleared (ClearRounding) off unknowns at
// exactly 0, made again where they carry most of the residual of the worst
// row (to first order) and the step solved at their own scale, those at 0
// sized by their rows (OwnScale::ZeroSizesFromRows), gives each to within
// kConfirmedOffZero of itself: there the LU's answer is no rounding, which
// two solves of other pivots and scales would not share. Nearly pure water
// at -242.5 C in Local mode, liquid 1 empty, needed 4.1e-21 of water there,
// all of its equilibrium row's residual of 1 (a K-value of 2.4e20), and
// each step cleared it beside a phase factor's change of 0.04, which the
// fitted density kept up, until none reduced the residuals; the run
// without the rule diverged on that density. Made wherever confirmed, such
// changes went with a first step of a density's 1.5e20 that the rule had
// kept them out of, and lost states of pure water the rule converges.
// `solved` is the step before the rule; true where none stays cleared.
bool Newton::OffZeroWhereConfirmed(std::vector<double>& dx, const std::vector<double>& solved) {
    const std::vector<double>& x = m_point.x;
    std::size_t worst = 0;
    const double residual = LargestAbs(m_point.r, worst);
    double carried = 0.0;
    ForEachEntry(m_point.system.Entries(), [&](std::size_t r, std::size_t c, std::size_t k) {
        if (r == worst && x[c] == 0.0 && dx[c] != solved[c]) carried += m_point.values[k] * solved[c];
    });
    if (!(std::fabs(carried) >= 0.5 * residual)) return false;
    std::vector<double> own = RightHandSide(m_point.r);
    if (!m_ownScale.Solve(own, OwnSizes(true)).empty()) return false;
    for (std::size_t i = 0; i < dx.size(); ++i)
        if (x[i] == 0.0 && std::fabs(own[i] - solved[i]) <= kConfirmedOffZero * std::fabs(solved[i])) dx[i] = solved[i];
    return dx == solved;
}

// A step the rounding rule cleared (ClearRounding) that no halving takes:
// the step solved at the unknowns' own scale instead, taken where its
// residuals meet the tolerance (`dx` then becomes that step). The rule
// leaves a trace where it stands until the larger changes shrink; they
// shrink only to their own rounding, and a change below the rounding of
// those never moves: a Rigorous two-liquid stream of 50 components at
// 2132 C from the defaults stood with every row met but liquid 2's
// fraction of C24, 1.2e-35 where its row (a K-value of 1.4e32) asks for
// 3.0e-34, and each step cleared that change (2.9e-34, below the rounding
// of a flow of 2629 moved by 5e-15) until none reduced the residuals.
// Made as Newton gave it, the step threw the other traces the rule had
// cleared (a row to 6e34); at their own scale each moves by its own
// rounding and the residuals fall to 2e-15. The merit, weighing that row
// by 1 over its K-value, sees neither its 0.04 nor its fall: only the
// tolerance judges this step.
RunOutcome Newton::AtOwnScaleWhereCleared(std::vector<double>& dx, double& alpha, RunOutcome refused) {
    std::vector<double> own = RightHandSide(m_point.r);
    if (!m_ownScale.Solve(own, OwnSizes()).empty()) return refused;
    Trial t = m_bounds.TrialAt(1.0, own);
    std::size_t at = 0;
    if (!t.evaluated || !(LargestAbs(t.r, at) <= m_point.options.tolerance)) return refused;
    m_point.MoveTo(std::move(t));
    dx = std::move(own);
    alpha = 1.0;
    m_stalledAtBound = false;
    m_pushedOut = !m_bounds.HeldAtBounds(dx).empty();
    return {};
}

// The step dx halved until the norm falls; empty when one was taken.
RunOutcome Newton::Damped(const std::vector<double>& dx, const Merit& merit, double& alpha) {
    NewtonSystem& system = m_point.system;
    std::vector<double>& x = m_point.x;
    std::vector<double>& r = m_point.r;
    std::string failure;
    // The point before the step, kept only in the run that may judge a
    // short step again and go back to it.
    const std::vector<double> fromX = m_rule.rejudgeShortSteps ? x : std::vector<double>{};
    const std::vector<double> fromR = m_rule.rejudgeShortSteps ? r : std::vector<double>{};
    const bool reduced = Search(dx, failure, alpha, kMostHalvings, [&](const std::vector<double>& trialR, bool cut) {
        return Reduces(trialR, r, merit, cut);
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
    // its own, after the runs that take it as it is fail (the ladder):
    // judged so in every run, it moved the path of states that
    // converge as they are (an absent component beside an empty
    // second liquid).
    const std::vector<bool> settled = SelfSettledRows(system.Entries(), system.Equations(), &m_point.values);
    std::vector<bool> hidden(settled);
    bool anyHidden = false;
    for (std::size_t i = 0; i < hidden.size(); ++i) anyHidden |= hidden[i] = settled[i] && !m_selfSettled[i];
    if (reduced && !anyHidden) return {};
    if (reduced && !m_rule.rejudgeShortSteps) {
        if (m_marks) m_marks->shortStepTaken = true;
        return {};
    }
    // The short step stays taken, the model standing there, while the
    // halvings are judged again from the point before it.
    const double shortAlpha = alpha;
    std::vector<double> shortX, shortR;
    if (reduced) {  // a failed search leaves the point where it was
        shortX = std::exchange(x, fromX);
        shortR = std::exchange(r, fromR);
    }
    const double beforeUnsettled = merit.Norm(r, &settled);
    const double beforeShown = merit.Norm(r, &hidden);
    if (Search(dx, failure, alpha, reduced ? -std::ilogb(shortAlpha) - 1 : kMostHalvings,
               [&](const std::vector<double>& trialR, bool cut) {
                   return cut ? merit.Norm(trialR, &hidden) < beforeShown
                              : merit.Norm(trialR, &settled) < beforeUnsettled;
               }))
        return {};
    if (reduced) {
        x = std::move(shortX);
        r = std::move(shortR);
        alpha = shortAlpha;
        return {};
    }
    alpha = 0.0;
    return NoStepReduces(dx, failure);
}

RunOutcome Newton::NoStepReduces(const std::vector<double>& dx, const std::string& why) {
    const std::string held = m_bounds.HeldAtBounds(dx);
    m_stalledAtBound = !held.empty() || AnyBoundInTheWay(m_point.system, m_point.options.tolerance);
    RunOutcome failure = m_point.NotConverged(Outcome::NoStepReduces, "no damped Newton step reduces the residuals");
    Defer(failure, m_point.system, RunOutcome::Diagnosis::BoundsInTheWay, true);
    failure.cause += held + why;
    return failure;
}

// A step is taken where either measure of the merit falls (Reduces), and
// two points can each be taken from the other, one measure falling as the
// other rises: the steps then circle between them to the iteration limit,
// never making progress and never refused. Such a step back, taken the
// other way from the step before it and bringing both measures back to
// where the point stood before that step, to the last bit (both judged at
// this step's weights), is a stall. Only the return counts: a pair of
// steps that leaves one measure a little above where it stood may still
// go on to an answer (a three-phase flash of 10 components at 1530 C from
// the defaults, at the unknowns' own scale, converged two steps after
// such a pair). A three-phase flash of 37 components at 1733 C,
// eleven of its K2 values held at their ceiling 1e30, went so from the
// split in every try of its first two runs, 284 steps, before the run at
// the unknowns' own scale converged in 2.
RunOutcome Newton::TradedBack(const std::vector<double>& dx, const Watch& from) {
    const Merit& merit = from.merit;
    const auto norms = [&](const std::vector<double>& r) {
        return std::pair{merit.Norm(r), merit.Norm(r, nullptr, true)};
    };
    const auto [asIsFrom, beyondFrom] = norms(from.r);
    const auto [asIs, beyond] = norms(m_point.r);
    const bool asIsFell = asIs < asIsFrom;
    std::optional<Trade> last = std::exchange(m_lastTrade, std::nullopt);
    if (asIsFell == (beyond < beyondFrom)) return {};
    if (last && last->asIsFell != asIsFell) {
        const auto [asIsBefore, beyondBefore] = norms(last->r);
        if (asIs == asIsBefore && beyond == beyondBefore)
            return NoStepReduces(dx, ": each step returns to where the one before it began");
    }
    // Trades that never come back are a stall too once neither measure has
    // halved in kNoProgressSteps, where the merit (in the unknowns' units)
    // lies below the tolerance: the steps move the unknowns by less than the
    // solve tolerates, circling at the rounding of their large rows (a
    // two-liquid stream of 20 components at 577 C, its merit 5e-13, traded
    // for 223 steps in the runs before the one that answers in 2). Above
    // it, trades may be the way on: a three-phase flash of C26, C4, C39 and
    // C45 at -239.8 C and 179 bar, from the defaults, traded at a merit of
    // 7.5e-7 without halving and converges in 96.
    if (asIs < m_point.options.tolerance && m_progress.Standing())
        return NoStepReduces(dx, ": its steps trade one measure of the residuals for the other, and neither the "
                                 "largest residual nor their norm halved in the last " +
                                     std::to_string(kNoProgressSteps) + " steps");
    m_lastTrade = Trade{asIsFell, from.r};
    return {};
}

// Halves the step dx, at most `most` times, until a trial point within
// the bounds is taken by `taken` (residuals, whether a bound cut the
// step) and moves there; false when none is. `alpha` is the fraction of
// dx tried last.
template <class Taken>
bool Newton::Search(const std::vector<double>& dx, std::string& failure, double& alpha, int most, Taken taken) {
    for (int halving = 0; halving <= most; ++halving) {
        alpha = std::ldexp(1.0, -halving);
        Trial t = m_bounds.TrialAt(alpha, dx);
        if (!t.evaluated) {
            failure = "; last trial point: " + t.error;
            continue;
        }
        if (taken(t.r, t.cut)) {
            m_point.MoveTo(std::move(t));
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
RunOutcome Newton::Watched(RunOutcome why) {
    Watch& w = *m_watch;
    const bool better = why.ok() && Reduces(m_point.r, w.r, w.merit, false);
    if (better) {
        m_watch.reset();
        return {};
    }
    const bool halved = why.ok() && HalvedOnWatch(w);
    if (halved && m_rule.watchWhileHalving) return {};
    w.halved = w.halved || halved;
    if (why.ok() && --w.stepsLeft > 0) return {};
    if (w.halved && m_marks) m_marks->watchGivenUpHalving = true;
    // A push at a bound made on watch counts for the hand-over (HandOver):
    // steps that circle between a full step onto the bound, refused there
    // pushing out, and a damped step just inside it never stand on the
    // bound after the watch, and pure water far above its dew point at
    // 1.5e-5 bar so circled at 7.2e-7 from the defaults without handing
    // over to the steps that solve it within the bound tolerance. It counts
    // where the full step flung the residuals far out too: counted only
    // where that step came to rest beside the point, C35 and water given H
    // at 3.5 bar (full steps at 1e23 and more from points at 80) converged
    // in 123 at 200 iterations, but water, C54, C35 and C42 given H at
    // 5.1e-4 bar (full steps at 1e27 from points at 6e3) and four of 83
    // failing cold liquids with free water, each answered in 39 or 40, failed
    // at the default limit: the same fling, a hand-over each way.
    const bool pushedOutOnWatch = m_pushedOut;
    GiveUpWatch();
    RunOutcome step = Step();
    m_pushedOut = m_pushedOut || pushedOutOnWatch;
    return step;
}

// Whether the damped step just taken on watch halved the norm, at the
// watched point's weights, from where the watch last halved it.
bool Newton::HalvedOnWatch(Watch& w) const {
    const double norm = w.merit.Norm(m_point.r);
    if (!(norm < 0.5 * w.halvedAt)) return false;
    w.halvedAt = norm;
    return true;
}

void Newton::GiveUpWatch() {
    m_point.x = std::move(m_watch->x);
    m_point.r = std::move(m_watch->r);
    m_point.system.Set(m_point.x);
    m_watch.reset();
    m_mayRelax = false;
    m_stalledAtBound = false;
    m_point.Measure();
}

}  // namespace solver::newton
