#include "host/solver/bounds.h"
#include "host/solver/held_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/drive/expression.h"
#include "host/solver/bound_slack.h"
#include "host/solver/newton.h"
#include "host/solver/overspec.h"

namespace solver::newton {

// A hand-over made: where its steps without the bounds started (`from`, at
// the path's `iterations`), their patience, what they came to and where they
// ended; kept going (`live`) where their patience ended them. And what
// decided the rest of the hand-over (the values held at the stall, whether
// the run had made its held values' solve) and what it came to.
struct HandOversMade::Made {
    struct Live {
        SolveOptions options;
        SolveResult result;
        std::unique_ptr<Newton> newton;
    };
    std::vector<double> from;
    int iterations = 0, patience = 0;
    std::unique_ptr<Live> live;
    RunOutcome outcome;
    SolveResult result;
    std::vector<double> ended;

    std::vector<HeldValue> atStall;
    HoldsMade holdsMade;
    Lifted lifted = Lifted::Failed;
    std::string outside;
    std::vector<HeldValue> held;
    bool gaveUp = false;

    bool From(const std::vector<double>& x, int at) const { return iterations == at && from == x; }
    // Whether steps with `more` patience take the very steps these took.
    bool SameWith(int more) const {
        return patience == more || (patience < more && outcome.kind != Outcome::OutOfPatience);
    }
};

HandOversMade::HandOversMade() = default;
HandOversMade::~HandOversMade() = default;

namespace {

// The steps without the bounds of a hand-over from where the system stands,
// the system left where they end: taken as they were where steps made
// before from there took the very same, gone on from the steps of less
// patience that gave up there (the same steps up to where they gave up),
// else made. Tries of a run differ in their patience alone, and made them
// all from the start: pure water on the free-water road at -199 C and
// 1e-4 bar from the defaults took 9, 33 and 40 steps without the bounds
// from the same point, each try the one before it over again.
std::unique_ptr<HandOversMade::Made> StepsWithoutBounds(NewtonSystem& system, const SolveOptions& options,
                                                        const SolveResult& result, Steps steps,
                                                        HandOversMade& made) {
    using Made = HandOversMade::Made;
    auto now = std::make_unique<Made>();
    now->from = system.Values();
    now->iterations = result.iterations;
    now->patience = UnboundedPatience(steps.patience);
    Made* shorter = nullptr;
    for (const std::unique_ptr<Made>& m : made.made) {
        if (!m->From(now->from, now->iterations)) continue;
        if (m->SameWith(now->patience)) {
            now->outcome = m->outcome;
            now->result = m->result;
            now->ended = m->ended;
            system.Set(now->ended);
            return now;
        }
        if (m->live && m->patience < now->patience && (!shorter || m->patience > shorter->patience)) shorter = m.get();
    }
    steps.rule.bounded = false;
    if (shorter) {
        now->live = std::move(shorter->live);
        now->outcome = now->live->newton->GoOn(steps.patience);
    } else {
        now->live = std::make_unique<Made::Live>();
        now->live->options = UnboundedOptions(options, result);
        now->live->newton = std::make_unique<Newton>(system, now->live->options, now->live->result, steps);
        now->outcome = now->live->newton->Run();
    }
    now->result = now->live->result;
    now->ended = system.Values();
    if (now->outcome.kind != Outcome::OutOfPatience) now->live.reset();
    return now;
}

// A hand-over from where the system stands: its steps without the bounds
// (StepsWithoutBounds) and what they come to (SettleUnbounded); or, where
// one was made before from there with the same patience, the same values
// held at the stall and the held values' solve where it was, its outcome
// again. Steps that stall where a failed hand-over started hand over to the
// very same steps again: the bounded steps of a 50-component two-liquid
// state at 2132 C, stalled at once where they resumed, handed over again
// from the point of their first hand-over, and four in ten of the steps of
// its failure were such repeats.
Lifted HandOver(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& options,
                SolveResult& result, Steps steps, const std::vector<HeldValue>& atStall, std::string& outside,
                std::vector<HeldValue>& held, bool& gaveUp, HandOversMade& made) {
    const std::vector<double> stalled = system.Values();
    const HoldsMade holdsMade = steps.holdsMade ? *steps.holdsMade : HoldsMade{};
    const int patience = UnboundedPatience(steps.patience);
    for (const std::unique_ptr<HandOversMade::Made>& m : made.made) {
        if (!m->From(stalled, result.iterations) || m->patience != patience || m->holdsMade != holdsMade ||
            m->atStall != atStall)
            continue;
        if (m->lifted == Lifted::Outside) {
            outside = m->outside;
            held = m->held;
        }
        gaveUp = gaveUp || m->gaveUp;
        return m->lifted;
    }
    std::unique_ptr<HandOversMade::Made> now = StepsWithoutBounds(system, options, result, steps, made);
    now->atStall = atStall;
    now->holdsMade = holdsMade;
    now->lifted = SettleUnbounded(report, system, UnboundedOptions(options, result), result, steps, atStall, outside,
                                  held, now->gaveUp, stalled, now->outcome, now->result);
    gaveUp = gaveUp || now->gaveUp;
    if (now->lifted == Lifted::Outside) {
        now->outside = outside;
        now->held = held;
    }
    const Lifted lifted = now->lifted;
    if (lifted != Lifted::Solved) made.made.push_back(std::move(now));
    return lifted;
}

}  // namespace

bool SettleReports(NewtonSystem& system, double tolerance, bool lifted, std::vector<std::string>& warnings,
                   std::string& error, std::vector<HeldReport>* held) {
    std::vector<NewtonSystem::ReportAnswer> answers;
    if (!system.AnswerReports(answers, error)) return false;
    for (const NewtonSystem::ReportAnswer& a : answers) {
        const Unknown& u = system.UnknownAt(a.column);
        const bool upper = a.gives > u.upper;
        if (!upper && !(a.gives < u.lower)) continue;
        const double bound = upper ? u.upper : u.lower, by = std::fabs(a.gives - bound);
        if (WithinBoundTolerance(by, bound) && (lifted || by > tolerance)) {
            warnings.push_back(TakenWithinTolerance(system, {a.column, a.gives, bound, by, upper}));
            continue;
        }
        u.var->SetCurrentValue(bound);
        if (held) held->push_back({u.var, upper});
        warnings.push_back(HeldByItsEquation(system, a.column, a.row, upper, a.gives));
    }
    return true;
}

// A point the bounded steps met with a row still off its own scale and no
// bound holding it there may be no solution at all: the solution lies beyond
// a bound by less than the bound tolerance, and the bounded steps met the
// tolerance at a point inside instead, a balance the tolerance cannot judge
// off by all of its terms. The liquid with free water holding a water trace
// of 1e-250 at -162 C has its empty free water's factor at 1 + 5e-7, beyond
// its bound 1; held within it, the free water needs 5e-7 of water, which
// liquid 1's water (1e20 times less, 5e-11 for the feed's 1e-250) and the
// water balance, off by 5e-11, gave. Such a point is solved again without
// the bounds from where it was met, and that answer taken where it converges
// within the bound tolerance with every row at its own scale; else the point
// met stands.
void MetOffOwnScale(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& options,
                    SolveResult& result, Steps steps) {
    if (!steps.rule.bounded || !result.offOwnScale) return;
    const std::vector<double> met = system.Values();
    const SolveResult before = result;
    result.warnings.clear();
    std::string outside;
    std::vector<HeldValue> held;
    bool gaveUp = false;
    steps.holdsMade = nullptr;
    HandOversMade fresh;
    if (HandOver(report, system, options, result, steps, {}, outside, held, gaveUp, fresh) ==
            Lifted::Solved &&
        !result.offOwnScale)
        return;
    system.Set(met);
    result = before;
}

namespace {

// An answer met, but for a row the tolerance alone met (one off its own
// scale by as much as its terms): no answer, the residuals met all the
// same (SolveResult::heldByTheToleranceAlone).
RunOutcome HeldByTheToleranceAlone(const SolveResult& result) {
    if (result.heldByTheToleranceAlone.empty()) return {};
    return RunOutcome::MetBut(Outcome::BalancesDoNotHold,
                              result.heldByTheToleranceAlone + ", below what the tolerance judges",
                              result.iterations, result.residualNorm);
}

}  // namespace

// Where a bound holds the answer, the failure leads with it (HeldLead): the
// value the solve without the bounds reaches beyond it, else, for steps
// that end held at a bound, the value the unknown's own equation gives it
// there.
RunOutcome ConvergeWithHandOvers(const driver::DriveReport& report, NewtonSystem& system,
                                 const SolveOptions& options, SolveResult& result, Steps steps) {
    Newton newton(system, options, result, steps);
    RunOutcome failure = newton.Run();
    // Whether steps on the path gave up for want of progress: the bounded
    // steps', or those of a hand-over without bounds.
    bool boundedGaveUp = false, unboundedGaveUp = false;
    // Whether more iterations may reach an answer is judged on the steps
    // whose failure is told, not on a hand-over's without the bounds: their
    // answer is taken only where it lies within the bound tolerance, which
    // steps still reducing the residuals do not tell. Pure C39 on the
    // three-phase flash at -243.7 C from the defaults stood at 7.498e-7 with
    // its factors held at their bounds while its hand-overs' steps, given
    // the 10 and 2 iterations left, halved the residuals at each step, and
    // was told more iterations may help; at 80 no step reduced them.
    const auto ended = [&](RunOutcome& outcome) -> RunOutcome& {
        outcome.boundedGaveUp = boundedGaveUp;
        outcome.unboundedGaveUp = unboundedGaveUp;
        outcome.gaveUp = boundedGaveUp || unboundedGaveUp;
        return outcome;
    };
    std::string outside;
    std::vector<HeldValue> beyondBounds, heldAtStall;
    HandOversMade ownMade;
    HandOversMade& made = steps.handOvers ? *steps.handOvers : ownMade;
    for (;;) {
        boundedGaveUp = boundedGaveUp || failure.kind == Outcome::OutOfPatience;
        if (failure.ok()) {
            MetOffOwnScale(report, system, options, result, steps);
            return HeldByTheToleranceAlone(result);
        }
        if (system.ConfigurationFailed()) {
            failure.kind = Outcome::ConfigurationFailed;
            return ended(failure);
        }
        if (!failure.heldAtBound) {
            heldAtStall.clear();
            Defer(failure, system, RunOutcome::Diagnosis::BoundsInTheWay, false);
            break;
        }
        heldAtStall = newton.HeldHere();
        std::string beyond;
        if (newton.HandedOver()) system.Set(newton.HandOverPoint());
        if (HandOver(report, system, options, result, steps, heldAtStall, beyond, beyondBounds, unboundedGaveUp, made) ==
            Lifted::Solved)
            return HeldByTheToleranceAlone(result);
        if (!beyond.empty()) outside = beyond;
        if (!newton.HandedOver()) break;
        failure = newton.Resume();
    }
    NameWhatStandsInTheWay(system, failure, outside,
                           beyondBounds.empty() ? heldAtStall : beyondBounds);
    return ended(failure);
}

}  // namespace solver::newton
