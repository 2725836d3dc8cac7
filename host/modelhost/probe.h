// A long component list cut to a few components, for the drives of other
// option values' roads: each component adds the same members and equations
// to a road, so which variables an equation holds and which are fixed reads
// as well from a few, and such drives cost little at any component count.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "host/drive/drive.h"

namespace driver {

// The list is cut to its first components up to this many, WATER (the only
// one a free-water phase forms from), those the settings' values or the list
// options name, and those named by the keys of `named`, the paths of the
// settings the drives are about. The settings of the components left out are
// left out with them, and the first component kept other than WATER stands
// for each in the roads read.
class ComponentProbe {
public:
    static constexpr std::size_t kKept = 4;

    ComponentProbe(const DriveOptions& options, const std::vector<std::string>& named);

    bool Cut() const { return !m_left.empty(); }

    // `options` over the components kept.
    DriveOptions Of(const DriveOptions& options) const;

    // The name in the roads driven of the variable that stands for `name`
    // ("X(E)" read as "X(A)" when E is left out).
    std::string Stand(const std::string& name) const;

private:
    bool Left(const std::string& key) const;

    std::vector<std::string> m_kept;
    std::set<std::string> m_left;  // folded
    std::string m_stand;
};

}  // namespace driver
