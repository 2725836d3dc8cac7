// modelhost solve on the flash sub-models: with T, P and the feed fixed,
// every flash basis reaches one state, the state of the stand-ins' smoothed
// flash (closed_forms.h); the PH, PV and TV bases, given the matching fixed
// variables, reach it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/routines/closed_forms.h"
#include "host/routines/phase_split.h"
#include "host/tests/driver_helpers.h"
#include "host/tests/reference_equilibrium.h"
#include "host/tests/solve_helpers.h"

namespace {

namespace cf = routines::closed;
using testing_helpers::Cli;
using testing_helpers::Outcome;
using testing_helpers::Exact;
using testing_helpers::Solved;
constexpr auto Solve = testing_helpers::SolveType;

// One flash model on one feed: its type, components, phases' fractions and compositions.
struct FlashCase {
    const char* type;
    std::vector<std::string> components;
    std::vector<double> z;
    double T, P;
    std::vector<std::string> fractions;     // the phase fractions the state is read by
    std::vector<std::string> compositions;  // the composition arrays
    bool freeWater;
};

const FlashCase kTwoPhase{"PROPS_FLASH2", {"A", "B", "C"}, {0.3, 0.3, 0.4}, 27.0, 1.0,
                          {"VF", "LF"}, {"Y", "X"}, false};
// The free water is the component named WATER, wherever it stands.
const FlashCase kFreeWater{"PROPS_FLASH2W", {"WATER", "A", "B"}, {0.3, 0.3, 0.4}, 50.0, 1.0,
                           {"VF", "LF1", "LF2"}, {"Y", "X1", "X2"}, true};

// The phase split and compositions of a solve, in one vector.
std::vector<double> State(const Solved& s, const FlashCase& c) {
    std::vector<double> v;
    for (const std::string& f : c.fractions) v.push_back(s[f]);
    for (const std::string& x : c.compositions)
        for (const std::string& i : c.components) v.push_back(s[x + "(" + i + ")"]);
    return v;
}

Solved SolveBasis(const FlashCase& c, const char* basis, std::vector<std::string> fixes,
                  std::vector<std::string> sets = {}) {
    std::vector<std::string> args{c.type, "--components"};
    std::string list;
    for (const std::string& i : c.components) list += (list.empty() ? "" : ",") + i;
    args.push_back(list);
    args.insert(args.end(), {"--set", std::string("FLASHBASIS=") + basis});
    for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
    for (std::size_t i = 0; i < c.components.size(); ++i) fixes.push_back("Z(" + c.components[i] + ")=" + Exact(c.z[i]));
    for (const std::string& f : fixes) args.insert(args.end(), {"--fix", f});
    return Solve(args);
}

void ExpectSameState(const std::vector<double>& a, const std::vector<double>& b, double tolerance,
                     const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], tolerance) << what << " value " << k;
}

cf::FlashState ClosedForm(const FlashCase& c, double productOfFactors = cf::kPhaseExistenceProduct) {
    const std::vector<cf::Component> data = cf::ComponentsNamed(c.components);
    cf::SplitFeed feed{c.z, data, 1.0, c.freeWater, productOfFactors};
    return cf::SplitAt(c.T, c.P, feed);
}

std::vector<double> StateOf(const cf::FlashState& f, const FlashCase& c) {
    std::vector<double> v{f.VF};
    if (c.freeWater) v.insert(v.end(), {1.0 - f.VF - f.LF2, f.LF2});
    else v.push_back(1.0 - f.VF);
    for (const auto* x : {&f.y, &f.x1, &f.x2})
        if (!x->empty()) v.insert(v.end(), x->begin(), x->end());
    return v;
}

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.type; }

class SolveFlash : public testing::TestWithParam<FlashCase> {};

// The printed values carry 12 significant digits: 1e-8 is far above that.
constexpr double kSameState = 1e-8;

TEST_P(SolveFlash, EquationSmoothEquationAndProcedureReachOneState) {
    const FlashCase& c = GetParam();
    const std::vector<std::string> tp = {"T=" + Exact(c.T), "P=" + Exact(c.P)};
    const Solved equation = SolveBasis(c, "Equation", tp);
    const Solved smooth = SolveBasis(c, "SmoothEquation", tp);
    const Solved procedure = SolveBasis(c, "Procedure", tp);
    for (const Solved* s : {&equation, &smooth, &procedure})
        ASSERT_EQ(s->outcome.status, 0) << s->outcome.out << s->outcome.err;
    const std::vector<double> expected = StateOf(ClosedForm(c), c);
    ExpectSameState(State(equation, c), expected, kSameState, "Equation against the closed form");
    ExpectSameState(State(procedure, c), State(equation, c), kSameState, "Procedure against Equation");
    // The smoothed factors hold fraction * factor = FLASHSMOOTHTOL / 4; with
    // the default 1e-6 that is the phase-factor routine's 2.5e-7 itself.
    ExpectSameState(State(smooth, c), State(equation, c), kSameState, "SmoothEquation against Equation");
    EXPECT_NEAR(equation["H"], cf::FlashEnthalpy(ClosedForm(c)), 1e-10);
    EXPECT_NEAR(procedure["H"], equation["H"], 1e-10);
}

// Another tolerance moves the smoothed state by what the product tol / 4
// instead of 2.5e-7 implies: the closed form with that product, and a
// distance from the Equation state below twice the first-order bound
// |dc| |1/VF - 1/LF| / sum z (K - 1)^2 / E^2 of the vapour's sum condition.
TEST(SolveFlashSmoothing, ToleranceMovesTheStateByItsProduct) {
    const FlashCase& c = kTwoPhase;
    const double tol = 1e-4, product = tol / 4;
    const std::vector<std::string> tp = {"T=" + Exact(c.T), "P=" + Exact(c.P)};
    const Solved smooth = SolveBasis(c, "SmoothEquation", tp, {"FLASHSMOOTHTOL=" + Exact(tol)});
    ASSERT_EQ(smooth.outcome.status, 0) << smooth.outcome.out << smooth.outcome.err;
    const cf::FlashState moved = ClosedForm(c, product), base = ClosedForm(c);
    ExpectSameState(State(smooth, c), StateOf(moved, c), kSameState, "SmoothEquation against its closed form");
    double slope = 0.0;
    const std::vector<cf::Component> data = cf::ComponentsNamed(c.components);
    for (std::size_t i = 0; i < c.z.size(); ++i) {
        const double k = cf::KValue(data[i], c.T, c.P), e = 1.0 + base.VF * (k - 1.0);
        slope += c.z[i] * (k - 1.0) * (k - 1.0) / (e * e);
    }
    const double bound = 2.0 * (product - cf::kPhaseExistenceProduct) *
                         std::fabs(1.0 / base.VF - 1.0 / (1.0 - base.VF)) / slope;
    EXPECT_GT(std::fabs(smooth["VF"] - base.VF), 1e-9);  // the tolerance does move it
    EXPECT_LE(std::fabs(smooth["VF"] - base.VF), bound);
}

TEST_P(SolveFlash, InverseBasesReachTheProcedureState) {
    const FlashCase& c = GetParam();
    const Solved procedure = SolveBasis(c, "Procedure", {"T=" + Exact(c.T), "P=" + Exact(c.P)});
    ASSERT_EQ(procedure.outcome.status, 0) << procedure.outcome.err;
    const std::vector<double> reached = State(procedure, c);
    const std::string H = "H=" + Exact(procedure["H"]), VF = "VF=" + Exact(procedure["VF"]);
    struct Inverse {
        const char* basis;
        std::vector<std::string> fixes;
        const char* open;  // the state variable the basis solves for
        double expected;
    } inverses[] = {
        {"ProcedurePH", {"P=" + Exact(c.P), H}, "T", c.T},
        {"ProcedurePV", {"P=" + Exact(c.P), VF}, "T", c.T},
        {"ProcedureTV", {"T=" + Exact(c.T), VF}, "P", c.P},
    };
    for (const Inverse& inv : inverses) {
        Solved s = SolveBasis(c, inv.basis, inv.fixes);
        ASSERT_EQ(s.outcome.status, 0) << inv.basis << "\n" << s.outcome.out << s.outcome.err;
        EXPECT_NEAR(s[inv.open], inv.expected, kSameState) << inv.basis;
        s.values.try_emplace("VF", procedure["VF"]);  // fixed, not solved for, under PV and TV
        ExpectSameState(State(s, c), reached, kSameState, inv.basis);
    }
}

INSTANTIATE_TEST_SUITE_P(Flash, SolveFlash, testing::Values(kTwoPhase, kFreeWater),
                         [](const testing::TestParamInfo<FlashCase>& info) { return std::string(info.param.type); });

// ---- every basis on every kind of state ------------------------------------------------
// One model at one state, and which of its phases the state has: a phase
// marked absent solves to a fraction of the order of the phase-existence
// product (below 1e-5), a present one to more than 0.01. Each state lies well
// inside its region (all vapour far above the dew point, all liquid far
// below the bubble point), so that it stays there if the stand-in data move a little.
struct BasisState {
    const char* name;
    FlashCase flash;
    std::vector<bool> present;  // per phase fraction of flash.fractions
};

const FlashCase kThreePhase{"PROPS_FLASH3", {"A", "B", "C"}, {0.3, 0.3, 0.4}, 0.0, 0.0,
                            {"VF", "LF1", "LF2"}, {"Y", "X1", "X2"}, false};

FlashCase At(FlashCase c, double T, double P, std::vector<double> z = {}) {
    c.T = T;
    c.P = P;
    if (!z.empty()) c.z = std::move(z);
    return c;
}

const BasisState kBasisStates[] = {
    {"TwoPhaseVapourLiquid", At(kTwoPhase, 27.0, 1.0), {true, true}},
    {"TwoPhaseAllVapour", At(kTwoPhase, 150.0, 1.0), {true, false}},
    {"TwoPhaseAllLiquid", At(kTwoPhase, 0.0, 5.0), {false, true}},
    {"FreeWaterThreePhases", At(kFreeWater, 80.0, 5.0), {true, true, true}},
    {"FreeWaterAllVapour", At(kFreeWater, 120.0, 1.0), {true, false, false}},
    {"FreeWaterAllLiquid", At(kFreeWater, -50.0, 10.0), {false, true, true}},
    {"ThreePhaseThreePhases", At(kThreePhase, 50.0, 1.0), {true, true, true}},
    {"ThreePhaseAllVapour", At(kThreePhase, 150.0, 1.0), {true, false, false}},
    // Mostly C: one liquid (the feed above splits into two liquids at any T).
    {"ThreePhaseAllLiquid", At(kThreePhase, 0.0, 5.0, {0.03, 0.07, 0.9}), {false, true, false}},
    {"ThreePhaseLiquidLiquid", At(kThreePhase, -100.0, 1.0), {false, true, true}},
    // States where the Equation basis once stalled or crawled: the damped
    // steps stayed a tiny fraction of Newton's while a full step converges.
    {"FreeWaterAllVapourAt150", At(kFreeWater, 150.0, 1.0), {true, false, false}},
    {"FreeWaterAllVapourAt200", At(kFreeWater, 200.0, 1.0), {true, false, false}},
    {"ThreePhaseOneLiquidLittleB", At(kThreePhase, 0.0, 5.0, {0.02, 0.03, 0.95}), {false, true, false}},
    {"ThreePhaseOneLiquidMoreB", At(kThreePhase, 0.0, 5.0, {0.02, 0.08, 0.9}), {false, true, false}},
};

// The vapour fraction of the state to full precision, for the PV and TV
// bases (the printed 12 digits would move the T of a one-phase state, where
// the vapour fraction hardly changes with T).
double VapourFraction(const FlashCase& c) {
    if (std::string(c.type) != kThreePhase.type) return ClosedForm(c).VF;
    const std::vector<cf::Component> data = cf::ComponentsNamed(c.components);
    return cf::SplitAt(c.T, c.P, c.z, {data, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock}).VF;
}

// The state with the absolute temperature, P and H, relative to the larger
// magnitude (at least 1e-4, below which 1e-12 is near enough).
void ExpectSameFullState(const Solved& s, const Solved& reference, const FlashCase& c, const std::string& what) {
    std::vector<double> a = State(s, c), b = State(reference, c);
    a.insert(a.end(), {s["T"] + cf::kZeroCelsius, s["P"], s["H"]});
    b.insert(b.end(), {reference["T"] + cf::kZeroCelsius, reference["P"], reference["H"]});
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_NEAR(a[k], b[k], kSameState * std::max({std::fabs(a[k]), std::fabs(b[k]), 1e-4})) << what << " value " << k;
}

void PrintTo(const BasisState& s, std::ostream* os) { *os << s.name; }

class EveryBasis : public testing::TestWithParam<BasisState> {};

// From the default start every basis reaches the Equation state: the
// equation bases at its T and P, ProcedurePH at its H (giving back its T),
// ProcedurePV and ProcedureTV at its vapour fraction.
TEST_P(EveryBasis, SolvesTheStateFromTheDefaultStart) {
    const FlashCase& c = GetParam().flash;
    const std::string T = "T=" + Exact(c.T), P = "P=" + Exact(c.P);
    Solved equation = SolveBasis(c, "Equation", {T, P});
    ASSERT_EQ(equation.outcome.status, 0) << equation.outcome.out << equation.outcome.err;
    equation.values.try_emplace("T", c.T);
    equation.values.try_emplace("P", c.P);
    for (std::size_t p = 0; p < c.fractions.size(); ++p) {
        const double fraction = equation[c.fractions[p]];
        if (GetParam().present[p]) EXPECT_GT(fraction, 0.01) << c.fractions[p];
        else EXPECT_LT(fraction, 1e-5) << c.fractions[p];
    }
    const double vf = VapourFraction(c);
    EXPECT_NEAR(equation["VF"], vf, kSameState * std::max(vf, 1e-4));
    const std::string H = "H=" + Exact(equation["H"]), VF = "VF=" + Exact(vf);
    const struct {
        const char* basis;
        std::vector<std::string> fixes;
    } runs[] = {{"SmoothEquation", {T, P}}, {"Procedure", {T, P}}, {"ProcedurePH", {P, H}},
                {"ProcedurePV", {P, VF}},   {"ProcedureTV", {T, VF}}};
    for (const auto& run : runs) {
        Solved s = SolveBasis(c, run.basis, run.fixes);
        ASSERT_EQ(s.outcome.status, 0) << run.basis << "\n" << s.outcome.out << s.outcome.err;
        for (const auto& [name, value] : {std::pair{"T", c.T}, {"P", c.P}, {"H", equation["H"]}, {"VF", vf}})
            s.values.try_emplace(name, value);  // the fixed ones, not printed
        ExpectSameFullState(s, equation, c, run.basis);
    }
}

INSTANTIATE_TEST_SUITE_P(Flash, EveryBasis, testing::ValuesIn(kBasisStates),
                         [](const testing::TestParamInfo<BasisState>& info) { return std::string(info.param.name); });

// The stream over many components, its temperature given as the stream
// benchmark gives it: the components' names come from here alone.
std::string NumberedComponents(int n) {
    std::string list;
    for (int i = 1; i <= n; ++i) list += (i > 1 ? ",C" : "C") + std::to_string(i);
    return list;
}

TEST(SolveStreamOfManyComponents, ConvergesFromAllLiquidToWellAboveTheBubblePoint) {
    for (const char* T : {"25", "400", "600", "800"}) {
        const Solved s = Solve({"ORVALEN", "--components", NumberedComponents(30), "--set", std::string("T=") + T});
        ASSERT_EQ(s.outcome.status, 0) << "T = " << T << "\n" << s.outcome.err;
        EXPECT_EQ(s.values.count("T"), 0u) << "T is given, not solved for";
        const double vf = s["PFLASH2(1).VF"];
        EXPECT_GE(vf, 0.0);
        EXPECT_LE(vf, 1.0);
    }
}

// A blend of two of fifty components, all but vapour at 25 C and 1 bar: the
// absent liquid holds the other 48 at 0, its molar weight (that of its
// composition normalised) moves while its fractions do, and its density
// rows only pass it on. It stopped at the iteration limit at the liquid's
// molar weight; with 45 components it converged.
TEST(SolveStreamOfManyComponents, BlendOfTwoOfFiftyAllButVapour) {
    std::string list = "C0";
    for (int i = 1; i < 50; ++i) list += ",C" + std::to_string(i);
    const Solved s = Solve({"ORVALEN", "--components", list, "--set", "ASSAYBLEND=true", "--set", "ASSAYNAMES=X",
                            "--set", "FEEDCOMPS=C0,C1,X", "--set", "ASSAYS(X).ZN(C0)=0.5", "--set",
                            "ASSAYS(X).ZN(C1)=0.5"});
    ASSERT_EQ(s.outcome.status, 0) << s.outcome.err;
    EXPECT_NEAR(s["PFLASH2(1).VF"], 1.0, 1e-6);
    const double c0 = cf::ComponentNamed("C0").mw, c1 = cf::ComponentNamed("C1").mw;
    EXPECT_GT(s["PFLASH2(1).MWL"], std::min(c0, c1));
    EXPECT_LT(s["PFLASH2(1).MWL"], std::max(c0, c1));
    EXPECT_NEAR(s["PFLASH2(1).MWV"], 0.5 * (c0 + c1), 1e-6);
}

// ---- one component ----------------------------------------------------------------------
// With one component the summation and balance equations give the present
// phase's mole fraction 1 plus about the phase-existence product (2.5e-7):
// beyond its upper bound 1, within the solver's bound tolerance. The state is
// physical: one phase holds all the feed (fraction 1 to 1e-6), its mole
// fraction of the fed component is 1 to 1e-6 and of any other 0.
struct Phase {
    std::string fraction;
    std::vector<std::string> composition;  // the fed component's first
};
struct OneComponent {
    const char* name;
    std::vector<std::string> args;
    std::vector<Phase> phases;
};

std::vector<Phase> Phases(const std::vector<std::pair<std::string, std::string>>& phases,
                          const std::vector<std::string>& components) {
    std::vector<Phase> out;
    for (const auto& [fraction, array] : phases) {
        Phase p{fraction, {}};
        for (const std::string& c : components) p.composition.push_back(array + "(" + c + ")");
        out.push_back(p);
    }
    return out;
}

const std::vector<std::pair<std::string, std::string>> kVapourLiquid = {{"VF", "Y"}, {"LF", "X"}};
const std::vector<std::pair<std::string, std::string>> kLiquidFreeWater = {{"LF1", "X1"}, {"LF2", "X2"}};
const std::vector<std::string> kPureWater = {"--fix", "T=40", "--fix", "P=2", "--fix", "Z(WATER)=1"};

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const OneComponent kOneComponent[] = {
    {"StreamOfA", {"ORVALEN", "--components", "A"}, Phases(kVapourLiquid, {"A"})},
    {"StreamOfWater", {"ORVALEN", "--components", "WATER"}, Phases(kVapourLiquid, {"WATER"})},
    {"FlashOfLiquidA",
     {"PROPS_FLASH2", "--components", "A", "--fix", "T=-100", "--fix", "P=1", "--fix", "Z(A)=1"},
     Phases(kVapourLiquid, {"A"})},
    {"ThreePhaseFlashOfA",
     {"PROPS_FLASH3", "--components", "A", "--fix", "T=25", "--fix", "P=1", "--fix", "Z(A)=1"},
     Phases({{"VF", "Y"}, {"LF1", "X1"}, {"LF2", "X2"}}, {"A"})},
    {"LiquidsOfPureWater", Joined({"PROPS_LWE", "--components", "WATER"}, kPureWater),
     Phases(kLiquidFreeWater, {"WATER"})},
    {"LiquidsOfWaterWithOthersAtZero",
     Joined({"PROPS_LWE", "--components", "WATER,A,B", "--fix", "Z(A)=0", "--fix", "Z(B)=0"}, kPureWater),
     Phases(kLiquidFreeWater, {"WATER", "A", "B"})},
};

TEST(SolveOneComponent, OnePhaseHoldsTheFeedAtMoleFractionOne) {
    constexpr double kWithin = 1e-6;
    for (const OneComponent& c : kOneComponent) {
        SCOPED_TRACE(c.name);
        const Solved s = Solve(c.args);
        ASSERT_EQ(s.outcome.status, 0) << s.outcome.out << s.outcome.err;
        EXPECT_TRUE(testing_helpers::Has(s.outcome.err, "within the bound tolerance")) << s.outcome.err;
        testing_helpers::ExpectEachWithinTheBoundTolerance(s.outcome.err);
        std::size_t present = 0;
        for (std::size_t p = 1; p < c.phases.size(); ++p)
            if (s[c.phases[p].fraction] > s[c.phases[present].fraction]) present = p;
        for (std::size_t p = 0; p < c.phases.size(); ++p) {
            const Phase& phase = c.phases[p];
            if (p != present) {
                EXPECT_LT(s[phase.fraction], kWithin) << phase.fraction;
                continue;
            }
            EXPECT_NEAR(s[phase.fraction], 1.0, kWithin) << phase.fraction;
            EXPECT_NEAR(s[phase.composition[0]], 1.0, kWithin) << phase.composition[0];
            for (std::size_t i = 1; i < phase.composition.size(); ++i)
                EXPECT_EQ(s[phase.composition[i]], 0.0) << phase.composition[i];
        }
    }
}

// A heavy component alone in a three-phase flash at 25 C: its liquid is
// just beyond its bounds (1 + 5e-7), and the K-value it only reports, 1.9e-27
// on every basis, lies 5e12 times below its bound 1e-14. That is no value
// within the bound tolerance (1e-6 of 1e-14): it is held at its bound, its
// equation named, as a report is where the answer lies within the bounds.
TEST(SolveOneComponent, AReportFarBelowItsBoundIsHeldThereBesideValuesWithinTheTolerance) {
    for (const char* basis : {"Procedure", "Equation", "SmoothEquation"}) {
        SCOPED_TRACE(basis);
        const Solved s = Solve({"PROPS_FLASH3", "--components", "C39", "--set", std::string("FLASHBASIS=") + basis,
                                "--fix", "T=25", "--fix", "P=1", "--fix", "Z(C39)=1"});
        ASSERT_SOLVED(s);
        testing_helpers::ExpectEachWithinTheBoundTolerance(s.outcome.err);
        EXPECT_TRUE(testing_helpers::Has(s.outcome.err, "K1(C39) is held at its lower bound 1e-14, where its equation"))
            << s.outcome.err;
        EXPECT_EQ(s["K1(C39)"], 1e-14);
        EXPECT_NEAR(s["X1(C39)"], 1.0, 1e-6);
    }
}

// A report that reads another: pure C9 at -200 C on the Procedure basis,
// its absent vapour's fractions (1e-30 of it) and that vapour's molar
// weight both only reported. The fractions take two passes to settle from
// their start (the first rounds 1 - (1 - 1e-30) to 0); the molar weight,
// evaluated at the fractions one pass behind, read that 0 and was held at
// its floor 1e-5 "where its equation gives 0.0", where its routine gives
// the component's 135.
TEST(SolveOneComponent, AReportReadingAnotherReportIsItsRoutinesAnswer) {
    for (const char* model : {"PROPS_FLASH2", "PROPS_FLASH2W", "PROPS_FLASH3"})
        for (const char* mode : {"Rigorous", "Local"}) {
            SCOPED_TRACE(std::string(model) + " " + mode);
            const Solved s = Solve({model, "--components", "C9", "--set", "FLASHBASIS=Procedure", "--set",
                                    std::string("PROPMODE=") + mode, "--fix", "T=-200", "--fix", "P=0.05", "--fix",
                                    "Z(C9)=1"});
            ASSERT_SOLVED(s);
            EXPECT_EQ(s["MWV"], 135.0) << s.outcome.err;
            EXPECT_FALSE(testing_helpers::Has(s.outcome.err, "MWV is held")) << s.outcome.err;
        }
}

// A state with no solution inside the bounds still fails, naming the bound
// and by how much: the stream's P is the flash sub-model's, whose upper
// bound is 500 bar.
TEST(SolveOneComponent, AStateBeyondABoundStillFailsNamingIt) {
    for (const char* components : {"A", "A,B"}) {
        SCOPED_TRACE(components);
        const Solved s = Solve({"ORVALEN", "--components", components, "--fix", "P=2e5"});
        EXPECT_EQ(s.outcome.status, driver::kExitUnsolved) << s.outcome.out;
        EXPECT_TRUE(testing_helpers::Has(s.outcome.err, "solved at PFLASH2(1).P = 200000.0 bar, above its upper bound 500.0 bar by 2e+05"))
            << s.outcome.err;
    }
}

// The polymer forms converge too: the flash routine multiplies the vapour
// ratios by gp, as the equation basis's K-values do.
TEST(SolveFlashPolymer, ProcedureAndEquationAgreeWithPolymerProperties) {
    const FlashCase& c = kTwoPhase;
    const std::vector<std::string> fixes = {"T=" + Exact(c.T), "P=" + Exact(c.P), "ZMOMC=0.5", "SMOMC=2"};
    const Solved equation = SolveBasis(c, "Equation", fixes, {"POLYMERPROP=Yes"});
    const Solved procedure = SolveBasis(c, "Procedure", fixes, {"POLYMERPROP=Yes"});
    ASSERT_EQ(equation.outcome.status, 0) << equation.outcome.out << equation.outcome.err;
    ASSERT_EQ(procedure.outcome.status, 0) << procedure.outcome.out << procedure.outcome.err;
    ExpectSameState(State(procedure, c), State(equation, c), kSameState, "polymer Procedure against Equation");
    const std::vector<cf::Component> data = cf::ComponentsNamed(c.components);
    const cf::SplitFeed feed{c.z, data, cf::PolymerFactor(0.5, 2.0)};
    ExpectSameState(State(equation, c), StateOf(cf::SplitAt(c.T, c.P, feed), c), kSameState, "closed form");
}


// ---- states that once did not solve ------------------------------------------------------
// Each named state with what it must give: a converged solve whose absent
// phases keep physical properties (a molar density and weight of the
// mixture their normalised composition describes), or a failure that names
// why. All from the default start and within the default 50 iterations.
namespace named {

struct Expect {
    const char* name;
    double value, tolerance;
};

struct NamedState {
    const char* name;
    std::vector<std::string> args;
    std::vector<Expect> expected;       // empty with a failure message
    std::vector<const char*> failure{};  // parts of the error when the state has no solution
};

const cf::Component kC5 = cf::ComponentNamed("C5");
const cf::Component kJ5NE = cf::ComponentNamed("J5NE");

const NamedState kNamedStates[] = {
    // One liquid in the three-phase flash: the absent second liquid is C5
    // alone once normalised (its mole fraction about 3e-5), so its density
    // and weight are C5's, no longer 2.6e-4 kmol/m3 below the bound 0.001.
    {"OneLiquidOfC5",
     {"PROPS_FLASH3", "--components", "C5", "--fix", "T=25", "--fix", "P=1", "--fix", "Z(C5)=1"},
     {{"RHOL2", kC5.rhoL, 1e-9}, {"MWL2", kC5.mw, 1e-9}, {"RHOL1", kC5.rhoL, 1e-9}, {"LF1", 1.0, 1e-6}}},
    {"OneLiquidOfC5Local",
     {"PROPS_FLASH3", "--components", "C5", "--set", "PROPMODE=Local", "--fix", "T=25", "--fix", "P=1", "--fix",
      "Z(C5)=1"},
     {{"RHOL2", kC5.rhoL, 1e-9}, {"MWL2", kC5.mw, 1e-9}, {"LF1", 1.0, 1e-6}}},
    // The stream's three-phase road where the two-phase one solves: C6 and C7
    // make one liquid at 25 C and 1 bar; the absent second liquid weighs
    // between C6's 93 and C7's 107 kg/kmol.
    {"StreamOfC6C7ThreePhase",
     {"ORVALEN", "--components", "C6,C7", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--fix", "T=25", "--fix",
      "P=1"},
     {{"PFLASH3(1).MWL2", 100.0, 7.0}, {"PFLASH3(1).LF1", 1.0, 1e-6}}},
    // All vapour on the procedure basis; the free-water flash of one component.
    {"AllVapourOfCOnProcedure",
     {"PROPS_FLASH3", "--components", "C", "--set", "FLASHBASIS=Procedure", "--fix", "T=230", "--fix", "P=3",
      "--fix", "Z(C)=1"},
     {{"VF", 1.0, 1e-6}, {"MWL1", 44.0, 1e-9}, {"MWL2", 44.0, 1e-9}}},
    {"FreeWaterFlashOfAOnProcedure",
     {"PROPS_FLASH2W", "--components", "A", "--set", "FLASHBASIS=Procedure", "--fix", "T=25", "--fix", "P=1",
      "--fix", "Z(A)=1"},
     {{"VF", 1.0, 1e-6}}},
    // The stream all vapour on the procedure bases: the flash's VFR, passed
    // on to the stream's VFR and its mass vapour fraction, follows the
    // absent liquids' factors while they grow tenfold and more.
    {"StreamAllVapourOfCFreeWaterRoadOnProcedurePH",
     {"ORVALEN", "--components", "C", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater", "--set", "FLASHBASIS=ProcedurePH",
      "--fix", "T=316.1504", "--fix", "P=28.16402", "--fix", "FR=10", "--fix", "FCR(C)=10.0"},
     {{"VF", 1.0, 1e-5}, {"MWV", 44.0, 1e-9}, {"PFLASH2W(1).LF1", 0.0, 1e-5}}},
    {"StreamAllVapourOfPolymerFreeWaterRoadLocalOnProcedure",
     {"ORVALEN", "--components", "POL,C4", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater", "--set",
      "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=Procedure", "--fix", "T=156.1118", "--fix", "P=0.54599", "--fix",
      "FR=10", "--fix", "FCR(POL)=10.0", "--fix", "FCR(C4)=0.0"},
     {{"VF", 1.0, 1e-5}, {"Y(C4)", 0.0, 1e-12}}},
    {"StreamAllVapourThreePhaseRoadLocalOnProcedure",
     {"ORVALEN", "--components", "C3,Q1M", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "GLOBALPROPMODE=Local",
      "--set", "FLASHBASIS=Procedure", "--fix", "T=289.3671", "--fix", "P=0.10855", "--fix", "FR=10", "--fix",
      "FCR(C3)=5.540005582445794", "--fix", "FCR(Q1M)=4.459994417554206"},
     {{"VF", 1.0, 1e-5}, {"Y(C3)", 0.5540005582445794, 1e-5}}},
    // Water with a component at exactly 0: the procedure basis.
    {"WaterWithC8AtZeroOnProcedure",
     {"PROPS_FLASH3", "--components", "WATER,C8", "--set", "FLASHBASIS=Procedure", "--fix", "T=87.5", "--fix",
      "P=0.177", "--fix", "Z(WATER)=1", "--fix", "Z(C8)=0"},
     {{"X1(C8)", 0.0, 1e-12}, {"Y(C8)", 0.0, 1e-12}}},
    // A component at 0 or a trace beside the rest: the absent phases' molar
    // weights and densities, evaluated at their compositions normalised,
    // swing while their few fractions move, and the rows computing them
    // (0.05 RHOM / MW - 0.05 RHO, affine in RHOM with MW's slope) only pass
    // those values on to routines that do not use them: the steps settle
    // them instead of crawling.
    {"ThreePhaseOfWaterWithAComponentAtZero",
     {"PROPS_FLASH3", "--components", "ZUCZW1,WATER", "--fix", "T=24.8836", "--fix", "P=3.06638", "--fix",
      "Z(ZUCZW1)=0", "--fix", "Z(WATER)=1"},
     {{"LF2", 1.0, 1e-6}, {"X1(ZUCZW1)", 0.0, 1e-12}, {"Y(ZUCZW1)", 0.0, 1e-12}, {"MWL2", cf::kWaterMolWeight, 1e-6}}},
    {"ThreePhaseAllVapourWithATraceOfWater",
     {"PROPS_FLASH3", "--components", "WATER,J5NE", "--fix", "T=86.7317", "--fix", "P=1.0435", "--fix",
      "Z(WATER)=3.677553233441846e-10", "--fix", "Z(J5NE)=0.9999999996322446"},
     // The absent second liquid holds the water at about 2e-6 of itself.
     {{"VF", 1.0, 1e-6}, {"MWL1", kJ5NE.mw, 1e-6}, {"MWL2", kJ5NE.mw, 1e-4}, {"MWV", kJ5NE.mw, 1e-6}}},
    // An enthalpy below what any temperature within the bounds reaches: the
    // routine answers the state at the lowest temperature with its T moved
    // past it, and the solve names T and its bound.
    {"EnthalpyBeyondReach",
     {"PROPS_FLASH3", "--components", "A,C7", "--set", "FLASHBASIS=ProcedurePH", "--fix", "P=1", "--fix", "H=-0.05",
      "--fix", "Z(A)=0.5", "--fix", "Z(C7)=0.5"},
     {},
     {"holds T alone and is solved at T = ", "below its lower bound"}},
    // A vapour fraction of 1 is no state of the smoothed forms: said so.
    {"VapourFractionOfOne",
     {"PROPS_FLASH2", "--components", "A,B", "--set", "FLASHBASIS=ProcedurePV", "--fix", "P=1", "--fix", "VF=1",
      "--fix", "Z(A)=0.5", "--fix", "Z(B)=0.5"},
     {},
     {"no state has a vapour fraction of 0 or 1", "fix VF strictly between 0 and 1"}},
    // The same on the equation bases, whose solver finds no point: the
    // solve says why before what the solver met.
    {"VapourFractionOfOneOnEquation",
     {"PROPS_FLASH2", "--components", "A,C", "--fix", "P=1", "--fix", "VF=1", "--fix", "Z(A)=0.5", "--fix",
      "Z(C)=0.5"},
     {},
     {"VF is fixed at 1.0, and no state has a vapour fraction of 0 or 1", "fix VF strictly between 0 and 1; the solver reports: "}},
    {"VapourFractionOfZeroOnSmoothEquation",
     {"PROPS_FLASH3", "--components", "A,C", "--set", "FLASHBASIS=SmoothEquation", "--fix", "T=25", "--fix", "VF=0",
      "--fix", "Z(A)=0.5", "--fix", "Z(C)=0.5"},
     {},
     {"VF is fixed at 0.0, and no state has a vapour fraction of 0 or 1"}},
    {"VapourFractionOfZeroOnTheThreePhaseFlash",
     {"PROPS_FLASH3", "--components", "A,B", "--set", "FLASHBASIS=ProcedureTV", "--fix", "T=25", "--fix", "VF=0",
      "--fix", "Z(A)=0.5", "--fix", "Z(B)=0.5"},
     {},
     {"no state has a vapour fraction of 0 or 1"}},
    // A basis that finds T (or P) from the vapour fraction, with T and P
    // both fixed at a one-phase state: no vapour fraction gives them, and the
    // failure says so before what the solver met.
    {"AllVapourStreamOnProcedurePV",
     {"ORVALEN", "--components", "A,B,C", "--set", "FLASHBASIS=ProcedurePV", "--fix", "T=200", "--fix", "P=2"},
     {},
     {"FLASHBASIS=ProcedurePV finds T from the vapour fraction", "none where it is one phase", "; the solver reports: "}},
    {"AllVapourFlashOnProcedureTV",
     {"PROPS_FLASH2", "--components", "A,B", "--set", "FLASHBASIS=ProcedureTV", "--fix", "T=200", "--fix", "P=2",
      "--fix", "Z(A)=0.5", "--fix", "Z(B)=0.5"},
     {},
     {"FLASHBASIS=ProcedureTV finds P from the vapour fraction", "use FLASHBASIS=Procedure"}},
};

void PrintTo(const NamedState& s, std::ostream* os) { *os << s.name; }

class NamedStates : public testing::TestWithParam<NamedState> {};

TEST_P(NamedStates, SolveWithPhysicalAbsentPhasesOrSayWhyNot) {
    const NamedState& n = GetParam();
    const Solved s = Solve(n.args);
    if (!n.failure.empty()) {
        EXPECT_EQ(s.outcome.status, driver::kExitUnsolved) << s.outcome.out;
        for (const char* part : n.failure) EXPECT_TRUE(testing_helpers::Has(s.outcome.err, part)) << s.outcome.err;
        return;
    }
    ASSERT_EQ(s.outcome.status, 0) << s.outcome.out << s.outcome.err;
    for (const Expect& e : n.expected) EXPECT_NEAR(s[e.name], e.value, e.tolerance) << e.name;
}

INSTANTIATE_TEST_SUITE_P(Flash, NamedStates, testing::ValuesIn(kNamedStates),
                         [](const testing::TestParamInfo<NamedState>& info) { return std::string(info.param.name); });

// Where the feed is one phase at the fixed T and P, more iterations find
// no state either: a one-component stream on ProcedurePV at -186 C from
// the defaults, whose largest residual halved within the last steps before
// the limit of 50, was told that a higher --max-iterations may reach an
// answer; at 500 its steps give up for want of progress.
TEST(VapourFractionBasisOnFixedTP, OnePhaseSaysNothingOfMoreIterations) {
    const auto solve = [](const char* most) {
        return testing_helpers::Cli({"solve", "ORVALEN", "--components", "R549EQ", "--set",
                                     "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "GLOBALPROPMODE=Local", "--set",
                                     "FLASHBASIS=ProcedurePV", "--fix", "T=-186.4843", "--fix", "P=1.97506", "--fix",
                                     "FR=10", "--fix", "FCR(R549EQ)=10.0", "--start", "defaults", "--max-iterations",
                                     most, "--library", ORVALEN_LIBRARY_PATH});
    };
    for (const char* most : {"50", "500"}) {
        const testing_helpers::Outcome o = solve(most);
        EXPECT_EQ(o.status, driver::kExitUnsolved) << most << ": " << o.err;
        EXPECT_TRUE(testing_helpers::Has(o.err, "none where it is one phase")) << o.err;
        EXPECT_FALSE(testing_helpers::Has(o.err, "--max-iterations")) << o.err;
    }
}

// A basis that finds T (or P) from the vapour fraction, T and P both fixed,
// where the flash's routine splits the feed into one phase at them: the
// steps have no state to find, so the solve climbs its first run from its
// start alone, without the runs, starts and fallbacks that are there to win
// states (a one-phase feed of 39 components at 2298 C on ProcedureTV took
// 11 s of CPU to fail through all of them, and 0.3 s so). A two-phase state
// on the same basis, and a one-phase one whose first run lands on the
// forms' floor, are solved as before, the latter warned of as the forms'
// smoothing rather than a state of the feed.
TEST(VapourFractionBasisOnFixedTP, OnePhaseClimbsTheFirstRunAlone) {
    const std::vector<std::string> flash = {"PROPS_FLASH2", "--components", "A,C", "--fix", "Z(A)=0.5", "--fix", "Z(C)=0.5"};
    const std::vector<std::string> stream = {"ORVALEN", "--components", "C5,C7,C10"};
    const auto solve = [](std::vector<std::string> args, const std::string& basis, const std::string& T,
                          const std::string& P, const char* start) {
        args.insert(args.begin(), "solve");
        args.insert(args.end(), {"--set", "FLASHBASIS=" + basis, "--fix", "T=" + T, "--fix", "P=" + P, "--library",
                                 ORVALEN_LIBRARY_PATH, "--json"});
        if (*start) args.insert(args.end(), {"--start", start});
        const testing_helpers::Outcome o = testing_helpers::Cli(args);
        return std::pair{o.status, nlohmann::json::parse(o.out, nullptr, false)};
    };
    const auto value = [](const nlohmann::json& j, const std::string& name) -> double {
        for (const nlohmann::json& u : j["unknowns"])
            if (u["name"] == name) return u["value"].get<double>();
        ADD_FAILURE() << name << " was not solved for";
        return NAN;
    };
    struct Case {
        const std::vector<std::string>* model;
        const char *basis, *T, *P;
    };
    const Case onePhase[] = {{&flash, "ProcedureTV", "200", "1"}, {&stream, "ProcedurePV", "-50", "2"}};
    for (const Case& c : onePhase)
        for (const char* start : {"", "defaults"}) {
            const auto [status, j] = solve(*c.model, c.basis, c.T, c.P, start);
            const std::string name = std::string(c.basis) + " at " + c.T + " C from " + (*start ? start : "the split");
            EXPECT_EQ(status, driver::kExitUnsolved) << name;
            ASSERT_TRUE(j.is_object()) << name;
            EXPECT_EQ(j["run"], "as it is") << name;
            EXPECT_TRUE(testing_helpers::Has(j["error"].get<std::string>(), "none where it is one phase")) << j["error"];
        }
    const auto [twoStatus, two] = solve(flash, "ProcedureTV", "20", "1", "");
    ASSERT_EQ(twoStatus, 0) << two;
    EXPECT_NEAR(value(two, "VF"), 0.394489906768, 1e-11);
    const auto [floorStatus, floor] = solve(flash, "ProcedureTV", "-40", "1", "");
    ASSERT_EQ(floorStatus, 0) << floor;
    EXPECT_NEAR(value(floor, "VF"), 3.50766216225e-07, 1e-17);
    // The answer on the floor says what it is; the two-phase one does not.
    const auto onTheFloor = [](const nlohmann::json& j) {
        return std::count_if(j["warnings"].begin(), j["warnings"].end(), [](const nlohmann::json& w) {
            return testing_helpers::Has(w.get<std::string>(),
                                        "FLASHBASIS=ProcedureTV finds P from the vapour fraction, and the feed is one "
                                        "phase at the fixed T and P: VF = 3.50766216");
        });
    };
    EXPECT_EQ(onTheFloor(floor), 1) << floor["warnings"];
    EXPECT_EQ(onTheFloor(two), 0) << two["warnings"];
}

}  // namespace named

// ---- a seeded sweep ------------------------------------------------------------------------
// Random states of the three flash sub-models (1 to 4 components named from
// the data table and beyond it, shuffled, one fraction sometimes 0 or a
// trace, -20 to 400 C, 0.1 to 50 bar): the Equation basis with rigorous
// properties solves each, and the local properties, the Procedure basis and
// the ProcedurePH basis at its enthalpy reach the same state to 1e-8.
struct SweepState {
    FlashCase flash;
    std::string seed;
};

std::vector<SweepState> SweepStates(unsigned seed, int count) {
    static const char* const kPool[] = {"A", "B", "C", "WATER", "C5", "C7", "POL", "XYZ"};
    const FlashCase models[] = {kTwoPhase, kFreeWater, kThreePhase};
    std::mt19937 rng(seed);
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    std::vector<SweepState> states;
    for (int n = 0; n < count; ++n) {
        FlashCase c = models[rng() % 3];
        std::vector<std::string> pool(std::begin(kPool), std::end(kPool));
        std::shuffle(pool.begin(), pool.end(), rng);
        c.components.assign(pool.begin(), pool.begin() + 1 + static_cast<std::ptrdiff_t>(rng() % 4));
        c.z.clear();
        for (std::size_t i = 0; i < c.components.size(); ++i) c.z.push_back(uniform(0.0, 1.0));
        if (c.z.size() > 1 && rng() % 4 == 0) c.z[rng() % c.z.size()] = rng() % 2 ? 0.0 : 1e-9;
        double sum = 0.0;
        for (double z : c.z) sum += z;
        for (double& z : c.z) z /= sum;
        c.T = std::round(uniform(-20.0, 400.0) * 1000.0) / 1000.0;
        c.P = std::round(std::pow(10.0, uniform(-1.0, std::log10(50.0))) * 1e4) / 1e4;
        states.push_back({c, std::to_string(seed) + "#" + std::to_string(n)});
    }
    return states;
}

// Under the sanitizers each solve costs tens of times more: a sweep runs
// its first states of the same seed, which still drive every basis.
constexpr int StatesToRun([[maybe_unused]] int full, [[maybe_unused]] int sanitized) {
#if defined(__SANITIZE_ADDRESS__)
    return sanitized;
#else
    return full;
#endif
}
constexpr int kSweepStates = StatesToRun(24, 6);

TEST(FlashSweep, EveryBasisAndModeReachesTheEquationState) {
    for (const SweepState& state : SweepStates(2701, kSweepStates)) {
        const FlashCase& c = state.flash;
        SCOPED_TRACE(state.seed + " " + c.type + " T=" + Exact(c.T) + " P=" + Exact(c.P));
        const std::string T = "T=" + Exact(c.T), P = "P=" + Exact(c.P);
        Solved equation = SolveBasis(c, "Equation", {T, P});
        ASSERT_EQ(equation.outcome.status, 0) << equation.outcome.out << equation.outcome.err;
        equation.values.try_emplace("T", c.T);
        equation.values.try_emplace("P", c.P);
        const struct {
            const char* basis;
            const char* mode;
            bool byEnthalpy;
        } runs[] = {{"Equation", "Local", false},
                    {"Procedure", "Rigorous", false},
                    {"Procedure", "Local", false},
                    {"ProcedurePH", "Rigorous", true}};
        for (const auto& run : runs) {
            const std::vector<std::string> fixes =
                run.byEnthalpy ? std::vector<std::string>{P, "H=" + Exact(equation["H"])} : std::vector<std::string>{T, P};
            Solved s = SolveBasis(c, run.basis, fixes, {std::string("PROPMODE=") + run.mode});
            ASSERT_EQ(s.outcome.status, 0) << run.basis << " " << run.mode << "\n" << s.outcome.out << s.outcome.err;
            for (const auto& [name, value] : {std::pair{"T", c.T}, {"P", c.P}, {"H", equation["H"]}})
                s.values.try_emplace(name, value);
            ExpectSameFullState(s, equation, c, std::string(run.basis) + " " + run.mode);
            if (std::string(run.basis) != "Equation") continue;
            // The local properties equal the rigorous ones, the second liquid's density included.
            for (const auto& [name, value] : equation.values) {
                if (name.rfind("RHO", 0) != 0 && name.rfind("MW", 0) != 0 && name.rfind("HL", 0) != 0) continue;
                EXPECT_NEAR(s[name], value, kSameState * std::max(std::fabs(value), 1e-4)) << name;
            }
        }
    }
}

}  // namespace

namespace {

// ---- one-phase vapour down to P's lower bound ------------------------------------------------
// Feeds far above their dew point at 1e-5 to 1e-3 bar (the bound is 1e-5):
// the absent liquids' factors solve a little above their bound 1 (fraction
// times factor 2.5e-7 with liquids holding less than that), and the
// three-phase flashes' VFR, 1000 L1FACTOR L2FACTOR, takes that a
// thousandfold beyond its own bound 1001. Every flash sub-model, basis and
// mode solves them to the ideal gas of the feed: VF = 1 and Y = Z to the
// smoothing, the vapour's density P / (R T). T lies above the dew point of
// Raoult's law (reference_equilibrium.h), worked out apart from the routines.
struct VapourState {
    std::string type, basis, mode;
    std::vector<std::string> components;
    std::vector<double> z;
    double T, P;
};

// Per state a type (or a stream road) in turn, a flash basis, a property
// mode and a feed: one to four components, 1e-5 to 1e-3 bar, 20 to 1000 C
// above the feed's dew point.
std::vector<VapourState> VapourStates(const std::vector<std::string>& types, unsigned seed, int count) {
    static const char* const kBases[] = {"Equation", "SmoothEquation", "Procedure"};
    static const char* const kPool[] = {"A", "B", "C", "WATER", "C5", "C8", "C12", "POL", "CAT"};
    std::mt19937 rng(seed);
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    std::vector<VapourState> states;
    for (int n = 0; n < count; ++n) {
        VapourState s{types[n % types.size()], kBases[rng() % 3], rng() % 2 ? "Rigorous" : "Local", {}, {}, 0.0, 0.0};
        std::vector<std::string> pool(std::begin(kPool), std::end(kPool));
        std::shuffle(pool.begin(), pool.end(), rng);
        s.components.assign(pool.begin(), pool.begin() + 1 + static_cast<std::ptrdiff_t>(rng() % 4));
        double sum = 0.0;
        for (std::size_t i = 0; i < s.components.size(); ++i) sum += s.z.emplace_back(uniform(0.05, 1.0));
        for (double& z : s.z) z /= sum;
        s.P = std::pow(10.0, uniform(-5.0, -3.0));
        const std::vector<cf::Component> data = cf::ComponentsNamed(s.components);
        s.T = reference::DewPoint(s.P, s.z, data) + std::pow(10.0, uniform(1.3, 3.0));
        states.push_back(std::move(s));
    }
    return states;
}
std::vector<VapourState> VapourStates(unsigned seed, int count) {
    return VapourStates({"PROPS_FLASH2", "PROPS_FLASH2W", "PROPS_FLASH3", "PROPS_LWE", "PROPS_VAPOR"}, seed, count);
}

// `start` (split or defaults) where given; else from the split and, where
// that fails, from the defaults.
Solved SolveVapour(const VapourState& s, const std::string& start = "") {
    std::string list;
    for (const std::string& i : s.components) list += (list.empty() ? "" : ",") + i;
    std::vector<std::string> args{s.type, "--components", list, "--set", "PROPMODE=" + s.mode,
                                  "--fix", "T=" + Exact(s.T), "--fix", "P=" + Exact(s.P)};
    const bool vapour = s.type == "PROPS_VAPOR";
    if (!vapour) args.insert(args.end(), {"--set", "FLASHBASIS=" + s.basis});
    for (std::size_t i = 0; i < s.components.size(); ++i)
        args.insert(args.end(), {"--fix", (vapour ? "Y(" : "Z(") + s.components[i] + ")=" + Exact(s.z[i])});
    if (!start.empty()) args.insert(args.end(), {"--start", start});
    return Solve(args);
}

constexpr int kVapourStates = StatesToRun(30, 10);

// The state solved, within the bound tolerance, to the ideal gas of its feed.
void ExpectTheIdealGasOfTheFeed(const VapourState& s, const std::string& start = "") {
    SCOPED_TRACE(s.type + " " + s.basis + " " + s.mode + " T=" + Exact(s.T) + " P=" + Exact(s.P) + " " + start);
    const Solved solved = SolveVapour(s, start);
    ASSERT_SOLVED(solved);
    testing_helpers::ExpectEachWithinTheBoundTolerance(solved.outcome.err);
    if (s.type == "PROPS_LWE") return;  // no vapour: solving is the point
    const bool vapour = s.type == "PROPS_VAPOR";
    const double density = s.P / (cf::kRBar * reference::Kelvin(s.T));
    EXPECT_NEAR(solved[vapour ? "RHO" : "RHOV"], density, 1e-9 * density);
    if (vapour) return;
    EXPECT_NEAR(solved["VF"], 1.0, 1e-6);
    for (std::size_t i = 0; i < s.components.size(); ++i)
        EXPECT_NEAR(solved["Y(" + s.components[i] + ")"], s.z[i], 1e-6) << s.components[i];
}

TEST(VapourAtLowPressure, EveryFlashModelSolvesTheIdealGasOfTheFeed) {
    for (const VapourState& s : VapourStates(4409, kVapourStates)) ExpectTheIdealGasOfTheFeed(s);
}

// One component on the Procedure basis: the absent liquids' compositions
// are reports (no row moves by a fraction that is its phase's whole), and
// the split start guessed the liquids' factors from their defaults, 0 where
// the split gives 1. From there the bounded steps stalled short of the
// factors' bound 1, 7.2e-7 off at `Required_VF`, and never handed over to
// the steps without the bounds, which solve it within the bound tolerance.
const VapourState kOneComponentOnTheProcedureBasis[] = {
    {"PROPS_FLASH2W", "Procedure", "Rigorous", {"WATER"}, {1.0}, 291.1042, 1.48384e-05},
    {"PROPS_FLASH2W", "Procedure", "Local", {"WATER"}, {1.0}, 1375.13, 2.69174e-4},
    {"PROPS_FLASH3", "Procedure", "Rigorous", {"B"}, {1.0}, 635.494, 1.29747e-05},
    {"PROPS_FLASH3", "Procedure", "Local", {"ETHANOL"}, {1.0}, 893.013, 1.09486e-05},
};

TEST(VapourAtLowPressure, OneComponentOnTheProcedureBasisStartsAtTheSplitsFactors) {
    for (const VapourState& s : kOneComponentOnTheProcedureBasis)
        for (const char* start : {"", "split"}) ExpectTheIdealGasOfTheFeed(s, start);
}

// From the defaults the bounded steps circled just inside the factors'
// bound: a short damped step, then a full step on watch onto the bound,
// where the step pushed the factors out and no halving reduced, the watch
// given up. The push was forgotten with the watch, so the steps never
// handed over, and no step reduced 7.2e-7 at `Required_VF` in any run.
TEST(VapourAtLowPressure, OneComponentOnTheProcedureBasisHandsOverFromTheDefaults) {
    for (const VapourState& s : kOneComponentOnTheProcedureBasis) ExpectTheIdealGasOfTheFeed(s, "defaults");
}

// The stream on each road that allows a vapour, through its flash
// sub-model, at the same low pressures: the ideal gas of the feed again.
// The named states are those the verdict once called no regular solution
// (a reciprocal condition of 2.4e-14 on the Jacobian unscaled, with a
// vapour volume of 6.4e6 beside derivatives of 1), or where the bounds on
// the liquids' factors stopped the steps.
struct StreamVapour {
    std::string road;
    std::vector<std::string> args;  // the components and the feed, T and P
    double T, P;
};

// VF = 1 and Y = Z to the smoothing, the vapour's density P / (R T); the
// vapour alone (Vapor-Only) has no split and names them otherwise.
void ExpectIdealGasOfTheFeed(const StreamVapour& s, const std::vector<std::string>& components) {
    SCOPED_TRACE(s.road + " T=" + Exact(s.T) + " P=" + Exact(s.P));
    std::vector<std::string> args = {"ORVALEN", "--set", "VALIDPHASES=" + s.road, "--fix", "T=" + Exact(s.T),
                                     "--fix", "P=" + Exact(s.P)};
    args.insert(args.end(), s.args.begin(), s.args.end());
    const Solved solved = Solve(args);
    ASSERT_SOLVED(solved);
    testing_helpers::ExpectEachWithinTheBoundTolerance(solved.outcome.err);
    EXPECT_FALSE(solved.outcome.err.find("no regular solution") != std::string::npos) << solved.outcome.err;
    const bool alone = s.road == "Vapor-Only";
    const double density = s.P / (cf::kRBar * reference::Kelvin(s.T));
    EXPECT_NEAR(solved[alone ? "RHO" : "RHOV"], density, 1e-9 * density);
    EXPECT_NEAR(solved[alone ? "OUT_P.AV" : "VF"], 1.0, 1e-6);
    for (const std::string& c : components)
        EXPECT_NEAR(solved[(alone ? "PVAP(1).Y(" : "Y(") + c + ")"], solved["ZN(" + c + ")"], 1e-6) << c;
}

constexpr int kStreamVapourStates = StatesToRun(24, 8);

TEST(VapourAtLowPressure, EveryStreamRoadWithAVapourSolvesTheIdealGasOfTheFeed) {
    ExpectIdealGasOfTheFeed({"Vapor-Liquid", {"--components", "A,B,C"}, 500.0, 1e-5}, {"A", "B", "C"});
    ExpectIdealGasOfTheFeed({"Vapor-Liquid", {"--components", "WATER"}, 1000.0, 3e-5}, {"WATER"});
    ExpectIdealGasOfTheFeed({"Vapor-Only", {"--components", "A,B"}, 500.0, 1e-5}, {"A", "B"});
    const std::vector<std::string> roads = {"Vapor-Liquid", "Vapor-Liquid-FreeWater", "Vapor-Liquid-Liquid",
                                            "Vapor-Only"};
    for (const VapourState& v : VapourStates(roads, 5113, kStreamVapourStates)) {
        std::string list;
        for (const std::string& c : v.components) list += (list.empty() ? "" : ",") + c;
        StreamVapour s{v.type, {"--components", list, "--set", "FLASHBASIS=" + v.basis, "--set",
                                "GLOBALPROPMODE=" + v.mode, "--fix", "FR=10"}, v.T, v.P};
        for (std::size_t i = 0; i < v.components.size(); ++i)
            s.args.insert(s.args.end(), {"--fix", "FCR(" + v.components[i] + ")=" + Exact(10.0 * v.z[i])});
        SCOPED_TRACE(list + " " + v.basis + " " + v.mode);
        ExpectIdealGasOfTheFeed(s, v.components);
        if (HasFatalFailure()) return;
    }
}

}  // namespace

// ---- the three-phase flash at 10 to 50 components ----------------------------------------
// An absent second liquid holds the heaviest components at fractions down
// to e^-170 of liquid 1's, judged by equilibrium rows y = K x2 with ratios
// as large. Answered to the rounding of the step's largest change, those
// fractions were thrown about: three kinds of failure, each held here at
// 10, 30 and 50 components (a fault of one kind shows at every size).
struct ManyComponentState {
    const char* kind;
    std::vector<std::string> components;
    std::vector<double> z;
    double T, P;
};

// C<first> ... and the light components before them, fed i mod 7 + 1 each
// (i counting the list from 1), normalised.
ManyComponentState Numbered(const char* kind, std::vector<std::string> light, int first, int n, double T, double P) {
    ManyComponentState s{kind, std::move(light), {}, T, P};
    for (int i = first; static_cast<int>(s.components.size()) < n; ++i) s.components.push_back("C" + std::to_string(i));
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += s.z.emplace_back(i % 7 + 1);
    for (double& z : s.z) z /= sum;
    return s;
}

std::vector<ManyComponentState> ManyComponentStates() {
    const char* kStall = "a stall with no bound named, residuals 1e-9 to 3e-2 at the second liquid's equilibrium";
    const char* kFactor = "a step to the second liquid's factor's bound";
    const char* kKValue = "a stall with the heavy components' K1 and K2 at their lower bound 1e-14";
    std::vector<ManyComponentState> states = {
        {kStall,
         {"C44", "ETHANOL", "C22", "C37", "C50", "C58", "A", "C18", "C56", "C33"},
         {0.19011702571938915, 0.0, 0.17506939429991217, 0.12212226391714234, 1.179187925448377e-07,
          0.12110953140497417, 0.1822123445859878, 0.0, 0.02912367121753156, 0.18024565093627018},
         2827.516, 21.615},
        Numbered(kStall, {}, 1, 30, 1400.0, 2.0),
        Numbered(kFactor, {}, 20, 10, 800.0, 2.0),
        Numbered(kFactor, {}, 20, 30, 800.0, 2.0),
        Numbered(kKValue, {}, 50, 10, 350.0, 0.5),
        Numbered(kKValue, {}, 30, 30, 300.0, 1.0),
    };
    // The largest sizes cost a few seconds each under the sanitizers.
    if (StatesToRun(1, 0) == 1) {
        states.push_back(Numbered(kStall, {}, 1, 50, 2800.0, 2.0));
        states.push_back(Numbered(kFactor, {}, 10, 50, 800.0, 2.0));
        states.push_back(Numbered(kKValue, {"A", "B", "C"}, 13, 50, 350.0, 0.2));
    }
    return states;
}

// The solved three-phase flash agrees with the split of the component data.
void ExpectTheSplit(const Solved& solved, const ManyComponentState& s) {
    const cf::FlashState split =
        cf::SplitAt(s.T, s.P, std::span<const double>(s.z),
                    cf::SplitOptions{cf::ComponentsNamed(s.components), 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock});
    EXPECT_NEAR(solved["VF"], split.VF, kSameState);
    EXPECT_NEAR(solved["LF2"], split.LF2, kSameState);
    for (std::size_t i = 0; i < s.components.size(); ++i) {
        const std::string& name = s.components[i];
        EXPECT_NEAR(solved["Y(" + name + ")"], split.y[i], kSameState) << name;
        EXPECT_NEAR(solved["X1(" + name + ")"], split.x1[i], kSameState) << name;
    }
}

// Each converges to the split of the component data (the three-phase
// flash's equation basis reaches the split of its routines, phase_split.h).
TEST(ThreePhaseFlashOfManyComponents, EveryKindOfFormerFailureConvergesToTheSplit) {
    for (const ManyComponentState& s : ManyComponentStates()) {
        SCOPED_TRACE(std::string(s.kind) + ", " + std::to_string(s.components.size()) + " components, T=" +
                     Exact(s.T) + " P=" + Exact(s.P));
        const FlashCase c{"PROPS_FLASH3", s.components, s.z, s.T, s.P, {}, {}, false};
        const Solved solved = SolveBasis(c, "Equation", {"T=" + Exact(s.T), "P=" + Exact(s.P)});
        EXPECT_EQ(solved.outcome.status, 0) << solved.outcome.err;
        if (solved.outcome.status == 0) ExpectTheSplit(solved, s);
    }
}

// A component absent from the feed beside a second liquid that holds
// almost nothing (1e-23 in all, its factor just past its bound 1): the
// fraction at 0 of that liquid moves its normalised properties by
// derivatives of 1e25, and the condition estimate, which sized it 1, called
// the solution the steps without the bounds reach singular (estimate
// 1e-23). Each state converges to the split, on both equation bases.
TEST(ThreePhaseFlashOfManyComponents, AbsentComponentBesideAnEmptyLiquidIsNoSingularPoint) {
    const ManyComponentState states[] = {
        {"a component absent beside an empty second liquid",
         {"C32", "C18", "C36", "C39", "C40", "C57", "C33", "C46", "C31", "C26"},
         {0.0, 0.13237012716664784, 0.10724311011147125, 0.12176320146530857, 5.0594785957573725e-11,
          0.0928978358341143, 0.04242922768739726, 0.17068258912754622, 0.15658201933686858, 0.1760318892200512},
         2670.4781170427104, 28.78976999916106},
        {"the same at 11 components and 2.7 bar",
         {"C54", "C43", "C39", "C25", "C56", "C38", "C16", "C40", "C41", "C51", "C15"},
         {0.16461884904919297, 0.06548731187035359, 0.0501711402930333, 0.11802661391534851, 0.13962864711431433,
          0.12027288096289537, 0.04235187527555902, 0.07868028671737629, 0.0, 0.08273536266037528,
          0.13802703214155135},
         1872.857225159209, 2.7063630911341114},
        {"the same with the heaviest absent",
         {"C25", "C19", "C51", "C48", "C47", "C56", "C41", "C44", "C37", "C55"},
         {0.09286129853609462, 0.04642245048180819, 0.15491588477468737, 0.10507432726087093, 0.05397584096139686,
          0.0, 0.13646384701011982, 0.15328458462635133, 0.11494356704420294, 0.142058199304468},
         2408.2057783509163, 11.24362124232701},
    };
    for (const ManyComponentState& s : states) {
        for (const char* basis : {"Equation", "SmoothEquation"}) {
            SCOPED_TRACE(std::string(s.kind) + ", " + basis + ", T=" + Exact(s.T) + " P=" + Exact(s.P));
            const FlashCase c{"PROPS_FLASH3", s.components, s.z, s.T, s.P, {}, {}, false};
            const Solved solved = SolveBasis(c, basis, {"T=" + Exact(s.T), "P=" + Exact(s.P)});
            EXPECT_EQ(solved.outcome.status, 0) << solved.outcome.err;
            if (solved.outcome.status == 0) ExpectTheSplit(solved, s);
        }
    }
}

// The same kind where the verdict saw no regular point at any scaling of
// the columns: the empty liquid (1e-38 in all) has its normalised molar
// weight, enthalpy and density move by 1e37 per unit of the absent
// component's fraction at 0, and on the stream's road its values weigh in
// the stream's own. Those derivatives lie between the diagonal blocks of
// the block triangular form (the absent component's rows hold only its own
// unknowns), so each block is judged apart. Each state, on the flash or on
// the stream's `Vapor-Liquid-Liquid` road (flows 10 times the fractions),
// converges to the split.
TEST(ThreePhaseFlashOfManyComponents, AbsentComponentIsJudgedApartFromTheEmptyLiquidsProperties) {
    struct Case {
        bool road;
        const char* basis;
        ManyComponentState state;
    };
    const Case cases[] = {
        {true, "Equation",
         {"the road, one absent",
          {"C18", "C13", "C51", "C55", "C43", "C54", "C33", "C28", "C31", "C35"},
          {0.09282960388989635, 0.08547662987621671, 0.1202478547590415, 0.16885791519325621, 0.05249813183188461,
           0.12103330007952595, 0.15022004992982387, 0.1306556602512253, 0.07818085418912956, 0.0},
          2177.960545876766, 1.8118022067604898}},
        {true, "Equation",
         {"the road, two absent",
          {"C25", "C58", "C24", "C32", "C43", "C46", "C31", "C38", "C51", "C29"},
          {0.06861616152683335, 0.25088733919338453, 0.0, 0.11316603446659217, 0.19895175718132236, 0.0,
           0.05109751174860571, 0.08229191345255517, 0.1682930451614407, 0.06669623726926598},
          2579.0398323259915, 12.731965924880472}},
        // The steps without the bounds meet every residual before any run
        // at the unknowns' own scale: the first run's verdict judges the
        // blocks apart too (it stalled at the second liquid's enthalpy).
        {true, "Equation",
         {"the road, two absent at 11 components",
          {"C51", "C16", "C15", "C58", "C57", "C27", "C32", "C24", "C28", "C23", "C46"},
          {0.25630672441536912, 0.037218946531181746, 0.12320252224408887, 0.0, 0.017069940468055797,
           0.1492366147673156, 0.06227564295026399, 0.05581113511223621, 0.0, 0.26425183441863536,
           0.034626639092853356},
          2580.951803432914, 1.4764711566385926}},
        {true, "SmoothEquation",
         {"the road, two absent at 30 components",
          {"C52", "C43", "C44", "C35", "C22", "C14", "C31", "C58", "C15", "C26", "C29", "C39", "C57", "C47", "C23",
           "C45", "C18", "C24", "C19", "C51", "C42", "C28", "C32", "C40", "C27", "C33", "C17", "C34", "C53", "C21"},
          {0.053659324542780204, 0.04762012566918816, 0.005115626379843247, 0.0, 0.04323046379694884,
           0.032109407448356345, 0.024934689911845293, 0.009660129634824063, 0.05797905705295765,
           0.016282228048951245, 0.04608708843405994, 0.05874877627257569, 0.041026173620615225,
           0.01781114795195051, 0.03976028161698462, 0.04101810466968233, 0.018070775695296352, 0.04031784234197132,
           0.033975489836621804, 0.033150837639049024, 0.033891706141490285, 0.05436038696788857,
           0.004583736059599108, 0.03567635736870769, 0.05637907780756185, 0.037901453440744325, 0.0,
           0.050269101233850665, 0.011875294098925796, 0.05450531631673004},
          1838.344747727973, 4.024842930563281}},
        {false, "SmoothEquation",
         {"the flash, two absent at 12 components",
          {"C32", "C24", "C30", "C58", "C43", "C22", "C28", "C13", "C51", "C42", "C46", "C55"},
          {0.1199347497344701, 0.1297929361436756, 0.0, 0.07082241289095041, 0.10071093729525207, 0.03652616876304507,
           0.08079620078916236, 0.08127854957812275, 0.11821218569406267, 0.1599346806437396, 0.1019911784675194, 0.0},
          2709.450775286644, 12.651800045280757}},
    };
    for (const Case& c : cases) {
        const ManyComponentState& s = c.state;
        SCOPED_TRACE(std::string(s.kind) + ", " + c.basis + ", T=" + Exact(s.T) + " P=" + Exact(s.P));
        Solved solved;
        if (c.road) {
            std::string list;
            for (const std::string& i : s.components) list += (list.empty() ? "" : ",") + i;
            std::vector<std::string> args{"ORVALEN", "--components", list, "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
                                          "--set", "GLOBALPROPMODE=Rigorous", "--set",
                                          std::string("FLASHBASIS=") + c.basis, "--fix", "T=" + Exact(s.T), "--fix",
                                          "P=" + Exact(s.P), "--fix", "FR=10"};
            for (std::size_t i = 0; i < s.components.size(); ++i)
                args.insert(args.end(), {"--fix", "FCR(" + s.components[i] + ")=" + Exact(10 * s.z[i])});
            solved = Solve(args);
        } else {
            const FlashCase flash{"PROPS_FLASH3", s.components, s.z, s.T, s.P, {}, {}, false};
            solved = SolveBasis(flash, c.basis, {"T=" + Exact(s.T), "P=" + Exact(s.P)}, {"PROPMODE=Rigorous"});
        }
        EXPECT_EQ(solved.outcome.status, 0) << solved.outcome.err;
        if (solved.outcome.status == 0) ExpectTheSplit(solved, s);
    }
}

// A trace the feed holds in a liquid that holds little of it is met at its
// own scale beside a component absent from the feed: on the two-liquid road
// at 31 components (liquid 2 8 percent of the feed, C24 1.1e-31 of it) the
// absent L2J's fraction at 0 in liquid 2 was taken to hold C24's equilibrium
// row there, which reads every fraction of the liquid but moves by L2J's not
// at all, and X2(C24) was left at 1.1152e-31 for the data's 1.0978e-31. Each
// phase's fractions agree with the split of the component data to 1e-8 of
// their own size.
TEST(ThreePhaseFlashOfManyComponents, PresentTraceBesideAnAbsentComponentMeetsTheSplitAtItsOwnScale) {
    const std::vector<std::string> components{
        "L2J", "G5LDV", "C45", "POL", "C24", "C55", "C51", "WATER", "C17", "C11", "C28", "C19", "C44", "W9HN9", "IB",
        "OB5G09", "BR", "CAT", "C39", "C6", "C58", "C36", "B8JU", "C48", "C5", "C12", "C43", "NZEUC", "C27", "C8Z",
        "BE"};
    const std::vector<double> flows{
        0.0, 0.6369007918961066, 0.29652300880216786, 0.5765137861691426, 0.20824176981104534, 0.6271623697497437,
        0.06824432568677993, 0.4116668180268513, 0.5106748627225232, 0.6636770577365559, 0.6570072555782478,
        0.3557604644997746, 0.19185135390934754, 0.30272178871665784, 0.5073025924365757, 0.18627719689881914,
        7.880331243885582e-09, 0.12142557089901183, 0.06081167707738678, 0.6308097767472821, 0.33284604648918314,
        0.0, 0.25334633889400066, 0.13460333941960936, 0.5634925429810344, 0.0, 0.5039069574510728,
        0.6810577626391616, 0.5171744886736864, 0.0, 4.820789838146741e-08};
    constexpr double kT = 148.465, kP = 49.53857;
    std::string list;
    for (const std::string& i : components) list += (list.empty() ? "" : ",") + i;
    std::vector<std::string> args{"ORVALEN", "--components", list, "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
                                  "--set", "GLOBALPROPMODE=Rigorous", "--set", "FLASHBASIS=SmoothEquation", "--fix",
                                  "T=" + Exact(kT), "--fix", "P=" + Exact(kP), "--fix", "FR=10"};
    std::vector<double> z;
    for (std::size_t i = 0; i < components.size(); ++i) {
        args.insert(args.end(), {"--fix", "FCR(" + components[i] + ")=" + Exact(flows[i])});
        z.push_back(flows[i] / 10);
    }
    const Solved solved = Solve(args);
    ASSERT_SOLVED(solved);
    const cf::FlashState split =
        cf::SplitAt(kT, kP, std::span<const double>(z),
                    cf::SplitOptions{cf::ComponentsNamed(components), 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock});
    ASSERT_EQ(split.x2.size(), components.size());
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string& name = components[i];
        const std::pair<const char*, double> values[] = {{"Y(", split.y[i]}, {"X1(", split.x1[i]}, {"X2(", split.x2[i]}};
        for (const auto& [phase, expected] : values)
            EXPECT_NEAR(solved[std::string(phase) + name + ")"], expected, 1e-8 * std::fabs(expected))
                << phase << name << ")";
    }
}

// The stream on the two-liquid road reaches the vapour-liquid road's answer
// for a 20-component feed all but vapour at 1400 C: it stalled at 7e-6 in
// the second liquid's equilibrium after 2 iterations.
TEST(ThreePhaseFlashOfManyComponents, StreamOnTheTwoLiquidRoadReachesTheVapourLiquidAnswer) {
    std::vector<std::string> args{"ORVALEN", "--components", NumberedComponents(20), "--fix", "P=2", "--fix", "FR=83",
                                  "--fix", "T=1400"};
    for (int i = 1; i <= 20; ++i)
        args.insert(args.end(), {"--fix", "FCR(C" + std::to_string(i) + ")=" + std::to_string(i % 7 + 1)});
    const auto road = [&](const char* phases) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--set", std::string("VALIDPHASES=") + phases});
        return Solve(a);
    };
    const Solved three = road("Vapor-Liquid-Liquid"), two = road("Vapor-Liquid");
    ASSERT_SOLVED(three);
    ASSERT_SOLVED(two);
    // Each absent phase holds the phase-existence product, 2.5e-7.
    constexpr double kExistence = 1e-6;
    EXPECT_NEAR(three["PFLASH3(1).VF"], two["PFLASH2(1).VF"], kExistence);
    EXPECT_NEAR(three["H"], two["H"], kExistence * std::fabs(two["H"]));
    for (int i = 1; i <= 20; ++i) {
        const std::string c = "(C" + std::to_string(i) + ")";
        EXPECT_NEAR(three["PFLASH3(1).Y" + c], two["PFLASH2(1).Y" + c], kExistence) << c;
        EXPECT_NEAR(three["PFLASH3(1).X1" + c], two["PFLASH2(1).X" + c], kExistence) << c;
    }
}

namespace {

// A Rigorous two-liquid stream of many components at 2132 C and 0.076 bar
// on `flashBasis`, its feed on `compBasis`, each component's values given
// by name (ZMR(C24)=...), solved from the split or from the defaults.
struct HotTwoLiquidStream {
    const char* flashBasis;
    const char* compBasis;
    std::string components;
    std::vector<std::string> fixes;

    void Add(const char* component, std::initializer_list<const char*> names, std::initializer_list<double> values) {
        components += (components.empty() ? "" : ",") + std::string(component);
        const double* v = values.begin();
        for (const char* name : names)
            fixes.insert(fixes.end(), {"--fix", std::string(name) + "(" + component + ")=" + Exact(*v++)});
    }
    Solved SolvedFrom(bool theDefaults) const {
        std::vector<std::string> args{"ORVALEN", "--components", components, "--set",
                                      "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "GLOBALPROPMODE=Rigorous", "--set",
                                      std::string("FLASHBASIS=") + flashBasis, "--fix", "T=2132.0", "--fix", "P=0.076",
                                      "--set", std::string("COMPBASIS=") + compBasis, "--fix", "FR=10"};
        args.insert(args.end(), fixes.begin(), fixes.end());
        if (theDefaults) args.insert(args.end(), {"--start", "defaults"});
        return Solve(args);
    }
};

// The answer from the defaults has the split's phase fractions.
void ExpectTheSplitsPhaseFractions(const Solved& split, const Solved& defaults) {
    for (const char* name : {"VF", "LF1", "LF2"})
        EXPECT_NEAR(defaults[std::string("PFLASH3(1).") + name], split[std::string("PFLASH3(1).") + name], 1e-12)
            << name;
}

}  // namespace

// A trace at 0 in the run at the unknowns' own scale is sized by its rows,
// as the polish sizes it. A Rigorous two-liquid stream of 50 components at
// 2132 C and 0.076 bar from the defaults has liquid 2 all but absent and
// K2 of its heavy components near 4e51: sized at 1, such a fraction at 0
// took the rounding of the step's largest change (7.7e-32 where its row
// asks for 7e-54), its row read 3e20, and the steps threw it about until
// none reduced the residuals. From the defaults it meets the split's answer.
TEST(ThreePhaseFlashOfManyComponents, ATraceAtZeroIsSizedByItsRowFromTheDefaults) {
    struct Feed {
        const char* component;
        double standardVolumeFraction, standardLiquidVolume;
    };
    const Feed feed[] = {
        {"C19", 0.031043287268285282, 0.352844},
        {"C26", 0.016953378502564682, 0.213042},
        {"C25", 0.0037739700190039063, 0.145965},
        {"C38", 0.018175096395025837, 0.461503},
        {"J1FI", 0.010361135352572989, 0.273421},
        {"D34LEZ", 0.05208862554736521, 0.404894},
        {"C20", 5.756147905027469e-11, 0.349877},
        {"C53", 0.009444605196515344, 0.131422},
        {"AGK", 0.014589396981956626, 0.284911},
        {"G6JHH0", 0.0, 0.461065},
        {"A", 0.03410227439259426, 0.321031},
        {"C41", 0.03161982174710416, 0.415351},
        {"M2HV", 0.011887707755568041, 0.135406},
        {"C40", 0.023350061429354908, 0.226692},
        {"C6", 0.003954527043135122, 0.043517},
        {"C43", 0.037427378271528505, 0.305204},
        {"C13", 0.01560714112290203, 0.167311},
        {"RAZ", 0.021831067082493574, 0.298749},
        {"DDT26", 0.015073550129252954, 0.328607},
        {"C50", 0.005068712219541425, 0.481394},
        {"RJ9", 0.023167774232390366, 0.212249},
        {"C56", 0.00783049489077311, 0.071201},
        {"CAT", 0.01840134931488582, 0.445929},
        {"WATER", 0.0, 0.156418},
        {"R25", 0.03700004247302362, 0.358539},
        {"XOKV", 0.024899706058589304, 0.390016},
        {"JOQ", 0.003012918444483138, 0.352692},
        {"C16", 0.005732311561689184, 0.336556},
        {"C2", 0.054468204530491005, 0.4756},
        {"C29", 0.010986049734767392, 0.176543},
        {"C55", 0.027371713973272135, 0.316751},
        {"C59", 0.05148035299364313, 0.428873},
        {"L6NN", 0.008889357861715363, 0.096364},
        {"C", 0.026797912566490615, 0.287903},
        {"C11", 0.03634841581986843, 0.310225},
        {"C9", 0.00819145895193131, 0.079237},
        {"C4", 0.031866557967749225, 0.278063},
        {"C12", 0.003023689651470601, 0.040939},
        {"I2", 5.0562804222222055e-09, 0.35244},
        {"C37", 0.003649112337092251, 0.030325},
        {"C51", 0.04529987619131464, 0.398874},
        {"C1", 0.004474757970011478, 0.377661},
        {"FYDW", 0.04028078296939002, 0.41114},
        {"C30", 0.03346405914008517, 0.338395},
        {"U5CEAE", 0.0020086709275430447, 0.254856},
        {"C3", 0.009564824121169971, 0.150596},
        {"C31", 0.04589939935684886, 0.336994},
        {"EGF1TJ", 0.019724972432202226, 0.324213},
        {"C39", 0.008915338803587976, 0.235745},
        {"C35", 0.05089815315291387, 0.470453},
    };
    HotTwoLiquidStream stream{"SmoothEquation", "StdVol-Frac", {}, {}};
    for (const Feed& f : feed)
        stream.Add(f.component, {"ZVLSTDR", "VLSTDC"}, {f.standardVolumeFraction, f.standardLiquidVolume});
    const Solved split = stream.SolvedFrom(false), defaults = stream.SolvedFrom(true);
    ASSERT_SOLVED(split);
    ASSERT_SOLVED(defaults);
    ExpectTheSplitsPhaseFractions(split, defaults);
}

// A trace's change the rounding rule clears in every step, the step then
// refused, is solved at the unknowns' own scale and taken where that meets
// the tolerance. A Rigorous two-liquid stream of 50 components at 2132 C
// and 0.076 bar from the defaults stood with every row met but liquid 2's
// fraction of C24, 1.2e-35 where its row (K2 of 1.4e32) asks for 3.0e-34:
// the change, 2.9e-34, lay below the rounding of the step's largest one (a
// flow of 2629 moved by 5e-15), and the merit weighs that row by 1 over
// its K-value, so no step reduced the residuals. From the defaults it
// meets the split's answer.
TEST(ThreePhaseFlashOfManyComponents, ATraceTheRoundingRuleHoldsIsSolvedAtItsOwnScale) {
    struct Feed {
        const char* component;
        double massFraction;
    };
    const Feed feed[] = {
        {"C8", 0.019351913473737357},
        {"A", 0.00018126684336651266},
        {"C22", 0.04246959251015046},
        {"C13", 0.01583982686581499},
        {"RYVAOU", 0.0011980533882572821},
        {"C2", 0.0},
        {"C59", 0.05964296854076724},
        {"C26", 0.009841930259699828},
        {"C35", 0.05781038695076028},
        {"C51", 0.07797179712058235},
        {"FR", 0.0018441592595511934},
        {"WATER", 0.002399089509576116},
        {"C53", 0.05596046205990201},
        {"C50", 0.04903667865001688},
        {"C38", 0.01786437638658153},
        {"Z2", 0.0039526504991216896},
        {"XLZWCU", 0.006159241281360282},
        {"P50", 0.0016434524562432468},
        {"GZWCQZ", 0.0},
        {"F6", 0.0005539267904088563},
        {"C37", 0.04035169457397214},
        {"C57", 0.11807992283625501},
        {"CJ5EBX", 0.0017594789584480964},
        {"C56", 0.023159953421439134},
        {"C12", 0.019800256823154574},
        {"C23", 0.010931673353671663},
        {"C24", 0.05516933948343456},
        {"C55", 0.11570061982660412},
        {"TR21", 0.0045557049039942725},
        {"VG", 0.006033517060040085},
        {"C41", 0.05698493850584471},
        {"B", 0.0043963202225948675},
        {"QUL", 0.0047526873712031206},
        {"TQ", 0.0},
        {"POL", 0.0},
        {"C3", 0.005914519197347763},
        {"C16", 0.0},
        {"C", 0.0},
        {"C47", 0.05339967197345453},
        {"DPMMJ", 1.294528325781406e-10},
        {"TQXD2D", 0.0038520243923318206},
        {"ZPO2IA", 0.0036984449436798603},
        {"C15", 0.025819893613013303},
        {"C7", 0.015212908704027047},
        {"C5", 0.0},
        {"DHVY", 0.0013463655972828967},
        {"CKFO", 0.0013977293075857272},
        {"GR4Q", 0.002786647028585155},
        {"KD", 0.0011739148961845056},
        {"C30", 3.049992847676975e-11},
    };
    HotTwoLiquidStream stream{"Equation", "Mass-Frac", {}, {}};
    for (const Feed& f : feed) stream.Add(f.component, {"ZMR"}, {f.massFraction});
    const Solved split = stream.SolvedFrom(false), defaults = stream.SolvedFrom(true);
    ASSERT_SOLVED(split);
    ASSERT_SOLVED(defaults);
    ExpectTheSplitsPhaseFractions(split, defaults);
    const double trace = split["PFLASH3(1).X2(C24)"];
    EXPECT_GT(trace, 1e-34);
    EXPECT_NEAR(defaults["PFLASH3(1).X2(C24)"], trace, 1e-6 * trace);
}

// The stream at a fixed vapour fraction (FEEDSPEC=PV or TV) starts its
// flash at the T (or P) where the flash routine's split has that fraction:
// from the defaults' 25 C the Procedure basis took a first step to 9600 C,
// where the Jacobian had no pivot for the flash's T, and the Equation and
// free-water roads crawled to the iteration limit. Each answer is checked
// against the same feed solved at the T and P found (no FEEDSPEC): the
// vapour fraction fixed, and every value alike. VFR 0 and 1 included.
TEST(FixedVapourFraction, StartsWhereTheFlashHasIt) {
    struct Case {
        const char* road;
        const char* basis;
        const char* spec;
        const char* fixed;  // the state variable the spec fixes besides VFR
        double vfr;
    };
    const Case cases[] = {
        {"Vapor-Liquid", "Procedure", "PV", "P=0.67461", 0.1},
        {"Vapor-Liquid", "Procedure", "PV", "P=0.67461", 0.701660825914},
        {"Vapor-Liquid", "Procedure", "PV", "P=0.67461", 0.95},
        {"Vapor-Liquid", "Equation", "TV", "T=286.05", 0.70166},
        {"Vapor-Liquid-FreeWater", "Procedure", "TV", "T=286.05", 0.70166},
        // VFR = 0 and 1 are states too, with a trace of about 5e-4 of the
        // phase going: the start searched for the split's VF at 0 or 1 itself,
        // found none, and from the defaults the Procedure basis had no pivot
        // for T.
        {"Vapor-Liquid", "Procedure", "PV", "P=0.67461", 0.0},
        {"Vapor-Liquid", "Procedure", "PV", "P=0.67461", 1.0},
        {"Vapor-Liquid", "Procedure", "TV", "T=286.05", 1.0},
        {"Vapor-Liquid", "Equation", "PV", "P=0.67461", 1.0},
    };
    const std::vector<std::string> feed = {"--components", "H3X,C4,WATER,C10,C11", "--set", "GLOBALPROPMODE=Rigorous",
                                           "--fix", "FR=10", "--fix", "FCR(H3X)=1.5671569782180192",
                                           "--fix", "FCR(C4)=2.3028329790059527", "--fix", "FCR(WATER)=2.879087624446961",
                                           "--fix", "FCR(C10)=0.8191870044608798", "--fix", "FCR(C11)=2.4317354138681884"};
    for (const Case& c : cases) {
        const std::string what = std::string(c.road) + " " + c.basis + " FEEDSPEC=" + c.spec + " " + c.fixed +
                                 " VFR=" + Exact(c.vfr);
        std::vector<std::string> args = {"ORVALEN", "--set", std::string("VALIDPHASES=") + c.road,
                                         "--set", std::string("FLASHBASIS=") + c.basis};
        args.insert(args.end(), feed.begin(), feed.end());
        std::vector<std::string> atFraction = args;
        atFraction.insert(atFraction.end(), {"--set", std::string("FEEDSPEC=") + c.spec, "--fix", c.fixed, "--fix",
                                             "VFR=" + Exact(c.vfr)});
        const Solved v = Solve(atFraction);
        EXPECT_EQ(v.outcome.status, 0) << what << "\n" << v.outcome.err;
        if (v.outcome.status != 0) continue;
        // The spec's own state variable as fixed, the other as solved.
        const std::string open = c.spec[0] == 'P' ? "T" : "P";
        args.insert(args.end(), {"--fix", c.fixed, "--fix", open + "=" + Exact(v[open])});
        const Solved twin = Solve(args);
        ASSERT_EQ(twin.outcome.status, 0) << what << "\n" << twin.outcome.err;
        EXPECT_NEAR(twin["VFR"], c.vfr, 1e-9) << what;
        for (const auto& [name, value] : twin.values) {
            const auto it = v.values.find(name);
            if (it == v.values.end()) continue;
            EXPECT_NEAR(it->second, value, 1e-7 * std::max(1.0, std::fabs(value))) << what << ": " << name;
        }
    }
}

// Reports kept out of Newton's system win solves and lost this one: a vapour
// of 20 components at its bubble point (VFMR = 0) on the Procedure basis,
// its heavy components' K-values at 1e-16 to 0 held at their bound 1e-14.
// With them out, Newton stopped after 8 iterations (23.3 at Proc_MW_vap)
// from either start; the path before, with them in, converges to the split
// the reference gives there. That path is the rule's fallback.
TEST(FixedVapourFraction, AStateTheReportsKeptOutLoseConvergesOnThePathBefore) {
    const std::vector<std::pair<const char*, const char*>> feed = {
        {"C2", "0.04422518039947813"},  {"C6", "0.055607545770181385"}, {"C15", "0.035787670178268984"},
        {"C16", "0.10957631737502077"}, {"C19", "0.021706684071130505"}, {"C20", "0.09730699325101529"},
        {"C24", "0.014624542924218546"}, {"C26", "0.012621041547061177"}, {"C29", "0.003058326005358168"},
        {"C31", "0.007487393728997152"}, {"C32", "0.0030063299329617316"}, {"C36", "0.0566439219476941"},
        {"C38", "0.11439509217543574"}, {"C42", "0.006935355003722779"}, {"C45", "0.00940080357129264"},
        {"C46", "0.04628389647012543"}, {"C49", "0.10340451215135676"}, {"C56", "0.18768484370760383"},
        {"C57", "0.05430339919286971"}, {"C60", "0.01594015059620735"}};
    std::string names;
    std::vector<std::string> args = {"ORVALEN", "--set", "VALIDPHASES=Vapor-Liquid", "--set", "COMPBASIS=Mole-Frac",
                                     "--set", "FLASHBASIS=Procedure", "--set", "FEEDSPEC=PVm", "--fix", "FR=10",
                                     "--fix", "VFMR=0.0", "--fix", "P=0.05398"};
    for (const auto& [name, z] : feed) {
        names += (names.empty() ? "" : ",") + std::string(name);
        args.insert(args.end(), {"--fix", "ZR(" + std::string(name) + ")=" + z});
    }
    args.insert(args.end(), {"--components", names});
    for (const char* start : {"", "split", "defaults"}) {
        std::vector<std::string> from = args;
        if (*start) from.insert(from.end(), {"--start", start});
        const Solved s = Solve(from);
        ASSERT_SOLVED(s);
        EXPECT_NEAR(s["T"], 59.8790281412, 1e-8) << start;
        EXPECT_NEAR(s["VF"], 4.99874953125e-4, 1e-13) << start;
        EXPECT_TRUE(testing_helpers::Has(s.outcome.err, "held at their lower bound 1e-14")) << s.outcome.err;
    }
    // The answer names the fallback that found it.
    args.insert(args.begin(), "solve");
    args.insert(args.end(), {"--library", ORVALEN_LIBRARY_PATH, "--json"});
    const testing_helpers::Outcome json = testing_helpers::Cli(args);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["run"], "as it is, with the reports in Newton's system");
}

// An absent free water is pure water: the stream of C28 and C29 with a
// trace of water at -242 C, where the free water's distribution KLW is
// 1.9e20, holds it at LF2 = 2.5e-7 with X2(WATER) = 4e-24, as PROPS_LWE
// does. From the defaults the bounded steps stall with liquid 1's water held
// at 1.7e-21 and hand over; the steps without bounds met every row at
// X1(WATER) = -1.6e-17 (within the bound tolerance) and X2(WATER) =
// KLW X1(WATER) = -2998, L2FACTOR = 2999, which the row carried into the
// tolerance of X2(WATER) a 1.9e20-fold: a converged answer. Now that is no
// answer: within the iteration limit the solve fails, and given more it
// reaches the free water of PROPS_LWE, so the failure says that a higher
// limit may reach an answer (its second run's first try, which answers at
// 72, is stopped at 50 while still reducing the residuals). No warning
// calls a value within the bound tolerance that lies further out.
TEST(AbsentFreeWater, IsPureWaterOrNoAnswer) {
    for (const char* water : {"1e-30", "1e-250"}) {
        const std::vector<std::string> args = {"ORVALEN", "--components", "C28,C29,WATER", "--set",
                                               "VALIDPHASES=Liquid-FreeWater", "--set", "COMPBASIS=Mole-Frac",
                                               "--fix", "FR=10", "--fix", "T=-242.3669", "--fix", "P=10.0783",
                                               "--fix", "ZR(C28)=0.5", "--fix", "ZR(C29)=0.5",
                                               "--fix", std::string("ZR(WATER)=") + water};
        const Solved limited = Solve(args);
        testing_helpers::ExpectEachWithinTheBoundTolerance(limited.outcome.err);
        // Within the default limit it fails; the failure names the answer
        // the steps without the bounds reach past them, not only a residual.
        if (limited.outcome.status == 0) {
            EXPECT_GE(limited["X2(WATER)"], 0.0) << water;
        } else {
            const std::string& err = limited.outcome.err;
            const std::size_t solved = err.find("without the bounds the equations are solved at");
            ASSERT_NE(solved, std::string::npos) << err;
            const std::string value = "X2(WATER) = ";
            const std::size_t named = err.find(value + "-", solved);
            ASSERT_NE(named, std::string::npos) << err;
            EXPECT_LT(std::stod(err.substr(named + value.size())), -1.0) << err;
            EXPECT_TRUE(testing_helpers::Has(err, "a higher --max-iterations may reach an answer")) << err;
        }
        std::vector<std::string> longer = args;
        longer.insert(longer.end(), {"--max-iterations", "200"});
        const Solved s = Solve(longer);
        ASSERT_SOLVED(s);
        testing_helpers::ExpectEachWithinTheBoundTolerance(s.outcome.err);
        const Solved alone = Solve({"PROPS_LWE", "--components", "C28,C29,WATER", "--fix", "T=-242.3669",
                                    "--fix", "P=10.0783", "--fix", "Z(C28)=0.5", "--fix", "Z(C29)=0.5",
                                    "--fix", std::string("Z(WATER)=") + water});
        ASSERT_SOLVED(alone);
        for (const char* name : {"X2(WATER)", "X1(WATER)", "LF2", "LF1", "X1(C28)"})
            EXPECT_NEAR(s[name], alone[name], 1e-8 * std::fabs(alone[name])) << water << " " << name;
        EXPECT_NEAR(s["LF2"], 2.5e-7, 1e-12) << water;
    }
}

// Below about -165 C at 1 bar water's K-value to the free water, K2W, lies
// below its floor 1e-14 (1.2e-15 at -170 C, 4.7e-36 at -220 C and 10 bar,
// 6e-87 at -250 C). It is held at its floor in the answer, named with what
// its equation gives, and the split stands: the water is the free water,
// liquid 1 the rest. Held at its floor through the steps instead, K2W drew
// the free water into liquid 1 at -220 and -250 C (LF2 = 2.5e-7), every
// row met to the tolerance; held nowhere, the bound rule refused every such
// state. The two -170 C states are the build before's splits to 1e-6.
TEST(ColdFreeWater, AWaterKValueBelowItsFloorIsHeldThereAndTheSplitStands) {
    const struct Case {
        std::vector<std::string> args;
        double T, P, water;
        const char* k2w;  // the name of K2W in the answer
    } cases[] = {
        {{"ORVALEN", "--components", "WATER", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater"}, -170.0, 1.0, 1.0,
         "PFLASH2W(1).K2W"},
        {{"PROPS_FLASH2W", "--components", "WATER,A", "--fix", "Z(WATER)=0.5", "--fix", "Z(A)=0.5"}, -170.0, 1.0, 0.5,
         "K2W"},
        {{"ORVALEN", "--components", "WATER,C5", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater", "--fix",
          "FCR(WATER)=5", "--fix", "FCR(C5)=5"},
         -150.0, 300.0, 0.5, "PFLASH2W(1).K2W"},
        {{"ORVALEN", "--components", "WATER,C5", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater", "--fix",
          "FCR(WATER)=5", "--fix", "FCR(C5)=5"},
         -205.0, 0.01, 0.5, "PFLASH2W(1).K2W"},
        {{"ORVALEN", "--components", "WATER,C5", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater", "--fix",
          "FCR(WATER)=5", "--fix", "FCR(C5)=5"},
         -220.0, 10.0, 0.5, "PFLASH2W(1).K2W"},
        {{"PROPS_FLASH2W", "--components", "WATER,C5", "--fix", "Z(WATER)=0.5", "--fix", "Z(C5)=0.5"}, -250.0, 1e-5,
         0.5, "K2W"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--fix", "T=" + Exact(c.T), "--fix", "P=" + Exact(c.P)});
        SCOPED_TRACE(args[0] + " " + args[2] + " at " + Exact(c.T) + " C, " + Exact(c.P) + " bar");
        const Solved s = Solve(args);
        ASSERT_SOLVED(s);
        testing_helpers::ExpectEachWithinTheBoundTolerance(s.outcome.err);
        EXPECT_EQ(s[c.k2w], 1e-14);
        const std::string held = std::string(c.k2w) + " is held at its lower bound 1e-14, where its equation ";
        const std::size_t at = s.outcome.err.find(held);
        ASSERT_NE(at, std::string::npos) << s.outcome.err;
        const std::size_t gives = s.outcome.err.find(" gives ", at);
        ASSERT_NE(gives, std::string::npos) << s.outcome.err;
        EXPECT_NEAR(std::stod(s.outcome.err.substr(gives + 7)), reference::FreeWaterK(c.T, c.P),
                    1e-5 * reference::FreeWaterK(c.T, c.P));
        // All the water is free water but the smoothing's trace of each
        // absent phase, and what liquid 1 dissolves (below 4e-5 of it).
        EXPECT_NEAR(s["LF2"], c.water, 4e-5) << s.outcome.out;
        EXPECT_LT(s["VF"], 3e-7);
    }
    // The build before's splits of the two -170 C states.
    const Solved pure = Solve({"ORVALEN", "--components", "WATER", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater",
                               "--fix", "T=-170", "--fix", "P=1"});
    ASSERT_SOLVED(pure);
    EXPECT_NEAR(pure["LF2"], 0.999999499999, 1e-6);
    const Solved twoLiquids = Solve({"PROPS_FLASH2W", "--components", "WATER,A", "--fix", "T=-170", "--fix", "P=1",
                                     "--fix", "Z(WATER)=0.5", "--fix", "Z(A)=0.5"});
    ASSERT_SOLVED(twoLiquids);
    EXPECT_NEAR(twoLiquids["LF1"], 0.500001726, 1e-6);
    EXPECT_NEAR(twoLiquids["LF2"], 0.499998024, 1e-6);
}

// A value held at its bound in the answer is told with what its own
// equation gives past the bound, in both modes: water's K-values at
// -210 C and 1 bar lie below their floor 1e-14 (K1 2.8e-19, K2W 1e-28).
// In Local mode liquid 1's K-value of water, K1W, is K1(WATER) held at its
// floor, and was told "where its equation 'Loc_K1W' gives 1e-14", the
// floor itself; it follows K1(WATER) and is told once, as that one.
TEST(ColdFreeWater, AHeldValueIsToldWithWhatItsEquationGivesPastItsBound) {
    const double T = -210.0, P = 1.0;
    const std::regex held("(\\S+) is held at its (lower|upper) bound ([-+0-9.e]+), where its equation '[^']+'"
                          "(?: of \\S+)? gives ([-+0-9.e]+)");
    for (const char* mode : {"Local", "Rigorous"}) {
        SCOPED_TRACE(mode);
        const Solved s = Solve({"ORVALEN", "--components", "WATER", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater",
                                "--set", std::string("GLOBALPROPMODE=") + mode, "--fix", "T=" + Exact(T), "--fix",
                                "P=" + Exact(P)});
        ASSERT_SOLVED(s);
        std::map<std::string, double> gives;
        const std::string& err = s.outcome.err;
        for (auto m = std::sregex_iterator(err.begin(), err.end(), held); m != std::sregex_iterator(); ++m) {
            const double bound = std::stod((*m)[3]), value = std::stod((*m)[4]);
            EXPECT_TRUE((*m)[2] == "lower" ? value < bound : value > bound) << m->str();
            EXPECT_TRUE(gives.emplace((*m)[1], value).second) << "told twice: " << (*m)[1];
        }
        ASSERT_TRUE(gives.count("PFLASH2W(1).K1(WATER)")) << err;
        EXPECT_NEAR(gives["PFLASH2W(1).K1(WATER)"], reference::LiquidWaterK(T, P), 1e-5 * reference::LiquidWaterK(T, P));
        EXPECT_NEAR(gives["PFLASH2W(1).K2W"], reference::FreeWaterK(T, P), 1e-5 * reference::FreeWaterK(T, P));
        // Told as K1(WATER) in Local mode; its own routine's row in Rigorous.
        EXPECT_EQ(gives.count("PFLASH2W(1).K1W"), std::string(mode) == "Local" ? 0u : 1u) << err;
    }
}

// At -252.7 C water's ratio between the free water and liquid 1, KLW, is
// 9e30, past its ceiling 1e30, and a water trace of 9.3e-113 leaves the
// free water absent. KLW is held at its ceiling in the answer, named with
// what its equation gives, and the split stands: the absent free water at
// the smoothing's floor, each phase's water in the routine's ratio. Its own
// row, 8e30 off at the ceiling, was judged among the rows the answer must
// meet, and both starts failed.
TEST(ColdFreeWater, AWaterRatioAboveItsCeilingIsHeldThereAndTheSplitStands) {
    const double T = -252.6906, P = 0.70405, water = 9.275081708437267e-113;
    const double klw = 1.0 / reference::WaterInLiquid1(T, P);
    ASSERT_GT(klw, 1e30);
    for (const char* start : {"split", "defaults"}) {
        SCOPED_TRACE(start);
        const Solved s = Solve({"PROPS_LWE", "--components", "WATER,C6,A,C12", "--fix", "T=" + Exact(T), "--fix",
                                "P=" + Exact(P), "--fix", "Z(WATER)=" + Exact(water), "--fix",
                                "Z(C6)=0.8278837917837715", "--fix", "Z(A)=0.17211620821622847", "--fix", "Z(C12)=0.0",
                                "--set", "FLASHBASIS=Procedure", "--start", start});
        ASSERT_SOLVED(s);
        testing_helpers::ExpectEachWithinTheBoundTolerance(s.outcome.err);
        EXPECT_EQ(s["KLW"], 1e30);
        const std::string held = "KLW is held at its upper bound 1e+30, where its equation ";
        const std::size_t at = s.outcome.err.find(held);
        ASSERT_NE(at, std::string::npos) << s.outcome.err;
        const std::size_t gives = s.outcome.err.find(" gives ", at);
        ASSERT_NE(gives, std::string::npos) << s.outcome.err;
        EXPECT_NEAR(std::stod(s.outcome.err.substr(gives + 7)), klw, 1e-5 * klw);
        EXPECT_NEAR(s["X2(WATER)"] / s["X1(WATER)"], klw, 1e-8 * klw);
        EXPECT_NEAR(s["LF2"], 2.5e-7, 1e-12);
        EXPECT_NEAR(s["LF1"] * s["X1(WATER)"] + s["LF2"] * s["X2(WATER)"], water, 1e-9 * water);
    }
}

// An answer whose row the tolerance alone met is no answer. From the
// model's defaults the free-water flash at -189.5 C and 7.3e-4 bar met
// every residual with all of the water dissolved in liquid 1 and the free
// water absent (LF2 3.8e-7), its K-value K2W at 1e-10 beside its
// routine's 2.5e-17: its row, "met only to the tolerance", held none of
// its digits, and the solve said converged. It now fails naming that row;
// from the split, the water is the free water, as the data put it.
TEST(ColdFreeWater, AnAnswerWhoseRowTheToleranceAloneMetIsNoAnswer) {
    const std::vector<std::string> args{
        "PROPS_FLASH2W", "--components", "WATER,C6,A", "--set", "PROPMODE=Rigorous", "--set",
        "FLASHBASIS=SmoothEquation", "--fix", "T=-189.5276", "--fix", "P=0.000728722", "--fix",
        "Z(WATER)=0.43550581740866934", "--fix", "Z(C6)=0.10261717554612343", "--fix", "Z(A)=0.46187700704520723"};
    std::vector<std::string> fromDefaults = args;
    fromDefaults.insert(fromDefaults.end(), {"--start", "defaults"});
    const Solved defaults = Solve(fromDefaults);
    EXPECT_NE(defaults.outcome.status, 0) << defaults.outcome.out;
    EXPECT_NE(defaults.outcome.err.find("but equation 'Rig_kvalues2[2]' holds none of its digits: residual "),
              std::string::npos)
        << defaults.outcome.err;
    const Solved split = Solve(args);
    ASSERT_SOLVED(split);
    EXPECT_NEAR(split["LF2"], 0.43550581740866934, 4e-5);
    EXPECT_GT(split["X2(WATER)"], 1.0 - 1e-6);
}

// Below the temperature type's lower bound (-246 C) a stream takes a fixed T
// with a warning and solves there. On ProcedurePH its flash is given H and
// finds T: that search stopped at the bound, so the vapour, the liquids and
// their enthalpies were the bound's beside the T fixed (Y(C12) 1.1e-237
// where the data give 4.9e-254 at -249 C, HV 1 % off its closed form). On
// ProcedurePH every printed value is the one Procedure prints from T itself,
// the vapour holds each component at its Raoult K-value over the liquid it
// meets, HV is the vapour's enthalpy at T, and the K-values below their
// floor are still held there and named.
TEST(BelowTheTemperaturesBound, TheEnthalpyBasisPrintsTheStateOfTheFixedT) {
    const struct Case {
        std::vector<std::string> names;
        std::vector<std::string> args;
        double T, P;
        bool freeWater;    // the vapour against the free water, else against liquid 1
        const char* held;  // the warning naming the K-values held at their floor
    } cases[] = {
        {{"WATER", "OEYFX9", "C7", "C12"},
         {"--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "GLOBALPROPMODE=Local", "--fix", "FR=10", "--fix",
          "FCR(WATER)=4.934483575264951e-11", "--fix", "FCR(OEYFX9)=0.0", "--fix", "FCR(C7)=9.999999999950655",
          "--fix", "FCR(C12)=7.785379759526129e-117"},
         -249.166, 0.879524, false, "4 values of PFLASH3(1).K1 are held at their lower bound 1e-14"},
        {{"WATER"}, {"--set", "VALIDPHASES=Vapor-Liquid-FreeWater"}, -250.496, 0.00221618, true,
         "PFLASH2W(1).K2W is held at its lower bound 1e-14"},
    };
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& n : c.names) list += (list.empty() ? "" : ",") + n;
        const auto solveOn = [&](const char* basis) {
            std::vector<std::string> args = {"ORVALEN", "--components", list, "--set", std::string("FLASHBASIS=") + basis,
                                             "--fix", "T=" + Exact(c.T), "--fix", "P=" + Exact(c.P)};
            args.insert(args.end(), c.args.begin(), c.args.end());
            return Solve(args);
        };
        SCOPED_TRACE(list + " at " + Exact(c.T) + " C");
        const Solved fromT = solveOn("Procedure"), fromH = solveOn("ProcedurePH");
        ASSERT_SOLVED(fromT);
        ASSERT_SOLVED(fromH);
        EXPECT_NE(fromH.outcome.err.find(c.held), std::string::npos) << fromH.outcome.err;
        for (const auto& [name, value] : fromT.values)
            EXPECT_NEAR(fromH[name], value, 1e-9 * std::fabs(value)) << name;
        const std::vector<cf::Component> data = cf::ComponentsNamed(c.names);
        std::vector<double> y;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::string& n = c.names[i];
            y.push_back(fromH["Y(" + n + ")"]);
            const double k = c.freeWater ? reference::FreeWaterK(c.T, c.P)
                                         : reference::SaturationPressure(data[i], c.T) / c.P;
            const double x = fromH[(c.freeWater ? "X2(" : "X1(") + n + ")"];
            EXPECT_NEAR(y.back(), k * x, 1e-9 * k * x) << n;
        }
        const double hv = cf::VapourEnthalpy<double>(c.T, y, data);
        EXPECT_NEAR(fromH[c.freeWater ? "PFLASH2W(1).HV" : "PFLASH3(1).HV"], hv, 1e-9 * std::fabs(hv));
    }
}

// A component absent from the feed is 0 in every phase, not the rounding a
// step leaves there: the build before printed X(C3) = 3.2e-26 beside Y(C3)
// held at 0 (the stream at a fixed vapour fraction) and X1(WATER) =
// -2.5e-175 (the liquid with free water given its enthalpy). Its balance
// and equilibrium rows are homogeneous in its fractions (z = 0, y = K x),
// and the coupled rows' rounding left the stream with free water and no
// water at X1(WATER) = -2.7e-40 (the sensor's copy -4.7e-38), and the
// two-liquid road at 45 components with two absent at X1(JRNV) = 2.7e-48
// and X1(C28) = -4.4e-47 beside Y(JRNV) at 0. The three-phase flash at
// 23 components left X1(C47) at 1.3e-42 beside the absent fractions at 0 of
// the second liquid, taken to hold rows that do not move by them, so that
// no row was left to polish.
TEST(AbsentComponent, IsZeroInEveryPhase) {
    struct Case {
        std::vector<std::string> args;
        std::vector<const char*> absent;
        std::vector<const char*> phases;
    };
    const std::string manyComponents =
        "C45,YFTF,T858F,IY,C57,C16,UXWLT,MA6H9K,MS,G4U4Q,WATER,S5VVE,C1,QHNB,Y7,C7,C,RW6M,CJO,C51,C26,JRNV,Z1N,C22,"
        "C44,C13,C3,H1O,C35,C2,C37,C50,C28,C38,L2,POL,C32,C46,CVZJY,C30,C53,P4VZZ,C5,C39,DOO";
    const double manyFlows[] = {
        0.39630015442489014, 0.4391739830917391, 3.955587920798172e-08, 0.18552827163050736, 0.17036224515852005,
        0.04636421513822392, 0.054906915256883564, 0.3504772642072418, 0.3270098988947598, 0.4071818041701777,
        0.25436814841240446, 0.03333292813862559, 0.2714370767597907, 0.3019758543880057, 0.35589372202436287,
        0.22282338014408504, 0.19956204646758288, 0.045852419796029775, 0.4460023750794878, 0.10832912583783652,
        0.37329128844168846, 0.0, 4.9984785659486236e-09, 0.04899668907874414, 0.35003163901809375,
        0.3139127250090185, 0.21315435384418116, 4.671767434004172e-10, 0.3831482738665945,
        2.7919992108022207e-09, 0.24530166852181814, 0.0965182831928535, 0.0, 0.4560656927575924,
        1.2991539203175517e-08, 0.18516001074847016, 0.06573349323502109, 0.30810655629290296,
        0.3469450729529082, 0.40008138198119164, 0.37020951722240325, 0.22849046888038807, 0.45147026775059573,
        0.38036663008778726, 0.1661340972915159};
    std::vector<std::string> twoLiquids{"ORVALEN",          "--components", manyComponents,
                                        "--set",            "VALIDPHASES=Vapor-Liquid-Liquid",
                                        "--set",            "FLASHBASIS=SmoothEquation",
                                        "--set",            "FEEDSPEC=PV",
                                        "--fix",            "P=23.88903",
                                        "--fix",            "VFR=0.520384600577",
                                        "--fix",            "FR=10"};
    std::istringstream names(manyComponents);
    std::size_t i = 0;
    for (std::string name; std::getline(names, name, ',');)
        twoLiquids.insert(twoLiquids.end(), {"--fix", "FCR(" + name + ")=" + Exact(manyFlows[i++])});
    std::vector<Case> cases{
        {{"ORVALEN", "--components", "A,C4,C3,C1,C10,C2,C12,C11", "--set", "VALIDPHASES=Vapor-Liquid", "--set",
          "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=Equation", "--set", "FEEDSPEC=PV", "--fix", "P=2.37768", "--fix",
          "VFR=0.472735487337", "--fix", "FR=10", "--fix", "FCR(A)=1.0157525540780994", "--fix",
          "FCR(C4)=2.399373175685626", "--fix", "FCR(C3)=0.0", "--fix", "FCR(C1)=3.8252714664893106e-10", "--fix",
          "FCR(C10)=2.5705334487356013", "--fix", "FCR(C2)=2.2026956464495835", "--fix", "FCR(C12)=0.6762189130973417",
          "--fix", "FCR(C11)=1.1354262615712218"},
         {"C3"},
         {"X", "Y", "PFLASH2(1).X", "PFLASH2(1).Y"}},
        {{"PROPS_LWE", "--components", "A,WATER,YX2,C10,TIM,C5", "--set", "PROPMODE=Rigorous", "--set",
          "FLASHBASIS=ProcedurePH", "--fix", "P=1.38304", "--fix", "H=-0.032064816195", "--fix",
          "Z(A)=1.4855629459684226e-07", "--fix", "Z(WATER)=0.0", "--fix", "Z(YX2)=0.1635621062544827", "--fix",
          "Z(C10)=0.2488261543220103", "--fix", "Z(TIM)=0.3739373096989236", "--fix", "Z(C5)=0.2136742811682889"},
         {"WATER"},
         {"X1", "X2"}},
        {{"ORVALEN", "--components", "A,B0,B,GCEBCC,POL,WATER,S8YUR", "--set", "VALIDPHASES=Liquid-FreeWater", "--set",
          "FLASHBASIS=SmoothEquation", "--fix", "T=-4.3353", "--fix", "P=6.1174", "--fix", "FR=10", "--fix",
          "FCR(A)=0.0", "--fix", "FCR(B0)=1.1003628604304618", "--fix", "FCR(B)=3.643886274177966", "--fix",
          "FCR(GCEBCC)=3.199271143786489", "--fix", "FCR(POL)=4.2762491620669293e-07", "--fix", "FCR(WATER)=0.0",
          "--fix", "FCR(S8YUR)=2.056479293980166", "--set", "SENSORACTIVE=Yes", "--set",
          "SSENSOR(1).PROPERTYLIST=Specific Gravity (60/60 F),Thermal Conductivity,Vapor Pressure"},
         {"WATER", "A"},
         {"X1", "X2", "PLIQW(1).X1", "PLIQW(1).X2", "SSENSOR(1).X1", "SSENSOR(1).X2", "SSENSOR(1).PLIQW(1).X1",
          "SSENSOR(1).PLIQW(1).X2"}},
        // X2(C47), X1(C33) and X2(C33) at 0 named held by rows of
        // derivative 0 in them; X1(C47) = 1.3e-42 and Y(C47) = 3.1e-43.
        {{"PROPS_FLASH3", "--components",
          "C50,ENIF09,C24,C41,C10,A,C1,C47,LN,OG8,C33,C48,C25,PH2W29,SUTN,C46,C49,C54,UPKTJW,C20,C16,C28,T3S09K",
          "--set", "PROPMODE=Rigorous", "--set", "FLASHBASIS=Equation", "--fix", "T=2424.308", "--fix", "P=6.73579",
          "--fix", "Z(C50)=0.11260656425778047", "--fix", "Z(ENIF09)=0.04673525024677838", "--fix",
          "Z(C24)=0.08130448733273739", "--fix", "Z(C41)=0.06006843961233487", "--fix", "Z(C10)=0.06874065319938033",
          "--fix", "Z(A)=0.07665679482719157", "--fix", "Z(C1)=0.030263549866725786", "--fix", "Z(C47)=0.0", "--fix",
          "Z(LN)=0.09102600343392378", "--fix", "Z(OG8)=0.012988951428923543", "--fix", "Z(C33)=0.0", "--fix",
          "Z(C48)=4.38806201712273e-10", "--fix", "Z(C25)=0.05332595022901386", "--fix",
          "Z(PH2W29)=0.016304972472025628", "--fix", "Z(SUTN)=0.07231400826943217", "--fix",
          "Z(C46)=0.02320765578123388", "--fix", "Z(C49)=0.0", "--fix", "Z(C54)=8.224689753688897e-08", "--fix",
          "Z(UPKTJW)=0.08605349007772377", "--fix", "Z(C20)=0.0", "--fix", "Z(C16)=0.07048041628547022", "--fix",
          "Z(C28)=4.0768263402355944e-11", "--fix", "Z(T3S09K)=0.09792272995285232"},
         {"C47", "C33", "C49", "C20"},
         {"Y", "X1", "X2"}},
    };
    // The two-liquid road at 45 components takes about 2 s here, and tens
    // of seconds under the sanitizers.
#if !defined(__SANITIZE_ADDRESS__)
    cases.push_back({twoLiquids, {"JRNV", "C28"}, {"Y", "X1", "X2", "PFLASH3(1).Y", "PFLASH3(1).X1", "PFLASH3(1).X2"}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2].substr(0, 40));
        const Solved s = Solve(c.args);
        ASSERT_EQ(s.outcome.status, 0) << s.outcome.err;
        for (const char* absent : c.absent)
            for (const char* phase : c.phases)
                EXPECT_EQ(s[std::string(phase) + "(" + absent + ")"], 0.0) << phase << "(" << absent << ") " << s.outcome.err;
    }
}

// The three-phase flash (PROPS_FLASH3) or the stream on its two-liquid road
// (ORVALEN, 10 kmol/hr) of the feed z at T and P, on the basis and in the
// property mode given.
Solved SolveTwoLiquids(const std::string& type, const char* basis, const std::vector<std::string>& components,
                       const std::vector<double>& z, double T, double P, const char* mode) {
    const bool stream = type == "ORVALEN";
    std::string list;
    for (const std::string& c : components) list += (list.empty() ? "" : ",") + c;
    std::vector<std::string> args{type, "--components", list, "--set", std::string("FLASHBASIS=") + basis,
                                  "--fix", "T=" + Exact(T), "--fix", "P=" + Exact(P)};
    if (stream) args.insert(args.end(), {"--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set",
                                         std::string("GLOBALPROPMODE=") + mode, "--fix", "FR=10"});
    else args.insert(args.end(), {"--set", std::string("PROPMODE=") + mode});
    for (std::size_t i = 0; i < components.size(); ++i)
        args.insert(args.end(), {"--fix", (stream ? "FCR(" : "Z(") + components[i] + ")=" +
                                              Exact(stream ? 10.0 * z[i] : z[i])});
    return Solve(args);
}

// `Local` mode reaches the `Rigorous` answer at many components and high
// temperature, on the flash model alone and on the stream's two-liquid
// road: its start left the local fit, the liquids' locks and the K-values
// at their defaults (a lock of 1 put the equilibrium rows at 1e22), and
// from there Newton stalled at the second liquid's equilibrium (0.0046 for
// the stream, 0.14 for the flash) where `Rigorous` converged in 1
// iteration. The other way round at 2883 C (the flash on `Equation`):
// `Local` converged in 1 iteration, and `Rigorous`, from the same split,
// stalled at 0.0093 at the second liquid's equilibrium of C31, its first
// step having thrown that liquid's fraction of 3.7e-42 by 42 % of itself
// (rounding of a step of 1e-7). Each physical value agrees to 1e-8 of its
// size.
TEST(ThreePhaseFlashOfManyComponents, LocalModeReachesTheRigorousAnswer) {
    struct State {
        const char* type;  // the flash model, or the stream on the two-liquid road
        const char* basis;
        std::vector<std::string> components;
        std::vector<double> z;
        double T, P;
    };
    const State states[] = {
        {"ORVALEN", "Equation",
         {"WZKAUX", "C33", "C16", "C57", "FQIX21", "C32", "A", "GI10", "C13", "WO7T0", "C48", "C7", "KJ", "C35", "C25"},
         {0.019223212078492113, 0.0538543402958018, 0.00807569087898344, 0.023144445667855115, 0.13847711802719356,
          0.12668140868727864, 0.034011323018257456, 0.1131392282341295, 0.049817985835889006, 2.1165322127674555e-08,
          0.07303405710011347, 0.11302472976439475, 0.09087378364870815, 0.15664265559758088, 0.0},
         2619.8713, 13.29621},
        {"PROPS_FLASH3", "SmoothEquation",
         {"C53", "B", "C37", "WATER", "YT7T", "C20", "QE", "C56", "C21", "C26", "C10", "C22"},
         {0.14104746974736407, 0.1300137654497828, 0.05173175169345906, 0.05669363346044976, 0.1052628095965782,
          0.019933110851244808, 0.0, 0.11097764326950361, 0.13513498523183573, 0.007910247165832086,
          0.14028423803842724, 0.10101034549552275},
         857.3143, 0.00019528},
        {"PROPS_FLASH3", "Equation",
         {"C20", "A", "C37", "C17", "C56", "C12", "C31", "C25", "WATER", "C", "C42"},
         {0.1164533520212676, 0.17874510242248526, 0.1731672639314245, 0.16417251952131756, 0.0,
          0.07433175700824042, 0.022304563536560483, 0.10585695110480756, 0.10443818785717657,
          0.060530250574323104, 5.202239680349668e-08},
         2883.1137, 3.2031},
    };
    for (const State& s : states) {
        const bool stream = std::string(s.type) == "ORVALEN";
        SCOPED_TRACE(std::string(s.type) + " " + s.basis + ", " + std::to_string(s.components.size()) +
                     " components, T=" + Exact(s.T) + " P=" + Exact(s.P));
        const auto solve = [&](const char* mode) {
            return SolveTwoLiquids(s.type, s.basis, s.components, s.z, s.T, s.P, mode);
        };
        const Solved local = solve("Local"), rigorous = solve("Rigorous");
        ASSERT_SOLVED(rigorous);
        EXPECT_EQ(local.outcome.status, 0) << local.outcome.err;
        if (local.outcome.status != 0) continue;
        const std::string flash = stream ? "PFLASH3(1)." : "";
        for (const std::string& name : {flash + "VF", flash + "LF2"})
            EXPECT_NEAR(local[name], rigorous[name], kSameState * std::fabs(rigorous[name])) << name;
        // A component the feed does not hold is absent from every phase in
        // both modes (rounding may leave a trace of 1e-26); every other
        // fraction is the same to 1e-8 of its size.
        constexpr double kAbsent = 1e-20;
        for (const char* x : {"Y", "X1", "X2"})
            for (std::size_t i = 0; i < s.components.size(); ++i) {
                const std::string name = flash + x + "(" + s.components[i] + ")";
                if (s.z[i] == 0.0) {
                    EXPECT_LE(std::fabs(local[name]), kAbsent) << name;
                    EXPECT_LE(std::fabs(rigorous[name]), kAbsent) << name;
                } else {
                    EXPECT_NEAR(local[name], rigorous[name], kSameState * std::fabs(rigorous[name])) << name;
                }
            }
    }
}

// The values a solve's warnings name held at a bound, each with its bound
// ("lower bound 1e-14"), as often as named: told alone ("K(C45) is held at
// its lower bound 1e-14, where its equation ... gives 7.6e-15") or with the
// rest of its array ("15 values of PFLASH2(1).K are held at their lower
// bound 1e-14, where their equations 'E' of PFLASH2(1) give K(C45) =
// 7.6e-15, ... and K(C59) = 3.9e-20").
std::vector<std::pair<std::string, std::string>> HeldValues(const std::string& err) {
    std::vector<std::pair<std::string, std::string>> held;
    std::stringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        const std::string warning = "modelhost: warning: ";
        if (line.rfind(warning, 0) != 0) continue;
        line.erase(0, warning.size());
        if (const std::size_t at = line.find(" is held at its "); at != std::string::npos) {
            const std::size_t bound = at + 16;
            held.emplace_back(line.substr(0, at), line.substr(bound, line.find(", where ", bound) - bound));
            continue;
        }
        const std::size_t of = line.find(" values of "), are = line.find(" are held at their ");
        if (of == std::string::npos || are == std::string::npos) continue;
        const std::string array = line.substr(of + 11, are - of - 11);
        const std::string prefix = array.find('.') == std::string::npos ? "" : array.substr(0, array.rfind('.') + 1);
        const std::size_t bound = are + 19, where = line.find(", where ", bound);
        const std::string phrase = line.substr(bound, where - bound);
        // "K(C45) = 7.6e-15, K(C46) = 3.2e-15 and K(C59) = 3.9e-20"
        std::string told = line.substr(line.find(" give ", where) + 6);
        for (std::size_t from = 0; from < told.size();) {
            const std::size_t eq = told.find(" = ", from);
            if (eq == std::string::npos) break;
            held.emplace_back(prefix + told.substr(from, eq - from), phrase);
            const std::size_t comma = told.find(", ", eq), andAt = told.find(" and ", eq);
            const std::size_t next = std::min(comma == std::string::npos ? told.size() : comma + 2,
                                              andAt == std::string::npos ? told.size() : andAt + 5);
            from = next;
        }
    }
    return held;
}

// A heavy component's K-value far below 1 meets its equation at its own
// scale, not only to the absolute tolerance: each K equals the Y / X its
// phases give (K1 and X1 on the flashes with two liquids), or a warning names
// it held at its lower bound 1e-14 with the value its equation gives. Before,
// K(C43) was printed at 1.01e-12 for a Y / X of 2.5e-19, with nothing said,
// and K1(C48) missed its Y / X by 4e-4 of its size. Feeds of 13 to 29
// components on each flash with a vapour; every K-value held is named.
// Every K-value its bound holds is named once, by its own routine's row,
// liquid 2's too: an absent trace of liquid 2 at its bound 0 is an input of
// every K2 row, and named there it stood in for each of them (X2(C28) said
// 38 times, K2(C59) at 1e-14 for 1.5e-37 not at all). Liquid 2's own
// K-values of the heaviest lie beyond the upper bound 1e30 (K2(C59) 1.2e38).
TEST(KValuesAtTheirOwnScale, EachHeldValueIsNamedOnceByItsOwnRow) {
    const std::string components =
        "U17Y3I,R9,C6,GPOL3,C23,C40,C54,C17,AUZH4,L7G,C4,C11,C45,C58,C20,PTE5BB,C22,ADTF7D,C,SCCV,C28,C39,UF30Q,C27,C1,"
        "WY4MB,C38,C50,C35,C15,CX,WATER,PJ9,RD,C7,C53,C34,C59,MJ,C2";
    const std::vector<double> z = {
        0.007768529028016632, 0.04149026323123182, 0.04769583699825354, 0.04857850591586694, 0.03734279618306797,
        0.02108589672305083, 0.018064001947044446, 0.0, 0.01181707268907132, 0.02283431505950694,
        0.049000299377181186, 0.02048908451386539, 0.04090378681174013, 0.037578855815742156, 0.008159469124476237,
        0.010345570881041663, 0.016841657093716985, 0.003948736816387237, 0.0032323811767950295, 0.03405757121966527,
        0.0, 0.036475766463999235, 0.04662822245516946, 0.04329428820041269, 3.432144136026453e-09,
        9.42574036398005e-12, 0.0, 0.04087143691218911, 0.03501319568708715, 0.02777063420830447,
        0.035391024677897474, 0.03416716058595382, 0.03470457778359299, 0.006100641326325179, 0.044462760939700245,
        0.028852713506613538, 0.04651067177465954, 0.03858095945150576, 0.0199413118224974, 1.5680015896673926e-10};
    std::vector<std::string> args = {"PROPS_FLASH3", "--components", components, "--set", "PROPMODE=Rigorous",
                                      "--set", "FLASHBASIS=Equation", "--fix", "T=52.1269", "--fix", "P=0.24439"};
    std::vector<std::string> names;
    std::stringstream list(components);
    for (std::string n; std::getline(list, n, ',');) names.push_back(n);
    for (std::size_t i = 0; i < names.size(); ++i) args.insert(args.end(), {"--fix", "Z(" + names[i] + ")=" + Exact(z[i])});
    const Solved s = Solve(args);
    ASSERT_EQ(s.outcome.status, 0) << s.outcome.err;
    std::map<std::string, int> said;
    for (const auto& [name, bound] : HeldValues(s.outcome.err)) ++said[name];
    for (const auto& [name, times] : said) EXPECT_EQ(times, 1) << name;
    int heldK2 = 0;
    for (const std::string& n : names) {
        const std::string k = "K2(" + n + ")";
        if (s[k] > 1e-14 && s[k] < 1e30) continue;
        ++heldK2;
        EXPECT_EQ(said.count(k), 1u) << k << " sits at its bound unnamed\n" << s.outcome.err;
    }
    EXPECT_GT(heldK2, 0);
}

TEST(KValuesAtTheirOwnScale, EachMeetsItsPhasesOrIsNamedAtItsBound) {
    struct Case {
        const char* type;
        const char* mode;
        const char* basis;
        double T, P;
        const char* components;
        std::vector<double> z;
    };
    const Case cases[] = {
        {"PROPS_FLASH2W", "Local", "SmoothEquation", 101.353, 13.6553,
         "C17,C48,C23,C51,C45,C54,C58,C42,C34,C2,C30,C16,C52,C4,C11,C8,C24,C31,C53,C25,C35,C7,C37,C41,C1,C14,C27,C18,C6",
         {0.06199702455521017, 0.051806557972248445, 0.010798315326400307, 0.05393243980087189, 0.009388563865347208,
          0.04177488123005652, 0.008572068647045517, 0.00012008155324174443, 0.05895648411425062, 0.014171155208833594,
          0.014578773190336146, 0.0664674995708526, 0.05902434531774067, 0.01957347103020312, 0.06505055443515267,
          0.03648215145600549, 0.04585986248769376, 0.01385473314051728, 0.06366345489384366, 0.04672664554103159,
          0.06539467895892716, 0.060467730219845646, 0.02021511016147803, 0.02443696660777899, 0.011228061018797059,
          0.009857729565116359, 0.004407146621694176, 0.020389001947448977, 0.04080451156203038}},
        {"PROPS_FLASH3", "Local", "Equation", 330.102, 14.9241,
         "C18,C53,C6,C51,C5,C43,C2,C22,C47,C28,C55,C26,C45,C32,C4,C8,C44",
         {0.03376344498557267, 0.0994485708898557, 0.14665311666218986, 0.10972180336969745, 0.02073343098390263,
          0.04504617628441363, 0.14137878422579622, 0.023059582045256103, 0.09403897397534265, 0.06374939235142887,
          0.024822953512337785, 0.09585520390964727, 0.006709022243181321, 0.016665905866474186, 0.058399595315726624,
          0.01108916520623747, 0.008864878172939598}},
        // Fifteen heavy components held at once: the build before named only
        // the first 8 of them, C59's 1e-14 for 1e-21 said nowhere.
        {"PROPS_FLASH2", "Local", "Equation", 300.0, 1.0,
         "C1,C2,C3,C4,C5,C45,C46,C47,C48,C49,C50,C51,C52,C53,C54,C55,C56,C57,C58,C59",
         std::vector<double>(20, 0.05)},
        {"PROPS_FLASH2", "Local", "Equation", 172.214, 1.54664, "C6,C43,C32,C53,C14,C9,C45,C40,C25,C23,C16,C19,C22",
         {0.1259852600097288, 0.09549355215912224, 0.10777558667336196, 0.05119599961371022, 0.09784897379610011,
          0.04851169375973785, 0.04006343346770937, 0.08547685532180115, 0.13014270738970743, 0.049040541351774006,
          0.0049214848237179865, 0.13445131844554484, 0.029092593187984045}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.mode + " " + c.basis);
        std::vector<std::string> args = {c.type, "--components", c.components, "--set", std::string("PROPMODE=") + c.mode,
                                         "--set", std::string("FLASHBASIS=") + c.basis, "--fix", "T=" + Exact(c.T),
                                         "--fix", "P=" + Exact(c.P)};
        std::vector<std::string> names;
        std::stringstream list(c.components);
        for (std::string n; std::getline(list, n, ',');) names.push_back(n);
        for (std::size_t i = 0; i < names.size(); ++i) args.insert(args.end(), {"--fix", "Z(" + names[i] + ")=" + Exact(c.z[i])});
        const Solved s = Solve(args);
        ASSERT_EQ(s.outcome.status, 0) << s.outcome.err;
        const bool twoLiquids = std::string(c.type) == "PROPS_FLASH3" || std::string(c.type) == "PROPS_FLASH2W";
        int held = 0;
        for (const std::string& n : names) {
            const std::string k = (twoLiquids ? "K1(" : "K(") + n + ")", x = (twoLiquids ? "X1(" : "X(") + n + ")";
            const double phases = s["Y(" + n + ")"] / s[x];
            const auto named = HeldValues(s.outcome.err);
            if (std::find(named.begin(), named.end(), std::pair<std::string, std::string>(k, "lower bound 1e-14")) !=
                named.end()) {
                ++held;
                EXPECT_EQ(s[k], 1e-14) << k;
                EXPECT_LT(phases, 1e-14) << k;
                continue;
            }
            EXPECT_NEAR(s[k], phases, 1e-9 * phases) << k;
        }
        // The free-water flash without WATER is solved without the bounds
        // (its empty free water's factor at 1 + 7.5e-7): its K-values of
        // 1e-27 were taken there as within the bound tolerance of 1e-14, and
        // are held at it now, as on every other flash.
        EXPECT_GT(held, 0) << s.outcome.err;
    }
}

// The values one bound holds in one flash are told in one line, each still
// named with what its equation gives: fifteen heavy K-values at 1e-14 were
// fifteen warnings, on the flash alone as in the stream with its sensor.
TEST(KValuesAtTheirOwnScale, TheValuesOneBoundHoldsInOneFlashAreToldInOneLine) {
    const std::string components = "C1,C2,C3,C4,C5,C45,C46,C47,C48,C49,C50,C51,C52,C53,C54,C55,C56,C57,C58,C59";
    std::vector<std::string> flash = {"PROPS_FLASH2", "--components", components, "--set", "PROPMODE=Local", "--set",
                                      "FLASHBASIS=Equation", "--fix", "T=300", "--fix", "P=1"};
    std::stringstream list(components);
    for (std::string n; std::getline(list, n, ',');) flash.insert(flash.end(), {"--fix", "Z(" + n + ")=0.05"});
    const struct {
        std::vector<std::string> args;
        std::string array;
    } cases[] = {
        {flash, "K"},
        {{"ORVALEN", "--components", components, "--set", "SENSORACTIVE=Yes", "--set", "PFLASH2(1).PROPMODE=Local",
          "--set", "PFLASH2(1).FLASHBASIS=Equation", "--fix", "T=300", "--fix", "P=1"},
         "PFLASH2(1).K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Solved s = Solve(c.args);
        ASSERT_EQ(s.outcome.status, 0) << s.outcome.err;
        std::size_t lines = 0;
        std::stringstream err(s.outcome.err);
        for (std::string line; std::getline(err, line);) lines += line.find(" held at ") != std::string::npos;
        EXPECT_EQ(lines, 1u) << s.outcome.err;
        std::vector<std::pair<std::string, std::string>> expected;
        for (int i = 45; i <= 59; ++i)
            expected.emplace_back(c.array + "(C" + std::to_string(i) + ")", "lower bound 1e-14");
        EXPECT_EQ(HeldValues(s.outcome.err), expected) << s.outcome.err;
        for (const auto& [name, bound] : expected) EXPECT_EQ(s[name], 1e-14) << name;
    }
}

// Each liquid's K-values are its own: K2 X2 = Y as K1 X1 = Y on the flash
// with two liquids, in either property mode, over a seeded table of feeds,
// temperatures and pressures, on the flash alone and on the stream's
// two-liquid road. Before, K2 printed liquid 1's K-values: K2(WATER) = 0.880
// where Y / X2 is 1.09e-4 (WATER, A, B at 80 C and 5 bar, the first row).
// Liquid 2's K-values of heavy components are K e^(3 (r - 1)): 8.4e18 for
// C20 at 338 C, and beyond the K-value's upper bound 1e30 from about C27,
// where each is held at that bound and named, its phases met; no other row
// reads them, and they are evaluated at the answer. The assays of 20 to 50
// components at 800 to 2800 C are where a K2 row of 1e49 in Newton's
// system stalled the three-phase flash (VFR = 0 with C1 to C20 fixes the
// vapour fraction in place of T).
TEST(KValuesAtTheirOwnScale, EachLiquidsKValuesCarryItToTheVapour) {
    struct Case {
        const char* type;
        const char* mode;
        std::vector<std::string> components;
        std::vector<double> z;
        double T, P;
        bool atVFR0 = false;
    };
    std::vector<Case> cases;
    for (const char* mode : {"Rigorous", "Local"})
        cases.push_back({"ORVALEN", mode, {"WATER", "A", "B"}, {0.4, 0.3, 0.3}, 80.0, 5.0});
    const auto series = [](int from, int to) {
        std::vector<std::string> names;
        for (int i = from; i <= to; ++i) names.push_back("C" + std::to_string(i));
        return names;
    };
    const auto even = [](std::size_t n) { return std::vector<double>(n, 1.0 / static_cast<double>(n)); };
    for (const char* mode : {"Rigorous", "Local"}) {
        cases.push_back({"PROPS_FLASH3", mode, series(1, 20), even(20), 338.0, 10.0});
        cases.push_back({"PROPS_FLASH3", mode, series(20, 40), even(21), 338.0, 10.0});
        cases.push_back({"ORVALEN", mode, series(1, 20), even(20), 0.0, 10.0, true});
    }
    std::mt19937 random(57);
    for (int n = 0; n < 4; ++n) {
        std::vector<std::string> names = series(1, 60);
        std::shuffle(names.begin(), names.end(), random);
        names.resize(20 + random() % 31);
        const double T = std::uniform_real_distribution<double>(800.0, 2800.0)(random);
        const double P = std::exp(std::uniform_real_distribution<double>(std::log(0.2), std::log(30.0))(random));
        cases.push_back({n < 2 ? "PROPS_FLASH3" : "ORVALEN", n % 2 ? "Local" : "Rigorous", names, even(names.size()), T, P});
    }
    const std::vector<std::string> pool = {"WATER", "A", "B", "C", "C3", "C5", "POL", "C9"};
    for (int n = 0; n < 8; ++n) {
        std::vector<std::string> names = pool;
        std::shuffle(names.begin(), names.end(), random);
        names.resize(2 + random() % 3);
        std::vector<double> z(names.size());
        double sum = 0.0;
        for (double& v : z) sum += v = 0.05 + std::uniform_real_distribution<double>(0.0, 1.0)(random);
        for (double& v : z) v /= sum;
        const double T = std::uniform_real_distribution<double>(10.0, 220.0)(random);
        const double P = std::exp(std::uniform_real_distribution<double>(std::log(0.3), std::log(20.0))(random));
        cases.push_back({n < 4 ? "PROPS_FLASH3" : "ORVALEN", n % 2 ? "Local" : "Rigorous", names, z, T, P});
    }
    for (const Case& c : cases) {
        const bool stream = std::string(c.type) == "ORVALEN";
        std::string list;
        for (const std::string& n : c.components) list += (list.empty() ? "" : ",") + n;
        SCOPED_TRACE(std::string(c.type) + " " + c.mode + " " + list + " at " + Exact(c.T) + " C, " + Exact(c.P) + " bar");
        std::vector<std::string> args = {c.type, "--components", list, "--fix",
                                         c.atVFR0 ? "VFR=0" : "T=" + Exact(c.T), "--fix", "P=" + Exact(c.P)};
        if (stream) {
            args.insert(args.end(), {"--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set",
                                     std::string("GLOBALPROPMODE=") + c.mode, "--fix", "FR=100"});
        } else {
            args.insert(args.end(), {"--set", std::string("PROPMODE=") + c.mode});
        }
        for (std::size_t i = 0; i < c.components.size(); ++i) {
            const std::string& n = c.components[i];
            args.insert(args.end(), {"--fix", stream ? "FCR(" + n + ")=" + Exact(100.0 * c.z[i]) : "Z(" + n + ")=" + Exact(c.z[i])});
        }
        const Solved s = Solve(args);
        ASSERT_EQ(s.outcome.status, 0) << s.outcome.err;
        const std::string at = stream ? "PFLASH3(1)." : "";
        const auto held = HeldValues(s.outcome.err);
        int metK2 = 0;
        for (const std::string& n : c.components) {
            for (const char* liquid : {"1", "2"}) {
                const std::string k = at + "K" + liquid + "(" + n + ")";
                const double x = s[at + "X" + liquid + "(" + n + ")"], y = s[at + "Y(" + n + ")"];
                if (x == 0.0) continue;
                const auto named = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == k; });
                if (named != held.end()) {
                    // Held at its bound: the phases lie beyond it.
                    const bool upper = named->second.rfind("upper", 0) == 0;
                    EXPECT_TRUE(upper ? y / x > s[k] : y / x < s[k]) << k << " at " << named->second << ": " << y / x;
                    continue;
                }
                EXPECT_NEAR(s[k] * x, y, 1e-9 * y) << k;
                metK2 += liquid[0] == '2';
            }
        }
        EXPECT_GT(metK2, 0) << "no K2 beside a liquid 2 that holds its component";
    }
}

// Liquid 2's K-values are one rule in both property modes, on the flash
// alone and on the stream's two-liquid road, for feeds of one and two
// components beside a listed component the feed holds none of. Where every
// component the feed holds has a distribution of 1 (B alone), the two
// liquids are one composition, and liquid 2's K-values are liquid 1's,
// the absent ones too; elsewhere they are liquid 1's moved by liquid 2's
// lock, K D^-3, a trace of A within the smoothing's reach included (it
// tells the liquids apart). Before, on B alone with A absent, `Local`
// printed K2(A) = 0.0301 (K1(A) e^-3) where `Rigorous` printed 0.6048.
TEST(KValuesAtTheirOwnScale, LiquidTwosKValuesAreOneRuleInBothModes) {
    struct Feed {
        std::vector<std::string> components;
        std::vector<double> z;
    };
    const Feed feeds[] = {
        {{"A", "B"}, {0.0, 1.0}},    {{"B", "A"}, {1.0, 0.0}}, {{"A", "B"}, {1.0, 0.0}},
        {{"B", "C"}, {1.0, 0.0}},    {{"WATER", "B"}, {0.0, 1.0}}, {{"B"}, {1.0}},
        {{"A"}, {1.0}},              {{"A", "B", "C"}, {0.0, 0.5, 0.5}}, {{"A", "B", "C"}, {0.4, 0.6, 0.0}},
        {{"A", "B"}, {1e-9, 1.0 - 1e-9}},
    };
    const double T = 58.2085, P = 11.7886;
    for (const Feed& f : feeds) {
        bool oneLiquid = true;
        for (std::size_t i = 0; i < f.components.size(); ++i)
            oneLiquid = oneLiquid && (f.z[i] == 0.0 || cf::ComponentNamed(f.components[i]).lnD == 0.0);
        for (const bool stream : {false, true}) {
            const char* type = stream ? "ORVALEN" : "PROPS_FLASH3";
            SCOPED_TRACE(testing::Message() << type << " " << testing::PrintToString(f.components) << " "
                                            << testing::PrintToString(f.z));
            const auto solve = [&](const char* mode) {
                return SolveTwoLiquids(type, "Equation", f.components, f.z, T, P, mode);
            };
            const Solved local = solve("Local"), rigorous = solve("Rigorous");
            ASSERT_SOLVED(local);
            ASSERT_SOLVED(rigorous);
            const std::string at = stream ? "PFLASH3(1)." : "";
            for (const std::string& n : f.components) {
                const cf::Component c = cf::ComponentNamed(n);
                const double k1 = rigorous[at + "K1(" + n + ")"];
                const double k2 = oneLiquid ? k1 : cf::LockedKValue(c, k1, cf::kLiquid2Lock);
                EXPECT_NEAR(k1, cf::KValue(c, T, P), 1e-9 * k1) << "K1(" << n << ")";
                for (const Solved* s : {&rigorous, &local}) {
                    const char* mode = s == &local ? "Local" : "Rigorous";
                    EXPECT_NEAR((*s)[at + "K1(" + n + ")"], k1, 1e-9 * k1) << mode << " K1(" << n << ")";
                    EXPECT_NEAR((*s)[at + "K2(" + n + ")"], k2, 1e-9 * k2) << mode << " K2(" << n << ")";
                }
                for (const char* x : {"Y", "X1", "X2"}) {
                    const std::string name = at + x + "(" + n + ")";
                    EXPECT_NEAR(local[name], rigorous[name], kSameState * std::max(std::fabs(rigorous[name]), 1e-12))
                        << name;
                }
            }
            for (const char* fraction : {"VF", "LF1", "LF2"})
                EXPECT_NEAR(local[at + fraction], rigorous[at + fraction], kSameState) << fraction;
        }
    }
}

// A trace the feed holds beside components it holds none of is met at its
// own scale: on the two-liquid road at 25 components by standard-volume
// fraction, the sensor on, the polish's step at the unknowns' own scale
// put the water trace's fractions where the split has them (X1 3.5e-127)
// but threw the absent components' about by 1e-15, and no step was taken:
// X1(WATER) stayed at 0, its balance "met only to the tolerance". The
// water's fractions agree with the split of the feed's mole fractions at
// the stream's T and P to 1e-8 of their own size.
TEST(SolveFlashTraces, ATraceBesideAbsentComponentsIsMetAtItsOwnScale) {
    const std::vector<std::string> names{"C7",  "V6XRMO", "C32",   "C12", "C56",  "C5",     "TYEE", "IN93", "C31",
                                         "C30", "C46",    "PE7F",  "HQ976I", "C14", "C11",  "XEFLD", "WATER", "C8",
                                         "C27", "C34",    "ET4C",  "XQSXJ3", "C4",  "DD7SV", "RZ1Y0"};
    const std::vector<double> shares{
        0.0, 0.019058013424619533, 0.007114161577229276, 0.028344256144139022, 0.026188331369665405,
        0.08110630811215064, 0.03369424797495622, 0.07102235688197085, 2.76557966502023e-52, 0.05434674669011259,
        0.05358020065505081, 0.1250350909596219, 0.12262305402499891, 9.612331692515486e-184, 0.0534254066448308,
        0.047737301942436076, 1.0405415520437627e-125, 0.0, 0.0, 0.028316818353293537, 0.09789541360403252,
        0.019977426521083946, 0.0, 0.03461027383885052, 0.09592459128095718};
    const std::vector<double> volumes{0.045708, 0.469973, 0.08753,  0.138827, 0.245959, 0.304988, 0.289473,
                                      0.235602, 0.0528,   0.198416, 0.411308, 0.468212, 0.420005, 0.441005,
                                      0.318478, 0.283142, 0.0472,   0.290093, 0.450114, 0.152695, 0.447019,
                                      0.258757, 0.173207, 0.118635, 0.347498};
    constexpr double kT = 1580.812, kP = 45.56811;
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
    std::vector<std::string> args{"ORVALEN", "--components", list, "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
                                  "--set", "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=Equation", "--fix",
                                  "T=" + Exact(kT), "--fix", "P=" + Exact(kP), "--set", "COMPBASIS=StdVol-Frac",
                                  "--fix", "FR=10", "--set", "SENSORACTIVE=Yes", "--set",
                                  "SSENSOR(1).PROPERTYLIST=Cumulative flows"};
    std::vector<double> z;
    for (std::size_t i = 0; i < names.size(); ++i) {
        args.insert(args.end(), {"--fix", "ZVLSTDR(" + names[i] + ")=" + Exact(shares[i]), "--fix",
                                 "VLSTDC(" + names[i] + ")=" + Exact(volumes[i])});
        z.push_back(shares[i] / volumes[i]);
    }
    const double total = std::accumulate(z.begin(), z.end(), 0.0);
    for (double& v : z) v /= total;
    const Solved solved = Solve(args);
    ASSERT_SOLVED(solved);
    const cf::FlashState split =
        cf::SplitAt(kT, kP, std::span<const double>(z),
                    cf::SplitOptions{cf::ComponentsNamed(names), 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock});
    const std::size_t water = 16;
    for (const auto& [name, expected] : {std::pair{"Y(WATER)", split.y[water]}, std::pair{"X1(WATER)", split.x1[water]},
                                         std::pair{"X2(WATER)", split.x2[water]}})
        EXPECT_NEAR(solved[name], expected, 1e-8 * std::fabs(expected)) << name;
}

// A trace in a phase whose equilibrium row reads every fraction of both
// phases is met at its own scale with no unknown at 0: the free-water
// flash of 8 components at 358.6 C left liquid 1's water at 1.2411e-30 for
// the split's 1.2116e-30, its row met only to the tolerance, until the step
// at the unknowns' own scale was tried there too.
TEST(SolveFlashTraces, ATraceBesideNoUnknownAtZeroIsMetAtItsOwnScale) {
    const std::vector<std::string> names{"C6", "C11", "C3", "WATER", "UIAHX", "X5L", "C5", "MXB"};
    const std::vector<double> z{0.1289992104324291,  0.21332722247254993, 0.17122543867896997, 1.4018097815262838e-28,
                                0.18224149491839725, 0.07566697179473464, 0.17428434489389732, 0.05425531680902185};
    constexpr double kT = 358.5605, kP = 2.11742;
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
    std::vector<std::string> args{"PROPS_FLASH2W", "--components", list, "--set", "PROPMODE=Rigorous", "--set",
                                  "FLASHBASIS=SmoothEquation", "--fix", "T=" + Exact(kT), "--fix", "P=" + Exact(kP)};
    for (std::size_t i = 0; i < names.size(); ++i) args.insert(args.end(), {"--fix", "Z(" + names[i] + ")=" + Exact(z[i])});
    const Solved solved = Solve(args);
    ASSERT_SOLVED(solved);
    const std::vector<cf::Component> data = cf::ComponentsNamed(names);
    const cf::FlashState split = cf::SplitAt(kT, kP, cf::SplitFeed{z, data, 1.0, true});
    for (const auto& [name, expected] : {std::pair{"Y(WATER)", split.y[3]}, std::pair{"X1(WATER)", split.x1[3]}})
        EXPECT_NEAR(solved[name], expected, 1e-8 * std::fabs(expected)) << name;
}

// A water trace in a liquid with free water, the sensor on: its free water
// holds 4.7e-208 and nothing else, and the sensor's liquid entropy at that
// phase took its slopes over the square of the phase's sum, 0 once squared.
// Every step of the polish failed there and X1(WATER) and X2(WATER)
// stayed 0 on the stream and the sensor. Each is now what the stream
// without its sensor answers.
TEST(SolveFlashTraces, ATraceInAFreeWaterOfNothingElseIsMetWithTheSensorOn) {
    const std::vector<std::string> args{
        "ORVALEN", "--components", "OHKX5T,CAT,WATER,H39XW,C5", "--set", "VALIDPHASES=Liquid-FreeWater",
        "--set", "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=Equation", "--fix", "T=30.1977", "--fix",
        "P=4.05148", "--fix", "FR=10", "--fix", "FCR(OHKX5T)=4.051474620949376e-152", "--fix", "FCR(CAT)=10.0",
        "--fix", "FCR(WATER)=2.587641293974326e-208", "--fix", "FCR(H39XW)=0.0", "--fix", "FCR(C5)=0.0"};
    std::vector<std::string> sensed = args;
    sensed.insert(sensed.end(), {"--set", "SENSORACTIVE=Yes", "--set", "SSENSOR(1).PROPERTYLIST=Entropy"});
    const Solved alone = Solve(args), withSensor = Solve(sensed);
    ASSERT_SOLVED(alone);
    ASSERT_SOLVED(withSensor);
    const std::string sensor = "SSENSOR(1).";
    for (const std::string name : {"X1(WATER)", "X2(WATER)", "PLIQW(1).X1(WATER)", "SSENSOR(1).X1(WATER)",
                                   "SSENSOR(1).PLIQW(1).X2(WATER)"}) {
        // The sensor's copy against the stream's own value alone.
        const double want = alone[name.rfind(sensor, 0) == 0 ? name.substr(sensor.size()) : name];
        EXPECT_GT(want, 1e-210) << name;
        EXPECT_NEAR(withSensor[name], want, 1e-8 * want) << name;
    }
}

// A trace the feed holds is met at its own scale when the polish's full
// step first takes its fractions from rounding (X(A) 9.5e-19, Y(A)
// 1.1e-13) to 0: that step's balance Z(A) - (VF Y(A) + LF X(A)), left at
// Z(A), was judged beside the terms of the point stepped from, and X(A)
// and Y(A) stayed at 0 for the split's 1.5e-146 and 4.1e-145. Each trace's
// fractions agree with the split at the solved temperature to 1e-8 of
// their own size.
TEST(SolveFlashTraces, ATraceTheFeedHoldsIsMetAtItsOwnScale) {
    struct TraceState {
        std::vector<std::string> components;
        std::vector<double> z;
        double P, H;
    };
    const TraceState states[] = {
        {{"C12", "C8", "CAT", "A"},
         {0.3298041978184815, 0.5204479228620102, 0.14974787931950806, 1.5167829658010555e-146},
         0.3584,
         -0.0447673295542116},
    };
    for (const TraceState& s : states) {
        const FlashCase c{"PROPS_FLASH2", s.components, s.z, 0.0, s.P, {"VF", "LF"}, {"Y", "X"}, false};
        const Solved solved =
            SolveBasis(c, "Equation", {"P=" + Exact(s.P), "H=" + Exact(s.H)}, {"T.SPEC=FREE"});
        ASSERT_SOLVED(solved);
        const FlashCase at{c.type, c.components, c.z, solved["T"], s.P, c.fractions, c.compositions, false};
        const cf::FlashState split = ClosedForm(at);
        for (std::size_t i = 0; i < s.components.size(); ++i) {
            const std::string& name = s.components[i];
            for (const auto& [phase, expected] : {std::pair{"Y(", split.y[i]}, std::pair{"X(", split.x1[i]}})
                EXPECT_NEAR(solved[phase + name + ")"], expected, 1e-8 * std::fabs(expected)) << phase << name << ")";
        }
    }
}

// A row whose unknown falls below the smallest double is met only to what
// that unknown's last step carries: a heavy trace's liquid 2 fraction of
// 1.3e-332 (its K-value there 1.2e56) rounds to 0, and its row y = K2 x2
// then holds the vapour's fraction to no closer than 5.8e-268. Judged by
// the vapour's 1.6e-276 alone, the polish met that row by setting the
// vapour's fraction to 0, which left its row with liquid 1 off by all of
// its terms; elsewhere the same misjudged rows threw traces across 0 (the
// vapour's water at -2.6e-216 on the free-water road, an absent
// component's at -2.4e-117 on the two-liquid road). Each trace stands
// where the split of the feed puts it, and no fraction is below 0.
TEST(SolveFlashTraces, ARowWhoseFractionRoundsToZeroLeavesTheTracesItReadsAtTheirOwnScale) {
    struct TraceState {
        const char* road;
        const char* mode;
        const char* basis;
        double T, P;
        std::vector<std::string> names;
        std::vector<double> shares, volumes;
        std::string trace;
    };
    const TraceState states[] = {
        {"Vapor-Liquid-Liquid", "Local", "SmoothEquation", 736.6909, 9.35582,
         {"C31", "TE", "C25", "C18", "C33", "C51", "C37", "C24", "C11", "C1", "C46", "C48",
          "C20", "C42", "N5", "C58", "C6", "PI59XW", "C57", "H4D", "GA1", "C3", "C9", "A"},
         {4.912548696081651e-58, 0.0274982297202774, 0.018681787546284977, 0.08556125103898632, 0.051670010465832826,
          3.4684701131437764e-268, 0.02912394220241557, 0.05667513743904805, 0.07300179525395624, 0.04931167651534164,
          0.0213136903006013, 0.04806715833940913, 0.133539313940844, 0.08374423333620472, 0.053587938493110915,
          2.2170964683899353e-39, 0.005607612827543046, 0.0748847571906285, 0.02367255503356181,
          3.330658938758078e-176, 0.006047798300604281, 0.014508690547696691, 0.11841251725738974,
          0.025089904250262942},
         {0.088029, 0.139704, 0.17496, 0.341205, 0.203742, 0.344347, 0.115212, 0.426915, 0.379126, 0.255382, 0.084099,
          0.223341, 0.487838, 0.353433, 0.2016, 0.312113, 0.389751, 0.348279, 0.140917, 0.295596, 0.029658, 0.06391,
          0.462735, 0.347956},
         "C51"},
        {"Vapor-Liquid-FreeWater", "Rigorous", "SmoothEquation", -247.2832, 1.3688,
         {"RS",  "L3IZ", "WATER", "C57", "T6RMSM", "C47", "W4IDTX", "I8Q0", "C28",    "WPSLX", "C45", "C17",
          "I3",  "C10",  "J49",   "C25", "C58",    "C27", "C35",    "C56",  "C41",    "GY6",   "C31", "IOI",
          "C2",  "C29",  "C19",   "NMID3S", "C8",  "C22", "X8",     "IZL9", "C24",    "C14",   "FJN"},
         {0.0492722590499595, 0.023383230370924244, 1.8887279471733146e-214, 0.0, 0.09383961602229572, 0.0, 0.0,
          0.04482515935986423, 0.008547748638087205, 0.0012964071236572783, 0.023029106981770846,
          0.019210550791325543, 1.9748200399136772e-261, 0.025189064452324685, 0.02293181599451682,
          0.019232603881328997, 1.5754542552639866e-73, 0.09412175144054272, 0.0032887946271055826,
          0.07946829988212646, 0.017876434531601332, 1.8232318519469495e-206, 0.06436422687631878,
          0.03100898773079519, 0.004258413901305741, 0.009358961243688704, 0.05274395189308058,
          0.019397843936340784, 0.0087072618918765, 0.025355189861447157, 0.04120395013114103, 0.014540935873558123,
          0.04012143687080613, 0.09098273166313699, 0.07244326497907304},
         {0.279922, 0.265998, 0.174606, 0.36234,  0.446128, 0.065329, 0.168238, 0.343135, 0.072713,
          0.089894, 0.347906, 0.448814, 0.467807, 0.293184, 0.195881, 0.357884, 0.346439, 0.492006,
          0.03036,  0.473529, 0.110685, 0.176374, 0.370895, 0.350949, 0.185546, 0.215899, 0.477594,
          0.417517, 0.333498, 0.192359, 0.204797, 0.112283, 0.492454, 0.489674, 0.390735},
         "WATER"},
        {"Vapor-Liquid-Liquid", "Rigorous", "Equation", -210.2196, 3.90208,
         {"C26", "C34", "B",   "CEI", "C19",  "C30", "C3",  "LNKC7L", "C",   "C31", "O2738", "C42",
          "DO",  "C43", "C16", "C35", "C41",  "SKXA", "H7QFT", "C51", "WATER", "C13", "C29", "EK",
          "C49", "C27", "C38", "C14", "C4",   "NFL", "C48", "POL",   "C1",  "C36", "C15",   "C39"},
         {0.06210280710739143, 0.059000638640600296, 5.2126243006938566e-58, 0.008595617801956858,
          0.012457023293460818, 0.03310033138349653, 0.031584300242725245, 0.009770359349872217,
          0.004985788035469516, 0.02558029100031035, 0.08555535199758323, 0.0032967592013721484,
          0.002856695183645893, 0.0, 0.04915024135378762, 0.09876433355599586, 0.0, 0.027975544433913185,
          0.012880636249603984, 0.0015594570510883434, 0.014766402076129618, 0.025300049562738472,
          0.10090725687062983, 0.015340340499863417, 0.022957977714127865, 0.00483821305109629,
          0.12391866286683785, 0.009042141679764549, 1.592979033523847e-113, 0.014203253138041957,
          0.015666223005723935, 0.11242531890950125, 0.007027614580904964, 0.0, 0.003961811169541059,
          0.0004285589928255651},
         {0.486525, 0.286246, 0.100194, 0.392994, 0.385312, 0.309996, 0.334399, 0.121422, 0.053169,
          0.101707, 0.391173, 0.144565, 0.031407, 0.456339, 0.484208, 0.419424, 0.469095, 0.132266,
          0.152946, 0.024917, 0.312208, 0.106417, 0.493417, 0.078141, 0.458074, 0.188889, 0.498288,
          0.039799, 0.02173,  0.47608,  0.244396, 0.455747, 0.152466, 0.099007, 0.060748, 0.025078},
         "C43"},
    };
    for (const TraceState& s : states) {
        std::string list;
        for (const std::string& n : s.names) list += (list.empty() ? "" : ",") + n;
        std::vector<std::string> args{"ORVALEN", "--components", list, "--set", std::string("VALIDPHASES=") + s.road,
                                      "--set", std::string("GLOBALPROPMODE=") + s.mode, "--set",
                                      std::string("FLASHBASIS=") + s.basis, "--fix", "T=" + Exact(s.T), "--fix",
                                      "P=" + Exact(s.P), "--set", "COMPBASIS=StdVol-Frac", "--fix", "FR=10"};
        std::vector<double> z;
        for (std::size_t i = 0; i < s.names.size(); ++i) {
            args.insert(args.end(), {"--fix", "ZVLSTDR(" + s.names[i] + ")=" + Exact(s.shares[i]), "--fix",
                                     "VLSTDC(" + s.names[i] + ")=" + Exact(s.volumes[i])});
            z.push_back(s.shares[i] / s.volumes[i]);
        }
        const double total = std::accumulate(z.begin(), z.end(), 0.0);
        for (double& v : z) v /= total;
        const Solved solved = Solve(args);
        ASSERT_SOLVED(solved) << s.trace;
        const bool freeWater = std::string(s.road) == "Vapor-Liquid-FreeWater";
        const cf::FlashState split = freeWater
            ? cf::SplitAt(s.T, s.P, cf::SplitFeed{z, cf::ComponentsNamed(s.names), 1.0, true})
            : cf::SplitAt(s.T, s.P, std::span<const double>(z),
                          cf::SplitOptions{cf::ComponentsNamed(s.names), 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock});
        const std::size_t i = std::find(s.names.begin(), s.names.end(), s.trace) - s.names.begin();
        const std::string of = "(" + s.trace + ")";
        for (const auto& [phase, expected] : {std::pair{"Y", split.y[i]}, std::pair{"X1", split.x1[i]},
                                              std::pair{"X2", split.x2[i]}}) {
            EXPECT_NEAR(solved[phase + of], expected, 1e-8 * expected) << phase << of;
            EXPECT_GE(solved[phase + of], 0.0) << phase << of;
        }
    }
}

// Pure C40 at -243.7492 C and 1 bar is a liquid whose vapour K-value is
// subnormal (ln K -730): the absent vapour's fraction Y is 9.2e-318. Its
// enthalpy and slopes are those of pure C40 vapour, and the solve starts
// and ends all liquid in both modes, as the liquid-only road has it; the
// start could not be evaluated where the vapour's properties read Y as it
// was (an infinite slope in T).
TEST(SolveFlash, APureLiquidBesideASubnormalKValueSolvesAllLiquid) {
    constexpr double kT = -243.7492;
    const cf::Component c40 = cf::ComponentNamed("C40");
    ASSERT_LT(cf::KValue(c40, kT, 1.0), std::numeric_limits<double>::min());
    const auto solve = [&](const char* mode, const char* road) {
        return Solve({"ORVALEN", "--components", "C40", "--fix", "T=" + Exact(kT), "--fix", "P=1", "--set",
                      std::string("GLOBALPROPMODE=") + mode, "--set", std::string("VALIDPHASES=") + road});
    };
    const Solved liquid = solve("Rigorous", "Liquid-Only");
    ASSERT_SOLVED(liquid);
    std::map<std::string, Solved> modes;
    for (const char* mode : {"Local", "Rigorous"}) {
        const Solved& s = modes[mode] = solve(mode, "Vapor-Liquid");
        ASSERT_SOLVED(s) << mode;
        EXPECT_LE(s["VF"], 1e-6) << mode;
        EXPECT_NEAR(s["PFLASH2(1).HV"], c40.cp * (kT - cf::kTRef) * 1e-6, 1e-12) << mode;
        EXPECT_NEAR(s["PFLASH2(1).HL"], cf::PureLiquidEnthalpy(c40, kT), 1e-12) << mode;
        EXPECT_NEAR(s["H"], liquid["H"], 1e-6 * std::fabs(liquid["H"])) << mode;
    }
    for (const auto& [name, value] : modes.at("Rigorous").values)
        EXPECT_NEAR(modes.at("Local")[name], value, 1e-9 * std::max(std::fabs(value), 1e-300)) << name;
}
