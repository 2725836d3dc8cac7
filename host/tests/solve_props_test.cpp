// modelhost solve on the property sub-models with the stand-in routine
// libraries: the inputs fixed (T, P and the composition), every solved
// property checked against the closed forms the routines compute.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "host/routines/closed_forms.h"
#include "host/routines/phase_split.h"
#include "host/tests/driver_helpers.h"
#include "host/tests/reference_equilibrium.h"
#include "host/tests/solve_helpers.h"

namespace {

namespace cf = routines::closed;

const std::vector<cf::Component> kABC = cf::ComponentsNamed(std::vector<std::string>{"A", "B", "C"});
const std::vector<cf::Component> kWAB = cf::ComponentsNamed(std::vector<std::string>{"WATER", "A", "B"});
using testing_helpers::Cli;
using testing_helpers::Has;
using testing_helpers::Outcome;
using testing_helpers::Exact;
using testing_helpers::Solved;
using testing_helpers::SolveType;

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
    ExpectClose(rigorous["H"], cf::VapourEnthalpy<double>(T, y, kABC), "H");
    ExpectClose(rigorous["RHO"], cf::VapourDensity<double>(T, P), "RHO");
    ExpectClose(rigorous["MW"], cf::MixtureMolWeight<double>(y, kABC), "MW");
    EXPECT_TRUE(Has(rigorous.outcome.out, "\n3 free variable(s) in no equation, kept as they were (--list-free names them)\n"))
        << rigorous.outcome.out;

    auto args = fixed;
    args.insert(args.begin(), "PROPS_VAPOR");
    args.insert(args.end(), {"--set", "PROPMODE=Local"});
    Solved local = SolveType(args);
    ASSERT_SOLVED(local);
    // The local forms are the rigorous ones; the parameter routine fits the
    // mass density of its composition at 25 C (here the vapour's, unused).
    ExpectClose(local["DSID"], cf::LiquidMassDensity(cf::kTRef, y, kABC), "DSID");
    ExpectClose(local["H"], rigorous["H"], "H");
    ExpectClose(local["RHO"], rigorous["RHO"], "RHO");
    ExpectClose(local["MW"], rigorous["MW"], "MW");
}


// The inverse problem: T and P from H and RHO. The wrappers' Jacobian rows
// now carry the unknowns in their input columns.
TEST(SolveProps, VapourStateFromEnthalpyAndDensity) {
    const double T = 80.0, P = 3.0;
    const std::vector<double> y = {0.2, 0.3, 0.5};
    Solved s = SolveType({"PROPS_VAPOR", "--components", "A,B,C", "--fix",
                          "H=" + Exact(cf::VapourEnthalpy<double>(T, y, kABC)), "--fix",
                          "RHO=" + Exact(cf::VapourDensity(T, P)), "--fix", "Y(A)=0.2", "--fix", "Y(B)=0.3", "--fix",
                          "Y(C)=0.5"});
    ASSERT_SOLVED(s);
    ExpectClose(s["T"], T, "T");
    ExpectClose(s["P"], P, "P");
    ExpectClose(s["MW"], cf::MixtureMolWeight<double>(y, kABC), "MW");
}

TEST(SolveProps, Liquid) {
    const double T = 60.0;
    const std::vector<double> x = {0.5, 0.25, 0.25};
    Solved s = SolveType({"PROPS_LIQUID", "--components", "A,B,C", "--fix", "T=60", "--fix", "P=2", "--fix",
                          "X(A)=0.5", "--fix", "X(B)=0.25", "--fix", "X(C)=0.25"});
    ASSERT_SOLVED(s);
    EXPECT_TRUE(Has(s.outcome.out, "solve PROPS_LIQUID: 4 unknown(s), 4 equation(s)")) << s.outcome.out;
    ExpectClose(s["H"], cf::LiquidEnthalpy<double>(T, x, kABC), "H");
    ExpectClose(s["RHO"], cf::LiquidDensity<double>(T, x, kABC), "RHO");
    ExpectClose(s["MW"], cf::MixtureMolWeight<double>(x, kABC), "MW");
    ExpectClose(s["RHOM"], cf::LiquidDensity<double>(T, x, kABC) * cf::MixtureMolWeight<double>(x, kABC), "RHOM");
}

// The local road: the parameter routine fits the mass density at 25 C (DSID);
// every local form equals the rigorous one at the fitted point.
TEST(SolveProps, LiquidLocal) {
    const double T = 60.0;
    const std::vector<double> x = {0.5, 0.25, 0.25};
    Solved s = SolveType({"PROPS_LIQUID", "--components", "A,B,C", "--fix", "T=60", "--fix", "P=2", "--fix",
                          "X(A)=0.5", "--fix", "X(B)=0.25", "--fix", "X(C)=0.25", "--set", "PROPMODE=Local"});
    ASSERT_SOLVED(s);
    EXPECT_TRUE(Has(s.outcome.out, "solve PROPS_LIQUID: 5 unknown(s), 5 equation(s)")) << s.outcome.out;
    // DSID = (0.5 20 + 0.25 16 + 0.25 40/3) (0.5 16 + 0.25 30 + 0.25 44) kg/m3
    const double dsid = (10.0 + 4.0 + 10.0 / 3.0) * (8.0 + 7.5 + 11.0);
    ExpectClose(s["DSID"], dsid, "DSID");
    ExpectClose(s["H"], cf::LiquidEnthalpy<double>(T, x, kABC), "H");
    ExpectClose(s["RHOM"], dsid * std::exp(-0.001 * (T - 25.0)), "RHOM");
    ExpectClose(s["RHOM"], cf::LiquidMassDensity(T, x, kABC), "RHOM, rigorous");
    ExpectClose(s["MW"], cf::MixtureMolWeight<double>(x, kABC), "MW");
    ExpectClose(s["RHO"], cf::LiquidDensity<double>(T, x, kABC), "RHO");
}

// Liquid 1 and free water: the closed forms at the solved phase
// compositions, the balances and the phase-existence relations.
const std::vector<std::string> kFreeWaterFeed = {"PROPS_LWE", "--components", "WATER,A,B", "--fix", "T=40",
                                                 "--fix", "P=2", "--fix", "Z(WATER)=0.3", "--fix", "Z(A)=0.35",
                                                 "--fix", "Z(B)=0.35"};
const std::vector<double> kFreeWaterZ = {0.3, 0.35, 0.35};

// What both roads share: the balances, the water split by KLW, the mixture
// enthalpy and the existence of both liquids. The phase compositions.
struct LiquidPhases {
    std::vector<double> x1, x2;
};
LiquidPhases ExpectFreeWaterSplit(const Solved& s) {
    const LiquidPhases x = {{s["X1(WATER)"], s["X1(A)"], s["X1(B)"]}, {s["X2(WATER)"], s["X2(A)"], s["X2(B)"]}};
    const double lf1 = s["LF1"], lf2 = s["LF2"];
    ExpectClose(x.x2[0], s["KLW"] * x.x1[0], "X2(WATER)");
    for (std::size_t i = 0; i < kFreeWaterZ.size(); ++i)
        ExpectClose(lf1 * x.x1[i] + lf2 * x.x2[i], kFreeWaterZ[i], "component balance");
    ExpectClose(s["H"], lf1 * s["HL1"] + lf2 * s["HL2"], "H");
    ExpectClose(cf::PhaseFactor(lf1, s["L1FACTOR"]), 1.0, "liquid 1 existence");
    ExpectClose(cf::PhaseFactor(lf2, s["L2FACTOR"]), 1.0, "free water existence");
    ExpectClose(s["MWL2"], 18.01528, "MWL2 is the water's molar weight");
    return x;
}

TEST(SolveProps, LiquidAndFreeWater) {
    const double T = 40.0;
    Solved s = SolveType(kFreeWaterFeed);
    ASSERT_SOLVED(s);
    EXPECT_TRUE(Has(s.outcome.out, "solve PROPS_LWE: 21 unknown(s), 21 equation(s)")) << s.outcome.out;
    const LiquidPhases x = ExpectFreeWaterSplit(s);
    ExpectClose(s["HL1"], cf::LiquidEnthalpy<double>(T, x.x1, kWAB), "HL1");
    ExpectClose(s["RHOL1"], cf::LiquidDensity<double>(T, x.x1, kWAB), "RHOL1");
    ExpectClose(s["MWL1"], cf::MixtureMolWeight<double>(x.x1, kWAB), "MWL1");
    ExpectClose(s["HL2"], cf::WaterEnthalpy(T), "HL2");
    ExpectClose(s["RHOL2"], cf::WaterDensity(T), "RHOL2");
    ExpectClose(s["RHOML1"], cf::LiquidDensity<double>(T, x.x1, kWAB) * cf::MixtureMolWeight<double>(x.x1, kWAB), "RHOML1");
    ExpectClose(s["RHOML2"], cf::WaterDensity(T) * 18.01528, "RHOML2");
    ExpectClose(s["KLW"], reference::LiquidWaterK(T, 2.0) / reference::FreeWaterK(T, 2.0), "KLW = K1W / K2W");
}

// The local road: DSID from the parameter routine is liquid 1's mass
// density at 25 C; every local form equals the rigorous one there.
TEST(SolveProps, LiquidAndFreeWaterLocal) {
    const double T = 40.0;
    std::vector<std::string> args = kFreeWaterFeed;
    args.insert(args.end(), {"--set", "PROPMODE=Local"});
    Solved s = SolveType(args);
    ASSERT_SOLVED(s);
    EXPECT_TRUE(Has(s.outcome.out, "solve PROPS_LWE: 22 unknown(s), 22 equation(s)")) << s.outcome.out;
    const LiquidPhases x = ExpectFreeWaterSplit(s);
    ExpectClose(s["DSID"], cf::LiquidMassDensity(cf::kTRef, x.x1, kWAB), "DSID");
    ExpectClose(s["HL1"], cf::LiquidEnthalpy<double>(T, x.x1, kWAB), "HL1");
    ExpectClose(s["MWL1"], cf::MixtureMolWeight<double>(x.x1, kWAB), "MWL1");
    ExpectClose(s["RHOML1"], cf::LiquidMassDensity(T, x.x1, kWAB), "RHOML1");
    ExpectClose(s["RHOL1"], cf::LiquidDensity<double>(T, x.x1, kWAB), "RHOL1");
    ExpectClose(s["HL2"], cf::WaterEnthalpy(T), "HL2");
    ExpectClose(s["RHOML2"], cf::WaterMassDensity(T), "RHOML2");
    ExpectClose(s["RHOL2"], cf::WaterDensity(T), "RHOL2");
    ExpectClose(s["KLW"], reference::LiquidWaterK(T, 2.0) / reference::FreeWaterK(T, 2.0), "KLW = K1W / K2W");
}

// Where the free-water flash has no vapour, the liquid with free water and
// the free-water flash are one equilibrium: both split the liquid alike,
// and as the water's data decant it (pure free water beside a liquid 1
// whose water fraction is K2W / K1W), whatever the property mode, the
// polymer forms (whose factor moves both water K-values alike) or the place
// of WATER in the list.
struct LiquidState {
    const char* name;
    std::vector<std::string> components;
    std::vector<double> z;
    double T, P;
    std::vector<std::string> options;
};

const LiquidState kLiquidStates[] = {
    {"WarmAt2Bar", {"WATER", "B", "C"}, {0.3, 0.35, 0.35}, 40.0, 2.0, {}},
    {"ColdAt1Bar", {"B", "WATER", "C"}, {0.2, 0.5, 0.3}, 5.0, 1.0, {}},
    {"HotAt5Bar", {"C", "B", "WATER"}, {0.5, 0.3, 0.2}, 90.0, 5.0, {}},
    {"WarmAt2BarLocal", {"WATER", "B", "C"}, {0.3, 0.35, 0.35}, 40.0, 2.0, {"--set", "PROPMODE=Local"}},
    {"WarmAt2BarPolymer", {"WATER", "B", "C"}, {0.3, 0.35, 0.35}, 40.0, 2.0,
     {"--set", "POLYMERPROP=Yes", "--fix", "ZMOMC=0.5", "--fix", "SMOMC=0.8"}},
};

Solved SolveLiquidState(const char* type, const LiquidState& c) {
    std::vector<std::string> args{type, "--components"};
    std::string list;
    for (const std::string& i : c.components) list += (list.empty() ? "" : ",") + i;
    args.insert(args.end(), {list, "--fix", "T=" + Exact(c.T), "--fix", "P=" + Exact(c.P)});
    args.insert(args.end(), c.options.begin(), c.options.end());
    for (std::size_t i = 0; i < c.z.size(); ++i)
        args.insert(args.end(), {"--fix", "Z(" + c.components[i] + ")=" + Exact(c.z[i])});
    return SolveType(args);
}

TEST(SolveProps, FreeWaterSplitIsTheFreeWaterFlashsWithoutVapour) {
    for (const LiquidState& c : kLiquidStates) {
        SCOPED_TRACE(c.name);
        const Solved liquid = SolveLiquidState("PROPS_LWE", c);
        const Solved flash = SolveLiquidState("PROPS_FLASH2W", c);
        ASSERT_SOLVED(liquid);
        ASSERT_SOLVED(flash);
        EXPECT_LT(flash["VF"], 1e-5) << "the state has a vapour";
        for (const char* f : {"LF1", "LF2"}) EXPECT_NEAR(liquid[f], flash[f], 1e-6) << f;
        for (const std::string& i : c.components)
            for (const char* x : {"X1", "X2"}) EXPECT_NEAR(liquid[x + ("(" + i + ")")], flash[x + ("(" + i + ")")], 1e-6) << x << i;

        // The decanted reference, exact but for the phase-existence products.
        const std::size_t w = std::size_t(std::find(c.components.begin(), c.components.end(), "WATER") - c.components.begin());
        const double x1w = reference::WaterInLiquid1(c.T, c.P);
        const double lf2 = (c.z[w] - x1w) / (1.0 - x1w);
        EXPECT_NEAR(liquid["X2(WATER)"], 1.0, 1e-5);
        EXPECT_NEAR(liquid["X1(WATER)"], x1w, 1e-5);
        EXPECT_NEAR(liquid["LF2"], lf2, 1e-5);
        // Liquid 1 is below its bubble point there: no vapour is right.
        const std::vector<cf::Component> data = cf::ComponentsNamed(c.components);
        double bubble = 0.0;
        for (std::size_t i = 0; i < c.z.size(); ++i)
            bubble += (i == w ? x1w : c.z[i] / (1.0 - lf2)) * reference::SaturationPressure(data[i], c.T) / c.P;
        EXPECT_LT(bubble, 1.0);
    }
}

// ---- the three-phase flash -----------------------------------------------------------
// A feed that splits into vapour and two liquids at 50 C and 1 bar.
const std::vector<std::string> kFlash3Feed = {"PROPS_FLASH3", "--components", "A,B,C",  "--fix", "Z(A)=0.3",
                                              "--fix",        "Z(B)=0.3",     "--fix", "Z(C)=0.4"};
const std::vector<double> kFlash3Z = {0.3, 0.3, 0.4};

Solved SolveFlash3(std::vector<std::string> extra) {
    std::vector<std::string> args = kFlash3Feed;
    args.insert(args.end(), extra.begin(), extra.end());
    return SolveType(args);
}

// The phase split of a solved state: VF (fixed: given), LF1, LF2, Y, X1, X2.
std::vector<double> Split(const Solved& s, double fixedVF = NAN) {
    std::vector<double> out = {std::isnan(fixedVF) ? s["VF"] : fixedVF, s["LF1"], s["LF2"]};
    for (const char* array : {"Y", "X1", "X2"})
        for (const char* c : {"A", "B", "C"}) out.push_back(s[std::string(array) + "(" + c + ")"]);
    return out;
}

std::vector<double> Split(const cf::FlashState& f) {
    std::vector<double> out = {f.VF, 1.0 - f.VF - f.LF2, f.LF2};
    for (const auto* v : {&f.y, &f.x1, &f.x2}) out.insert(out.end(), v->begin(), v->end());
    return out;
}

void ExpectSameSplit(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-8) << what << ", value " << i;
}

// The equation basis (its default road: the coefficient routine's locks) and
// the key-component flash reach the closed-form split, and so each other.
TEST(SolveFlash3, EquationAndProcedureBasesReachTheClosedFormSplit) {
    const double T = 50.0, P = 1.0;
    const cf::FlashState expected = cf::SplitAt(T, P, kFlash3Z, {kABC, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock});
    Solved equation = SolveFlash3({"--fix", "T=50", "--fix", "P=1"});
    ASSERT_SOLVED(equation);
    Solved procedure = SolveFlash3({"--fix", "T=50", "--fix", "P=1", "--set", "FLASHBASIS=Procedure"});
    ASSERT_SOLVED(procedure);
    ExpectSameSplit(Split(equation), Split(expected), "Equation");
    ExpectSameSplit(Split(procedure), Split(equation), "Procedure against Equation");
    for (double fraction : {expected.VF, expected.LF2, 1.0 - expected.VF - expected.LF2}) EXPECT_GT(fraction, 0.1);
    ExpectClose(equation["LOCK2"], cf::kLiquid2Lock, "LOCK2");
    ExpectClose(equation["DSID"], cf::LiquidMassDensity(cf::kTRef, expected.x1, kABC), "DSID");
    const double H = expected.VF * expected.HV + (1.0 - expected.VF - expected.LF2) * expected.HL1 +
                     expected.LF2 * expected.HL2;
    EXPECT_NEAR(equation["H"], H, 1e-10);
    EXPECT_NEAR(procedure["H"], H, 1e-10);
    ExpectClose(procedure["RHOL2"], cf::LiquidDensity<double>(T, expected.x2, kABC), "RHOL2");
    ExpectClose(procedure["MWV"], cf::MixtureMolWeight<double>(expected.y, kABC), "MWV");
}

// PH, PV and TV given the matching fixed values reach the same state.
TEST(SolveFlash3, InverseProcedureBasesReachTheSameState) {
    const double T = 50.0, P = 1.0;
    const cf::FlashState f = cf::SplitAt(T, P, kFlash3Z, {kABC, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock});
    const double H = f.VF * f.HV + (1.0 - f.VF - f.LF2) * f.HL1 + f.LF2 * f.HL2;
    struct Case {
        const char* basis;
        std::vector<std::string> fixed;
        double fixedVF;
    } cases[] = {
        {"ProcedurePH", {"--fix", "P=1", "--fix", "H=" + Exact(H)}, NAN},
        {"ProcedurePV", {"--fix", "P=1", "--fix", "VF=" + Exact(f.VF)}, f.VF},
        {"ProcedureTV", {"--fix", "T=50", "--fix", "VF=" + Exact(f.VF)}, f.VF},
    };
    for (const Case& c : cases) {
        std::vector<std::string> extra = c.fixed;
        extra.insert(extra.end(), {"--set", std::string("FLASHBASIS=") + c.basis});
        Solved s = SolveFlash3(extra);
        ASSERT_SOLVED(s);
        ExpectSameSplit(Split(s, c.fixedVF), Split(f), c.basis);
        const bool givenT = std::string(c.basis) == "ProcedureTV";
        EXPECT_NEAR(givenT ? s["P"] : s["T"], givenT ? P : T, 1e-8) << c.basis;
    }
}

// With the stability check off the equation basis holds both locks at 0: two
// like liquids sharing the liquid equally, the split of the polymer flash
// without polymer attributes.
TEST(SolveFlash3, StabilityCheckOffGivesLikeLiquids) {
    Solved s = SolveFlash3({"--fix", "T=50", "--fix", "P=1", "--set", "LLSTABILITYCHECK=Off"});
    ASSERT_SOLVED(s);
    ExpectSameSplit(Split(s), Split(cf::SplitAt(50.0, 1.0, kFlash3Z, {kABC})), "like liquids");
    EXPECT_NEAR(s["LF1"], s["LF2"], 1e-8);
}

// Fixed inputs are no unknowns: the Jacobian of the molecular weight (a
// routine without derivatives, differenced by its wrapper) calls the
// routine for none of them, so the calls do not grow with the components.
TEST(SolveProps, DifferencedJacobianCallsNoRoutineForFixedInputs) {
    void* hqx = dlopen((std::string(ORVALEN_ROUTINE_DIR) + "/hqx.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(hqx) << dlerror();
    const auto reset = reinterpret_cast<int (*)()>(dlsym(hqx, "TW55CTL_Reset"));
    const auto count = reinterpret_cast<long long (*)(const char*, int)>(dlsym(hqx, "TW55CTL_CallCount"));
    ASSERT_TRUE(reset && count);
    std::string error;
    const auto library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(library) << error;
    std::vector<long long> calls;
    for (int n : {2, 12}) {
        std::string components;
        std::vector<std::string> args = {"solve", "PROPS_VAPOR", "--fix", "T=80", "--fix", "P=3"};
        for (int i = 1; i <= n; ++i) {
            components += (i > 1 ? ",C" : "C") + std::to_string(i);
            args.insert(args.end(), {"--fix", "Y(C" + std::to_string(i) + ")=" + std::to_string(1.0 / n)});
        }
        args.insert(args.end(), {"--components", components});
        reset();
        const Outcome r = testing_helpers::CliOn(library.get(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        calls.push_back(count("TW55IF_gpi0wx", 0));
    }
    dlclose(hqx);
    EXPECT_GT(calls[0], 0);
    EXPECT_EQ(calls[0], calls[1]) << "molecular-weight routine calls with 2 and 12 components";
}

}  // namespace

namespace {

// Every printed value but DSID, which only the local road computes, and those
// one road leaves free in no equation.
std::map<std::string, double> PhysicalValues(const Solved& s) {
    std::map<std::string, double> values = s.values;
    for (auto it = values.begin(); it != values.end();)
        it = it->first == "DSID" || it->first.ends_with(".DSID") ? values.erase(it) : std::next(it);
    return values;
}

// To `relative` of a value, and to 1e-10 absolute: the solver's residual
// tolerance (1e-10) holds a small value no closer than that, a phase factor
// of order 1e-7 say, which a summation equation sets beside sums of order 1
// (two liquids both present, as a decanting free water and its liquid 1).
void ExpectSameByName(const Solved& a, const Solved& b, double relative, const std::string& what) {
    const std::map<std::string, double> va = PhysicalValues(a), vb = PhysicalValues(b);
    int compared = 0;
    for (const auto& [name, value] : va) {
        const auto it = vb.find(name);
        if (it == vb.end()) continue;
        ++compared;
        EXPECT_NEAR(it->second, value, relative * std::fabs(value) + 1e-10) << what << ": " << name;
    }
    EXPECT_GE(compared, int(va.size()) - 3) << what << ": too few values in common";
}

// The local forms are fitted where their parameter routine is evaluated and
// equal the rigorous ones there: a PROPMODE=Local solve reaches the Rigorous
// answer, at two phases, two liquids and one phase (the states the solver
// reaches from the default start on both roads).
TEST(SolveProps, LocalReachesTheRigorousAnswer) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const auto feed = [](const char* type, const char* components, const char* T, const char* P,
                         std::vector<std::pair<const char*, const char*>> z) {
        std::vector<std::string> args = {type, "--components", components, "--fix", std::string("T=") + T,
                                         "--fix", std::string("P=") + P};
        for (const auto& [name, value] : z) args.insert(args.end(), {"--fix", std::string(name) + "=" + value});
        return args;
    };
    const std::vector<std::pair<const char*, const char*>> abc = {{"Z(A)", "0.3"}, {"Z(B)", "0.3"}, {"Z(C)", "0.4"}};
    const std::vector<std::pair<const char*, const char*>> wab = {{"Z(A)", "0.3"}, {"Z(B)", "0.3"}, {"Z(WATER)", "0.4"}};
    const Case cases[] = {
        {"two-phase flash, two phases", feed("PROPS_FLASH2", "A,B,C", "60", "1.5", abc)},
        {"two-phase flash, all liquid", feed("PROPS_FLASH2", "A,B,C", "0", "1", abc)},
        {"two-phase flash, all vapour", feed("PROPS_FLASH2", "A,B,C", "150", "1", abc)},
        {"free-water flash, three phases", feed("PROPS_FLASH2W", "A,B,WATER", "60", "1.5", wab)},
        {"free-water flash, all vapour", feed("PROPS_FLASH2W", "A,B,WATER", "120", "1", wab)},
        {"three-phase flash, two liquids", feed("PROPS_FLASH3", "A,B,C", "20", "5", abc)},
        {"three-phase flash, two liquids, colder", feed("PROPS_FLASH3", "A,B,C", "0", "5", abc)},
        {"three-phase flash, almost all vapour", feed("PROPS_FLASH3", "A,B,C", "60", "1", abc)},
        {"three-phase flash, two liquids, vapour all but absent", feed("PROPS_FLASH3", "A,B,C", "60", "1.5", abc)},
        {"three-phase flash, three phases", feed("PROPS_FLASH3", "A,B,C", "80", "2", abc)},
        {"three-phase flash, vapour and liquid 2", feed("PROPS_FLASH3", "A,B,C", "90", "2", abc)},
        {"liquid and free water", feed("PROPS_LWE", "A,B,WATER", "60", "1.5", wab)},
        {"liquid and free water, colder", feed("PROPS_LWE", "A,B,WATER", "0", "1", wab)},
        {"liquid", feed("PROPS_LIQUID", "A,B,WATER", "60", "2", {{"X(A)", "0.5"}, {"X(B)", "0.25"}, {"X(WATER)", "0.25"}})},
        {"vapour", feed("PROPS_VAPOR", "A,B,C", "80", "3", {{"Y(A)", "0.2"}, {"Y(B)", "0.3"}, {"Y(C)", "0.5"}})},
        {"the stream's default road", {"ORVALEN", "--components", "WATER,A,B"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rigorous = c.args, local = c.args;
        const bool stream = c.args.front() == "ORVALEN";
        rigorous.insert(rigorous.end(), {"--set", stream ? "GLOBALPROPMODE=Rigorous" : "PROPMODE=Rigorous"});
        local.insert(local.end(), {"--set", stream ? "GLOBALPROPMODE=Local" : "PROPMODE=Local"});
        const Solved r = SolveType(rigorous), l = SolveType(local);
        ASSERT_EQ(r.outcome.status, 0) << c.what << "\n" << r.outcome.err;
        ASSERT_EQ(l.outcome.status, 0) << c.what << "\n" << l.outcome.err;
        ExpectSameByName(l, r, 1e-8, c.what);
    }
}

// A second liquid that is all but pure, with a trace of the other component:
// liquid 1's fitted density (DSID) barely moves along the solve, so fits made
// at other points (difference steps in liquid 2, earlier iterates, the
// start's trial points) carry the DSID of the answer. Each residual pass
// reads only its own fit, so the Local answer is the Rigorous one from the
// split and from the defaults alike.
TEST(SolveProps, LocalTraceLiquidIsRigorousFromEitherStart) {
    const std::vector<std::string> state = {
        "ORVALEN", "--components", "X7,ETHANOL", "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
        "--fix", "T=-11.985799533657085", "--fix", "P=0.944271560033908", "--fix", "FR=729.7524796214088",
        "--fix", "FCR(X7)=729.7524755891815", "--fix", "FCR(ETHANOL)=4.032227298930054e-06"};
    std::vector<std::string> rigorous = state;
    rigorous.insert(rigorous.end(), {"--set", "GLOBALPROPMODE=Rigorous"});
    const Solved r = SolveType(rigorous);
    ASSERT_SOLVED(r);
    for (const char* start : {"split", "defaults"}) {
        std::vector<std::string> local = state;
        local.insert(local.end(), {"--set", "GLOBALPROPMODE=Local", "--start", start});
        const Solved l = SolveType(local);
        ASSERT_SOLVED(l);
        EXPECT_NEAR(l["RHOL2"], r["RHOL2"], 1e-9 * r["RHOL2"]) << start;
        ExpectSameByName(l, r, 1e-8, std::string("from the ") + start);
    }
}

// All but pure water with a trace: liquid 1 lies at the edge of its
// existence (fraction times factor 2.5e-7, the trace's own size), and its
// fitted density, a function of its composition normalised, swings by
// hundreds of kg/m3 as Newton's steps move its few fractions. The norm with
// the fit's row held the damped steps to 1e-4 of Newton's, so these Local
// solves crawled to the iteration limit while Rigorous solved them; the
// traces far from that product (1e-7, 1e-10) solved before and stay solved.
TEST(SolveProps, LocalNearPureWaterWithATraceIsRigorous) {
    struct Case {
        double trace, T;
        const char* basis;
    };
    const Case cases[] = {
        {2.448883585741436e-07, 330.1826, "SmoothEquation"},
        {2.448883585741436e-07, 25.0, "Equation"},
        {2e-7, 330.1826, "SmoothEquation"},
        {2.6e-7, 150.0, "SmoothEquation"},
        {5e-7, 150.0, "SmoothEquation"},
        {1e-7, 90.0, "SmoothEquation"},
        {1e-10, 180.0, "Equation"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> state = {
            "PROPS_LWE", "--components", "WATER,E39QN", "--set", std::string("FLASHBASIS=") + c.basis,
            "--fix", "T=" + Exact(c.T), "--fix", "P=4.98449", "--fix", "Z(WATER)=" + Exact(1.0 - c.trace),
            "--fix", "Z(E39QN)=" + Exact(c.trace)};
        const std::string what = "trace " + Exact(c.trace) + " at " + Exact(c.T) + " C, " + c.basis;
        std::vector<std::string> rigorous = state;
        rigorous.insert(rigorous.end(), {"--set", "PROPMODE=Rigorous"});
        const Solved r = SolveType(rigorous);
        ASSERT_EQ(r.outcome.status, 0) << what << "\n" << r.outcome.err;
        for (const char* start : {"split", "defaults"}) {
            std::vector<std::string> local = state;
            local.insert(local.end(), {"--set", "PROPMODE=Local", "--start", start});
            const Solved l = SolveType(local);
            EXPECT_EQ(l.outcome.status, 0) << what << " from the " << start << "\n" << l.outcome.err;
            if (l.outcome.status == 0) ExpectSameByName(l, r, 1e-8, what + " from the " + start);
        }
    }
}

// Water with a trace far below the tolerance, so cold that liquid 1 (absent:
// its fractions sum to the trace's share and water's 1e-30 to 1e-22) is, once
// the trace is placed, water normalised. The damped steps, refused every full
// step by the local model's rows of liquid 1, met the tolerance with the
// trace at 2.1e-7 in liquid 1 (liquid 1 then the trace's, its enthalpy and
// molar weight too), and the polish's trials, each judged by the tolerance
// at once, left it there: "met only to the tolerance". The Local answer is
// the Rigorous one, the trace at its own scale.
TEST(SolveProps, LocalTraceInTheAbsentLiquidIsMetAtItsOwnScale) {
    struct Case {
        const char* trace;
        double z, T, P;
    };
    const Case cases[] = {
        {"C22", 1e-299, -252.0212, 128.0906},
        {"C22", 1e-100, -252.0212, 128.0906},
        {"C22", 1e-20, -252.0212, 128.0906},
        {"C40", 1e-299, -252.0212, 1.0},
        {"C8", 1e-299, -250.0, 5.0},
        {"C8", 1e-200, -245.0, 5.0},
    };
    for (const Case& c : cases) {
        const std::string trace = c.trace, x1 = "X1(" + trace + ")";
        const std::vector<std::string> state = {
            "PROPS_LWE", "--components", trace + ",WATER", "--fix", "T=" + Exact(c.T), "--fix", "P=" + Exact(c.P),
            "--fix", "Z(" + trace + ")=" + Exact(c.z), "--fix", "Z(WATER)=1"};
        const std::string what = trace + " at " + Exact(c.z) + ", " + Exact(c.T) + " C";
        std::vector<std::string> rigorous = state, local = state;
        rigorous.insert(rigorous.end(), {"--set", "PROPMODE=Rigorous"});
        local.insert(local.end(), {"--set", "PROPMODE=Local"});
        const Solved r = SolveType(rigorous), l = SolveType(local);
        ASSERT_SOLVED(r);
        ASSERT_SOLVED(l);
        EXPECT_FALSE(Has(l.outcome.err, "met only to the tolerance")) << what << "\n" << l.outcome.err;
        EXPECT_NEAR(l[x1], r[x1], 1e-6 * r[x1]) << what;
        for (const char* property : {"HL1", "MWL1", "RHOL1", "RHOML1", "H"})
            EXPECT_NEAR(l[property], r[property], 1e-9 * std::fabs(r[property])) << what << ": " << property;
        ExpectSameByName(l, r, 1e-8, what);
    }
}

// The decanting flash decants WATER wherever the list has it: the answer is
// the one with WATER first, matched by name; without WATER nothing is
// decanted.
TEST(SolveProps, FreeWaterIsWaterWhereverListed) {
    const auto solve = [](const char* components, const char* basis) {
        return SolveType({"PROPS_FLASH2W", "--components", components, "--set", std::string("FLASHBASIS=") + basis,
                          "--fix", "T=60", "--fix", "P=1.5", "--fix", "Z(A)=0.3", "--fix", "Z(B)=0.3", "--fix",
                          "Z(WATER)=0.4"});
    };
    for (const char* basis : {"Equation", "Procedure"}) {
        const Solved first = solve("WATER,A,B", basis);
        ASSERT_SOLVED(first);
        EXPECT_NEAR(first["X2(WATER)"], 1.0, 1e-6) << basis;
        EXPECT_GT(first["LF2"], 0.1) << basis;
        for (const char* order : {"A,WATER,B", "A,B,WATER"}) {
            const Solved other = solve(order, basis);
            ASSERT_SOLVED(other);
            ExpectSameByName(other, first, 1e-9, std::string(basis) + " " + order);
        }
    }
    // Without WATER the free water holds nothing: A, first, stays in the feed's phases.
    const Solved none = SolveType({"PROPS_FLASH2W", "--components", "A,B,C", "--set", "FLASHBASIS=Procedure", "--fix",
                                   "T=60", "--fix", "P=1.5", "--fix", "Z(A)=0.3", "--fix", "Z(B)=0.3", "--fix",
                                   "Z(C)=0.4", "--set", "L2FACTOR.UPPER=2"});
    ASSERT_SOLVED(none);
    EXPECT_EQ(none["X2(A)"], 0.0);
    EXPECT_LT(none["LF2"], 1e-5);
}

}  // namespace
