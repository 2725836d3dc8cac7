// The stream's results that describe one equilibrium, solved through
// modelhost and held against equilibrium worked out from the component data
// alone (reference_equilibrium.h): the sensor's dew, distillation and bubble
// results are those of the stream's own flash, and the liquid with free
// water decants as the water's data say.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/routines/closed_forms.h"
#include "host/tests/reference_equilibrium.h"
#include "host/tests/solve_helpers.h"

namespace {

namespace cf = routines::closed;

using testing_helpers::Exact;
using testing_helpers::Solved;
constexpr auto Solve = testing_helpers::SolveType;

const std::vector<std::string> kABC = {"A", "B", "C"};
const std::vector<double> kZ = {0.2, 0.3, 0.5};
const std::vector<cf::Component> kData = cf::ComponentsNamed(kABC);

// 100 kmol/hr of 0.2 A, 0.3 B, 0.5 C at T, P with the sensor on.
Solved SolveStream(double T, double P, double pct, double propPressure) {
    return Solve({"ORVALEN", "--components", "A,B,C", "--fix", "T=" + Exact(T), "--fix", "P=" + Exact(P),
                  "--fix", "FR=100", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50", "--set",
                  "SENSORACTIVE=Yes", "--set",
                  "SSENSOR(1).PROPERTYLIST=Dew Temperature,ASTM D86 Temperature,ASTM D1160 Temperature,"
                  "Vapor Pressure,True Composition",
                  "--set", "SSENSOR(1).PROPLVOLPCDIST=" + Exact(pct), "--set",
                  "SSENSOR(1).PROPPRESSURE=" + Exact(propPressure)});
}

// The two-phase flash's liquid fraction for the same feed at T, P.
double FlashLiquidFraction(double T, double P) {
    const Solved s = Solve({"PROPS_FLASH2", "--components", "A,B,C", "--fix", "T=" + Exact(T), "--fix",
                            "P=" + Exact(P), "--fix", "Z(A)=0.2", "--fix", "Z(B)=0.3", "--fix", "Z(C)=0.5"});
    EXPECT_EQ(s.outcome.status, 0) << s.outcome.err;
    return s["LF"];
}

struct StreamState {
    const char* name;
    double T, P;
    double vfLow, vfHigh;  // where the stream's vapour fraction lies
};

// A two-phase, an all-liquid and an all-vapour stream: the dew point at the
// stream's P is where the flash of the stream's feed turns all vapour, the
// bubble pressure at its T where the feed starts to boil, the distillation
// temperatures where the stated share of it is vapour, and the true species
// split as the stream's flash.
TEST(SolveSensorEquilibrium, DewPointIsWhereTheStreamsFlashTurnsAllVapour) {
    const StreamState states[] = {{"TwoPhase", 60.0, 2.0, 0.1, 0.3},
                                  {"AllLiquid", 20.0, 5.0, 0.0, 1e-5},
                                  {"AllVapour", 120.0, 1.0, 1.0 - 1e-5, 1.0}};
    for (const StreamState& c : states) {
        SCOPED_TRACE(c.name);
        const Solved s = SolveStream(c.T, c.P, 30.0, 0.1);
        ASSERT_SOLVED(s);
        const double vf = s["VF"], tdew = s["SSENSOR(1).TDEW"];
        EXPECT_GE(vf, c.vfLow);
        EXPECT_LE(vf, c.vfHigh);
        EXPECT_NEAR(vf, reference::VapourFraction(c.T, c.P, kZ, kData), 1e-5);
        EXPECT_NEAR(tdew, reference::DewPoint(c.P, kZ, kData), 1e-8);
        // The flash keeps a liquid half a kelvin below the dew point and has
        // none (only the phase-existence product's trace) half a kelvin above.
        EXPECT_GT(FlashLiquidFraction(tdew - 0.5, c.P), 1e-2);
        EXPECT_LT(FlashLiquidFraction(tdew + 0.5, c.P), 1e-4);

        EXPECT_NEAR(reference::VapourFraction(s["SSENSOR(1).D86T"], cf::kPRef, kZ, kData), 0.3, 1e-9);
        EXPECT_NEAR(reference::VapourFraction(s["SSENSOR(1).D1160T"], 0.1, kZ, kData), 0.3, 1e-9);
        double bubblePressure = 0.0;
        for (std::size_t i = 0; i < kZ.size(); ++i) bubblePressure += kZ[i] * reference::SaturationPressure(kData[i], c.T);
        EXPECT_NEAR(s["SSENSOR(1).PVAPOR"], bubblePressure, 1e-9 * bubblePressure);
        EXPECT_NEAR(s["SSENSOR(1).TRUE_VF"], vf, 1e-9);
    }
}

// The distillation curves run from the bubble point (0 %) to the dew point
// (100 %): the vacuum one at the stream's own pressure ends at its TDEW.
TEST(SolveSensorEquilibrium, DistillationCurvesRunFromTheBubbleToTheDewPoint) {
    const double P = 2.0;
    const Solved start = SolveStream(60.0, P, 0.0, P), end = SolveStream(60.0, P, 100.0, P);
    ASSERT_SOLVED(start);
    ASSERT_SOLVED(end);
    EXPECT_NEAR(start["SSENSOR(1).D86T"], reference::BubblePoint(cf::kPRef, kZ, kData), 1e-8);
    EXPECT_NEAR(end["SSENSOR(1).D86T"], reference::DewPoint(cf::kPRef, kZ, kData), 1e-8);
    EXPECT_NEAR(start["SSENSOR(1).D1160T"], reference::BubblePoint(P, kZ, kData), 1e-8);
    EXPECT_NEAR(end["SSENSOR(1).D1160T"], end["SSENSOR(1).TDEW"], 1e-8);
    EXPECT_LT(start["SSENSOR(1).D1160T"], 60.0) << "the two-phase stream is above its bubble point";
    EXPECT_GT(end["SSENSOR(1).D1160T"], 60.0) << "and below its dew point";
}

// The stream whose liquid may carry free water decants it: pure free water
// beside a liquid 1 whose water fraction is K2W / K1W, the rest by the lever
// rule, whatever the place of WATER in the list.
TEST(SolveSensorEquilibrium, LiquidFreeWaterStreamDecants) {
    const double T = 40.0, P = 2.0, zWater = 0.3;
    for (const char* list : {"WATER,B,C", "B,C,WATER"}) {
        SCOPED_TRACE(list);
        const Solved s = Solve({"ORVALEN", "--components", list, "--set", "VALIDPHASES=Liquid-FreeWater", "--fix",
                                "T=" + Exact(T), "--fix", "P=" + Exact(P), "--fix", "FR=100", "--fix",
                                "FCR(WATER)=30", "--fix", "FCR(B)=35", "--fix", "FCR(C)=35"});
        ASSERT_SOLVED(s);
        const double x1w = reference::WaterInLiquid1(T, P);
        EXPECT_NEAR(s["PLIQW(1).X2(WATER)"], 1.0, 1e-5);
        EXPECT_NEAR(s["PLIQW(1).X1(WATER)"], x1w, 1e-5);
        EXPECT_NEAR(s["PLIQW(1).LF2"], (zWater - x1w) / (1.0 - x1w), 1e-5);
    }
}

// The free water is water by its nature: a feed without water leaves it
// empty, and the sensor then gives its properties as the pure water the same
// road decants from a feed with water, in either property mode, whether the
// solve left its water at 0 or a rounding away from it.
TEST(SolveSensorEquilibrium, AnEmptyFreeWaterHasPureWatersProperties) {
    const double T = 14.0, P = 5.0;
    auto solve = [&](const char* mode, const char* water) {
        return Solve({"ORVALEN", "--components", "B,C,WATER", "--set", "VALIDPHASES=Liquid-FreeWater", "--set",
                      std::string("GLOBALPROPMODE=") + mode, "--set", "FLASHBASIS=SmoothEquation", "--fix",
                      "T=" + Exact(T), "--fix", "P=" + Exact(P), "--fix", "FR=10", "--fix", "FCR(B)=4", "--fix",
                      "FCR(C)=3", "--fix", std::string("FCR(WATER)=") + water, "--set", "SENSORACTIVE=Yes",
                      "--set", "SSENSOR(1).PROPERTYLIST=Entropy,Heat Capacity"});
    };
    const Solved decanted = solve("Rigorous", "3");
    ASSERT_SOLVED(decanted);
    ASSERT_GT(decanted["SSENSOR(1).LF2"], 0.1);
    for (const char* mode : {"Local", "Rigorous"}) {
        SCOPED_TRACE(mode);
        const Solved empty = solve(mode, "0");
        ASSERT_SOLVED(empty);
        EXPECT_LT(empty["SSENSOR(1).LF2"], 1e-6);
        EXPECT_NEAR(empty["SSENSOR(1).CPL2"], cf::WaterComponent().cp, 1e-9);
        EXPECT_NEAR(empty["SSENSOR(1).SL2"], decanted["SSENSOR(1).SL2"], 1e-9 * std::abs(decanted["SSENSOR(1).SL2"]));
    }
}

}  // namespace
