#include "host/solver/newton.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "host/drive/expression.h"

namespace solver::newton {

using driver::FormatReal;

namespace {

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

}  // namespace

// The sparse LU answers the step to about the machine epsilon times its
// largest change, so a change below that which moves its unknown by more
// than twice its size is rounding that throws a trace about. An absent
// liquid's mole fraction of a heavy component at 1e-64 was so thrown to
// 1e-35, or across 0 onto its bound, and the equilibrium rows judging it
// relative to its size moved from 3e-10 to 1e-7. A change that takes a
// trace to 0 (a component the feed does not hold) stands: held at 1e-24,
// such traces left the Jacobian singular at the solution. Once the larger
// changes shrink, a cleared change rises above the rounding.
// A change below the rounding that moves its unknown by less than twice
// its size, yet by more than its own rounding and not halfway to 0, is a
// small throw: as wrong where it is rounding (at 2883 C a second liquid's
// fraction of 3.7e-42 moved by 42 % of itself beside changes of 1e-7, its
// equilibrium row, a K-value of 6e39, from rounding to 0.0093, which the
// damped search, weighing that row by 1 over its derivative, did not see),
// and yet a step's real change where it lies just below the rounding (a
// trace of 2e-14 moved by 3e-9 of itself, met the tolerance with it held).
// Small throws are cleared only `smallThrows`; else `smallThrowLeft` is
// set where one stands.
bool ClearRounding(std::vector<double>& dx, const std::vector<double>& x, bool smallThrows, bool* smallThrowLeft) {
    std::size_t at = 0;
    const double rounding = std::numeric_limits<double>::epsilon() * LargestAbs(dx, at);
    bool cleared = false;
    for (std::size_t i = 0; i < dx.size(); ++i) {
        const bool thrown = std::fabs(dx[i]) < rounding && std::fabs(dx[i]) > kRoundingUlps * std::fabs(x[i]) &&
                            std::fabs(x[i] + dx[i]) > 0.5 * std::fabs(x[i]);
        if (!thrown) continue;
        if (smallThrows || std::fabs(dx[i]) > 2.0 * std::fabs(x[i])) {
            dx[i] = 0.0;
            cleared = true;
        } else if (smallThrowLeft) {
            *smallThrowLeft = true;
        }
    }
    return cleared;
}

Newton::Newton(NewtonSystem& system, const SolveOptions& options, SolveResult& result, Steps steps)
    : m_point(system, options, result, steps.marks ? &steps.marks->steps : nullptr),
      m_bounds(m_point, steps.rule.bounded), m_ownScale(m_point), m_polisher(m_point, m_bounds, m_ownScale),
      m_regularity(m_point, m_ownScale, steps.rule.ownScale), m_rule(steps.rule), m_marks(steps.marks),
      m_patience(steps.patience) {}

RunOutcome Newton::Run() {
    NewtonSystem& system = m_point.system;
    // No unknown and (the system being square) no equation: solved as it stands.
    if (system.Unknowns() == 0) return {};
    if (!m_point.lu->Analyse(system.Entries()))
        return RunOutcome::Failed(Outcome::NotEvaluated, "sparse LU: " + m_point.lu->Error());
    m_ownUnknownRows = SelfSettledRows(system.Entries(), system.Equations());
    m_scaledEntries = system.ScaledEntries();
    m_point.x = m_bounds.Clamped(system.Values());
    system.Set(m_point.x);
    std::string error;
    if (!system.Residuals(m_point.r, error))
        return RunOutcome::Failed(Outcome::NotEvaluated, "cannot evaluate the starting point: " + error);
    return Ended(Iterate(0));
}

RunOutcome Newton::Resume() {
    m_handOvers.Resume();
    m_progressAt = m_point.result.iterations;
    m_stalledAtBound = false;
    m_point.system.Set(m_point.x);
    return Ended(Iterate(m_point.result.iterations));
}

RunOutcome Newton::GoOn(const Patience* patience) {
    m_patience = patience;
    m_point.system.Set(m_point.x);
    return Ended(Iterate(m_point.result.iterations));
}

RunOutcome Newton::Ended(RunOutcome outcome) const {
    outcome.heldAtBound = !outcome.ok() && m_stalledAtBound;
    return outcome;
}

RunOutcome Newton::Iterate(int first) {
    SolveResult& result = m_point.result;
    const SolveOptions& options = m_point.options;
    for (int iteration = first;; ++iteration) {
        result.iterations = iteration;
        m_point.Measure();
        if (result.residualNorm <= options.tolerance || AtRounding()) return Accept();
        m_progress.Note(iteration, result.residualNorm, MeritHere().Norm(m_point.r));
        if (iteration >= options.maxIterations) {
            if (m_watch) GiveUpWatch();
            // Steps that keep pushing an unknown out at its bound: the
            // solution may lie just beyond it (the solve without bounds
            // takes one within the bound tolerance).
            m_stalledAtBound = iteration > 0 && m_pushedOut;
            RunOutcome limited = m_point.NotConverged(Outcome::IterationLimit, "the iteration limit");
            limited.stillReducing = m_progress.StillReducing();
            return limited;
        }
        if (HandOver())
            return m_point.NotConverged(Outcome::StalledAtBound,
                                        "steps pushing an unknown out at its bound make no progress");
        if (GivesUp())
            return m_point.NotConverged(Outcome::OutOfPatience,
                                        m_rule.bounded
                                            ? "steps within the bounds, their hand-overs spent, make no progress"
                                            : "steps without the bounds make no progress");
        if (m_point.steps) ++*m_point.steps;
        // No step reduces residuals already at rounding: solved as far
        // as the arithmetic can tell.
        if (RunOutcome why = Step(); !why.ok())
            return why.kind == Outcome::NoStepReduces && ResidualsAtRounding() ? Accept() : why;
        if (options.onStep) options.onStep(iteration + 1, m_point.x);
    }
}

// Whether the bounded steps hand over to the steps without bounds: the
// last step pushed an unknown out at its bound, and the largest residual
// has not halved in kNoProgressSteps steps. A solution just beyond a bound
// (a phase's factor at 1 + 7.5e-7, within the bound tolerance), or one the
// bounds keep the steps circling around, is one the bounded steps would
// go on to the iteration limit for, which the steps without bounds
// share: handed over early, they have the iterations to reach it.
bool Newton::HandOver() {
    const SolveResult& result = m_point.result;
    if (result.iterations == 0 || result.residualNorm < 0.5 * m_progressNorm) {
        m_progressNorm = result.residualNorm;
        m_progressAt = result.iterations;
    }
    m_handOvers.Note(m_point.x, result.residualNorm);
    if (!m_handOvers.Due(m_rule.bounded && m_pushedOut && result.iterations - m_progressAt >= kNoProgressSteps))
        return false;
    m_stalledAtBound = true;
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
// (the patience ladder).
bool Newton::GivesUp() {
    if (!m_patience) return false;
    const int patience = !m_rule.bounded ? m_patience->unbounded : m_handOvers.May() ? 0 : m_patience->bounded;
    return patience > 0 && m_point.result.iterations - m_progressAt >= patience;
}

void Progress::Note(int iteration, double largest, double merit) {
    while (!m_path.empty() && m_path.back().iteration >= iteration) m_path.pop_back();
    m_path.push_back({iteration, largest, merit});
}

bool Progress::StillReducing() const {
    const std::size_t steps = m_path.empty() ? 0 : m_path.size() - 1;
    // Steps that moved nothing since a halving: pure water on the
    // free-water road at -225 C and 1e-5 bar from the defaults halved its
    // largest residual to 7.5e-7 at iteration 45 and stood there, merit and
    // all, to the limit of 50; at 200 no step reduced it.
    if (steps >= kStillSteps && StoodStill(kStillSteps, true)) return false;
    if (Halved(&Point::largest)) return true;
    // A path younger than the measure's reach: its first step aside (from
    // the defaults, A, B and C at 80 C climbed to a largest residual of
    // 2e7, then fell to 2e5 and 2024, and converged in 10).
    if (steps < kNoProgressSteps) return steps >= 3 && Falling(&Point::largest, steps - 1);
    return steps >= 2 * kNoProgressSteps && !StoodStill(kNoProgressSteps, false) && Halved(&Point::merit) &&
           Falling(&Point::merit, kNoProgressSteps);
}

// Whether the last `steps` steps left the largest residual (and with
// `meritToo` the merit) within kStill of where they ended: a row the steps
// do not move, whatever the merit does. Pure C39 on the three-phase flash
// at -243.7 C from the defaults left 'Required_VF' at 7.498e-7, its phase
// factors held at their bounds, the same residual at limits of 50 and 60;
// at 80 no step reduced it.
bool Progress::StoodStill(std::size_t steps, bool meritToo) const {
    constexpr double kStill = 1e-3;
    const Point& last = m_path.back();
    const auto near = [&](double a, double b) { return std::fabs(a - b) <= kStill * std::fabs(b); };
    for (std::size_t i = m_path.size() - steps - 1; i < m_path.size(); ++i)
        if (!near(m_path[i].largest, last.largest) || (meritToo && !near(m_path[i].merit, last.merit))) return false;
    return true;
}

bool Progress::Standing() const {
    return !m_path.empty() && m_path.back().iteration - m_path.front().iteration >= kNoProgressSteps &&
           !Halved(&Point::largest) && !Halved(&Point::merit);
}

// Whether the measure halved within the last kNoProgressSteps steps: fell
// below half its value where it last did so, the path's start the first,
// which is no halving itself.
bool Progress::Halved(double Point::*measure) const {
    std::size_t at = 0;
    for (std::size_t i = 1; i < m_path.size(); ++i)
        if (m_path[i].*measure < 0.5 * m_path[at].*measure) at = i;
    return at > 0 && m_path.back().iteration - m_path[at].iteration < kNoProgressSteps;
}

// Whether the measure fell at each of the last `steps` steps, and by half
// over them: one that crawls, or creeps back down to where it had been, is
// no progress. The merit is so judged past the path's first
// kNoProgressSteps, whose fall corrects where it began: a hand-over's steps
// without bounds given the 9 iterations left, on a one-phase state with no
// answer, took it from 129 to 5e-6, the largest residual at 126.
bool Progress::Falling(double Point::*measure, std::size_t steps) const {
    const std::size_t from = m_path.size() - steps - 1;
    for (std::size_t i = from + 1; i < m_path.size(); ++i)
        if (!(m_path[i].*measure < m_path[i - 1].*measure)) return false;
    return m_path.back().*measure < 0.5 * m_path[from].*measure;
}

// Whether the point is a solution to rounding: every residual above the
// tolerance is within its equation's rounding (ResidualsAtRounding), and
// Newton's step from it moves no unknown by more than kRoundingUlps of
// its size, or moves those it does so move no row beyond the rounding of
// its terms (MovesNoRowBeyondRounding), so that no step can reduce the
// residuals further. The tolerance is absolute, and an equation over
// flows of 1e5 kmol/hr cannot be met closer than its rounding, which lies
// above it; at the usual scales the rounding lies far below it and the
// tolerance alone judges. A residual that merely shrinks toward a state no
// finite point reaches (a vapour fraction's equation as the phase
// vanishes) comes with a step that is not small: not converged.
bool Newton::AtRounding() {
    if (!ResidualsAtRounding() || !m_point.Factorise().ok()) return false;
    std::vector<double> dx(m_point.r);
    m_point.lu->Solve(dx);
    for (std::size_t c = 0; c < dx.size(); ++c)
        if (std::fabs(dx[c]) <= kRoundingUlps * std::max(std::fabs(m_point.x[c]), m_point.options.tolerance)) dx[c] = 0.0;
    return MovesNoRowBeyondRounding(dx);
}

// Whether the changes `dx` together move no row by more than the rounding
// of its terms (Point::Rounding): a change no row can tell from rounding
// is one no step can make. Judged by the unknown's size alone, liquid 1's
// phase factor of 4.4e-7 moved by 5.6e-17 (1.3e-10 of itself, Newton's
// answer to rows met to an epsilon) beside a water K-value of 4.5e12 whose
// row rounds at 0.06: each step circled at rounding to the iteration limit.
bool Newton::MovesNoRowBeyondRounding(const std::vector<double>& dx) const {
    std::vector<double> moved(m_point.r.size(), 0.0);
    ForEachEntry(m_point.system.Entries(), [&](std::size_t row, std::size_t c, std::size_t k) {
        moved[row] += std::fabs(m_point.values[k] * dx[c]);
    });
    const std::vector<double> rounding = m_point.Rounding(m_point.r);
    for (std::size_t i = 0; i < moved.size(); ++i)
        if (!(moved[i] <= rounding[i])) return false;
    return true;
}

// Whether every residual is within the tolerance or kRoundingUlps of the
// size of its equation's terms at the point, fixed values among them. A
// procedure's row is sized by its output (Point::Met): the routine's own
// terms the solver does not see.
bool Newton::ResidualsAtRounding() const {
    std::size_t at = 0;
    const double most = std::max(kMostRounding, 2.0 * kRoundingUlps * LargestAbs(m_point.x, at));
    return m_point.result.residualNorm <= most && m_point.Met(m_point.r);
}

// The residuals meet the tolerance: a solution where the Jacobian is
// regular, once polished (Polisher).
RunOutcome Newton::Accept() {
    m_polisher.SettleOwnValues();
    if (RunOutcome unsettled = m_polisher.Polish(); !unsettled.ok()) return unsettled;
    m_polisher.PolishOwnScales();
    RunOutcome why = m_point.Factorise();
    if (const double rcond = why.ok() ? m_regularity.ReciprocalCondition() : 1.0; rcond < kSingularCondition)
        why = RunOutcome::Failed(Outcome::Singular, "singular Jacobian: reciprocal condition estimate " + FormatReal(rcond));
    if (why.ok()) return {};
    return m_point.MetBut(why.kind, "the point is no regular solution (" + why.cause +
                                        "): the equations do not determine the unknowns there");
}

// Each equation's weight in the merit of a step: 1 over its largest
// derivative at the current point, so that every equation counts in the
// units of its unknowns. Unweighted, an equation of flows in kg/hr
// outweighs a balance of fractions by its scale, and a step that brings
// the fractions on while the flows lag is refused (the three-phase
// stream stalled so from its default start).
// A residual within kRoundingUlps of its row's terms at the current point
// counts for nothing: no step reduces rounding, and counted, it decided
// the search. The free water's distribution KLW of 1e22, its row met to
// 1 to 100 epsilons, outweighed the free water's equilibrium row left at
// 1.5e-10 above the tolerance (its weight 1e-22, KLW its largest
// derivative): every step was refused, and the Local liquid with free
// water at -244.7 C with its sensor failed where Rigorous converged.
Newton::Merit Newton::MeritHere() const {
    return {newton::RowWeights(m_point.system.Entries(), m_point.values, m_point.r.size()), m_point.Rounding(m_point.r)};
}

double Newton::Merit::Norm(const std::vector<double>& r, const std::vector<bool>* skipped, bool beyondRounding) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (skipped && (*skipped)[i]) continue;
        const double off = std::max(0.0, std::fabs(r[i]) - (beyondRounding ? rounding[i] : 0.0)) * weight[i];
        sum += off * off;
    }
    return std::sqrt(sum);
}

// A trial point is taken when it reduces the weighted norm of all rows
// or, where no bound cut the step short, that of the rows no unknown of
// their own settles (SelfSettledRows). A step that brings a phase factor
// on while a row that only computes VFR from the factors lags (their
// product is what Newton's linear model misses) is so taken, where the
// norm of all rows refused it. A step cut at a bound leaves the other
// unknowns' changes made for a move that did not happen: the norm of all
// rows judges it.
// Either measure of the merit reduced takes it: the residuals as they are,
// or those beyond their rounding (Merit::Norm).
bool Newton::Reduces(const std::vector<double>& r, const std::vector<double>& from, const Merit& merit,
                     bool cut) const {
    const auto reduced = [&](bool beyondRounding) {
        if (merit.Norm(r, nullptr, beyondRounding) < merit.Norm(from, nullptr, beyondRounding)) return true;
        return !cut && merit.Norm(r, &m_selfSettled, beyondRounding) < merit.Norm(from, &m_selfSettled, beyondRounding);
    };
    return reduced(false) || reduced(true);
}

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
    if (m_progress.Standing())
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
    // over to the steps that solve it within the bound tolerance.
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
