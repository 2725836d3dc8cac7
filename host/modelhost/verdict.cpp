#include "host/modelhost/verdict.h"

#include "host/modelhost/advice.h"
#include "host/modelhost/feed_advice.h"
#include "host/modelhost/solution.h"
#include "host/solver/outcome.h"

namespace driver {

solver::SolveResult SolveVerdict(KZ_ModelType& top, const DriveReport& report, const DriveOptions& drive,
                                 const solver::SolveOptions& options, const std::string& lead) {
    solver::SolveResult result;
    if (report.settled) {
        solver::SolveOptions solve = options;
        solve.vapourFractionOnFixedTP = !VapourFractionBasisOnFixedTP(top).empty();
        result = solver::Solve(report, solve);
    } else {
        result.error = NotSettled(report);
        result.outcome = solver::Outcome::NotSettled;
    }
    if (result.reversedBounds) result.error += BoundsOrigin(top, drive, *result.reversedBounds);
    // Converged, and still refused: a fraction the digits ran out of is a
    // value given that small, as the drive refuses one; or, where the values
    // given ask for a normal fraction, a balance the solve left unmet.
    if (FractionUnderflow u = result.ok() ? FeedFractionUnderflow(top) : FractionUnderflow{}; !u.error.empty()) {
        result.outcome = u.valueGiven ? solver::Outcome::Refused : solver::Outcome::BalancesDoNotHold;
        result.error = u.valueGiven ? u.error
                                    : solver::newton::Message(solver::newton::RunOutcome::MetBut(
                                          result.outcome, u.error, result.iterations, result.residualNorm));
        result.badInput = u.valueGiven;
    }
    if (!result.ok() && report.settled && !result.badInput) {
        // A system refused before Newton has its own way out (a fix to
        // drop); a value out of its bounds leads only a failure of the
        // iterations.
        const bool iterated = result.outcome != solver::Outcome::Refused;
        const std::string reason = lead.empty() && iterated ? FixedOutsideBounds(top) : lead;
        result.error = WithNoStateReason(top, result.error, reason);
    }
    if (std::string w = result.ok() && result.onePhaseAtFixedTP ? OnTheFormsFloor(top) : std::string(); !w.empty())
        result.warnings.push_back(w);
    result.warnings = HeldTogether(result.warnings);
    return result;
}

}  // namespace driver
