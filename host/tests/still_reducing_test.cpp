// Whether steps the iteration limit stopped were still reducing the
// residuals, the judgement behind "a higher --max-iterations may reach an
// answer" (Progress), on paths shaped as the solves that showed them.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "host/solver/newton.h"

namespace {

using solver::newton::Progress;

struct Measured {
    int iteration;
    double largest, merit;
};

struct Path {
    const char* name;
    std::vector<Measured> points;
    bool stillReducing;
};

// `count` points from `first`, each measure a geometric series.
std::vector<Measured> Geometric(int first, int count, double largest, double largestRatio, double merit,
                                double meritRatio) {
    std::vector<Measured> points;
    for (int i = 0; i < count; ++i)
        points.push_back({first + i, largest * std::pow(largestRatio, i), merit * std::pow(meritRatio, i)});
    return points;
}

// Bounded steps that creep down to where they had been and jump back, a
// cycle of six, from `first` to `last`, the largest residual held at 14.25.
std::vector<Measured> Circling(int first, int last) {
    const double cycle[] = {0.889, 0.789, 0.689, 0.589, 0.489, 0.389, 0.289, 0.189, 0.091, 2.8e-6, 3.0};
    std::vector<Measured> points;
    for (int i = first; i <= last; ++i) points.push_back({i, 14.25, cycle[(i - first) % 11]});
    return points;
}

std::vector<Measured> Joined(std::vector<Measured> a, const std::vector<Measured>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Path kPaths[] = {
    {"NewtonHalvingTheLargestResidual", {{0, 1.0, 1.0}, {1, 0.1, 0.1}, {2, 1e-3, 1e-3}}, true},
    {"ALargestResidualHalvedLongAgo", Joined({{0, 100.0, 100.0}}, Circling(1, 30)), false},
    // From the defaults, A, B and C at 80 C stopped after 3 steps: a climb,
    // then a fall by 100 a step (converged in 10).
    {"AYoungPathFallingAfterItsFirstStep", {{0, 999.5, 2013.0}, {1, 2.0e7, 2.7e5}, {2, 2.0e5, 40.9}, {3, 2024.0, 40.9}},
     true},
    {"AYoungPathComingBackDownFromAJump", {{0, 14.25, 14.26}, {1, 14.25, 3.3e-6}, {2, 272.0, 2.9e-6}, {3, 35.7, 5e-3}},
     false},
    // X^2 = 400 with X at most 10, stopped after one step: 375 to 302.
    {"OneStepThatHalvesNothing", {{0, 375.0, 375.0}, {1, 301.8, 301.8}}, false},
    // The liquid with free water of 8 components on its enthalpy: KLW's
    // row climbs to 1e10 while the merit falls, 9% a step at the last.
    {"ARowClimbingWhileTheMeritFallsSteadily", Geometric(0, 51, 35.3, 1.5, 40.5, 0.91), true},
    {"TheMeritFallingTooSlowlyToHalve", Geometric(0, 30, 125.9, 0.999, 5.1e-6, 0.97), false},
    // Pure C39 on the three-phase flash from the defaults: 'Required_VF'
    // left at 7.498e-7 beside phase factors held at their bounds while the
    // merit falls, and at a higher limit no step reduces it.
    {"ALargestResidualStandingStillWhileTheMeritFalls", Geometric(0, 51, 7.498e-7, 1.0, 1.0, 0.9), false},
    {"ALargestResidualCreepingWhileTheMeritFalls", Geometric(0, 51, 7.5e-7, 0.99999, 1.0, 0.9), false},
    // Pure water on the free-water road from the defaults: the largest
    // residual halved to 7.5e-7 at 45 and the steps stood there, both
    // measures, to the limit of 50; at 200 no step reduces.
    {"AHalvingThenStepsThatMoveNothing",
     Joined(Geometric(0, 45, 2.6, 0.88, 2.7e-3, 1.01), Geometric(45, 6, 7.5e-7, 1.0, 9.35e-7, 1.0)), false},
    {"AHalvingThenStepsStillFalling",
     Joined(Geometric(0, 45, 2.6, 0.88, 2.7e-3, 1.01), Geometric(45, 6, 7.5e-7, 0.5, 9.35e-7, 0.5)), true},
    // A hand-over's steps without bounds given 4 iterations: the merit
    // from 14 to 1e-7, the largest residual held at 14.25.
    {"TheMeritCollapsingInAShortPathsFirstSteps",
     {{0, 14.25, 14.26}, {1, 14.25, 3.3e-6}, {2, 14.25, 5.9e-7}, {3, 14.25, 1.4e-7}, {4, 14.25, 1.27e-7}},
     false},
    {"TheMeritCreepingDownToWhereItHadBeen", Joined({{0, 999.5, 6894.0}}, Circling(1, 41)), false},
    // Bounded steps resumed after a hand-over at iteration 43, having
    // circled since the largest residual last halved at 1.
    {"CirclingResumedAfterAHandOver", Joined(Joined({{0, 999.5, 6894.0}}, Circling(1, 43)), Circling(43, 50)),
     false},
    // A try going on from a hand-over made before: the path's later points
    // are taken back, and with them a halving they held.
    {"AHalvingTakenBackWithItsPoints",
     Joined(Joined({{0, 100.0, 100.0}}, Circling(1, 8)), Joined({{9, 1.0, 1.0}}, Circling(5, 15))), false},
};

void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }

class StillReducing : public testing::TestWithParam<Path> {};

TEST_P(StillReducing, JudgesThePathAsMoreIterationsWouldGoOn) {
    Progress progress;
    for (const Measured& m : GetParam().points) progress.Note(m.iteration, m.largest, m.merit);
    EXPECT_EQ(progress.StillReducing(), GetParam().stillReducing);
}

INSTANTIATE_TEST_SUITE_P(Paths, StillReducing, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

}  // namespace
