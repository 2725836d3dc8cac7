// The host's Newton solver over a driven model (the system it solves:
// system.h).
//
// Before Newton: the structure. A system that is not square is refused with
// the numbers of unknowns and equations; a square one whose pattern admits
// no matching of every equation to an unknown of its own is refused naming
// the equations and unknowns of its over- and under-determined parts. Bounds
// the wrong way round are bad input; a fixed value outside its bounds is
// solved with a warning.
//
// Conditional block: a model's equations of the branch whose condition holds
// (condition value not 0: the first branch) at the current values are taken.
// The branch is chosen at the start and checked again at the solution; when
// the solution picks the other branch, the solve starts again from there with
// that branch, and a branch choice that comes back is an error.
//
// Start: every flash sub-model from its routines' split (start.h). Where
// Newton from there fails, the solve runs again from the model's own
// defaults, and a failure is reported only where both fail (the first
// start's). `SolveOptions::onlyStart` asks for one start.
//
// Newton: from each start, the ladder of runs (ladder.cpp, one table read
// top to bottom): the runs, each taking its steps by its own rule and tried
// after the failures its line names, and within each run its tries of
// growing patience; the first run's failure stands where none converges.
// A step solves the Jacobian system with a sparse LU and is damped until
// the weighted norm of the residuals falls (newton.h); a point whose
// residuals meet the tolerance, or lie within their rounding, is a solution
// where the Jacobian is regular (regularity.h), once polished at the
// unknowns' own scale (own_scale.h). Steps held at a bound hand over to
// steps without the bounds, whose answer is taken within the bound
// tolerance (bounds.h). A run ends in a typed outcome (outcome.h): the
// ladder reads its kind, and its message is composed once, where the
// ladder ends; a failed solve names what stands in the way (diagnosis.h).
// docs/solver.md tells each rule and what it is for.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/drive/drive.h"

namespace solver {

// The start Newton begins from: every flash sub-model at its routines'
// split (start.h), or every unknown at the model's own default.
enum class Start { Split, Defaults };
const char* StartName(Start start);

// How a solve ended: converged, or the kind of failure that stopped it.
// Newton's run ends in one of the kinds from NoStepReduces to
// BalancesDoNotHold; the others end a solve before or after Newton.
// StalledAtBound stays inside the ladder (a stall hands over and resumes)
// and never ends a solve; OutOfPatience leads to the next try, and ends a
// solve only where the last try's steps, far more patient than any before,
// made no progress either; ConfigurationFailed ends one as bad input.
enum class Outcome {
    Converged,
    NoStepReduces,        // no damped Newton step reduces the residuals
    StalledAtBound,       // steps pushing an unknown out at its bound make no progress
    IterationLimit,       // the steps ran to the iteration limit
    OutOfPatience,        // the steps gave up for want of progress (a try's patience)
    Singular,             // the Jacobian has no pivot in every column, there or at the point met
    ConfigurationFailed,  // the routine library cannot be used: the installation, not the model
    NotEvaluated,         // a point, its Jacobian, a condition or the reports cannot be evaluated
    BalancesDoNotHold,    // the residuals meet the tolerance, but balances below it do not hold
    Refused,              // the system as built is refused before Newton (its bounds, its structure)
    NoAnswerWithinBounds, // an equation's one unknown is solved beyond its bounds: no Newton run was made
    BranchesAlternate,    // each solution picks another branch of a conditional block
    NotSettled,           // the model's assignments do not settle: no solve was made
};
// Its name in the driver's JSON ("iteration limit").
const char* OutcomeName(Outcome outcome);

struct SolveOptions {
    int maxIterations = 50;
    // The largest absolute residual accepted at a solution.
    double tolerance = 1e-10;
    // Called with the unknowns' values after every accepted step.
    std::function<void(int iteration, const std::vector<double>& values)> onStep;
    // The user's values outside their valid lists ("VALIDPHASES=bogus"):
    // a system that is not square then points to them, not to more fixes.
    std::vector<std::string> invalidValues;
    // Whether the road of the user's options fixes a variable itself (not
    // set: none): of the user's fixes that one too many makes, those the
    // road does not fix are named to drop first.
    std::function<bool(const KZ_VarParam&)> roadFixes;
    // Where Newton starts: unset, from the flash sub-models' split (start.h)
    // and, where Newton fails from there, again from the model's defaults;
    // set, from that start only.
    std::optional<Start> onlyStart;
    // Up to this many equations (a flash sub-model solved alone), each way
    // out of a system fixed one too many is tried before it is offered: the
    // system solved with that fix freed, within the iteration limit, offered
    // only where that converges (overspec.h). Above it, the structure alone
    // chooses: a stream's trial solves would cost more than the advice is worth.
    std::size_t trialSolvesUpTo = 40;
    // Whether the user's flash basis finds T (or P) from the vapour fraction
    // while T and P are both fixed (the driver reads it off the options): a
    // state exists there only where the feed is two-phase at that T and P.
    bool vapourFractionOnFixedTP = false;
};

struct SolvedValue {
    const KZ_VarParam* var = nullptr;
    std::string name;
    double value = 0.0;
};

// A report held at its bound where a solve ended (newton::SettleReports).
struct HeldReport {
    const KZ_VarParam* var;
    bool upper;
};

struct SolveResult {
    std::string error;      // empty when solved
    Outcome outcome = Outcome::Converged;  // what `error` tells, by kind
    bool badInput = false;  // the error is the user's input (reversed bounds), not the model's
    const KZ_VarParam* reversedBounds = nullptr;  // the variable whose bounds are reversed, if that is the error
    std::vector<std::string> warnings;
    std::size_t unknowns = 0, equations = 0;
    int iterations = 0;
    // The steps Newton tried on every path, those that failed too (a
    // hand-over, the run without the rounding rule, a second start): the
    // work done, where `iterations` counts the path of the answer.
    int steps = 0;
    double residualNorm = 0.0;        // largest absolute residual at the last point
    // The equation holding it by name, and its model object's path ("" for
    // the top); both empty before Newton evaluated anything.
    std::string largestAtEquation, largestAtModel;
    // An answer whose largest residual lies above the tolerance, met at the
    // rounding of its equation's terms (a water distribution of 2e16 at
    // -235 C rounds at 4e-1): that equation's label and the size of its
    // terms; empty and 0 for every other answer and for a failure.
    std::string roundingRow;
    double roundingTerms = 0.0;
    std::vector<SolvedValue> values;  // the unknowns, in order
    std::vector<std::string> unused;  // free variables in no equation taken
    // The fixed real variables the equations taken hold, in order of appearance.
    std::vector<const KZ_VarParam*> fixed;
    std::vector<std::string> startedFromSplits;  // flash sub-models Newton started from their routine's split
    // A liquid with free water was started from its split at its state,
    // where the defaults started it before.
    bool freeWaterAtState = false;
    // The start the answer (or the failure reported) came from: Split where
    // the start moved an unknown from its default (a flash sub-model started
    // from its split, or a procedure basis's flash call settled), else Defaults.
    Start start = Start::Defaults;
    // Which run of Newton this answer is: 0 where the solve stopped before
    // Newton (`start` then names none); 1 the first; 2 the second, from the
    // defaults after Newton from the split failed.
    int newtonRun = 0;
    // The run of the ladder and the try within it that answered, or on a
    // failure the last that stopped (ladder.cpp), and the fallbacks that
    // run was made in ("from the defaults", "with the reports in Newton's
    // system"; empty on the first path): where the solve ended. The
    // failure told is still the first path's. Null where Newton never ran.
    const char* run = nullptr;
    const char* attempt = nullptr;
    std::string fallback;
    // The answer is the solve's without the bounds, taken within the bound
    // tolerance: the reports are settled so too (newton::SettleReports).
    bool boundsLifted = false;
    // The reports kept out of Newton's system that were held at their
    // bounds where the solve ended (a failure's: on the first path, before
    // the solve with them in it, whose bounds hold them on every step).
    std::vector<HeldReport> reportsHeld;
    // A row the tolerance cannot judge was left off its own scale with no
    // bound holding it ("met only to the tolerance") where the point was met.
    bool offOwnScale = false;
    // Of those, the first left off by as much as its terms, in words
    // ("equation 'E' holds none of its digits: residual R beside terms of
    // T"): the tolerance alone met it, and the point is no answer. Empty
    // where there is none.
    std::string heldByTheToleranceAlone;
    // With SolveOptions::vapourFractionOnFixedTP, the flash's routine split
    // the feed at the fixed T and P into one phase (Solve): the steps have
    // no state to find, and the solve climbed the ladder's first run alone.
    bool onePhaseAtFixedTP = false;
    bool ok() const { return error.empty(); }
};

SolveResult Solve(const driver::DriveReport& report, const SolveOptions& options = {});

}  // namespace solver
