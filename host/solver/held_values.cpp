#include "host/solver/held_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/drive/expression.h"
#include "host/solver/bound_slack.h"
#include "host/solver/newton.h"
#include "host/solver/overspec.h"

namespace solver::newton {

using driver::FormatReal;
using driver::InUnit;

namespace {

std::vector<Beyond> BeyondBounds(const NewtonSystem& system) {
    std::vector<Beyond> beyond;
    for (std::size_t i = 0; i < system.Unknowns(); ++i) {
        const Unknown& u = system.UnknownAt(i);
        const double v = u.var->Real();
        if (v > u.upper) beyond.push_back({i, v, u.upper, v - u.upper, true});
        else if (v < u.lower) beyond.push_back({i, v, u.lower, u.lower - v, false});
    }
    return beyond;
}
// Whether every unknown beyond a bound lies within the bound tolerance, or
// beyond it only by what the others' excess within theirs carries into it
// through a row that defines it (X = what the others give, X's derivative 1
// or -1), and by no more than its own bound tolerance once for itself and
// once for each of them: a three-phase flash's VFR = VF - VFACTOR + 1000
// L1FACTOR L2FACTOR, bounded by 1001 where both liquids' factors are at
// most 1, takes their 1 + 5e-7 at a vapour far from its dew point a
// thousandfold, 1.2e-3 beyond its bound, within three times its own
// tolerance of 1.001e-3. Judged to first order, by the Jacobian's values at
// the solution, along chains of such definitions. A row that multiplies a
// trace's rounding by 1.9e20 (the free water's X2(WATER) = KLW X1(WATER) at
// -242 C, X1(WATER) at -1.6e-17) carries nothing into its value's
// tolerance: X2(WATER) = -2998 lies beyond it. Each unknown so carried names
// those it carries from (`carriedFrom`).
bool WithinTolerance(const NewtonSystem& system, std::vector<Beyond>& beyond) {
    std::vector<double> excess(system.Unknowns(), 0.0);
    std::vector<Beyond*> left;
    for (Beyond& b : beyond) {
        if (WithinBoundTolerance(b.by, b.bound)) excess[b.unknown] = b.by;
        else left.push_back(&b);
    }
    std::vector<double> values;
    std::string error;
    if (left.empty() || !system.Jacobian(values, error)) return left.empty();
    const CompressedColumns& entries = system.Entries();
    const auto row = [&](std::size_t k) { return static_cast<std::size_t>(entries.rowIndex[k]); };
    // The unknowns beyond their bounds that row `r` holds besides `c`.
    const auto carriers = [&](std::size_t r, std::size_t c) {
        std::vector<std::size_t> from;
        for (std::size_t other = 0; other < system.Unknowns(); ++other)
            if (other != c && excess[other] > 0.0 && entries.At(values, r, other) != 0.0) from.push_back(other);
        return from;
    };
    for (bool more = true; more && !left.empty();) {
        const std::vector<double> carried = WeightedRowSums(entries, values, excess, system.Equations());
        more = false;
        for (auto it = left.begin(); it != left.end();) {
            Beyond& b = **it;
            bool within = false;
            for (int k = entries.columnStart[b.unknown]; k < entries.columnStart[b.unknown + 1] && !within; ++k) {
                const auto entry = static_cast<std::size_t>(k);
                if (std::fabs(values[entry]) != 1.0 || !(b.by <= BoundSlack(b.bound) + carried[row(entry)])) continue;
                std::vector<std::size_t> from = carriers(row(entry), b.unknown);
                within = b.by <= BoundSlack(b.bound) * static_cast<double>(1 + from.size());
                if (within) b.carriedFrom = std::move(from);
            }
            if (!within) {
                ++it;
                continue;
            }
            excess[b.unknown] = b.by;
            it = left.erase(it);
            more = true;
        }
    }
    return left.empty();
}

// "X = 1.0000002, above its upper bound 1.0 by 2e-07"
std::string Describe(const NewtonSystem& system, const Beyond& b) {
    const KZ_VarParam& v = *system.UnknownAt(b.unknown).var;
    return system.UnknownName(b.unknown) + " = " + InUnit(FormatReal(b.value), v) +
           (b.above ? ", above its upper bound " : ", below its lower bound ") + InUnit(FormatReal(b.bound), v) +
           " by " + Short(b.by);
}

// Each unknown beyond its bounds, described; the first few named, the rest counted.
std::string Describe(const NewtonSystem& system, const std::vector<Beyond>& beyond) {
    std::vector<std::string> described;
    for (const Beyond& b : beyond) described.push_back(Describe(system, b));
    return Listed(described);
}

// The warning for an answer's unknown `c` held at its bound (HoldBeyond):
// "K2W is held at its lower bound 1e-14, where its equation 'E' gives
// 1.19692e-15", or where its equation gives no value, where the steps
// without the bounds put it (`lifted`).
std::string HeldInTheAnswer(NewtonSystem& system, std::size_t c, bool upper, double lifted,
                            const std::optional<OwnEquation>& own) {
    if (own) return HeldByItsEquation(system, c, own->row, upper, own->gives.value_or(lifted));
    const Unknown& u = system.UnknownAt(c);
    return system.UnknownName(c) + " is held at its " + BoundPhrase(u, upper) + ", where the steps without the " +
           "bounds put it at " + InUnit(driver::RoundedReal(lifted, 6), *u.var);
}

// Whether held value `c`'s own equation (`own`) gives it only what another
// held value (`holding`) puts there: its bound, read through that one. In
// Local mode the free-water flash's K1W is K1(WATER), and held beside it
// was told "where its equation 'Loc_K1W' gives 1e-14", its floor; it is
// told once, as K1(WATER), whose own equation gives 2.8e-19 at -210 C.
bool FollowsAnotherHeld(const NewtonSystem& system, const Beyond& b, const std::optional<OwnEquation>& own,
                        const std::vector<const Beyond*>& holding) {
    if (!own || !own->gives || !WithinBoundTolerance(std::fabs(*own->gives - b.bound), b.bound)) return false;
    const std::vector<std::size_t>& reads = system.Structure().rows[own->row];
    return std::any_of(holding.begin(), holding.end(), [&](const Beyond* other) {
        return other->unknown != b.unknown && std::find(reads.begin(), reads.end(), other->unknown) != reads.end();
    });
}

// The values a bound holds beyond the bound tolerance of what their
// equations give: those the steps without the bounds took further out
// (`beyond`, where they converged), else those held where the bounded
// steps stalled (`atStall`, HeldHere), each at the value its equation gives.
std::vector<Beyond> HeldBeyondTolerance(const NewtonSystem& system, const std::vector<Beyond>& beyond,
                                        const std::vector<HeldValue>& atStall, bool solved) {
    std::vector<Beyond> held;
    for (const Beyond& b : beyond)
        if (!WithinBoundTolerance(b.by, b.bound)) held.push_back(b);
    for (const HeldValue& h : solved ? std::vector<HeldValue>{} : atStall) {
        const Unknown& u = system.UnknownAt(h.unknown);
        const double bound = h.upper ? u.upper : u.lower, by = std::fabs(h.value - bound);
        if (!WithinBoundTolerance(by, bound)) held.push_back({h.unknown, h.value, bound, by, h.upper});
    }
    return held;
}

// The solve again with the bounds of the values in `held` lifted, each then
// held at its bound in the answer: a value computed past its floor is held
// there, and the answer stands where every row but its own is met there
// to the tolerance, each held value named with what its equation gives. Water's
// K-value to the free water, K2W, is 1.2e-15 at -170 C and 1 bar and
// 4.7e-36 at -220 C and 10 bar, below its floor 1e-14. The rows read it as
// their equations give it: held at its floor through the steps, K2W set
// the absent vapour's water to 1e-14 and, through liquid 1's K-value of
// 1.1e-24, drew the free water into liquid 1 (LF2 = 2.5e-7 where the data
// give 0.5), every row met to the tolerance. Held only in the answer, its
// row and the vapour's are off by 1e-14. A held value whose rows the
// tolerance does not meet at its bound (a temperature 100 K beyond it)
// leaves no answer: the solve fails as it did. `result` holds the path so
// far, and the solve has what is left of its iteration limit. True with
// `result` and its warnings where the answer stands.
bool HoldBeyond(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& options,
                SolveResult& result, Steps steps, const std::vector<Beyond>& held, bool& gaveUp) {
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    std::vector<Unknown> kept;
    std::vector<double> from = system.Values();
    for (const Beyond& b : held) {
        kept.push_back(system.UnknownAt(b.unknown));
        system.SetBounds(b.unknown, b.above ? kept.back().lower : -kUnbounded, b.above ? kUnbounded : kept.back().upper);
        from[b.unknown] = b.value;
    }
    system.Set(from);
    SolveOptions rest = options;
    rest.maxIterations = std::max(0, options.maxIterations - result.iterations);
    SolveResult again;
    steps.rule.bounded = true;
    steps.holdsMade = nullptr;
    steps.handOvers = nullptr;
    const RunOutcome outcome = ConvergeWithHandOvers(report, system, rest, again, steps);
    for (std::size_t i = 0; i < held.size(); ++i) system.SetBounds(held[i].unknown, kept[i].lower, kept[i].upper);
    gaveUp = gaveUp || outcome.gaveUp;
    if (!outcome.ok()) return false;
    std::vector<double> x = system.Values(), r;
    std::vector<const Beyond*> holding;
    std::vector<Beyond> taken;
    for (const Beyond& b : held) {
        double& v = x[b.unknown];
        if (b.above ? v <= b.bound : v >= b.bound) continue;
        // Held for where the stall's equations put it, a value the solve
        // puts past its bound by no more than the bound tolerance is an
        // answer there, as any solution's is. Pure water on the free-water
        // road at -217.7 C and 0.068 bar stalled with the free water's
        // X2(WATER) and the vapour's factor 1.1e-6 and 1.4e-6 above their
        // bounds 1, and solved at 5e-7 and 7.5e-7 above them, K2W held at
        // its floor; set to the bounds, they left 7.5e-7 at Required_VF.
        const double by = std::fabs(v - b.bound);
        if (WithinBoundTolerance(by, b.bound)) {
            taken.push_back({b.unknown, v, b.bound, by, b.above});
            continue;
        }
        v = b.bound;
        holding.push_back(&b);
    }
    std::string error;
    std::size_t worst = 0;
    if (!system.At(x, [&] { return system.Residuals(r, error); })) return false;
    // A held value's own row gives it past its bound, as its warning says;
    // every other row is met at the bound to the tolerance. Water's ratio
    // between the free water and liquid 1, KLW, held at its ceiling 1e30
    // where its routine gives 9e30 (-252.7 C), leaves its row 8e30 off and
    // every row that reads it met: judged with the others, that row failed
    // the answer, as a floor's 1e-14 beside 1e-15 never does.
    for (const Beyond* b : holding)
        ForEachEntry(system.Entries(), [&](std::size_t row, std::size_t c, std::size_t) {
            if (c == b->unknown && IsOutputOf(system, row, c)) r[row] = 0.0;
        });
    if (!(LargestAbs(r, worst) <= options.tolerance)) return false;
    system.Set(x);
    result.iterations += again.iterations;
    result.residualNorm = std::max(again.residualNorm, LargestAbs(r, worst));
    result.largestAtEquation = again.largestAtEquation;
    result.largestAtModel = again.largestAtModel;
    result.offOwnScale = again.offOwnScale;
    result.warnings = std::move(again.warnings);
    // Each held value told once, as held: not as taken within the bound
    // tolerance where the solve left it, nor twice where the polish named it.
    const auto starts = [](const std::string& w, const std::string& with) { return w.rfind(with, 0) == 0; };
    const auto forgetTaken = [&](const std::string& name) {
        std::erase_if(result.warnings, [&](const std::string& w) { return starts(w, name + " = "); });
    };
    for (const Beyond& t : taken) {
        forgetTaken(system.UnknownName(t.unknown));
        result.warnings.push_back(TakenWithinTolerance(system, t));
    }
    for (const Beyond* b : holding) {
        const std::string name = system.UnknownName(b->unknown), named = name + " is held at its ";
        forgetTaken(name);
        if (std::any_of(result.warnings.begin(), result.warnings.end(),
                        [&](const std::string& w) { return starts(w, named); }))
            continue;
        const std::optional<OwnEquation> own = OwnEquationOf(system, b->unknown, options.tolerance);
        if (!FollowsAnotherHeld(system, *b, own, holding))
            result.warnings.push_back(HeldInTheAnswer(system, b->unknown, b->above, b->value, own));
    }
    return true;
}

// Whether the run made its held values' solve on this ground: the values
// the equations give at a solution the steps without the bounds reached
// (`atSolution`), else where the bounded steps stalled. Each is made once a
// run: pure water on the free-water road at -229 C and 1e-3 bar held K2W
// at its floor from the first stall, where its held solve failed at once,
// and the later hand-overs' solution, K2W at 2e-40 and every other unknown
// within the bound tolerance, then had no solve to hold it in.
bool& HoldMadeOn(HoldsMade& made, bool atSolution) { return atSolution ? made.atSolution : made.atStall; }

}  // namespace

// The warning for an answer's unknown taken beyond its bound: "X = 1.0000002,
// above its upper bound 1.0 by 2e-07, within the bound tolerance", and for
// one carried so, "..., within the bound tolerance of it and of L1FACTOR
// and L2FACTOR".
std::string TakenWithinTolerance(const NewtonSystem& system, const Beyond& b) {
    if (b.carriedFrom.empty()) return Describe(system, b) + ", within the bound tolerance";
    return Describe(system, b) + ", within the bound tolerance of it and of " +
           Names(b.carriedFrom, [&](std::size_t c) { return system.UnknownName(c); });
}

// Newton held at a bound: solved again from there with the bounds lifted.
// A solution inside the bounds, or beyond them by no more than the bound
// tolerance, is taken (`result` holds it, and a warning for each unknown
// beyond a bound); else the values a bound holds beyond that tolerance
// (HeldBeyondTolerance: those of the solution further out, or, where the
// steps without the bounds fail, those `atStall` names) are held at their
// bounds and the rest solved free (HoldBeyond) from the stall, else from
// the solution, an answer taken where that converges. For a solution
// further out that holding does not save, `outside` names the unknowns
// beyond their bounds and `held` holds those beyond by more than the
// tolerance, and the stalled point is restored, as it is when the
// unbounded solve fails too (`gaveUp` set where its steps
// gave up for want of progress). `outcome` and `lifted` are the
// steps' without the bounds (StepsWithoutBounds), `stalled` where they
// started, and the system stands where they ended.
// The steps without bounds go on along the same path: they share its
// iteration limit. Where they fail, the held values' run has what was left
// to them: a failed hand-over costs its path nothing.
Lifted SettleUnbounded(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& unbounded,
                       SolveResult& result, Steps steps, const std::vector<HeldValue>& atStall, std::string& outside,
                       std::vector<HeldValue>& held, bool& gaveUp, const std::vector<double>& stalled,
                       const RunOutcome& outcome, SolveResult lifted) {
    gaveUp = gaveUp || outcome.kind == Outcome::OutOfPatience;
    std::vector<Beyond> beyond = outcome.ok() ? BeyondBounds(system) : std::vector<Beyond>{};
    const std::vector<double> solved = system.Values();
    bool answered = outcome.ok() && WithinTolerance(system, beyond);
    if (answered) {
        for (const Beyond& b : beyond) lifted.warnings.push_back(TakenWithinTolerance(system, b));
    } else if (const std::vector<Beyond> hold = HeldBeyondTolerance(system, beyond, atStall, outcome.ok());
               steps.holdsMade && !hold.empty() && !HoldMadeOn(*steps.holdsMade, outcome.ok())) {
        HoldMadeOn(*steps.holdsMade, outcome.ok()) = true;
        // The solve again from `start`, the path's `iterations` to it counted.
        const int toSolution = lifted.iterations;
        const auto holdFrom = [&](const std::vector<double>& start, int iterations) {
            system.Set(start);
            lifted = SolveResult{};
            lifted.iterations = iterations;
            return HoldBeyond(report, system, unbounded, lifted, steps, hold, gaveUp);
        };
        // From the stall, else, held for a solution, from the solution: a
        // stall far from it is no start for the values held. Pure water on
        // PROPS_FLASH2W at -186.1 C and 12.8 bar from the defaults stalled
        // with liquid 1 at 0.2 for 2.5e-7; the steps without the bounds from
        // there took K2W to 1.4e-20 and every other value within the bound
        // tolerance, and with K2W set to that at the stall they failed at
        // once, where from the split's stall, beside the solution, the same
        // hold converged.
        answered = holdFrom(stalled, 0) || (outcome.ok() && solved != stalled && holdFrom(solved, toSolution));
    }
    if (answered) {
        // The answer taken is judged at its own rows: the verdict on the
        // point it replaces does not stand for it.
        result.offOwnScale = lifted.offOwnScale;
        result.heldByTheToleranceAlone = lifted.heldByTheToleranceAlone;
        result.iterations += lifted.iterations;
        result.residualNorm = lifted.residualNorm;
        result.largestAtEquation = lifted.largestAtEquation;
        result.largestAtModel = lifted.largestAtModel;
        result.warnings.insert(result.warnings.end(), lifted.warnings.begin(), lifted.warnings.end());
        result.boundsLifted = true;
        return Lifted::Solved;
    }
    if (outcome.ok()) {
        system.Set(solved);
        outside = Describe(system, beyond);
        held.clear();
        for (const Beyond& b : beyond)
            if (!WithinBoundTolerance(b.by, b.bound)) held.push_back({b.unknown, b.above, b.value, {}});
    }
    system.Set(stalled);
    return outside.empty() ? Lifted::Failed : Lifted::Outside;
}

// How many steps without progress the steps without the bounds take
// before they give up; the most an int holds where they do not.
int UnboundedPatience(const Patience* patience) {
    return patience && patience->unbounded > 0 ? patience->unbounded : std::numeric_limits<int>::max();
}

// The options of a hand-over's steps without the bounds: within the
// iterations the path has left, each step unreported.
SolveOptions UnboundedOptions(const SolveOptions& options, const SolveResult& result) {
    SolveOptions unbounded = options;
    unbounded.onStep = nullptr;
    unbounded.maxIterations = std::max(0, options.maxIterations - result.iterations);
    return unbounded;
}

}  // namespace solver::newton
