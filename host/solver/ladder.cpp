#include "host/solver/ladder.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host/solver/bounds.h"
#include "host/solver/diagnosis.h"
#include "host/solver/newton.h"

namespace solver::newton {
namespace {

// A run of the ladder: its name, the rule it takes its steps by, and when
// it is tried. The first run is tried from the start; each run after it
// only after the runs above it failed, and where it names a mark (`after`),
// only where the first run's steps left it: such a run is the first with
// one rule changed, and where the first run's steps never came to what that
// rule changes, it takes them over again, step for step, to the same
// failure. A mark left by another run does not call it: the liquid of 50
// components at 2132 C and 0.076 bar from the defaults judged its short
// steps again because the run without the rounding rule had taken one, and
// went the first run's 161 steps over again.
struct Run {
    const char* name;
    StepRule rule;
    bool RunMarks::* after = nullptr;
    // Its first try alone (Tries::First): a run whose wins come there,
    // so that a failure pays for one try of it, not four.
    bool firstTryOnly = false;
    // Its mark read where the run just above it left it, not the first
    // run: it is that run with one rule changed.
    bool afterTheRunAbove = false;

    bool Due(const RunMarks& first, const RunMarks& above) const {
        return after == nullptr || (afterTheRunAbove ? above : first).*after;
    }
};

// The runs from one start, read top to bottom. The first run's failure
// stands where none after it converges; each run after it starts again
// from the same start, and its answer is taken only where it converges.
constexpr Run kRuns[] = {
    {.name = "as it is", .rule = StepRule{}},
    // The rounding rule (ClearRounding) keeps Newton from throwing traces
    // about, but it also takes away steps a path needs (a liquid with free
    // water on its enthalpy basis, converged without it, stalled with it).
    {.name = "without the rounding rule", .rule = StepRule{.clearRounding = false}, .after = &RunMarks::cleared},
    // At the unknowns' own scale (OwnScale::Solve), so an absent phase's
    // traces move by their own rounding: the steps as they were go first and
    // this run follows only their failure, so it may win solves and loses none.
    {.name = "at the unknowns' own scale", .rule = StepRule{.clearRounding = false, .ownScale = true}},
    // A short step judged again (Newton::Damped) in every run moved the path
    // of states that converge as they are (an absent component beside an
    // empty second liquid).
    {.name = "short steps judged again",
     .rule = StepRule{.rejudgeShortSteps = true},
     .after = &RunMarks::shortStepTaken},
    // A trace moved by rounding by less than twice its size stalled a
    // three-phase flash at 2883 C in every run above; cleared in every run
    // (ClearRounding), it held real changes just below the rounding, and
    // solves met the tolerance with traces 4e-9 and 2e-8 of themselves off
    // their answer.
    {.name = "small throws cleared", .rule = StepRule{.clearSmallThrows = true}, .after = &RunMarks::smallThrowLeft},
    // At the unknowns' own scale with each unknown at 0 sized by its rows,
    // as the polish sizes it: a trace at 0 whose row asks for 7e-54 (K2 of
    // 4e51) took the rounding of a size of 1 and was thrown about until no
    // step reduced. Sized so in the run above, a cold liquid's water traces
    // of 6e-221 and 3e-198 were met only to the tolerance where they now
    // meet their own scale; last, it wins solves and loses none. The
    // two-liquid states of 14 to 50 components at 2132 C it wins converge
    // in its first try; its later tries cost a failing 50-component state
    // 0.6 s and more.
    {.name = "at the unknowns' own scale, traces at 0 sized by their rows",
     .rule = StepRule{.clearRounding = false, .ownScale = true, .zerosSizedByRows = true},
     .firstTryOnly = true},
    // The run above, a full step on watch going on while its damped steps
    // halve the merit (Newton::Watched). Two-liquid streams of 50
    // components at 2132 C and 0.076 bar (all vapour) failed from the
    // defaults in every run above, their damped steps on watch counted and
    // the watch given up; so kept, they converge here in 8 and 9 iterations
    // to the answer the split converges to in 1. Last, it moves no
    // path that converges without it; where the run above gave up no
    // watch after such a step, it would take that run's steps over to the
    // same failure, and is not made.
    {.name = "at the unknowns' own scale, the watch kept while it halves the merit",
     .rule = StepRule{.clearRounding = false, .ownScale = true, .zerosSizedByRows = true, .watchWhileHalving = true},
     .after = &RunMarks::watchGivenUpHalving,
     .firstTryOnly = true,
     .afterTheRunAbove = true},
};

// A try of a run: how long its steps go on without progress, and whether
// that is far beyond any try before it (kToTheLimitPatience).
struct Try {
    const char* name;
    Patience patience;
    bool toTheLimit = false;
};

// How many of a run's tries it makes: all; those bounded by the steps' own
// progress, and a try to the limit only where the bounded steps gave up in
// the try before it (ConvergeAgain); its first alone.
enum class Tries { All, OwnProgress, First };

// Whether steps of `patience` go on where steps of `before` gave up (0:
// to the limit).
bool MorePatient(int patience, int before) { return before > 0 && (patience == 0 || patience > before); }

// Whether a try of `next` patience may answer where the try made before it,
// of `before` patience, failed with `outcome`. The bounded steps take the
// same path whatever the patience of their hand-overs (each goes on from
// where it handed over), and a hand-over takes the same steps at any
// patience, up to where the lesser ended them: a try differs from the one
// before only where steps that gave up there go on with more patience. Else
// it is that try's failure over again (the third try of pure water on the
// free-water road at -199 C and 10 bar from the defaults gave up where the
// second did, its hand-overs answered outside the bounds, and the last took
// its 156 steps again in each of the five runs; liquids with free water and
// the sensor on ran their bounded steps to the limit in the second try and
// the third, its hand-overs less patient, took them again).
bool MayAnswer(const Patience& next, const Patience& before, const RunOutcome& outcome) {
    return (outcome.boundedGaveUp && MorePatient(next.bounded, before.bounded)) ||
           (outcome.unboundedGaveUp && MorePatient(next.unbounded, before.unbounded));
}

constexpr int kPatient = 4 * kNoProgressSteps;
// The patience of the tries "to the limit": of the last try's steps
// without the bounds, and of the bounded steps once their hand-overs are
// spent in both. Their failure costs the path nothing, so where they ran
// to the iteration limit every failing solve cost more the higher the
// limit. The steps without the bounds of pure water on the free-water road
// at -199 C and 1e-4 bar from the defaults (11 iterations reported at any
// limit) circled without progress to the limit: 1,370 steps at a limit of
// 200, 10,370 at 2000; 1,065 at both with this patience, 865 where a try
// goes on from the hand-overs of the tries before (HandOversMade). Its
// bounded steps at 10 bar crept at a largest residual of 7.5e-7, rising,
// from their last hand-over to the limit, in each of the five runs: 10,500
// steps at a limit of 2000 for the 2000 iterations reported. Far above the
// patience of the tries before, so that the steps go on where those gave
// up (the liquid with free water of C28 and C29 at -242.4 C went 109 steps
// without halving its residual before the limit of 200 stopped them); at
// limits up to it these tries are as they were. In them a new low of the
// bounded steps' largest residual counts as progress beside a halving
// (creepCounts): steps that creep towards an answer go on, steps that
// circle or climb give up as before. Water, C37 and C22 given H at 19.1
// bar from the defaults failed after 164 iterations at every limit, its
// bounded steps creeping past this patience without halving; it converges
// in 190.
constexpr int kToTheLimitPatience = 16 * kNoProgressSteps;

// The tries of one run, read top to bottom: each where the one before
// failed after steps gave up for want of progress, the last two running
// the bounded steps on far longer than any try before waited: the path as
// it was, its answer or its failure, but for steps that make no progress
// in kToTheLimitPatience (at limits up to that, to the limit). Steps that
// give up make a hand-over that fails cost little whatever the limit, and
// where every try before the last is bounded by its own progress, which try
// answers does not hang on the limit either: a try cut short by the limit
// fails as it would have by its patience, and the next takes the same steps
// at any limit. The liquid with free water at 0.36 bar on `ProcedurePH`
// from the defaults hands over three times, and the bounded steps then
// circled at residuals of 1e28 from iteration 42, came out at 495 where the
// limit let them, and else left the solve to the try whose hand-overs go
// on, which converges in 57: it took 57 iterations at limits of 57 to 494,
// and 495 above.
constexpr Try kTries[] = {
    {.name = "both give up soon", .patience = {.unbounded = kNoProgressSteps, .bounded = kNoProgressSteps}},
    {.name = "both patient", .patience = {.unbounded = kPatient, .bounded = kPatient}},
    {.name = "bounded steps to the limit",
     .patience = {.unbounded = kNoProgressSteps, .bounded = kToTheLimitPatience, .creepCounts = true},
     .toTheLimit = true},
    {.name = "every step to the limit",
     .patience = {.unbounded = kToTheLimitPatience, .bounded = kToTheLimitPatience, .creepCounts = true},
     .toTheLimit = true},
};

// One run in its tries from the same start, as many as `tries` makes: the
// outcome of the last try made, which `result.attempt` names, the model
// left where it ended. An earlier try the iteration limit stopped while
// its steps still reduced the residuals does not stand in for it: which
// try's failure was told then hung on the limit, and a hint to raise it
// was given for steps the next limit let take another path.
RunOutcome Converge(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& options,
                    SolveResult& result, Steps steps, Tries tries) {
    const std::vector<double> begun = system.Values();
    const SolveResult before = result;
    RunOutcome outcome;
    const Patience* made = nullptr;
    // The run's tries differ in their patience alone: a solve holding values
    // at their bounds is made once on each ground (HoldBeyond), in the first
    // that comes to one, so that a failure does not pay for it in every try
    // and hand-over.
    HoldsMade holdsMade;
    steps.holdsMade = &holdsMade;
    // The tries take the same steps up to where their patience first
    // differs: a hand-over made again takes its steps as they were, or goes
    // on from where the steps of less patience gave up (HandOversMade).
    HandOversMade handOvers;
    steps.handOvers = &handOvers;
    // Whether the iteration limit ended the try made last. The next try is
    // made then, as where the try's steps gave up: at a higher limit they
    // would have converged or given up, and the next try been made. C5 and
    // water with a trace of C23, given H at 80 bar, from the defaults,
    // converges in 159 in the last try of the run without the rounding
    // rule, its try before creeping past 200 iterations; at a limit of 200
    // the next try was not made, and the solve failed there. Where the next
    // try followed only a try whose bounded steps crept on past their
    // patience, C51 and water given H at 5.5 bar from the defaults failed
    // at 200, the same run's try cut there while its steps still halved; at
    // 2000 that run's next try converges in 198, and now at 200 too. Over
    // 141 failures at 200 of cold liquids with free water given H from the
    // defaults, each cost a median 1.01 times as much (at most 1.36).
    bool cutByTheLimit = false;
    const bool withinBudget = steps.withinBudget;
    for (const Try& attempt : kTries) {
        const bool first = &attempt == kTries;
        // The tries to the limit after the first run are the work the
        // climb's budget bounds; those before them are the ladder's own.
        steps.withinBudget = withinBudget || attempt.toTheLimit;
        if (steps.budget && steps.budget->Spent() && steps.withinBudget) break;
        if (attempt.toTheLimit && tries == Tries::OwnProgress && !outcome.boundedGaveUp && !cutByTheLimit) break;
        if (!first && !MayAnswer(attempt.patience, *made, outcome)) continue;
        if (!first) {
            result = before;
            system.Set(begun);
        }
        const Patience& patience = attempt.patience;
        steps.patience = patience.unbounded > 0 || patience.bounded > 0 ? &patience : nullptr;
        outcome = ConvergeWithHandOvers(report, system, options, result, steps);
        result.attempt = attempt.name;
        made = &attempt.patience;
        if (outcome.ok() || outcome.kind == Outcome::ConfigurationFailed) return outcome;
        cutByTheLimit = outcome.kind == Outcome::IterationLimit;
        if ((!outcome.gaveUp && !cutByTheLimit) || tries == Tries::First) break;
    }
    return outcome;
}

// Where a run's bounded steps gave up: the run, the point its last try
// ended at, and the iterations of its path there.
struct GaveUp {
    const Run* run;
    std::vector<double> at;
    int iterations;
};

// Whether a run's last try ended where its bounded steps gave up, on their
// own and not at the iteration limit: there more patience takes them on.
bool BoundedStepsGaveUp(const RunOutcome& outcome) {
    return outcome.boundedGaveUp && outcome.kind != Outcome::IterationLimit;
}

// A run after the first, from the same start (`begun`): its answer is taken
// where it converges (`standing` and `result` become its), else the
// failure before stands, the model left where that run ended, and only
// the names of the run and try say that this one was the last to stop.
// A run the iteration limit stopped while its steps still reduced the
// residuals does not stand in for the first run's failure either: at a
// higher limit it fails otherwise or converges, so which failure was told
// hung on the limit, and its hint was said of steps the failure told never
// took.
// It makes the tries its steps' own progress bounds (`tries`,
// Tries::OwnProgress where it follows a failure), and a try to the limit
// only where the bounded steps gave up in the try before it. Where only
// the hand-overs gave up, the bounded steps ending on their own (no step
// reduces), a try to the limit ran its hand-overs on to the same failure
// (a two-liquid stream of water and C11 with both liquids locked: 19 steps
// more in each of four runs). Where the bounded steps gave up, more
// patience takes them on another path: a cold liquid of C8 with traces of
// water and C39 given its H, from the defaults, converges in 171
// iterations in the second run's try whose bounded steps go on, and fails
// without it at any limit.
// Its own outcome is returned. Its warnings start from those before the
// climb (`warned`): the run before it may have met the residuals at a
// point it then refused, and its words on that point ("met only to the
// tolerance") are no words on this run's answer. Where its bounded steps
// gave up, it adds where to `gaveUp`, where given.
RunOutcome ConvergeAgain(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& options,
                         const std::vector<double>& begun, const Run& run, Steps steps, SolveResult& result,
                         RunOutcome& standing, const std::vector<std::string>& warned, Tries tries,
                         std::vector<GaveUp>* gaveUp = nullptr) {
    const std::vector<double> ended = system.Values();
    SolveResult again = result;
    again.iterations = 0;
    again.warnings = warned;
    system.Set(begun);
    RunOutcome outcome = Converge(report, system, options, again, steps, run.firstTryOnly ? Tries::First : tries);
    if (outcome.ok()) {
        result = std::move(again);
        result.run = run.name;
        standing = outcome;
        return outcome;
    }
    if (gaveUp && BoundedStepsGaveUp(outcome)) gaveUp->push_back({&run, system.Values(), again.iterations});
    system.Set(ended);
    result.run = run.name;
    result.attempt = again.attempt;
    return outcome;
}

// An answer met only to the tolerance (SolveResult::offOwnScale) solved
// again by a run at the unknowns' own scale, whose answer replaces it only
// where it converges with every row at its own scale; else the answer
// stands as it was. Held at its floor through the steps of the first run,
// water's K-value to the free water (6.5e-34 at -222 C) left a trace of
// water all in liquid 1 (1e5 times the data's) and none in the free water,
// its rows below what the tolerance judges; the run at the own scale holds
// it only in the answer and places the trace as the data do.
void SolveAtOwnScale(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& options,
                     const std::vector<double>& begun, const Run& run, Steps steps, SolveResult& result,
                     RunOutcome& standing, const std::vector<std::string>& warned) {
    const SolveResult answered = result;
    const RunOutcome stood = standing;
    const std::vector<double> answer = system.Values();
    if (ConvergeAgain(report, system, options, begun, run, steps, result, standing, warned, Tries::All).ok() &&
        !result.offOwnScale)
        return;
    result = answered;
    standing = stood;
    system.Set(answer);
}

// The ladder's last runs, made where every run above failed: Newton's steps
// by stages from a point, each solving the system less a share of that
// point's own residuals (NewtonSystem::ShiftResiduals) from where the stage
// before converged, the share falling to none. At the point the shifted
// system is solved already, and each stage's answer lies near the last: the
// steps need not cross from there to the answer at once. A stage that
// fails is made again from the same point half as far, down to the run's
// least stage; one that converges lets the next go twice as far (up to
// kLargestStage). Cold liquids with free water given H, from the defaults,
// whose steps circled at largest residuals of 1e2 to 1e10 in every run and
// try, converge so. The stages go first from where the first run ended,
// whose answers take tens of iterations more (water and C2 at 0.38 bar and
// -215.8 C: no progress after 161 iterations at limits of 200 and 2000; 17
// more so), and come in large stages or not at all: of 100 such answers
// over three samples of failures none took a stage shorter than 1/8 of the
// way. Then from the start, in stages down to 1/4096 of the way (water, B
// and C36 at 7.6 bar and -68.3 C: no progress after 163; 25 so). Over three
// samples of 579 such failures from the defaults, each solved at limits of
// 200 and 2000, the two answered 107 solves more, none fewer, each answer
// the same to 1e-6 in T as older builds' where they converged.
// An answer's path holds the first run's steps where the stages start from
// where it ended: it reports their iterations with all its stages', within
// the iteration limit, and the stages go from there only where the first
// run ended on its own, not at the limit (where it ended would hang on the
// limit). Each run takes at most kStagesMost iterations of stages: a state
// so answered converges at every limit from the iterations it reports, and
// a failure costs at most that many more iterations per run at any limit
// above it (with 512, 3 of 158 answers took more than 256 in stages). A
// stage takes the first try alone, giving up soon: where it fails, a
// shorter stage is made instead.
struct StageRun {
    const char* name;
    const std::vector<double>* from;
    // The iterations on the answer's path before the stages: those of the
    // first run, from where it ended.
    int before;
    double leastStage;
};
constexpr const char* kInStagesFromTheFirstRunsEnd = "in stages from where the first run ended";
constexpr const char* kInStagesFromTheStart = "in stages from the start";
constexpr int kStagesMost = 32 * kNoProgressSteps;
constexpr double kFirstStage = 0.25, kLargestStage = 0.5;
constexpr double kLeastStageFromTheFirstRunsEnd = 1.0 / 8, kLeastStageFromTheStart = 1.0 / 4096;

// One such run: true where its last stage, the system as it is,
// converged (`result` and `standing` become its answer, `result`'s
// iterations those of its path); else the failure before stands, the
// model left where the run before ended and this run named as the last to
// stop.
bool ConvergeInStages(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& options,
                      const StageRun& run, Steps steps, SolveResult& result, RunOutcome& standing,
                      const std::vector<std::string>& warned) {
    const std::vector<double> ended = system.Values();
    std::vector<double> atStart;
    std::string error;
    if (!system.At(*run.from, [&] { return system.Residuals(atStart, error); })) return false;
    SolveOptions stage = options;
    const int most = std::min(options.maxIterations - run.before, kStagesMost);
    int used = 0;
    double reached = 0.0, stride = kFirstStage;
    std::vector<double> from = *run.from;
    SolveResult trial;
    while (used < most && stride >= run.leastStage && !(steps.budget && steps.budget->Spent())) {
        const double share = std::min(1.0, reached + stride);
        std::vector<double> shift;
        if (share < 1.0)
            for (double r : atStart) shift.push_back((1.0 - share) * r);
        system.ShiftResiduals(std::move(shift));
        system.Set(from);
        trial = result;
        trial.iterations = 0;
        trial.warnings = warned;
        stage.maxIterations = most - used;
        const RunOutcome outcome = Converge(report, system, stage, trial, steps, Tries::First);
        used += trial.iterations;
        if (outcome.kind == Outcome::ConfigurationFailed) break;
        // A stage that fails without a step ends the run: its steps' way
        // out of the point is the same at any share, and so blocked at
        // any share (an unknown at its bound that they would take past it).
        if (!outcome.ok() && trial.iterations == 0) break;
        if (!outcome.ok()) {
            stride /= 2;
            continue;
        }
        if (share == 1.0) {
            result = std::move(trial);
            result.iterations = run.before + used;
            result.run = run.name;
            standing = outcome;
            return true;
        }
        from = system.Values();
        reached = share;
        stride = std::min(kLargestStage, 2 * stride);
    }
    system.ShiftResiduals({});
    system.Set(ended);
    if (trial.attempt) {
        result.run = run.name;
        result.attempt = trial.attempt;
    }
    return false;
}

// The ladder's last try, made where every run and stage above failed: a
// run's steps go on from where its bounded steps gave up, patient for
// kGoOnPatience steps without progress, far beyond any try's; each run
// whose bounded steps gave up so, in the ladder's order, until one
// converges. The tries give up so that the runs after them may answer and
// a failure costs the same at any high limit; but some paths from the
// defaults circle for hundreds of steps before they come out to their
// answer. Water and CAT given H at 2.3 bar and -224.2 C: the first run gave
// up after 174 iterations, every run and stage after it failed; so the
// first run's steps converge in 16 more. Over the failures of five samples
// of cold liquids with free water given H from the defaults, each solved
// at limits of 200 and 2000, these tries answered 58 solves more and none
// fewer, each answer the same to 1e-6 in T as the older build's whose tries
// went on to the limit. An answer reports its run's iterations with its
// own, within the iteration limit, and comes at every limit from them:
// where the stages answer too, only at limits too low for them (water and
// C2 at 0.38 bar: 170 iterations at limits of 170 to 177, the stages' 178
// above).
constexpr const char* kOnFromWhereItGaveUp = "on from where it gave up";
constexpr int kGoOnPatience = 8 * kToTheLimitPatience;

// True where it converged (`result` and `standing` become its answer);
// else the failure before stands, the model left where it stood and this
// try named as the last to stop.
bool GoOnFromWhereItGaveUp(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& options,
                           const GaveUp& gaveUp, RunMarks& marks, WorkBudget& budget, SolveResult& result,
                           RunOutcome& standing, const std::vector<std::string>& warned) {
    const std::vector<double> ended = system.Values();
    HoldsMade holdsMade;
    HandOversMade handOvers;
    const Patience patience{.unbounded = kToTheLimitPatience, .bounded = kGoOnPatience, .creepCounts = true};
    const Steps steps{.rule = gaveUp.run->rule,
                      .marks = &marks,
                      .patience = &patience,
                      .budget = &budget,
                      .holdsMade = &holdsMade,
                      .handOvers = &handOvers};
    SolveOptions rest = options;
    rest.maxIterations = options.maxIterations - gaveUp.iterations;
    SolveResult trial = result;
    trial.iterations = 0;
    trial.warnings = warned;
    system.Set(gaveUp.at);
    const RunOutcome outcome = ConvergeWithHandOvers(report, system, rest, trial, steps);
    if (outcome.ok()) {
        result = std::move(trial);
        result.iterations += gaveUp.iterations;
        standing = outcome;
    } else {
        system.Set(ended);
    }
    result.run = gaveUp.run->name;
    result.attempt = kOnFromWhereItGaveUp;
    return outcome.ok();
}

// The work the tries to the limit of the runs after the first, the runs in
// stages and the steps going on may add together where the first run
// failed (WorkBudget): new points, kWorkAfterTheFirstRun times the first
// run's, and at least kLeastWorkAfterTheFirstRun. Each was allowed what
// the iteration limit left it, and a failure cost more the higher the
// limit: four components on the three-phase stream at -242.6 C from the
// defaults, singular after one step, took 690 steps in stages, 0.33 s at
// a limit of 200 and 0.53 s at 2000 (0.08 s without them); C49 and water
// given H at 0.034 bar went on for 4,500 steps at 2000, 1.5 s. At these
// shares such failures cost what the ladder's runs cost, at any limit,
// and the stages still answer water and C2 given H at 0.38 bar and water,
// B and C36 at 7.6 bar (kPatient new points at the least lost both; 64
// made the singular failure 1.2 times dearer). Answers that took more are
// given up: water and CAT at 2.3 bar, whose first run's steps went on 16
// steps to their answer after every stage failed, and pure water at
// -207.5 C and 3e-3 bar, answered in stages from where its first run
// ended, now fail as the main before the stages did.
constexpr double kWorkAfterTheFirstRun = 0.5;
constexpr int kLeastWorkAfterTheFirstRun = 6 * kNoProgressSteps;

}  // namespace

std::vector<const char*> RunNames() {
    std::vector<const char*> names;
    for (const Run& run : kRuns) names.push_back(run.name);
    names.push_back(kInStagesFromTheFirstRunsEnd);
    names.push_back(kInStagesFromTheStart);
    return names;
}

std::vector<const char*> TryNames() {
    std::vector<const char*> names;
    for (const Try& attempt : kTries) names.push_back(attempt.name);
    names.push_back(kOnFromWhereItGaveUp);
    return names;
}

void ClimbRuns(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& options,
               SolveResult& result, Reach reach) {
    // The climb keeps its passes for every run and try: a run after the
    // first is the first with one rule changed and takes its steps over,
    // point for point, up to where that rule first changes one. Kept for
    // each run alone, two failing two-liquid states of 50 components at
    // 2132 C from the defaults took 1.71 and 3.33 s of CPU, 1.55 and 2.83
    // with them kept for the climb.
    const NewtonSystem::Remembering remembering(system);
    const std::vector<double> begun = system.Values();
    const std::vector<std::string> warned = result.warnings;
    // What the first run's steps did, which calls the runs after it, what
    // the run just above did, and every run's steps.
    RunMarks first, above;
    int steps = 0;
    RunOutcome standing;
    // A run that failed for want of the routine library ends the climb:
    // every run after it would fail so too.
    bool configurationFailed = false;
    // Where the steps without the bounds of any run solved the equations
    // beyond them: a failure that stands for want of that answer names it.
    std::string outside;
    // Where each run's bounded steps gave up, for the last tries.
    std::vector<GaveUp> gaveUp;
    WorkBudget budget;
    for (const Run& run : kRuns) {
        RunMarks marks;
        const Steps runSteps{.rule = run.rule, .marks = &marks, .budget = &budget, .withinBudget = false};
        RunOutcome outcome;
        if (&run == kRuns) {
            outcome = standing =
                Converge(report, system, options, result, runSteps, reach == Reach::FirstRung ? Tries::First : Tries::All);
            result.run = run.name;
            if (BoundedStepsGaveUp(outcome)) gaveUp.push_back({&run, system.Values(), result.iterations});
            if (!standing.ok()) budget.Limit(kWorkAfterTheFirstRun, kLeastWorkAfterTheFirstRun);
        } else if (!standing.ok() && !configurationFailed && reach == Reach::Whole && run.Due(first, above)) {
            outcome = ConvergeAgain(report, system, options, begun, run, runSteps, result, standing, warned,
                                    Tries::OwnProgress, &gaveUp);
        } else if (standing.ok() && result.offOwnScale && run.rule.ownScale && !run.rule.zerosSizedByRows &&
                   reach == Reach::Whole) {
            SolveAtOwnScale(report, system, options, begun, run, Steps{.rule = run.rule, .marks = &marks}, result,
                            standing, warned);
        }
        if (&run == kRuns) first = marks;
        above = marks;
        steps += marks.steps;
        configurationFailed = configurationFailed || outcome.kind == Outcome::ConfigurationFailed;
        if (outside.empty()) outside = outcome.outside;
    }
    if (!standing.ok() && !configurationFailed && reach == Reach::Whole) {
        const std::vector<double> firstRunEnded = system.Values();
        // From where the first run ended, where it ended on its own (where
        // the limit stopped it, that point, and the stages' answer from
        // there, hang on the limit); then from the start, where that is
        // another point.
        std::vector<StageRun> stageRuns;
        if (standing.kind != Outcome::IterationLimit)
            stageRuns.push_back({kInStagesFromTheFirstRunsEnd, &firstRunEnded, result.iterations,
                                 kLeastStageFromTheFirstRunsEnd});
        if (begun != firstRunEnded) stageRuns.push_back({kInStagesFromTheStart, &begun, 0, kLeastStageFromTheStart});
        bool answered = false;
        for (const StageRun& run : stageRuns) {
            RunMarks marks;
            answered = ConvergeInStages(report, system, options, run,
                                        Steps{.rule = StepRule{}, .marks = &marks, .budget = &budget}, result, standing,
                                        warned);
            steps += marks.steps;
            if (answered) break;
        }
        for (const GaveUp& end : gaveUp) {
            if (answered) break;
            RunMarks marks;
            if (budget.Spent()) break;
            answered = GoOnFromWhereItGaveUp(report, system, options, end, marks, budget, result, standing, warned);
            steps += marks.steps;
        }
    }
    if (!standing.ok() && standing.outside.empty() && !outside.empty()) {
        standing.outside = outside;
        standing.named += SolvedWithoutTheBounds(outside);
    }
    // Steps with no state to find (a vapour fraction's basis on a feed one
    // phase at the fixed T and P) reach none however long they go on: a
    // largest residual that halves there heads for the smoothing's floor
    // or circles short of it (none of 12 such failures that said more
    // iterations may help converged at 500).
    if (result.onePhaseAtFixedTP) standing.stillReducing = false;
    result.steps += steps;
    result.outcome = standing.kind;
    ComposeDiagnoses(report, system, options.tolerance, standing);
    result.error = Message(standing);
}

}  // namespace solver::newton
