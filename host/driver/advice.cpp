/*
 * Builds the warning lines for settings and list options that the model takes but cannot mean as
 * given. InputWarnings runs two passes that append to one list: value settings first, then list
 * options. Both match names without regard to letter case, find the members a valid set lacks with
 * Outside and put them into the text with Joined. The settings are judged by what the members hold
 * at the time of the call, and the options by what the model objects have read so far, so both
 * passes need a finished drive.
 */
#include "host/driver/advice.h"

#include <algorithm>

#include "host/ruvuvu/containers.h"

namespace driver {
namespace {

// Names listed in one warning before the rest is counted.
constexpr std::size_t kMostNames = 20;

// Members whose valid list is another member's value, not their own VALID.
struct ValidFrom {
    const char* member;
    const char* list;
};
// The list is looked up in the member's own parent container, so a PROPERTYLIST is checked against
// the VALIDPROPERTIES beside it.
const ValidFrom kValidFrom[] = {{"PROPERTYLIST", "VALIDPROPERTIES"}};

// Component-list options whose members name components.
const char* const kComponentOptions[] = {"Polymer", "Catalyst"};

bool SameName(const std::string& a, const char* b) { return TWValue::CompareCI(a.c_str(), b) == 0; }

// With 23 names the first 20 are written out and the text ends in " and 3 more"; an empty list
// gives an empty text.
std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size() && i < kMostNames; ++i) s += (i ? ", " : "") + names[i];
    if (names.size() > kMostNames) s += " and " + std::to_string(names.size() - kMostNames) + " more";
    return s;
}

// The members of `value` (a text, or a set's members) not in `valid`,
// letter case ignored as the host's comparisons ignore it.
std::vector<std::string> Outside(const TWValue& value, const TWValue& valid) {
    std::vector<std::string> out;
    // A plain text is treated as a set of one member, so both kinds go through the same test.
    const std::vector<std::string> given =
        value.IsSet() ? value.Members() : std::vector<std::string>{std::string(value.String())};
    for (const std::string& g : given)
        if (!valid.Contains(g.c_str())) out.push_back("'" + g + "'");
    return out;
}

// The valid list of a member: its VALID, or the member a row of kValidFrom
// names beside it; null when it has none.
const TWValue* ValidList(const KZ_VarParam& member) {
    for (const ValidFrom& row : kValidFrom) {
        if (!SameName(member.Name(), row.member)) continue;
        // When the parent has no member of the row's name, the search goes on and ends at the
        // member's own VALID.
        if (const auto* owner = dynamic_cast<const KZ_Container*>(member.Parent()))
            if (const auto* list = dynamic_cast<const KZ_VarParam*>(owner->FindProperty(row.list)))
                return &list->fv();
    }
    const TWValue& valid = member.attr(KZ_Attr::VALID);
    // An empty VALID set counts as no restriction; returned as a list, it would put every value
    // outside.
    return valid.IsSet() && valid.SetSize() > 0 ? &valid : nullptr;
}

void ValueWarnings(KZ_ModelType& top, const DriveOptions& options, std::vector<std::string>& out) {
    for (const UserSetting& s : options.settings) {
        const SettingTarget target = ResolvePath(top, s.path);
        // A path that resolves to no member, or to an attribute other than the value, is passed
        // over: the valid list restricts values only.
        if (!target.member || target.attr != KZ_Attr::VALUE) continue;
        const ValueKind kind = KindOf(*target.member);
        if (kind != ValueKind::Text && kind != ValueKind::StringSet) continue;
        const TWValue* valid = ValidList(*target.member);
        if (!valid) continue;
        const std::vector<std::string> outside = Outside(target.member->fv(), *valid);
        if (outside.empty()) continue;
        out.push_back(std::string(s.Option()) + " " + s.Text() + ": " + Joined(outside) + (outside.size() == 1 ? " is" : " are") +
                      " not in the valid list of " + target.member->FullName() + ": " + Joined(valid->Members()) +
                      "; passed on as given");
    }
}

// The option names every model object asked for, first asked first.
std::vector<std::string> OptionsRead(const DriveReport& report) {
    // When two objects ask for names that differ only in letter case, the spelling met first is
    // kept.
    std::vector<std::string> names;
    for (const ModelRecord& r : report.models)
        for (const std::string& n : r.model->ListOptionsRead())
            if (std::none_of(names.begin(), names.end(), [&](const std::string& k) { return SameName(k, n.c_str()); }))
                names.push_back(n);
    return names;
}

void ListOptionWarnings(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                        std::vector<std::string>& out) {
    const std::vector<std::string> read = OptionsRead(report);
    const TWValue& components = top.ComponentList().fv();
    for (const auto& [name, members] : options.listOptions) {
        const std::string given = "--list-option " + name;
        if (std::none_of(read.begin(), read.end(), [&](const std::string& r) { return SameName(r, name.c_str()); })) {
            out.push_back(given + ": no model object reads an option of that name; " +
                          (read.empty() ? std::string("none reads any") : "they read " + Joined(read)));
            // An option that no object reads gets this one warning; its members are not checked as
            // well.
            continue;
        }
        // Only the options in kComponentOptions have members that can be compared with the
        // component list; the others are done once their name is known to be read.
        if (std::none_of(std::begin(kComponentOptions), std::end(kComponentOptions),
                         [&](const char* c) { return SameName(name, c); }))
            continue;
        KZ_SetValue set;
        set.AddAll(members);
        if (const std::vector<std::string> outside = Outside(set, components); !outside.empty())
            out.push_back(given + ": " + Joined(outside) + (outside.size() == 1 ? " is" : " are") +
                          " not in the component list: " + Joined(components.Members()));
    }
}

}  // namespace

std::vector<std::string> InputWarnings(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options) {
    std::vector<std::string> out;
    ValueWarnings(top, options, out);
    ListOptionWarnings(top, report, options, out);
    return out;
}

}  // namespace driver
