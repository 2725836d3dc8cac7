// The name a user probably meant when the one given names nothing: for
// members, option values and command-line options alike.
#pragma once
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace driver {

// Edits (insertions, deletions, substitutions, swaps of two neighbours)
// between a and b, letter case ignored. Three rows of the table at a time.
inline std::size_t EditDistance(const std::string& a, const std::string& b) {
    const auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

// Names longer than this are not compared edit by edit: no one misspells
// a name that long, and a table of edits between two such names would cost
// more than the message is worth.
constexpr std::size_t kLongestEdited = 128;

inline std::string Folded(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The letters of a name in order, letter case ignored: equal for two names
// that hold the same letters in another order (PT, TP).
inline std::string SortedLetters(const std::string& name) {
    std::string s = Folded(name);
    std::sort(s.begin(), s.end());
    return s;
}

// The candidate nearest to `given`, letter case ignored: the first that
// holds the same letters in another order (PT: TP); failing that, the fewest
// edits, at most a third of the longer name's letters (at least one, and
// never every letter; names up to kLongestEdited letters), the first listed
// on a tie; failing that, the longest
// candidate `given` begins with (TEMP: T); failing that, the one candidate
// that holds `given` whole (Viscosity: Dynamic Viscosity). Empty when none
// is near, or when `given` is itself a candidate.
inline std::string NearName(const std::string& given, const std::vector<std::string>& candidates) {
    const std::string g = Folded(given);
    if (std::any_of(candidates.begin(), candidates.end(), [&](const std::string& c) { return Folded(c) == g; }))
        return {};
    const std::string letters = SortedLetters(given);
    for (const std::string& c : candidates)
        if (SortedLetters(c) == letters) return c;
    std::string best;
    std::size_t fewest = 0;
    for (const std::string& c : candidates) {
        const std::size_t longer = std::max(given.size(), c.size()), most = std::max<std::size_t>(1, longer / 3);
        // Two names take at least as many edits as their lengths differ:
        // beyond `most` the table of edits is never built, so a long name
        // costs no more than its length.
        if (longer > kLongestEdited || longer - std::min(given.size(), c.size()) > most) continue;
        const std::size_t edits = EditDistance(given, c);
        if (edits <= most && edits < longer && (best.empty() || edits < fewest)) best = c, fewest = edits;
    }
    if (!best.empty()) return best;
    for (const std::string& c : candidates)
        if (!c.empty() && c.size() < g.size() && c.size() > best.size() && g.rfind(Folded(c), 0) == 0) best = c;
    if (!best.empty() || g.size() < 3) return best;
    std::vector<std::string> holding;
    for (const std::string& c : candidates)
        if (Folded(c).find(g) != std::string::npos) holding.push_back(c);
    return holding.size() == 1 ? holding.front() : std::string();
}

// "; did you mean NAME?" for the nearest candidate, or nothing.
inline std::string DidYouMean(const std::string& given, const std::vector<std::string>& candidates) {
    const std::string near = NearName(given, candidates);
    return near.empty() ? std::string() : "; did you mean " + near + "?";
}

}  // namespace driver
