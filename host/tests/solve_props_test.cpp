// modelhost solve on the property sub-models with the stand-in routine
// libraries: the inputs fixed (T, P and the composition), every solved
// property checked against the closed forms the routines compute.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "host/routines/closed_forms.h"
#include "host/tests/driver_helpers.h"

namespace {

namespace cf = routines::closed;
using testing_helpers::Cli;
using testing_helpers::Has;
using testing_helpers::Outcome;

struct Solved {
    Outcome outcome;
    std::map<std::string, double> values;  // the printed unknowns
    double operator[](const std::string& name) const {
        const auto it = values.find(name);
        if (it != values.end()) return it->second;
        ADD_FAILURE() << name << " was not solved for:\n" << outcome.out;
        return NAN;
    }
};

Solved SolveType(std::vector<std::string> args) {
    args.insert(args.begin(), "solve");
    args.push_back("--library");
    args.push_back(ORVALEN_LIBRARY_PATH);
    Solved s{Cli(args), {}};
    s.values = testing_helpers::SolvedValues(s.outcome.out);
    return s;
}

#define ASSERT_SOLVED(solved) ASSERT_EQ((solved).outcome.status, 0) << (solved).outcome.err

// Printed to 12 significant digits.
void ExpectClose(double solved, double expected, const char* what) {
    EXPECT_NEAR(solved, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

TEST(SolveProps, VapourRigorousAndLocal) {
    const double T = 80.0, P = 3.0;
    const std::vector<double> y = {0.2, 0.3, 0.5};
    const std::vector<std::string> fixed = {"--components", "A,B,C", "--fix", "T=80", "--fix", "P=3",
                                            "--fix", "Y(A)=0.2", "--fix", "Y(B)=0.3", "--fix", "Y(C)=0.5"};
    Solved rigorous = SolveType([&] {
        auto a = fixed;
        a.insert(a.begin(), "PROPS_VAPOR");
        return a;
    }());
    ASSERT_SOLVED(rigorous);
    EXPECT_TRUE(Has(rigorous.outcome.out, "solve PROPS_VAPOR: 3 unknown(s), 3 equation(s)")) << rigorous.outcome.out;
    ExpectClose(rigorous["H"], cf::VapourEnthalpy<double>(T, y), "H");
    ExpectClose(rigorous["RHO"], cf::VapourDensity<double>(T, P), "RHO");
    ExpectClose(rigorous["MW"], cf::MixtureMolWeight<double>(y), "MW");
    EXPECT_TRUE(Has(rigorous.outcome.out, "free variables in no equation, kept as they were: DSID, ZMOMC, SMOMC"))
        << rigorous.outcome.out;

    auto args = fixed;
    args.insert(args.begin(), "PROPS_VAPOR");
    args.insert(args.end(), {"--set", "PROPMODE=Local"});
    Solved local = SolveType(args);
    ASSERT_SOLVED(local);
    const double dsid = cf::ParameterSetId(T, P);
    ExpectClose(local["DSID"], dsid, "DSID");
    ExpectClose(local["H"], cf::VapourEnthalpy<double>(T, y) * cf::LocalFactor(dsid), "H");
    ExpectClose(local["RHO"], cf::VapourDensity(T, P) * cf::LocalFactor(dsid), "RHO");
    ExpectClose(local["MW"], cf::MixtureMolWeight<double>(y), "MW");
}

std::string Exact(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The inverse problem: T and P from H and RHO. The wrappers' Jacobian rows
// now carry the unknowns in their input columns.
TEST(SolveProps, VapourStateFromEnthalpyAndDensity) {
    const double T = 80.0, P = 3.0;
    const std::vector<double> y = {0.2, 0.3, 0.5};
    Solved s = SolveType({"PROPS_VAPOR", "--components", "A,B,C", "--fix",
                          "H=" + Exact(cf::VapourEnthalpy<double>(T, y)), "--fix",
                          "RHO=" + Exact(cf::VapourDensity(T, P)), "--fix", "Y(A)=0.2", "--fix", "Y(B)=0.3", "--fix",
                          "Y(C)=0.5"});
    ASSERT_SOLVED(s);
    ExpectClose(s["T"], T, "T");
    ExpectClose(s["P"], P, "P");
    ExpectClose(s["MW"], cf::MixtureMolWeight<double>(y), "MW");
}

TEST(SolveProps, Liquid) {
    const double T = 60.0;
    const std::vector<double> x = {0.5, 0.25, 0.25};
    Solved s = SolveType({"PROPS_LIQUID", "--components", "A,B,C", "--fix", "T=60", "--fix", "P=2", "--fix",
                          "X(A)=0.5", "--fix", "X(B)=0.25", "--fix", "X(C)=0.25"});
    ASSERT_SOLVED(s);
    EXPECT_TRUE(Has(s.outcome.out, "solve PROPS_LIQUID: 4 unknown(s), 4 equation(s)")) << s.outcome.out;
    ExpectClose(s["H"], cf::LiquidEnthalpy<double>(T, x), "H");
    ExpectClose(s["RHO"], cf::LiquidDensity<double>(T, x), "RHO");
    ExpectClose(s["MW"], cf::MixtureMolWeight<double>(x), "MW");
    ExpectClose(s["RHOM"], cf::LiquidDensity<double>(T, x) * cf::MixtureMolWeight<double>(x), "RHOM");
}

// Liquid 1 and free water: the closed forms at the solved phase
// compositions, the balances and the phase-existence relations.
TEST(SolveProps, LiquidAndFreeWater) {
    const double T = 40.0;
    const std::vector<double> z = {0.3, 0.35, 0.35};
    Solved s = SolveType({"PROPS_LWE", "--components", "WATER,A,B", "--fix", "T=40", "--fix", "P=2", "--fix",
                          "Z(WATER)=0.3", "--fix", "Z(A)=0.35", "--fix", "Z(B)=0.35"});
    ASSERT_SOLVED(s);
    EXPECT_TRUE(Has(s.outcome.out, "solve PROPS_LWE: 21 unknown(s), 21 equation(s)")) << s.outcome.out;
    const std::vector<double> x1 = {s["X1(WATER)"], s["X1(A)"], s["X1(B)"]};
    const std::vector<double> x2 = {s["X2(WATER)"], s["X2(A)"], s["X2(B)"]};
    const double lf1 = s["LF1"], lf2 = s["LF2"];
    ExpectClose(s["HL1"], cf::LiquidEnthalpy<double>(T, x1), "HL1");
    ExpectClose(s["RHOL1"], cf::LiquidDensity<double>(T, x1), "RHOL1");
    ExpectClose(s["MWL1"], cf::MixtureMolWeight<double>(x1), "MWL1");
    ExpectClose(s["HL2"], cf::WaterEnthalpy(T), "HL2");
    ExpectClose(s["RHOL2"], cf::WaterDensity(T), "RHOL2");
    ExpectClose(s["KLW"], cf::WaterSolubility(T), "KLW");
    ExpectClose(x2[0], s["KLW"] * x1[0], "X2(WATER)");
    for (std::size_t i = 0; i < z.size(); ++i) ExpectClose(lf1 * x1[i] + lf2 * x2[i], z[i], "component balance");
    ExpectClose(s["H"], lf1 * s["HL1"] + lf2 * s["HL2"], "H");
    ExpectClose(cf::PhaseFactor(lf1, s["L1FACTOR"]), 1.0, "liquid 1 existence");
    ExpectClose(cf::PhaseFactor(lf2, s["L2FACTOR"]), 1.0, "free water existence");
}

}  // namespace
