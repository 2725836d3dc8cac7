#include "host/solver/bounds.h"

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

std::vector<double> Bounds::Clamped(std::vector<double> x) const {
    for (std::size_t i = 0; m_bounded && i < x.size(); ++i) {
        const Unknown& u = m_point.system.UnknownAt(i);
        if (u.lower <= u.upper) x[i] = std::clamp(x[i], u.lower, u.upper);
    }
    return x;
}

// An unknown whose step would cross a bound goes only part of the way
// there from where it stands, so no unknown lands on a bound that its step
// merely overshoots (a density's bound of 1e-30 would leave the Jacobian
// all but singular). Within rounding of the bound it takes the bound, so an
// unknown that steps keep pushing out comes to rest there.
std::vector<double> Bounds::TowardBounds(std::vector<double> x) const {
    constexpr double kFraction = 0.99, kAtBound = 1e-12;
    auto toward = [&](double from, double bound) {
        const double to = from + kFraction * (bound - from);
        return std::fabs(to - bound) <= kAtBound * std::max(1.0, std::fabs(bound)) ? bound : to;
    };
    for (std::size_t i = 0; m_bounded && i < x.size(); ++i) {
        const Unknown& u = m_point.system.UnknownAt(i);
        if (u.lower > u.upper) continue;
        if (x[i] < u.lower) x[i] = toward(m_point.x[i], u.lower);
        if (x[i] > u.upper) x[i] = toward(m_point.x[i], u.upper);
    }
    return x;
}

namespace {

// Whether the bounds held an unknown back from where the step wanted it
// by more than the bound tolerance's share of the step: 1e-6 of the value
// where it is larger than 1, else 1e-6 (a step's cut, judged in its own
// absolute terms, not a verdict on an answer). A step that wants an unknown
// beyond a bound by less (a one-component phase's mole fraction at
// 1 + 5e-7, where the phase-existence forms put it) makes the move it was
// made for: the rest of the step is judged as an uncut one.
bool CutShort(const std::vector<double>& taken, const std::vector<double>& wanted) {
    for (std::size_t i = 0; i < taken.size(); ++i)
        if (std::fabs(taken[i] - wanted[i]) > kBoundTolerance * std::max(1.0, std::fabs(taken[i]))) return true;
    return false;
}

}  // namespace

Trial Bounds::TrialAt(double alpha, const std::vector<double>& dx) const {
    Trial t{m_point.x, {}, false, false, {}};
    for (std::size_t i = 0; i < t.x.size(); ++i) t.x[i] += alpha * dx[i];
    const std::vector<double> wanted = t.x;
    t.x = TowardBounds(std::move(t.x));
    t.cut = CutShort(t.x, wanted);
    t.evaluated = m_point.system.At(t.x, [&] { return m_point.system.Residuals(t.r, t.error); });
    return t;
}

std::string Bounds::HeldAtBounds(const std::vector<double>& dx) const {
    NewtonSystem& system = m_point.system;
    std::string held;
    for (std::size_t i = 0; i < m_point.x.size(); ++i) {
        const Unknown& u = system.UnknownAt(i);
        const bool upper = m_point.x[i] >= u.upper && dx[i] > 0.0, lower = m_point.x[i] <= u.lower && dx[i] < 0.0;
        if (!upper && !lower) continue;
        held += (held.empty() ? "; held at a bound: " : ", ") + system.UnknownName(i) +
                (upper ? " (upper " : " (lower ") + InUnit(FormatReal(upper ? u.upper : u.lower), *u.var) + ")";
    }
    return held;
}

bool Bounds::PushedOut(std::size_t c, double change) const {
    const Unknown& u = m_point.system.UnknownAt(c);
    return m_bounded && ((m_point.x[c] >= u.upper && change > 0.0) || (m_point.x[c] <= u.lower && change < 0.0));
}

// c at its bound, the step pushing it out, and the row solved for c alone
// (the others where they stand) beyond that bound too. A step's push alone
// is no verdict: the rounding of a coupled step throws a trace's vapour
// fraction at 0 to -1e-37 where its equilibrium row asks for 2e-199, and
// the rows so held were left off their own scale. An unknown the row does
// not move by (a derivative of 0) holds nothing there: the absent L2J's
// fraction at 0 in a routine's equilibrium row of C24 that reads every
// fraction of the liquid but differentiates its own, which left C24's
// fraction of 1.1e-31 off its row by 1.6 %. Nor does one whose change the
// bound cuts weighs nothing in the row (at most its `rounding`): the
// standard-volume row of a trace reads every component's mole fraction,
// and an absent component's at 0, thrown out by the step's rounding
// (-1.8e-31), would meet it alone at -8; so held, the trace's row was left
// out of the polish with its mole fraction at 0 where it asked 1.2e-146.
bool Bounds::BoundHolds(std::size_t row, std::size_t c, double change, double rounding) const {
    if (!PushedOut(c, change)) return false;
    const double slope = Slope(m_point.system, m_point.values, row, c);
    if (slope == 0.0) return false;
    if (!std::isfinite(slope)) return true;
    if (!(std::fabs(slope * change) > rounding)) return false;
    const Unknown& u = m_point.system.UnknownAt(c);
    const double alone = m_point.x[c] - m_point.r[row] / slope;
    return change > 0.0 ? alone > u.upper : alone < u.lower;
}

// A K-value at its lower bound 1e-14 whose routine gives 1e-30: no step
// within the bounds meets its row.
std::vector<bool> Bounds::RowsHeldAtBounds(const std::vector<double>& dx, const std::vector<double>& rounding) const {
    std::vector<bool> held(m_point.r.size(), false);
    ForEachEntry(m_point.system.Entries(), [&](std::size_t r, std::size_t c, std::size_t) {
        held[r] = held[r] || BoundHolds(r, c, dx[c], rounding[r]);
    });
    return held;
}

void HandOvers::Note(const std::vector<double>& x, double norm) {
    if (m_best.empty() || norm < m_bestNorm) {
        m_best = x;
        m_bestNorm = norm;
    }
}

bool HandOvers::Due(bool stalled) {
    if (!stalled || !m_may) return false;
    m_handedOver = true;
    ++m_count;
    return true;
}

void HandOvers::Resume() {
    m_handedOver = false;
    m_may = m_count < kMostHandOvers;
}

// What the steps without the bounds of a hand-over came to: no answer, an
// answer, or a solution beyond the bounds that holding values does not save.
enum class Lifted { Failed, Solved, Outside };

namespace {

// An unknown beyond one of its bounds at the current values.
struct Beyond {
    std::size_t unknown;
    double value, bound, by;
    bool above;
    // The unknowns beyond their own bounds whose excess the row defining
    // this one carries into it (WithinTolerance).
    std::vector<std::size_t> carriedFrom = {};
};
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

// The warning for an answer's unknown taken beyond its bound: "X = 1.0000002,
// above its upper bound 1.0 by 2e-07, within the bound tolerance", and for
// one carried so, "..., within the bound tolerance of it and of L1FACTOR
// and L2FACTOR".
std::string TakenWithinTolerance(const NewtonSystem& system, const Beyond& b) {
    if (b.carriedFrom.empty()) return Describe(system, b) + ", within the bound tolerance";
    return Describe(system, b) + ", within the bound tolerance of it and of " +
           Names(b.carriedFrom, [&](std::size_t c) { return system.UnknownName(c); });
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

}  // namespace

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
