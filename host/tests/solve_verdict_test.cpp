// What the solver calls converged: a residual is judged against its
// equation's rounding as well as the absolute tolerance, so the stream
// converges at any flow; a state not solved is never called converged; and
// a state the build before lost inside Newton converges from either start.
#include <cmath>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/modelhost/cli.h"
#include "host/tests/solve_helpers.h"

namespace {

using testing_helpers::Exact;
using testing_helpers::Solved;
using testing_helpers::SolveType;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The README's first feed (A, B and C as 20/30/50 at 80 C and 2 bar) at a
// total flow on a flow basis, its component flows given on a composition
// basis in the same ratio.
struct Basis {
    const char* flowBasis;
    const char* total;      // the total's member on that basis
    const char* compBasis;
    const char* component;  // the components' member on that basis
    bool scaled;            // whether the components' values scale with the flow
};

std::vector<std::string> FirstFeed(const Basis& b, double flow, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"ORVALEN", "--components", "A,B,C", "--set", std::string("FLOWBASIS=") + b.flowBasis,
                                     "--set", std::string("COMPBASIS=") + b.compBasis, "--fix", "T=80", "--fix", "P=2",
                                     "--fix", std::string(b.total) + "=" + Exact(flow)};
    const char* names[] = {"A", "B", "C"};
    const double share[] = {0.2, 0.3, 0.5};
    for (int i = 0; i < 3; ++i)
        args.insert(args.end(), {"--fix", std::string(b.component) + "(" + names[i] + ")=" +
                                              Exact(b.scaled ? share[i] * flow : share[i])});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Flows from 1e-3 to 1e7 kmol/hr (or kg/hr) converge to the same
// compositions and phase split as a flow of 1: the rounding of an equation
// over flows of 1e7 lies far above an absolute tolerance of 1e-10.
TEST(SolveVerdict, TheFirstFeedConvergesAtEveryFlowToTheSameCompositions) {
    const Basis bases[] = {
        {"Mole", "FR", "Mole-Flow", "FCR", true},
        {"Mole", "FR", "Mass-Flow", "FMCR", true},
        {"Mass", "FMR", "Mole-Frac", "ZR", false},
        {"Mass", "FMR", "Mass-Flow", "FMCR", true},
    };
    const char* compositions[] = {"VF", "ZN(A)", "ZN(C)", "Y(A)", "Y(C)", "X(A)", "X(C)", "ZMN(B)"};
    for (const Basis& b : bases) {
        SCOPED_TRACE(std::string(b.flowBasis) + " " + b.compBasis);
        const Solved unit = SolveType(FirstFeed(b, 1.0));
        ASSERT_SOLVED(unit);
        for (double flow : {1e-3, 1e5, 1e7}) {
            SCOPED_TRACE("flow " + Exact(flow));
            const Solved s = SolveType(FirstFeed(b, flow));
            ASSERT_SOLVED(s);
            EXPECT_TRUE(Has(s.outcome.out, "converged after")) << s.outcome.out;
            EXPECT_NEAR(s[b.flowBasis == std::string("Mole") ? "F" : "FM"], flow, 1e-9 * flow);
            for (const char* c : compositions) EXPECT_NEAR(s[c], unit[c], 1e-9) << c;
        }
    }
}

// The verdict at rounding judges each equation at its own scale, not the
// largest: a point short of the solution is not called converged however
// large the flows, and the hostile round's feed of light ends converges.
TEST(SolveVerdict, AStateShortOfItsSolutionIsNeverCalledConverged) {
    const Basis mole{"Mole", "FR", "Mole-Flow", "FCR", true};
    for (double flow : {1.0, 1e7}) {
        SCOPED_TRACE("flow " + Exact(flow));
        for (const char* most : {"0", "1"}) {
            const Solved s = SolveType(FirstFeed(mole, flow, {"--max-iterations", most, "--start", "defaults"}));
            EXPECT_NE(s.outcome.status, 0) << s.outcome.out;
            EXPECT_TRUE(Has(s.outcome.err, "did not converge after " + std::string(most) + " iteration(s)"))
                << s.outcome.err;
        }
    }
    const Solved light = SolveType({"ORVALEN", "--components", "C1,C2,C3", "--fix", "FR=100000"});
    ASSERT_SOLVED(light);
    EXPECT_NEAR(light["F"], 1e5, 1e-6);
}

// The verdict "no regular solution" judges whether the equations determine
// the unknowns, not their sizes: an ideal gas down to the lowest pressure
// its flash admits (a vapour density of 1.6e-7 kmol/m3 and a volume of
// 6.4e6 at 1e-5 bar) and the first feed at flows up to 1e15 kmol/hr (the
// flows' bounds raised) are regular states, each converged, from either
// start, to the answer at the usual scale.
TEST(SolveVerdict, ARegularStateIsNeverCalledSingularAtAnyScale) {
    const auto idealGas = [](double p, const char* start) {
        return SolveType({"ORVALEN", "--components", "A,B", "--set", "VALIDPHASES=Vapor-Only", "--fix", "T=500",
                          "--fix", "P=" + Exact(p), "--start", start});
    };
    std::vector<std::string> raised;
    for (const char* flow : {"F", "FM", "FR", "FMR", "FV", "IN_F.F", "OUT_P.F"})
        raised.insert(raised.end(), {"--set", std::string(flow) + ".UPPER=1e20"});
    for (const char* flow : {"FC", "FCN", "FCR", "FMC", "FMCN", "FMCR"})
        for (const char* c : {"A", "B", "C"})
            raised.insert(raised.end(), {"--set", std::string(flow) + "(" + c + ").UPPER=1e20"});
    const Basis mole{"Mole", "FR", "Mole-Flow", "FCR", true};
    for (const char* start : {"split", "defaults"}) {
        SCOPED_TRACE(start);
        const Solved bar = idealGas(1.0, start);
        ASSERT_SOLVED(bar);
        for (double p : {1e-5, 1e-4, 1e-3, 1e-2, 0.1}) {
            SCOPED_TRACE("P " + Exact(p));
            const Solved s = idealGas(p, start);
            ASSERT_SOLVED(s);
            EXPECT_FALSE(Has(s.outcome.err, "no regular solution")) << s.outcome.err;
            EXPECT_NEAR(s["RHO"] / p, bar["RHO"], 1e-9 * bar["RHO"]);
            EXPECT_NEAR(s["H"], bar["H"], 1e-12);
        }
        std::vector<std::string> unitArgs = FirstFeed(mole, 1.0, raised);
        unitArgs.insert(unitArgs.end(), {"--start", start});
        const Solved unit = SolveType(unitArgs);
        ASSERT_SOLVED(unit);
        for (double flow : {1e-3, 1e7, 1e10, 1e12, 1e13, 1e14, 1e15}) {
            SCOPED_TRACE("flow " + Exact(flow));
            std::vector<std::string> args = FirstFeed(mole, flow, raised);
            args.insert(args.end(), {"--start", start});
            const Solved s = SolveType(args);
            ASSERT_SOLVED(s);
            EXPECT_NEAR(s["F"], flow, 1e-9 * flow);
            for (const char* c : {"VF", "Y(A)", "X(C)", "ZMN(B)"}) EXPECT_NEAR(s[c], unit[c], 1e-9) << c;
        }
    }
}

// A liquid with free water on its enthalpy basis that the build before
// lost from both starts: from its split it converges at once; from the
// defaults the bounded steps circled through four points to the iteration
// limit, and now hand over to the steps without bounds in time. Both reach
// the temperature and split the Equation basis gives at that temperature.
TEST(SolveVerdict, TheLiquidWithFreeWaterOnItsEnthalpyConvergesFromEitherStart) {
    const std::vector<std::string> names = {"C", "X7", "C10", "A", "C5", "WATER"};
    const std::vector<double> z = {0.12567152612177257, 0.11627234799798292, 0.6869638002633729,
                                   0.050753342794539864, 0.007598932130804531, 0.012740050691527194};
    const auto args = [&](const char* basis, const std::string& fix) {
        std::vector<std::string> a = {"PROPS_LWE", "--components", "C,X7,C10,A,C5,WATER", "--set",
                                      std::string("FLASHBASIS=") + basis, "--fix", "P=0.36396573191468656", "--fix", fix};
        for (std::size_t i = 0; i < names.size(); ++i) a.insert(a.end(), {"--fix", "Z(" + names[i] + ")=" + Exact(z[i])});
        return a;
    };
    const Solved fromH = SolveType(args("ProcedurePH", "H=-0.0426781917456"));
    ASSERT_SOLVED(fromH);
    std::vector<std::string> fromDefaults = args("ProcedurePH", "H=-0.0426781917456");
    fromDefaults.insert(fromDefaults.end(), {"--start", "defaults"});
    const Solved defaults = SolveType(fromDefaults);
    ASSERT_SOLVED(defaults);
    EXPECT_NEAR(defaults["T"], fromH["T"], 1e-7);
    const Solved atT = SolveType(args("Equation", "T=" + Exact(fromH["T"])));
    ASSERT_SOLVED(atT);
    EXPECT_NEAR(atT["H"], -0.0426781917456, 1e-9);
    for (const char* f : {"LF1", "LF2"}) EXPECT_NEAR(fromH[f], atT[f], 1e-6) << f;
    for (const std::string& n : names) EXPECT_NEAR(fromH["X1(" + n + ")"], atT["X1(" + n + ")"], 1e-6) << n;
}


// The sensor's T is bound to [-246, 5000] C, and its equation sets it
// equal to the stream's: a stream whose T is fixed beyond those bounds, its
// sensor on, has no answer however many iterations, and the solve says so
// before Newton, naming that equation (29 components at -250.4 C went
// through every run from both starts, 24 s of CPU, to a failure that said a
// higher --max-iterations might help). Within the bound tolerance of
// -246 C the equation is met at the bound, and the steps are made.
TEST(SolveVerdict, AStreamTBeyondItsSensorsBoundsHasNoAnswerAndNoIterations) {
    const struct {
        const char* T;
        const char* beyond;  // how the message names the bound; null where Newton runs
    } cases[] = {
        {"-250.4", "SSENSOR(1).T = -250.4 C, below its lower bound -246.0 C by 4.4"},
        {"5010", "SSENSOR(1).T = 5010.0 C, above its upper bound 5000.0 C by 10"},
        {"-246.00001", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.T);
        const Solved s = SolveType({"ORVALEN", "--components", "C10,C12", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater",
                                    "--set", "GLOBALPROPMODE=Local", "--fix", std::string("T=") + c.T, "--fix",
                                    "P=5.68854", "--set", "COMPBASIS=Mass-Frac", "--fix", "FR=10", "--fix",
                                    "ZMR(C10)=0.4", "--fix", "ZMR(C12)=0.6", "--set", "SENSORACTIVE=Yes", "--set",
                                    "SSENSOR(1).PROPERTYLIST=Dynamic Viscosity", "--json"});
        const nlohmann::json j = nlohmann::json::parse(s.outcome.out);
        if (!c.beyond) {
            EXPECT_NE(j["outcome"], "no answer within the bounds") << j["error"];
            EXPECT_TRUE(j["run"].is_string()) << s.outcome.out.substr(0, 600);
            continue;
        }
        EXPECT_EQ(s.outcome.status, driver::kExitUnsolved) << s.outcome.err;
        EXPECT_EQ(j["outcome"], "no answer within the bounds") << j["error"];
        EXPECT_EQ(j["iterations"], 0);
        EXPECT_TRUE(j["run"].is_null() && j["try"].is_null() && j["start"].is_null()) << s.outcome.out.substr(0, 600);
        const std::string error = j["error"];
        EXPECT_TRUE(Has(error, std::string("the solver reports: no answer lies within the bounds: equation 'KZ_Eqn2' "
                                           "of SSENSOR(1) holds SSENSOR(1).T alone and is solved at ") +
                                   c.beyond))
            << error;
        EXPECT_FALSE(Has(error, "--max-iterations")) << error;
    }
}

// Pure C55 on the two-liquid road at -187.5 C and 1.7e-4 bar, from the
// defaults, stalled in the first run with no step reducing the residuals
// (its vapour's molar weight held at its floor, the absent vapour's
// fraction at 0), and converged at the unknowns' own scale in 60
// iterations, past the default limit of 50: the failure then said that a
// higher limit may reach an answer. The first run's answer, every row at
// its own scale, is now taken as regular (the scaling of the largest
// matching judges it), and the state converges within the default limit.
TEST(SolveVerdict, PureC55FromTheDefaultsConvergesWithinTheDefaultLimit) {
    const std::vector<std::string> args = {"ORVALEN", "--components", "C55", "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
                                           "--fix", "T=-187.5257", "--fix", "P=0.000173", "--set",
                                           "GLOBALPROPMODE=Rigorous", "--start", "defaults"};
    const Solved s = SolveType(args);
    ASSERT_SOLVED(s);
    testing_helpers::ExpectEachWithinTheBoundTolerance(s.outcome.err);
    EXPECT_NEAR(s["LF1"], 1.0, 1e-6);
    // Liquid 2 holds C55 at liquid 1's fraction times the data's ratio,
    // exp(3 (1 - rank)), the answer 60 iterations reached before.
    EXPECT_NEAR(s["X2(C55)"], 1.975766668446166e-70 * s["X1(C55)"], 1e-8 * s["X2(C55)"]);
}

// A largest residual above the tolerance is an equation's rounding, and
// the answer says whose and of what: the liquid with free water at
// -245.5 C and its sensor hold water's distribution to the free water at
// 5.2e22, the routine's row met to 1e8, a few epsilons of it. The terms
// named are that distribution as printed, the residual within 64 epsilons
// of them; the JSON gives the same. An answer within the tolerance names
// no equation and no terms.
TEST(SolveVerdict, AResidualAboveTheToleranceNamesTheTermsItIsTheRoundingOf) {
    const std::vector<std::string> cold = {
        "ORVALEN", "--components", "W0,B,WATER,C10,CAT,C3,UR", "--set", "VALIDPHASES=Liquid-FreeWater", "--set",
        "GLOBALPROPMODE=Rigorous", "--set", "FLASHBASIS=SmoothEquation", "--fix", "T=-245.5445", "--fix",
        "P=3.20313e-05", "--fix", "FR=10", "--fix", "FCR(W0)=1.7302550263125882", "--fix",
        "FCR(B)=0.6763754776263297", "--fix", "FCR(WATER)=7.901554684561739e-204", "--fix",
        "FCR(C10)=2.4724555587687456", "--fix", "FCR(CAT)=2.2126339916667948", "--fix",
        "FCR(C3)=0.8184074901305405", "--fix", "FCR(UR)=2.0898724554950006", "--set", "SENSORACTIVE=Yes", "--set",
        "SSENSOR(1).PROPERTYLIST=ASTM D1160 Temperature,Entropy,Heat Capacity,Specific Gravity (60/60 F)"};
    const Solved s = SolveType(cold);
    ASSERT_SOLVED(s);
    const std::regex line(
        R"(largest residual (\S+) at equation '([^']+)' of (\S+), within the rounding of its terms of (\S+)\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(s.outcome.out, m, line)) << s.outcome.out;
    const double residual = std::stod(m[1]), terms = std::stod(m[4]);
    EXPECT_EQ(m[2], "Rig_klwvalues[1]");
    const double klw = s[m[3].str() + ".KLW"];
    EXPECT_NEAR(terms, klw, 1e-2 * klw);  // printed to 3 digits
    EXPECT_GT(residual, 1e-10);
    EXPECT_LE(residual, 64 * std::numeric_limits<double>::epsilon() * terms * 1.001);

    std::vector<std::string> withJson = cold;
    withJson.push_back("--json");
    const nlohmann::json j = nlohmann::json::parse(SolveType(withJson).outcome.out);
    EXPECT_EQ(j["largestResidualAt"], (nlohmann::json{{"model", m[3].str()}, {"equation", m[2].str()}}));
    EXPECT_NEAR(j["largestResidualTerms"].get<double>(), klw, 1e-9 * klw);
    EXPECT_NEAR(j["largestResidual"].get<double>(), residual, 1e-2 * residual);

    const Solved plain = SolveType({"PROPS_FLASH3", "--components", "C3,C55,C9,C58", "--fix", "T=-200", "--fix", "P=5.4",
                                    "--fix", "Z(C3)=0.4", "--fix", "Z(C55)=0.2", "--fix", "Z(C9)=0.2", "--fix",
                                    "Z(C58)=0.2"});
    ASSERT_SOLVED(plain);
    EXPECT_FALSE(Has(plain.outcome.out, "at equation")) << plain.outcome.out;
    EXPECT_FALSE(Has(plain.outcome.out, "rounding")) << plain.outcome.out;
}

// The failure told is the first path's, from the first start, at every
// limit: its words, start and residual do not hang on the limit. Pure C53
// at -235.7 C and 1 bar and pure C39 on the three-phase flash at -243.7 C,
// their split's points beyond evaluating, were told the defaults' failure
// with the hint to raise the limit at 50 and 100 iterations (C39: at 50 and
// 60) and the split's at 200. A limit at which a state converges says
// nothing of the others.
TEST(SolveVerdict, TheFailureToldIsTheFirstPathsAtEveryLimit) {
    const std::vector<std::vector<std::string>> states = {
        {"ORVALEN", "--components", "C53", "--fix", "T=-235.6745", "--fix", "P=1"},
        {"PROPS_FLASH3", "--components", "C39", "--set", "PROPMODE=Local", "--fix", "T=-243.671", "--fix",
         "P=10.0812", "--fix", "Z(C39)=1.0"}};
    for (const std::vector<std::string>& state : states) {
        SCOPED_TRACE(state[2]);
        std::optional<nlohmann::json> first;
        for (const char* most : {"50", "60", "100", "200"}) {
            std::vector<std::string> args = state;
            args.insert(args.end(), {"--max-iterations", most, "--json"});
            const nlohmann::json j = nlohmann::json::parse(SolveType(args).outcome.out);
            if (j["converged"] == true) continue;
            EXPECT_FALSE(Has(j["error"].get<std::string>(), "--max-iterations")) << most << ": " << j["error"];
            if (!first) first = j;
            for (const char* key : {"error", "start", "outcome", "largestResidual"})
                EXPECT_EQ(j[key], (*first)[key]) << most << ": " << key;
        }
    }
}

}  // namespace
