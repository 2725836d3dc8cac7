#include "host/solver/newton.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "host/drive/expression.h"
#include "host/solver/kept.h"
#include "host/solver/settled_rows.h"

namespace solver::newton {

using driver::FormatReal;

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
      m_patience(steps.patience), m_budget(steps.budget),
      m_withinBudget(steps.withinBudget) {}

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
        if (m_budget && !m_budget->Take(m_point.x, m_withinBudget))
            return m_point.NotConverged(Outcome::IterationLimit, "the work allowed after the first run's failure");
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
    if (result.residualNorm < (1.0 - kNewLow) * m_lowNorm) {
        m_lowNorm = result.residualNorm;
        m_lowAt = result.iterations;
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
    const int patience = PatienceNow();
    if (patience == 0) return false;
    const int iterations = m_point.result.iterations;
    if (CreepCounts() && iterations - m_progressAt < kCreepReach * patience)
        return iterations - std::max(m_progressAt, m_lowAt) >= patience;
    return iterations - m_progressAt >= patience;
}

// The patience of the steps as they stand (0: none, to the iteration
// limit): the steps without bounds', or the bounded steps' once their
// hand-overs are spent.
int Newton::PatienceNow() const {
    if (!m_patience) return 0;
    return !m_rule.bounded ? m_patience->unbounded : m_handOvers.May() ? 0 : m_patience->bounded;
}

// Whether a new low of the largest residual counts as progress
// (Patience::creepCounts): for bounded steps alone.
bool Newton::CreepCounts() const { return m_rule.bounded && m_patience && m_patience->creepCounts; }

bool WorkBudget::Take(const std::vector<double>& x, bool within) {
    const std::size_t key = KeyOfBits(x);
    if (m_seen.count(key)) return true;
    if (within && Spent()) return false;
    m_seen.insert(key);
    ++(within && m_limited ? m_spent : m_own);
    return true;
}

void WorkBudget::Limit(double share, int least) {
    m_limited = true;
    m_most = std::max(least, static_cast<int>(share * m_own));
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

}  // namespace solver::newton
