// The two-liquid road and its three-phase flash in the cold (-250 to -140
// C): the vapour absent, K-values far below their floor of 1e-14, traces
// and components the feed holds none of. Each answer is held against the
// same state on the Procedure basis, whose split the flash routine gives
// outright, and against the equilibrium its own printed values must meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/tests/solve_helpers.h"

namespace {

using testing_helpers::Solved;
constexpr auto Solve = testing_helpers::SolveType;

struct ColdState {
    std::vector<std::string> args;   // the command but its mode and basis
    const char* mode;                // the name of the property mode option
    std::vector<std::string> names;  // the components
    std::string prefix;              // where the flash's values are printed
    std::vector<std::string> absent; // the components the feed holds none of
};

Solved SolveOn(const ColdState& c, const char* mode, const char* basis) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--set", std::string(c.mode) + "=" + mode, "--set", std::string("FLASHBASIS=") + basis});
    return Solve(args);
}

// Below its dew point by far, a vapour holds less than the existence
// product 2.5e-7 (here 8.5e-11 in all), and its factor solves at 1 + 7.5e-7
// less that, within the bound tolerance of its bound 1. Beside a
// component the feed holds none of, whose K-values lie at 1e-33 and 1e-25,
// the rows y - K1 x1 and y - K2 x2 of that component both read y = 0 at
// the sizes of the unknowns, and the point met was called singular (an
// estimate of 1e-24) on every equation basis and mode: the solve failed,
// "no damped Newton step reduces the residuals", VFACTOR held at its bound.
// The rows tell x1 from x2 at the K-values' own scale: the answer is the
// Procedure basis's split, the absent component 0 in every phase. Pure C3
// beside two absent components in the flash alone the same.
TEST(ColdTwoLiquids, AnAbsentVapourBesideAnAbsentComponentIsTheSplit) {
    const ColdState states[] = {
        {{"ORVALEN", "--components", "C8,B,WATER,LXPWUH,C2,C5,CW,C6", "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
          "--fix", "T=-208.6304", "--fix", "P=0.0124126", "--fix", "FR=10", "--fix", "FCR(C8)=0.0", "--fix",
          "FCR(B)=5.056065609901406e-97", "--fix", "FCR(WATER)=0.7614897075072846", "--fix",
          "FCR(LXPWUH)=1.3963319055362593", "--fix", "FCR(C2)=0.43242409157151473", "--fix",
          "FCR(C5)=0.4644112031950791", "--fix", "FCR(CW)=4.516177743503677", "--fix", "FCR(C6)=2.429165348686184"},
         "GLOBALPROPMODE",
         {"C8", "B", "WATER", "LXPWUH", "C2", "C5", "CW", "C6"},
         "PFLASH3(1).",
         {"C8"}},
        {{"PROPS_FLASH3", "--components", "C3,B,C9", "--fix", "T=-215.3437", "--fix", "P=0.00162811", "--fix",
          "Z(C3)=1.0", "--fix", "Z(B)=0.0", "--fix", "Z(C9)=0.0"},
         "PROPMODE",
         {"C3", "B", "C9"},
         "",
         {"B", "C9"}},
    };
    for (const ColdState& c : states) {
        for (const char* mode : {"Rigorous", "Local"}) {
            const Solved split = SolveOn(c, mode, "Procedure");
            ASSERT_SOLVED(split);
            for (const char* basis : {"Equation", "SmoothEquation"}) {
                SCOPED_TRACE(c.args[0] + " " + mode + " " + basis);
                const Solved s = SolveOn(c, mode, basis);
                ASSERT_SOLVED(s);
                testing_helpers::ExpectEachWithinTheBoundTolerance(s.outcome.err);
                EXPECT_NEAR(s[c.prefix + "VFACTOR"], 1.0 + 7.5e-7, 1e-9);
                for (const char* f : {"LF1", "LF2"}) EXPECT_NEAR(s[c.prefix + f], split[c.prefix + f], 1e-9) << f;
                EXPECT_NEAR(s[c.prefix + "VF"], 2.5e-7, 1e-12);
                for (const std::string& n : c.names)
                    for (const char* x : {"X1(", "X2("}) {
                        const std::string name = c.prefix + x + n + ")";
                        EXPECT_NEAR(s[name], split[name], 1e-9 * std::fabs(split[name])) << name;
                    }
                for (const std::string& n : c.absent)
                    for (const char* x : {"Y(", "X1(", "X2("}) EXPECT_EQ(s[c.prefix + x + n + ")"], 0.0) << x << n;
            }
        }
    }
}

// A value a routine defines is met to its own digits. On the two-liquid
// road given P and VF (ProcedurePV) beside an absent vapour, the flash's
// temperature moves by 5e7 K per unit of VF, and each vapour fraction by
// 1e3 times its own size: sized by what those inputs carry, the row of
// Y(CAT) = 3.1e-11 counted as met 2.6e-9 of itself off its routine's
// result, and Y(CAT) / X1(CAT) missed K1(CAT) by as much. Every vapour
// fraction now equals K1 X1 to the rounding of the temperature (the
// K-values printed are the data's), the two held at their floor aside.
TEST(ColdTwoLiquids, AVapourTraceAProcedureDefinesMeetsItsOwnDigits) {
    const std::vector<std::string> names = {"C", "WATER", "CAT", "C9", "D15", "C7"};
    const Solved s = Solve({"ORVALEN", "--components", "C,WATER,CAT,C9,D15,C7", "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
                            "--set", "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=ProcedurePV", "--fix", "T=-197.0389",
                            "--fix", "P=1.13195e-05", "--fix", "FR=10", "--fix", "FCR(C)=2.4557440985423926", "--fix",
                            "FCR(WATER)=1.8225792408553054e-193", "--fix", "FCR(CAT)=2.093690169904521", "--fix",
                            "FCR(C9)=2.0778355037182306", "--fix", "FCR(D15)=0.5516149323219596", "--fix",
                            "FCR(C7)=2.8211152955128953"});
    ASSERT_SOLVED(s);
    int judged = 0;
    for (const std::string& n : names) {
        const double k = s["PFLASH3(1).K1(" + n + ")"];
        if (k == 1e-14) continue;  // held at its floor, named as such
        ++judged;
        const double y = s["Y(" + n + ")"], kx = k * s["X1(" + n + ")"];
        EXPECT_NEAR(y, kx, 2e-10 * kx) << n;
    }
    EXPECT_EQ(judged, 4);
}

// The sensor's rows beside an absent vapour at -245 and -232 C: the
// Jacobian at the split start holds an absent vapour's molar weight by its
// fractions (2e23) beside equilibrium rows' K-values of 1e-28, and the
// threshold pivots of its unscaled values cancelled to no pivot for a
// second liquid's fraction (PFLASH3(1).X2(A), X2(C4)) at 0 iterations on
// every run: the stream alone converged, with the sensor on it failed. At
// the matched scaling the same Jacobian pivots at 0.04: the sensor's solve
// converges, and the stream's own values are those of the stream alone.
TEST(ColdTwoLiquids, TheSensorKeepsTheStreamsAnswerBesideAnAbsentVapour) {
    const std::vector<std::vector<std::string>> states = {
        {"ORVALEN", "--components", "ZXO,WATER,C8,J625,A", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set",
         "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=SmoothEquation", "--fix", "T=-245.3325", "--fix", "P=0.373238",
         "--fix", "FR=10", "--fix", "FCR(ZXO)=1.7970441700375774", "--fix", "FCR(WATER)=2.6671119336764043e-137",
         "--fix", "FCR(C8)=5.525110950265865", "--fix", "FCR(J625)=0.6614743220390845", "--fix",
         "FCR(A)=2.0163705576574733"},
        {"ORVALEN", "--components", "C4,XYN1,C2,C", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set",
         "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=Equation", "--fix", "T=-231.8304", "--fix", "P=7.27785e-05",
         "--fix", "FR=10", "--fix", "FCR(C4)=4.174046155574999", "--fix", "FCR(XYN1)=0.9332866888281117", "--fix",
         "FCR(C2)=2.528740858016297", "--fix", "FCR(C)=2.3639262975805924"},
    };
    for (const std::vector<std::string>& alone : states) {
        std::vector<std::string> withSensor = alone;
        withSensor.insert(withSensor.end(), {"--set", "SENSORACTIVE=Yes", "--set",
                                             "SSENSOR(1).PROPERTYLIST=Dew Temperature,Heat Capacity", "--fix",
                                             "SSENSOR(1).PROPLVOLPCDIST=50", "--fix", "SSENSOR(1).PROPPRESSURE=0.3"});
        const Solved a = Solve(alone), s = Solve(withSensor);
        ASSERT_SOLVED(a);
        ASSERT_SOLVED(s);
        int compared = 0;
        for (const auto& [name, value] : a.values) {
            // The absent vapour's factor and VFR are settled only to the
            // tolerance by its existence form, as on every road.
            if (name.find("FACTOR") != std::string::npos || name.find("VFR") != std::string::npos ||
                name.find("VFMR") != std::string::npos)
                continue;
            ++compared;
            EXPECT_NEAR(s[name], value, 1e-8 * std::max(1.0, std::fabs(value))) << alone[2] << " " << name;
        }
        EXPECT_GT(compared, 50);
    }
}

// A trace of 9e-188 of C11 at -214 C beside an absent vapour, the sensor
// on: the first run's steps throw its fractions about (X1(C11) at -3e-154)
// and reach a point met that only the matched scaling calls regular. Taken
// there, that point was the answer; judged so only in the run at the
// unknowns' own scale, the answer is the split's, the stream alone's.
TEST(ColdTwoLiquids, AThrownTraceIsNoAnswerOfTheFirstRun) {
    const std::vector<std::string> alone = {
        "ORVALEN", "--components", "EG,WATER,C7,C11,B,POL", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set",
        "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=SmoothEquation", "--fix", "T=-214.2326", "--fix", "P=0.0111426",
        "--fix", "FR=10", "--fix", "FCR(EG)=0.0", "--fix", "FCR(WATER)=0.0", "--fix", "FCR(C7)=0.9275941819391016",
        "--fix", "FCR(C11)=9.076830758182277e-187", "--fix", "FCR(B)=1.667462803613713", "--fix",
        "FCR(POL)=7.404943014447185"};
    std::vector<std::string> withSensor = alone;
    withSensor.insert(withSensor.end(), {"--set", "SENSORACTIVE=Yes", "--set",
                                         "SSENSOR(1).PROPERTYLIST=Dew Temperature,Heat Capacity"});
    const Solved a = Solve(alone), s = Solve(withSensor);
    ASSERT_SOLVED(a);
    ASSERT_SOLVED(s);
    for (const char* x : {"Y(C11)", "X1(C11)", "X2(C11)"}) {
        EXPECT_GT(a[x], 0.0) << x;
        EXPECT_NEAR(s[x], a[x], 1e-9 * a[x]) << x;
    }
}

// A Local three-phase flash at -228.4 C, liquid 2 all but pure EIO, the
// vapour absent: the other components lie in liquid 2 at 1e-18 to 6e-278
// (C19 at 0 in every phase), told apart from liquid 1 only by K-values of
// 1e-80 to 1e-280 in their equilibrium rows. The LU's pivots on the
// unscaled Jacobian threw those fractions to 1e-8 in a step that every row
// of Newton's model took but liquid 2's local density, refitted to the
// composition it is not given, and each step threw new ones: "no damped
// Newton step reduces the residuals" where Rigorous converged. Solved at
// the Jacobian's matched scaling, the step leaves them: the answer is
// Rigorous's, value by value.
TEST(ColdTwoLiquids, ALocalFlashsAbsentTracesStayWhereTheirRowsHoldThem) {
    const std::vector<std::string> state = {
        "PROPS_FLASH3", "--components", "C27,UXIQ,C23,C18,C49,C14,C19,C55,C25,C44,EIO,YG,C59", "--set",
        "FLASHBASIS=Equation", "--fix", "T=-228.3813", "--fix", "P=0.23962", "--fix",
        "Z(C27)=1.0186426290392918e-244", "--fix", "Z(UXIQ)=0.019929606575574747", "--fix",
        "Z(C23)=0.15658220418547786", "--fix", "Z(C18)=0.08762856076106058", "--fix",
        "Z(C49)=6.914780895851436e-198", "--fix", "Z(C14)=0.052669082544819626", "--fix", "Z(C19)=0.0", "--fix",
        "Z(C55)=0.17540107755236267", "--fix", "Z(C25)=0.07513345950878496", "--fix", "Z(C44)=0.0736211965784037",
        "--fix", "Z(EIO)=0.1807163987455427", "--fix", "Z(YG)=0.13634793114426716", "--fix",
        "Z(C59)=0.04197048240370604"};
    const auto in = [&state](const char* mode) {
        std::vector<std::string> args = state;
        args.insert(args.end(), {"--set", std::string("PROPMODE=") + mode});
        return Solve(args);
    };
    const Solved rigorous = in("Rigorous"), local = in("Local");
    ASSERT_SOLVED(rigorous);
    ASSERT_SOLVED(local);
    EXPECT_NEAR(local["LF2"], 0.0120073014875, 1e-10);
    EXPECT_EQ(local["X2(C19)"], 0.0);
    for (const auto& [name, value] : rigorous.values)
        EXPECT_NEAR(local[name], value, 1e-9 * std::max(std::fabs(value), 1e-300)) << name;
}

// The two-liquid road in Rigorous mode at -207 C, traces of 4.6e-289 (C9)
// and 2.6e-131 (water): its first run met every row at its own scale at
// the data's split, the vapour's factor at 1 + 7.5e-7 beyond its bound,
// and that answer was refused as singular (an estimate of 6.6e-32) but at
// the scaling of the largest matching, which only the run at the unknowns'
// own scale read, where the trace's columns at 1e-298 left the LU no
// pivot: the state failed in Rigorous and converged in Local. Each trace
// lies in liquid 2 at liquid 1's fraction times the data's ratio,
// exp(3 (1 - rank)) for C9, and the phases' fractions are Local's.
TEST(ColdTwoLiquids, ADeepTraceMetAtItsOwnScaleIsARegularAnswerInEveryRun) {
    const double fc9 = 4.6121751762805654e-288, fr = 10.0;
    const std::vector<std::string> args = {
        "ORVALEN", "--components", "C9,C2,C1,WATER,C3,C12", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set",
        "FLASHBASIS=Equation", "--fix", "T=-206.8927", "--fix", "P=0.790771", "--fix", "FR=10", "--fix",
        "FCR(C9)=" + testing_helpers::Exact(fc9), "--fix", "FCR(C2)=0.6279122802051447", "--fix",
        "FCR(C1)=2.5123139134788595", "--fix", "FCR(WATER)=2.597365541307776e-130", "--fix",
        "FCR(C3)=2.601124593344857", "--fix", "FCR(C12)=4.2586492129711395"};
    const auto in = [&](const char* mode) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--set", std::string("GLOBALPROPMODE=") + mode});
        return Solve(a);
    };
    const Solved rigorous = in("Rigorous"), local = in("Local");
    ASSERT_SOLVED(rigorous);
    ASSERT_SOLVED(local);
    for (const char* f : {"VF", "LF1", "LF2"}) EXPECT_NEAR(rigorous[f], local[f], 1e-9) << f;
    const double x1 = fc9 / fr / rigorous["LF1"];
    EXPECT_NEAR(rigorous["X1(C9)"], x1, 1e-8 * x1);
    const struct {
        const char* name;
        double ratio;  // liquid 2's over liquid 1's, the data's
    } traces[] = {{"C9", 1.6918979226151304e-10}, {"WATER", 8103.083927575384}};
    for (const auto& t : traces) {
        const double x = rigorous[std::string("X1(") + t.name + ")"];
        EXPECT_NEAR(rigorous[std::string("X2(") + t.name + ")"], t.ratio * x, 1e-6 * t.ratio * x) << t.name;
    }
}

// Below its dew point by far, the vapour's factor solves at 1 + 7.5e-7,
// beyond its bound 1 within the bound tolerance, and the bounded steps
// hand over to steps without the bounds. In Local those circled: each
// step threw liquid 2's traces (2.2e-320 and 8e-72 of C26 and C55) by
// 1e-8, and the local density fitted to its composition swung by 2e-4 a
// step. The run at the unknowns' own scale would have kept them, but with
// a column sized by 2.2e-320 the scaled Jacobian had no pivot, and it took
// no step: the state failed in Local at 0 iterations where Rigorous
// converged. Both modes now reach one answer, the vapour's factor named
// within the bound tolerance.
TEST(ColdTwoLiquids, ASubnormalTraceLeavesTheStepAtItsOwnScaleAPivot) {
    const std::vector<std::string> names{"C24", "C26", "EXAL", "A7O4M", "C55", "C47",
                                         "C41", "C38", "C31",  "C53",   "WATER", "C3"};
    const std::vector<double> shares{0.1091334981368541, 8.508782460468082e-289, 0.25886109511201505,
                                     0.22448333336539858, 0.048534795180044187, 0.12238406751592057,
                                     0.01378713141113217, 0.0007339678093459674, 0.08657787508481089,
                                     0.016378014340530524, 8.532980892526213e-173, 0.1191262220439478};
    const std::vector<double> volumes{0.278995, 0.168774, 0.456115, 0.421071, 0.431033, 0.210164,
                                      0.04717,  0.022433, 0.16542,  0.47506,  0.271492, 0.278075};
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
    const auto in = [&](const char* mode) {
        std::vector<std::string> args{"ORVALEN", "--components", list, "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
                                      "--set", std::string("GLOBALPROPMODE=") + mode, "--set", "FLASHBASIS=Equation",
                                      "--fix", "T=-205.0421", "--fix", "P=0.13981", "--set", "COMPBASIS=StdVol-Frac",
                                      "--fix", "FR=10"};
        for (std::size_t i = 0; i < names.size(); ++i)
            args.insert(args.end(), {"--fix", "ZVLSTDR(" + names[i] + ")=" + testing_helpers::Exact(shares[i]),
                                     "--fix", "VLSTDC(" + names[i] + ")=" + testing_helpers::Exact(volumes[i])});
        return Solve(args);
    };
    const Solved local = in("Local"), rigorous = in("Rigorous");
    ASSERT_SOLVED(local);
    ASSERT_SOLVED(rigorous);
    for (const char* f : {"VF", "LF1", "LF2"}) EXPECT_NEAR(local[f], rigorous[f], 1e-9) << f;
    EXPECT_GT(local["LF2"], 0.2);
    EXPECT_NE(local.outcome.err.find("PFLASH3(1).VFACTOR = 1.00000074"), std::string::npos) << local.outcome.err;
    testing_helpers::ExpectEachWithinTheBoundTolerance(local.outcome.err);
}

// Rigorous at -231.8 C with the sensor on, the vapour and liquid 2 all
// but absent, components at 7e-103 and 4e-196 beside those of 0.05: each
// component's rows y = K1 x1 and y = K2 x2 read y = 0 beside K-values of
// 1e-30 to 1e-299, and the LU's pivots on the unscaled Jacobian threw
// liquid 2's fractions by the rounding of the steps over those K-values.
// Every run met the tolerance only at thrown traces, refused as singular
// (estimates of 1e-202), or stalled; the run at the unknowns' own scale
// took no step, its Jacobian scaled by the traces' sizes left without a
// pivot where those products underflow. Solved there at the Jacobian's
// matched scaling, the step leaves the traces to their rows, and the
// answer is Local's, value by value, traces too.
TEST(ColdTwoLiquids, AnOwnScaleWithoutAPivotTakesTheStepAtTheMatchedScaling) {
    const struct {
        const char* name;
        double share, volume;
    } feed[] = {{"A", 4.083563887995859e-196, 0.235966},   {"C27", 0.008672163635770079, 0.114685},
                {"C3", 0.0598931958088022, 0.374102},      {"YWR4T", 0.0, 0.402667},
                {"C54", 0.04572080157822713, 0.48941},     {"C45", 7.204657621081491e-103, 0.319173},
                {"C46", 0.015415918429790353, 0.07909},    {"C43", 0.008447057675972128, 0.361426},
                {"WSN", 0.03885161644353606, 0.461606}};
    std::string list;
    for (const auto& f : feed) list += (list.empty() ? "" : ",") + std::string(f.name);
    const auto in = [&](const char* mode) {
        std::vector<std::string> args{"ORVALEN", "--components", list, "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
                                      "--set", std::string("GLOBALPROPMODE=") + mode, "--set", "FLASHBASIS=Equation",
                                      "--fix", "T=-231.7521", "--fix", "P=29.34887", "--set", "COMPBASIS=StdVol-Frac",
                                      "--fix", "FR=10", "--set", "SENSORACTIVE=Yes", "--set",
                                      "SSENSOR(1).PROPERTYLIST=Critical Pressure"};
        for (const auto& f : feed)
            args.insert(args.end(), {"--fix", "ZVLSTDR(" + std::string(f.name) + ")=" + testing_helpers::Exact(f.share),
                                     "--fix", "VLSTDC(" + std::string(f.name) + ")=" + testing_helpers::Exact(f.volume)});
        return Solve(args);
    };
    const Solved local = in("Local"), rigorous = in("Rigorous");
    ASSERT_SOLVED(local);
    ASSERT_SOLVED(rigorous);
    EXPECT_LT(rigorous["LF2"], 1e-6);
    EXPECT_GT(rigorous["X2(C54)"], 0.0);
    for (const auto& [name, value] : rigorous.values)
        EXPECT_NEAR(local[name], value, 1e-9 * std::max(std::fabs(value), 1e-300)) << name;
}

}  // namespace

// At -244.9 C and 5.4 bar the K-values of C55 and C58 lie below the
// smallest double in both liquids (ln K1 of -1026 and -1079) and round to
// 0: each one's rows y = K1 x1 and y = K2 x2 read y alone, and no scaling
// or start tells its x1 from its x2. The failure names those rows and
// their y, not the first column the LU met (DSID, or Y(C30) beside
// K-values of 1e-254 in a larger feed). At -230 C, where C58's K-values
// are subnormal but not 0, the same feed converges.
TEST(ColdTwoLiquids, KValuesBelowTheSmallestDoubleAreNamedWhereTheyLeaveTheJacobianSingular) {
    const auto feed = [](const char* t, const char* mode) {
        return Solve({"PROPS_FLASH3", "--components", "C3,C55,C9,C58", "--set", std::string("PROPMODE=") + mode,
                      "--fix", std::string("T=") + t, "--fix", "P=5.4", "--fix", "Z(C3)=0.4", "--fix", "Z(C55)=0.2",
                      "--fix", "Z(C9)=0.2", "--fix", "Z(C58)=0.2"});
    };
    for (const char* mode : {"Local", "Rigorous"}) {
        const Solved cold = feed("-244.875", mode);
        const std::string& err = cold.outcome.err;
        EXPECT_NE(cold.outcome.status, 0) << mode;
        const std::string rows = std::string(mode) == "Local" ? "'Loc_Equilibrium1a[1]' (2 instances), 'Loc_Equilibrium2a[1]' (2 instances)"
                                                            : "'Rig_Equilibrium1a[1_2]', 'Rig_Equilibrium1a[1_4]', "
                                                              "'Rig_Equilibrium2a[1_2]', 'Rig_Equilibrium2a[1_4]'";
        EXPECT_NE(err.find("singular Jacobian: the derivatives not 0 here match 41 of the 43 unknowns to equations of "
                           "their own; over-determined: equation(s) " + rows +
                           " compete for the unknown(s) Y(C55), Y(C58) (4 equation(s), 2 unknown(s))"),
                  std::string::npos)
            << mode << "\n" << err;
        ASSERT_SOLVED(feed("-230", mode));
    }
}
