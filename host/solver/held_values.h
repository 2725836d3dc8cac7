// The held values' solve: what the steps without the bounds of a hand-over
// came to, the values a bound holds beyond the bound tolerance solved again
// held there, and the warnings that name each value taken or held beyond
// its bound (held_values.cpp). The hand-overs (hand_overs.cpp) make it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "host/solver/bounds.h"
#include "host/solver/newton.h"

namespace solver::newton {

// What the steps without the bounds of a hand-over came to: no answer, an
// answer, or a solution beyond the bounds that holding values does not save.
enum class Lifted { Failed, Solved, Outside };

// An unknown beyond one of its bounds at the current values.
struct Beyond {
    std::size_t unknown;
    double value, bound, by;
    bool above;
    // The unknowns beyond their own bounds whose excess the row defining
    // this one carries into it (WithinTolerance).
    std::vector<std::size_t> carriedFrom = {};
};

// The warning for an answer's unknown taken beyond its bound, within the
// bound tolerance.
std::string TakenWithinTolerance(const NewtonSystem& system, const Beyond& b);

// What the steps without the bounds (`outcome`, `lifted`, from `stalled`)
// came to, the held values' solve made where it may answer; the system
// left at the answer, else where the bounded steps stalled.
Lifted SettleUnbounded(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& unbounded,
                       SolveResult& result, Steps steps, const std::vector<HeldValue>& atStall, std::string& outside,
                       std::vector<HeldValue>& held, bool& gaveUp, const std::vector<double>& stalled,
                       const RunOutcome& outcome, SolveResult lifted);

// How many steps without progress the steps without the bounds take
// before they give up; the most an int holds where they do not.
int UnboundedPatience(const Patience* patience);

// The options of a hand-over's steps without the bounds: within the
// iterations the path has left, each step unreported.
SolveOptions UnboundedOptions(const SolveOptions& options, const SolveResult& result);

}  // namespace solver::newton
