// How a run of Newton steps ends, as a value: converged, or the kind of
// failure (solve.h's Outcome) with what its message says. The ladder
// decides by the kind; the message is composed once from the value, where
// the solve ends (Message).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "host/solver/solve.h"

namespace solver::newton {

struct RunOutcome {
    Outcome kind = Outcome::Converged;
    // How the message reads: the cause alone; "did not converge after N
    // iteration(s) (cause): largest residual R at equation E"; or "the
    // residuals meet the tolerance after N iteration(s) (largest R), but
    // cause".
    enum class Form { Cause, NotConverged, MetBut };
    Form form = Form::Cause;
    std::string cause;
    // Where the steps stopped: the iteration, the largest residual and its
    // equation's label (Form::NotConverged, Form::MetBut).
    int iterations = 0;
    double residual = 0.0;
    std::string row;
    // What leads the message (the held values whose bounds decide) and what
    // follows it (a bound in the way, the solve without the bounds, an
    // enthalpy out of reach).
    std::string lead, named;
    // The unknowns beyond their bounds where the steps without the bounds
    // solved the equations, described; empty where they did not.
    std::string outside;
    // A bound held the last step back where the steps stopped: the steps
    // without the bounds go on from there (ConvergeWithHandOvers).
    bool heldAtBound = false;
    // Steps on the run's path gave up for want of progress (a hand-over's
    // steps without bounds among them); bounded steps did; a hand-over's
    // did.
    bool gaveUp = false, boundedGaveUp = false, unboundedGaveUp = false;
    // The iteration limit stopped steps that were still reducing the
    // residuals (Newton::StillReducing): more iterations may reach an
    // answer, and the message says so.
    bool stillReducing = false;

    // Words whose diagnosis costs passes of the residuals, and routine
    // calls with them, are composed only for the failure the solve reports
    // (ComposeDiagnoses): a run a later run replaces wastes none on them.
    // Each keeps the unknowns where its run stopped and where its words go
    // in `cause` or `named`.
    enum class Diagnosis { BoundsInTheWay, EnthalpyOutOfReach };
    struct Pending {
        Diagnosis what;
        bool inCause;
        std::size_t at;
        std::vector<double> x;
    };
    std::vector<Pending> pending;

    bool ok() const { return kind == Outcome::Converged; }
    // A failure whose cause is the whole message.
    static RunOutcome Failed(Outcome kind, std::string cause);
    // A failure at a point whose residuals, the largest `residual`, met
    // the tolerance after `iterations`: "..., but cause" (Form::MetBut).
    static RunOutcome MetBut(Outcome kind, std::string cause, int iterations, double residual);
};

// The message of a failed run; empty for one that converged.
std::string Message(const RunOutcome& outcome);

}  // namespace solver::newton
