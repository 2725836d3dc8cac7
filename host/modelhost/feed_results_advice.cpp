// The feed given in the members the stream computes from it (F, FCN(i),
// ZN(i)) where the model fixes the feed's own: the values carried to the
// feed's own on the basis they were given in.
#include "host/modelhost/fix_advice_parts.h"

#include <algorithm>
#include <cmath>
#include "host/drive/expression.h"
#include "host/ruvuvu/containers.h"

namespace driver::fixes {

// The user's fixes of a computed feed member on one basis option.
struct FeedGiven {
    const FeedMember* row = nullptr;
    std::vector<const UserFix*> fixes;
    bool mixed = false;  // fixes of two rows of the option: no one feed
};

// The value a fix gives, by --fix or as its value when fixed by --set.
std::string FixedValue(const UserFix& f) { return f.setting->fix ? f.setting->value : TypedReal(f.member->Real()); }

// The options to type for the feed's own member of `row` given `values`
// ("--set COMPBASIS=Mole-Frac --fix 'ZR(A)=0.2'"): the option set where
// the road's value is another.
void TypeFeed(KZ_ModelType& top, const FeedMember& row, const std::vector<std::pair<std::string, std::string>>& values,
              std::vector<std::string>& typed, std::vector<std::string>& options) {
    const std::optional<OptionValues> now = ValuesOf(top, row.option);
    if (now && !SameText(now->current, row.basis)) {
        typed.push_back("--set " + std::string(row.option) + "=" + row.basis);
        options.push_back(row.option);
    }
    for (const auto& [key, value] : values) typed.push_back("--fix " + Typed(row.own + key + "=" + value));
}

// The feed's own members on `option`'s basis that the model fixes ("FR").
std::vector<std::string> OwnFixedByModel(const Road& here, const std::string& option) {
    std::vector<std::string> own;
    for (const std::string& n : here.modelFixed)
        if (std::any_of(std::begin(kFeedMembers), std::end(kFeedMembers),
                        [&](const FeedMember& m) { return option == m.option && BaseName(n) == m.own; }))
            own.push_back(n);
    std::sort(own.begin(), own.end(), NaturalLess);
    return own;
}

// One way to give the stream its feed: the values typed for the feed's own
// member of each row (the total's key "", a component's "(A)"), the user's
// settings it replaces, and what it keeps where there are two ways.
struct FeedWay {
    std::string keeps;
    std::vector<std::pair<const FeedMember*, std::vector<std::pair<std::string, std::string>>>> parts;
    std::vector<std::string> paths;
};

const FeedMember* RowComputing(const std::string& computed) {
    for (const FeedMember& row : kFeedMembers)
        if (computed == row.computed) return &row;
    return nullptr;
}

// A user's total flow, given in F (or FM ...) or in the feed's own FR on
// the road's basis, and its row.
struct TotalGiven {
    const UserFix* fix = nullptr;
    const FeedMember* row = nullptr;
};

std::optional<TotalGiven> UserTotal(KZ_ModelType& top, const std::vector<UserFix>& fixes) {
    const std::optional<OptionValues> basis = ValuesOf(top, "FLOWBASIS");
    std::optional<TotalGiven> total;
    for (const UserFix& f : fixes)
        for (const FeedMember& row : kFeedMembers) {
            const std::string base = BaseName(f.name);
            const bool own = base == row.own && basis && SameText(basis->current, row.basis);
            if (std::string(row.option) != "FLOWBASIS" || (base != row.computed && !own)) continue;
            if (total) return TotalGiven{};  // two totals: no one total to set the flows against
            total = TotalGiven{&f, &row};
        }
    return total;
}

bool FlowsAreRatios(KZ_ModelType& top) {
    const auto* normalised = dynamic_cast<const KZ_VarParam*>(top.FindProperty("TOTFLOWSPEC"));
    return normalised && normalised->fv().Logical();
}

// Component flows given in the computed members (FCN(i)) while the feed's
// own flows are ratios of its total, made whole for every component: one
// not given takes its share of what is left of a total given on the flows'
// basis, or else its default.
struct Flows {
    const FeedMember* row = nullptr;
    std::vector<std::string> keys;  // every component's "(A)", in the array's order
    std::vector<double> values;
    std::vector<std::string> texts;  // as typed: the user's own text where given
    std::vector<std::string> others;  // the feed's own not given, at their defaults ("FCR(C) = 10.0")
    std::vector<double> atDefaults;  // the values with the others at their defaults
    std::string unit;
    bool restOfTotal = false;  // the others share what is left of the total
    double given = 0.0, sum = 0.0;
};

std::optional<Flows> FlowsOf(KZ_ModelType& top, const FeedGiven& g, std::optional<double> whole) {
    const auto* array = dynamic_cast<const KZ_Matrix*>(top.FindProperty(g.row->own));
    if (!array) return std::nullopt;
    Flows flows;
    flows.row = g.row;
    double defaults = 0.0;
    std::vector<std::size_t> others;
    for (const KZ_Matrix::Element& e : array->Elements()) {
        const auto* own = dynamic_cast<const KZ_VarParam*>(e.object);
        if (!own) return std::nullopt;
        const std::string key = own->FullName().substr(std::string(g.row->own).size());
        const auto user = std::find_if(g.fixes.begin(), g.fixes.end(), [&](const UserFix* f) {
            return f->name == g.row->computed + key;
        });
        flows.keys.push_back(key);
        flows.values.push_back(user != g.fixes.end() ? (*user)->member->Real() : own->Real());
        flows.texts.push_back(user != g.fixes.end() ? FixedValue(**user) : TypedReal(own->Real()));
        if (user != g.fixes.end()) {
            flows.given += flows.values.back();
            flows.unit = (*user)->member->Unit();
            continue;
        }
        others.push_back(flows.values.size() - 1);
        flows.others.push_back(own->FullName() + " = " + RoundedReal(own->Real(), 6));
        defaults += own->Real();
    }
    flows.atDefaults = flows.values;
    const double left = whole ? *whole - flows.given : -1.0;
    flows.restOfTotal = !others.empty() && left >= -1e-9 * std::fabs(flows.given);
    for (std::size_t i : others) {
        if (!flows.restOfTotal) continue;
        const double share = std::max(left, 0.0) * (defaults > 0.0 ? flows.values[i] / defaults : 1.0 / others.size());
        flows.values[i] = share;
        flows.texts[i] = TypedReal(share);
    }
    for (double v : flows.values) flows.sum += v;
    return flows;
}

bool Agree(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

std::string Amount(double value, const std::string& unit) {
    return RoundedReal(value, 6) + (unit.empty() ? "" : " " + unit);
}

// The flows' values `scale` times theirs, as told: "FCN(A) = 24.0, FCN(B) =
// 36.0 and FCN(C) = 60.0 kmol/hr".
std::string FlowValues(const Flows& flows, double scale) {
    std::vector<std::string> told;
    for (std::size_t i = 0; i < flows.keys.size(); ++i)
        told.push_back(flows.row->computed + flows.keys[i] + " = " + RoundedReal(flows.values[i] * scale, 6));
    return JoinedAll(told) + (flows.unit.empty() ? "" : " " + flows.unit);
}

// What the members not given take (`noun`s: "flow"): their defaults, what
// the values would come out at those, and where a `whole` (the total, or
// 1 for fractions) is given, what is left of it in their place.
std::string OthersSaid(const Flows& flows, std::optional<double> whole, const std::string& wholeName,
                       const std::string& noun) {
    if (flows.others.empty()) return {};
    const bool single = flows.others.size() == 1;
    const std::string count = single ? "one component" : std::to_string(flows.others.size()) + " components";
    const std::string ofWhat = noun == "flow" ? "its total (TOTFLOWSPEC is true)" : "their sum";
    std::string said = "no " + noun + " is given for " + count + ", and the feed's own " + noun + "s are ratios of " +
                       ofWhat + ": at " + (single ? "its default (" : "their defaults (") + Joined(flows.others) + ")";
    if (!flows.restOfTotal) return said;
    double atDefaults = 0.0;
    for (double v : flows.atDefaults) atDefaults += v;
    Flows shown = flows;
    shown.values = flows.atDefaults;
    return said + " the " + noun + "s would come out " +
           FlowValues(shown, atDefaults != 0.0 ? *whole / atDefaults : 0.0) + "; given the rest of " + wholeName +
           " (" + Amount(*whole - flows.given, flows.unit) + (single ? ")" : ", shared as their defaults are)") +
           " instead, the values given are kept";
}

// The ways to give component flows, and the total they are ratios of, to
// the feed's own so that the values given come out as given: where the
// total given and the flows disagree (or are on other bases), one way that
// keeps the flows and one that keeps the total, each said; `said` tells
// what the stream would make of the flows alone.
std::vector<FeedWay> FlowWays(const Flows& flows, const std::optional<TotalGiven>& total, const FeedMember& totalRow,
                              const std::vector<std::string>& flowPaths, std::string& said) {
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t i = 0; i < flows.keys.size(); ++i) values.emplace_back(flows.keys[i], flows.texts[i]);
    const auto way = [&](std::string keeps, const FeedMember& row, const std::string& value) {
        FeedWay w{std::move(keeps), {{&row, {{"", value}}}, {flows.row, values}}, flowPaths};
        if (total) w.paths.push_back(total->fix->setting->path);
        return w;
    };
    const std::string sum = TypedReal(flows.sum);
    said = OthersSaid(flows, total && total->row == &totalRow ? std::optional(total->fix->member->Real()) : std::nullopt,
                      totalRow.computed, "flow");
    if (!flows.others.empty() && !total) said += " and with their sum as the total, the values given are kept";
    if (!total) return {way("", totalRow, sum)};
    const double given = total->fix->member->Real();
    const std::string totalText = FixedValue(*total->fix), totalName = total->fix->name;
    const bool sameBasis = total->row == &totalRow;
    if (sameBasis && Agree(flows.sum, given)) return {way("", totalRow, totalText)};
    const std::string lead = sameBasis ? "the flows sum to " + Amount(flows.sum, flows.unit) + ", not " + totalName +
                                             " = " + Amount(given, total->fix->member->Unit())
                                       : totalName + " = " + Amount(given, total->fix->member->Unit()) +
                                             " is on another basis than the flows (" + total->row->option + "=" +
                                             total->row->basis + ", " + flows.row->option + "=" + flows.row->basis +
                                             ")";
    said += std::string(said.empty() ? "" : "; ") + lead + ", and the feed's own flows are ratios of its total " +
            "(TOTFLOWSPEC is true): the flows and the total cannot both hold";
    const std::string scaled =
        sameBasis && flows.sum != 0.0 ? "the flows scaled to " + FlowValues(flows, given / flows.sum)
                                      : "the flows' ratios kept";
    return {way("keep the flows given (" + std::string(totalRow.computed) + " = " + Amount(flows.sum, flows.unit) + ")",
                totalRow, sum),
            way("keep " + totalName + " = " + Amount(given, total->fix->member->Unit()) + ", " + scaled, *total->row,
                totalText)};
}

// Fractions given in the computed members (ZN(i)) for the feed's own,
// which the stream divides by their sum: those not given take what is left
// of 1, and a sum other than 1 is said with what the fractions come to.
void FractionsMadeWhole(KZ_ModelType& top, const FeedGiven& g, FeedWay& way, std::string& said) {
    const std::optional<Flows> fractions = FlowsOf(top, g, 1.0);
    if (!fractions) return;
    said = OthersSaid(*fractions, 1.0, "1", "fraction");
    if (!Agree(fractions->sum, 1.0) && fractions->sum != 0.0)
        said += std::string(said.empty() ? "" : "; ") + "the fractions sum to " + RoundedReal(fractions->sum, 6) +
                ", not 1: the stream divides each by that sum, to " + FlowValues(*fractions, 1.0 / fractions->sum);
    for (auto& [row, values] : way.parts) {
        if (row != g.row) continue;
        values.clear();
        for (std::size_t i = 0; i < fractions->keys.size(); ++i)
            values.emplace_back(fractions->keys[i], fractions->texts[i]);
    }
}

// A way as typed, with the user's settings it replaces.
std::string WayTyped(KZ_ModelType& top, const DriveOptions& options, const FeedWay& way) {
    std::vector<std::string> typed, paths = way.paths;
    for (const auto& [row, values] : way.parts) TypeFeed(top, *row, values, typed, paths);
    std::string line;
    for (const std::string& t : typed) line += (line.empty() ? "" : " ") + t;
    return line + " in place of " + JoinedAll(GivenAnew(options, paths));
}

// Values fixed in the members the stream computes from its feed (F,
// FCN(i)) where the model fixes the feed's own on that basis at its
// default: dropping them would solve that default, so the advice is to
// give them to the feed's own, on the basis they were given in. Component
// flows are ratios of the total: given without one, their sum is the
// total; given for some components, the others are said and given their
// values; given against a total they do not sum to, the two ways to keep
// one or the other are said.
void FeedInResults(KZ_ModelType& top, const std::vector<UserFix>& fixes, const DriveOptions& options,
                   const Road& here, FixAdvice& advice) {
    std::map<std::string, FeedGiven, std::less<>> given;  // by option
    std::set<std::string> ownGiven;          // options whose feed's own the user fixed
    for (const UserFix& f : fixes)
        for (const FeedMember& row : kFeedMembers) {
            const std::string base = BaseName(f.name);
            if (base == row.own) ownGiven.insert(row.option);
            if (base != row.computed || !here.inEquation.count(f.name)) continue;
            FeedGiven& g = given[row.option];
            g.mixed = g.mixed || (g.row && g.row != &row);
            g.row = &row;
            g.fixes.push_back(&f);
        }
    std::set<std::string, std::less<>> advised;
    for (const char* option : {"FLOWBASIS", "COMPBASIS"})
        if (const auto it = given.find(option); it != given.end() && !it->second.mixed && !ownGiven.count(option) &&
                                                !OwnFixedByModel(here, option).empty())
            advised.insert(option);
    if (advised.empty()) return;
    std::vector<std::string> names, owns, givenTexts, flowPaths;
    FeedWay asGiven;
    for (const char* option : {"FLOWBASIS", "COMPBASIS"}) {
        if (!advised.count(option)) continue;
        const FeedGiven& g = given.find(option)->second;
        std::vector<std::pair<std::string, std::string>> values;
        for (const UserFix* f : g.fixes) {
            values.emplace_back(f->name.substr(BaseName(f->name).size()), FixedValue(*f));
            names.push_back(f->name);
            asGiven.paths.push_back(f->setting->path);
            givenTexts.push_back(std::string(f->setting->Option()) + " " + f->setting->Text());
            if (std::string(option) == "COMPBASIS") flowPaths.push_back(f->setting->path);
        }
        asGiven.parts.emplace_back(g.row, values);
        const std::vector<std::string> own = OwnFixedByModel(here, option);
        owns.insert(owns.end(), own.begin(), own.end());
    }
    // Component flows with the total they are ratios of, where the user
    // gave it once or the model fixes it.
    std::vector<FeedWay> ways{asGiven};
    std::string said;
    const std::optional<TotalGiven> total = UserTotal(top, fixes);
    const FeedMember* totalRow = advised.count("COMPBASIS") && given.find("COMPBASIS")->second.row->total
                                     ? RowComputing(given.find("COMPBASIS")->second.row->total)
                                     : nullptr;
    const bool totalKnown = total ? total->fix != nullptr
                                  : !ownGiven.count("FLOWBASIS") && !OwnFixedByModel(here, "FLOWBASIS").empty();
    const FeedGiven* parts = advised.count("COMPBASIS") ? &given.find("COMPBASIS")->second : nullptr;
    if (totalRow && totalKnown && FlowsAreRatios(top)) {
        const bool onBasis = total && total->row == totalRow;
        if (const std::optional<Flows> flows =
                FlowsOf(top, *parts, onBasis ? std::optional(total->fix->member->Real()) : std::nullopt))
            ways = FlowWays(*flows, total, *totalRow, flowPaths, said);
    } else if (parts && !parts->row->total) {
        FractionsMadeWhole(top, *parts, asGiven, said);
        ways = {asGiven};
    }
    const bool one = names.size() == 1;
    const std::string lead = Joined(givenTexts, ", ") + ": " + Joined(names) + (one ? " is" : " are");
    std::string works = said.empty() ? "" : said + "; ";
    if (ways.size() == 1)
        works += "give the feed's own " + std::string(one ? "that value" : "those values") + ": " +
                 WayTyped(top, options, ways.front());
    for (std::size_t i = 0; ways.size() > 1 && i < ways.size(); ++i)
        works += std::string(i == 0 ? "" : "; or ") + "to " + ways[i].keeps + ": " + WayTyped(top, options, ways[i]);
    advice.warnings.push_back(lead + " computed from the stream's feed, which the model fixes at its default (" +
                              Joined(owns) + "): dropping " + (one ? "it" : "them") + " would solve that default; " +
                              works);
    if (advice.failureLead.empty())
        advice.failureLead = Joined(names) + (one ? " is" : " are") + " computed from the feed (warned above): " + works;
}

}  // namespace driver::fixes
