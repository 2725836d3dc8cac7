// The liquid with free water at the cold end, where water's distribution
// KLW to the free water runs to 1e5 at -160 C and 1e16 at -235 C: a water
// trace (or none) leaves the free water empty, its factor's solution at
// 1 + 5e-7, just beyond its bound, and liquid 1's water a trace KLW times
// smaller than the free water's. Each answer is checked against the split
// the component data give at the model's own phase fractions, worked out
// here apart from the routines: water in liquid 1 is z / (LF1 + LF2 KLW),
// in the free water KLW times that, KLW = 20 exp(1500 (1/Tabs - 1/298.15)).
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/solve_helpers.h"

namespace {

using testing_helpers::Exact;
using testing_helpers::Solved;
using testing_helpers::SolveType;

double DataKlw(double celsius) { return 20.0 * std::exp(1500.0 * (1.0 / (celsius + 273.15) - 1.0 / 298.15)); }

// A cold state of the liquid with free water, alone (`prefix` empty) or
// as the stream's `Liquid-FreeWater` road (`prefix` "PLIQW(1)."), its
// feed's water `zWater` among the fractions `z`.
struct ColdState {
    const char* prefix;
    std::vector<std::string> names;
    std::vector<double> z;
    double T, P;
    const char* mode;
    const char* basis;
};

std::vector<std::string> ColdArgs(const ColdState& s) {
    const bool stream = *s.prefix != '\0';
    std::string list;
    for (const std::string& n : s.names) list += (list.empty() ? "" : ",") + n;
    std::vector<std::string> args = {stream ? "ORVALEN" : "PROPS_LWE", "--components", list,
                                     "--set", std::string("FLASHBASIS=") + s.basis,
                                     "--set", std::string(stream ? "GLOBALPROPMODE=" : "PROPMODE=") + s.mode,
                                     "--fix", "T=" + Exact(s.T), "--fix", "P=" + Exact(s.P)};
    if (stream) args.insert(args.end(), {"--set", "VALIDPHASES=Liquid-FreeWater", "--fix", "FR=10"});
    for (std::size_t i = 0; i < s.names.size(); ++i)
        args.insert(args.end(), {"--fix", (stream ? "FCR(" : "Z(") + s.names[i] + ")=" + Exact(stream ? 10 * s.z[i] : s.z[i])});
    return args;
}

// States of the cold sweep that met the tolerance with water invented: the
// bounded steps held the empty free water's factor within its bound 1,
// for which the free water needs 5e-7 of water, and liquid 1 took 5e-11
// of it for a feed of 1e-250 (or of none), the water balance off by all
// of its terms, 5e-11, within the absolute tolerance.
const ColdState kTraceStates[] = {
    {"", {"WX6", "C10", "FT", "WATER"}, {0.6464289279418483, 0.0885829811777685, 0.2649880908803832, 9.247490930979742e-251},
     -162.1182, 3.47367, "Rigorous", "Equation"},
    {"", {"C5", "WATER", "C9", "C11", "B", "C7"}, {0.29143401928279, 0.0, 0.0, 0.3397898300929624, 0.1094499072228128, 0.2593262434014349},
     -163.3492, 0.0588454, "Local", "Equation"},
    {"PLIQW(1).", {"WGIW", "WATER", "POL"}, {0.54319331157533455, 1.1615676660917872e-163, 0.45680668842466545},
     -164.1686, 25.7298, "Rigorous", "SmoothEquation"},
    {"PLIQW(1).", {"C", "A", "UN2N", "WATER"}, {0.0, 0.4992765245317808, 0.5007234754682192, 0.0},
     -187.6227, 0.0027497, "Local", "Equation"},
    {"PLIQW(1).", {"CAT", "C3", "A", "B", "C5", "WW0", "WATER", "C10"},
     {0.0, 0.3912136604867214, 0.08824071415785818, 2.648856558335622e-299, 0.0, 0.28545655899308704, 0.0, 0.23508906636233338},
     -189.9645, 0.000145067, "Rigorous", "SmoothEquation"},
};

// The stream's liquid with free water below -240 C, from its split at the
// stream's T: from its defaults' 25 C its KLW, 1e20 there, lagged the
// temperature's steps for 30 iterations, and the solve ran to the
// iteration limit at `Equilibrium1` or `Equilibrium4` (the first at 200
// iterations converged in 63).
const ColdState kFromTheSplit[] = {
    {"PLIQW(1).", {"HM2IVC", "WATER", "C2"}, {0.5248505191601991, 5.7575427044054454e-289, 0.4751494808398009},
     -242.5589, 0.00764196, "Rigorous", "Procedure"},
    {"PLIQW(1).", {"Y5", "WATER", "D3QPX", "KTWN", "GTNZ", "C7"},
     {4.475911113137281e-138, 1.2209057450677288e-252, 0.02758567330364573, 0.2776158380061127, 0.24609166903279487,
      0.4487068196574466},
     -242.279, 0.0090582, "Rigorous", "SmoothEquation"},
    {"PLIQW(1).", {"HB38C4", "AV", "POL", "C", "WATER", "C6", "IN"},
     {2.665840783916474e-241, 0.4312256794491747, 4.800645758454391e-140, 0.35852001337070765, 9.68660118465903e-148,
      0.2102543071801177, 7.963606769375234e-129},
     -245.6122, 23.2617, "Local", "SmoothEquation"},
};

// Water in liquid 1 and in the free water as the data split them at the
// answer's own phase fractions, an empty free water's factor within the
// bound tolerance of 1.
void ExpectTheDatasWater(const ColdState& s, const Solved& a) {
    const std::string p = s.prefix;
    double zWater = 0.0;
    for (std::size_t i = 0; i < s.names.size(); ++i)
        if (s.names[i] == "WATER") zWater = s.z[i];
    const double klw = DataKlw(s.T);
    const double x1 = zWater / (a[p + "LF1"] + a[p + "LF2"] * klw);
    if (a[p + "LF2"] < 1e-6) {
        EXPECT_NEAR(a[p + "L2FACTOR"], 1.0, 1e-6);
    }
    EXPECT_NEAR(a[p + "X1(WATER)"], x1, 1e-6 * x1);
    EXPECT_NEAR(a[p + "X2(WATER)"], klw * x1, 1e-6 * klw * x1);
}

TEST(ColdFreeWater, BelowMinus240CTheStreamsLiquidStartsFromItsSplit) {
    for (const ColdState& s : kFromTheSplit) {
        SCOPED_TRACE(s.names[0] + " " + s.mode + " " + s.basis + " T=" + Exact(s.T));
        const Solved a = SolveType(ColdArgs(s));
        ASSERT_EQ(a.outcome.status, 0) << a.outcome.out << a.outcome.err;
        EXPECT_NE(a.outcome.out.find("from the split"), std::string::npos) << a.outcome.out;
        ExpectTheDatasWater(s, a);
    }
}

// The stream's liquid with free water whose split lies at the edge of
// liquid 1's existence (a trace beside the free water), fixed below T's
// bounds: it starts from its defaults at the stream's T, KLW (2e29 at
// -251.6 C) written there. From its defaults' 25 C the steps carried T
// down by a tenth of the way each, KLW far behind, and ran to the
// iteration limit of 50 (61 iterations at a higher one).
const ColdState kAtTheEdge[] = {
    {"PLIQW(1).", {"WATER", "C5"}, {0.99999956, 4.4e-07}, -251.5846, 0.29344, "Rigorous", "Procedure"},
    {"PLIQW(1).", {"WATER", "KET8U"}, {0.9999995602680764, 4.397319235122991e-07}, -251.5846, 1e-4, "Rigorous",
     "Equation"},
    {"PLIQW(1).", {"C5", "WATER"}, {4.4e-07, 0.99999956}, -251.5846, 30.0, "Rigorous", "Equation"},
};

TEST(ColdFreeWater, AtTheEdgeOfLiquid1TheStreamsLiquidStartsAtItsT) {
    for (const ColdState& s : kAtTheEdge) {
        SCOPED_TRACE(s.names[1] + " " + s.basis + " P=" + Exact(s.P));
        const Solved a = SolveType(ColdArgs(s));
        ASSERT_EQ(a.outcome.status, 0) << a.outcome.out << a.outcome.err;
        ExpectTheDatasWater(s, a);
    }
}

// The sensor's copy of the liquid with free water is given the stream's H
// and P, its T free: it starts from its split at the T that H gives, once
// the stream's own liquid is started. Left at its defaults' 25 C, the copy
// failed every one of these states where the stream alone converges: the
// iteration limit (in the stream's Equilibrium4 or the copy's KLW row), or
// no step with the copy's liquid density held at its bound.
TEST(ColdFreeWater, BelowMinus240CTheSensorsCopyIsTheStreamsLiquid) {
    for (const ColdState& s : kFromTheSplit) {
        SCOPED_TRACE(s.names[0] + " " + s.mode + " " + s.basis + " T=" + Exact(s.T));
        std::vector<std::string> args = ColdArgs(s);
        args.insert(args.end(), {"--set", "SENSORACTIVE=Yes", "--set", "SSENSOR(1).PROPERTYLIST=Heat Capacity"});
        const Solved a = SolveType(args);
        ASSERT_EQ(a.outcome.status, 0) << a.outcome.out << a.outcome.err;
        EXPECT_NEAR(a["SSENSOR(1).TFLASH"], s.T, 1e-6);
        for (const char* prefix : {"PLIQW(1).", "SSENSOR(1).PLIQW(1)."}) {
            ColdState liquid = s;
            liquid.prefix = prefix;
            ExpectTheDatasWater(liquid, a);
        }
    }
}

// The stream's liquid with free water at -245 C with its sensor on, in
// Local: KLW, 1e22 there, has its row met to 1 to 100 epsilons, and the
// free water's equilibrium row (its largest derivative KLW, its weight in
// the merit 1e-22) stood at 1.5e-10, just above the tolerance. The KLW
// row's rounding outweighed it and every step was refused: the first
// failed at 29 iterations, no step reducing, and the second took 91 from
// the defaults, where Rigorous converged in 5. Both modes now reach the
// data's water, on the stream and in the sensor's copy.
TEST(ColdFreeWater, ARowsRoundingOutweighsNoRowAboveTheTolerance) {
    const struct {
        ColdState state;
        const char* properties;
    } cases[] = {
        {{"PLIQW(1).", {"L8T", "C1", "C4", "C8", "C7", "C6", "WATER", "C2"},
          {0.1640034321766781, 0.08666332976452382, 1.9764483380043187e-267, 0.12351732167159473, 0.1517155854458445,
           0.13797167569564301, 0.20567967570478256, 0.13044897954093333},
          -244.7256, 0.000801767, "Local", "SmoothEquation"},
         "Dynamic Viscosity,Vapor Pressure"},
        {{"PLIQW(1).", {"W0", "B", "WATER", "C10", "CAT", "C3", "UR"},
          {0.17302550263125882, 0.06763754776263297, 7.901554684561739e-205, 0.24724555587687456, 0.22126339916667948,
           0.08184074901305405, 0.20898724554950006},
          -245.5445, 3.20313e-05, "Local", "SmoothEquation"},
         "ASTM D1160 Temperature,Entropy,Heat Capacity,Specific Gravity (60/60 F)"},
    };
    for (const auto& c : cases) {
        for (const char* mode : {"Local", "Rigorous"}) {
            ColdState s = c.state;
            s.mode = mode;
            SCOPED_TRACE(s.names[0] + " " + mode + " T=" + Exact(s.T));
            std::vector<std::string> args = ColdArgs(s);
            args.insert(args.end(),
                        {"--set", "SENSORACTIVE=Yes", "--set", std::string("SSENSOR(1).PROPERTYLIST=") + c.properties});
            const Solved a = SolveType(args);
            ASSERT_EQ(a.outcome.status, 0) << a.outcome.out << a.outcome.err;
            for (const char* prefix : {"PLIQW(1).", "SSENSOR(1).PLIQW(1)."}) {
                ColdState liquid = s;
                liquid.prefix = prefix;
                ExpectTheDatasWater(liquid, a);
            }
        }
    }
}

TEST(ColdFreeWater, AWaterTraceIsTheDatasSplitNotOneTheToleranceInvents) {
    for (const ColdState& s : kTraceStates) {
        SCOPED_TRACE(std::string(s.prefix) + s.names[0] + " " + s.mode + " " + s.basis + " T=" + Exact(s.T));
        const Solved a = SolveType(ColdArgs(s));
        ASSERT_EQ(a.outcome.status, 0) << a.outcome.out << a.outcome.err;
        ExpectTheDatasWater(s, a);
    }
}

// Nearly pure water at -242.5 C from the defaults: liquid 1 empty, its
// water at 0 where its equilibrium row asks for 4.1e-21 (KLW 2.4e20), all
// of that row's residual of 1. Each step cleared that change as rounding
// beside a phase factor's of 0.04, which Local's fitted density kept
// moving, until no step reduced the residuals; Rigorous met it once the
// larger changes shrank. The step at the unknowns' own scale gives the
// same change, and both modes reach the data's water. At -240.1 C the
// first step's changes off 0 (a trace of C7, the free water's factor) are
// as real, but they come with a density's change of 1.5e20 and carry no
// row's residual: kept, that step threw liquid 1's molar weight to 4e173.
TEST(ColdFreeWater, AChangeOffZeroTheOwnScaleConfirmsIsNoRounding) {
    const ColdState states[] = {
        {"", {"SG3", "WATER", "C9"}, {3.2003840381975296e-40, 1.0, 1.3290654127119336e-99}, -242.5224, 2.20174, "", "Equation"},
        {"", {"WATER", "C7"}, {1.0, 1.721313179475332e-193}, -240.08553229354422, 0.11033906565953001, "", "Equation"},
    };
    for (const ColdState& state : states) {
        for (const char* mode : {"Local", "Rigorous"}) {
            ColdState s = state;
            s.mode = mode;
            SCOPED_TRACE(s.names[0] + " " + mode + " T=" + Exact(s.T));
            std::vector<std::string> args = ColdArgs(s);
            args.insert(args.end(), {"--start", "defaults"});
            const Solved a = SolveType(args);
            ASSERT_EQ(a.outcome.status, 0) << a.outcome.out << a.outcome.err;
            ExpectTheDatasWater(s, a);
        }
    }
}

// The liquid with free water given its H, T free, in Local mode: its start
// from the split at the T that H gives settles the local properties too
// (the parameter routine reads every property its fit gives and answers the
// fit from liquid 1 alone), and liquid 1's water, 2e16 times below the free
// water's at -235 C, meets KLW's row only to KLW's rounding, 8 to 250. Left
// at their defaults, Newton started 999 off at the local density; judged
// against an absolute rounding of at most 1, KLW's row at 48 was no point
// met, and the steps stalled. Both modes give the same answer.
TEST(ColdFreeWater, ALocalLiquidGivenItsEnthalpyAtMinus235CIsTheRigorousOne) {
    auto args = [](const char* mode) {
        return std::vector<std::string>{"PROPS_LWE", "--components", "WATER,S4,MVLF0", "--set", std::string("PROPMODE=") + mode,
                                        "--set", "FLASHBASIS=SmoothEquation", "--set", "T.SPEC=FREE",
                                        "--fix", "P=1.52116e-05", "--fix", "H=-0.028335436971703362",
                                        "--fix", "Z(WATER)=2.2713785700741207e-153", "--fix", "Z(S4)=0.6341183211372768",
                                        "--fix", "Z(MVLF0)=0.36588167886272316"};
    };
    const Solved local = SolveType(args("Local")), rigorous = SolveType(args("Rigorous"));
    ASSERT_EQ(local.outcome.status, 0) << local.outcome.err;
    ASSERT_EQ(rigorous.outcome.status, 0) << rigorous.outcome.err;
    EXPECT_NEAR(local["T"], -235.3027, 1e-4);
    for (const char* name : {"T", "LF1", "LF2", "X1(S4)", "X1(WATER)", "X2(WATER)", "KLW", "HL1", "RHOL1", "MWL1"})
        EXPECT_NEAR(local[name], rigorous[name], 1e-7 * std::max(std::fabs(rigorous[name]), 1e-300)) << name;
    // T printed to 7 digits moves KLW by 5e-5 of itself there.
    EXPECT_NEAR(local["KLW"], DataKlw(local["T"]), 1e-4 * local["KLW"]);
    const double x1 = 2.2713785700741207e-153 / (local["LF1"] + local["LF2"] * local["KLW"]);
    EXPECT_NEAR(local["X1(WATER)"], x1, 1e-6 * x1);
}

// Given its H at -225 C, T free, the liquid stood from its split at
// iteration 2 with every row met to its rounding (KLW's, 4.5e12, to 0.002
// of its 0.06), yet each step moved liquid 1's phase factor of 4.4e-7 by
// 5.6e-17, 1.3e-10 of itself: Newton's answer to rows met to an epsilon,
// which moves no row beyond its rounding. Judged by the factor's size
// alone, that was no solution to rounding, and the steps circled there to
// the iteration limit. From the defaults, KLW climbs from 10 for 60 steps
// and reaches the same answer given 100 iterations; stopped at 50, its row
// at 1.6e10 and climbing while the steps' merit fell by 9% a step, the
// failure says that more iterations may reach an answer.
TEST(ColdFreeWater, AStepNoRowCanTellFromRoundingLeavesASolutionStanding) {
    const double zWater = 0.426544609238114;
    auto args = [&](const char* start, const char* most) {
        return std::vector<std::string>{
            "PROPS_LWE", "--components", "C10,C8,R5,KLJ,C7,POL,WATER,C9", "--set", "PROPMODE=Rigorous", "--set",
            "FLASHBASIS=SmoothEquation", "--set", "T.SPEC=FREE", "--fix", "P=0.024282", "--fix",
            "H=-0.05778682316756662", "--fix", "Z(C10)=0.06393416268992383", "--fix", "Z(C8)=0.1142964733247714",
            "--fix", "Z(R5)=0.02069324366994702", "--fix", "Z(KLJ)=0.14506308031883663", "--fix",
            "Z(C7)=0.10983790342013605", "--fix", "Z(POL)=0.05353368102053364", "--fix", "Z(WATER)=" + Exact(zWater),
            "--fix", "Z(C9)=0.06609684631773743", "--start", start, "--max-iterations", most};
    };
    const Solved split = SolveType(args("split", "50")), defaults = SolveType(args("defaults", "100"));
    ASSERT_EQ(split.outcome.status, 0) << split.outcome.err;
    ASSERT_EQ(defaults.outcome.status, 0) << defaults.outcome.err;
    const Solved cut = SolveType(args("defaults", "50"));
    EXPECT_EQ(cut.outcome.status, driver::kExitUnsolved);
    EXPECT_TRUE(testing_helpers::Has(cut.outcome.err, "a higher --max-iterations may reach an answer")) << cut.outcome.err;
    for (const char* name : {"T", "LF1", "LF2", "X1(C10)", "X1(WATER)", "X2(WATER)", "KLW", "L1FACTOR"})
        EXPECT_NEAR(split[name], defaults[name], 1e-7 * std::fabs(defaults[name])) << name;
    EXPECT_NEAR(split["KLW"], DataKlw(split["T"]), 1e-4 * split["KLW"]);
    const double x1 = zWater / (split["LF1"] + split["LF2"] * split["KLW"]);
    EXPECT_NEAR(split["X1(WATER)"], x1, 1e-6 * x1);
}

}  // namespace

// The stream's liquid with free water started from its split, its sensor's
// copy from the defaults: the sensor's copy crawled to the iteration limit
// inside the polish and left liquid 1's trace of C4 at 0 where the data
// give 1.5e-55, "met only to the tolerance". An answer from the split with
// a row off its own scale gives way to the defaults' where that meets every
// row at its own scale.
TEST(ColdFreeWater, TheSensorsCopyMeetsATraceAtItsOwnScale) {
    const double fc4 = 9.02580961139127e-55, fr = 10.0;
    const Solved a = SolveType({"ORVALEN", "--components", "C4,WATER,C9", "--set", "VALIDPHASES=Liquid-FreeWater",
                                "--set", "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=Equation", "--fix", "T=-198.1222",
                                "--fix", "P=0.00531137", "--fix", "FR=10", "--fix", "FCR(C4)=" + Exact(fc4),
                                "--fix", "FCR(WATER)=3.803327324865215", "--fix", "FCR(C9)=6.196672675134786",
                                "--set", "SENSORACTIVE=Yes", "--set",
                                "SSENSOR(1).PROPERTYLIST=Entropy,Heat Capacity,Low Heating Values,Thermal Conductivity"});
    ASSERT_EQ(a.outcome.status, 0) << a.outcome.err;
    // C4 stays out of the free water: liquid 1 holds all of it.
    const double x1 = fc4 / fr / a["PLIQW(1).LF1"];
    for (const char* name : {"PLIQW(1).X1(C4)", "SSENSOR(1).PLIQW(1).X1(C4)", "SSENSOR(1).X1(C4)"})
        EXPECT_NEAR(a[name], x1, 1e-9 * x1) << name;
}

// The stream's vapour, liquid and free water at -222 C with a water trace
// of 2.8e-206 and the sensor reading every property: the first run met the
// tolerance with water's K-values (6.5e-34 to the free water) held at their
// floor of 1e-14 through its steps, which put the whole trace in liquid 1
// (2.8e-206, the data 1.7e-211) and none in the free water, the rows below
// what the tolerance judges and named as met only to it. An answer off its
// own scale is solved again at the unknowns' own scale, where the floor
// holds the K-values in the answer alone and the trace is the data's split.
TEST(ColdFreeWater, AWaterTraceHeldByItsKValuesFloorIsSolvedAgainAtItsOwnScale) {
    const double fWater = 2.8108678880061215e-205, fr = 10.0, t = -221.9138;
    const Solved a = SolveType(
        {"ORVALEN", "--components", "C10,WATER,POL,H3RZHW,A", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater", "--set",
         "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=SmoothEquation", "--fix", "T=" + Exact(t), "--fix", "P=0.00229549",
         "--fix", "FR=10", "--fix", "FCR(C10)=2.4764852574059635", "--fix", "FCR(WATER)=" + Exact(fWater), "--fix",
         "FCR(POL)=7.523514742594037", "--fix", "FCR(H3RZHW)=0.0", "--fix", "FCR(A)=0.0", "--set", "SENSORACTIVE=Yes",
         "--set",
         "SSENSOR(1).PROPERTYLIST=ASTM D1160 Temperature,ASTM D86 Temperature,Cetane Number,Critical Pressure,"
         "Critical Temperature,Cumulative flows,Dew Temperature,Dynamic Viscosity,Entropy,Heat Capacity,"
         "Low Heating Values,pH,Reid Vapor Pressure,Specific Gravity (60/60 F),Thermal Conductivity,True Composition,"
         "Vapor Pressure,Watson UOP K-factor",
         "--fix", "SSENSOR(1).PROPLVOLPCDIST=20.232", "--fix", "SSENSOR(1).PROPPRESSURE=8.73711"});
    ASSERT_EQ(a.outcome.status, 0) << a.outcome.err;
    EXPECT_EQ(a.outcome.err.find("met only to the tolerance"), std::string::npos) << a.outcome.err;
    const double x1 = fWater / fr / (a["LF1"] + a["LF2"] * DataKlw(t));
    for (const char* name : {"X1(WATER)", "PFLASH2W(1).X1(WATER)"}) EXPECT_NEAR(a[name], x1, 1e-8 * x1) << name;
    EXPECT_NEAR(a["X2(WATER)"], DataKlw(t) * x1, 1e-8 * DataKlw(t) * x1);
}

// A small present phase beside free water on the procedure basis, met only
// to the tolerance of rows of size 1: liquid 1 of 3.9e-6 had its
// phase-existence row met to 4.2e-11 in Local mode, its fraction and
// composition 6.9e-7 of themselves off (X1(SB) 0.936139216 for 0.936138574,
// another answer with the sensor on and in Rigorous mode), and a free water
// of 2.3e-7 its fraction 4.2e-6 of itself off. Each answer is the one a
// tolerance of 1e-13 gives, to 1e-9 of each fraction and composition.
TEST(ColdFreeWater, ASmallPresentPhaseIsMetAtItsOwnValues) {
    const ColdState states[] = {
        {"PLIQW(1).", {"C7", "SB", "WATER"}, {0.0, 3.6646986196599523e-06, 0.9999963353013804}, -197.3989, 0.20665,
         "Local", "Procedure"},
        {"PLIQW(1).", {"WATER", "C3"}, {0.00010583474272130135, 0.9998941652572787}, -139.115, 3.81444, "Rigorous",
         "Procedure"},
    };
    for (const ColdState& s : states) {
        SCOPED_TRACE(s.names[0] + " " + s.mode + " " + s.basis + " T=" + Exact(s.T));
        const Solved a = SolveType(ColdArgs(s));
        std::vector<std::string> tight = ColdArgs(s);
        tight.insert(tight.end(), {"--tolerance", "1e-13"});
        const Solved b = SolveType(tight);
        ASSERT_EQ(a.outcome.status, 0) << a.outcome.err;
        ASSERT_EQ(b.outcome.status, 0) << b.outcome.err;
        for (const auto& [name, value] : b.values) {
            const std::string last = name.substr(name.rfind('.') + 1);
            const bool phase = last.rfind("LF", 0) == 0 || last.rfind("X1(", 0) == 0 || last.rfind("X2(", 0) == 0;
            if (phase && std::fabs(value) > 1e-12) {
                EXPECT_NEAR(a[name], value, 1e-9 * std::fabs(value)) << name;
            }
        }
    }
}

namespace {

// Pure water on the stream's free-water road at `T` and `P`.
struct PureWaterState {
    double T, P;
    const char* mode;
    const char* basis;
};

std::vector<std::string> PureWaterArgs(const PureWaterState& s, const char* basis) {
    return {"ORVALEN", "--components", "WATER", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater",
            "--set", std::string("GLOBALPROPMODE=") + s.mode, "--set", std::string("FLASHBASIS=") + basis,
            "--fix", "T=" + Exact(s.T), "--fix", "P=" + Exact(s.P), "--fix", "FR=10", "--fix", "FCR(WATER)=10"};
}

}  // namespace

// Pure water on the free-water road, cold enough that water's K-values lie
// far below their floor 1e-14: the bounded steps stall first with K2W held
// at its floor, where the solve holding it there fails at once; the steps
// without the bounds later reach the solution, K2W at 2e-40 and every other
// unknown within the bound tolerance, and that solution holds K2W at its
// floor in the answer. The Procedure basis gives the same free water.
TEST(ColdFreeWater, PureWaterHoldsItsKValuesAtTheFloorOfTheSolutionAfterAStallsHoldFailed) {
    const PureWaterState states[] = {{-229.1964, 0.0009971346131481217, "Rigorous", "Equation"},
                                     {-225.0, 1.0, "Local", "Equation"},
                                     {-243.3324, 96.3, "Local", "Equation"}};
    for (const PureWaterState& s : states) {
        SCOPED_TRACE(std::string(s.mode) + " " + s.basis + " T=" + Exact(s.T) + " P=" + Exact(s.P));
        const Solved a = SolveType(PureWaterArgs(s, s.basis)), procedure = SolveType(PureWaterArgs(s, "Procedure"));
        EXPECT_EQ(procedure.outcome.status, 0) << procedure.outcome.err;
        EXPECT_EQ(a.outcome.status, 0) << a.outcome.err;
        if (a.outcome.status != 0 || procedure.outcome.status != 0) continue;
        EXPECT_NE(a.outcome.err.find("PFLASH2W(1).K2W is held at its lower bound 1e-14"), std::string::npos)
            << a.outcome.err;
        testing_helpers::ExpectEachWithinTheBoundTolerance(a.outcome.err);
        for (const char* name : {"LF2", "PFLASH2W(1).LF2"}) EXPECT_NEAR(a[name], procedure[name], 1e-9) << name;
    }
}

// Pure water whose bounded steps stall with the empty vapour's factor and
// the free water's X2(WATER) beyond their bounds 1 by more than the bound
// tolerance, beside K-values far below their floor: all are held for the
// solve again, which puts the factor and X2(WATER) within the tolerance
// (7.5e-7 and 5e-7 above 1) and the K-values below the floor. Those two
// are an answer where they are; set to their bounds with the K-values,
// they left 7.5e-7 at Required_VF and the solve failed.
TEST(ColdFreeWater, AHeldValueSolvedWithinTheBoundToleranceStaysWhereItIsSolved) {
    const PureWaterState states[] = {{-217.6737, 0.0682715, "Local", "SmoothEquation"},
                                     {-217.6737, 0.0682715, "Local", "Equation"},
                                     {-217.6737, 0.0682715, "Rigorous", "SmoothEquation"}};
    for (const PureWaterState& s : states) {
        SCOPED_TRACE(std::string(s.mode) + " " + s.basis);
        const Solved a = SolveType(PureWaterArgs(s, s.basis)), procedure = SolveType(PureWaterArgs(s, "Procedure"));
        EXPECT_EQ(procedure.outcome.status, 0) << procedure.outcome.err;
        EXPECT_EQ(a.outcome.status, 0) << a.outcome.err;
        if (a.outcome.status != 0 || procedure.outcome.status != 0) continue;
        for (const char* named : {"PFLASH2W(1).K2W is held at its lower bound 1e-14", "PFLASH2W(1).VFACTOR = ",
                                  "PFLASH2W(1).X2(WATER) = "})
            EXPECT_NE(a.outcome.err.find(named), std::string::npos) << named << "\n" << a.outcome.err;
        testing_helpers::ExpectEachWithinTheBoundTolerance(a.outcome.err);
        for (const char* name : {"LF2", "PFLASH2W(1).LF2", "VF", "LF1", "PFLASH2W(1).VFACTOR", "PFLASH2W(1).X2(WATER)"})
            EXPECT_NEAR(a[name], procedure[name], 1e-9) << name;
    }
}

// The same state on the rigorous routines: the held values' solve met the
// tolerance with the absent vapour's water off its own scale, and the
// steps without the bounds from there put it on the data's 3.3e-32. That
// answer is judged as it stands; the verdict on the point it replaced
// ("'Rig_Equilibrium2a' holds none of its digits") failed the solve.
TEST(ColdFreeWater, AnAnswerTheStepsWithoutTheBoundsTookIsJudgedAtItsOwnRows) {
    const PureWaterState s{-217.6737, 0.0682715, "Rigorous", "Equation"};
    const Solved a = SolveType(PureWaterArgs(s, s.basis)), procedure = SolveType(PureWaterArgs(s, "Procedure"));
    ASSERT_EQ(procedure.outcome.status, 0) << procedure.outcome.err;
    ASSERT_EQ(a.outcome.status, 0) << a.outcome.err;
    EXPECT_EQ(a.outcome.err.find("holds none of its digits"), std::string::npos) << a.outcome.err;
    testing_helpers::ExpectEachWithinTheBoundTolerance(a.outcome.err);
    for (const char* name : {"LF2", "PFLASH2W(1).LF2", "PFLASH2W(1).Y(WATER)", "PFLASH2W(1).X1(WATER)"})
        EXPECT_NEAR(a[name], procedure[name], 1e-9 * std::fabs(procedure[name])) << name;
}

// Pure water whose bounded steps from the defaults stall far from its
// answer: liquid 1 at 0.2 for 2.5e-7 on PROPS_FLASH2W at -186.1 C and
// 12.8 bar, all the water in liquid 1 on the stream at -215 C and 1e-4 bar.
// The steps without the bounds reach the solution, K2W far below its floor
// (1.4e-20, 1.3e-27) and every other value within the bound tolerance, and
// K2W is held at its floor for it. Solved again from the stall with K2W set
// to what the solution gives, the steps failed at once, and so did the
// solve; from the split, whose stall lies beside the solution, it
// converged. Both starts now give the split's answer, and the Procedure
// basis's free water.
TEST(ColdFreeWater, AValueHeldAtItsFloorForASolutionIsHeldSoFromAnyStart) {
    struct State {
        std::function<std::vector<std::string>(const char* basis)> args;
        std::string prefix;  // the flash's names: "" alone, "PFLASH2W(1)." in the stream
    };
    const State states[] = {
        {[](const char* basis) -> std::vector<std::string> {
             return {"PROPS_FLASH2W", "--components", "WATER", "--set", "PROPMODE=Rigorous", "--set",
                     std::string("FLASHBASIS=") + basis, "--fix", "T=-186.1116", "--fix", "P=12.7644", "--fix",
                     "Z(WATER)=1.0"};
         },
         ""},
        {[](const char* basis) { return PureWaterArgs({-215.0, 1e-4, "Rigorous", basis}, basis); }, "PFLASH2W(1)."}};
    const auto solve = [](std::vector<std::string> args, const char* start) {
        args.insert(args.end(), {"--start", start});
        return SolveType(args);
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.args("Equation")[0]);
        const Solved fromDefaults = solve(s.args("Equation"), "defaults"), fromSplit = solve(s.args("Equation"), "split"),
                     procedure = solve(s.args("Procedure"), "split");
        EXPECT_EQ(fromSplit.outcome.status, 0) << fromSplit.outcome.err;
        EXPECT_EQ(procedure.outcome.status, 0) << procedure.outcome.err;
        EXPECT_EQ(fromDefaults.outcome.status, 0) << fromDefaults.outcome.err;
        if (fromSplit.outcome.status != 0 || procedure.outcome.status != 0 || fromDefaults.outcome.status != 0) continue;
        EXPECT_NE(fromDefaults.outcome.err.find(s.prefix + "K2W is held at its lower bound 1e-14"), std::string::npos)
            << fromDefaults.outcome.err;
        testing_helpers::ExpectEachWithinTheBoundTolerance(fromDefaults.outcome.err);
        for (const char* name : {"LF1", "LF2", "VF", "X1(WATER)"}) {
            const std::string n = s.prefix + name;
            EXPECT_NEAR(fromDefaults[n], fromSplit[n], 1e-9 * std::fabs(fromSplit[n])) << n;
            EXPECT_NEAR(fromDefaults[n], procedure[n], 1e-6 * std::fabs(procedure[n])) << n;
        }
    }
}

// Liquids with a nearly empty free water and traces down to 1e-120, in
// both modes: the bounded steps stall at once with the free water's factor
// held at its bound 1, and the solve with that bound lifted meets every row
// with the factor at 1 + 5e-7, within the bound tolerance. Held at 1 in the
// answer, its smoothing row stood 5e-7 off, and the answer was refused;
// in Rigorous mode the steps without the bounds then found a root with the
// free water's X2(WATER) at -5e4, and the solve ran to the iteration limit
// where Local, on another path, converged. Taken where it is, both modes answer
// from the split with the data's water and the factor's warning.
TEST(ColdFreeWater, AHeldFactorTheSolveLeavesWithinTheBoundToleranceIsTakenThere) {
    const ColdState states[] = {
        {"PLIQW(1).", {"C7", "WATER", "B", "FS2I", "C1"},
         {1.8973605383692176e-121, 1.851948288073251e-33, 3.7067394231843986e-80, 0.8274083500094997, 0.1725916499905002},
         -244.1487, 0.000410542, "", "SmoothEquation"},
        {"PLIQW(1).", {"FBHK7", "CSPOB2", "WATER"}, {0.9327957226034117, 0.06720427739658827, 4.5079293559995186e-32},
         -241.3324, 2.94518e-05, "", "SmoothEquation"},
    };
    for (const ColdState& state : states) {
        std::vector<Solved> answers;
        for (const char* mode : {"Local", "Rigorous"}) {
            ColdState s = state;
            s.mode = mode;
            SCOPED_TRACE(s.names[0] + " " + mode + " T=" + Exact(s.T));
            answers.push_back(SolveType(ColdArgs(s)));
            const Solved& a = answers.back();
            ASSERT_EQ(a.outcome.status, 0) << a.outcome.out << a.outcome.err;
            EXPECT_NE(a.outcome.out.find("from the split"), std::string::npos) << a.outcome.out;
            EXPECT_NE(a.outcome.err.find("PLIQW(1).L2FACTOR = "), std::string::npos) << a.outcome.err;
            testing_helpers::ExpectEachWithinTheBoundTolerance(a.outcome.err);
            ExpectTheDatasWater(s, a);
        }
        for (const char* name : {"PLIQW(1).LF2", "PLIQW(1).L2FACTOR", "PLIQW(1).X1(WATER)", "PLIQW(1).X2(WATER)"})
            EXPECT_NEAR(answers[0][name], answers[1][name], 1e-8 * std::fabs(answers[1][name])) << name;
    }
}
