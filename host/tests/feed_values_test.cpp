// The feed's values as the stream takes them: component flows and fractions
// keep their ratios at every scale a double holds to full precision, and a
// value below it is refused; the ways the feed warnings offer to choose a
// total or give an empty stream each solve.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/solve_helpers.h"

namespace {

using testing_helpers::Exact;
using testing_helpers::Has;
using testing_helpers::Solved;
using testing_helpers::SolveType;

const char* const kComponents[] = {"A", "B", "C"};

// The README's first stream (100 kmol/hr at 80 C and 2 bar), its feed given
// on a composition basis by `array` at `values` and `extra` on top.
std::vector<std::string> Feed(const char* basis, const char* array, const std::vector<double>& values,
                              const std::vector<std::string>& extra = {"--fix", "FR=100"}) {
    std::vector<std::string> args = {"ORVALEN", "--components", "A,B,C", "--set", std::string("COMPBASIS=") + basis,
                                     "--fix", "T=80", "--fix", "P=2"};
    for (std::size_t i = 0; i < values.size(); ++i)
        args.insert(args.end(), {"--fix", std::string(array) + "(" + kComponents[i] + ")=" + Exact(values[i])});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

struct FeedBasis {
    const char* basis;
    const char* array;
};
const FeedBasis kBases[] = {{"Mole-Flow", "FCR"}, {"Mass-Flow", "FMCR"}, {"Mole-Frac", "ZR"}, {"Mass-Frac", "ZMR"}};

// The printed values hold 12 digits: a balance met to rounding is met to
// a few parts in 1e12.
void ExpectBalanced(const Solved& s) {
    for (const auto& [total, flow, fraction] : {std::tuple{"F", "FCN", "ZN"}, std::tuple{"FM", "FMCN", "ZMN"}}) {
        double sum = 0.0;
        for (const char* c : kComponents) {
            const std::string at = std::string("(") + c + ")";
            const double expected = s[total] * s[fraction + at];
            EXPECT_NEAR(s[flow + at], expected, 1e-10 * std::fabs(expected)) << flow << at;
            sum += s[fraction + at];
        }
        EXPECT_NEAR(sum, 1.0, 1e-10) << fraction;
    }
}

// 2 : 3 : 5 at any scale from 1e-300 is the feed at 2 : 3 : 5: each basis
// meets its balances and sums, with the compositions of the same ratio at
// a scale of 1 (subnormal values, which lose the ratio, are refused below).
TEST(FeedValues, RatiosHoldOnEveryBasisAtEveryScale) {
    for (const FeedBasis& b : kBases) {
        SCOPED_TRACE(b.basis);
        const Solved unit = SolveType(Feed(b.basis, b.array, {0.2, 0.3, 0.5}));
        ASSERT_SOLVED(unit);
        for (double scale : {1e-300, 1e-150, 1e-30, 1e-3}) {
            SCOPED_TRACE("scale " + Exact(scale));
            const Solved s = SolveType(Feed(b.basis, b.array, {2 * scale, 3 * scale, 5 * scale}));
            ASSERT_SOLVED(s);
            ExpectBalanced(s);
            EXPECT_NEAR(s["F"], 100.0, 1e-9);
            for (const char* c : kComponents) EXPECT_NEAR(s[std::string("ZN(") + c + ")"], unit[std::string("ZN(") + c + ")"], 1e-9) << c;
            EXPECT_NEAR(s["VF"], unit["VF"], 1e-9);
        }
    }
}

// A tiny total is met as a large one is: from either start each basis
// converges to its total with its balances and sums, though every residual
// of its flows lies far below the tolerance wherever F stands. The total is
// FR on every basis, or on a flow basis with TOTFLOWSPEC false the flows'
// sum (F, FM).
TEST(FeedValues, TinyTotalsMeetTheirBalancesFromEitherStart) {
    struct Case {
        FeedBasis feed;
        std::vector<double> values;  // at a total of 1
        const char* total;           // the unknown that takes the total
        bool sum;                    // the total is the values' sum, not FR
    };
    const Case cases[] = {{kBases[0], {20, 30, 50}, "F", false},     {kBases[1], {20, 30, 50}, "F", false},
                          {kBases[2], {0.2, 0.3, 0.5}, "F", false},  {kBases[3], {0.2, 0.3, 0.5}, "F", false},
                          {kBases[0], {0.2, 0.3, 0.5}, "F", true},   {kBases[1], {0.2, 0.3, 0.5}, "FM", true}};
    for (const Case& c : cases) {
        for (const char* start : {"split", "defaults"}) {
            for (double total : {1e-300, 1e-150, 1e-30, 1e-20, 1e-3}) {
                SCOPED_TRACE(std::string(c.feed.basis) + (c.sum ? " summed" : "") + " from " + start + ", total " +
                             Exact(total));
                std::vector<double> values = c.values;
                if (c.sum)
                    for (double& v : values) v *= total;
                const std::vector<std::string> totalArgs = {"--fix", "FR=" + Exact(total)};
                const std::vector<std::string> sumArgs = {"--set", "TOTFLOWSPEC=false"};
                std::vector<std::string> extra = c.sum ? sumArgs : totalArgs;
                extra.insert(extra.end(), {"--start", start});
                const Solved s = SolveType(Feed(c.feed.basis, c.feed.array, values, extra));
                ASSERT_SOLVED(s);
                EXPECT_NEAR(s[c.total], total, 1e-11 * total);
                ExpectBalanced(s);
            }
        }
    }
}

// A component absent from the feed is met at 0 to the rounding the other
// balances throw about it (a flow of 1e-22 beside 10 kmol/hr), which no
// step settles: the point stands, and the absent flows stay at that
// rounding. On each property mode and flash basis, the states the check of
// small balances first refused.
TEST(FeedValues, AComponentAbsentFromTheFeedIsNotHeldUpByItsRounding) {
    const std::vector<std::vector<std::string>> cases = {
        {"ORVALEN", "--components", "C8,C7,C5", "--set", "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=Equation",
         "--fix", "T=248.9296", "--fix", "P=0.59851", "--fix", "FCR(C8)=5.043399963791025", "--fix", "FCR(C7)=0.0",
         "--fix", "FCR(C5)=4.956600036208976"},
        {"ORVALEN", "--components", "CAT,WATER,C9", "--set", "GLOBALPROPMODE=Local", "--set",
         "FLASHBASIS=SmoothEquation", "--fix", "T=10.131", "--fix", "P=0.20655", "--fix", "FCR(CAT)=0.0", "--fix",
         "FCR(WATER)=4.944859813696035", "--fix", "FCR(C9)=5.055140186303966"},
        {"ORVALEN", "--components", "C,C5,C9,C12", "--set", "FLASHBASIS=Procedure", "--fix", "T=311.7641", "--fix",
         "P=0.27374", "--fix", "FCR(C)=0.0", "--fix", "FCR(C5)=3.5619550359721886e-09", "--fix",
         "FCR(C9)=4.149198016678489", "--fix", "FCR(C12)=4.345596421331715"},
    };
    for (std::vector<std::string> args : cases) {
        args.insert(args.end(), {"--set", "VALIDPHASES=Vapor-Only", "--fix", "FR=10"});
        SCOPED_TRACE(args[2]);
        const Solved s = SolveType(args);
        ASSERT_SOLVED(s);
        std::string absent;  // the component fixed at FCR = 0
        for (const std::string& a : args)
            if (a.starts_with("FCR(") && a.ends_with(")=0.0")) absent = a.substr(4, a.find(')') - 4);
        EXPECT_NEAR(s["F"], 10.0, 1e-11);
        EXPECT_LE(std::fabs(s["FCN(" + absent + ")"]), 1e-18);
        EXPECT_LE(std::fabs(s["ZMN(" + absent + ")"]), 1e-18);
    }
}

// A trace's flows in the sensor, of 7e-9 kmol/hr, as F times a fraction
// the sum of fractions of 1 rounds: their step from the point is that
// rounding times F, which no full step settles, and the point stands.
TEST(FeedValues, ATraceIsJudgedByTheRoundingOfTheFractionsItIsMadeOf) {
    const Solved s = SolveType(
        {"ORVALEN", "--components", "C9,GIR,CAT,D5,N4QCC,WATER,POL", "--set", "VALIDPHASES=Vapor-Only", "--set",
         "FLASHBASIS=SmoothEquation", "--fix", "T=131.3415", "--fix", "P=3.20329", "--fix", "FR=10", "--fix",
         "FCR(C9)=2.1820755961373166", "--fix", "FCR(GIR)=1.828107165463659", "--fix", "FCR(CAT)=0.0", "--fix",
         "FCR(D5)=7.229219594448408e-09", "--fix", "FCR(N4QCC)=3.430410224545799e-09", "--fix", "FCR(WATER)=0.0",
         "--fix", "FCR(POL)=5.989817227739395", "--set", "SENSORACTIVE=Yes", "--set",
         "SSENSOR(1).PROPERTYLIST=True Composition", "--fix", "SSENSOR(1).PROPLVOLPCDIST=15.506", "--fix",
         "SSENSOR(1).PROPPRESSURE=1.00389"});
    ASSERT_SOLVED(s);
    EXPECT_NEAR(s["FCN(D5)"], 7.229219594448408e-09, 1e-11 * 7.229219594448408e-09);
}

// Flows whose product with their fixed total lies below the smallest normal
// double leave the balance that normalises them 0 = 0 at any flows: they are
// refused with the smallest total taken, and that total is taken.
TEST(FeedValues, FlowsTooSmallForTheirTotalAreRefused) {
    const std::string smallest = "1.1125369292536006e-08";
    for (const FeedBasis& b : {kBases[0], kBases[1]}) {
        SCOPED_TRACE(b.basis);
        const std::vector<double> flows = {2e-300, 3e-300, 5e-300};
        const Solved s = SolveType(Feed(b.basis, b.array, flows, {"--fix", "FR=1e-298"}));
        EXPECT_EQ(s.outcome.status, driver::kExitBadInput) << s.outcome.out;
        EXPECT_TRUE(Has(s.outcome.err, "modelhost: FR = 1e-298 kmol/hr is too small for " + std::string(b.array) +
                                           "(A) = 2e-300 ") &&
                    Has(s.outcome.err, "the smallest total taken is " + smallest + " kmol/hr"))
            << s.outcome.err;
        EXPECT_EQ(s.outcome.out, "");
        const Solved least = SolveType(Feed(b.basis, b.array, flows, {"--fix", "FR=" + smallest, "--start", "defaults"}));
        ASSERT_SOLVED(least);
        EXPECT_NEAR(least["F"], 1.1125369292536006e-08, 1e-19);
        ExpectBalanced(least);
    }
}

// A value below the smallest normal double is refused on every basis, with
// the value and the smallest magnitude taken; that one is taken.
TEST(FeedValues, ValuesBelowTheSmallestNormalDoubleAreRefused) {
    const std::string smallest = "a real is 0 or of magnitude at least 2.2250738585072014e-308";
    for (const FeedBasis& b : kBases) {
        SCOPED_TRACE(b.basis);
        const Solved s = SolveType(Feed(b.basis, b.array, {2e-323, 3e-323, 5e-323}));
        EXPECT_EQ(s.outcome.status, driver::kExitBadInput) << s.outcome.out;
        EXPECT_TRUE(Has(s.outcome.err, "modelhost: --fix " + std::string(b.array) + "(A)=1.9762625833649862e-323: " +
                                           b.array + "(A) is a real variable and cannot hold "
                                           "'1.9762625833649862e-323'; " + smallest))
            << s.outcome.err;
        EXPECT_EQ(s.outcome.out, "");
    }
    const Solved least = SolveType(Feed("Mole-Flow", "FCR", {2.2250738585072014e-308, 2.2250738585072014e-308,
                                                              4.4501477170144028e-308}));
    ASSERT_SOLVED(least);
    ExpectBalanced(least);
    EXPECT_NEAR(least["ZN(A)"], 0.25, 1e-12);
    EXPECT_NEAR(least["ZN(C)"], 0.5, 1e-12);
}

// Normal values whose fractions in the stream come out below the smallest
// normal double (a flow of 2.4e-308 beside flows of hundreds) lose their
// digits as a subnormal value given would: on every basis they are refused
// after the solve with the least magnitude that keeps them, and a hair
// above that magnitude is taken.
TEST(FeedValues, ValuesWhoseFractionsUnderflowAreRefused) {
    for (const FeedBasis& b : {kBases[0], kBases[1]}) {
        for (const double tiny : {2.4e-308, 2.4e-306}) {
            SCOPED_TRACE(std::string(b.basis) + " " + Exact(tiny));
            const Solved s = SolveType(Feed(b.basis, b.array, {tiny, 300, 500}));
            EXPECT_EQ(s.outcome.status, driver::kExitBadInput) << s.outcome.out;
            EXPECT_TRUE(Has(s.outcome.err, "modelhost: solve ORVALEN: " + std::string(b.array) + "(A) = ") &&
                        Has(s.outcome.err, "below the smallest normal double"))
                << s.outcome.err;
            EXPECT_EQ(s.outcome.out, "");
            const std::size_t from = s.outcome.err.find("of magnitude at least ");
            ASSERT_NE(from, std::string::npos) << s.outcome.err;
            const double least = std::strtod(s.outcome.err.c_str() + from + 22, nullptr);
            const Solved taken = SolveType(Feed(b.basis, b.array, {1.01 * least, 300, 500}));
            ASSERT_SOLVED(taken);
            EXPECT_GE(std::min(taken["ZN(A)"], taken["ZMN(A)"]), 2.2250738585072014e-308);
            EXPECT_LT(std::min(taken["ZN(A)"], taken["ZMN(A)"]), 2.3e-308);
        }
    }
}

// A standard liquid volume of 0 gives a component's standard-volume fraction
// 0 whatever its flow: the refusal names that volume as what made the zero,
// not the flow given (which it told to give as 0).
TEST(FeedValues, AZeroStandardVolumeIsNamedAsWhatMadeItsFractionZero) {
    const Solved s = SolveType({"ORVALEN", "--components", "A,B", "--set", "FLOWBASIS=StdVol", "--fix", "T=80",
                                "--fix", "P=2", "--fix", "FVLSTDR=10", "--fix", "FCR(A)=40", "--fix", "FCR(B)=60",
                                "--fix", "VLSTDC(A)=0", "--fix", "VLSTDC(B)=0.05"});
    EXPECT_EQ(s.outcome.status, driver::kExitBadInput) << s.outcome.out;
    EXPECT_TRUE(Has(s.outcome.err, "modelhost: solve ORVALEN: VLSTDC(A) = 0.0 m3/kmol gives ZVLSTDN(A) = 0.0 for "
                                   "FCR(A) = 40.0 kmol/hr"))
        << s.outcome.err;
    EXPECT_TRUE(Has(s.outcome.err, "give VLSTDC(A) a value above 0")) << s.outcome.err;
    EXPECT_FALSE(Has(s.outcome.err, "FCR(A) = 40.0 kmol/hr gives")) << s.outcome.err;
}

// A fraction the solve leaves below the normal range where the value given
// asks for a normal one is the solve's failure, not the user's value: a
// degenerate two-liquid state whose feed is all C53, from the defaults,
// meets the tolerance with C6's mole fraction at 0 where its standard-volume
// fraction of 5.7e-250 asks for 6.5e-250 (the split start's answer). It was
// refused as a value given that small, exit 2, with the advice to give it as
// 0; now the message names the fraction asked for and the one left.
TEST(FeedValues, AFractionTheSolveLeftBelowTheNormalRangeIsNoRefusalOfTheValue) {
    const std::vector<std::string> state = {
        "ORVALEN", "--components", "C17,C6,C53,C32", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set",
        "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=SmoothEquation", "--fix", "T=315.316", "--fix", "P=0.0116483",
        "--set", "COMPBASIS=StdVol-Frac", "--fix", "FR=10", "--fix", "ZVLSTDR(C17)=0.0", "--fix",
        "ZVLSTDR(C6)=5.730928935180681e-250", "--fix", "ZVLSTDR(C53)=1.0", "--fix", "ZVLSTDR(C32)=0.0", "--fix",
        "VLSTDC(C17)=0.39422", "--fix", "VLSTDC(C6)=0.387869", "--fix", "VLSTDC(C53)=0.440206", "--fix",
        "VLSTDC(C32)=0.373767", "--set", "SENSORACTIVE=Yes", "--set",
        "SSENSOR(1).PROPERTYLIST=Low Heating Values,True Composition"};
    const double asked = 5.730928935180681e-250 / 0.387869 / (5.730928935180681e-250 / 0.387869 + 1.0 / 0.440206);
    std::vector<std::string> split = state, defaults = state;
    split.insert(split.end(), {"--start", "split"});
    defaults.insert(defaults.end(), {"--start", "defaults"});
    const Solved placed = SolveType(split);
    ASSERT_SOLVED(placed);
    EXPECT_NEAR(placed["ZN(C6)"], asked, 1e-9 * asked);
    const Solved s = SolveType(defaults);
    if (s.outcome.status == 0) {  // placed from the defaults too: nothing to blame
        EXPECT_NEAR(s["ZN(C6)"], asked, 1e-9 * asked);
        return;
    }
    EXPECT_EQ(s.outcome.status, driver::kExitUnsolved) << s.outcome.err;
    EXPECT_FALSE(Has(s.outcome.err, "refused as a value given")) << s.outcome.err;
    const std::size_t from = s.outcome.err.find("asks for ZN(C6) = ");
    ASSERT_NE(from, std::string::npos) << s.outcome.err;
    EXPECT_NEAR(std::strtod(s.outcome.err.c_str() + from + 18, nullptr), asked, 1e-12 * asked);
    EXPECT_TRUE(Has(s.outcome.err, "the solve left it at 0.0 kmol/kmol")) << s.outcome.err;
}

// The least magnitude a refusal names is itself taken, over a seeded table
// of values and sizes: read off a subnormal fraction, a least named exactly
// lay one unit in the last place short and was refused again.
TEST(FeedValues, TheLeastMagnitudeARefusalNamesIsTaken) {
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int refused = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        const FeedBasis& b = kBases[attempt % 2];
        const double tiny = 2.2250738585072014e-308 * (1.0 + 40.0 * unit(random));
        const std::vector<double> flows = {tiny, std::pow(10.0, 4.0 * unit(random) - 0.5),
                                           std::pow(10.0, 4.0 * unit(random) - 0.5)};
        const std::vector<std::string> total = {"--fix", "FR=" + Exact(std::pow(10.0, 4.0 * unit(random)))};
        SCOPED_TRACE(std::string(b.basis) + " " + Exact(flows[0]) + " beside " + Exact(flows[1]) + ", " +
                     Exact(flows[2]) + " " + total[1]);
        const Solved s = SolveType(Feed(b.basis, b.array, flows, total));
        if (s.outcome.status == 0) continue;  // every fraction normal: nothing to refuse
        ASSERT_EQ(s.outcome.status, driver::kExitBadInput) << s.outcome.err;
        const std::size_t from = s.outcome.err.find("of magnitude at least ");
        ASSERT_NE(from, std::string::npos) << s.outcome.err;
        ++refused;
        const double least = std::strtod(s.outcome.err.c_str() + from + 22, nullptr);
        const Solved taken = SolveType(Feed(b.basis, b.array, {least, flows[1], flows[2]}, total));
        EXPECT_EQ(taken.outcome.status, 0) << s.outcome.err << "\nfollowed: " << taken.outcome.err;
    }
    EXPECT_GE(refused, 30);
}

// The two ways the warning on a total never chosen offers, and the empty
// stream the warning on zero flows offers, on each basis: each solves, to
// the total asked for, without a word.
TEST(FeedValues, TheWaysTheFeedWarningsOfferEachSolve) {
    struct Case {
        std::vector<std::string> args;
        double total;  // F
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {Feed("Mole-Flow", "FCR", {20, 30, 50}, {"--fix", "FR=50"}), 50.0},
        {Feed("Mole-Flow", "FCR", {20, 30, 50}, {"--set", "TOTFLOWSPEC=false"}), 100.0},
        {Feed("Mass-Flow", "FMCR", {0.005, 0.01, 0.015}, {"--set", "TOTFLOWSPEC=false"}), 0.000986742424242},
        {Feed("Mole-Flow", "FCR", {1, 1, 1}, {"--fix", "FR=0"}), 0.0},
        {Feed("Mass-Flow", "FMCR", {1, 1, 1}, {"--fix", "FR=0"}), 0.0},
        {Feed("Mole-Frac", "ZR", {0.2, 0.3, 0.5}, {"--fix", "FR=0"}), 0.0},
        {Feed("Mass-Frac", "ZMR", {0.2, 0.3, 0.5}, {"--fix", "FR=0"}), 0.0},
    };
    for (const Case& c : cases) {
        std::string given;
        for (const std::string& a : c.args) given += a + " ";
        SCOPED_TRACE(given);
        const Solved s = SolveType(c.args);
        ASSERT_SOLVED(s);
        EXPECT_EQ(s.outcome.err, "");
        EXPECT_NEAR(s["F"], c.total, 1e-9 * std::max(1.0, c.total));
    }
}

// Fractions all 0 are told as such, once; no word promises to divide them
// by their sum of 0.
TEST(FeedValues, FractionsAllZeroAreNotNormalised) {
    for (const FeedBasis& b : {kBases[2], kBases[3]}) {
        SCOPED_TRACE(b.basis);
        const Solved s = SolveType(Feed(b.basis, b.array, {0, 0, 0}));
        EXPECT_TRUE(Has(s.outcome.err, "warning: the fixed " + std::string(b.array) + " are all 0")) << s.outcome.err;
        EXPECT_FALSE(Has(s.outcome.err, "dividing")) << s.outcome.err;
    }
}

}  // namespace

// A trace beside a total far from 1 meets its rows at its own scale, not
// only to the absolute tolerance: A at 1e-300 beside 0.3 and 0.5 (Vapor-Only)
// gives a fraction of 1.25e-300 on its own basis, and the other basis's
// fraction, its flow and its standard volume follow by their rows. Before,
// ZN(A) was 0 at FR=1e7 and 1e-3 on Mole-Frac, and ZMN(A) 4.1e-25 on
// Mass-Flow at FR=1e7 and 5.1e-16 on the standard-volume basis.
TEST(FeedValues, ATraceMeetsItsRowsAtItsOwnScale) {
    struct Case {
        FeedBasis feed;
        std::vector<std::string> total;
        const char* own;  // the fraction that is 1e-300 / 0.8
    };
    const Case cases[] = {
        {kBases[2], {"--fix", "FR=1e7"}, "ZN(A)"},
        {kBases[2], {"--fix", "FR=1e-3"}, "ZN(A)"},
        {kBases[1], {"--fix", "FR=1e7"}, "ZMN(A)"},
        {kBases[3], {"--set", "FLOWBASIS=StdVol", "--fix", "FVLSTDR=1e7"}, "ZMN(A)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> extra = c.total;
        extra.insert(extra.end(), {"--set", "VALIDPHASES=Vapor-Only"});
        SCOPED_TRACE(std::string(c.feed.basis) + " " + c.total.back());
        const Solved s = SolveType(Feed(c.feed.basis, c.feed.array, {1e-300, 0.3, 0.5}, extra));
        ASSERT_SOLVED(s);
        EXPECT_EQ(s.outcome.err.find("met only to the tolerance"), std::string::npos) << s.outcome.err;
        EXPECT_NEAR(s[c.own], 1.25e-300, 1e-10 * 1.25e-300);
        const double zn = s["ZN(A)"];
        EXPECT_NEAR(s["ZMN(A)"] * s["MW"], zn * s["MWC(A)"], 1e-10 * zn * s["MWC(A)"]);
        EXPECT_NEAR(s["FCN(A)"], s["F"] * zn, 1e-10 * s["F"] * zn);
        EXPECT_NEAR(s["PVAP(1).Y(A)"], zn, 1e-10 * zn);
    }
}

// A trace on the road of two liquids and a vapour meets its coupled
// equilibrium and balance rows at its own scale on every basis: A's vapour
// and liquid-2 fractions are K1 X1 and Y D^3 / K1 (A's distribution
// ln D = 1; liquid 2 is locked by D^-3), each liquid's own K-value carries
// it to the vapour (K2 X2 = Y), and the three phases hold its feed. On Mass-Frac the build before printed Y(A) = X2(A) = 0 beside
// X1(A) = 3.9e-200 (4.5 times its value), Y(A) named held at its bound 0
// where its row asked for 2e-199: the step's rounding had pushed it to
// -1e-37.
TEST(FeedValues, ATraceMeetsItsCoupledPhaseRowsAtItsOwnScale) {
    for (const FeedBasis& b : kBases) {
        for (double trace : {1e-200, 1e-100}) {
            SCOPED_TRACE(std::string(b.basis) + " " + Exact(trace));
            const bool flows = std::string(b.array).find('F') == 0;
            const double rest = flows ? 100.0 : 1.0;
            const Solved s = SolveType(Feed(b.basis, b.array, {trace, 0.4 * rest, 0.6 * rest},
                                            {"--fix", "FR=100", "--set", "VALIDPHASES=Vapor-Liquid-Liquid"}));
            ASSERT_SOLVED(s);
            EXPECT_FALSE(Has(s.outcome.err, "(A) is held")) << s.outcome.err;
            const auto at = [&](const char* name) { return s[std::string("PFLASH3(1).") + name]; };
            const double y = at("Y(A)"), x1 = at("X1(A)"), x2 = at("X2(A)");
            EXPECT_GT(x1, 0.0);
            EXPECT_NEAR(y, at("K1(A)") * x1, 1e-10 * y);
            EXPECT_NEAR(x2, y * std::exp(3.0) / at("K1(A)"), 1e-10 * x2);
            EXPECT_NEAR(at("K2(A)") * x2, y, 1e-10 * y);
            const double held = at("VF") * y + at("LF1") * x1 + at("LF2") * x2;
            EXPECT_NEAR(held, at("Z(A)"), 1e-10 * at("Z(A)"));
        }
    }
}

// A trace the feed holds, met from the defaults on the rigorous two-liquid
// road, where a step takes its fraction from the default 0.2 to exactly 0
// (0.2 - 0.2 rounds there) and the polish must bring it back. Judged at the
// sizes of the point stepped from, the trace's equilibrium rows (their
// output a lock at 0) counted as off by all of their terms at any value,
// its second-liquid fraction took the rounding of the step's largest
// change, a bound cut it to 0, and ZN stayed at 0: the answer was refused
// as a fraction below the normal range. Where the second liquid's K-value
// is 2.9e28, one step at the unknowns' own scale, sized where the full step's
// rounding put the fraction, lands off by all of its row's terms: the next
// settles it. From the defaults and from the split alike, ZN is the
// fraction given and the three phases hold it.
TEST(FeedValues, ARigorousTraceIsMetFromTheDefaults) {
    struct Case {
        const char* T;
        const char* P;
        std::vector<double> z;  // C, C14, C21, C6, C9
    };
    const Case cases[] = {
        {"2421.8952", "22.468551",
         {0.28148552326369913, 0.26056652920333634, 1.2257091729989437e-159, 0.24608097726830092,
          0.21186697026466358}},
        {"2892.6941669908883", "0.270468597631239",
         {0.48149136516008867, 0.08141420825230004, 2.486541675667918e-206, 0.20572867004610496,
          0.23136575654150632}},
        {"2617.1579422383866", "6.150943645202822",
         {0.3066310204178769, 0.1842479894063962, 3.251906967156112e-128, 0.4180739945981282,
          0.09104699557759868}},
    };
    const char* names[] = {"C", "C14", "C21", "C6", "C9"};
    for (const Case& c : cases) {
        std::vector<std::string> state = {"ORVALEN", "--components", "C,C14,C21,C6,C9", "--set",
                                          "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "COMPBASIS=Mole-Frac",
                                          "--fix", "FR=10", "--fix", std::string("T=") + c.T, "--fix",
                                          std::string("P=") + c.P, "--set", "GLOBALPROPMODE=Rigorous"};
        for (std::size_t i = 0; i < c.z.size(); ++i)
            state.insert(state.end(), {"--fix", std::string("ZR(") + names[i] + ")=" + Exact(c.z[i])});
        const double given = c.z[2];
        for (const char* start : {"defaults", "split"}) {
            SCOPED_TRACE(std::string(c.T) + " C from the " + start);
            std::vector<std::string> args = state;
            args.insert(args.end(), {"--start", start});
            const Solved s = SolveType(args);
            ASSERT_SOLVED(s);
            EXPECT_FALSE(Has(s.outcome.err, "met only to the tolerance")) << s.outcome.err;
            const double zn = s["ZN(C21)"];
            EXPECT_NEAR(zn, given, 1e-9 * given);
            const auto at = [&](const char* name) { return s[std::string("PFLASH3(1).") + name]; };
            const double held = at("VF") * at("Y(C21)") + at("LF1") * at("X1(C21)") + at("LF2") * at("X2(C21)");
            EXPECT_NEAR(held, zn, 1e-9 * zn);
            EXPECT_GT(at("X2(C21)"), 0.0);
            EXPECT_NEAR(at("K2(C21)") * at("X2(C21)"), at("Y(C21)"), 1e-9 * at("Y(C21)"));
        }
    }
}

// A trace given by standard-volume fraction, met from the defaults as from
// the split: its mole fraction is the given fraction over its standard
// volume, normalised, and the phases hold it. A step from the defaults took
// its mole fraction to exactly 0; the trace's standard-volume row, which
// reads every component's mole fraction, was counted as held by an absent
// component's fraction at its bound 0 (thrown to -1e-31 by the step's
// rounding, it would meet the row alone at -8), left out of the polish, and
// the answer was refused as a value given below the normal range.
TEST(FeedValues, AStandardVolumeTraceIsMetFromTheDefaults) {
    struct Case {
        std::vector<std::string> names;
        const char* road;
        const char* mode;
        const char* flashBasis;
        const char* T;
        const char* P;
        std::vector<double> z, v;  // ZVLSTDR and VLSTDC, in the components' order
        std::size_t trace;
        const char* flash;  // the flash holding the phases; none on one liquid
    };
    const Case cases[] = {
        {{"C57", "LZ", "XU", "C20"}, "Liquid-Only", "Local", "SmoothEquation", "22.8809", "26.5021",
         {0.4824402136208745, 0.5175597863791255, 4.698187718106868e-201, 0.0},
         {0.08968, 0.351165, 0.232722, 0.209152}, 2, nullptr},
        {{"C41", "C57", "C56", "C32", "C12"}, "Liquid-Only", "Rigorous", "SmoothEquation", "505.591", "1.27779",
         {0.4083332178299473, 7.460326078098005e-251, 0.5916667821700526, 0.0, 0.0},
         {0.445464, 0.102764, 0.063992, 0.454971, 0.121795}, 1, nullptr},
        {{"C7", "C", "C53", "LZ"}, "Vapor-Liquid-Liquid", "Rigorous", "SmoothEquation", "276.722", "1.68094",
         {0.6592060201253764, 0.0, 1.4305643866567883e-146, 0.3407939798746236},
         {0.357174, 0.101879, 0.239115, 0.250579}, 2, "PFLASH3(1)."},
        {{"WATER", "C45", "C12", "C", "C53", "XU"}, "Vapor-Liquid-FreeWater", "Rigorous", "Procedure", "-60.1037",
         "0.131226",
         {0.2803448539211208, 1.6642990320378004e-120, 0.37317409623286807, 0.07731975811683894, 0.0,
          0.2691612917291722},
         {0.390584, 0.138587, 0.208874, 0.106614, 0.495456, 0.397876}, 1, "PFLASH2W(1)."},
    };
    for (const Case& c : cases) {
        std::string components;
        for (const std::string& name : c.names) components += (components.empty() ? "" : ",") + name;
        std::vector<std::string> state = {"ORVALEN", "--components", components, "--set",
                                          std::string("VALIDPHASES=") + c.road, "--set",
                                          std::string("GLOBALPROPMODE=") + c.mode, "--set",
                                          std::string("FLASHBASIS=") + c.flashBasis, "--fix",
                                          std::string("T=") + c.T, "--fix", std::string("P=") + c.P, "--set",
                                          "COMPBASIS=StdVol-Frac", "--fix", "FR=10", "--set", "SENSORACTIVE=Yes",
                                          "--set", "SSENSOR(1).PROPERTYLIST=Low Heating Values,True Composition"};
        double moles = 0.0;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            state.insert(state.end(), {"--fix", "ZVLSTDR(" + c.names[i] + ")=" + Exact(c.z[i]), "--fix",
                                       "VLSTDC(" + c.names[i] + ")=" + Exact(c.v[i])});
            moles += c.z[i] / c.v[i];
        }
        const std::string trace = "(" + c.names[c.trace] + ")";
        const double given = c.z[c.trace] / c.v[c.trace] / moles;
        for (const char* start : {"defaults", "split"}) {
            SCOPED_TRACE(components + " on " + c.road + " from the " + start);
            std::vector<std::string> args = state;
            args.insert(args.end(), {"--start", start});
            const Solved s = SolveType(args);
            ASSERT_SOLVED(s);
            EXPECT_FALSE(Has(s.outcome.err, "met only to the tolerance")) << s.outcome.err;
            const double zn = s["ZN" + trace];
            EXPECT_NEAR(zn, given, 1e-9 * given);
            EXPECT_NEAR(s["FCN" + trace], s["F"] * zn, 1e-9 * s["F"] * zn);
            if (!c.flash) {
                EXPECT_NEAR(s["PLIQ(1).X" + trace], zn, 1e-9 * zn);
                continue;
            }
            const auto at = [&](const std::string& name) { return s[c.flash + name]; };
            const double held = at("VF") * at("Y" + trace) + at("LF1") * at("X1" + trace) +
                                at("LF2") * at("X2" + trace);
            EXPECT_NEAR(held, zn, 1e-9 * zn);
        }
    }
}

// A tiny total on the one-phase roads' mass and volume bases, from either
// start: FMR or FVR of 1e-300 is met, with F and the flows made of it. Mass
// at 1e-300 was refused, the step setting FM while it left F at 0 (abs(F)
// has no slope there) and then the flows.
TEST(FeedValues, TinyMassAndVolumeTotalsSolveOnOnePhaseRoads) {
    for (const char* road : {"Vapor-Only", "Liquid-Only"}) {
        for (const auto& [basis, total] : {std::pair{"Mass", "FMR"}, std::pair{"Volume", "FVR"}}) {
            for (const char* start : {"split", "defaults"}) {
                SCOPED_TRACE(std::string(road) + " " + basis + " from " + start);
                const Solved s = SolveType(Feed("Mole-Flow", "FCR", {0.2, 0.3, 0.5},
                                                {"--set", std::string("VALIDPHASES=") + road, "--set",
                                                 std::string("FLOWBASIS=") + basis, "--fix",
                                                 std::string(total) + "=1e-300", "--start", start}));
                ASSERT_SOLVED(s);
                EXPECT_NEAR(s[std::string(basis) == "Mass" ? "FM" : "FV"], 1e-300, 1e-11 * 1e-300);
                ExpectBalanced(s);
            }
        }
    }
}
