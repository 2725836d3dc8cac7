#include "host/solver/ladder.h"

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "host/solver/bounds.h"
#include "host/solver/newton.h"

namespace solver::newton {
namespace {

// The failure of the runs above after which a run is tried.
enum class TriedAfter {
    First,            // the first run, from the start
    AnyFailure,
    RoundingCleared,  // where the rounding rule cleared a change (RunMarks::cleared)
    ShortStepTaken,   // where a short step was taken as it was (RunMarks::shortStepTaken)
    SmallThrowLeft,   // where the rounding rule left a small throw (RunMarks::smallThrowLeft)
};

struct Run {
    const char* name;
    StepRule rule;
    TriedAfter after;
};

// The runs from one start, read top to bottom. The first run's failure
// stands where none after it converges; each run after it starts again
// from the same start, and its answer is taken only where it converges.
// - Without the rounding rule (ClearRounding): the rule keeps Newton from
//   throwing traces about, but it also takes away steps a path needs (a
//   liquid with free water on its enthalpy basis, converged without it,
//   stalled with it).
// - At the unknowns' own scale (OwnScale::Solve), so an absent phase's
//   traces move by their own rounding: the steps as they were go first and
//   this run follows only their failure, so it may win solves and loses none.
// - Short steps judged again (Newton::Damped): judged so in every run, it
//   moved the path of states that converge as they are (an absent
//   component beside an empty second liquid).
// - Small throws cleared (ClearRounding): a trace moved by rounding by
//   less than twice its size stalled a three-phase flash at 2883 C in
//   every run above; cleared in every run, it held real changes just below
//   the rounding, and solves met the tolerance with traces 4e-9 and 2e-8
//   of themselves off their answer.
constexpr Run kRuns[] = {
    {"as it is", StepRule{}, TriedAfter::First},
    {"without the rounding rule", StepRule{.clearRounding = false}, TriedAfter::RoundingCleared},
    {"at the unknowns' own scale", StepRule{.clearRounding = false, .ownScale = true}, TriedAfter::AnyFailure},
    {"short steps judged again", StepRule{.rejudgeShortSteps = true}, TriedAfter::ShortStepTaken},
    {"small throws cleared", StepRule{.clearSmallThrows = true}, TriedAfter::SmallThrowLeft},
};

bool Due(TriedAfter after, const RunMarks& marks) {
    switch (after) {
    case TriedAfter::First: return true;
    case TriedAfter::AnyFailure: return true;
    case TriedAfter::RoundingCleared: return marks.cleared;
    case TriedAfter::ShortStepTaken: return marks.shortStepTaken;
    case TriedAfter::SmallThrowLeft: return marks.smallThrowLeft;
    }
    return false;
}

// A try of a run: how long its steps go on without progress.
struct Try {
    const char* name;
    Patience patience;
    // Tried only where bounded steps gave up in the first try: else it
    // is the first try over again.
    bool onlyWhereFirstBoundedGaveUp;
};

constexpr int kPatient = 4 * kNoProgressSteps;

// The tries of one run, read top to bottom: each where the one before
// failed after steps gave up for want of progress, the last running every
// step to the iteration limit: the path as it was, its answer or its
// failure. Steps that give up make a hand-over that fails cost little
// whatever the limit, and where every try before the last is bounded by
// its own progress, which try answers does not hang on the limit either: a
// try cut short by the limit fails as it would have by its patience, and
// the next takes the same steps at any limit. The liquid with free water
// at 0.36 bar on `ProcedurePH` from the defaults hands over three times,
// and the bounded steps then circled at residuals of 1e28 from iteration
// 42, came out at 495 where the limit let them, and else left the solve
// to the try whose hand-overs go on, which converges in 57: it took 57
// iterations at limits of 57 to 494, and 495 above.
constexpr Try kTries[] = {
    {"both give up soon", Patience{.unbounded = kNoProgressSteps, .bounded = kNoProgressSteps}, false},
    {"both patient", Patience{.unbounded = kPatient, .bounded = kPatient}, false},
    {"bounded steps to the limit", Patience{.unbounded = kNoProgressSteps, .bounded = 0}, true},
    {"every step to the limit", Patience{}, false},
};

// One run in its tries from the same start; the error of the last try made.
std::string Converge(const driver::DriveReport& report, const NewtonSystem& system, const SolveOptions& options,
                     SolveResult& result, Steps steps) {
    const std::vector<double> begun = system.Values();
    const SolveResult before = result;
    std::string error;
    bool firstBoundedGaveUp = false;
    for (std::size_t run = 0; run < std::size(kTries); ++run) {
        if (kTries[run].onlyWhereFirstBoundedGaveUp && !firstBoundedGaveUp) continue;
        if (run > 0) {
            result = before;
            system.Set(begun);
        }
        Patience patience = kTries[run].patience;
        steps.patience = patience.unbounded > 0 || patience.bounded > 0 ? &patience : nullptr;
        error = ConvergeWithHandOvers(report, system, options, result, steps);
        if (run == 0) firstBoundedGaveUp = patience.boundedGaveUp;
        if (error.empty() || !patience.gaveUp || system.ConfigurationFailed()) return error;
    }
    return error;
}

// A run after the first, from the same start (`begun`): its answer is taken
// where it converges, else the failure before stands, the model left where
// that run ended.
void ConvergeAgain(const driver::DriveReport& report, const NewtonSystem& system, const SolveOptions& options,
                   const std::vector<double>& begun, Steps steps, SolveResult& result) {
    const std::vector<double> ended = system.Values();
    SolveResult again = result;
    again.iterations = 0;
    system.Set(begun);
    again.error = Converge(report, system, options, again, steps);
    if (again.ok()) {
        result = std::move(again);
        return;
    }
    system.Set(ended);
}

}  // namespace

void ClimbRuns(const driver::DriveReport& report, const NewtonSystem& system, const SolveOptions& options,
               SolveResult& result) {
    const std::vector<double> begun = system.Values();
    RunMarks marks;
    for (const Run& run : kRuns) {
        const Steps steps{.rule = run.rule, .marks = &marks};
        if (run.after == TriedAfter::First) result.error = Converge(report, system, options, result, steps);
        else if (!result.ok() && !system.ConfigurationFailed() && Due(run.after, marks))
            ConvergeAgain(report, system, options, begun, steps, result);
    }
    result.steps += marks.steps;
}

}  // namespace solver::newton
