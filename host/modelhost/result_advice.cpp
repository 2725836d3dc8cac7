// A value the model computes, fixed by the user where the run is not
// square: the option value that fixes a target in its place, or the state
// freed for it.
#include "host/modelhost/fix_advice_parts.h"

#include <algorithm>
#include "host/drive/expression.h"
#include "host/ruvuvu/containers.h"

namespace driver::fixes {

// The roads of every value of an option, the user's fixes left out.
using OptionRoads = std::vector<std::pair<std::string, const Road*>>;

// What each value fixes beyond what all fix alike.
std::vector<std::string> OwnFixes(const Road& road, const std::set<std::string>& common) {
    std::vector<std::string> own;
    for (const std::string& n : road.modelFixed)
        if (!common.count(n)) own.push_back(n);
    return own;
}

// The user's other fixes of what some value fixes as its own and `road`
// does not: with that value, they are fixed over.
std::vector<std::string> LeftOver(const Road& road, const OptionRoads& driven, const std::set<std::string>& common,
                                  const UserFix& fix, const std::vector<UserFix>& fixes, const Roads& roads) {
    std::vector<std::string> over;
    for (const UserFix& f : fixes) {
        const std::string name = roads.Stand(f.name);
        if (&f != &fix && !road.modelFixed.count(name) && !common.count(name) &&
            std::any_of(driven.begin(), driven.end(), [&](const auto& d) { return d.second->modelFixed.count(name); }))
            over.push_back(std::string(f.setting->Option()) + " " + f.setting->Text());
    }
    return over;
}

// The user's settings of the members `paths` name, value or spec: the
// advised run gives those anew.
std::vector<std::string> GivenAnew(const DriveOptions& options, const std::vector<std::string>& paths) {
    std::vector<std::string> given;
    for (const UserSetting& s : options.settings) {
        const std::string key = SettingKey(s.path);
        if (std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
                return key == SettingKey(p) || key == SettingKey(p) + ".spec";
            }))
            given.push_back(std::string(s.Option()) + " " + s.Text());
    }
    return given;
}

// A result fixed on `here` beside the state: the way of the run's own road
// to be square that keeps the result (the state freed, the model's default
// first, each tried as a road is), or, where none converges, the first of
// them told as squaring the count only; nothing where no one fix freed
// squares it.
ResultAdvice StateFreedFor(const ResultGivenBy& row, const OptionValues& values, const UserFix& fix,
                           const std::vector<UserFix>& fixes, const Road& here, Roads& roads) {
    std::optional<Squared> way = Squaring(here, row.option, values.current, fixes, roads, fix.setting);
    if (!way || way->words.empty()) return {};
    const std::string given = std::string(fix.setting->Option()) + " " + fix.setting->Text();
    const std::string why = given + ": " + fix.name + " is a result here, fixed one too many; " + row.targets.front() +
                            ", which " + row.option + " may fix instead, is not " + fix.name +
                            " on this road (its equation carries the phase factors)";
    // No fix that works: a failed solve is led by its own reason.
    if (way->converges == false)
        return {why, {}, "the run " + way->words + " squares the count only: the solve it leaves does not converge"};
    std::string works = "run it " + way->words + (way->untried.empty() ? "" : "; " + way->untried);
    return {why, given + ": " + fix.name + " is a result here (warned above)", works};
}

// A result fixed on `here`, where an equation holds it (where none does,
// it is told as a fix in no equation) and the run is not square.
// `standsFor`: whether the option's targets read the result on this road.
ResultAdvice ResultFixed(KZ_ModelType& top, const UserFix& fix, const std::vector<UserFix>& fixes,
                         const DriveOptions& options, const Road& here, Roads& roads, bool standsFor) {
    for (const ResultGivenBy& row : kResultsGivenBy) {
        const std::optional<OptionValues> values = ValuesOf(top, row.option);
        if (fix.name != row.result || !here.inEquation.count(fix.name) || !values || values->valid.empty()) continue;
        if (!standsFor) return StateFreedFor(row, *values, fix, fixes, here, roads);
        OptionRoads driven;
        for (const std::string& v : values->valid) {
            const std::optional<Road>& road = roads.With(row.option, v, false);
            if (!road || road->modelFixed.count(row.result)) return {};
            driven.emplace_back(v, &*road);
        }
        std::set<std::string> common = driven.front().second->modelFixed;
        for (const auto& [v, road] : driven)
            std::erase_if(common, [&](const std::string& n) { return !road->modelFixed.count(n); });
        // Each value that fixes a target; the run of the first target with
        // the fewest of the user's fixes left over.
        std::vector<std::string> fixing, over;
        std::string best, target;
        const Road* bestRoad = nullptr;
        for (const char* t : row.targets)
            for (const auto& [v, road] : driven) {
                if (!road->modelFixed.count(t)) continue;
                fixing.push_back((fixing.empty() ? row.option + std::string("=") : "") + ValueText(v) + " fixes " +
                                 Joined(OwnFixes(*road, common)));
                std::vector<std::string> left = LeftOver(*road, driven, common, fix, fixes, roads);
                if (best.empty() || (target == t && left.size() < over.size()))
                    best = v, target = t, over = left, bestRoad = road;
            }
        if (fixing.empty()) return {};
        over.insert(over.end(), bestRoad->leftOut.begin(), bestRoad->leftOut.end());
        // The value given the result, by --fix or as its value when fixed by --set.
        const std::string value = fix.setting->fix ? fix.setting->value : TypedReal(fix.member->Real());
        const std::string given = std::string(fix.setting->Option()) + " " + fix.setting->Text();
        const std::vector<std::string> anew = GivenAnew(options, {fix.setting->path, target, row.option});
        return {given + ": " + fix.name + " is a result here, which no value of " + row.option +
                    " fixes: " + Joined(fixing, ", "),
                given + ": " + fix.name + " is a result here (warned above)",
                "--set " + std::string(row.option) + "=" + ValueText(best) + " --fix " + target + "=" + value +
                    " in place of " + JoinedAll(anew) + (over.empty() ? "" : ", without " + JoinedAll(over))};
    }
    return {};
}

bool IsResult(const std::string& name) {
    return std::any_of(std::begin(kResultsGivenBy), std::end(kResultsGivenBy),
                       [&](const ResultGivenBy& row) { return name == row.result; });
}

// Whether an equation of the driven models sets a `target` equal to a
// `result`, and only then does fixing the one fix the other: a flash's VFR
// reads its VF shifted by the phase factors (VF - VFACTOR + LFACTOR, or
// + 1000 L1FACTOR L2FACTOR with two liquids), which is not VF.
bool TargetIsResult(const DriveReport& report, const std::string& target, const std::string& result) {
    for (const ModelRecord& r : report.models)
        for (const KZ_EquationType* eq : r.model->RegisteredEquations())
            if (IsLink(*eq)) {
                const std::string a = eq->tokens[1].var->Name(), b = eq->tokens[2].var->Name();
                if ((a == target && b == result) || (a == result && b == target)) return true;
            }
    return false;
}

}  // namespace driver::fixes
