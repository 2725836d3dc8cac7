// What the concerns of the advice on the user's fixes share: the tables
// of the stream's options, results and feed members, the user's fixes as
// read, the roads of other option values driven within a budget, and the
// ways a road's system is squared. Internal to host/modelhost: the advice's
// own interface is fix_advice.h.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "host/modelhost/fix_advice.h"
#include "host/modelhost/probe.h"
#include "host/ruvuvu/containers.h"

namespace driver::fixes {

// The options that choose the basis on which a stream takes its feed, and
// its phases: each value of their valid lists gives another road, with
// other fixed values and other equations.
inline const char* const kRoadOptions[] = {"FLOWBASIS", "COMPBASIS", "FEEDSPEC", "VALIDPHASES"};

// A value the model computes, and the option whose values make the model
// fix other variables that may give it (the stream's VF: VFR, VFMR); the
// first gives it only where an equation sets the two equal.
struct ResultGivenBy {
    const char* result;
    const char* option;
    std::vector<const char*> targets;
};
inline const ResultGivenBy kResultsGivenBy[] = {{"VF", "FEEDSPEC", {"VFR", "VFMR"}}};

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
inline const FeedMember kFeedMembers[] = {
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
std::string BaseName(const std::string& name);
bool IsFeedValue(const std::string& name);

// An option's value as a user gives it: a blank one quoted.
std::string ValueText(const std::string& value);

// A name as typed on a command line: quoted where the shell would read its
// parentheses.
std::string Typed(const std::string& text);

// A user's --fix, or --set NAME.SPEC=FIXED, on a real variable.
struct UserFix {
    const UserSetting* setting;
    const KZ_VarParam* member;
    std::string name;  // the member's full name
};
bool FixesSpec(const UserSetting& s, const SettingTarget& target);
std::vector<UserFix> UserFixes(KZ_ModelType& top, const DriveOptions& options);

bool IsFixed(const KZ_VarParam& v);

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

std::optional<OptionValues> ValuesOf(KZ_ModelType& top, const char* option);
bool SameText(const std::string& a, const std::string& b);

// The user's options with OPTION=VALUE in place of theirs, and without
// their fixes unless `withFixes`.
DriveOptions WithValue(KZ_ModelType& top, const DriveOptions& options, const std::string& option,
                       const std::string& value, bool withFixes);

// The user's settings of the members `paths` name, value or spec: the
// advised run gives those anew.
std::vector<std::string> GivenAnew(const DriveOptions& options, const std::vector<std::string>& paths);

// An equation `OTHER - GIVEN` of two distinct variables: one sets the
// other equal to it.
bool IsLink(const KZ_EquationType& eq);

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

// How the run on `road` (OPTION=VALUE, where an equation holds the fix;
// `kept`, where set, a fix no way drops) is square (other_roads.cpp).
std::optional<Squared> Squaring(const Road& road, const std::string& option, const std::string& value,
                                const std::vector<UserFix>& fixes, Roads& roads, const UserSetting* kept = nullptr);

// The variables fixed on the run's road that an equation holds, and that
// `there` fixes in none.
std::vector<std::string> InPlace(const Roads& roads, const Road& there);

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

// The options' values that hold a fix no equation holds here, and the
// words for it (no_equation_advice.cpp).
NoEquation Offers(KZ_ModelType& top, const UserFix& fix, const std::vector<UserFix>& fixes, Roads& roads);
std::string Told(KZ_ModelType& top, const NoEquation& said);

// A value the model computes, fixed by the user: the option values under
// which the model fixes a variable that gives it, each with what else it
// fixes, and the run that works; empty where the model fixes the value
// itself on some road (a flash sub-model's VF) or has no such option.
struct ResultAdvice {
    std::string why;    // what the option's values fix
    std::string brief;  // the same, said before; empty where no run is known to work
    std::string works;  // the run that works, or why none is offered
};

// A result fixed where the run is not square (result_advice.cpp).
ResultAdvice ResultFixed(KZ_ModelType& top, const UserFix& fix, const std::vector<UserFix>& fixes,
                         const DriveOptions& options, const Road& here, Roads& roads, bool standsFor);
bool IsResult(const std::string& name);
bool TargetIsResult(const DriveReport& report, const std::string& target, const std::string& result);

// A result fixed beside competing fixes of the user's (competing_advice.cpp).
ResultAdvice Competing(KZ_ModelType& top, const UserFix& fix, const std::vector<UserFix>& fixes,
                       const DriveOptions& options, const Road& here, const Redrive& redrive, const TrialSolve& trial,
                       bool standsFor);

// The feed given in the members computed from it (feed_results_advice.cpp).
void FeedInResults(KZ_ModelType& top, const std::vector<UserFix>& fixes, const DriveOptions& options,
                   const Road& here, FixAdvice& advice);

// Fixed values beyond the bound of a variable an equation passes them to
// (bound_advice.cpp).
void PassedBeyondBound(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                       std::vector<std::string>& out);

// The road's system as the solve would build it at the values driven
// (road_read.cpp).
std::optional<Road::Squareness> SquarenessOf(const DriveReport& report);

}  // namespace driver::fixes
