#include "host/modelhost/unspoken.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "host/drive/expression.h"
#include "host/routines/closed_forms.h"
#include "host/ruvuvu/procedure.h"
#include "host/ruvuvu/containers.h"

namespace driver {
namespace {

// How many components the other roads are driven over at least: which
// variables an option fixes does not hang on how many components there
// are, and a road over a few costs little beside the run at any count.
constexpr std::size_t kComponentsDriven = 4;

// Names listed in one line before the rest is counted.
constexpr std::size_t kMostNames = 8;

// The model object whose variables a user reads beside the top's: the
// stream's sensor. Its flashes' own parameters are no user's concern.
const char* const kSensorType = "Model STRMSENSOR\tV12";

std::string Joined(const std::vector<std::string>& names, const char* last = " and ") {
    std::string s;
    const std::size_t shown = std::min(names.size(), kMostNames);
    for (std::size_t i = 0; i < shown; ++i)
        s += (i == 0 ? "" : i + 1 == shown && shown == names.size() ? last : ", ") + names[i];
    if (names.size() > shown) s += " and " + std::to_string(names.size() - shown) + " more";
    return s;
}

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

// The components the other roads are driven over: the first few, and any
// a list option names (the polymer, the catalyst), which the model needs.
std::vector<std::string> FewComponents(const DriveOptions& options) {
    std::unordered_set<std::string> named;
    for (const auto& [name, members] : options.listOptions)
        for (const std::string& m : members) named.insert(TWValue::FoldCase(m));
    std::vector<std::string> few;
    for (std::size_t i = 0; i < options.components.size(); ++i)
        if (i < kComponentsDriven || named.count(TWValue::FoldCase(options.components[i])))
            few.push_back(options.components[i]);
    return few;
}

// The user's run over few components with only `chosen` set.
DriveOptions OnFewComponents(const DriveOptions& options, const std::vector<const UserSetting*>& chosen) {
    DriveOptions few = options;
    few.components = FewComponents(options);
    few.settings.clear();
    for (const UserSetting* s : chosen) few.settings.push_back(*s);
    return few;
}

// A variable the user's road fixes at a value the user did not give, and
// an equation holds: its full name, and the name it has on a road over few
// components (an element of a component left out is read as the first
// component's).
struct Taken {
    const KZ_VarParam* var;
    std::string name, onFew;
};

// The variables some equation of the driven model holds, either branch of
// a conditional block alike: a fixed value in none is used by no solve.
std::unordered_set<const KZ_VarParam*> InEquation(const DriveReport& report) {
    std::unordered_set<const KZ_VarParam*> held;
    for (const ModelRecord& r : report.models)
        for (const KZ_EquationType* eq : r.model->RegisteredEquations())
            for (const KZ_Token& t : eq->tokens)
                if (t.kind == KZ_Token::Kind::Variable && t.var) held.insert(t.var);
    return held;
}

class TakenValues {
public:
    explicit TakenValues(const DriveOptions& options) {
        if (options.components.empty()) return;
        m_first = options.components.front();
        for (const std::string& c : options.components) m_left.insert(TWValue::FoldCase(c));
        for (const std::string& c : FewComponents(options)) m_left.erase(TWValue::FoldCase(c));
    }

    std::vector<Taken> Of(const DriveReport& report) const {
        std::vector<Taken> taken;
        const std::unordered_set<const KZ_VarParam*> held = InEquation(report);
        for (const ModelRecord& r : report.models) {
            if (!r.path.empty() && !r.model->ContainerDerivesFrom(kSensorType)) continue;
            for (const KZ_Containable* m : r.model->Members()) {
                Add(m, m->FullName(), held, taken);
                if (const auto* array = dynamic_cast<const KZ_Matrix*>(m))
                    for (const KZ_Matrix::Element& e : array->Elements())
                        Add(e.object, OnFew(*array, e.key), held, taken);
            }
        }
        return taken;
    }

    // The name of a variable on the road over few components.
    std::string OnFew(const KZ_VarParam& v) const {
        if (const auto* array = dynamic_cast<const KZ_Matrix*>(v.Parent()))
            for (const KZ_Matrix::Element& e : array->Elements())
                if (e.object == &v) return OnFew(*array, e.key);
        return v.FullName();
    }

    std::string OnFew(const KZ_Matrix& array, const std::vector<std::string>& key) const {
        std::string name = array.FullName() + "(";
        for (std::size_t i = 0; i < key.size(); ++i)
            name += (i ? "," : "") + (m_left.count(TWValue::FoldCase(key[i])) ? m_first : key[i]);
        return name + ")";
    }

private:
    static void Add(const KZ_Containable* c, std::string onFew, const std::unordered_set<const KZ_VarParam*>& held,
                    std::vector<Taken>& taken) {
        const auto* v = dynamic_cast<const KZ_Variable*>(c);
        if (!v || v->attr(KZ_Attr::SPEC).Spec() != KZ_SPEC_FIXED || v->rank(KZ_Attr::SPEC) == kRankUser ||
            v->rank(KZ_Attr::VALUE) == kRankUser || !held.count(v))
            return;
        taken.push_back({v, v->FullName(), std::move(onFew)});
    }

    std::string m_first;
    std::unordered_set<std::string> m_left;
};

// A drive sets the simulation's components to its own few: the run's
// routine calls run over the run's again when this goes.
struct RunComponents {
    KZ_ModelType& top;
    ~RunComponents() { host::SetSimulationComponents(top.ComponentList().fv().Members()); }
};

// A path as a user types it in a shell: quoted where it holds parentheses.
std::string FixHint(const std::string& name) {
    const std::string fix = name + "=...";
    return "--fix " + (name.find('(') == std::string::npos ? fix : "'" + fix + "'");
}

// `by`: the options that fix them, `together` when more than one.
std::string Told(const std::vector<const Taken*>& taken, const std::string& by, bool together) {
    std::vector<std::string> values, hints;
    for (const Taken* t : taken) {
        values.push_back(t->name + " = " + InUnit(FormatReal(t->var->Real()), *t->var));
        hints.push_back(FixHint(t->name));
    }
    const bool one = taken.size() == 1;
    return Joined(values) + (one ? " (its default; " : " (their defaults; ") + by + (together ? " fix " : " fixes ") +
           (one ? "it): " : "them): ") +
           Joined(hints, ", ") + (one ? " to give it a value" : " to give them values");
}

}  // namespace

std::vector<std::string> DefaultsBroughtIn(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                                           const Redrive& redrive) {
    // A run that did not settle has no road to speak of.
    const std::vector<const UserSetting*> chosen = OptionSettings(top, options);
    if (chosen.empty() || !report.settled) return {};
    const std::vector<Taken> taken = TakenValues(options).Of(report);
    if (taken.empty()) return {};
    const RunComponents restored{top};
    const std::optional<Road> defaults = redrive(OnFewComponents(options, {}));
    if (!defaults) return {};
    std::vector<const Taken*> brought;
    for (const Taken& t : taken)
        if (!defaults->fixed.count(t.onFew)) brought.push_back(&t);
    if (brought.empty()) return {};
    // Each variable under the first option that alone fixes it; under all
    // of them together where none does alone.
    std::vector<std::optional<Road>> alone;
    if (chosen.size() > 1)
        for (const UserSetting* s : chosen) alone.push_back(redrive(OnFewComponents(options, {s})));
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

RoadFixes::RoadFixes(KZ_ModelType& top, const DriveOptions& options, Redrive redrive)
    : m_top(top), m_options(options), m_redrive(std::move(redrive)) {}

bool RoadFixes::operator()(const KZ_VarParam& variable) {
    if (!m_road) {
        const RunComponents restored{m_top};
        m_road = m_redrive(OnFewComponents(m_options, OptionSettings(m_top, m_options)));
    }
    return *m_road && (*m_road)->fixed.count(TakenValues(m_options).OnFew(variable));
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
