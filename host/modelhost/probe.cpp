/*
 * Splits a long component list into those kept and those left out, then fits options, variable
 * names and reported settings to that split. The constructor settles the split in one or two
 * passes of Keep; the other methods only read it. Components inside a path are found through
 * MapKeys, which walks its parenthesised keys, and are compared in folded case. Where nothing is
 * left out, Of, Stand and LeftOut hand back what they were given.
 */
#include "host/modelhost/probe.h"

#include <algorithm>

#include "host/ruvuvu/containers.h"

namespace driver {
namespace {

// `path` with each key in its parentheses passed through `map`, which is
// given it without quotes: "PFLASH2(1).X(A)" maps "1" and "A".
template <class Map>
std::string MapKeys(const std::string& path, Map&& map) {
    std::string mapped;
    std::size_t at = 0;
    for (std::size_t open = path.find('('); open != std::string::npos; open = path.find('(', at)) {
        const std::size_t close = path.find(')', open);
        // An unclosed parenthesis ends the walk, and the text from `at` on is appended unchanged.
        if (close == std::string::npos) break;
        mapped += path.substr(at, open + 1 - at);
        const std::vector<std::string> keys = SplitList(path.substr(open + 1, close - open - 1));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string& key = keys[i];
            // Quotes are dropped from the result too, so X('A') and X(A) map alike. A lone quote
            // is too short to be a pair and stays as the key.
            const bool quoted = key.size() >= 2 && (key.front() == '\'' || key.front() == '"');
            mapped += (i ? "," : "") + map(quoted ? key.substr(1, key.size() - 2) : key);
        }
        mapped += ')';
        at = close + 1;
    }
    return mapped + path.substr(at);
}

std::vector<std::string> PathKeys(const std::string& path) {
    std::vector<std::string> keys;
    // Run for its calls alone: the key is returned only because MapKeys appends it, and the mapped
    // path is discarded.
    MapKeys(path, [&](const std::string& key) { return keys.emplace_back(key); });
    return keys;
}

bool IsWater(const std::string& component) { return TWValue::CompareCI(component.c_str(), "WATER") == 0; }

std::string SettingText(const UserSetting& s) { return std::string(s.Option()) + " " + s.Text(); }

// Depth first through arrays whose elements are models. `seen` is shared by the whole recursion,
// so a key met again in another case or at another depth is not added, and the first spelling
// stands.
void AddObjectKeys(const KZ_Container& container, std::set<std::string>& seen, std::vector<std::string>& keys) {
    for (const KZ_Containable* m : container.Members())
        if (const auto* array = dynamic_cast<const KZ_Matrix*>(m))
            for (const KZ_Matrix::Element& e : array->Elements())
                if (const auto* model = dynamic_cast<const KZ_ModelType*>(e.object)) {
                    for (const std::string& k : e.key)
                        if (seen.insert(TWValue::FoldCase(k)).second) keys.push_back(k);
                    AddObjectKeys(*model, seen, keys);
                }
}

}  // namespace

std::vector<std::string> ObjectKeys(const KZ_ModelType& top) {
    std::set<std::string> seen;
    std::vector<std::string> keys;
    AddObjectKeys(top, seen, keys);
    return keys;
}

ComponentProbe::ComponentProbe(const DriveOptions& options, const std::vector<std::string>& named,
                               const std::vector<std::string>& objectKeys) {
    // Returning here leaves m_left empty, which is what makes Cut() false.
    if (!options.setComponents || options.components.size() <= kKept) return;
    for (const std::string& c : options.components) m_all.insert(TWValue::FoldCase(c));
    std::set<std::string> kept{TWValue::FoldCase("WATER")};
    const auto keepKeys = [&](const std::string& path) {
        for (const std::string& key : PathKeys(path)) kept.insert(TWValue::FoldCase(key));
    };
    for (const std::string& path : named) keepKeys(path);
    for (const std::string& key : objectKeys) kept.insert(TWValue::FoldCase(key));
    // A value that is no component does no harm: Keep only looks up components in this set.
    for (const UserSetting& s : options.settings) kept.insert(TWValue::FoldCase(s.value));
    for (const auto& [name, members] : options.listOptions)
        for (const std::string& m : members) kept.insert(TWValue::FoldCase(m));
    // Must come before the shapes are gathered, as Names reads the m_left this fills.
    Keep(options.components, kept);
    // A setting over components left out of a shape no setting over those
    // kept has keeps its own: a few more components at most, however many
    // settings share a shape.
    std::set<std::string> shapes;
    for (const UserSetting& s : options.settings)
        if (!Names(s)) shapes.insert(Shape(s.path));
    bool more = false;
    // With C9 left out, FCR(C9) adds nothing if FCR(C1) is set over a kept C1, but
    // PFLASH2(1).EFF(C9) has a new shape, so C9 is kept. The insert lets only the first setting of
    // each new shape do this.
    for (const UserSetting& s : options.settings)
        if (Names(s) && shapes.insert(Shape(s.path)).second) {
            keepKeys(s.path);
            more = true;
        }
    if (more) Keep(options.components, kept);
}

// Rebuilds the split from nothing, so it can run again with a larger `kept`. The first kKept
// components stay whatever they are, later ones only if in `kept`, so m_kept can exceed kKept;
// list order is preserved.
void ComponentProbe::Keep(const std::vector<std::string>& components, const std::set<std::string>& kept) {
    m_kept.clear();
    m_left.clear();
    for (const std::string& c : components) {
        if (m_kept.size() < kKept || kept.count(TWValue::FoldCase(c))) m_kept.push_back(c);
        else m_left.insert(TWValue::FoldCase(c));
    }
    // Not WATER, whose free-water phase gives it members of its own.
    m_stand = *std::find_if_not(m_kept.begin(), m_kept.end(), IsWater);
}

DriveOptions ComponentProbe::Of(const DriveOptions& options) const {
    DriveOptions probe = options;
    if (!Cut()) return probe;
    probe.components = m_kept;
    // Only paths need checking: components named by setting values or list options were all kept
    // by the constructor.
    std::erase_if(probe.settings, [&](const UserSetting& s) { return Names(s); });
    return probe;
}

std::string ComponentProbe::Stand(const std::string& name) const {
    if (!Cut()) return name;
    return MapKeys(name, [&](const std::string& key) { return Left(key) ? m_stand : key; });
}

std::vector<std::string> ComponentProbe::LeftOut(const std::vector<std::string>& told,
                                                 const DriveOptions& options) const {
    if (!Cut() || told.empty()) return told;
    // Matched by exact text, so SettingText has to word a setting just as `told` does.
    const auto wasTold = [&](const UserSetting& s) { return std::count(told.begin(), told.end(), SettingText(s)) > 0; };
    std::set<std::string> shapes;
    for (const UserSetting& s : options.settings)
        if (wasTold(s)) shapes.insert(Shape(s.path));
    std::vector<std::string> all = told;
    // If "--set X(A)=1" was told and E is left out, "--set X(E)=2" is added after it, as both have
    // the shape X(*).
    for (const UserSetting& s : options.settings)
        if (!wasTold(s) && Names(s) && shapes.count(Shape(s.path))) all.push_back(SettingText(s));
    return all;
}

bool ComponentProbe::Left(const std::string& key) const { return m_left.count(TWValue::FoldCase(key)) > 0; }

bool ComponentProbe::Names(const UserSetting& s) const {
    const std::vector<std::string> keys = PathKeys(s.path);
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return Left(k); });
}

// Tests against m_all, not m_left, so kept and left components give the same shape. Keys that are
// no component stay, which keeps PFLASH2(1).EFF(*) apart from PFLASH2(2).EFF(*).
std::string ComponentProbe::Shape(const std::string& path) const {
    return TWValue::FoldCase(
        MapKeys(path, [&](const std::string& key) { return m_all.count(TWValue::FoldCase(key)) ? "*" : key; }));
}

}  // namespace driver
