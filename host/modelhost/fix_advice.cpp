// The advice on the user's fixes, gathered here from its concerns, each a
// file of its own: fixes in no equation (no_equation_advice), results
// fixed (result_advice), the feed read from results (feed_results_advice),
// values past a bound (bound_advice), the road read from a report
// (road_read), competing fixes (competing_advice), and the re-drives on a
// fresh object (fresh_drives); what they share is fix_advice_parts, the
// other roads driven and squared other_roads.
#include "host/modelhost/fix_advice.h"

#include "host/modelhost/fix_advice_parts.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include "host/modelhost/composition_advice.h"

namespace driver::fixes {

// The fixes told of: those in no equation here and the results fixed where
// the run is not square.
void AdviseOnFixes(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options, const Redrive& redrive,
                   const TrialSolve& trial, FixAdvice& advice) {
    const std::vector<UserFix> fixes = UserFixes(top, options);
    if (fixes.empty()) return;
    Road here = ReadRoad(top, report, options);
    FeedInResults(top, fixes, options, here, advice);
    std::vector<std::string> advised;
    for (const UserFix& f : fixes)
        if (!here.inEquation.count(f.name) || IsResult(f.name)) advised.push_back(f.setting->path);
    if (advised.empty()) return;
    // Read only where a result is fixed: the system is the run's size.
    if (std::any_of(fixes.begin(), fixes.end(),
                    [&](const UserFix& f) { return IsResult(f.name) && here.inEquation.count(f.name); }))
        here.structure = SquarenessOf(report);
    const bool square = here.structure && here.structure->square;
    Roads roads(top, options, advised, here, redrive, trial);
    std::vector<NoEquation> unused;
    for (const UserFix& f : fixes) {
        const bool standsFor = std::none_of(std::begin(kResultsGivenBy), std::end(kResultsGivenBy), [&](const auto& row) {
            return f.name == row.result && !TargetIsResult(report, row.targets.front(), row.result);
        });
        const bool competes = here.structure && !here.structure->competing.empty();
        if (const ResultAdvice result =
                square      ? ResultAdvice{}
                : competes ? Competing(top, f, fixes, options, here, redrive, trial, standsFor)
                           : ResultFixed(top, f, fixes, options, here, roads, standsFor);
            !result.works.empty()) {
            advice.warnings.push_back(result.why + "; " + result.works);
            if (advice.failureLead.empty() && !result.brief.empty())
                advice.failureLead = result.brief + ": " + result.works;
        } else if (!here.inEquation.count(f.name)) {
            NoEquation said = Offers(top, f, fixes, roads);
            const auto alike =
                std::find_if(unused.begin(), unused.end(), [&](const NoEquation& u) { return u.SaidAlike(said); });
            if (alike != unused.end()) alike->fixes.push_back(&f);
            else unused.push_back(std::move(said));
        }
    }
    for (const NoEquation& said : unused) advice.warnings.push_back(Told(top, said));
}

}  // namespace driver::fixes

namespace driver {

using namespace fixes;

// Names listed in one warning before the rest is counted.
constexpr std::size_t kMostNames = 8;

namespace {

std::string JoinedUpTo(const std::vector<std::string>& names, const char* last, std::size_t most) {
    std::string s;
    const std::size_t shown = std::min(names.size(), most);
    for (std::size_t i = 0; i < shown; ++i)
        s += (i == 0 ? "" : i + 1 == shown && shown == names.size() ? last : ", ") + names[i];
    if (names.size() > shown) s += " and " + std::to_string(names.size() - shown) + " more";
    return s;
}

}  // namespace

std::string Joined(const std::vector<std::string>& names, const char* last) {
    return JoinedUpTo(names, last, kMostNames);
}

std::string JoinedAll(const std::vector<std::string>& names, const char* last) {
    return JoinedUpTo(names, last, names.size());
}

bool NaturalLess(const std::string& a, const std::string& b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (!digit(a[i]) || !digit(b[j])) {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i, ++j;
            continue;
        }
        // Runs of digits: by value (the shorter run without leading zeros
        // is the smaller), then by the zeros that lead them.
        const std::size_t ai = i, bj = j;
        while (i < a.size() && a[i] == '0') ++i;
        while (j < b.size() && b[j] == '0') ++j;
        std::size_t ie = i, je = j;
        while (ie < a.size() && digit(a[ie])) ++ie;
        while (je < b.size() && digit(b[je])) ++je;
        if (ie - i != je - j) return ie - i < je - j;
        if (const int c = a.compare(i, ie - i, b, j, je - j); c != 0) return c < 0;
        if (i - ai != j - bj) return i - ai < j - bj;
        i = ie, j = je;
    }
    return a.size() - i < b.size() - j;
}


FixAdvice AdviseFixes(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                      const Redrive& redrive, const TrialSolve& trial) {
    FixAdvice advice;
    // A drive that did not settle has no final structure to judge fixes by.
    if (report.settled) {
        try {
            AdviseOnFixes(top, report, options, redrive, trial, advice);
        } catch (const std::bad_alloc&) {
            advice = {{"the fixes were not checked against the model's equations: memory ran out"}, {}};
        } catch (const std::length_error&) {
            advice = {{"the fixes were not checked against the model's equations: memory ran out"}, {}};
        }
        CompositionOnOtherBasis(top, report, options, advice);
    }
    PassedBeyondBound(top, report, options, advice.warnings);
    return advice;
}

}  // namespace driver
