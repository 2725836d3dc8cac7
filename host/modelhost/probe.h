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
// options name, those named by the keys of `named`, the paths of the
// settings the drives are about, and those named as the keys of model
// objects (`objectKeys`: a component named 1 beside PFLASH2(1) is never
// read as the other). The settings of the components left out are left out
// with them where a setting over the components kept has their shape (the
// same path with its component keys alike: FCR(C9) as FCR(C1)); else the
// components a setting names are kept with it, so that a road that lacks
// its member says so (PFLASH2(1).EFF(C9) on the three-phase road). The
// first component kept other than WATER stands for each left out in the
// roads read.
class ComponentProbe {
public:
    static constexpr std::size_t kKept = 4;

    ComponentProbe(const DriveOptions& options, const std::vector<std::string>& named,
                   const std::vector<std::string>& objectKeys);

    bool Cut() const { return !m_left.empty(); }

    // `options` over the components kept.
    DriveOptions Of(const DriveOptions& options) const;

    // The name in the roads driven of the variable that stands for `name`
    // ("X(E)" read as "X(A)" when E is left out).
    std::string Stand(const std::string& name) const;

    // The user's settings (as a road's drive tells them: "--set X(A)=1")
    // that a road over the kept components left out, and with them those of
    // `options` left out of the drive with the same shape.
    std::vector<std::string> LeftOut(const std::vector<std::string>& told, const DriveOptions& options) const;

private:
    void Keep(const std::vector<std::string>& components, const std::set<std::string>& kept);
    bool Left(const std::string& key) const;
    bool Names(const UserSetting& s) const;  // a component left out
    std::string Shape(const std::string& path) const;

    std::vector<std::string> m_kept;
    std::set<std::string> m_left, m_all;  // folded
    std::string m_stand;
};

// The keys of the model objects under `top` ("1" of PFLASH2(1)), each once.
std::vector<std::string> ObjectKeys(const KZ_ModelType& top);

}  // namespace driver
