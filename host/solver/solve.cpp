#include "host/solver/solve.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/drive/expression.h"
#include "host/solver/bounds.h"
#include "host/solver/diagnosis.h"
#include "host/solver/ladder.h"
#include "host/solver/overspec.h"
#include "host/solver/point.h"
#include "host/solver/start.h"
#include "host/solver/start_state.h"
#include "host/solver/system.h"

namespace solver {
namespace {

using driver::DriveReport;
using driver::FormatReal;
using driver::InUnit;

// Empty when every equation can be matched to an unknown of its own.
std::string StructuralError(const NewtonSystem& system) {
    const Structure s = Analyse(system.Structure());
    if (s.Regular()) return {};
    std::string error = "the system is structurally singular (structural rank " + std::to_string(s.rank) + " of " +
                        std::to_string(system.Equations()) + ")";
    for (const std::string& part : {OverDetermined(system, s), UnderDetermined(system, s)})
        if (!part.empty()) error += "; " + part;
    return error;
}

// Reversed bounds of an unknown or a fixed operand are an error; a fixed
// value outside its bounds is a warning.
std::string CheckBounds(const NewtonSystem& system, SolveResult& result) {
    std::vector<std::string>& warnings = result.warnings;
    const auto bounds = [](const KZ_VarParam& v) {
        return std::pair{v.KZ_LOWERValue(), v.KZ_UPPERValue()};
    };
    const auto reversed = [&](const KZ_VarParam& v) -> std::string {
        const auto [lower, upper] = bounds(v);
        if (!(lower > upper)) return {};
        result.reversedBounds = &v;
        return "the bounds of " + v.FullName() + " are reversed: lower " + InUnit(FormatReal(lower), v) +
               " is above upper " + InUnit(FormatReal(upper), v);
    };
    for (std::size_t i = 0; i < system.Unknowns(); ++i)
        if (std::string e = reversed(*system.UnknownAt(i).var); !e.empty()) return e;
    for (const KZ_VarParam* v : system.FixedOperands()) {
        if (std::string e = reversed(*v); !e.empty()) return e;
        const auto [lower, upper] = bounds(*v);
        const double value = v->Real();
        if (value < lower || value > upper)
            warnings.push_back(v->FullName() + " is fixed at " + InUnit(FormatReal(value), *v) +
                               ", outside its bounds " + InUnit("[" + FormatReal(lower) + ", " + FormatReal(upper) + "]", *v));
    }
    return {};
}

void Record(const NewtonSystem& system, SolveResult& result) {
    result.unknowns = system.Unknowns();
    result.equations = system.Equations();
    result.unused = system.Unused();
    result.fixed = system.FixedOperands();
    result.values.clear();
    for (std::size_t i = 0; i < system.Unknowns(); ++i) {
        KZ_VarParam* v = system.UnknownAt(i).var;
        result.values.push_back({v, system.UnknownName(i), v->Real()});
    }
}

// An answer's largest residual above the tolerance is the rounding of its
// equation's terms (the solver accepts no other): said so, with the
// equation and the size of its terms, for a residual of 1e8 printed
// beside "converged" reads as a failure. Measured where the answer stands.
void NoteRounding(const NewtonSystem& system, const SolveOptions& options, SolveResult& result) {
    result.roundingRow.clear();
    result.roundingTerms = 0.0;
    std::vector<double> r;
    std::string error;
    if (!(result.residualNorm > options.tolerance) || !system.Residuals(r, error)) return;
    std::size_t worst = 0;
    const double largest = newton::LargestAbs(r, worst);
    if (!(largest > options.tolerance)) return;
    result.residualNorm = largest;
    result.largestAtEquation = system.RowEquation(worst);
    result.largestAtModel = system.RowModel(worst);
    result.roundingRow = system.RowLabel(worst);
    result.roundingTerms = system.OwnScales(r)[worst];
}

// Everything before Newton: the system, its bounds and its structure.
std::string Prepare(NewtonSystem& system, const DriveReport& report, const Branches& branches, const SolveOptions& options,
                    SolveResult& result) {
    if (std::string e = system.Build(report, branches); !e.empty()) return e;
    result.warnings.clear();
    if (std::string e = CheckBounds(system, result); !e.empty()) {
        result.badInput = true;
        return e;
    }
    const bool square = system.Unknowns() == system.Equations();
    const std::string singular = square ? StructuralError(system) : std::string();
    if (square && singular.empty()) return {};
    // A system no fix squares is told so first, not sent on through advice.
    if (const std::string none = options.invalidValues.empty() ? NoSquareForm(system) : std::string(); !none.empty())
        return none + "; " + (square ? singular : NotSquareCounts(system));
    return square ? singular : NotSquare(system, report, options);
}

// The reports evaluated where the solve ended (newton::SettleReports).
void SettleReports(NewtonSystem& system, const SolveOptions& options, SolveResult& result) {
    std::vector<std::string> warnings;
    std::string error;
    const bool settled =
        newton::SettleReports(system, options.tolerance, result.boundsLifted, warnings, error, &result.reportsHeld);
    if (!settled) {
        if (!result.ok()) return;
        result.error = "the reports cannot be evaluated at the answer: " + error;
        result.outcome = Outcome::NotEvaluated;
        return;
    }
    if (result.ok()) result.warnings.insert(result.warnings.end(), warnings.begin(), warnings.end());
}

// The values of the unknowns of every system built, as they stood before
// the first solve wrote them: where the start was, for a second start.
class StartValues {
public:
    void Keep(const NewtonSystem& system) {
        for (std::size_t i = 0; i < system.Unknowns(); ++i) {
            KZ_VarParam* v = system.UnknownAt(i).var;
            m_values.emplace_back(v, v->Real());
        }
    }
    // The values of the same variables as they stand now.
    StartValues Now() const {
        StartValues now;
        for (const auto& [v, value] : m_values) now.m_values.emplace_back(v, v->Real());
        return now;
    }
    // Written back, the first value kept of each variable last.
    void Restore() const {
        for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) it->first->SetCurrentValue(it->second);
    }

private:
    std::vector<std::pair<KZ_VarParam*, double>> m_values;
};

// A vapour fraction within this of 0 or 1 is one phase's: the flash split
// there lies outside its bubble and dew points, on the phase-existence
// forms' floor (a fraction of the order of 2.5e-7), or so close to one of
// them that the vapour fraction hardly moves with T or P.
constexpr double kOnePhaseReach = 1e-3;

// Whether a flash of the top model among those the start split (`started`,
// StartFromSplits), its own or a sub-model's, is one phase where it was
// split: the sensor's copies are split at states of their own.
bool OnePhaseSplit(const DriveReport& report, const std::vector<std::string>& started) {
    for (const driver::ModelRecord& r : report.models) {
        const std::string path = r.path.empty() ? "<top>" : r.path;
        if (path.find('.') != std::string::npos || std::find(started.begin(), started.end(), path) == started.end())
            continue;
        const auto* vf = dynamic_cast<const KZ_VarParam*>(r.model->FindProperty("VF"));
        if (vf && !(vf->Real() > kOnePhaseReach && vf->Real() < 1.0 - kOnePhaseReach)) return true;
    }
    return false;
}

// Whether the state the user's basis finds from the vapour fraction, T and
// P both fixed (SolveOptions::vapourFractionOnFixedTP), is one phase as its
// flash's routine splits the feed at them: the split `started` from, or
// where the solve starts from the defaults, the split made and put back.
bool OnePhaseAtFixedTP(const DriveReport& report, NewtonSystem& system, const SolveOptions& options, Start from,
                       const std::vector<std::string>& started) {
    if (!options.vapourFractionOnFixedTP) return false;
    if (from == Start::Split) return OnePhaseSplit(report, started);
    return system.Kept([&] { return OnePhaseSplit(report, StartFromSplits(report, system, options.tolerance)); });
}

// Whether the reports' rows (NewtonSystem::FindReports) are kept out of
// Newton's system, the whole ladder climbed, or left in it as every other
// row, the ladder's first rung alone (Solve says why).
enum class Reports { KeptOut, KeptIn };

// One solve from one start; `start` keeps the unknowns' values before the
// first write.
SolveResult SolveFrom(const DriveReport& report, const SolveOptions& options, Start from, Reports reports,
                      StartValues& start, Unequated unequated = Unequated::Open, bool* readUnequated = nullptr) {
    SolveResult result;
    std::vector<Branches> tried;
    Branches branches;
    if (!ChooseBranches(report, branches, result.error)) {
        result.outcome = Outcome::NotEvaluated;
        return result;
    }
    for (;;) {
        tried.push_back(branches);
        NewtonSystem system;
        result.error = Prepare(system, report, branches, options, result);
        Record(system, result);
        if (!result.ok()) {
            result.outcome = Outcome::Refused;
            return result;
        }
        start.Keep(system);
        if (reports == Reports::KeptOut) {
            system.FindReports();
            // The same on every road: a start, a run or the reports in
            // Newton's system changes nothing of it.
            result.error = newton::NoAnswerWithinTheBounds(system, options.tolerance);
            if (!result.ok()) {
                result.outcome = Outcome::NoAnswerWithinBounds;
                return result;
            }
        }
        if (from == Start::Split && tried.size() == 1) {
            const std::vector<double> defaults = system.Values();
            result.startedFromSplits = StartFromSplits(report, system, options.tolerance, unequated, readUnequated,
                                                       &result.freeWaterAtState);
            if (!result.startedFromSplits.empty() || system.Values() != defaults) result.start = Start::Split;
        }
        if (tried.size() == 1)
            result.onePhaseAtFixedTP = OnePhaseAtFixedTP(report, system, options, from, result.startedFromSplits);
        result.newtonRun = 1;
        newton::ClimbRuns(report, system, options, result,
                          reports == Reports::KeptIn     ? newton::Reach::FirstRung
                          : result.onePhaseAtFixedTP ? newton::Reach::FirstRun
                                                     : newton::Reach::Whole);
        if (system.ConfigurationFailed()) {
            result.outcome = Outcome::ConfigurationFailed;
            result.badInput = true;
            return result;
        }
        SettleReports(system, options, result);
        Record(system, result);
        if (!result.ok()) return result;
        NoteRounding(system, options, result);
        if (!ChooseBranches(report, branches, result.error)) {
            result.outcome = Outcome::NotEvaluated;
            return result;
        }
        if (branches == tried.back()) return result;
        if (std::find(tried.begin(), tried.end(), branches) != tried.end()) {
            result.error = "the conditional blocks' branches change back and forth: each solution picks another branch";
            result.outcome = Outcome::BranchesAlternate;
            return result;
        }
    }
}

}  // namespace

const char* StartName(Start start) { return start == Start::Split ? "split" : "defaults"; }

namespace {

// Names the fallback `named` an answer or failure was made in, before the
// fallbacks it was made in itself; a solve where Newton never ran names none.
void NameFallback(SolveResult& result, const std::string& named) {
    if (result.run) result.fallback = result.fallback.empty() ? named : named + ", " + result.fallback;
}

// `first`, else, where it failed after Newton ran (a failure before it is
// the structure's, whatever the start), `second`, made from where
// `first` began (`start` restored) as the fallback `named`: the first
// answer that converges, else `first`'s failure, the model left where that
// solve ended, with the run that stopped last named: at every limit the
// same path's failure, whose hint to raise the limit is judged on its own
// steps (C53 at -235.7 C and 1 bar, its split's point beyond evaluating,
// told the defaults' failure at limits of 50 and 100 and the split's at
// 200 and 500). `second` adds the steps of every run to the answer's.
// Where the steps had no state to find (SolveResult::onePhaseAtFixedTP),
// no fallback finds one either.
template <class Second>
SolveResult OrElse(SolveResult first, StartValues& start, const std::string& named, Second second) {
    if (first.ok() || first.badInput || first.newtonRun == 0 || first.onePhaseAtFixedTP) return first;
    const StartValues ended = start.Now();
    start.Restore();
    SolveResult again = second();
    again.steps += first.steps;
    NameFallback(again, named);
    if (again.ok()) return again;
    ended.Restore();
    first.steps = again.steps;
    first.reportsHeld.insert(first.reportsHeld.end(), again.reportsHeld.begin(), again.reportsHeld.end());
    if (again.run) {
        first.run = again.run;
        first.attempt = again.attempt;
        first.fallback = again.fallback;
    }
    return first;
}

// An answer from the split that left a row the tolerance cannot judge off
// its own scale (`first`), against the defaults' (`second`, made from where
// `first` began): the defaults' where it converges with every row at its
// own scale, else `first`. The sensor's copy of the liquid with free water,
// the stream's started from its split, crawled to the iteration limit
// inside the polish and left a trace of 1.5e-55 at 0, "met only to the
// tolerance", which from the defaults is met. It is the fallback of that
// start alone (a liquid with free water started from its split at its
// state, where the defaults started it before): made for every answer left
// off its own scale, it cost a converged two-liquid state of 48 components
// a whole failing solve from the defaults, 63 s of CPU after 2 s. Made,
// as OrElse, only where the steps had a state to find.
template <class Second>
SolveResult MetAtItsOwnScale(SolveResult first, StartValues& start, Second second) {
    if (first.onePhaseAtFixedTP) return first;
    const StartValues ended = start.Now();
    start.Restore();
    SolveResult again = second();
    again.steps += first.steps;
    if (again.ok() && !again.offOwnScale) {
        NameFallback(again, "from the defaults");
        return again;
    }
    ended.Restore();
    first.steps = again.steps;
    return first;
}

// From the split, with the free variables in no equation read as open;
// where that start read one and Newton fails from it, from the split that
// read them as given, the start before that rule. From the feed given an
// assay by mass flows starts at its answer and converges at once where it
// failed before, but two states of 24 and 39 components at 1037 and 2670
// C, their second liquid absent, fail from there in every run (the
// polish's steps move the absent liquid's density by 1e-6 of itself),
// where from the split of every component alike they converge in 31 and
// 35 steps.
SolveResult SolveFromSplit(const DriveReport& report, const SolveOptions& options, Reports reports,
                           StartValues& start) {
    bool readUnequated = false;
    SolveResult first = SolveFrom(report, options, Start::Split, reports, start, Unequated::Open, &readUnequated);
    if (!readUnequated || first.start != Start::Split) return first;
    return OrElse(std::move(first), start, "with the values in no equation taken as given", [&] {
        StartValues again;
        return SolveFrom(report, options, Start::Split, reports, again, Unequated::AsGiven);
    });
}

// From the split, and where Newton fails from there, from the defaults: the
// split start is far closer to most solutions, but a step from it may lead
// where no step from the defaults did, and a start is to win solves, never
// to lose one.
SolveResult SolveFromStarts(const DriveReport& report, const SolveOptions& options, Reports reports,
                            StartValues& start) {
    if (options.onlyStart == Start::Defaults) return SolveFrom(report, options, Start::Defaults, reports, start);
    SolveResult first = SolveFromSplit(report, options, reports, start);
    if (options.onlyStart || first.start != Start::Split) return first;
    const auto fromTheDefaults = [&] {
        StartValues again;
        SolveResult second = SolveFrom(report, options, Start::Defaults, reports, again);
        second.newtonRun = 2;
        return second;
    };
    if (first.ok() && first.offOwnScale && first.freeWaterAtState)
        return MetAtItsOwnScale(std::move(first), start, fromTheDefaults);
    return OrElse(std::move(first), start, "from the defaults", fromTheDefaults);
}

// Whether every report `held` is a second liquid's K-value held at its
// ceiling (a three-phase flash's K2, the sensor's copies among them): the
// heavy components of a hot state, the second liquid all but gone where the
// steps failed. The solve with the reports in Newton's system won none of
// 35 such failing states in 4,400 solves of the sweeps' draws from both
// starts (a third of them of 10 to 50 components up to 3000 C, 800 on the
// three-phase roads), and cost them 14.6 s of CPU: a two-liquid state of
// 50 components at 2132 C and 0.076 bar from the defaults spent 0.65 s
// there after failing in 1.1, where the build before the reports were kept
// out answered in 0.84. It won 2 of the 67 other failing solves it was
// made in (K-values held at their floor below -150 C, and a free-water
// flash's K1 at its ceiling at 2600 C).
bool OnlyLiquid2KAtCeiling(const DriveReport& report, const std::vector<HeldReport>& held) {
    std::vector<const KZ_VarParam*> k2;
    for (const driver::ModelRecord& r : report.models)
        for (const KZ_VarParam* v : start::Elements(*r.model, "K2")) k2.push_back(v);
    return std::all_of(held.begin(), held.end(), [&](const HeldReport& h) {
        return h.upper && std::find(k2.begin(), k2.end(), h.var) != k2.end();
    });
}

}  // namespace

// The starts with the reports kept out of Newton's system, and where every
// run fails so, the starts again with them in it, as the solve was before
// they were kept out: that rule wins solves (a report far off the others'
// scale swamped the steps' merit) and lost some the path before it found
// (a vapour at its bubble point on the Procedure basis, its heavy
// components' K-values held at their bound). With the reports in, their
// bounds hold them on every step: the state the fallback wins is one where
// a bound holds a report, so the starts are made again only where one was
// held where the solve ended; elsewhere every failure cost twice over (a
// one-phase feed of 49 components on ProcedureTV, 24 s to fail instead of
// 11 to 16). Below -150 C a bound holds some K-value in nearly every
// state, and there the fallback's whole ladder cost more than the solve
// it falls back from (a two-liquid feed of four components on
// ProcedurePV at -170 C with no answer: 0.2 s with the reports out, 1.75
// s more with them in, 0.13 s in all on the main before the fallback):
// it climbs the ladder's first rung alone, the first run in its first
// try, which is where the states it wins converge (no physics sweep state
// of 3,000 at the edges was won by any rung of it), and is not made where
// only a second liquid's K-values were held at their ceiling
// (OnlyLiquid2KAtCeiling). Where both fail the first failure is reported.
SolveResult Solve(const DriveReport& report, const SolveOptions& options) {
    StartValues start;
    SolveResult first = SolveFromStarts(report, options, Reports::KeptOut, start);
    if (first.reportsHeld.empty() || OnlyLiquid2KAtCeiling(report, first.reportsHeld)) return first;
    return OrElse(std::move(first), start, "with the reports in Newton's system", [&] {
        StartValues again;
        return SolveFromStarts(report, options, Reports::KeptIn, again);
    });
}

}  // namespace solver
