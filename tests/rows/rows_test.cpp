// Every road of every row file under tests/rows, driven through the stand-in
// host as modelhost drives it and checked row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "tests/rows/rows.h"

namespace {

// The file is shared by all of its roads' cases, because gtest copies parameters and each road
// needs its File for as long as its test runs.
struct RoadCase {
    std::shared_ptr<const rows::File> file;
    int road = -1;  // -1: the file itself, for its reading errors
    std::string name;
};

// gtest accepts only letters, digits and underscores in a parameter name, so road no-water of
// props_lwe.rows becomes props_lwe_no_water. Names must also be unique: roads a-b and a_b in one
// file would clash.
std::string TestName(const std::string& stem, const std::string& road) {
    std::string s = stem + "_" + road;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// Runs while tests are being registered, before any of them starts, so a reading error is kept as
// a case of its own to be reported later.
std::vector<RoadCase> AllRoads() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(ORVALEN_SOURCE_DIR "/tests/rows"))
        if (entry.path().extension() == ".rows") paths.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the test order the same on every machine.
    std::sort(paths.begin(), paths.end());
    std::vector<RoadCase> cases;
    for (const auto& path : paths) {
        auto file = std::make_shared<const rows::File>(rows::ParseFile(path.string()));
        const std::string stem = path.stem().string();
        if (!file->errors.empty() || file->roads.empty()) cases.push_back({file, -1, TestName(stem, "reading")});
        for (std::size_t r = 0; r < file->roads.size(); ++r)
            cases.push_back({file, static_cast<int>(r), TestName(stem, file->roads[r].name)});
    }
    return cases;
}

// Shown by name, not as bytes.
void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

class RowFile : public testing::TestWithParam<RoadCase> {};

TEST_P(RowFile, RoadMatchesItsRows) {
    const RoadCase& c = GetParam();
    for (const std::string& e : c.file->errors) ADD_FAILURE() << e;
    if (c.road < 0) return;
    const rows::Road& road = c.file->roads[static_cast<std::size_t>(c.road)];
    const rows::RoadResult result = rows::RunRoad(*c.file, road, ORVALEN_LIBRARY_PATH);
    if (result.skipped) GTEST_SKIP() << result.skipMessage;
    for (const std::string& e : result.errors) ADD_FAILURE() << e;
    for (const rows::Outcome& o : result.outcomes) {
        // Failures are added without stopping, so one run shows every wrong row of the road. An ok
        // outcome with a message is an xfail row that still does not match; it is printed and does
        // not fail.
        if (!o.ok) ADD_FAILURE() << o.message;
        else if (!o.message.empty()) std::cout << "[ known gap ] " << o.message << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RowFile, testing::ValuesIn(AllRoads()),
                         [](const testing::TestParamInfo<RoadCase>& info) { return info.param.name; });

}  // namespace
