// A result fixed beside other fixes of the user's that the same equations
// hold (VF beside VFR): those named, and the run that keeps the result.
#include "host/modelhost/fix_advice_parts.h"

#include <algorithm>

namespace driver::fixes {

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}


// A result the user fixed beside other fixes of the user's that the same
// equations hold, square in count and structurally singular (VF beside
// VFR, which frees the state the model holds otherwise): those fixes named
// first, then the run that keeps the result, without the others and
// squared as the result alone would be, tried as a road is. Nothing where
// the result competes with none of the user's fixes, or that run is not
// known.
ResultAdvice Competing(KZ_ModelType& top, const UserFix& fix, const std::vector<UserFix>& fixes,
                       const DriveOptions& options, const Road& here, const Redrive& redrive, const TrialSolve& trial,
                       bool standsFor) {
    const std::vector<std::string>& held = here.structure->competing;
    if (!Holds(held, fix.name)) return {};
    std::vector<std::string> given, dropped, names;
    DriveOptions without = options;
    without.settings.clear();
    for (const UserSetting& s : options.settings) {
        const auto f = std::find_if(fixes.begin(), fixes.end(), [&](const UserFix& u) { return u.setting == &s; });
        const bool competes = f != fixes.end() && Holds(held, f->name) && !IsFeedValue(f->name);
        if (competes) {
            given.push_back(std::string(s.Option()) + " " + s.Text());
            names.push_back(f->name);
        }
        if (competes && &*f != &fix) dropped.push_back(given.back());
        else without.settings.push_back(s);
    }
    if (dropped.empty()) return {};
    const std::optional<Road> reduced = redrive(without);
    if (!reduced || !reduced->structure) return {};
    const std::vector<UserFix> kept = UserFixes(top, without);
    const auto own = std::find_if(kept.begin(), kept.end(), [&](const UserFix& u) { return u.name == fix.name; });
    if (own == kept.end()) return {};
    Roads roads(top, without, {own->setting->path}, *reduced, redrive, trial);
    const std::string lead = JoinedAll(given) + ": " + Joined(names) +
                             " are held by the same equations, one fix too many between them, and the system is "
                             "structurally singular";
    const std::string dropping = "without " + JoinedAll(dropped);
    if (reduced->structure->square) {
        const std::optional<bool> solves = roads.Solves(without);
        if (solves == false) return {};
        const std::string works = "run it " + dropping + (solves ? "" : "; " + roads.Untried());
        return {lead, lead + " (warned above)", works};
    }
    const ResultAdvice alone = ResultFixed(top, *own, kept, without, *reduced, roads, standsFor);
    if (alone.works.empty()) return {};
    const std::string ownLead = std::string(own->setting->Option()) + " " + own->setting->Text() + ": ";
    const std::string why = alone.why.rfind(ownLead, 0) == 0 ? alone.why.substr(ownLead.size()) : alone.why;
    return {lead + "; " + dropping + ", " + why, alone.brief.empty() ? std::string() : lead + " (warned above)",
            dropping + ", " + alone.works};
}

}  // namespace driver::fixes
