#include "host/modelhost/feed_advice.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "host/drive/expression.h"
#include "host/drive/near_name.h"
#include "host/modelhost/fix_advice.h"
#include "host/ruvuvu/containers.h"

namespace driver {
namespace {

// The arrays each COMPBASIS makes the feed, and whether they are flows
// (normalised to the total while TOTFLOWSPEC is true) or fractions.
struct FeedArray {
    const char* basis;
    const char* array;
    bool flows;
    const char* fractions;  // the stream's fractions on the array's own basis (its values normalised)
};
const FeedArray kFeedArrays[] = {
    {"Mole-Flow", "FCR", true, "ZN"},          {"Mass-Flow", "FMCR", true, "ZMN"},
    {"StdVol-Flow", "FVLSTDCR", true, "ZVLSTDN"}, {"Mole-Frac", "ZR", false, "ZN"},
    {"Mass-Frac", "ZMR", false, "ZMN"},        {"StdVol-Frac", "ZVLSTDR", false, "ZVLSTDN"}};

// The stream's fractions on each basis and what weighs a component's moles
// on it: a fraction is ZN(i) w(i) / sum of ZN(j) w(j).
struct FractionBasis {
    const char* fractions;
    const char* weight;  // per component; none for moles
};
const FractionBasis kFractionBases[] = {{"ZN", nullptr}, {"ZMN", "MWC"}, {"ZVLSTDN", "VLSTDC"}};

// The total each FLOWBASIS fixes.
struct FeedTotal {
    const char* basis;
    const char* total;
};
const FeedTotal kFeedTotals[] = {{"Mole", "FR"}, {"Mass", "FMR"}, {"Volume", "FVR"}, {"StdVol", "FVLSTDR"}};

bool SameName(const std::string& a, const char* b) { return TWValue::CompareCI(a.c_str(), b) == 0; }

KZ_VarParam* Member(KZ_ModelType& top, const char* name) { return dynamic_cast<KZ_VarParam*>(top.FindProperty(name)); }

bool OptionIs(KZ_ModelType& top, const char* option, const char* value) {
    const KZ_VarParam* m = Member(top, option);
    return m && SameName(std::string(m->fv().String()), value);
}

bool IsFixed(const KZ_VarParam& v) { return v.attr(KZ_Attr::SPEC).Spec() == KZ_SPEC_FIXED; }

// Whether a setting of the user's names `member`, or an element of the
// array of that name.
bool UserGave(KZ_ModelType& top, const DriveOptions& options, const KZ_VarParam* member, const char* array) {
    return std::any_of(options.settings.begin(), options.settings.end(), [&](const UserSetting& s) {
        if (array) return SameName(s.path.substr(0, s.path.find('(')), array);
        const SettingTarget target = ResolvePath(top, s.path);
        return target.member == member && target.attr == KZ_Attr::VALUE;
    });
}

// The feed array's elements, when every one is fixed.
std::vector<const KZ_VarParam*> FixedElements(const KZ_Matrix& array) {
    std::vector<const KZ_VarParam*> fixed;
    for (const KZ_Matrix::Element& e : array.Elements()) {
        const auto* v = dynamic_cast<const KZ_VarParam*>(e.object);
        if (!v || !IsFixed(*v)) return {};
        fixed.push_back(v);
    }
    return fixed;
}

std::string WithUnit(double value, const KZ_VarParam& of) {
    return FormatReal(value) + (of.Unit().empty() ? "" : " " + of.Unit());
}

// The total FLOWBASIS fixes, if any.
const FeedTotal* TotalOf(KZ_ModelType& top) {
    for (const FeedTotal& t : kFeedTotals)
        if (OptionIs(top, "FLOWBASIS", t.basis)) return &t;
    return nullptr;
}

// What a sum of the feed's elements holds beyond the values the user gave:
// ", with FCR(C) at its default 10.0 kmol/hr"; empty where the user gave
// every one.
std::string SumHolds(KZ_ModelType& top, const DriveOptions& options, const std::vector<const KZ_VarParam*>& elements) {
    std::vector<std::string> defaults;
    double atDefaults = 0.0;
    for (const KZ_VarParam* e : elements) {
        if (UserGave(top, options, e, nullptr)) continue;
        defaults.push_back(e->FullName());
        atDefaults += e->Real();
    }
    if (defaults.empty()) return {};
    if (defaults.size() == 1)
        return ", with " + defaults.front() + " at its default " + WithUnit(atDefaults, *elements.front());
    return ", with " + Joined(defaults) + " at their defaults, " + WithUnit(atDefaults, *elements.front()) +
           " of it";
}

// The least magnitude of a feed value whose fraction, `fraction` at
// `value`, comes out at least the smallest normal double; 0 where the
// fraction is 0. The fraction is proportional to the value, but read off a
// subnormal fraction the ratio keeps only the digits that fraction has
// (one part in 2^-1074 / fraction), and the solve that follows rounds on
// its own: a least read exactly lay one unit in the last place short, and
// was refused again. A margin of several times both makes the named value
// one that is taken.
double LeastTaken(double value, double fraction) {
    if (fraction == 0.0) return 0.0;
    constexpr double kSubnormalStep = 4.9406564584124654e-324;  // 2^-1074
    const double margin = std::max(1e-12, 16.0 * (kSubnormalStep / fraction + DBL_EPSILON));
    return value * (DBL_MIN / fraction) * (1.0 + margin);
}

// The sets of names a user gives compositions of their own by (an assay,
// a blend); the switch that lets the feed take them in; and the set of
// names the feed then holds, components and compositions alike.
struct NamedSet {
    const char* set;
    const char* kind;    // with its article
    const char* models;  // the array of sub-models, one per name
};
const NamedSet kNamedSets[] = {{"ASSAYNAMES", "an assay", "ASSAYS"}, {"BLENDNAMES", "a blend", "BLENDS"}};
const char* const kNamedSwitch = "ASSAYBLEND";
const char* const kFeedNames = "FEEDCOMPS";

std::vector<std::string> MembersOf(KZ_ModelType& top, const char* set) {
    const KZ_VarParam* m = Member(top, set);
    return m && m->fv().IsSet() ? m->fv().Members() : std::vector<std::string>{};
}

// The names with `separator` between each two; `none` for no name.
std::string Separated(const std::vector<std::string>& names, const char* separator, const char* none = "") {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : separator) + n;
    return names.empty() ? none : text;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, name.c_str()); });
}

// The user's setting of the member `name` as typed ("--set FEEDCOMPS=A,X");
// empty where the user gave it none.
std::string SettingOf(KZ_ModelType& top, const DriveOptions& options, const char* name) {
    const KZ_VarParam* member = Member(top, name);
    for (const UserSetting& s : options.settings)
        if (member && ResolvePath(top, s.path).member == member) return std::string(s.Option()) + " " + s.Text();
    return {};
}

// The names the user gave assays and blends that the feed leaves out, and
// why; none where the stream has no such sets.
struct LeftOutOfFeed {
    std::vector<std::string> names;
    bool switchedOff = false;  // ASSAYBLEND false: every name is out
};
LeftOutOfFeed OutOfFeed(KZ_ModelType& top) {
    LeftOutOfFeed out;
    const KZ_VarParam* on = Member(top, kNamedSwitch);
    if (!on) return out;
    out.switchedOff = !on->fv().Logical();
    const std::vector<std::string> feed = MembersOf(top, kFeedNames);
    for (const NamedSet& row : kNamedSets)
        for (const std::string& name : MembersOf(top, row.set))
            if (out.switchedOff || !Holds(feed, name)) out.names.push_back(name);
    return out;
}

// "--set ASSAYBLEND=true --set FEEDCOMPS=A,B,C,X": what takes the names
// in. FEEDCOMPS keeps what it holds (the component list, where it is empty,
// as the feed now has them) with the names after it.
std::string TakesIn(KZ_ModelType& top, const DriveOptions& options, const LeftOutOfFeed& out) {
    std::vector<std::string> feed = MembersOf(top, kFeedNames);
    if (feed.empty()) feed = top.ComponentList().fv().Members();
    bool grows = false;
    for (const std::string& name : out.names)
        if (!Holds(feed, name)) {
            feed.push_back(name);
            grows = true;
        }
    const std::string feedText = std::string(kFeedNames) + "=" + Separated(feed, ",");
    const std::string was = SettingOf(top, options, kFeedNames);
    std::string words = out.switchedOff ? std::string("--set ") + kNamedSwitch + "=true" : std::string();
    // FEEDCOMPS never given is no list to keep: the run that takes the
    // names in gives it.
    if (grows || was.empty())
        words += (words.empty() ? "--set " : " --set ") + feedText + (was.empty() ? "" : " in place of " + was);
    else
        words += " (with " + feedText + " as given)";
    return words + (out.names.size() == 1 ? " takes it in" : " takes them in");
}

// Why the feed leaves the names out.
std::string WhyOut(KZ_ModelType& top, const LeftOutOfFeed& out) {
    const std::string names = Joined(out.names, " and ");
    if (out.switchedOff)
        return std::string(kNamedSwitch) + " is false, so the feed is the component list, " + kFeedNames +
               " aside, and leaves " + names + " out";
    return std::string(kFeedNames) + " (" + Separated(MembersOf(top, kFeedNames), ", ", "empty") + ") holds no " +
           names + ", so the feed leaves " + (out.names.size() == 1 ? "it" : "them") + " out";
}

// The fixed array `array` of the assay or blend `key` names (ASSAYS(X).ZN),
// or null where it is not fixed whole at values other than 0.
const KZ_Matrix* FixedOfNamed(KZ_ModelType& top, const NamedSet& row, const std::string& key, const std::string& array) {
    const auto* models = dynamic_cast<const KZ_Matrix*>(top.FindProperty(row.models));
    const auto* named = models ? dynamic_cast<const KZ_ModelType*>(models->FindKey({key})) : nullptr;
    const auto* values = named ? dynamic_cast<const KZ_Matrix*>(named->FindProperty(array.c_str())) : nullptr;
    if (!values) return nullptr;
    const std::vector<const KZ_VarParam*> fixed = FixedElements(*values);
    // All 0 (the model's defaults) is no make-up to share out.
    return std::any_of(fixed.begin(), fixed.end(), [](const KZ_VarParam* v) { return v->Real() != 0.0; }) ? values
                                                                                                        : nullptr;
}

// "; X is an assay of ASSAYNAMES, and the ZN of BLENDS(Z) are over the
// components only ...": for `setting` (BLENDS(Z).ZN(X)=0.6) keyed by the
// name of an assay or a blend, which a composition over the components
// cannot hold. Where the named one's own array of that name is fixed
// whole, the fixes that give the same make-up over the components (0.6 of
// X's ZN added to BLENDS(Z)'s own). Empty where `key` names neither.
std::string OverComponentsOnly(KZ_ModelType& top, const DriveOptions& options, const UserSetting& setting,
                               const std::string& owner, const std::string& array, const std::string& key) {
    const NamedSet* row = nullptr;
    for (const NamedSet& r : kNamedSets)
        if (Holds(MembersOf(top, r.set), key)) row = &r;
    if (!row) return {};
    const std::vector<std::string> components = top.ComponentList().fv().Members();
    const std::string said = "; " + key + " is " + row->kind + " of " + row->set + ", and the " + array + " of " +
                             owner + " are over the components (" + Separated(components, ", ", "none") +
                             ") only: an assay or a blend names components, never another assay or blend";
    const KZ_Matrix* named = FixedOfNamed(top, *row, key, array);
    char* end = nullptr;
    const double share = std::strtod(setting.value.c_str(), &end);
    if (!named || end == setting.value.c_str() || *end != '\0' || !std::isfinite(share))
        return said + "; give " + owner + "." + array + " over them";
    // Each component's own value where the owner has one, plus the share of
    // the named one's.
    std::vector<std::string> typed, paths{setting.path};
    for (const KZ_Matrix::Element& e : named->Elements()) {
        const std::string path = owner + "." + array + "(" + e.key.front() + ")";
        const KZ_VarParam* own = ResolvePath(top, path).member;
        const double value = (own ? own->Real() : 0.0) + share * dynamic_cast<const KZ_VarParam*>(e.object)->Real();
        typed.push_back("--fix '" + path + "=" + TypedReal(value) + "'");
        paths.push_back(path);
    }
    std::vector<std::string> replaced;
    for (const UserSetting& s : options.settings)
        for (const std::string& p : paths)
            if (SettingKey(s.path) == SettingKey(p)) replaced.push_back(std::string(s.Option()) + " " + s.Text());
    return said + "; " + setting.value + " of " + key + ", by its " + array + ", is given over the components by " +
           Separated(typed, " ") + " in place of " + JoinedAll(replaced);
}

// "assay" of "an assay".
std::string Unqualified(const char* kind) {
    const std::string k = kind;
    return k.substr(k.find(' ') + 1);
}

}  // namespace

std::vector<std::string> NamedFeedWarnings(KZ_ModelType& top, const DriveOptions& options) {
    const LeftOutOfFeed out = OutOfFeed(top);
    if (out.names.empty()) return {};
    std::vector<std::string> given;
    for (const NamedSet& row : kNamedSets)
        if (std::string s = SettingOf(top, options, row.set); !s.empty()) given.push_back(std::move(s));
    return {Separated(given, " ") + ": " + WhyOut(top, out) + " (" +
            (out.names.size() == 1 ? "its composition is" : "their compositions are") +
            " solved beside the stream, unused); " + TakesIn(top, options, out)};
}

std::string OutOfFeedHint(KZ_ModelType& top, const DriveOptions& options, const UserSetting& setting) {
    const std::string& path = setting.path;
    const std::size_t open = path.rfind('('), close = path.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    std::string key = path.substr(open + 1, close - open - 1);
    key.erase(0, key.find_first_not_of(" '\""));
    key.erase(key.find_last_not_of(" '\"") + 1);
    // A sub-model's arrays (an assay's or a blend's ZN) are over the
    // components: no FEEDCOMPS takes a name into them.
    if (const std::size_t dot = path.rfind('.', open); dot != std::string::npos)
        return OverComponentsOnly(top, options, setting, path.substr(0, dot), path.substr(dot + 1, open - dot - 1), key);
    LeftOutOfFeed out = OutOfFeed(top);
    if (!Holds(out.names, key)) return {};
    out.names = {key};
    return "; " + key + " is a named composition: " + WhyOut(top, out) + "; " + TakesIn(top, options, out);
}

std::string FeedNamesFault(KZ_ModelType& top, const DriveOptions& options) {
    const std::vector<std::string> components = top.ComponentList().fv().Members();
    std::vector<std::string> named, nothing;
    std::string sets;
    for (const NamedSet& row : kNamedSets) {
        const std::vector<std::string> names = MembersOf(top, row.set);
        named.insert(named.end(), names.begin(), names.end());
        sets += std::string(sets.empty() ? "" : " or ") + row.kind + " of " + row.set + " (" +
                Separated(names, ", ", "empty") + ")";
    }
    for (const std::string& name : MembersOf(top, kFeedNames))
        if (!Holds(components, name) && !Holds(named, name)) nothing.push_back(name);
    if (nothing.empty()) return {};
    const std::string given = SettingOf(top, options, kFeedNames);
    const bool one = nothing.size() == 1;
    const std::string it = one ? "it" : "them";
    std::vector<std::string> names = components;
    names.insert(names.end(), named.begin(), named.end());
    std::vector<std::string> meant;  // "CRUDE for CRUDO", each name near one there is
    for (const std::string& name : nothing)
        if (const std::string near = NearName(name, names); !near.empty())
            meant.push_back(one ? near : near + " for " + name);
    return (given.empty() ? std::string(kFeedNames) : given) + ": " + JoinedAll(nothing, ", ") +
           (one ? " is" : " are") + " neither a component (" + Separated(components, ", ", "none") + ") nor " + sets +
           ", so the feed would hold " + it + " as nothing: name " + it + " in --components, " + kNamedSets[0].set +
           " or " + kNamedSets[1].set + ", or leave " + it + " out" +
           (meant.empty() ? "" : "; did you mean " + JoinedAll(meant) + "?");
}

std::string NameClash(KZ_ModelType& top, const DriveOptions& options) {
    // Each list of names the user gave, as typed, and what it names.
    struct Given {
        std::string typed;
        const char* kind;
        std::vector<std::string> names;
    };
    std::vector<Given> lists;
    if (options.setComponents) lists.push_back({"--components " + Separated(options.components, ","), "a component",
                                                options.components});
    for (const NamedSet& row : kNamedSets)
        for (const UserSetting& s : options.settings)
            if (Member(top, row.set) && !s.fix && SettingKey(s.path) == SettingKey(row.set))
                lists.push_back({std::string(s.Option()) + " " + s.Text(), row.kind, SplitList(s.value)});
    for (std::size_t i = 0; i < lists.size(); ++i)
        for (std::size_t j = i + 1; j < lists.size(); ++j)
            for (const std::string& first : lists[i].names)
                for (const std::string& second : lists[j].names) {
                    if (!SameName(first, second.c_str())) continue;
                    const std::string as = first == second ? "" : " (as " + second + ": letter case aside, one name)";
                    return lists[i].typed + " and " + lists[j].typed + " both name " + first + as + ": a " +
                           "component, an assay and a blend never share a name, or the feed would take one flow " +
                           "of " + first + " twice; give the " + Unqualified(lists[j].kind) + " " + second + " another name";
                }
    return {};
}

std::string FeedUnderflow(KZ_ModelType& top) {
    const FeedTotal* total = TotalOf(top);
    const KZ_VarParam* normalised = Member(top, "TOTFLOWSPEC");
    const KZ_VarParam* fixedTotal = total ? Member(top, total->total) : nullptr;
    if (!fixedTotal || !IsFixed(*fixedTotal) || fixedTotal->Real() == 0.0 || !normalised || !normalised->fv().Logical())
        return {};
    for (const FeedArray& feed : kFeedArrays) {
        const auto* array = dynamic_cast<const KZ_Matrix*>(top.FindProperty(feed.array));
        if (!feed.flows || !array || !OptionIs(top, "COMPBASIS", feed.basis)) continue;
        const KZ_VarParam* least = nullptr;
        for (const KZ_VarParam* e : FixedElements(*array))
            if (e->Real() != 0.0 && (!least || std::fabs(e->Real()) < std::fabs(least->Real()))) least = e;
        const double flow = least ? std::fabs(least->Real()) : 0.0;
        if (!least || flow * std::fabs(fixedTotal->Real()) >= DBL_MIN) continue;
        double smallest = DBL_MIN / flow;
        if (smallest * flow < DBL_MIN) smallest = std::nextafter(smallest, INFINITY);
        return std::string(total->total) + " = " + WithUnit(fixedTotal->Real(), *fixedTotal) + " is too small for " +
               least->FullName() + " = " + WithUnit(least->Real(), *least) + ": the stream takes its flows' ratios " +
               "to the total through products of a flow and the total, which below the smallest normal double " +
               "(2.2250738585072014e-308) lose their digits; with these " + feed.array +
               " the smallest total taken is " + WithUnit(smallest, *fixedTotal);
    }
    return {};
}

namespace {

// Component `at`'s weight on the basis of `fractions` (1 for moles); NaN
// where the model holds none above 0.
double WeightOf(KZ_ModelType& top, const std::string& fractions, const std::string& at) {
    for (const FractionBasis& b : kFractionBases) {
        if (fractions != b.fractions) continue;
        if (!b.weight) return 1.0;
        const auto* w = dynamic_cast<const KZ_VarParam*>(ResolvePath(top, b.weight + at).member);
        return w && w->Real() > 0.0 ? w->Real() : NAN;
    }
    return NAN;
}

// Component `at`'s weight on the basis of `fractions` where it is 0 (a
// standard liquid volume of 0 gives every flow of it a standard-volume
// fraction of 0); null where it is not, or on the mole basis.
const KZ_VarParam* ZeroWeight(KZ_ModelType& top, const std::string& fractions, const std::string& at) {
    for (const FractionBasis& b : kFractionBases) {
        if (fractions != b.fractions || !b.weight) continue;
        const auto* w = dynamic_cast<const KZ_VarParam*>(ResolvePath(top, b.weight + at).member);
        return w && w->Real() == 0.0 ? w : nullptr;
    }
    return nullptr;
}

// The natural logarithm of the fraction `fractions` of element `i` of the
// feed's `elements` asks for, from the values given alone (normalised on
// their own basis, moved to that of `fractions` by the components'
// weights); NaN where a weight is not known (an assay's name). In
// logarithms: a value of 1e-300 beside values of hundreds asks for a
// fraction no double holds.
double AskedFraction(KZ_ModelType& top, const FeedArray& feed, const std::vector<const KZ_VarParam*>& elements,
                     std::size_t i, const std::string& fractions) {
    double sum = 0.0, ratio = NAN;
    for (std::size_t j = 0; j < elements.size(); ++j) {
        const std::string name = elements[j]->FullName();
        const std::string at = name.substr(std::min(name.find('('), name.size()));
        if (at.empty()) return NAN;
        const double weights = WeightOf(top, fractions, at) / WeightOf(top, feed.fractions, at);
        if (!std::isfinite(weights)) return NAN;
        sum += std::fabs(elements[j]->Real()) * weights;
        if (j == i) ratio = weights;
    }
    return std::log(std::fabs(elements[i]->Real())) + std::log(ratio) - std::log(sum);
}

}  // namespace

FractionUnderflow FeedFractionUnderflow(KZ_ModelType& top) {
    for (const FeedArray& feed : kFeedArrays) {
        const auto* array = dynamic_cast<const KZ_Matrix*>(top.FindProperty(feed.array));
        if (!array || !OptionIs(top, "COMPBASIS", feed.basis)) continue;
        const std::vector<const KZ_VarParam*> elements = FixedElements(*array);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const KZ_VarParam* e = elements[i];
            const std::string name = e->FullName();
            const std::size_t open = name.find('(');
            if (e->Real() == 0.0 || open == std::string::npos) continue;
            // The stream's fraction of this component furthest below the
            // smallest normal double, and its basis.
            const KZ_VarParam* worst = nullptr;
            const char* fractions = nullptr;
            for (const FractionBasis& b : kFractionBases) {
                const auto* f = dynamic_cast<const KZ_VarParam*>(ResolvePath(top, b.fractions + name.substr(open)).member);
                if (f && std::fabs(f->Real()) < DBL_MIN && (!worst || std::fabs(f->Real()) < std::fabs(worst->Real()))) {
                    worst = f;
                    fractions = b.fractions;
                }
            }
            if (!worst) continue;
            const std::string below = ", below the smallest normal double (2.2250738585072014e-308)";
            // The flow given is no cause where its weight on that basis is 0.
            if (const KZ_VarParam* weight = ZeroWeight(top, fractions, name.substr(open)))
                return {weight->FullName() + " = " + WithUnit(weight->Real(), *weight) + " gives " +
                            worst->FullName() + " = " + WithUnit(worst->Real(), *worst) + " for " + name + " = " +
                            WithUnit(e->Real(), *e) + below + ": that fraction weighs the component's flow by " +
                            weight->FullName() + "; give " + weight->FullName() + " a value above 0, or " + name +
                            " as 0",
                        true};
            // A fraction the values given put well within the normal range
            // is one the solve left below it: no value given that small.
            if (const double asked = AskedFraction(top, feed, elements, i, fractions);
                asked >= std::log(2.0 * DBL_MIN))
                return {name + " = " + WithUnit(e->Real(), *e) + " asks for " + worst->FullName() + " = " +
                            WithUnit(std::exp(asked), *worst) + ", and the solve left it at " +
                            WithUnit(worst->Real(), *worst) + below + ": the balances that place it do not hold there",
                        false};
            const double least = LeastTaken(std::fabs(e->Real()), std::fabs(worst->Real()));
            return {name + " = " + WithUnit(e->Real(), *e) + " gives " + worst->FullName() + " = " +
                        WithUnit(worst->Real(), *worst) + below + ", where its digits run out: it is refused as a " +
                        "value given that small is; give " + name + " as 0" +
                        (least > 0.0 ? " or of magnitude at least " + WithUnit(least, *e) : std::string()),
                    true};
        }
    }
    return {};
}

std::vector<std::string> FeedWarnings(KZ_ModelType& top, const DriveOptions& options) {
    std::vector<std::string> out;
    const FeedTotal* total = TotalOf(top);
    for (const FeedArray& feed : kFeedArrays) {
        const auto* array = dynamic_cast<const KZ_Matrix*>(top.FindProperty(feed.array));
        if (!total || !OptionIs(top, "COMPBASIS", feed.basis) || !array || !UserGave(top, options, nullptr, feed.array))
            continue;
        const std::vector<const KZ_VarParam*> elements = FixedElements(*array);
        if (elements.empty()) continue;
        const KZ_VarParam* fixedTotal = Member(top, total->total);
        const std::string name = feed.array, totalName = total->total;
        double sum = 0.0;
        for (const KZ_VarParam* e : elements) sum += e->Real();
        const KZ_VarParam* normalised = Member(top, "TOTFLOWSPEC");
        const bool ratios = feed.flows && normalised && normalised->fv().Logical();
        if (std::all_of(elements.begin(), elements.end(), [](const KZ_VarParam* e) { return e->Real() == 0.0; })) {
            // With TOTFLOWSPEC false the total is the flows' sum: a fixed total would be one too many.
            out.push_back("the fixed " + name + " are all 0, which gives the stream no composition (their ratios " +
                          (feed.flows ? "" : "and their sum ") + "are 0/0); an empty stream is a total of 0 with a " +
                          "composition: --fix " + totalName + "=0 with the " + name + " at the components' " +
                          (feed.flows ? "ratios" : "fractions") +
                          (feed.flows && !ratios ? ", and TOTFLOWSPEC true (without --set TOTFLOWSPEC=false)" : ""));
            continue;
        }
        if (!ratios || !fixedTotal || !IsFixed(*fixedTotal) ||
            UserGave(top, options, fixedTotal, nullptr))
            continue;
        out.push_back("the fixed " + name + " are ratios (TOTFLOWSPEC is true), and no total is given: the stream " +
                      "takes " + totalName + " = " + WithUnit(fixedTotal->Real(), *fixedTotal) +
                      ", its default; --fix " + totalName + "=... to choose the total, or --set TOTFLOWSPEC=false " +
                      "to take their sum (" + WithUnit(sum, *elements.front()) + SumHolds(top, options, elements) + ")");
    }
    return out;
}

}  // namespace driver
