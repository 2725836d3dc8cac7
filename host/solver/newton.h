// Newton's iteration over a system: the steps, the damped search that
// judges them, the full step taken on watch, and how long a run goes on
// without progress. The bounds (bounds.h), the polish at the unknowns' own
// scale (own_scale.h), the verdict on the Jacobian (regularity.h) and what a
// failure names (diagnosis.h) each keep to their own file; the ladder of
// runs (ladder.h) chooses how each run takes its steps.
#pragma once
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/solver/bounds.h"
#include "host/solver/diagnosis.h"
#include "host/solver/own_scale.h"
#include "host/solver/point.h"
#include "host/solver/regularity.h"

namespace solver::newton {

// Steps without the largest residual halving that count as no progress.
constexpr int kNoProgressSteps = 8;
// By how much of itself a largest residual falls below its lowest before
// to make a new low (Patience::creepCounts).
constexpr double kNewLow = 1e-3;
// How far past the last halving of the largest residual its new lows
// count as progress, in the steps' patience (Patience::creepCounts).
constexpr int kCreepReach = 2;
// Steps that move neither the largest residual nor the merit that count
// as standing still, however they came there (Progress::StoodStill).
constexpr int kStillSteps = 4;

// How the residuals fell along a path of steps, judged where the iteration
// limit stops it: more iterations may reach an answer where the largest
// residual halved within the last kNoProgressSteps steps; on a path
// younger than that, where it fell at each step after the first, and by
// half; or where the weighted norm the damped steps reduce (Newton's
// merit) halved and fell steadily (Falling), the largest residual not
// standing still; never where the last steps moved neither measure
// (StoodStill). The liquid with free water
// of 8 components at -225 C and 0.024 bar, on its enthalpy from the
// defaults, converged in 71 with a K-value's row climbing to 1e10 over
// steps whose merit fell by 9% each. A halving counts against the path as
// a whole, a hand-over's resumption within it: neither a path's youth nor
// a resumption is progress. Where a one-phase state had no
// answer, bounded steps resumed after each hand-over crept down to where
// they had been and circled, and a hand-over's steps without bounds given
// the 4 iterations left took the merit from 14 to 1e-7 beside a largest
// residual of 14.25.
class Progress {
public:
    // The measures where the steps stand at `iteration`; a point at or
    // before the last noted (a resumption, a try going on from a hand-over
    // made before) takes its place on the path.
    void Note(int iteration, double largest, double merit);
    bool StillReducing() const;
    // Whether neither the largest residual nor the merit halved within the
    // last kNoProgressSteps steps of a path at least that long.
    bool Standing() const;

private:
    struct Point {
        int iteration;
        double largest, merit;
    };
    bool Halved(double Point::*measure) const;
    bool Falling(double Point::*measure, std::size_t steps) const;
    bool StoodStill(std::size_t steps, bool meritToo) const;

    std::vector<Point> m_path;
};

// How a run takes its steps. A run of the ladder names only what it
// changes: `StepRule{.ownScale = true}`.
struct StepRule {
    // Whether trial points are kept within the unknowns' bounds.
    bool bounded = true;
    // Whether a step's changes below its rounding are cleared (ClearRounding).
    bool clearRounding = true;
    // Whether the rounding rule clears small throws too (ClearRounding).
    bool clearSmallThrows = false;
    // Whether each step is solved with every unknown at its own scale
    // (OwnScale::Solve).
    bool ownScale = false;
    // Whether, at the unknowns' own scale, an unknown at 0 is sized by what
    // its rows ask of it (OwnScale::ZeroSizesFromRows), as the polish sizes
    // it, in place of 1.
    bool zerosSizedByRows = false;
    // Whether a short damped step is judged again without the rows the
    // Jacobian's values settle (Newton::Damped).
    bool rejudgeShortSteps = false;
    // Whether a full step taken on watch goes on while its damped steps
    // halve the merit (Newton::Watched), those steps not counted.
    bool watchWhileHalving = false;
};

// What a run's steps did that decides which run comes next.
struct RunMarks {
    // The rounding rule cleared a change: a run where it cleared none is
    // the run without it, step for step.
    bool cleared = false;
    // The rounding rule left a small throw standing: a run clearing small
    // throws too is, where it left none, this run step for step.
    bool smallThrowLeft = false;
    // A short damped step was taken that judging it again might have
    // lengthened.
    bool shortStepTaken = false;
    // A watch was given up after one of its damped steps halved the merit:
    // a run that goes on while they halve would have kept it.
    bool watchGivenUpHalving = false;
    // Every step tried, on any path (SolveResult::steps).
    int steps = 0;
};

// How long a run's steps go on without progress before they give up
// (Newton::GivesUp), in steps without the largest residual halving: the
// steps without bounds handed over from bounded steps, and the bounded
// steps once their hand-overs are spent; 0 for to the iteration limit.
// With `creepCounts`, a new low of the bounded steps' largest residual
// (below its lowest before by kNewLow of itself) counts as progress too,
// up to kCreepReach patiences past the last halving: steps that creep go
// on a while, not to the limit. C49 and water given H at 0.034 bar, its
// largest residual falling by a hundredth in 1,800 steps, crept to every
// limit (2000 iterations, 8 s at a limit of 10000); it now gives up after
// 289, where steps that came out of a creep to their answer (water, C37 and
// C22 given H at 19.1 bar, in 190) still do. The steps without bounds keep
// to halving, so that a hand-over made again at the same patience takes
// the same steps.
struct Patience {
    int unbounded = 0, bounded = 0;
    bool creepCounts = false;
};

// Whether a run has made its solve holding values a bound holds beyond the
// bound tolerance at their bounds (held_values.cpp, HoldBeyond), for each ground
// it holds them on: the values the equations give where the bounded steps
// stalled, or those of a solution the steps without the bounds reached.
struct HoldsMade {
    bool atStall = false, atSolution = false;
    bool operator==(const HoldsMade&) const = default;
};

// The work a solve's climb may add where its first run failed: the steps
// from points no run of the climb stood at before, made by the tries to
// the limit of the runs after the first, the runs in stages and the steps
// going on, together at most a share of the first run's own. The ladder's
// runs in their tries bounded by their own progress are as they were: a
// run after the first takes the first run's steps over, point for point,
// up to where its rule first changes one, and those steps are answered by
// the passes and factorisations kept (NewtonSystem::Remembering), so only
// a step from a new point costs a pass of the model. Each of the others
// was allowed what the iteration limit left it, and a failure cost more the
// higher the limit.
class WorkBudget {
public:
    // Notes a step from `x`; false where `x` is a new point, the work
    // allowed is spent and the steps are `within` it (nothing then noted).
    bool Take(const std::vector<double>& x, bool within);
    // From here on the steps within it take at most `share` times the new
    // points the steps took so far, and at least `least`.
    void Limit(double share, int least);
    bool Spent() const { return m_limited && m_spent >= m_most; }

private:
    std::unordered_set<std::size_t> m_seen;
    int m_own = 0, m_spent = 0, m_most = 0;
    bool m_limited = false;
};

// A run of Newton steps: how it takes them, where it records what they
// did, and its patience (none: to the iteration limit).
struct Steps {
    StepRule rule;
    RunMarks* marks = nullptr;
    const Patience* patience = nullptr;
    // The climb's work after its first run failed (null: none noted), and
    // whether these steps count against it and end where it is spent: the
    // ladder's runs in their tries bounded by their own progress only note
    // their points (a step within it from one of them costs nothing).
    WorkBudget* budget = nullptr;
    bool withinBudget = true;
    // The run's solves holding values at their bounds: one on each ground a
    // run, none within one (null).
    HoldsMade* holdsMade = nullptr;
    // The hand-overs the run made, kept across its tries (bounds.h); null
    // within the held values' solve, whose paths keep their own.
    HandOversMade* handOvers = nullptr;
};

// Clears each change of a Newton step that is smaller than the rounding of
// the step as a whole and yet moves its unknown by more than twice its
// size; with `smallThrows`, by more than its own rounding too, other than
// one that takes it at least halfway to 0 (else `smallThrowLeft`, where
// given, is set where such a change stands). True when it cleared one.
bool ClearRounding(std::vector<double>& dx, const std::vector<double>& x, bool smallThrows = false,
                   bool* smallThrowLeft = nullptr);

// Newton iterations from the unknowns' current values.
class Newton {
public:
    Newton(NewtonSystem& system, const SolveOptions& options, SolveResult& result, Steps steps = {});

    // Converged when the residuals meet the tolerance at a regular point;
    // else the failure, `heldAtBound` where a bound held the last step back.
    RunOutcome Run();

    // The unknowns held at a bound where the steps stand (diagnosis.h).
    std::vector<HeldValue> HeldHere() {
        return newton::HeldHere(m_point, m_bounds, m_ownScale, m_rule.ownScale, m_rule.clearRounding);
    }

    // True when the bounded steps stopped to hand over to the steps without
    // bounds, so that the path they were on can go on (Resume).
    bool HandedOver() const { return m_handOvers.HandedOver(); }
    // Where the steps without bounds take over (HandOvers::From).
    const std::vector<double>& HandOverPoint() const { return m_handOvers.From(m_point.x); }

    // The bounded steps go on from where they handed over, as if they had
    // not: the path a hand-over cut short is its fallback. The iterations
    // are counted on from there, and the steps hand over again after
    // another kNoProgressSteps without progress, up to
    // HandOvers::kMostHandOvers times.
    RunOutcome Resume();

    // The steps go on from where their patience ended them, with
    // `patience`, more than they had: the steps they would have taken with
    // it from the start.
    RunOutcome GoOn(const Patience* patience);

private:
    RunOutcome Ended(RunOutcome outcome) const;
    RunOutcome Iterate(int first);
    bool HandOver();
    int PatienceNow() const;
    bool CreepCounts() const;
    bool GivesUp();
    bool AtRounding();
    bool MovesNoRowBeyondRounding(const std::vector<double>& dx) const;
    bool ResidualsAtRounding() const;
    RunOutcome Accept();
    // What a step's merit weighs each row by, and the rounding of each
    // row's terms, which it does not count (MeritHere).
    struct Merit {
        std::vector<double> weight, rounding;
        // The Euclidean norm of the residuals (those beyond their rounding
        // with `beyondRounding`), each weighted; only the rows not
        // `skipped` when that is given.
        double Norm(const std::vector<double>& r, const std::vector<bool>* skipped = nullptr,
                    bool beyondRounding = false) const;
    };
    Merit MeritHere() const;
    bool Reduces(const std::vector<double>& r, const std::vector<double>& from, const Merit& merit, bool cut) const;
    RunOutcome Step();
    std::vector<double> OwnSizes() const;
    std::vector<double> OwnSizes(bool zerosSizedByRows) const;
    RunOutcome Damped(const std::vector<double>& dx, const Merit& merit, double& alpha);
    RunOutcome AtOwnScaleWhereCleared(std::vector<double>& dx, double& alpha, RunOutcome refused);
    bool OffZeroWhereConfirmed(std::vector<double>& dx, const std::vector<double>& solved);
    template <class Taken>
    bool Search(const std::vector<double>& dx, std::string& failure, double& alpha, int most, Taken taken);
    RunOutcome Watched(RunOutcome why);
    void GiveUpWatch();
    RunOutcome NoStepReduces(const std::vector<double>& dx, const std::string& why);

    // Damped steps a full step taken on watch has to bring the norm down.
    static constexpr int kWatchedSteps = 3;
    // A damped step shorter than this fraction of Newton's is short.
    static constexpr double kShortStep = 1.0 / 16;
    // How close, for its own size, the step at the unknowns' own scale
    // gives a change off 0 that confirms it (OffZeroWhereConfirmed).
    static constexpr double kConfirmedOffZero = 0.25;
    // Step halvings before a step counts as not reducing the residuals.
    static constexpr int kMostHalvings = 30;

    Point m_point;
    Bounds m_bounds;
    OwnScale m_ownScale;
    Polisher m_polisher;
    Regularity m_regularity;
    HandOvers m_handOvers;
    StepRule m_rule;
    RunMarks* m_marks;
    const Patience* m_patience;
    WorkBudget* m_budget;
    bool m_withinBudget;
    std::vector<bool> m_ownUnknownRows;  // per row: holds an unknown no other row holds (SelfSettledRows)
    std::vector<bool> m_selfSettled;     // those and the rows defining a value at this step (AddDefiningRows)
    std::vector<bool> m_scaledEntries;   // per Jacobian entry: its row is affine in its unknown, scaled by others
    bool m_stalledAtBound = false;
    bool m_pushedOut = false;     // the last step pushed an unknown at a bound further out
    double m_progressNorm = 0.0;  // the largest residual as it last halved
    int m_progressAt = 0;         // and the iteration it did
    double m_lowNorm = std::numeric_limits<double>::infinity();  // the largest residual at its lowest
    int m_lowAt = 0;                                              // and the iteration it came to it
    Progress m_progress;          // what the iteration limit judges
    struct Watch {
        std::vector<double> x, r;
        Merit merit;
        int stepsLeft;
        // The norm at the watched point's weights where the watch last
        // halved it, and whether a damped step on watch has (Watched).
        double halvedAt = 0.0;
        bool halved = false;
    };
    std::optional<Watch> m_watch;  // the point before a full step the norm refused
    bool HalvedOnWatch(Watch& w) const;
    RunOutcome AtTheMatchedScaling(std::vector<double>& dx, const Watch& from, double& alpha, RunOutcome plain);
    RunOutcome TradedBack(const std::vector<double>& dx, const Watch& from);
    // The last step, where one measure of the merit fell as the other rose:
    // which fell, and the residuals before it (TradedBack).
    struct Trade {
        bool asIsFell;
        std::vector<double> r;
    };
    std::optional<Trade> m_lastTrade;
    bool m_mayRelax = true;        // false for the step after a watch given up
};

}  // namespace solver::newton
