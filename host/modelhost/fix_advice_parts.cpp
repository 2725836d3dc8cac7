// What the advice's concerns share: the user's fixes as read, the top
// object's options and their values, and runs with another value.
#include "host/modelhost/fix_advice_parts.h"

#include <algorithm>
#include "host/ruvuvu/containers.h"

namespace driver::fixes {

// A top object's member's name without its element key ("FCN" of
// "FCN(A)"); empty for a member of a sub-model.
std::string BaseName(const std::string& name) {
    if (name.find('.') != std::string::npos) return {};
    return name.substr(0, name.find('('));
}

bool IsFeedValue(const std::string& name) {
    const std::string base = BaseName(name);
    return std::any_of(std::begin(kFeedMembers), std::end(kFeedMembers),
                       [&](const FeedMember& m) { return base == m.computed || base == m.own; });
}

// An option's value as a user gives it: a blank one quoted.
std::string ValueText(const std::string& value) {
    return value.find_first_not_of(' ') == std::string::npos ? "'" + value + "'" : value;
}

bool FixesSpec(const UserSetting& s, const SettingTarget& target) {
    if (s.fix) return true;
    TWValue spec;
    std::string error;
    return target.attr == KZ_Attr::SPEC && ConvertValue(target, s.value, spec, error) && spec.Spec() == KZ_SPEC_FIXED;
}

std::vector<UserFix> UserFixes(KZ_ModelType& top, const DriveOptions& options) {
    std::vector<UserFix> fixes;
    for (const UserSetting& s : options.settings) {
        const SettingTarget target = ResolvePath(top, s.path);
        if (target.member && dynamic_cast<const KZ_Variable*>(target.member) && FixesSpec(s, target))
            fixes.push_back({&s, target.member, target.member->FullName()});
    }
    return fixes;
}

bool IsFixed(const KZ_VarParam& v) { return v.attr(KZ_Attr::SPEC).Spec() == KZ_SPEC_FIXED; }

std::optional<OptionValues> ValuesOf(KZ_ModelType& top, const char* option) {
    const auto* member = dynamic_cast<const KZ_VarParam*>(top.FindProperty(option));
    if (!member || !member->attr(KZ_Attr::VALID).IsSet()) return std::nullopt;
    return OptionValues{std::string(member->fv().String()), member->attr(KZ_Attr::VALID).Members()};
}

bool SameText(const std::string& a, const std::string& b) { return TWValue::CompareCI(a.c_str(), b.c_str()) == 0; }

// The user's options with OPTION=VALUE in place of theirs, and without
// their fixes unless `withFixes`.
DriveOptions WithValue(KZ_ModelType& top, const DriveOptions& options, const std::string& option,
                       const std::string& value, bool withFixes) {
    DriveOptions other = options;
    other.settings.clear();
    const std::string key = SettingKey(option);
    for (const UserSetting& s : options.settings) {
        if (SettingKey(s.path) == key) continue;
        const SettingTarget target = ResolvePath(top, s.path);
        if (!withFixes && target.member && FixesSpec(s, target)) continue;
        other.settings.push_back(s);
    }
    UserSetting setting;
    setting.path = option;
    setting.value = value;
    other.settings.push_back(setting);
    return other;
}

// A name as typed on a command line: quoted where the shell would read its
// parentheses.
std::string Typed(const std::string& text) {
    return text.find_first_of("()") == std::string::npos ? text : "'" + text + "'";
}

}  // namespace driver::fixes
