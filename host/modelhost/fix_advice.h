// What the model's structure says of the user's fixes, once it is driven:
// a fix that no equation holds (its value changes nothing), with the value
// of an option that would put it in one; a vapour fraction fixed where
// the model computes it and the run is not square, with the state freed
// for it (or, where an equation sets it equal to a target some option
// fixes, that option); a fixed value beyond the bound of a variable an equation sets equal
// to it (the stream's P passed to its flash's), with the common unit the
// value would fit in; values fixed in the members the stream computes
// from its feed (F, FCN(i)) where the model fixes the feed's own, given to
// the feed's own instead. The options' effects are read by driving fresh
// objects of the model type, and only when a fix calls for it: over a few
// of a long component list's components, so that advice costs little
// beside the run, and without a verdict where such a drive fails.
#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/drive/drive.h"
#include "host/drive/library.h"
#include "host/solver/solve.h"

namespace driver {

// What one drive of a model shows, by the variables' full names.
struct Road {
    // The fixed variables some equation holds, either branch of a
    // conditional block alike (the solve picks one by the values).
    std::set<std::string> inEquation;
    // The real variables the model fixes, the user's own fixes left out.
    std::set<std::string> modelFixed;
    // The real variables fixed by the user or the model.
    std::set<std::string> fixed;
    // The user's settings the drive left out, naming members this road
    // does not have ("--set PFLASH2(1).PROPMODE=Local").
    std::vector<std::string> leftOut;
    // The variables read: what the drive cost, in the units the drives'
    // budget counts.
    std::size_t variables = 0;
    // The system of the road's equations with the user's fixes, read where
    // the options fix something and the system builds.
    struct Squareness {
        bool square = false;  // square and structurally regular as it is
        // One equation too many and every unknown matched: the fixed values
        // any one of which, made an unknown, squares it (those the
        // over-determined equations hold), in order of appearance.
        std::vector<std::string> freeing;
        // Square in count and structurally singular: the fixed values the
        // over-determined equations hold (the user's VF beside VFR, which
        // freed the state the model holds otherwise).
        std::vector<std::string> competing;
    };
    std::optional<Squareness> structure;
    // A model object computes a free-water phase, which only WATER forms.
    bool freeWater = false;
};

// The road of a driven model; `options` tells the user's fixes.
Road ReadRoad(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options);

// The variables some equation of the driven models holds, either branch of
// a conditional block alike: a fixed value in none is used by no solve.
std::unordered_set<const KZ_VarParam*> InEquation(const DriveReport& report);

// Drives a fresh object of the run's model type with `options` and reads
// its road; nothing when that drive fails or does not settle.
using Redrive = std::function<std::optional<Road>(const DriveOptions&)>;

// The Redrive of a factory's type: the user's settings that name nothing
// are left out (Road::leftOut), memory running out is a drive that failed,
// and the object and what the host logged of it are gone on return, the
// simulation's components the run's again.
std::optional<Road> RoadOf(FactoryFunction factory, const DriveOptions& options);

// Whether a run solves: a fresh object of the run's model type driven with
// `options` and solved as the run would be; nothing where it was not tried
// (the drive fails, or memory runs out).
using TrialSolve = std::function<std::optional<bool>(const DriveOptions&)>;

// The TrialSolve of a factory's type, with the run's solve options (no
// advice of its own asked for); the host left as RoadOf leaves it.
std::optional<bool> SolvesWith(FactoryFunction factory, const DriveOptions& options,
                               const solver::SolveOptions& solve);

// Names as one warning lists them: "A, B and C", `last` before the last
// one, and past eight the rest counted ("and 3 more").
std::string Joined(const std::vector<std::string>& names, const char* last = " and ");
// The same, every name written: for names the user is to type.
std::string JoinedAll(const std::vector<std::string>& names, const char* last = " and ");

// Names in the order a reader counts them: the numbers they carry by
// value ("FCR(C2)" before "FCR(C10)"), the rest as text.
bool NaturalLess(const std::string& a, const std::string& b);

struct FixAdvice {
    std::vector<std::string> warnings;  // one line each
    // A failed solve's lead when the user fixed a value the model computes
    // (the stream's VF): the fix that works. Empty otherwise.
    std::string failureLead;
};

// `trial`, where set, solves a road offered before it is offered, where
// the run is small enough for that to cost little: a road whose solve does
// not converge is told as squaring the count only, and one not solved is
// offered told as not tried, with the run's size where that is why.
FixAdvice AdviseFixes(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                      const Redrive& redrive, const TrialSolve& trial = {});

// A failed drive's errors, those of a setting of a member the run's road
// lacks (PFLASH3(1).T on the two-phase road) told with the option values
// whose roads have it: "; PFLASH3(1).T is there with --set
// VALIDPHASES=Vapor-Liquid-Liquid".
std::vector<std::string> WithRoadsHavingThem(KZ_ModelType& top, const DriveReport& report,
                                             const DriveOptions& options, const Redrive& redrive);

}  // namespace driver
