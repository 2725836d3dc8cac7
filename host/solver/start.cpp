#include "host/solver/start.h"

#include <algorithm>
#include <optional>

#include "host/solver/start_enthalpy.h"
#include "host/solver/start_feed.h"
#include "host/solver/start_flash.h"
#include "host/solver/start_state.h"

namespace solver {

using driver::ModelRecord;
using namespace start;

namespace {

std::vector<std::string> StartFrom(StartState& s, const driver::DriveReport& report) {
    NewtonSystem& system = s.system;
    std::vector<std::string> started;
    bool anySplit = false;
    HoldFreeWaterLiquids(s, report);
    const std::vector<double> defaults = system.Values();
    const bool feed = SettleFeed(s, report);
    // A liquid with free water started from its defaults at its state
    // (StartFreeWaterAtItsState): what that wrote stands, though no split
    // was written.
    bool atItsState = false;
    for (const ModelRecord& r : report.models) {
        if (!StartFreeWaterFromEnthalpy(s, *r.model)) {
            const FreeWaterStart w = StartFreeWaterAtItsState(s, *r.model);
            atItsState = atItsState || w == FreeWaterStart::AtItsState;
            if (w != FreeWaterStart::FromItsSplit) continue;
        }
        started.push_back(r.path.empty() ? "<top>" : r.path);
        anySplit = true;
    }
    for (const ModelRecord& r : report.models) {
        // A flash model solved alone starts from its split at the state the
        // user fixes, as a sub-model does at the state its links give.
        const FlashRoutine* f = RoutineOf(*r.model);
        if (!f) continue;
        // A run whose fixed values leave a flash's state open has no split
        // to start from (one at a guessed T contradicts the fixed values)
        // but where they give its vapour fraction, which gives the open T
        // or P, or its enthalpy, which gives the open T; else it starts
        // from the defaults as before. (The sensor's
        // flash takes its T from the stream's flash, settled once that is
        // started.)
        if (!StateDetermined(s, *r.model) &&
            (OpenStateFromVapourFraction(s, *r.model, *f) || OpenTemperatureFromEnthalpy(s, *r.model)))
            Settle(s);
        if (!StateDetermined(s, *r.model)) {
            system.Set(defaults);
            return {};
        }
        // A split already known (a procedure basis's own flash call at known
        // inputs, a sensor's flash linked to the stream's) stands.
        const KZ_VarParam* fraction = Scalar(*r.model, f->phases.begin()->fraction);
        if (!fraction || !s.column.count(fraction)) continue;
        bool split = s.Known(fraction);
        if (!split && StartFlash(s, *r.model, *f)) {
            started.push_back(r.path.empty() ? "<top>" : r.path);
            split = true;
        }
        if (!split) continue;
        anySplit = s.split = true;
        GuessFactors(s, *r.model, f->phases);
        Settle(s);
        if (CarryEnthalpy(s, *r.model, f->phases)) Settle(s);
    }
    // Without a flash to start, the settled rows stand where they gave a
    // flash its split (a procedure basis's own flash call at the state the
    // fixed values give): from the defaults Newton wandered where the
    // sensor's added rows could leave it stalled. Those rows alone may meet
    // the tolerance where the equations do not determine the unknowns:
    // Newton refuses such a point, and the solve runs again from the
    // defaults. A run with no flash split known moves nothing, but for the
    // feed's mole fractions written from another basis and the rows they
    // settle: a road with no flash (one phase) by mass fraction started
    // from the default composition, its mixture's molar weight driven to
    // its bound, where the same feed by mole fraction converged.
    if (!anySplit && !feed && !atItsState) system.Set(defaults);
    return started;
}

}  // namespace

std::vector<std::string> StartFromSplits(const driver::DriveReport& report, NewtonSystem& system,
                                         double tolerance, Unequated unequated, bool* readUnequated,
                                         bool* freeWaterAtState) {
    StartState s(system, tolerance, unequated);
    const std::vector<std::string> started = StartFrom(s, report);
    if (readUnequated) *readUnequated = s.readUnequated;
    if (freeWaterAtState) *freeWaterAtState = s.freeWaterAtState;
    return started;
}

// The model solved has the T and H the user frees and fixes: where they
// are a sub-model's by its links (a stream's, tied to its flash's), the
// search keeps within the bounds of both Ts, and the message names the
// user's.
namespace {

// EnthalpyOutOfReach, the model left where the feed settled.
std::string OutOfReachOfTheFeed(const driver::DriveReport& report, NewtonSystem& system, double tolerance) {
    StartState s(system, tolerance);
    SettleFeed(s, report);
    const auto record = std::find_if(report.models.begin(), report.models.end(),
                                     [](const ModelRecord& r) { return r.path.empty(); });
    KZ_ModelType* top = record == report.models.end() ? nullptr : record->model;
    KZ_VarParam* topT = top ? Scalar(*top, "T") : nullptr;
    const KZ_VarParam* topH = top ? Scalar(*top, "H") : nullptr;
    const auto column = topT ? s.column.find(topT) : s.column.end();
    std::string found;
    for (const ModelRecord& r : report.models) {
        const std::optional<GivenEnthalpy> g = EnthalpyGivesT(s, *r.model);
        if (!g || !g->own) continue;
        double lower = g->T->lower, upper = g->T->upper;
        const bool user = column != s.column.end() && topH && s.Determined(topH) && topH->Real() == g->H->Real();
        if (user) {
            lower = std::max(lower, system.UnknownAt(column->second).lower);
            upper = std::min(upper, system.UnknownAt(column->second).upper);
        }
        const Reach reach = SearchTemperature(system, *g, lower, upper);
        if (!reach.outside) continue;
        found = "; " + OutOfReach(user ? *topT : *g->T->var, lower, upper, user ? *topH : *g->H, reach);
        break;
    }
    return found;
}

}  // namespace

std::string EnthalpyOutOfReach(const driver::DriveReport& report, NewtonSystem& system, double tolerance) {
    return system.Kept([&] { return OutOfReachOfTheFeed(report, system, tolerance); });
}

}  // namespace solver
