#include "host/modelhost/fix_advice.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "host/drive/expression.h"
#include "host/modelhost/advice.h"
#include "host/modelhost/composition_advice.h"
#include "host/modelhost/feed_advice.h"
#include "host/modelhost/probe.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/procedure.h"
#include "host/ruvuvu/record.h"
#include "host/solver/bound_slack.h"
#include "host/solver/structure.h"
#include "host/solver/system.h"

namespace driver {
namespace {

using solver::BoundSlack;

// The options that choose the basis on which a stream takes its feed, and
// its phases: each value of their valid lists gives another road, with
// other fixed values and other equations.
const char* const kRoadOptions[] = {"FLOWBASIS", "COMPBASIS", "FEEDSPEC", "VALIDPHASES"};

// A value the model computes, and the option whose values make the model
// fix other variables that may give it (the stream's VF: VFR, VFMR); the
// first gives it only where an equation sets the two equal.
struct ResultGivenBy {
    const char* result;
    const char* option;
    std::vector<const char*> targets;
};
const ResultGivenBy kResultsGivenBy[] = {{"VF", "FEEDSPEC", {"VFR", "VFMR"}}};

// The members the stream computes from its feed, each with the feed's own
// member that gives it on the basis of the option that makes that member
// the feed (COMPBASIS=Mole-Flow makes FCR(i) the feed, and FCN(i) follows):
// a value fixed in the one while the model fixes the other at its default
// is the user's feed given in the wrong place. A component flow names the
// computed total its flows sum to.
struct FeedMember {
    const char* computed;
    const char* own;
    const char* option;
    const char* basis;
    const char* total = nullptr;
};
const FeedMember kFeedMembers[] = {
    {"F", "FR", "FLOWBASIS", "Mole"},
    {"FM", "FMR", "FLOWBASIS", "Mass"},
    {"FV", "FVR", "FLOWBASIS", "Volume"},
    {"FVLSTD", "FVLSTDR", "FLOWBASIS", "StdVol"},
    {"FCN", "FCR", "COMPBASIS", "Mole-Flow", "F"},
    {"FMCN", "FMCR", "COMPBASIS", "Mass-Flow", "FM"},
    {"FVLSTDCN", "FVLSTDCR", "COMPBASIS", "StdVol-Flow", "FVLSTD"},
    {"ZN", "ZR", "COMPBASIS", "Mole-Frac"},
    {"ZMN", "ZMR", "COMPBASIS", "Mass-Frac"},
    {"ZVLSTDN", "ZVLSTDR", "COMPBASIS", "StdVol-Frac"},
};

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

// Common units a value may have been given in instead of its variable's:
// read in `other`, the value is value / scale + offset in `unit`.
struct OtherUnit {
    const char* unit;
    const char* other;
    double scale, offset;
};
const OtherUnit kOtherUnits[] = {{"bar", "Pa", 1e5, 0.0}, {"bar", "kPa", 100.0, 0.0}, {"C", "K", 1.0, -273.15}};

// An option's value as a user gives it: a blank one quoted.
std::string ValueText(const std::string& value) {
    return value.find_first_not_of(' ') == std::string::npos ? "'" + value + "'" : value;
}

// A user's --fix, or --set NAME.SPEC=FIXED, on a real variable.
struct UserFix {
    const UserSetting* setting;
    const KZ_VarParam* member;
    std::string name;  // the member's full name
};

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

// Each member variable of a model object and each variable element of its
// arrays.
template <class Visit>
void ForEachVariable(const KZ_ModelType& model, Visit&& visit) {
    const auto one = [&](const KZ_Containable* c) {
        if (const auto* v = dynamic_cast<const KZ_Variable*>(c)) visit(*v);
    };
    for (const KZ_Containable* m : model.Members()) {
        one(m);
        if (const auto* array = dynamic_cast<const KZ_Matrix*>(m))
            for (const KZ_Matrix::Element& e : array->Elements()) one(e.object);
    }
}

// An option of the top object with a valid list: its value now and the
// values it may take.
struct OptionValues {
    std::string current;
    std::vector<std::string> valid;
};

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

// The roads of other option values, each driven once and only when asked,
// and the road they are compared with.
//
// The drives are bounded by the variables they read, which their time and
// memory follow and which, unlike a clock, give every run the same words:
// together they may read a share of the run's own drive's, and at least a
// floor, some forty drives of the stream over four components. A drive
// that would go beyond (judged by the last one, or by the run's own drive
// before the first over an uncut list) is not made: that road was not
// checked.
constexpr double kDrivesShare = 0.25;
constexpr std::size_t kDrivesFloor = 10000;

// A road offered is solved before it is offered only over a run whose own
// drive read at most this many variables (the stream over a handful of
// components), and at most this many times a run: each trial is a drive
// and a solve of the run's size, so together they cost a few of the run's
// own, and a long component list none. A road not solved is offered told
// as not tried, and why.
constexpr std::size_t kTrialVariables = 1500;
constexpr int kMostTrials = 8;
// The ways to square one road tried, in order, before it is told as
// squaring the count only: the stream's T, then its P.
constexpr std::size_t kWaysTried = 2;

class Roads {
public:
    // `advised`: the paths of the fixes advised on.
    Roads(KZ_ModelType& top, const DriveOptions& options, const std::vector<std::string>& advised, const Road& here,
          const Redrive& redrive, const TrialSolve& trial)
        : m_top(top), m_options(options), m_probe(options, advised, ObjectKeys(top)), m_here(here), m_redrive(redrive),
          m_trial(trial), m_trials(kMostTrials),
          m_budget(std::max(kDrivesFloor,
                            static_cast<std::size_t>(kDrivesShare * static_cast<double>(here.variables)))),
          m_next(m_probe.Cut() ? 0 : here.variables) {}

    // The run's own road, judged by the names of the roads driven.
    const Road& Here() const { return m_here; }
    std::string Stand(const std::string& name) const { return m_probe.Stand(name); }

    // Nothing when that road's drive fails, or when over a cut component
    // list the run's own options fail or leave out a setting the run took:
    // then the cut list does not stand for the run's.
    const std::optional<Road>& With(const std::string& option, const std::string& value, bool withFixes) {
        static const std::optional<Road> none;
        if (!ProbeHolds()) return none;
        const auto key = std::make_tuple(option, value, withFixes);
        auto it = m_driven.find(key);
        if (it == m_driven.end()) {
            std::optional<Road> road = Driven(m_probe.Of(WithValue(m_top, m_options, option, value, withFixes)));
            if (road) road->leftOut = m_probe.LeftOut(road->leftOut, m_options);
            it = m_driven.emplace(key, std::move(road)).first;
        }
        return it->second;
    }

    // Whether the run `followed` (over the user's whole component list)
    // converges; nothing where it is not tried (no trial is given, the run
    // is too large, the trials are spent, or the trial's drive fails),
    // Untried() then saying why.
    std::optional<bool> Solves(const DriveOptions& followed) {
        if (!m_trial) return Untried("not tried: no solve was asked for");
        // A run tried before has its verdict: fixes told alike share it,
        // whatever the trials left.
        const std::string key = RunKey(followed);
        if (const auto tried = m_verdicts.find(key); tried != m_verdicts.end()) return tried->second;
        if (m_here.variables > kTrialVariables)
            return Untried("not tried at this size: a road is solved before it is offered only up to " +
                           std::to_string(kTrialVariables) + " variables, and this run has " +
                           std::to_string(m_here.variables));
        if (m_trials <= 0) return Untried("not tried: the run's " + std::to_string(kMostTrials) +
                                          " trial solves were spent");
        --m_trials;
        const std::optional<bool> solves = m_trial(followed);
        if (!solves) return Untried("not tried: its drive failed");
        m_verdicts.emplace(key, *solves);
        return solves;
    }
    // Why the last run asked of Solves() was not tried.
    const std::string& Untried() const { return m_untried; }

    KZ_ModelType& Top() const { return m_top; }
    const DriveOptions& Options() const { return m_options; }

private:
    // What sets one run apart from another: its settings, in order.
    static std::string RunKey(const DriveOptions& run) {
        std::string key;
        for (const UserSetting& s : run.settings) key += std::string(s.Option()) + " " + s.Text() + '\n';
        return key;
    }

    std::optional<bool> Untried(std::string why) {
        m_untried = std::move(why);
        return std::nullopt;
    }

    bool ProbeHolds() {
        if (!m_probe.Cut()) return true;
        if (!m_probeHolds) {
            const std::optional<Road> probed = Driven(m_probe.Of(m_options));
            m_probeHolds = probed && probed->leftOut.empty();
        }
        return *m_probeHolds;
    }

    // Nothing when the drive would go beyond what the drives may read.
    std::optional<Road> Driven(const DriveOptions& options) {
        if (m_spent + m_next > m_budget) return std::nullopt;
        std::optional<Road> road = m_redrive(options);
        if (road) m_next = road->variables;
        m_spent += m_next;
        return road;
    }

    KZ_ModelType& m_top;
    const DriveOptions& m_options;
    const ComponentProbe m_probe;
    const Road& m_here;
    const Redrive& m_redrive;
    const TrialSolve& m_trial;
    int m_trials;
    const std::size_t m_budget;
    std::size_t m_next, m_spent = 0;  // variables: the next drive's, as judged, and all the drives' so far
    std::optional<bool> m_probeHolds;
    std::string m_untried;
    std::map<std::tuple<std::string, std::string, bool>, std::optional<Road>> m_driven;
    std::map<std::string, bool> m_verdicts;  // by RunKey: each run tried
};

// The variables fixed on the run's road that an equation holds, and that
// `there` fixes in none: what a value `there` holds takes the place of (FR,
// where FLOWBASIS=Mass holds FMR). A member `there` lacks takes no place.
std::vector<std::string> InPlace(const Roads& roads, const Road& there) {
    std::vector<std::string> names;
    for (const std::string& n : roads.Here().fixed) {
        const std::string stand = roads.Stand(n);
        if (roads.Here().inEquation.count(n) && there.fixed.count(stand) && !there.inEquation.count(stand))
            names.push_back(n);
    }
    return names;
}

// A way to square a road's system: the user's fix it drops, the variable
// whose SPEC it frees, and the words for both ("without --fix T=80", "with
// --set T.SPEC=FREE in place of --fix T=80", "with --set T.SPEC=FREE").
struct Squared {
    std::string words;  // empty where the road is square as it is
    const UserSetting* dropped = nullptr;
    std::string freed;
    std::optional<bool> converges;  // its trial solve's verdict, where tried
    std::string untried;            // why not, where not tried
    // The words with why the road was not tried, where it was not.
    std::string Caveat() const {
        return untried.empty() ? words : words.empty() ? untried : words + "; " + untried;
    }
};

// The stream's own state, freed first where a road needs a fix freed: a
// phase fraction the user fixes takes the place of its temperature, else
// of its pressure, never of the feed the user gave.
const char* const kStateFirst[] = {"T", "P"};

std::size_t StateRank(const std::string& name) {
    const auto at = std::find_if(std::begin(kStateFirst), std::end(kStateFirst),
                                 [&](const char* n) { return name == n; });
    return static_cast<std::size_t>(at - std::begin(kStateFirst));
}

bool IsState(const std::string& name) { return StateRank(name) < std::size(kStateFirst); }

// The ways to square the road's system, one equation too many, each freeing
// one fixed value its over-determined equations hold: the stream's state
// the model holds at its default first (what the user never gave), then
// the user's fixes held here, the stream's state first and none of the
// feed's values, then the top object's other own fixes.
std::vector<Squared> WaysToSquare(const Road& road, const std::string& option, const std::string& value,
                                  const std::vector<UserFix>& fixes, Roads& roads, const UserSetting* kept) {
    const std::vector<std::string>& freeing = road.structure->freeing;
    const auto frees = [&](const std::string& n) { return std::find(freeing.begin(), freeing.end(), n) != freeing.end(); };
    std::set<std::string> userFixed;
    std::vector<const UserFix*> users;
    for (const UserFix& f : fixes) {
        const std::string stand = roads.Stand(f.name);
        userFixed.insert(stand);
        if (roads.Here().inEquation.count(f.name) && frees(stand) && !IsFeedValue(f.name) && f.setting != kept)
            users.push_back(&f);
    }
    std::stable_sort(users.begin(), users.end(),
                     [](const UserFix* a, const UserFix* b) { return StateRank(a->name) < StateRank(b->name); });
    std::vector<std::string> ownFixes;
    for (const std::string& n : freeing)
        if (n.find('.') == std::string::npos && !userFixed.count(n)) ownFixes.push_back(n);
    std::stable_sort(ownFixes.begin(), ownFixes.end(),
                     [](const std::string& a, const std::string& b) { return StateRank(a) < StateRank(b); });
    std::vector<Squared> ways;
    const auto defaults = [&](bool state) {
        for (const std::string& n : ownFixes)
            if (IsState(n) == state) ways.push_back({"with --set " + n + ".SPEC=FREE", nullptr, n, {}, {}});
    };
    defaults(true);
    for (const UserFix* f : users) {
        const std::string given = std::string(f->setting->Option()) + " " + f->setting->Text();
        const std::optional<Road>& own = roads.With(option, value, false);
        if (own && !own->fixed.count(roads.Stand(f->name))) ways.push_back({"without " + given, f->setting, {}, {}, {}});
        else ways.push_back({"with --set " + f->name + ".SPEC=FREE in place of " + given, f->setting, f->name, {}, {}});
    }
    defaults(false);
    return ways;
}

// The run that follows a road's offer: the user's options with
// OPTION=VALUE, squared the way offered.
DriveOptions Followed(Roads& roads, const std::string& option, const std::string& value, const Squared& way) {
    DriveOptions followed = WithValue(roads.Top(), roads.Options(), option, value, true);
    if (const UserSetting* d = way.dropped)
        std::erase_if(followed.settings, [&](const UserSetting& s) {
            return s.path == d->path && s.value == d->value && s.fix == d->fix;
        });
    if (!way.freed.empty()) followed.settings.push_back({way.freed + ".SPEC", "FREE", false});
    return followed;
}

// How the run on `road` (OPTION=VALUE, where an equation holds the fix;
// `kept`, where set, a fix no way drops) is square: as it is, or by the
// first way to square it whose trial solve converges or, where none does,
// the first way (told as squaring the count only); a way not tried is
// taken as the structure offers it, told with why it was not. None where
// the road's system was not read or no one fix freed squares it: that road
// is not offered.
std::optional<Squared> Squaring(const Road& road, const std::string& option, const std::string& value,
                                const std::vector<UserFix>& fixes, Roads& roads, const UserSetting* kept = nullptr) {
    if (!road.structure) return std::nullopt;
    std::vector<Squared> ways =
        road.structure->square ? std::vector<Squared>(1) : WaysToSquare(road, option, value, fixes, roads, kept);
    std::optional<Squared> first;
    for (std::size_t i = 0; i < ways.size() && i < kWaysTried; ++i) {
        Squared& way = ways[i];
        way.converges = roads.Solves(Followed(roads, option, value, way));
        if (!way.converges) way.untried = roads.Untried();
        if (!way.converges || *way.converges) return way;
        if (!first) first = way;
    }
    return first;
}

std::string Described(KZ_ModelType& top, const std::vector<std::string>& names) {
    if (names.size() != 1) return Joined(names);
    const SettingTarget target = ResolvePath(top, names.front());
    const char* description = target.member ? target.member->Description() : nullptr;
    return names.front() + (description && *description ? " (" + std::string(description) + ")" : "");
}

// What a fix no equation holds is told: the options' values that hold it
// and what is fixed in its place. Fixes told alike are told together.
struct NoEquation {
    std::vector<const UserFix*> fixes;
    std::vector<std::string> now;     // "FLOWBASIS=Mole" for each option with an offer
    std::vector<std::string> offers;  // "--set FLOWBASIS=Mass"
    std::vector<std::string> inPlace;
    std::vector<std::string> options;    // the road options the model has, each value checked
    std::vector<std::string> unchecked;  // those with a value whose drive failed, and no offer
    std::vector<std::string> unsquare;   // "VALIDPHASES=A or B": hold it, but no one fix freed squares their system
    std::vector<std::string> countOnly;  // "--set VALIDPHASES=A (...)": square, but its solve does not converge
    bool SaidAlike(const NoEquation& o) const {
        return now == o.now && offers == o.offers && inPlace == o.inPlace && options == o.options &&
               unchecked == o.unchecked && unsquare == o.unsquare && countOnly == o.countOnly;
    }
};

// The values on offer, each with what its run gives besides the value: the
// user's settings its road leaves out for naming members it does not have
// (followed, they would be refused) and the fix it frees to be square.
// Values with the same caveat told together.
using Offer = std::vector<std::pair<std::string, std::vector<std::string>>>;

void AddOffered(Offer& offer, const std::string& value, const Road& road, const std::string& squaring) {
    std::vector<std::string> besides;
    if (!road.leftOut.empty())
        besides.push_back("without " + JoinedAll(road.leftOut) + ", which " +
                          (road.leftOut.size() == 1 ? "names" : "name") + " nothing there");
    if (!squaring.empty()) besides.push_back(squaring);
    const std::string caveat = Joined(besides, "; ");
    const auto same = std::find_if(offer.begin(), offer.end(), [&](const auto& o) { return o.first == caveat; });
    if (same != offer.end()) same->second.push_back(ValueText(value));
    else offer.emplace_back(caveat, std::vector<std::string>{ValueText(value)});
}

std::string Offered(const Offer& offer) {
    std::vector<std::string> told;
    for (const auto& [caveat, values] : offer)
        told.push_back(Joined(values, " or ") +
                       (caveat.empty() ? "" : " (" + std::string(values.size() > 1 ? "each " : "") + caveat + ")"));
    return Joined(told, " or ");
}

NoEquation Offers(KZ_ModelType& top, const UserFix& fix, const std::vector<UserFix>& fixes, Roads& roads) {
    NoEquation said{{&fix}, {}, {}, {}, {}, {}, {}, {}};
    // A road whose phase cannot form here is no road to a fraction of it.
    const bool water = top.ComponentList().fv().Contains("WATER");
    for (const char* option : kRoadOptions) {
        const std::optional<OptionValues> values = ValuesOf(top, option);
        if (!values) continue;
        Offer putting, countOnly;
        bool checked = true;
        std::vector<std::string> unsquare;
        for (const std::string& v : values->valid) {
            if (SameText(v, values->current)) continue;
            const std::optional<Road>& road = roads.With(option, v, true);
            checked = checked && road.has_value();
            if (!road || (road->freeWater && !water) || !road->inEquation.count(roads.Stand(fix.name))) continue;
            const std::optional<Squared> squaring = Squaring(*road, option, v, fixes, roads);
            if (!squaring) {
                unsquare.push_back(ValueText(v));
                continue;
            }
            if (squaring->converges == false) {
                AddOffered(countOnly, v, *road, squaring->words);
                continue;
            }
            for (const std::string& n : InPlace(roads, *road))
                if (std::find(said.inPlace.begin(), said.inPlace.end(), n) == said.inPlace.end())
                    said.inPlace.push_back(n);
            AddOffered(putting, v, *road, squaring->Caveat());
        }
        if (!unsquare.empty()) said.unsquare.push_back(std::string(option) + "=" + Joined(unsquare, " or "));
        if (!countOnly.empty()) said.countOnly.push_back("--set " + std::string(option) + "=" + Offered(countOnly));
        if (putting.empty()) {
            // Values that hold it unsquare, or square only in count, are
            // told as such, not among those none of whose values do.
            if (!checked || (unsquare.empty() && countOnly.empty()))
                (checked ? said.options : said.unchecked).push_back(option);
            continue;
        }
        said.options.push_back(option);
        said.now.push_back(std::string(option) + "=" + ValueText(values->current));
        said.offers.push_back("--set " + std::string(option) + "=" + Offered(putting));
    }
    return said;
}

// No offer: which options no value of puts the fixes in an equation, and
// which could not be checked (a drive on one of their values failed).
std::string NoOffer(const NoEquation& said, bool one) {
    std::string verdict;
    if (!said.options.empty())
        verdict += "; no value of " + Joined(said.options, " or ") + " puts " + (one ? "it" : "them") + " in one";
    if (!said.unchecked.empty())
        verdict += "; whether another value of " + Joined(said.unchecked, " or ") + " puts " + (one ? "it" : "them") +
                   " in one was not checked";
    return verdict;
}

// The values whose equations hold the fixes only in a system that no one
// fix freed makes square: not offered, since followed they would be refused.
std::string Unsquare(const NoEquation& said, bool one) {
    if (said.unsquare.empty()) return {};
    return "; " + Joined(said.unsquare, " or ") + " puts " + (one ? "it" : "them") +
           " in an equation, but in a system that no one fix freed makes square";
}

// The values whose roads hold the fixes square, but whose solve, tried,
// does not converge: not offered as a way out.
std::string CountOnly(const NoEquation& said) {
    if (said.countOnly.empty()) return {};
    return "; " + Joined(said.countOnly, " or ") + " squares the count only: the solve it leaves does not converge";
}

std::string Told(KZ_ModelType& top, const NoEquation& said) {
    std::vector<std::string> given, names;
    for (const UserFix* f : said.fixes) {
        given.push_back(std::string(f->setting->Option()) + " " + f->setting->Text());
        names.push_back(f->name);
    }
    const bool one = names.size() == 1;
    const std::string lead = Joined(given, ", ") + ": " + Joined(names) + (one ? " is" : " are") + " in no equation";
    const std::string nothing = one ? "its value changes nothing" : "their values change nothing";
    if (said.offers.empty())
        return lead + " on this road, so " + nothing + NoOffer(said, one) + Unsquare(said, one) + CountOnly(said);
    return lead + " with " + Joined(said.now) + ", so " + nothing + " on this road" +
           (said.inPlace.empty() ? ""
                                 : "; " + Described(top, said.inPlace) + (said.inPlace.size() == 1 ? " is" : " are") +
                                       " fixed in " + (one ? "its" : "their") + " place") +
           "; " + Joined(said.offers, " or ") + " puts " + (one ? names.front() : "them") + " in an equation" +
           Unsquare(said, one) + CountOnly(said);
}

// A value the model computes, fixed by the user: the option values under
// which the model fixes a variable that gives it, each with what else it
// fixes, and the run that works; empty where the model fixes the value
// itself on some road (a flash sub-model's VF) or has no such option.
struct ResultAdvice {
    std::string why;    // what the option's values fix
    std::string brief;  // the same, said before; empty where no run is known to work
    std::string works;  // the run that works, or why none is offered
};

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

// A name as typed on a command line: quoted where the shell would read its
// parentheses.
std::string Typed(const std::string& text) {
    return text.find_first_of("()") == std::string::npos ? text : "'" + text + "'";
}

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

// A fixed value beyond the bound of a free variable that an equation
// `OTHER - GIVEN` sets equal to it: the narrowest such bound.
struct Beyond {
    const KZ_VarParam* other = nullptr;
    double bound = 0.0;
    bool above = false;
    std::string equation;
};

bool IsLink(const KZ_EquationType& eq) {
    return !eq.IsProcedureEquation() && eq.tokens.size() == 3 && eq.tokens[0].kind == KZ_Token::Kind::Op &&
           eq.tokens[0].op == EOp_Minus && eq.tokens[1].kind == KZ_Token::Kind::Variable &&
           eq.tokens[2].kind == KZ_Token::Kind::Variable && eq.tokens[1].var && eq.tokens[2].var &&
           eq.tokens[1].var != eq.tokens[2].var;
}

// Only a bound narrower than the given variable's own: beyond its own, the
// solve warns of that.
void Narrower(const KZ_VarParam& given, const KZ_VarParam& other, const std::string& equation, Beyond& beyond) {
    if (IsFixed(other)) return;
    const double value = given.Real(), lower = other.KZ_LOWERValue(), upper = other.KZ_UPPERValue();
    const bool above = value > upper + BoundSlack(upper) && upper < given.KZ_UPPERValue();
    if (!above && !(value < lower - BoundSlack(lower) && lower > given.KZ_LOWERValue())) return;
    const double bound = above ? upper : lower;
    if (beyond.other && (above ? bound >= beyond.bound : bound <= beyond.bound)) return;
    beyond = {&other, bound, above, equation};
}

// The value read in the common units a user may have meant, where that
// reading lies within the bounds: "1e6 Pa is 10.0 bar".
std::string OtherUnitReadings(const UserSetting& s, const KZ_VarParam& given, const KZ_VarParam& other) {
    std::vector<std::string> readings;
    for (const OtherUnit& u : kOtherUnits) {
        if (given.Unit() != u.unit) continue;
        const double reading = given.Real() / u.scale + u.offset;
        if (reading >= std::max(given.KZ_LOWERValue(), other.KZ_LOWERValue()) &&
            reading <= std::min(given.KZ_UPPERValue(), other.KZ_UPPERValue()))
            readings.push_back(s.value + " " + u.other + " is " + InUnit(RoundedReal(reading, 6), given));
    }
    return readings.empty() ? "" : "; " + given.FullName() + " is in " + given.Unit() + ": " + Joined(readings, ", ");
}

void PassedBeyondBound(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                       std::vector<std::string>& out) {
    std::vector<std::pair<const UserSetting*, const KZ_VarParam*>> given;
    for (const UserSetting& s : options.settings) {
        const SettingTarget target = ResolvePath(top, s.path);
        if (target.member && target.attr == KZ_Attr::VALUE && dynamic_cast<const KZ_Variable*>(target.member) &&
            IsFixed(*target.member))
            given.emplace_back(&s, target.member);
    }
    if (given.empty()) return;
    std::vector<Beyond> beyond(given.size());
    for (const ModelRecord& r : report.models)
        for (const KZ_EquationType* eq : r.model->RegisteredEquations()) {
            if (!IsLink(*eq)) continue;
            const std::string label = "'" + EquationName(*eq) + "'" + (r.path.empty() ? "" : " of " + r.path);
            for (std::size_t i = 0; i < given.size(); ++i)
                for (int side : {1, 2})
                    if (eq->tokens[side].var == given[i].second)
                        Narrower(*given[i].second, *eq->tokens[3 - side].var, label, beyond[i]);
        }
    for (std::size_t i = 0; i < given.size(); ++i) {
        const Beyond& b = beyond[i];
        if (!b.other) continue;
        const UserSetting& s = *given[i].first;
        const KZ_VarParam& v = *given[i].second;
        out.push_back(std::string(s.Option()) + " " + s.Text() + ": " + v.FullName() + " = " + InUnit(s.value, v) +
                      " is " + (b.above ? "above " : "below ") + b.other->FullName() + "'s " +
                      (b.above ? "upper" : "lower") + " bound " + InUnit(FormatReal(b.bound), *b.other) +
                      ", and equation " + b.equation + " sets " + b.other->FullName() + " equal to " + v.FullName() +
                      ": no solution lies within the bounds" + OtherUnitReadings(s, v, *b.other));
    }
}

}  // namespace

// Names listed in one warning before the rest is counted.
constexpr std::size_t kMostNames = 8;

namespace {

std::string JoinedUpTo(const std::vector<std::string>& names, const char* last, std::size_t most) {
    std::string s;
    const std::size_t shown = std::min(names.size(), most);
    for (std::size_t i = 0; i < shown; ++i)
        s += (i == 0 ? "" : i + 1 == shown && shown == names.size() ? last : ", ") + names[i];
    if (names.size() > shown) s += " and " + std::to_string(names.size() - shown) + " more";
    return s;
}

}  // namespace

std::string Joined(const std::vector<std::string>& names, const char* last) {
    return JoinedUpTo(names, last, kMostNames);
}

std::string JoinedAll(const std::vector<std::string>& names, const char* last) {
    return JoinedUpTo(names, last, names.size());
}

bool NaturalLess(const std::string& a, const std::string& b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (!digit(a[i]) || !digit(b[j])) {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i, ++j;
            continue;
        }
        // Runs of digits: by value (the shorter run without leading zeros
        // is the smaller), then by the zeros that lead them.
        const std::size_t ai = i, bj = j;
        while (i < a.size() && a[i] == '0') ++i;
        while (j < b.size() && b[j] == '0') ++j;
        std::size_t ie = i, je = j;
        while (ie < a.size() && digit(a[ie])) ++ie;
        while (je < b.size() && digit(b[je])) ++je;
        if (ie - i != je - j) return ie - i < je - j;
        if (const int c = a.compare(i, ie - i, b, j, je - j); c != 0) return c < 0;
        if (i - ai != j - bj) return i - ai < j - bj;
        i = ie, j = je;
    }
    return a.size() - i < b.size() - j;
}

std::unordered_set<const KZ_VarParam*> InEquation(const DriveReport& report) {
    std::unordered_set<const KZ_VarParam*> held;
    for (const ModelRecord& r : report.models)
        for (const KZ_EquationType* eq : r.model->RegisteredEquations())
            for (const KZ_Token& t : eq->tokens)
                if (t.kind == KZ_Token::Kind::Variable && t.var) held.insert(t.var);
    return held;
}

Road ReadRoad(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options) {
    Road road;
    std::set<std::string> userFixed;
    for (const UserFix& f : UserFixes(top, options)) userFixed.insert(f.name);
    // By the variables themselves: only the fixed ones are named.
    const std::unordered_set<const KZ_VarParam*> held = InEquation(report);
    for (const ModelRecord& r : report.models)
        ForEachVariable(*r.model, [&](const KZ_VarParam& v) {
            ++road.variables;
            if (!IsFixed(v)) return;
            std::string name = v.FullName();
            if (held.count(&v)) road.inEquation.insert(name);
            if (!userFixed.count(name)) road.modelFixed.insert(name);
            road.fixed.insert(std::move(name));
        });
    return road;
}

namespace {

// The host as a drive found it: what the drive logs beyond is dropped and
// the simulation's components (which each drive sets to its own) are put
// back when the guard ends, so that the roads driven leave the host as the
// run left it and its routine calls run over the run's components.
class HostKept {
public:
    HostKept()
        : m_declarations(host::declarationLog().size()), m_assignments(host::assignmentLog().size()),
          m_components(host::SimulationComponents()) {}
    ~HostKept() {
        auto& declarations = host::declarationLog();
        declarations.erase(declarations.begin() + static_cast<std::ptrdiff_t>(m_declarations), declarations.end());
        auto& assignments = host::assignmentLog();
        assignments.erase(assignments.begin() + static_cast<std::ptrdiff_t>(m_assignments), assignments.end());
        host::SetSimulationComponents(m_components);
    }
    HostKept(const HostKept&) = delete;
    HostKept& operator=(const HostKept&) = delete;

private:
    std::size_t m_declarations, m_assignments;
    std::vector<std::string> m_components;
};

struct ReleaseModel {
    void operator()(KZ_ModelType* model) const { model->Release(); }
};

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

// Whether the run's own system is square as the user gave it: a result
// fixed there squares the count, and the solve takes it as given.
std::optional<Road::Squareness> SquarenessOf(const DriveReport& report);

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

// The fixes told of: those in no equation here and the results fixed where
// the run is not square.
void AdviseOnFixes(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options, const Redrive& redrive,
                   const TrialSolve& trial, FixAdvice& advice) {
    const std::vector<UserFix> fixes = UserFixes(top, options);
    if (fixes.empty()) return;
    Road here = ReadRoad(top, report, options);
    FeedInResults(top, fixes, options, here, advice);
    std::vector<std::string> advised;
    for (const UserFix& f : fixes)
        if (!here.inEquation.count(f.name) || IsResult(f.name)) advised.push_back(f.setting->path);
    if (advised.empty()) return;
    // Read only where a result is fixed: the system is the run's size.
    if (std::any_of(fixes.begin(), fixes.end(),
                    [&](const UserFix& f) { return IsResult(f.name) && here.inEquation.count(f.name); }))
        here.structure = SquarenessOf(report);
    const bool square = here.structure && here.structure->square;
    Roads roads(top, options, advised, here, redrive, trial);
    std::vector<NoEquation> unused;
    for (const UserFix& f : fixes) {
        const bool standsFor = std::none_of(std::begin(kResultsGivenBy), std::end(kResultsGivenBy), [&](const auto& row) {
            return f.name == row.result && !TargetIsResult(report, row.targets.front(), row.result);
        });
        const bool competes = here.structure && !here.structure->competing.empty();
        if (const ResultAdvice result =
                square      ? ResultAdvice{}
                : competes ? Competing(top, f, fixes, options, here, redrive, trial, standsFor)
                           : ResultFixed(top, f, fixes, options, here, roads, standsFor);
            !result.works.empty()) {
            advice.warnings.push_back(result.why + "; " + result.works);
            if (advice.failureLead.empty() && !result.brief.empty())
                advice.failureLead = result.brief + ": " + result.works;
        } else if (!here.inEquation.count(f.name)) {
            NoEquation said = Offers(top, f, fixes, roads);
            const auto alike =
                std::find_if(unused.begin(), unused.end(), [&](const NoEquation& u) { return u.SaidAlike(said); });
            if (alike != unused.end()) alike->fixes.push_back(&f);
            else unused.push_back(std::move(said));
        }
    }
    for (const NoEquation& said : unused) advice.warnings.push_back(Told(top, said));
}

// The road's system as the solve would build it at the values driven: a
// fixed value held by the equations left without an unknown of their own
// gives them one when freed, and no other does (an augmenting path of the
// matching reaches its column only through those rows).
std::optional<Road::Squareness> SquarenessOf(const DriveReport& report) {
    solver::Branches branches;
    std::string error;
    solver::NewtonSystem system;
    if (!solver::ChooseBranches(report, branches, error) || !system.Build(report, branches).empty())
        return std::nullopt;
    const solver::Structure s = solver::Analyse(system.Structure());
    Road::Squareness q;
    q.square = system.Unknowns() == system.Equations() && s.Regular();
    const bool countSquare = system.Unknowns() == system.Equations();
    if (!(countSquare && !q.square) && (system.Equations() != system.Unknowns() + 1 || s.rank != system.Unknowns()))
        return q;
    std::vector<std::string>& held = countSquare ? q.competing : q.freeing;
    for (std::size_t r : s.overRows)
        for (const KZ_VarParam* v : system.FixedIn(r))
            if (std::string name = v->FullName(); std::find(held.begin(), held.end(), name) == held.end())
                held.push_back(std::move(name));
    return q;
}

}  // namespace

namespace {

// Drives a fresh object of the factory's type with `options`, the settings
// that name nothing left out, and reads it with `read`; nothing when the
// drive fails or does not settle, or memory runs out. The object and what
// the host logged of it are gone on return, the simulation's components
// the run's again.
template <class Read>
auto OnFreshObject(FactoryFunction factory, const DriveOptions& options, Read read)
    -> std::optional<decltype(read(std::declval<KZ_ModelType&>(), DriveReport{}, options))> {
    const HostKept kept;
    try {
        const std::unique_ptr<KZ_ModelType, ReleaseModel> model(factory());
        if (!model) return std::nullopt;
        DriveOptions other = options;
        other.leaveOutMissing = true;
        const DriveReport report = Drive(*model, other);
        if (!report.ok() || !report.settled) return std::nullopt;
        return read(*model, report, other);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {  // a container asked for more than it can ever hold
        return std::nullopt;
    }
}

}  // namespace

std::optional<Road> RoadOf(FactoryFunction factory, const DriveOptions& options) {
    return OnFreshObject(factory, options, [](KZ_ModelType& model, const DriveReport& report, const DriveOptions& other) {
        Road road = ReadRoad(model, report, other);
        road.leftOut = report.leftOut;
        road.freeWater = std::any_of(report.models.begin(), report.models.end(),
                                     [](const ModelRecord& r) { return ComputesFreeWater(*r.model); });
        if (!UserFixes(model, other).empty()) road.structure = SquarenessOf(report);
        return road;
    });
}

std::optional<bool> SolvesWith(FactoryFunction factory, const DriveOptions& options, const solver::SolveOptions& solve) {
    return OnFreshObject(factory, options, [&](KZ_ModelType&, const DriveReport& report, const DriveOptions&) {
        solver::SolveOptions trial = solve;
        trial.trialSolvesUpTo = 0;  // a trial's own advice is never asked for
        trial.onStep = nullptr;
        trial.roadFixes = nullptr;
        return solver::Solve(report, trial).ok();
    });
}

namespace {

// ", with --set VALIDPHASES=Vapor-Liquid-Liquid" for a setting of a member
// the run's road lacks: the option values whose roads have it, each road
// driven over a few components with the user's settings, within the
// drives' floor of variables read.
std::string RoadsHaving(KZ_ModelType& top, const UserSetting& setting, const DriveOptions& options,
                        const Redrive& redrive) {
    const ComponentProbe probe(options, {setting.path}, ObjectKeys(top));
    const std::string text = std::string(setting.Option()) + " " + setting.Text();
    std::size_t spent = 0;
    std::vector<std::string> offers;
    for (const char* option : kRoadOptions) {
        const std::optional<OptionValues> values = ValuesOf(top, option);
        if (!values) continue;
        std::vector<std::string> having;
        for (const std::string& v : values->valid) {
            if (SameText(v, values->current) || spent > kDrivesFloor) continue;
            const std::optional<Road> road = redrive(probe.Of(WithValue(top, options, option, v, true)));
            if (!road) continue;
            spent += road->variables;
            if (std::find(road->leftOut.begin(), road->leftOut.end(), text) == road->leftOut.end())
                having.push_back(ValueText(v));
        }
        if (!having.empty()) offers.push_back("--set " + std::string(option) + "=" + Joined(having, " or "));
    }
    return offers.empty() ? "" : "; " + setting.path + " is there with " + Joined(offers, " or ");
}

}  // namespace

std::vector<std::string> WithRoadsHavingThem(KZ_ModelType& top, const DriveReport& report,
                                             const DriveOptions& options, const Redrive& redrive) {
    std::vector<std::string> errors = report.errors;
    for (std::string& e : errors)
        for (const UserSetting& s : options.settings)
            if (e.rfind(std::string(s.Option()) + " " + s.Text() + ":", 0) == 0 && !ResolvePath(top, s.path).member) {
                e += OutOfFeedHint(top, options, s) + RoadsHaving(top, s, options, redrive);
                break;
            }
    return errors;
}

FixAdvice AdviseFixes(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                      const Redrive& redrive, const TrialSolve& trial) {
    FixAdvice advice;
    // A drive that did not settle has no final structure to judge fixes by.
    if (report.settled) {
        try {
            AdviseOnFixes(top, report, options, redrive, trial, advice);
        } catch (const std::bad_alloc&) {
            advice = {{"the fixes were not checked against the model's equations: memory ran out"}, {}};
        } catch (const std::length_error&) {
            advice = {{"the fixes were not checked against the model's equations: memory ran out"}, {}};
        }
        CompositionOnOtherBasis(top, report, options, advice);
    }
    PassedBeyondBound(top, report, options, advice.warnings);
    return advice;
}

}  // namespace driver
