// The roads of other option values, squared for the user's fixes: the ways
// to free one fixed value, tried in the order the user means.
#include "host/modelhost/fix_advice_parts.h"

#include <algorithm>
#include <iterator>

namespace driver::fixes {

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
                                const std::vector<UserFix>& fixes, Roads& roads, const UserSetting* kept) {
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

}  // namespace driver::fixes
