// The liquid with free water (PROPS_LWE) given its H with T free
// (FLASHBASIS=ProcedurePH) starts from its split at the temperature its H
// gives, and so solves wherever the same state with that T fixed on the
// Equation basis does, to the same answer. An enthalpy that no temperature
// within T's bounds gives is named so, on every basis that takes H.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/solve_helpers.h"

namespace {

using testing_helpers::Exact;
using testing_helpers::Solved;
using testing_helpers::SolveType;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A feed of the liquid with free water: its components and their
// fractions, the pressure, the property mode, and the temperature its H is
// taken at.
struct FreeWaterState {
    std::vector<std::string> names;
    std::vector<double> z;
    double T, P;
    const char* mode;
};

std::vector<std::string> FreeWaterArgs(const FreeWaterState& s, const char* basis, const std::string& fix) {
    std::string list;
    for (const std::string& n : s.names) list += (list.empty() ? "" : ",") + n;
    std::vector<std::string> args = {"PROPS_LWE", "--components", list, "--set", std::string("FLASHBASIS=") + basis,
                                     "--set", std::string("PROPMODE=") + s.mode, "--fix", "P=" + Exact(s.P),
                                     "--fix", fix};
    for (std::size_t i = 0; i < s.names.size(); ++i) args.insert(args.end(), {"--fix", "Z(" + s.names[i] + ")=" + Exact(s.z[i])});
    return args;
}

// The state solved at its T on the Equation basis, then on ProcedurePH at
// the H found there: the same temperature and split. False where the
// Equation basis does not solve it (nothing to compare).
bool ExpectSameAnswerFromH(const FreeWaterState& s) {
    const Solved atT = SolveType(FreeWaterArgs(s, "Equation", "T=" + Exact(s.T)));
    if (atT.outcome.status != 0) return false;
    const Solved fromH = SolveType(FreeWaterArgs(s, "ProcedurePH", "H=" + Exact(atT["H"])));
    EXPECT_EQ(fromH.outcome.status, 0) << fromH.outcome.out << fromH.outcome.err;
    if (fromH.outcome.status != 0) return true;
    EXPECT_NEAR(fromH["T"], s.T, 1e-6 * std::max(1.0, std::fabs(s.T)));
    for (const char* f : {"LF1", "LF2"}) EXPECT_NEAR(fromH[f], atT[f], 1e-6) << f;
    for (const std::string& n : s.names)
        for (const char* x : {"X1", "X2"}) EXPECT_NEAR(fromH[x + ("(" + n + ")")], atT[x + ("(" + n + ")")], 1e-6) << x << n;
    return true;
}

std::string Describe(const FreeWaterState& s) {
    std::string d = std::string(s.mode) + " T=" + Exact(s.T) + " P=" + Exact(s.P);
    for (std::size_t i = 0; i < s.names.size(); ++i) d += " " + s.names[i] + "=" + Exact(s.z[i]);
    return d;
}

// States the physics sweep found failing on ProcedurePH from the defaults
// (seeds 53 and 61), each at the temperature its twin on a T basis was
// solved at; the last at the temperature its H gives.
const FreeWaterState kSweepFailures[] = {
    {{"WATER", "C5DD", "C5", "C10"}, {0.09362064269726963, 0.4601329197795595, 0.1324064369516202, 0.3138400005715506},
     344.8929, 2.16309, "Rigorous"},
    {{"U0JJO", "C6", "WATER"}, {0.5887384725559153, 0.4112615257761422, 1.6679424035057617e-09}, 320.676, 20.09878, "Local"},
    {{"ZZ21L", "C6", "WATER", "C2", "OD9NIT", "C9"},
     {0.30832051476083633, 0.3577120377281559, 1.4487685152558534e-07, 0.0, 0.2641005498315699, 0.06986675280258627},
     310.2814, 28.55088, "Rigorous"},
    {{"JQHX0D", "C9", "C5", "WATER", "C4", "WQY7Y", "C1", "C"},
     {0.0, 0.12623412302353904, 7.381385856250879e-07, 0.0, 0.09177614051669071, 0.16495401861899212, 0.6170349797021926, 0.0},
     176.7155, 0.34818, "Rigorous"},
    {{"C7", "IZ", "C2", "C12", "WATER", "C"},
     {0.0, 0.08562595393793174, 0.3090564303941436, 0.17011216172783794, 0.10414079447527567, 0.33106465946481095},
     372.1527, 2.04501, "Rigorous"},
    {{"C", "X7", "C10", "A", "C5", "WATER"},
     {0.12567152612177257, 0.11627234799798292, 0.6869638002633729, 0.050753342794539864, 0.007598932130804531,
      0.012740050691527194},
     53.8573308174, 0.36396573191468656, "Rigorous"},
};

TEST(FreeWaterFromEnthalpy, SweepFailuresSolveAsAtTheirTemperature) {
    for (const FreeWaterState& s : kSweepFailures) {
        SCOPED_TRACE(Describe(s));
        EXPECT_TRUE(ExpectSameAnswerFromH(s)) << "the Equation basis solves it at T";
    }
}

// A seeded set drawn as the physics sweep draws its feeds: one to six
// components, WATER in most, fractions with zeros and traces; T from -20 to
// 400 C, P from 0.1 to 50 bar, either property mode.
TEST(FreeWaterFromEnthalpy, SeededStatesSolveAsAtTheirTemperature) {
    const std::vector<std::string> pool = {"A", "B", "C", "C1", "C5", "C10", "X7", "POL"};
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int compared = 0;
    for (int k = 0; k < 24; ++k) {
        FreeWaterState s{{}, {}, -20.0 + 420.0 * u(rng), std::pow(10.0, -1.0 + std::log10(500.0) * u(rng)),
                         u(rng) < 0.5 ? "Rigorous" : "Local"};
        std::vector<std::string> names = pool;
        std::shuffle(names.begin(), names.end(), rng);
        names.resize(1 + rng() % 5);
        if (u(rng) < 0.8) names.push_back("WATER");
        double total = 0.0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const double draw = u(rng);
            s.z.push_back(draw < 0.08 ? 0.0 : draw < 0.16 ? std::pow(10.0, -10.0 + 4.0 * u(rng)) : 0.05 + 0.95 * u(rng));
            total += s.z.back();
        }
        if (total == 0.0) s.z[0] = total = 1.0;
        for (double& v : s.z) v /= total;
        s.names = names;
        SCOPED_TRACE(Describe(s));
        compared += ExpectSameAnswerFromH(s);
    }
    EXPECT_GE(compared, 20) << "states the Equation basis solved at their T";
}

// Pure water beside an absent component, given the H of its liquid at T
// with T free on the Procedure basis: every state of the table converges
// within the default iteration limit, in either mode, at that T and with
// all of the water in the free water. The split at the T its H gives puts
// all of it there, liquid 1 exactly absent: its composition was 0 / 0, so
// no T was found and the Rigorous solve began at its defaults' 25 C, where
// its steps went up past 460 C (the liquids alike where KLW falls to 1)
// and ran to the iteration limit or onto a singular Jacobian at -250 C.
TEST(FreeWaterFromEnthalpy, PureWaterStartsAtTheTItsHGives) {
    struct PureWater {
        const char* other;
        double T, P;
    };
    const PureWater states[] = {
        {"A", -32.3945, 0.0154621}, {"A", -49.9164, 0.270838}, {"A", -59.559, 0.102578},
        {"A", -124.0, 0.00227955}, {"B", -131.0, 0.00582404},
    };
    for (const PureWater& w : states) {
        for (const char* mode : {"Rigorous", "Local"}) {
            const FreeWaterState s{{w.other, "WATER"}, {0.0, 1.0}, w.T, w.P, mode};
            SCOPED_TRACE(Describe(s));
            const Solved atT = SolveType(FreeWaterArgs(s, "Equation", "T=" + Exact(s.T)));
            ASSERT_SOLVED(atT);
            std::vector<std::string> args = FreeWaterArgs(s, "Procedure", "H=" + Exact(atT["H"]));
            args.insert(args.end(), {"--set", "T.SPEC=FREE"});
            const Solved fromH = SolveType(args);
            EXPECT_EQ(fromH.outcome.status, 0) << fromH.outcome.out << fromH.outcome.err;
            if (fromH.outcome.status != 0) continue;
            EXPECT_NEAR(fromH["T"], s.T, 1e-6 * std::fabs(s.T));
            EXPECT_NEAR(fromH["LF2"], 1.0, 1e-6) << "all of the water in the free water";
            EXPECT_NEAR(fromH["X2(WATER)"], 1.0, 1e-6);
        }
    }
}

// The stream on `Liquid-FreeWater` given its H with its T free: the link
// gives its liquid with free water the stream's H, and the liquid starts
// from its split at the T that H gives, as one solved alone does. Held out
// of the start with its H, the liquid began at its defaults, and this
// state, solved at -224.9375 C with T fixed, ran to the iteration limit
// from the H found there, with the sensor on or off.
TEST(FreeWaterFromEnthalpy, TheStreamGivenItsHStartsItsLiquidAtTheTThatGives) {
    const std::vector<std::string> state = {
        "ORVALEN", "--components", "A8,YQO,C4,T7,WATER", "--set", "VALIDPHASES=Liquid-FreeWater",
        "--set", "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=Equation", "--fix", "P=0.01522", "--fix", "FR=10",
        "--fix", "FCR(A8)=3.055088082095893", "--fix", "FCR(YQO)=2.3133586763367275", "--fix", "FCR(C4)=1.31320963282337",
        "--fix", "FCR(T7)=3.3183436087440086", "--fix", "FCR(WATER)=9.880141625308999e-151"};
    std::vector<std::string> atT = state;
    atT.insert(atT.end(), {"--fix", "T=-224.9375"});
    const Solved t = SolveType(atT);
    ASSERT_EQ(t.outcome.status, 0) << t.outcome.err;
    for (const bool sensor : {false, true}) {
        SCOPED_TRACE(sensor ? "with the sensor" : "without the sensor");
        std::vector<std::string> fromH = state;
        fromH.insert(fromH.end(), {"--set", "T.SPEC=FREE", "--fix", "H=" + Exact(t["H"])});
        if (sensor) fromH.insert(fromH.end(), {"--set", "SENSORACTIVE=Yes", "--set", "SSENSOR(1).PROPERTYLIST=Heat Capacity"});
        const Solved h = SolveType(fromH);
        ASSERT_EQ(h.outcome.status, 0) << h.outcome.out << h.outcome.err;
        EXPECT_NEAR(h["T"], -224.9375, 1e-6);
        for (const char* name : {"LF1", "LF2", "X1(A8)", "X1(C4)", "PLIQW(1).KLW"})
            EXPECT_NEAR(h[name], t[name], 1e-6 * std::max(1.0, std::fabs(t[name]))) << name;
    }
}

// The search for T writes liquid 1's composition as it goes; a fixed one
// (EFF freed in its place) is no unknown the solve would set back, and so
// the search is not made: the fix stands. The split start had written it
// over, and the solve converged with X1(A) at 0.73.
TEST(FreeWaterFromEnthalpy, AFixedLiquidCompositionStands) {
    const FreeWaterState s{{"A", "WATER"}, {0.6, 0.4}, 0.0, 2.0, "Rigorous"};
    std::vector<std::string> args = FreeWaterArgs(s, "ProcedurePH", "H=-0.0150631");
    args.insert(args.end(), {"--set", "EFF.SPEC=FREE", "--fix", "X1(A)=0.9"});
    const Solved solved = SolveType(args);
    ASSERT_SOLVED(solved);
    EXPECT_NEAR(solved["LF1"], 0.6 / 0.9, 1e-9) << "Z(A) = LF1 X1(A) at the fixed X1(A)";
    EXPECT_NEAR(solved["X1(WATER)"], 0.1, 1e-6) << "the phase-existence forms move it by about 1e-7";
}

// An H above or below every H the temperatures within T's bounds give: the
// failure names T, its bounds and how far H lies outside its range, on the
// stream (its flash's T found from the stream's H, within the bounds of the
// stream's T) and on the liquid with free water, on every basis that takes
// H. Before, the default basis ran to the iteration limit and named only
// its largest residual.
TEST(FreeWaterFromEnthalpy, AnEnthalpyOutOfReachNamesTAndItsBounds) {
    const std::vector<std::string> stream = {"ORVALEN", "--components", "A,B,C", "--fix", "P=2", "--fix", "FR=100",
                                             "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50",
                                             "--set", "T.SPEC=FREE"};
    // The stream's feed by mass fraction: its mole fractions, and so its
    // flash's state, follow only from the start's own rule.
    const std::vector<std::string> byMass = {"ORVALEN", "--components", "A,B,C", "--fix", "P=2", "--fix", "FR=100",
                                             "--set", "COMPBASIS=Mass-Frac", "--fix", "ZMR(A)=0.2", "--fix",
                                             "ZMR(B)=0.3", "--fix", "ZMR(C)=0.5", "--set", "T.SPEC=FREE"};
    const FreeWaterState liquid{{"A", "WATER"}, {0.6, 0.4}, 0.0, 2.0, "Rigorous"};
    struct Case {
        const char* h;
        const char* side;
    };
    const Case cases[] = {{"-0.05", " below that range"}, {"0.5", " above that range"}};
    for (const char* basis : {"Equation", "SmoothEquation", "Procedure", "ProcedurePH"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(basis) + " H=" + c.h);
            const std::string h = std::string("H=") + c.h;
            const auto on = [&](std::vector<std::string> args) {
                args.insert(args.end(), {"--set", std::string("FLASHBASIS=") + basis, "--fix", h});
                return SolveType(args);
            };
            const std::pair<Solved, const char*> solves[] = {
                {on(stream), "the bounds [-246.0, 5000.0] C of T gives H = "},
                {on(byMass), "the bounds [-246.0, 5000.0] C of T gives H = "},
                {SolveType(FreeWaterArgs(liquid, basis, h)), "the bounds [-253.15, 9726.85] C of T gives H = "}};
            for (const auto& [s, bounds] : solves) {
                EXPECT_NE(s.outcome.status, 0) << s.outcome.out;
                // The reason leads the line, the solver's iterations after it
                // (led by the unknowns T's bounds hold, where any is held).
                EXPECT_TRUE(Has(s.outcome.err, std::string(": no temperature within ") + bounds + c.h)) << s.outcome.err;
                const std::size_t solver = s.outcome.err.find(" that range; the solver reports: ");
                EXPECT_NE(solver, std::string::npos) << s.outcome.err;
                EXPECT_NE(s.outcome.err.find("did not converge", solver), std::string::npos) << s.outcome.err;
                EXPECT_TRUE(Has(s.outcome.err, c.side)) << s.outcome.err;
            }
        }
    }
}

// The range an out-of-reach H prints is one the run's own basis reaches:
// just inside either end converges on every basis. Before, the equation
// bases stalled short of the low end (-0.028153 GJ/kmol at -246 C) with the
// absent vapour's traces thrown about by the step's rounding, so the range
// printed held H they could not reach.
TEST(FreeWaterFromEnthalpy, TheRangePrintedIsReachedOnEveryBasis) {
    const std::vector<std::string> stream = {"ORVALEN", "--components", "A,B,C", "--fix", "P=2", "--fix", "FR=100",
                                             "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50",
                                             "--set", "T.SPEC=FREE"};
    const auto number = [](const std::string& text, const std::string& before) {
        const std::size_t at = text.find(before);
        return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + before.size(), nullptr);
    };
    for (const char* basis : {"Equation", "SmoothEquation", "Procedure", "ProcedurePH"}) {
        SCOPED_TRACE(basis);
        std::vector<std::string> args = stream;
        args.insert(args.end(), {"--set", std::string("FLASHBASIS=") + basis});
        const auto solve = [&args](double h) {
            std::vector<std::string> at = args;
            at.insert(at.end(), {"--fix", "H=" + Exact(h)});
            return SolveType(at);
        };
        const Solved below = solve(-0.05);
        const double low = number(below.outcome.err, "ranges from "), high = number(below.outcome.err, " GJ/kmol at T = -246.0 C to ");
        ASSERT_TRUE(std::isfinite(low) && std::isfinite(high)) << below.outcome.err;
        const double inside = 1e-5 * (high - low);
        for (const double h : {low + inside, high - inside}) {
            const Solved within = solve(h);
            EXPECT_EQ(within.outcome.status, 0) << "H = " << Exact(h) << " lies within the range printed\n"
                                                << below.outcome.err << "\n" << within.outcome.err;
        }
    }
}

// The state given its enthalpy `h`, from the defaults, converges at limits
// of 200 and 2000 to the state the Equation basis solves at its T.
void ExpectSolvedFromTheDefaultsByH(const FreeWaterState& s, const std::string& h) {
    const Solved atT = SolveType(FreeWaterArgs(s, "Equation", "T=" + Exact(s.T)));
    ASSERT_EQ(atT.outcome.status, 0) << atT.outcome.err;
    for (const char* limit : {"200", "2000"}) {
        SCOPED_TRACE(limit);
        std::vector<std::string> args = FreeWaterArgs(s, "ProcedurePH", "H=" + h);
        args.insert(args.end(), {"--start", "defaults", "--max-iterations", limit});
        const Solved fromH = SolveType(args);
        ASSERT_EQ(fromH.outcome.status, 0) << fromH.outcome.err;
        EXPECT_NEAR(fromH["T"], s.T, 1e-6 * std::fabs(s.T));
        for (const char* f : {"LF1", "LF2"}) EXPECT_NEAR(fromH[f], atT[f], 1e-6) << f;
    }
}

// A run after the first goes on to the limit where its bounded steps gave
// up: C8 with traces of water and C39, given its H at 12.3 bar, from the
// defaults. Every try of the first run ends where no step reduces; the run
// without the rounding rule gives up in its patient try, and its try whose
// bounded steps go on converges in 171 iterations, at any limit above that,
// to the state the Equation basis solves at its temperature. Without that
// try the solve failed at every limit.
TEST(TriesToTheLimit, ARunAfterTheFirstGoesOnWhereItsBoundedStepsGaveUp) {
    ExpectSolvedFromTheDefaultsByH({{"C8", "WATER", "C39"}, {1.0, 2.742962903000506e-283, 1.2046294468747362e-95},
                                    -232.600577495, 12.2682, "Local"},
                                   "-0.07454805702432003");
}

// In the tries to the limit a new low of the largest residual counts as
// progress beside a halving: steps that creep towards an answer go on, and
// steps that circle or climb still give up. Water, C37 and C22 given their
// H at 19.1 bar, from the defaults: the bounded steps of its first run,
// their hand-overs spent, went more than their patience without halving,
// and it failed after 164 iterations at every limit; going on while they
// creep, they converge in 190, at 200 and at 2000.
TEST(TriesToTheLimit, StepsThatCreepToNewLowsGoOn) {
    ExpectSolvedFromTheDefaultsByH({{"WATER", "C37", "C22"},
                                    {0.12971326978648448, 0.4203540498929298, 0.4499326803205858},
                                    -235.152313932,
                                    19.09504,
                                    "Local"},
                                   "-0.21347870908319722");
}

// New lows count as progress only so far past the last halving: C49 and
// water given H at 0.034 bar, from the split, whose largest residual fell
// by a hundredth over 1,800 steps in its first run's tries to the limit,
// crept to every limit (2000 iterations at 2000, and far more work at
// 10000); it now gives up after 289 at any limit above that.
TEST(TriesToTheLimit, StepsThatCreepGiveUpPastTheirReach) {
    const FreeWaterState s = {{"C49", "WATER"}, {2.392536669595798e-242, 1.0}, 0.0, 0.0340249, "Local"};
    for (const char* limit : {"500", "2000"}) {
        SCOPED_TRACE(limit);
        std::vector<std::string> args = FreeWaterArgs(s, "ProcedurePH", "H=-0.032099858495038394");
        args.insert(args.end(), {"--start", "split", "--max-iterations", limit});
        const Solved solved = SolveType(args);
        EXPECT_NE(solved.outcome.status, 0);
        EXPECT_TRUE(Has(solved.outcome.err, "did not converge after 289 iteration(s) (steps within the bounds, their "
                                            "hand-overs spent, make no progress)"))
            << solved.outcome.err;
    }
}

// Where the iteration limit ends a try, the next try is made, as it is
// where its steps give up at a higher limit. C51 and water given H at 5.5
// bar: the run without the rounding rule's try cut at 200 while its steps
// still halved, and the next try converges in 198, at 200 as at 2000. The
// stream of C5 and water with a trace of C23 on the liquid with free water,
// given H at 80 bar, from the defaults, converges at 2000 in the last try of
// that run; at 200 the first run ends at the limit, and the tries to the
// limit after it have less work left than that try takes.
TEST(TriesToTheLimit, ATryTheLimitEndsIsFollowedByTheNext) {
    ExpectSolvedFromTheDefaultsByH(
        {{"C51", "WATER"}, {0.7641891453272721, 0.23581085467272786}, -198.2708, 5.45796, "Rigorous"},
        "-0.3054439733781671");
    const Solved stream = SolveType(
        {"ORVALEN", "--components", "C23,C5,WATER", "--set", "VALIDPHASES=Liquid-FreeWater", "--set",
         "GLOBALPROPMODE=Rigorous", "--set", "FLASHBASIS=ProcedurePH", "--set", "COMPBASIS=Mole-Frac", "--set",
         "T.SPEC=FREE", "--fix", "FR=10", "--fix", "H=-0.056574632390818", "--fix", "P=80.262", "--fix",
         "ZR(C23)=9.735219159776408e-263", "--fix", "ZR(C5)=0.40905918446163686", "--fix",
         "ZR(WATER)=0.5909408155383632", "--start", "defaults", "--max-iterations", "2000"});
    ASSERT_EQ(stream.outcome.status, 0) << stream.outcome.err;
    EXPECT_NEAR(stream["T"], -230.7809687396, 1e-6 * 230.78);
}

// A push at a bound made on watch counts for the hand-over, wherever the
// watch's full step came to rest. Water, C54, C35 and C42 given H at
// 5.1e-4 bar, from the defaults: its full steps flung the residuals from
// 6e3 to 1e27, and counted only where they came to rest beside the point,
// its pushes moved the hand-overs of the run judging short steps again,
// and it failed at the default limit; counted, that run converges in 41 to
// the state the Equation basis solves at its temperature.
TEST(HandOverOnWatch, CountsAPushWhereverTheFullStepCameToRest) {
    const FreeWaterState s = {{"WATER", "C54", "C35", "C42"},
                              {0.3217990588379913, 4.365564702193658e-237, 0.0073255452924083425, 0.6708753958696004},
                              -161.05878205761405,
                              0.000508594,
                              "Local"};
    const Solved atT = SolveType(FreeWaterArgs(s, "Equation", "T=" + Exact(s.T)));
    ASSERT_EQ(atT.outcome.status, 0) << atT.outcome.err;
    std::vector<std::string> args = FreeWaterArgs(s, "ProcedurePH", "H=-0.22091501165813424");
    args.insert(args.end(), {"--start", "defaults"});
    const Solved fromH = SolveType(args);
    ASSERT_EQ(fromH.outcome.status, 0) << fromH.outcome.err;
    EXPECT_TRUE(Has(fromH.outcome.out, "converged after 41 iteration(s)")) << fromH.outcome.out;
    EXPECT_NEAR(fromH["T"], s.T, 1e-6 * std::fabs(s.T));
    for (const char* f : {"LF1", "LF2"}) EXPECT_NEAR(fromH[f], atT[f], 1e-6) << f;
}

// Where every run fails, the last two solve in stages: the system less a
// share of the residuals at a point, the share falling to none, first
// from where the first run ended (where it ended on its own), then from the
// start. Water and C2 given H at 0.38 bar, from the defaults: the steps of
// every run circled, and it failed after 161 iterations at 200 and at
// 2000; the stages from where the first run ended converge in 17 more, to
// the state the Equation basis solves at its temperature.
const FreeWaterState kFirstRunCircled = {
    {"WATER", "C2"}, {0.5495479188972612, 0.4504520811027389}, -215.8499, 0.37651, "Local"};
const char* const kFirstRunCircledH = "-0.04509822162615835";

TEST(InStages, FromWhereTheFirstRunEndedAStateTheLadderCircledOnConverges) {
    ExpectSolvedFromTheDefaultsByH(kFirstRunCircled, kFirstRunCircledH);
}

// Water, B and C36 given H at 7.6 bar, from the defaults: the steps of
// every run circled, and it failed after 163 iterations at 200 and at 2000;
// the stages from where the first run ended fail, and those from the start
// converge in 25, to the state the Equation basis solves at its
// temperature.
const FreeWaterState kEveryRunCircled = {
    {"WATER", "B", "C36"}, {0.24396815049118314, 0.6206331400647895, 0.1353987094440274}, -68.2646, 7.64235,
    "Rigorous"};
const char* const kEveryRunCircledH = "-0.05351667237769976";

TEST(InStages, WhereEveryRunFailsTheStartsResidualsAreTakenOffInStages) {
    ExpectSolvedFromTheDefaultsByH(kEveryRunCircled, kEveryRunCircledH);
}

// The last runs share the iteration limit, and an answer reports the
// iterations of its whole path (the run's before the stages or steps
// from where it ended): the state converges at every limit from
// those it reports, to the same answer, and one below it fails: water and
// C2's stages from where its first run ended take 17 more iterations (its
// steps going on from there took 9 at limits the stages did not fit, more
// than the work its failure may add after them).
TEST(LastRuns, AnAnswerConvergesAtEveryLimitFromTheIterationsItReports) {
    const struct {
        const FreeWaterState& state;
        const char* h;
        int iterations;
    } cases[] = {{kFirstRunCircled, kFirstRunCircledH, 161 + 17}, {kEveryRunCircled, kEveryRunCircledH, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state.names[1]);
        const auto atLimit = [&](int limit) {
            std::vector<std::string> args = FreeWaterArgs(c.state, "ProcedurePH", std::string("H=") + c.h);
            args.insert(args.end(), {"--start", "defaults", "--max-iterations", std::to_string(limit)});
            return SolveType(args);
        };
        const std::string converged = "converged after " + std::to_string(c.iterations) + " iteration(s)";
        const Solved atCount = atLimit(c.iterations), at2000 = atLimit(2000), below = atLimit(c.iterations - 1);
        for (const Solved* s : {&atCount, &at2000}) {
            ASSERT_EQ(s->outcome.status, 0) << s->outcome.err;
            EXPECT_TRUE(Has(s->outcome.out, converged)) << s->outcome.out;
        }
        EXPECT_EQ(atCount["T"], at2000["T"]);
        EXPECT_NE(below.outcome.status, 0) << below.outcome.out;
    }
}

}  // namespace
