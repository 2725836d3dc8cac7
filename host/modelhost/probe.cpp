#include "host/modelhost/probe.h"

#include <algorithm>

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
        if (close == std::string::npos) break;
        mapped += path.substr(at, open + 1 - at);
        const std::vector<std::string> keys = SplitList(path.substr(open + 1, close - open - 1));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string& key = keys[i];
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
    MapKeys(path, [&](const std::string& key) { return keys.emplace_back(key); });
    return keys;
}

bool IsWater(const std::string& component) { return TWValue::CompareCI(component.c_str(), "WATER") == 0; }

}  // namespace

ComponentProbe::ComponentProbe(const DriveOptions& options, const std::vector<std::string>& named) {
    if (!options.setComponents || options.components.size() <= kKept) return;
    std::set<std::string> kept{TWValue::FoldCase("WATER")};
    for (const std::string& path : named)
        for (const std::string& key : PathKeys(path)) kept.insert(TWValue::FoldCase(key));
    for (const UserSetting& s : options.settings) kept.insert(TWValue::FoldCase(s.value));
    for (const auto& [name, members] : options.listOptions)
        for (const std::string& m : members) kept.insert(TWValue::FoldCase(m));
    for (const std::string& c : options.components) {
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
    std::erase_if(probe.settings, [&](const UserSetting& s) {
        const std::vector<std::string> keys = PathKeys(s.path);
        return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return Left(k); });
    });
    return probe;
}

std::string ComponentProbe::Stand(const std::string& name) const {
    if (!Cut()) return name;
    return MapKeys(name, [&](const std::string& key) { return Left(key) ? m_stand : key; });
}

bool ComponentProbe::Left(const std::string& key) const { return m_left.count(TWValue::FoldCase(key)) > 0; }

}  // namespace driver
