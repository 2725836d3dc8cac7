// modelhost solve run in-process on the model library, its printed unknowns
// read back by name.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/driver_helpers.h"

namespace testing_helpers {

struct Solved {
    Outcome outcome;
    std::map<std::string, double> values;  // the printed unknowns, to 12 significant digits
    double operator[](const std::string& name) const {
        const auto it = values.find(name);
        if (it != values.end()) return it->second;
        ADD_FAILURE() << name << " was not solved for:\n" << outcome.out << outcome.err;
        return NAN;
    }
};

// `modelhost solve ARGS --library <the model library>`.
inline Solved SolveType(std::vector<std::string> args) {
    args.insert(args.begin(), "solve");
    args.insert(args.end(), {"--library", ORVALEN_LIBRARY_PATH});
    Solved s{Cli(args), {}};
    s.values = SolvedValues(s.outcome.out);
    return s;
}

// A double as --fix takes it back unchanged.
inline std::string Exact(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Every warning of `err` that calls a value within the bound tolerance
// ("X = 1.00000025 kmol/kmol, above its upper bound 1.0 kmol/kmol by
// 2.5e-07, within the bound tolerance", or "..., within the bound tolerance
// of it and of L1FACTOR, L2FACTOR") holds it beyond its bound by at most
// 1e-6 of the bound's size (of 1 for a bound at 0), once more for each
// value named as carried.
inline void ExpectEachWithinTheBoundTolerance(const std::string& err) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t within = line.find(", within the bound tolerance");
        if (within == std::string::npos) continue;
        const std::size_t eq = line.find(" = "), bound = line.find(" bound ");
        ASSERT_TRUE(eq != std::string::npos && bound != std::string::npos) << line;
        const double value = std::stod(line.substr(eq + 3)), limit = std::stod(line.substr(bound + 7));
        const std::string carried = line.substr(within + 28);
        double times = 1.0;
        if (!carried.empty()) times += 1.0 + static_cast<double>(std::count(carried.begin(), carried.end(), ','));
        const double slack = 1e-6 * (limit == 0.0 ? 1.0 : std::fabs(limit)) * times;
        EXPECT_LE(std::fabs(value - limit), slack * (1 + 1e-9)) << line;
    }
}

}  // namespace testing_helpers

#define ASSERT_SOLVED(solved) ASSERT_EQ((solved).outcome.status, 0) << (solved).outcome.out << (solved).outcome.err
