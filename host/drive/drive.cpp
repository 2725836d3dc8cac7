#include "host/drive/drive.h"

#include <algorithm>
#include <map>

#include "host/ruvuvu/procedure.h"

#include "host/ruvuvu/containers.h"

namespace driver {
namespace {

constexpr int kTopPass = 1000000;
// Wider than any class chain, which lowers the argument by one per class.
constexpr int kPassStep = 1000;

void AddSubModels(std::vector<ModelRecord>& out, KZ_ModelType& model, int depth) {
    out.push_back({&model, depth, model.FullName()});
    for (KZ_ModelType* sub : SubModels(model)) AddSubModels(out, *sub, depth + 1);
}

void AssignRound(KZ_ModelType& model, int depth) {
    model.ExecuteAssignments(PassArgument(depth), 0);
    model.SetDims();
    for (KZ_ModelType* sub : SubModels(model)) AssignRound(*sub, depth + 1);
}

void AppendValues(std::string& s, const KZ_VarParam& v) {
    for (int a = 0; a < static_cast<int>(KZ_Attr::COUNT); ++a) s += v.attr(static_cast<KZ_Attr>(a)).Text() + ";";
}

// Every value, bound, spec and array size the host holds for the tree, one
// entry per model's component list, member and global: entry(name) gives
// the text to append that entry's state to.
template <class Entry>
void VisitState(KZ_ModelType& top, Entry&& entry) {
    for (const ModelRecord& r : CollectModels(top)) {
        const std::string at = r.path.empty() ? "" : r.path + ".";
        entry(r.path.empty() ? "<top> component list" : r.path + " component list") +=
            r.model->ComponentList().fv().Text();
        for (const KZ_Containable* m : r.model->Members()) {
            std::string& s = entry(at + m->Name());
            if (auto* v = dynamic_cast<const KZ_VarParam*>(m)) AppendValues(s, *v);
            if (auto* a = dynamic_cast<const KZ_Matrix*>(m)) {
                s += std::to_string(a->Size()) + "{";
                for (const auto& e : a->Elements())
                    if (auto* v = dynamic_cast<const KZ_VarParam*>(e.object)) AppendValues(s, *v);
                s += "}";
            }
        }
    }
    for (const auto& [name, global] : host::globals())
        if (auto* v = dynamic_cast<const KZ_VarParam*>(global)) AppendValues(entry("::" + name), *v);
}

// The state as one text, cheap to compare round by round.
std::string Snapshot(KZ_ModelType& top) {
    std::string s;
    VisitState(top, [&](const std::string& name) -> std::string& { return s.append(name).append(":"); });
    return s;
}

using KeyedState = std::vector<std::pair<std::string, std::string>>;

KeyedState KeyedSnapshot(KZ_ModelType& top) {
    KeyedState state;
    VisitState(top, [&](const std::string& name) -> std::string& { return state.emplace_back(name, "").second; });
    return state;
}

// The names whose text differs between two states, or that only one holds,
// in the order of the later state.
std::vector<std::string> Changed(const KeyedState& before, const KeyedState& after) {
    std::map<std::string, const std::string*> earlier;
    for (const auto& [name, text] : before) earlier.emplace(name, &text);
    std::vector<std::string> changed;
    for (const auto& [name, text] : after) {
        const auto it = earlier.find(name);
        if (it == earlier.end() || *it->second != text) changed.push_back(name);
        if (it != earlier.end()) earlier.erase(it);
    }
    for (const auto& [name, text] : before)
        if (earlier.count(name)) changed.push_back(name);
    return changed;
}

// Only a real variable's value can be fixed.
bool Fixable(const SettingTarget& target, std::string& error) {
    if (target.attr != KZ_Attr::VALUE) {
        error = "only a variable's value can be fixed, not its " + std::string(AttrName(target.attr));
        return false;
    }
    if (dynamic_cast<const KZ_Variable*>(target.member)) return true;
    error = target.member->FullName() + " is " + KindWithArticle(*target.member) + ", not a real variable";
    return false;
}

// Applies the user's values to whatever exists now; elements may appear in
// later rounds. False on a value its member cannot hold.
bool ApplyUserValues(KZ_ModelType& top, const DriveOptions& options, DriveReport& report) {
    if (options.setComponents) {
        KZ_SetValue list;
        list.AddAll(options.components);
        top.ComponentList().AssignAttr(KZ_Attr::VALUE, list, kRankUser, nullptr);
    }
    for (const auto& [name, members] : options.listOptions) {
        KZ_SetValue set;
        set.AddAll(members);
        top.SetComponentListOption(name.c_str(), set);
    }
    for (const std::string& name : options.connect) {
        auto* port = dynamic_cast<KZ_PortType*>(top.FindProperty(name.c_str()));
        if (!port) {
            report.errors.push_back("--connect " + name + ": the model has no port " + name);
            return false;
        }
        port->CONNECTED().AssignAttr(KZ_Attr::VALUE, TWValue(true), kRankUser, nullptr);
    }
    for (const UserSetting& s : options.settings) {
        SettingTarget target = ResolvePath(top, s.path);
        if (!target.member) continue;
        TWValue value;
        std::string error;
        if (!ConvertValue(target, s.value, value, error) || (s.fix && !Fixable(target, error))) {
            report.errors.push_back(s.Refused(error));
            return false;
        }
        AssignAsUser(*target.member, target.attr, value);
        if (s.fix) AssignAsUser(*target.member, KZ_Attr::SPEC, TWValue(KZ_SPEC_FIXED));
    }
    return true;
}

}  // namespace

std::string NotSettled(const DriveReport& report) {
    constexpr std::size_t kMostNames = 8;
    std::string message = "assignments and sizing did not settle after " + std::to_string(report.rounds) + " rounds";
    if (report.restless.empty()) return message;
    message += "; the last round changed ";
    for (std::size_t i = 0; i < report.restless.size() && i < kMostNames; ++i)
        message += (i ? ", " : "") + report.restless[i];
    if (report.restless.size() > kMostNames)
        message += " and " + std::to_string(report.restless.size() - kMostNames) + " more";
    return message;
}

int PassArgument(int depth) { return kTopPass - kPassStep * depth; }

std::vector<KZ_ModelType*> SubModels(const KZ_ModelType& model) {
    std::vector<KZ_ModelType*> out;
    for (KZ_Containable* m : model.Members()) {
        if (auto* port = dynamic_cast<KZ_ModelType*>(m)) out.push_back(port);
        if (auto* array = dynamic_cast<KZ_Matrix*>(m))
            for (const auto& e : array->Elements())
                if (auto* sub = dynamic_cast<KZ_ModelType*>(e.object)) out.push_back(sub);
    }
    return out;
}

std::vector<ModelRecord> CollectModels(KZ_ModelType& top) {
    std::vector<ModelRecord> out;
    AddSubModels(out, top, 0);
    return out;
}

namespace {

// The integer sets the host would not build: a count given to the model
// beyond what it can hold. Bad input; the round that asked stops the drive.
bool SetsRefused(DriveReport& report) {
    std::vector<std::string>& refused = host::refusedSets();
    for (const std::string& why : refused)  // a set asked for again (each pass) is told once
        if (std::find(report.errors.begin(), report.errors.end(), why) == report.errors.end())
            report.errors.push_back(why);
    const bool any = !refused.empty();
    refused.clear();
    return any;
}

// Option values compare as the host compares them, letter case aside.
bool SameValue(const TWValue& a, const TWValue& b) {
    if (a.kind() == TWValue::Kind::String && b.kind() == TWValue::Kind::String)
        return TWValue::CompareCI(a.String(), b.String()) == 0;
    return a == b;
}

// Two settings that reach one attribute of one member once the links
// resolve (ASSAYS(X).VLSTDC(A), a link to the stream's own VLSTDC(A),
// beside VLSTDC(A)): with two values, which stands would depend on the
// order applied, and the equation joining the two paths holds nothing (an
// identity the solve sets aside), so neither is taken; equal values are
// one value. Two spellings of one path are refused before the drive.
std::string TwoValues(KZ_ModelType& top, const DriveOptions& options) {
    std::map<std::pair<const KZ_VarParam*, KZ_Attr>, std::pair<const UserSetting*, TWValue>> given;
    for (const UserSetting& s : options.settings) {
        const SettingTarget target = ResolvePath(top, s.path);
        TWValue value;
        std::string error;
        if (!target.member || !ConvertValue(target, s.value, value, error)) continue;
        std::vector<std::pair<KZ_Attr, TWValue>> parts{{target.attr, value}};
        if (s.fix) parts.emplace_back(KZ_Attr::SPEC, TWValue(KZ_SPEC_FIXED));
        for (const auto& [attr, v] : parts) {
            const auto [at, added] = given.try_emplace({target.member, attr}, &s, v);
            if (added || SameValue(at->second.second, v)) continue;
            const UserSetting& first = *at->second.first;
            const std::string member =
                target.member->FullName() + (attr == KZ_Attr::VALUE ? "" : std::string(".") + AttrName(attr));
            return std::string(first.Option()) + " " + first.Text() + " and " + s.Option() + " " + s.Text() +
                   " both give " + member + ": the paths " + first.path + " and " + s.path +
                   " reach one variable once the links resolve; give it one value";
        }
    }
    return {};
}

}  // namespace

void RunAssignments(KZ_ModelType& top, const DriveOptions& options, DriveReport& report) {
    report.settled = false;
    host::refusedSets().clear();
    for (int round = 1; round <= options.maxRounds; ++round) {
        report.rounds = round;
        if (!ApplyUserValues(top, options, report)) return;
        const std::string before = Snapshot(top);
        // The last round keeps what it changed, should it not settle.
        const bool last = round == options.maxRounds;
        const KeyedState keyed = last ? KeyedSnapshot(top) : KeyedState{};
        const unsigned long version = KZ_Matrix::StructureVersion();
        AssignRound(top, 0);
        if (SetsRefused(report)) return;
        if (version == KZ_Matrix::StructureVersion() && Snapshot(top) == before) {
            report.settled = true;
            break;
        }
        if (last) report.restless = Changed(keyed, KeyedSnapshot(top));
    }
    for (const UserSetting& s : options.settings) {
        SettingTarget target = ResolvePath(top, s.path);
        if (target.member) continue;
        if (options.leaveOutMissing)
            report.leftOut.push_back(std::string(s.Option()) + " " + s.Text());
        else
            report.errors.push_back(s.Refused(target.missing));
    }
    if (std::string e = report.errors.empty() ? TwoValues(top, options) : std::string(); !e.empty())
        report.errors.push_back(std::move(e));
    // The simulation holds the components of the model it drives.
    host::SetSimulationComponents(top.ComponentList().fv().Members());
}

void RunStructure(DriveReport& report) {
    KZ_ModelType::m_stLastGroup = 0;
    for (ModelRecord& r : report.models) {
        r.model->StartStructure();
        r.groupBase = KZ_ModelType::m_stLastGroup;
        r.setUpResult = r.model->SetUpEquations();
        std::int64_t nonZeros = r.model->m_nonZeroCount;
        for (const KZ_StructureEntry& e : r.model->Structure()) nonZeros += static_cast<std::int64_t>(e.nonZeros.size());
        r.registeredNonZeros = nonZeros;
    }
}

void RunPattern(DriveReport& report) {
    for (ModelRecord& r : report.models) {
        // Sized from what SetUpEquations registered; one spare entry keeps
        // the cursor valid when nothing was registered.
        const auto size = static_cast<std::size_t>(r.registeredNonZeros > 0 ? r.registeredNonZeros : 0);
        std::vector<std::int64_t> pattern(size + 1, 0), second(size + 1, 0);
        std::vector<KZ_EquationType*> equations(static_cast<std::size_t>(r.setUpResult > 0 ? r.setUpResult : 0) + 1,
                                                nullptr);
        r.model->StartPattern(pattern.data() + size);
        std::int64_t* p = pattern.data();
        std::int64_t* q = second.data();
        r.patternResult = r.model->JacPattern(p, q, equations.data());
        r.patternEntries = p - pattern.data();
    }
}

DriveReport Drive(KZ_ModelType& top, const DriveOptions& options) {
    DriveReport report;
    RunAssignments(top, options, report);
    if (!report.ok()) return report;
    report.models = CollectModels(top);
    RunStructure(report);
    RunPattern(report);
    return report;
}

}  // namespace driver
