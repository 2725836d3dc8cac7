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
// Newton: starting values are moved into the variables' bounds; each step
// solves the Jacobian system with a sparse LU (pattern analysed once per
// structure, values factorised per iteration), and is damped by halving
// until the Euclidean norm of the residuals falls, each residual weighted
// by 1 over its equation's largest derivative at the step's start (where
// no bound cuts the step, the norm of the equations that no unknown of
// their own settles may fall instead: an equation holding an unknown that
// occurs in no other is settled by that unknown's next step). Where that
// damped step would be shorter than 1/16 of Newton's, the full step is
// taken on watch: kept when within three more steps the norm falls below
// where it stood before it, else undone and damped after all. A
// variable whose step would cross a bound goes 99% of the way there (onto
// it within rounding), so no variable lands on a bound that its step merely
// overshoots. A point whose residuals meet the tolerance, or are within
// their equations' rounding with Newton's step from there within the
// unknowns' rounding, is a solution only where the Jacobian is not singular;
// there it is called converged. Changes of a step below its rounding that
// would throw a trace about are cleared; where Newton fails after that rule
// cleared a change, the same start runs again without it. Where those
// runs fail, the same start runs once more with each step solved with the
// Jacobian's columns scaled by their unknowns' sizes, so an absent phase's
// traces move by their own rounding; the first failure stands where that
// fails too.
//
// Bounds: steps that stall with an unknown held at a bound, or keep pushing
// one out at its bound without progress, are followed by Newton from there
// with the bounds lifted, within what is left of the iteration limit (where
// it fails after such a hand-over, the bounded steps go on). Its solution
// is taken when no
// unknown lies beyond a bound by more than the bound tolerance (1e-6 of the
// bound's size, at least 1e-6), with a warning naming each unknown beyond
// one; further out, the error names them and by how much. A failed solve
// also names any equation that holds one unknown and alone puts it beyond
// a bound ("bound in the way").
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
};

struct SolvedValue {
    const KZ_VarParam* var = nullptr;
    std::string name;
    double value = 0.0;
};

struct SolveResult {
    std::string error;      // empty when solved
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
    std::vector<SolvedValue> values;  // the unknowns, in order
    std::vector<std::string> unused;  // free variables in no equation taken
    // The fixed real variables the equations taken hold, in order of appearance.
    std::vector<const KZ_VarParam*> fixed;
    std::vector<std::string> startedFromSplits;  // flash sub-models Newton started from their routine's split
    // The start the answer (or the failure reported) came from: Split where
    // the start moved an unknown from its default (a flash sub-model started
    // from its split, or a procedure basis's flash call settled), else Defaults.
    Start start = Start::Defaults;
    // Which run of Newton this answer is: 0 where the solve stopped before
    // Newton (`start` then names none); 1 the first; 2 the second, from the
    // defaults after Newton from the split failed.
    int newtonRun = 0;
    // The answer is the solve's without the bounds, taken within the bound
    // tolerance: the reports are settled so too (newton::SettleReports).
    bool boundsLifted = false;
    bool ok() const { return error.empty(); }
};

SolveResult Solve(const driver::DriveReport& report, const SolveOptions& options = {});

}  // namespace solver
