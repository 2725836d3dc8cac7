// modelhost solve run in-process on the model library, its printed unknowns
// read back by name.
#pragma once
#include <cmath>
#include <cstdio>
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

}  // namespace testing_helpers

#define ASSERT_SOLVED(solved) ASSERT_EQ((solved).outcome.status, 0) << (solved).outcome.out << (solved).outcome.err
