#include "host/modelhost/unspoken.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_set>

#include "host/drive/expression.h"
#include "host/modelhost/probe.h"
#include "host/routines/closed_forms.h"
#include "host/ruvuvu/procedure.h"
#include "host/ruvuvu/containers.h"

namespace driver {
namespace {

// The model object whose variables a user reads beside the top's: the
// stream's sensor. Its flashes' own parameters are no user's concern.
const char* const kSensorType = "Model STRMSENSOR\tV12";

// The user's settings that choose an option: a value given to a member
// that is no real variable.
std::vector<const UserSetting*> OptionSettings(KZ_ModelType& top, const DriveOptions& options) {
    std::vector<const UserSetting*> chosen;
    for (const UserSetting& s : options.settings) {
        if (s.fix) continue;
        const SettingTarget target = ResolvePath(top, s.path);
        if (target.member && target.attr == KZ_Attr::VALUE && KindOf(*target.member) != ValueKind::Real)
            chosen.push_back(&s);
    }
    return chosen;
}

// The components the other roads are driven over: those the options the
// user chose name kept with the few.
ComponentProbe ProbeOf(KZ_ModelType& top, const DriveOptions& options) {
    std::vector<std::string> chosen;
    for (const UserSetting* s : OptionSettings(top, options)) chosen.push_back(s->path);
    return ComponentProbe(options, chosen, ObjectKeys(top));
}

// The user's run over the probe's components with only `chosen` set.
DriveOptions OnFewComponents(const ComponentProbe& probe, const DriveOptions& options,
                             const std::vector<const UserSetting*>& chosen) {
    DriveOptions few = options;
    few.settings.clear();
    for (const UserSetting* s : chosen) few.settings.push_back(*s);
    return probe.Of(few);
}

// A variable the user's road fixes at a value the user did not give, and
// an equation holds: its full name, and the name of the variable that
// stands for it on a road over few components.
struct Taken {
    const KZ_VarParam* var;
    std::string name, onFew;
};

std::vector<Taken> TakenOf(const DriveReport& report, const ComponentProbe& probe) {
    std::vector<Taken> taken;
    const std::unordered_set<const KZ_VarParam*> held = InEquation(report);
    const auto add = [&](const KZ_Containable* c) {
        const auto* v = dynamic_cast<const KZ_Variable*>(c);
        if (v && v->attr(KZ_Attr::SPEC).Spec() == KZ_SPEC_FIXED && v->rank(KZ_Attr::SPEC) != kRankUser &&
            v->rank(KZ_Attr::VALUE) != kRankUser && held.count(v))
            taken.push_back({v, v->FullName(), probe.Stand(v->FullName())});
    };
    for (const ModelRecord& r : report.models) {
        if (!r.path.empty() && !r.model->ContainerDerivesFrom(kSensorType)) continue;
        for (const KZ_Containable* m : r.model->Members()) {
            add(m);
            if (const auto* array = dynamic_cast<const KZ_Matrix*>(m))
                for (const KZ_Matrix::Element& e : array->Elements()) add(e.object);
        }
    }
    return taken;
}

// A path as a user types it in a shell: quoted where it holds parentheses.
std::string FixHint(const std::string& name) {
    const std::string fix = name + "=...";
    return "--fix " + (name.find('(') == std::string::npos ? fix : "'" + fix + "'");
}

// `by`: the options that fix them, `together` when more than one.
std::string Told(const std::vector<const Taken*>& taken, const std::string& by, bool together) {
    std::vector<std::string> values, hints;
    for (const Taken* t : taken) {
        values.push_back(t->name + " = " + InUnit(TypedReal(t->var->Real()), *t->var));
        hints.push_back(FixHint(t->name));
    }
    const bool one = taken.size() == 1;
    return Joined(values) + (one ? " (its default; " : " (their defaults; ") + by + (together ? " fix " : " fixes ") +
           (one ? "it): " : "them): ") +
           JoinedAll(hints, ", ") + (one ? " to give it a value" : " to give them values");
}

// The defaults the options the user chose bring in, one line per option
// (all of them together where none alone fixes a variable); `rest` keeps
// those no option brings in, which the model's own options fix as well.
std::vector<std::string> ByOptions(KZ_ModelType& top, const DriveOptions& options, const ComponentProbe& probe,
                                   const Redrive& redrive, std::vector<const Taken*>& rest) {
    const std::vector<const UserSetting*> chosen = OptionSettings(top, options);
    if (chosen.empty()) return {};
    const std::optional<Road> defaults = redrive(OnFewComponents(probe, options, {}));
    if (!defaults) return {};
    std::vector<const Taken*> brought;
    std::erase_if(rest, [&](const Taken* t) {
        if (defaults->fixed.count(t->onFew)) return false;
        brought.push_back(t);
        return true;
    });
    if (brought.empty()) return {};
    // Each variable under the first option that alone fixes it; under all
    // of them together where none does alone.
    std::vector<std::optional<Road>> alone;
    if (chosen.size() > 1)
        for (const UserSetting* s : chosen) alone.push_back(redrive(OnFewComponents(probe, options, {s})));
    std::map<std::size_t, std::vector<const Taken*>> byOption;  // chosen.size(): all together
    for (const Taken* t : brought) {
        std::size_t by = chosen.size() == 1 ? 0 : chosen.size();
        for (std::size_t i = 0; i < alone.size() && by == chosen.size(); ++i)
            if (alone[i] && alone[i]->fixed.count(t->onFew)) by = i;
        byOption[by].push_back(t);
    }
    std::vector<std::string> all;
    for (const UserSetting* s : chosen) all.push_back(s->Text());
    std::vector<std::string> lines;
    for (const auto& [by, list] : byOption)
        lines.push_back(by < chosen.size() ? Told(list, chosen[by]->Text(), false) : Told(list, Joined(all), true));
    return lines;
}

// "FCR" of "FCR(C)", "SSENSOR(1).X" of "SSENSOR(1).X(C)": the array an
// element belongs to; empty for a name that is no element.
std::string ArrayOf(const std::string& name) {
    if (name.empty() || name.back() != ')') return {};
    const std::size_t open = name.rfind('(');
    return open == std::string::npos ? std::string() : name.substr(0, open);
}

// The elements of an array of which the user gave some others a value, at
// the defaults the model's own options fix them at: flows given for some
// components only leave the rest of the feed at its defaults, told one
// line per array.
std::vector<std::string> PartlyGiven(KZ_ModelType& top, const DriveOptions& options,
                                     const std::vector<const Taken*>& rest) {
    std::map<std::string, std::vector<std::string>> given;  // by the array's name, letter case folded
    const auto folded = [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        return name;
    };
    for (const UserSetting& s : options.settings) {
        const SettingTarget target = ResolvePath(top, s.path);
        if (!target.member || target.attr != KZ_Attr::VALUE || KindOf(*target.member) != ValueKind::Real) continue;
        const std::string name = target.member->FullName(), array = ArrayOf(name);
        if (!array.empty()) given[folded(array)].push_back(name);
    }
    std::map<std::string, std::vector<const Taken*>> left;
    for (const Taken* t : rest)
        if (const std::string array = ArrayOf(t->name); !array.empty() && given.count(folded(array)))
            left[folded(array)].push_back(t);
    std::vector<std::string> lines;
    for (const auto& [array, list] : left)
        lines.push_back(Told(list, "you gave " + Joined(given[array]) + " only, and the model", false));
    return lines;
}

}  // namespace

std::vector<std::string> DefaultsBroughtIn(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                                           const Redrive& redrive) {
    // A run that did not settle has no road to speak of.
    if (!report.settled) return {};
    const ComponentProbe probe = ProbeOf(top, options);
    const std::vector<Taken> taken = TakenOf(report, probe);
    if (taken.empty()) return {};
    std::vector<const Taken*> rest;
    for (const Taken& t : taken) rest.push_back(&t);
    std::vector<std::string> lines = ByOptions(top, options, probe, redrive, rest);
    for (std::string& line : PartlyGiven(top, options, rest)) lines.push_back(std::move(line));
    return lines;
}

RoadFixes::RoadFixes(KZ_ModelType& top, const DriveOptions& options, Redrive redrive)
    : m_top(top), m_options(options), m_probe(ProbeOf(top, options)), m_redrive(std::move(redrive)) {}

bool RoadFixes::operator()(const KZ_VarParam& variable) {
    if (!m_road) {
        m_road = m_redrive(OnFewComponents(m_probe, m_options, OptionSettings(m_top, m_options)));
    }
    return *m_road && (*m_road)->fixed.count(m_probe.Stand(variable.FullName()));
}

std::vector<std::string> ComponentsWithoutData(const DriveOptions& options) {
    std::vector<std::string> drawn;
    for (const std::string& name : options.components)
        if (!routines::closed::HasSetData(name)) drawn.push_back(name);
    if (drawn.empty()) return {};
    const bool one = drawn.size() == 1;
    return {Joined(drawn) + (one ? " has" : " have") + " no set data: the stand-in routines draw " +
            (one ? "its data from the name's letters" : "theirs from the names' letters") +
            "; host/routines/README.md lists those with data"};
}

}  // namespace driver
