// A fix in no equation of the run's road: the option values whose roads
// hold it, each squared and tried, and what is fixed in its place.
#include "host/modelhost/fix_advice_parts.h"

#include <algorithm>

namespace driver::fixes {

std::string Described(KZ_ModelType& top, const std::vector<std::string>& names) {
    if (names.size() != 1) return Joined(names);
    const SettingTarget target = ResolvePath(top, names.front());
    const char* description = target.member ? target.member->Description() : nullptr;
    return names.front() + (description && *description ? " (" + std::string(description) + ")" : "");
}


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

}  // namespace driver::fixes
