// The routines' bracketing root search (FindRoot): it must end where plain
// bisection to machine precision ends, in far fewer evaluations on smooth
// functions, and hardly more than bisection's on functions that defeat
// interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/routines/closed_forms.h"
#include "host/routines/phase_split.h"

namespace {

namespace cf = routines::closed;

// Plain bisection to machine precision, the answer FindRoot must reproduce:
// x goes to the upper end when f(x) is at or above zero (above only when
// zeroIsHigh is false); a value that is not a number counts as above.
double Bisection(double lo, double hi, const std::function<double(double)>& f, bool zeroIsHigh = true) {
    for (int step = 0; step < 2000; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        const double v = f(mid);
        const bool high = zeroIsHigh ? !(v < 0.0) : !(v <= 0.0);
        (high ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

struct Counted {
    std::function<double(double)> f;
    int calls = 0;
    double operator()(double x) { return ++calls, f(x); }
};

struct FunctionCase {
    std::string name;
    double lo, hi;
    std::function<double(double)> f;
    bool zeroIsHigh;
    bool smooth;  // interpolation pays here: at most half of bisection's evaluations
};

TEST(FindRoot, EndsWhereBisectionEndsAndInterpolatesWhereItCan) {
    const double r = 1234.5678901234;
    const std::vector<FunctionCase> cases{
        {"line", -246.0, 5000.0, [&](double x) { return x - r; }, true, true},
        {"cubic", -246.0, 5000.0, [&](double x) { return std::pow(x - 100.0, 3) - 8.0e6; }, true, false},
        {"steep logistic", -246.0, 5000.0, [&](double x) { return std::tanh((x - r) / 3.0); }, true, false},
        {"exponential", -69.0, 15.4, [](double x) { return 1.0 - std::exp(-(x - 0.3)); }, true, false},
        {"falling, negated", -69.0, 15.4, [](double x) { return -(0.7 - x * x * x); }, true, false},
        // Interpolation lands next to the low end each time: only bisection closes the bracket.
        {"lopsided step", -246.0, 5000.0, [&](double x) { return x < r ? -1e-300 : 1e300; }, true, false},
        {"step", -246.0, 5000.0, [&](double x) { return x < r ? -1.0 : 1.0; }, true, false},
        // A flat stretch of zeros: where it starts or where it ends, as the convention says.
        {"zero stretch, zero high", -10.0, 10.0, [](double x) { return x < -1.0 ? x + 1.0 : x > 2.0 ? x - 2.0 : 0.0; }, true, false},
        {"zero stretch, zero low", -10.0, 10.0, [](double x) { return x < -1.0 ? x + 1.0 : x > 2.0 ? x - 2.0 : 0.0; }, false, false},
        // No finite value at the low end: bisection approaches it.
        {"log from zero", 0.0, 10.0, [](double x) { return std::log(x) - std::log(2.0); }, true, false},
        {"not a number low", 0.0, 10.0, [](double x) { return x < 1.0 ? std::nan("") : x - 3.0; }, true, false},
        // No root: the nearer bound.
        {"above everywhere", -246.0, 5000.0, [](double x) { return x + 1000.0; }, true, true},
        {"below everywhere", -246.0, 5000.0, [](double x) { return x - 6000.0; }, true, true},
        {"zero everywhere, zero low", -246.0, 5000.0, [](double) { return 0.0; }, false, true},
    };
    for (const FunctionCase& c : cases) {
        Counted counted{c.f}, bisected{c.f};
        const double found = cf::FindRoot(c.lo, c.hi, counted, c.zeroIsHigh);
        EXPECT_EQ(found, Bisection(c.lo, c.hi, std::ref(bisected), c.zeroIsHigh)) << c.name;
        // A round may take one step more than bisection, and there are a few rounds.
        EXPECT_LE(counted.calls, bisected.calls + 10) << c.name;
        if (c.smooth) {
            EXPECT_LE(counted.calls, bisected.calls / 2) << c.name;
        }
    }
}

// The states the routines search for, on feeds of 8 to 40 components: FindRoot
// through the routine against bisection of the same function.
std::vector<cf::Component> Components(int n, bool water) {
    std::vector<cf::Component> data;
    if (water) data.push_back(cf::WaterComponent());
    for (int i = 0; int(data.size()) < n; ++i) data.push_back(cf::RankedComponent(0.37 * i));
    return data;
}

std::vector<double> Feed(std::size_t n) {
    std::vector<double> z(n);
    for (std::size_t i = 0; i < n; ++i) z[i] = 0.05 + std::fabs(std::sin(1.7 * double(i) + 0.4));
    if (n > 3) z[2] = 0.0;  // an absent component
    return z;
}

double RelativeGap(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

struct FeedCase {
    int components;
    bool water;
    double T, P, vf;  // vf out of reach gives the nearer bound
};

TEST(FindRoot, FlashSearchesAgreeWithBisectionOverATableOfFeeds) {
    const std::vector<FeedCase> cases{
        {8, false, 80.0, 1.0, 0.4},  {30, true, 250.0, 3.0, 0.7}, {40, true, 600.0, 0.02, 0.1},
        {25, false, 2800.0, 1.08, 0.5}, {30, true, 20.0, 30.0, 1e-9}, {12, true, 150.0, 1.0, 1.0 - 1e-9},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.components) + " components at " + std::to_string(c.T));
        const std::vector<cf::Component> data = Components(c.components, c.water);
        const std::vector<double> z = Feed(data.size());
        const cf::SplitFeed two{z, data, 1.0, c.water};
        const cf::SplitOptions three{data, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock};
        const double H2 = cf::FlashEnthalpy(cf::SplitAt(c.T, c.P, two));
        const double H3 = cf::FlashEnthalpy(cf::SplitAt(c.T, c.P, z, three));
        const double lnPMin = std::log(cf::kPMin), lnPMax = std::log(cf::kPMax);

        EXPECT_LT(RelativeGap(cf::SplitPV(c.P, c.vf, two).T,
                              Bisection(cf::kTMin, cf::kTMax, [&](double t) { return cf::SplitAt(t, c.P, two).VF - c.vf; })),
                  1e-12);
        EXPECT_LT(RelativeGap(std::log(cf::SplitTV(c.T, c.vf, two).P),
                              Bisection(lnPMin, lnPMax, [&](double lp) { return c.vf - cf::SplitAt(c.T, std::exp(lp), two).VF; })),
                  1e-12);
        EXPECT_LT(RelativeGap(cf::SplitPH(c.P, H2, two).T,
                              Bisection(cf::kTMin, cf::kTMax, [&](double t) { return cf::FlashEnthalpy(cf::SplitAt(t, c.P, two)) - H2; })),
                  1e-12);
        EXPECT_LT(RelativeGap(cf::SplitPV(c.P, c.vf, z, three).T,
                              Bisection(cf::kTMin, cf::kTMax, [&](double t) { return cf::SplitAt(t, c.P, z, three).VF - c.vf; }, false)),
                  1e-12);
        EXPECT_LT(RelativeGap(std::log(cf::SplitTV(c.T, c.vf, z, three).P),
                              Bisection(lnPMin, lnPMax, [&](double lp) { return c.vf - cf::SplitAt(c.T, std::exp(lp), z, three).VF; })),
                  1e-12);
        EXPECT_LT(RelativeGap(cf::SplitPH(c.P, H3, z, three).T,
                              Bisection(cf::kTMin, cf::kTMax, [&](double t) { return cf::FlashEnthalpy(cf::SplitAt(t, c.P, z, three)) - H3; }, false)),
                  1e-12);
        EXPECT_EQ(cf::TemperatureAtVapourFraction(c.P, c.vf, z, data),
                  Bisection(cf::kTMin, cf::kTMax, [&](double t) { return cf::RachfordRiceSum(t, std::log(c.P), c.vf, z, data); }));
    }
}

}  // namespace
