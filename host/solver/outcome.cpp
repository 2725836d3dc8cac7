/*
 * Puts the end of a Newton run into words: a fixed name for each outcome kind, and a full message
 * built from a RunOutcome's fields. The two builders fill in failures, and Message later picks its
 * sentence by the form. A form and the fields its sentence reads must therefore be set together.
 */
#include "host/solver/outcome.h"

#include <utility>

#include "host/solver/diagnosis.h"

namespace solver {

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Converged: return "converged";
    case Outcome::NoStepReduces: return "no step reduces";
    case Outcome::StalledAtBound: return "stalled at a bound";
    case Outcome::IterationLimit: return "iteration limit";
    case Outcome::OutOfPatience: return "out of patience";
    case Outcome::Singular: return "singular";
    case Outcome::ConfigurationFailed: return "configuration failed";
    case Outcome::NotEvaluated: return "not evaluated";
    case Outcome::BalancesDoNotHold: return "balances do not hold";
    case Outcome::Refused: return "refused";
    case Outcome::NoAnswerWithinBounds: return "no answer within the bounds";
    case Outcome::BranchesAlternate: return "branches alternate";
    case Outcome::NotSettled: return "not settled";
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // when a new one lacks a name.
    return "unknown";
}

namespace newton {

// The form stays Cause. Passing Converged as the kind would make ok() true and lose the cause from
// the message.
RunOutcome RunOutcome::Failed(Outcome kind, std::string cause) {
    RunOutcome failed;
    failed.kind = kind;
    failed.cause = std::move(cause);
    return failed;
}

RunOutcome RunOutcome::MetBut(Outcome kind, std::string cause, int iterations, double residual) {
    // Failed leaves the form at Cause, which would hide the count and residual, so the form is
    // changed next.
    RunOutcome failed = Failed(kind, std::move(cause));
    failed.form = Form::MetBut;
    failed.iterations = iterations;
    failed.residual = residual;
    return failed;
}

namespace {

// What helps a failure the iteration limit cut short while its steps
// still reduced the residuals, and only such a one.
std::string StillReducingWords(const RunOutcome& o) {
    if (!o.stillReducing) return {};
    // Opens with a comma because it follows the cause inside the parentheses.
    return ", its steps still reducing the residuals: a higher --max-iterations may reach an answer";
}

}  // namespace

std::string Message(const RunOutcome& o) {
    if (o.ok()) return {};
    std::string text;
    switch (o.form) {
    case RunOutcome::Form::Cause: text = o.cause; break;
    case RunOutcome::Form::NotConverged:
        text = "did not converge after " + std::to_string(o.iterations) + " iteration(s) (" + o.cause +
               StillReducingWords(o) + "): largest residual " + Residual(o.residual) + " at equation " + o.row;
        break;
    case RunOutcome::Form::MetBut:
        text = "the residuals meet the tolerance after " + std::to_string(o.iterations) + " iteration(s) (largest " +
               Residual(o.residual) + "), but " + o.cause;
        break;
    }
    // Joined without separators: lead and named must bring their own spacing and punctuation.
    return o.lead + text + o.named;
}

}  // namespace newton
}  // namespace solver
