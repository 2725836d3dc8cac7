#include "host/modelhost/advice.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/drive/expression.h"
#include "host/drive/near_name.h"
#include "host/modelhost/composition_advice.h"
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
const ValidFrom kValidFrom[] = {{"PROPERTYLIST", "VALIDPROPERTIES"}};

// Component-list options whose members name components.
const char* const kComponentOptions[] = {"Polymer", "Catalyst"};

// Component-list options whose members must be in the union of global
// sets: the attribute selections, split over the attribute families.
struct OptionValidFrom {
    const char* option;
    std::vector<const char*> globals;
};
const OptionValidFrom kOptionValidFrom[] = {
    {"POLY-ATT", {"ATTSET", "SEGATTSET", "SITEATTSET", "SITESEGATTSET"}},
    {"CATA-ATT", {"CATATTSET", "CATSITEATTSET"}},
};

// Component-list options the model reads as a count: the leading whole
// number of the first member, as strtol reads it in base 10 (blanks and a
// sign first, anything after the digits ignored, no digits 0).
const char* const kCountOptions[] = {"SITES"};

bool SameName(const std::string& a, const char* b) { return TWValue::CompareCI(a.c_str(), b) == 0; }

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
    const std::vector<std::string> given =
        value.IsSet() ? value.Members() : std::vector<std::string>{std::string(value.String())};
    for (const std::string& g : given)
        if (!valid.Contains(g.c_str())) out.push_back(g);
    return out;
}

std::vector<std::string> Quoted(const std::vector<std::string>& names) {
    std::vector<std::string> quoted;
    for (const std::string& n : names) quoted.push_back("'" + n + "'");
    return quoted;
}

// "; did you mean X?" for each name outside that is near a valid one.
std::string NearValid(const std::vector<std::string>& outside, const std::vector<std::string>& valid) {
    std::vector<std::string> near;
    for (const std::string& o : outside)
        if (std::string n = NearName(o, valid); !n.empty()) near.push_back(n);
    return near.empty() ? std::string() : "; did you mean " + Joined(near) + "?";
}

// The valid list of a member: its VALID, or the member a row of kValidFrom
// names beside it; null when it has none.
const TWValue* ValidList(const KZ_VarParam& member) {
    for (const ValidFrom& row : kValidFrom) {
        if (!SameName(member.Name(), row.member)) continue;
        if (const auto* owner = dynamic_cast<const KZ_Container*>(member.Parent()))
            if (const auto* list = dynamic_cast<const KZ_VarParam*>(owner->FindProperty(row.list)))
                return &list->fv();
    }
    const TWValue& valid = member.attr(KZ_Attr::VALID);
    return valid.IsSet() && valid.SetSize() > 0 ? &valid : nullptr;
}

// A user's value outside its member's valid list.
struct OutsideValue {
    const UserSetting* setting;
    const KZ_VarParam* member;
    const TWValue* valid;
    std::vector<std::string> outside;
};

std::vector<OutsideValue> OutsideValues(KZ_ModelType& top, const DriveOptions& options) {
    std::vector<OutsideValue> found;
    for (const UserSetting& s : options.settings) {
        const SettingTarget target = ResolvePath(top, s.path);
        if (!target.member || target.attr != KZ_Attr::VALUE) continue;
        const ValueKind kind = KindOf(*target.member);
        if (kind != ValueKind::Text && kind != ValueKind::StringSet) continue;
        const TWValue* valid = ValidList(*target.member);
        if (!valid) continue;
        std::vector<std::string> outside = Outside(target.member->fv(), *valid);
        if (!outside.empty()) found.push_back({&s, target.member, valid, std::move(outside)});
    }
    return found;
}

void ValueWarnings(KZ_ModelType& top, const DriveOptions& options, std::vector<std::string>& out) {
    for (const OutsideValue& v : OutsideValues(top, options))
        out.push_back(std::string(v.setting->Option()) + " " + v.setting->Text() + ": " + Joined(Quoted(v.outside)) +
                      (v.outside.size() == 1 ? " is" : " are") + " not in the valid list of " + v.member->FullName() +
                      ": " + Joined(v.valid->Members()) + "; passed on as given" +
                      NearValid(v.outside, v.valid->Members()));
}

// The option names every model object asked for, first asked first.
std::vector<std::string> OptionsRead(const DriveReport& report) {
    std::vector<std::string> names;
    for (const ModelRecord& r : report.models)
        for (const std::string& n : r.model->ListOptionsRead())
            if (std::none_of(names.begin(), names.end(), [&](const std::string& k) { return SameName(k, n.c_str()); }))
                names.push_back(n);
    return names;
}

// The union of the globals a row of kOptionValidFrom names; empty when
// none exists.
KZ_SetValue GlobalUnion(const OptionValidFrom& row) {
    KZ_SetValue valid;
    for (const char* name : row.globals)
        if (const auto* global = dynamic_cast<const KZ_VarParam*>(host::findGlobal(name))) valid += global->fv();
    return valid;
}

// Members of an attribute selection outside the attributes that exist.
void OutsideGlobals(const std::string& name, const KZ_SetValue& given, std::vector<std::string>& out) {
    for (const OptionValidFrom& row : kOptionValidFrom) {
        if (!SameName(name, row.option)) continue;
        const KZ_SetValue valid = GlobalUnion(row);
        if (valid.SetSize() == 0) return;
        if (const std::vector<std::string> outside = Outside(given, valid); !outside.empty())
            out.push_back("--list-option " + name + ": " + Joined(Quoted(outside)) +
                          (outside.size() == 1 ? " is" : " are") + " not in its valid list: " + Joined(valid.Members()) +
                          "; passed on as given" + NearValid(outside, valid.Members()));
    }
}

// A count that is no whole number from 0, one member: what the model reads.
void CountWarning(const std::string& name, const std::vector<std::string>& members, std::vector<std::string>& out) {
    if (std::none_of(std::begin(kCountOptions), std::end(kCountOptions), [&](const char* c) { return SameName(name, c); }))
        return;
    const std::string first = members.empty() ? std::string() : members.front();
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(first.c_str(), &end, 10);
    const bool whole = !first.empty() && *end == '\0' && first.find_first_not_of("0123456789") == std::string::npos;
    if (whole && members.size() == 1) return;
    const long long count = errno == ERANGE || read < INT_MIN || read > INT_MAX ? 0 : read;
    std::string given;
    for (const std::string& m : members) given += (given.empty() ? "" : ",") + m;
    out.push_back("--list-option " + name + "=" + given + ": a count is one whole number from 0; the model reads " +
                  (members.size() > 1 ? "the first member, " : "it as ") + std::to_string(count) +
                  (count < 1 ? " (none)" : ""));
}

void ListOptionWarnings(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                        std::vector<std::string>& out) {
    const std::vector<std::string> read = OptionsRead(report);
    const TWValue& components = top.ComponentList().fv();
    for (const auto& [name, members] : options.listOptions) {
        const std::string given = "--list-option " + name;
        if (std::none_of(read.begin(), read.end(), [&](const std::string& r) { return SameName(r, name.c_str()); })) {
            out.push_back(given + ": no model object reads an option of that name; " +
                          (read.empty() ? std::string("none reads any") : "they read " + Joined(read)) +
                          DidYouMean(name, read));
            continue;
        }
        KZ_SetValue set;
        set.AddAll(members);
        OutsideGlobals(name, set, out);
        CountWarning(name, members, out);
        if (std::none_of(std::begin(kComponentOptions), std::end(kComponentOptions),
                         [&](const char* c) { return SameName(name, c); }))
            continue;
        if (const std::vector<std::string> outside = Outside(set, components); !outside.empty())
            out.push_back(given + ": " + Joined(Quoted(outside)) + (outside.size() == 1 ? " is" : " are") +
                          " not in the component list: " + Joined(components.Members()) +
                          NearValid(outside, components.Members()));
    }
}

// The phase-property types that compute a free-water phase, which only the
// component WATER forms.
const char* const kFreeWaterTypes[] = {"Model PROPS_LWE\tV12", "Model PROPS_FLASH2W\tV12"};

// A free-water phase asked for over a component list without WATER: the
// phase can never form, and the solve says only that its factor ends at a
// bound.
void FreeWaterWarnings(const DriveReport& report, std::vector<std::string>& out) {
    for (const ModelRecord& r : report.models) {
        const TWValue& components = r.model->ComponentList().fv();
        if (!ComputesFreeWater(*r.model) || components.Contains("WATER")) continue;
        out.push_back((r.path.empty() ? std::string("the model") : r.path) +
                      " computes a free-water phase, which only a component named WATER forms, and the component "
                      "list (" + Joined(components.Members()) +
                      ") has none: that phase stays absent; list WATER in --components");
        return;  // one warning for the run: the sensor's flash has the stream's list
    }
}

// List options that a stream takes in only when a Yes/No member says so.
struct TakenInBy {
    const char* member;
    const char* options[4];
};
const TakenInBy kTakenIn[] = {{"POLYMER_IN_STREAM", {"Polymer", "Segments", "SITES", "POLY-ATT"}},
                              {"CATALYST_IN_STREAM", {"Catalyst", "CATA-ATT"}}};

// Polymer (or catalyst) list options given while the stream leaves the
// polymer (catalyst) out.
void TakenInWarnings(KZ_ModelType& top, const DriveOptions& options, std::vector<std::string>& out) {
    for (const TakenInBy& row : kTakenIn) {
        const auto* flag = dynamic_cast<const KZ_VarParam*>(top.FindProperty(row.member));
        if (!flag || SameName(std::string(flag->fv().String()), "Yes")) continue;
        std::vector<std::string> given;
        for (const auto& [name, members] : options.listOptions)
            for (const char* o : row.options)
                if (o && SameName(name, o)) given.push_back(name);
        if (given.empty()) continue;
        out.push_back("--list-option " + Joined(given) + ": " + row.member + " is " + flag->fv().String() +
                      ", so the model leaves them out; --set " + row.member + "=Yes takes them in");
    }
}

// Fraction arrays the stream normalises when COMPBASIS makes them its feed.
struct FeedFractions {
    const char* array;
    const char* basis;
};
const FeedFractions kNormalisedFractions[] = {{"ZR", "Mole-Frac"}, {"ZMR", "Mass-Frac"}, {"ZVLSTDR", "StdVol-Frac"}};

// The user's fixed feed fractions that do not sum to 1: the stream divides
// each by their sum, so the feed is not the numbers given.
void NormalisedWarnings(KZ_ModelType& top, const DriveOptions& options, std::vector<std::string>& out) {
    const auto* basis = dynamic_cast<const KZ_VarParam*>(top.FindProperty("COMPBASIS"));
    for (const auto& [name, feedBasis] : kNormalisedFractions) {
        if (!basis || !SameName(std::string(basis->fv().String()), feedBasis)) continue;
        const bool touched = std::any_of(options.settings.begin(), options.settings.end(), [&](const UserSetting& s) {
            return TWValue::CompareCI(s.path.substr(0, s.path.find('(')).c_str(), name) == 0;
        });
        const auto* array = dynamic_cast<const KZ_Matrix*>(top.FindProperty(name));
        if (!touched || !array || array->Size() == 0) continue;
        double sum = 0.0;
        bool allFixed = true;
        for (const KZ_Matrix::Element& e : array->Elements()) {
            const auto* v = dynamic_cast<const KZ_VarParam*>(e.object);
            if (!v) continue;
            allFixed = allFixed && v->attr(KZ_Attr::SPEC).Spec() == KZ_SPEC_FIXED;
            sum += v->Real();
        }
        if (!allFixed || sum == 0.0 || std::fabs(sum - 1.0) <= 1e-9) continue;  // fractions all 0: FeedWarnings
        out.push_back(std::string("the fixed ") + name + " sum to " + TypedReal(sum) +
                      ", not 1: the stream normalises them, dividing each by that sum");
    }
}

// Fixed mole fractions no model normalises: a flash's Z (solved alone, or
// a sub-model's the user fixes), and an assay's or a blend's ZN, which the
// stream mixes in as they are, each times the flow given of it. Null type:
// any model object's.
struct TakenAsGiven {
    const char* type;
    const char* array;
    const char* effect;  // what the model makes of a sum other than 1
};
const TakenAsGiven kTakenAsGiven[] = {
    {nullptr, "Z", ""},
    {"Model ASSAY\tV12", "ZN", ", so its share of the stream is that sum times the flow given of it"},
    {"Model BLEND\tV12", "ZN", ", so its share of the stream is that sum times the flow given of it"},
};

// Such fractions, fixed, that do not sum to 1: a flash of such a feed
// meets its balances with phase fractions or compositions no real split
// has (Z summing to 1e-300 or 0.9 converged with X summing to 6e-13).
void FixedFractionWarnings(const DriveReport& report, std::vector<std::string>& out) {
    for (const ModelRecord& record : report.models)
        for (const TakenAsGiven& row : kTakenAsGiven) {
            if (!record.model || (row.type && !record.model->ContainerDerivesFrom(row.type))) continue;
            // Given by its mass or standard-volume fractions, its ZN are not
            // what the user gives: that advice is the composition's own.
            if (GivenOnOtherBasis(*record.model)) continue;
            const auto* array = dynamic_cast<const KZ_Matrix*>(record.model->FindProperty(row.array));
            if (!array || array->Size() == 0) continue;
            double sum = 0.0;
            bool allFixed = true;
            for (const KZ_Matrix::Element& e : array->Elements()) {
                const auto* v = dynamic_cast<const KZ_VarParam*>(e.object);
                allFixed = allFixed && v && v->attr(KZ_Attr::SPEC).Spec() == KZ_SPEC_FIXED;
                if (v) sum += v->Real();
            }
            if (!allFixed || std::fabs(sum - 1.0) <= 1e-9) continue;
            out.push_back("the fixed " + (record.path.empty() ? std::string() : record.path + ".") + row.array +
                          " sum to " + TypedReal(sum) +
                          ", not 1: the model takes them as they are (it does not normalise them)" + row.effect +
                          "; give mole fractions that sum to 1");
        }
}

// An empty component list given: the model then has nothing to hold, and
// a solve fails on equations with nothing in them without saying why.
void EmptyListWarning(const DriveOptions& options, std::vector<std::string>& out) {
    if (options.setComponents && options.components.empty())
        out.push_back("--components: the list is empty; the model holds no component");
}

}  // namespace

bool ComputesFreeWater(KZ_ModelType& model) {
    return std::any_of(std::begin(kFreeWaterTypes), std::end(kFreeWaterTypes),
                       [&](const char* t) { return model.ContainerDerivesFrom(t); });
}

std::vector<std::string> InvalidValues(KZ_ModelType& top, const DriveOptions& options) {
    std::vector<std::string> given;
    for (const OutsideValue& v : OutsideValues(top, options)) given.push_back(v.setting->Text());
    return given;
}

std::string BoundsOrigin(KZ_ModelType& top, const DriveOptions& options, const KZ_VarParam& variable) {
    const double lower = variable.KZ_LOWERValue(), upper = variable.KZ_UPPERValue();
    std::string origin;
    for (const UserSetting& s : options.settings) {
        const SettingTarget target = ResolvePath(top, s.path);
        if (!target.member || target.member == &variable || target.attr != KZ_Attr::VALUE ||
            KindOf(*target.member) != ValueKind::Real)
            continue;
        const double value = target.member->Real();
        const char* bound = value == lower ? "lower" : value == upper ? "upper" : nullptr;
        if (bound)
            origin += std::string(origin.empty() ? "; " : ", ") + "the " + bound + " bound is the value of " +
                      s.path + " (" + s.Option() + " " + s.Text() + ")";
    }
    return origin;
}

namespace {

const KZ_VarParam* Member(KZ_ModelType& top, const char* name) {
    return dynamic_cast<const KZ_VarParam*>(top.FindProperty(name));
}

bool IsFixed(const KZ_VarParam* v) { return v && v->attr(KZ_Attr::SPEC).Spec() == KZ_SPEC_FIXED; }

const char* const kNoVapourFractionState = "no state has a vapour fraction of 0 or 1";

// How the solver's failure names an enthalpy no temperature within the
// bounds gives (solver/start.h), after its own words.
const std::string kEnthalpyOutOfReach = "; no temperature within the bounds ";

// A vapour fraction fixed at exactly 0 or 1, which the phase-existence
// forms never reach.
std::string ExtremeVapourFraction(KZ_ModelType& top) {
    const KZ_VarParam* vf = Member(top, "VF");
    if (!IsFixed(vf) || (vf->Real() != 0.0 && vf->Real() != 1.0)) return {};
    return "VF is fixed at " + FormatReal(vf->Real()) + ", and " + kNoVapourFractionState +
           " (every phase keeps a fraction of the order of 2.5e-7): fix VF strictly between 0 and 1";
}

// "FLASHBASIS=ProcedureTV finds P from the vapour fraction" where the
// user's basis does so with T and P both fixed; empty where it does not.
std::string FoundFromVapourFraction(KZ_ModelType& top) {
    const KZ_VarParam* basis = Member(top, "FLASHBASIS");
    if (!basis || !IsFixed(Member(top, "T")) || !IsFixed(Member(top, "P"))) return {};
    const std::string name = basis->fv().String();
    const char* found = SameName(name, "ProcedurePV") ? "T" : SameName(name, "ProcedureTV") ? "P" : nullptr;
    if (!found) return {};
    return "FLASHBASIS=" + name + " finds " + found + " from the vapour fraction";
}

}  // namespace

// A flash basis that finds T (or P) from the vapour fraction while the user
// or the model fixes both T and P: only a two-phase state gives the
// vapour fraction a say, so a one-phase state has no solution at all.
std::string VapourFractionBasisOnFixedTP(KZ_ModelType& top) {
    const std::string finds = FoundFromVapourFraction(top);
    if (finds.empty()) return {};
    return finds +
           ", so with T and P both fixed a state exists only where the feed is two-phase "
           "at them (between its bubble and dew points), and none where it is one phase: use FLASHBASIS=Procedure "
           "for such states";
}

// An answer on such a basis where the feed is one phase: it lies on the
// phase-existence forms' smoothing, its vapour fraction of the order of
// 2.5e-7 from 0 or 1, and the rows that read it are met only as closely
// as the routine resolves so flat a vapour fraction (a trace's vapour
// fraction 1e-7 of itself off the data at -158 C and 1.4e-5 bar).
std::string OnTheFormsFloor(KZ_ModelType& top) {
    const std::string finds = FoundFromVapourFraction(top);
    const KZ_VarParam* vf = Member(top, "VF");
    if (finds.empty() || !vf) return {};
    return finds + ", and the feed is one phase at the fixed T and P: VF = " + FormatReal(vf->Real()) +
           " is the phase-existence forms' smoothing of the missing phase (each keeps a fraction of the order of "
           "2.5e-7), where the vapour fraction hardly moves with T or P, so this answer is the smoothing's, not a "
           "state of the feed: FLASHBASIS=Procedure solves such states";
}

std::string FixedOutsideBounds(KZ_ModelType& top) {
    std::vector<std::string> outside;
    for (const ModelRecord& r : CollectModels(top))
        for (const KZ_Containable* m : r.model->Members()) {
            const auto one = [&](const KZ_Containable* c) {
                const auto* v = dynamic_cast<const KZ_Variable*>(c);
                if (!IsFixed(v) || v->rank(KZ_Attr::SPEC) != kRankUser) return;
                const double value = v->Real(), lower = v->KZ_LOWERValue(), upper = v->KZ_UPPERValue();
                if (value >= lower && value <= upper) return;
                const bool below = value < lower;
                outside.push_back(v->FullName() + " = " + InUnit(FormatReal(value), *v) + ", " +
                                  (below ? "below" : "above") + " its bounds " +
                                  InUnit("[" + FormatReal(lower) + ", " + FormatReal(upper) + "]", *v));
            };
            one(m);
            if (const auto* array = dynamic_cast<const KZ_Matrix*>(m))
                for (const KZ_Matrix::Element& e : array->Elements()) one(e.object);
        }
    if (outside.empty()) return {};
    const bool single = outside.size() == 1;
    return "you fixed " + Joined(outside, ", ") + " (warned above): give " + (single ? "it a value" : "them values") +
           " within " + (single ? "its bounds" : "their bounds");
}

std::string WithNoStateReason(KZ_ModelType& top, const std::string& error, const std::string& lead) {
    const auto led = [&](const std::string& reason) { return reason + "; the solver reports: " + error; };
    if (!lead.empty()) return led(lead);
    if (error.find(kNoVapourFractionState) != std::string::npos) return error;
    for (auto reason : {ExtremeVapourFraction, VapourFractionBasisOnFixedTP})
        if (const std::string found = reason(top); !found.empty()) return led(found);
    // The solver names an enthalpy out of reach after its iterations; it is
    // the reason, so it leads.
    if (const std::size_t at = error.find(kEnthalpyOutOfReach); at != std::string::npos) {
        const std::size_t end = error.find("; ", at + kEnthalpyOutOfReach.size());
        const std::string reason = error.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        std::string rest = error;
        rest.erase(at, end == std::string::npos ? std::string::npos : end - at);
        return reason + "; the solver reports: " + rest;
    }
    return error;
}

std::vector<std::string> InputWarnings(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options) {
    std::vector<std::string> out;
    EmptyListWarning(options, out);
    ValueWarnings(top, options, out);
    ListOptionWarnings(top, report, options, out);
    FreeWaterWarnings(report, out);
    TakenInWarnings(top, options, out);
    NormalisedWarnings(top, options, out);
    FixedFractionWarnings(report, out);
    return out;
}

}  // namespace driver
