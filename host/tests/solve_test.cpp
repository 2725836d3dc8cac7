// The host's Newton solver: forward-mode derivatives of decoded equations,
// the dense linear solve, and whole solves of toy models with known roots —
// explicit equations, a conditional block, a procedure call laid out as a
// wrapper lays out its rows — with the errors a user meets (not square, not
// converging) and the variables' bounds kept at every step.
#include <gtest/gtest.h>

#include <cmath>

#include "host/drive/expression.h"
#include "host/modelhost/cli.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"
#include "host/solver/newton.h"
#include "host/solver/solve.h"
#include "host/tests/driver_helpers.h"
#include "host/tests/solve_helpers.h"
#include "host/tests/toy/solve_toys.h"

namespace {

using testing_helpers::Has;
using testing_helpers::Op;
using testing_helpers::Outcome;
using testing_helpers::R;
using testing_helpers::Toy;
using testing_helpers::V;

// ---- forward-mode derivatives -------------------------------------------------

TEST(ForwardDerivatives, EveryOperatorAtAKnownPoint) {
    KZ_REALVARIABLE a(true), b(true);
    a.SetName("A");
    b.SetName("B");
    a.SetCurrent(3.0);
    b.SetCurrent(-2.0);
    const KZ_Token A = V(a), B = V(b);
    struct Case {
        const char* form;
        std::vector<KZ_Token> tokens;
        double value, dA, dB;
    };
    const Case cases[] = {
        {"A + B", {Op(EOp_Plus), A, B}, 1.0, 1.0, 1.0},
        {"A - B", {Op(EOp_Minus), A, B}, 5.0, 1.0, -1.0},
        {"A * B", {Op(EOp_Times), A, B}, -6.0, -2.0, 3.0},
        {"A / B", {Op(EOp_Divide), A, B}, -1.5, -0.5, -0.75},
        {"-A", {Op(EOp_Negate), A}, -3.0, -1.0, 0.0},
        {"sqrt(A * A)", {Op(EOp_Sqrt), Op(EOp_Times), A, A}, 3.0, 1.0, 0.0},
        {"abs(B)", {Op(EOp_Abs), B}, 2.0, 0.0, -1.0},
        {"sqr(A * B)", {Op(EOp_Sqr), Op(EOp_Times), A, B}, 36.0, 24.0, -36.0},
        {"B < A", {Op(EOp_Compare), B, A}, 1.0, 0.0, 0.0},
        {"sum(A, B * B, 1.0)", {Op(EOp_Sigma), A, Op(EOp_Times), B, B, R(1.0), Op(EOp_EndList)}, 8.0, 1.0, -4.0},
    };
    const auto column = [&](const KZ_VarParam& v) { return &v == &a ? 0 : &v == &b ? 1 : -1; };
    for (const Case& c : cases) {
        const driver::Decoded d = driver::Decode(c.tokens);
        ASSERT_TRUE(d.ok()) << c.form << ": " << d.error;
        EXPECT_EQ(driver::Infix(d.root), c.form);
        const driver::Differentiated r = driver::Differentiate(
            d.root, [](const KZ_VarParam& v) -> std::optional<double> { return v.Real(); }, column, 2);
        ASSERT_TRUE(r.ok()) << c.form << ": " << r.error;
        EXPECT_DOUBLE_EQ(r.value, c.value) << c.form;
        EXPECT_DOUBLE_EQ(r.gradient[0], c.dA) << c.form;
        EXPECT_DOUBLE_EQ(r.gradient[1], c.dB) << c.form;
    }
}

TEST(ForwardDerivatives, ConstantVariablesAndMissingValues) {
    KZ_REALVARIABLE a(true), b(true);
    a.SetName("A");
    b.SetName("B");
    a.SetCurrent(3.0);
    b.SetCurrent(5.0);
    const driver::Decoded d = driver::Decode({Op(EOp_Times), V(a), V(b)});
    ASSERT_TRUE(d.ok());
    // B held constant: only A has a column.
    const driver::Differentiated r = driver::Differentiate(
        d.root, [](const KZ_VarParam& v) -> std::optional<double> { return v.Real(); },
        [&](const KZ_VarParam& v) { return &v == &a ? 0 : -1; }, 1);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.gradient, std::vector<double>{5.0});
    const driver::Differentiated missing = driver::Differentiate(
        d.root, [&](const KZ_VarParam& v) -> std::optional<double> {
            if (&v == &b) return std::nullopt;
            return v.Real();
        },
        [](const KZ_VarParam&) { return 0; }, 1);
    EXPECT_EQ(missing.error, "no value for variable B");
}

// ---- whole solves of toy models -------------------------------------------------

// A model object as a factory hands it over, driven with the given options.
template <class T>
struct Driven {
    template <class... Args>
    explicit Driven(const driver::DriveOptions& options, Args... args) : model(new T(args...)) {
        model->AddRef();
        report = driver::Drive(*model, options);
    }
    ~Driven() {
        model->Release();
        host::resetGlobals();
        host::clearLogs();
    }
    T* model;
    driver::DriveReport report;
};

driver::DriveOptions Options(std::vector<driver::UserSetting> settings,
                             std::vector<std::string> components = {"A", "B", "C"}) {
    driver::DriveOptions o;
    o.setComponents = true;
    o.components = std::move(components);
    o.settings = std::move(settings);
    return o;
}

std::vector<std::string> Names(const solver::SolveResult& r) {
    std::vector<std::string> names;
    for (const solver::SolvedValue& v : r.values) names.push_back(v.name);
    return names;
}

double ValueOf(const solver::SolveResult& r, const std::string& name) {
    for (const solver::SolvedValue& v : r.values)
        if (v.name == name) return v.value;
    ADD_FAILURE() << name << " is no unknown";
    return NAN;
}

TEST(NewtonSolve, ExplicitToyConvergesToItsRoot) {
    Driven<toy::KZ_ROOTS> roots(Options({}));
    ASSERT_TRUE(roots.report.ok());
    const solver::SolveResult r = solver::Solve(roots.report);
    ASSERT_TRUE(r.ok()) << r.error;
    // W is fixed by the model, A and SW are parameters.
    EXPECT_EQ(Names(r), (std::vector<std::string>{"X", "Y", "S", "Z"}));
    EXPECT_EQ(r.equations, 4u);
    EXPECT_TRUE(r.unused.empty());
    EXPECT_LE(r.residualNorm, 1e-9);
    EXPECT_GT(r.iterations, 1);
    EXPECT_NEAR(ValueOf(r, "X"), std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(ValueOf(r, "Y"), 1.0 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(ValueOf(r, "S"), 1.0, 1e-9);
    EXPECT_NEAR(ValueOf(r, "Z"), -1.0 / std::sqrt(2.0), 1e-9);
    // The host holds the solution.
    EXPECT_EQ(roots.model->X.Real(), ValueOf(r, "X"));
}

TEST(NewtonSolve, FixedValuesAndFreeVariablesOutsideTheEquations) {
    // Fixing S takes it from the unknowns; freeing W(A) makes it an unknown of Total.
    driver::UserSetting fixS{"S", "1", true}, freeW{"W(A).SPEC", "FREE"};
    Driven<toy::KZ_ROOTS> roots(Options({fixS, freeW, {"A", "4"}}));
    ASSERT_TRUE(roots.report.ok());
    const solver::SolveResult r = solver::Solve(roots.report);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(Names(r), (std::vector<std::string>{"X", "Y", "Z", "W(A)"}));
    EXPECT_NEAR(ValueOf(r, "X"), 2.0, 1e-9);
    EXPECT_NEAR(ValueOf(r, "W(A)"), 1.0 / 3.0, 1e-9);  // S = 1 with W(B) = W(C) = 1/3
    EXPECT_EQ(roots.model->S.Real(), 1.0);
    EXPECT_EQ(roots.model->S.attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
    EXPECT_EQ(roots.model->S.rank(KZ_Attr::VALUE), kRankUser);
    EXPECT_EQ(roots.model->S.rank(KZ_Attr::SPEC), kRankUser);
}

TEST(NewtonSolve, ConditionalBlockTakesTheBranchItsConditionPicks) {
    struct Case {
        std::vector<driver::UserSetting> settings;
        double z;
        const char* error;
    };
    const double root = std::sqrt(2.0);
    const Case cases[] = {
        {{{"SW", "0"}}, -1.0 / root, ""},  // SW < 1: first branch, Z = -Y
        {{{"SW", "5"}}, root, ""},         // second branch, Z = 2 Y
        // X < 1.2 holds at the start but not at the solution: solved again
        // with the second branch.
        {{{"CMODE", "X"}}, root, ""},
        // 0 < Z: each branch's solution picks the other one.
        {{{"CMODE", "Z"}}, NAN, "the conditional blocks' branches change back and forth"},
    };
    for (const Case& c : cases) {
        Driven<toy::KZ_ROOTS> roots(Options(c.settings));
        const solver::SolveResult r = solver::Solve(roots.report);
        SCOPED_TRACE(c.settings[0].Text());
        if (*c.error) {
            EXPECT_TRUE(Has(r.error, c.error)) << r.error;
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_NEAR(ValueOf(r, "Z"), c.z, 1e-9);
    }
}

TEST(NewtonSolve, SystemsThatAreNotSquareAreRefused) {
    struct Case {
        std::vector<driver::UserSetting> settings;
        const char* error;
    };
    const Case cases[] = {
        {{{"X", "1", true}},
         "the system is not square: 3 unknown(s), 4 equation(s) (1 variable(s) fixed too many: you fixed X: drop "
         "that fix; the equation(s) 'Square' hold no unknown, only the fixed values X)"},
        {{{"Y", "1", true}},
         "the system is not square: 3 unknown(s), 4 equation(s) (1 variable(s) fixed too many: you fixed Y: drop "
         "that fix; the equation(s) 'Square', 'Product' hold them and compete for X)"},
        // Total holds S, W(A) and W(B): any two of them can be fixed, not Z.
        {{{"W(A).SPEC", "FREE"}, {"W(B).SPEC", "FREE"}},
         "the system is not square: 6 unknown(s), 4 equation(s) (fix 2 more variable(s) with --fix, among the 3 "
         "unknown(s) the equations leave free: S, W(A), W(B))"},
    };
    for (const Case& c : cases) {
        Driven<toy::KZ_ROOTS> roots(Options(c.settings));
        ASSERT_TRUE(roots.report.ok());
        const solver::SolveResult r = solver::Solve(roots.report);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.iterations, 0);
    }
}

// Square by count, but X fixed leaves Square without an unknown, and W(A)
// freed gives Total two: no value can make the system regular.
TEST(NewtonSolve, StructurallySingularSystemsNameTheirParts) {
    Driven<toy::KZ_ROOTS> roots(Options({{"X", "1", true}, {"W(A).SPEC", "FREE"}}));
    ASSERT_TRUE(roots.report.ok());
    const solver::SolveResult r = solver::Solve(roots.report);
    EXPECT_EQ(r.error,
              "the system is structurally singular (structural rank 3 of 4); over-determined: equation(s) 'Square' "
              "hold no unknown; under-determined: unknown(s) S, W(A) are not determined by the equation(s) 'Total' "
              "(2 unknown(s), 1 equation(s))");
    EXPECT_FALSE(r.badInput);
    EXPECT_EQ(r.iterations, 0);
}

// An identity (a sub-model's V, an external link to the model's own V,
// less V) holds nothing: it is no row of the system, and describe and check
// name it. An equation whose variables the user fixed stays a row, with the
// advice to drop a fix; and a system whose rows hold fewer variables, fixed
// or free, than they are is told at once that no fix squares it.
TEST(NewtonSolve, AnIdentityIsNoRowAndASystemNoFixSquaresIsToldSo) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string contains;     // in standard output and error together
        std::string notContains;  // "": none
    };
    const std::string identity =
        "#0 'Same': V - V, one variable on both sides once the links resolve: it holds nothing, set aside from the "
        "square count";
    const Case cases[] = {
        {{"solve", "LINKTOY"}, 0, "solve LINKTOY: 1 unknown(s), 1 equation(s); converged", ""},
        {{"solve", "LINKTOY"}, 0, "  V = 3.0\n", ""},
        {{"describe", "LINKTOY", "--equations"}, 0, "  identity " + identity + "\n", ""},
        {{"check", "LINKTOY"}, 0,
         "identity: <top>: " + identity + "\ncheck LINKTOY: 2 model object(s), 2 equation(s), 0 difference(s); 1 "
         "identity(ies) set aside from the square count\n",
         ""},
        // V fixed by the user: 'Value' holds it and stays a row.
        {{"solve", "LINKTOY", "--fix", "V=3"}, driver::kExitUnsolved,
         "the system is not square: 0 unknown(s), 1 equation(s) (1 variable(s) fixed too many: you fixed V: drop "
         "that fix; the equation(s) 'Value' hold no unknown, only the fixed values V)",
         "no choice"},
        {{"solve", "LINKTOY", "--set", "MODE=Twice"}, driver::kExitUnsolved,
         "modelhost: solve LINKTOY: no choice of what to fix makes this system square: the equation(s) 'Value', "
         "'Again' hold only V, fixed or not (2 equation(s) for 1 variable(s)); the system is not square: 1 "
         "unknown(s), 2 equation(s)\n",
         "drop"},
        {{"solve", "LINKTOY", "--set", "MODE=Twice", "--fix", "V=3"}, driver::kExitUnsolved,
         "modelhost: solve LINKTOY: no choice of what to fix makes this system square: the equation(s) 'Value', "
         "'Again' hold only V, fixed or not (2 equation(s) for 1 variable(s)); the system is not square: 0 "
         "unknown(s), 2 equation(s)\n",
         "drop"},
    };
    for (const Case& c : cases) {
        const Outcome r = Toy(c.args);
        std::string given;
        for (const std::string& a : c.args) given += a + " ";
        SCOPED_TRACE(given);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.out + r.err, c.contains)) << r.out << r.err;
        if (!c.notContains.empty()) {
            EXPECT_FALSE(Has(r.out + r.err, c.notContains)) << r.out << r.err;
        }
    }
}

// Two equations that say the same thing: no row is zero and the
// elimination finds a pivot of rounding, so only the condition estimate
// can tell. Points on the line solve both, at every scale of K (the
// unknowns' columns scaled by sizes up to 1e20, or by 1 at traces), and
// each is called no regular solution through the estimate.
TEST(NewtonSolve, EquationsThatSayTheSameThingAreNoRegularSolutionAtAnyScale) {
    using testing_helpers::Exact;
    for (double k : {1e-20, 1e-6, 1.0, 1e6, 1e20}) {
        for (const auto& [x, y] : {std::pair{1.0, 1.0}, {4.0, 0.0}, {-2.0, 2.0}}) {
            SCOPED_TRACE("K " + Exact(k) + ", X " + Exact(x) + " K");
            Driven<toy::KZ_TWINS> twins(Options({{"K", Exact(k)}, {"X", Exact(x * k)}, {"Y", Exact(y * k)}}, {}));
            ASSERT_TRUE(twins.report.ok());
            const solver::SolveResult r = solver::Solve(twins.report);
            EXPECT_FALSE(r.ok());
            EXPECT_TRUE(Has(r.error, "but the point is no regular solution (singular Jacobian: reciprocal "
                                     "condition estimate "))
                << r.error;
        }
    }
}

TEST(NewtonSolve, NonConvergenceNamesIterationsAndResidual) {
    struct Case {
        std::vector<driver::UserSetting> settings;
        int maxIterations;
        const char* error;
    };
    const Case cases[] = {
        // X^2 + 1 has no root: Newton walks X down to its lower bound 0, where
        // the square has no slope.
        {{{"A", "-1"}}, 50,
         "did not converge after 1 iteration(s) (singular Jacobian: every derivative of equation 'Square' is 0): "
         "largest residual 1.0 at equation 'Square'"},
        // One step, and the residual halved: more iterations may reach the root.
        {{}, 1,
         "did not converge after 1 iteration(s) (the iteration limit, its steps still reducing the residuals: a higher "
         "--max-iterations may reach an answer): largest residual "},
        // The root X = 20 lies above X's upper bound 10: the equation that
        // holds X alone says where, before the unknowns held at a bound.
        {{{"A", "400"}}, 50,
         "iteration(s) (no damped Newton step reduces the residuals; bound in the way: equation 'Square' holds X "
         "alone and is solved at X = 20.0, above its upper bound 10.0 by 10; held at a bound: X (upper 10.0)): largest "
         "residual 300.0 at equation 'Square'"},
        // X^2 = 0.25 from below the lower bound 1: the root 0.5 of the
        // equation alone lies below it.
        {{{"A", "0.25"}, {"X.LOWER", "1"}}, 50,
         "bound in the way: equation 'Square' holds X alone and is solved at X = 0.5, below its lower bound 1.0 by 0.5; "
         "held at a bound: X (lower 1.0)"},
    };
    for (const Case& c : cases) {
        Driven<toy::KZ_ROOTS> roots(Options(c.settings));
        solver::SolveOptions options;
        options.maxIterations = c.maxIterations;
        const solver::SolveResult r = solver::Solve(roots.report, options);
        EXPECT_TRUE(Has(r.error, c.error)) << r.error;
        EXPECT_FALSE(r.ok());
    }
}

TEST(NewtonSolve, EveryStepStaysInsideTheBounds) {
    struct Case {
        const char* start;
        const char* a;
        bool converges;
    };
    // From 0.1 the full Newton step would reach 20.05, from 50 (moved to the
    // bound 10 first) the root of 400 lies outside.
    const Case cases[] = {{"0.1", "2", true}, {"50", "2", true}, {"1", "400", false}, {"9", "0.01", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("X=") + c.start + " A=" + c.a);
        Driven<toy::KZ_ROOTS> roots(Options({{"X", c.start}, {"A", c.a}}));
        std::vector<double> xs;
        solver::SolveOptions options;
        options.onStep = [&](int, const std::vector<double>& x) { xs.push_back(x[0]); };
        const solver::SolveResult r = solver::Solve(roots.report, options);
        EXPECT_EQ(r.ok(), c.converges) << r.error;
        ASSERT_FALSE(xs.empty());
        for (double x : xs) {
            EXPECT_GE(x, 0.0);
            EXPECT_LE(x, 10.0);
        }
        if (c.converges) EXPECT_NEAR(xs.back(), std::sqrt(std::stod(c.a)), 1e-6);
        else EXPECT_EQ(roots.model->X.Real(), 10.0);
    }
}

// A root beyond a bound by no more than the bound tolerance (1e-6 of the
// bound's size, at least 1e-6) is a solution, and a warning says where it
// ended; one further out is no solution and the error says by how much.
// X^2 = A puts X at sqrt(A): just above its upper bound 10 (tolerance
// 1e-5), just below a lower bound of 1.5 (tolerance 1.5e-6).
TEST(NewtonSolve, ARootBeyondABoundWithinTheBoundToleranceIsASolution) {
    struct Case {
        double root;
        const char* lower;
        bool converges;
        const char* says;
    };
    const Case cases[] = {
        {10.0 + 8e-6, nullptr, true, "above its upper bound 10.0 by 8e-06, within the bound tolerance"},
        {10.0 + 1.2e-5, nullptr, false, "above its upper bound 10.0 by 1.2e-05"},
        {1.5 - 1.4e-6, "1.5", true, "below its lower bound 1.5 by 1.4e-06, within the bound tolerance"},
        {1.5 - 1.6e-6, "1.5", false, "below its lower bound 1.5 by 1.6e-06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<driver::UserSetting> settings = {{"A", driver::FormatReal(c.root * c.root)}};
        if (c.lower) settings.push_back({"X.LOWER", c.lower});
        Driven<toy::KZ_ROOTS> roots(Options(settings));
        ASSERT_TRUE(roots.report.ok());
        const solver::SolveResult r = solver::Solve(roots.report);
        EXPECT_EQ(r.ok(), c.converges) << r.error;
        if (!c.converges) {
            EXPECT_TRUE(Has(r.error, "; without the bounds the equations are solved at X = ")) << r.error;
            EXPECT_TRUE(Has(r.error, c.says)) << r.error;
            EXPECT_TRUE(r.warnings.empty());
            continue;
        }
        // The tolerance moves no solution: X is the root itself.
        EXPECT_NEAR(ValueOf(r, "X"), std::sqrt(roots.model->A.Real()), 1e-10);
        EXPECT_LE(r.residualNorm, 1e-10);
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_TRUE(Has(r.warnings[0], "X = ")) << r.warnings[0];
        EXPECT_TRUE(Has(r.warnings[0], c.says)) << r.warnings[0];
    }
}

// Where Newton fails after the rule that clears a step's rounding cleared
// a change, the same start runs again without it. From S = 1e20 the first
// step's change of S (to 1) puts the rounding at 2e4: the changes of the
// tiny Y and Z are cleared, and they move a step later. At an iteration
// limit one short of that, the run with the rule fails and the run without
// it converges; a failure where the rule cleared nothing (X^2 = 400, no
// root within X's bound 10) is not made again without it (it is made again
// twice, as every failure is, with the steps at the unknowns' own scale,
// then with its traces at 0 sized by their rows too; then in stages: from
// where the first run ended, X at its bound, a first stage that takes no
// step, and from the start as many stages as the work a failure may add
// after its first run allows).
TEST(NewtonSolve, TheRunWithoutTheRoundingRuleIsItsFallback) {
    const std::vector<driver::UserSetting> far = {{"S", "1e20"}, {"W(A)", "0"}, {"Y", "1e-300"},
                                                  {"Z", "1e-300"}, {"X", "2"},      {"A", "4"}};
    int withRule = 0;
    {
        Driven<toy::KZ_ROOTS> roots(Options(far, {"A"}));
        const solver::SolveResult r = solver::Solve(roots.report);
        ASSERT_TRUE(r.ok()) << r.error;
        withRule = r.iterations;
    }
    Driven<toy::KZ_ROOTS> roots(Options(far, {"A"}));
    solver::SolveOptions options;
    options.maxIterations = withRule - 1;
    const solver::SolveResult r = solver::Solve(roots.report, options);
    ASSERT_TRUE(r.ok()) << r.error << " with the rule: " << withRule;
    EXPECT_LE(r.iterations, options.maxIterations);
    EXPECT_NEAR(ValueOf(r, "X"), 2.0, 1e-12);
    EXPECT_NEAR(ValueOf(r, "Y"), 0.5, 1e-12);

    Driven<toy::KZ_ROOTS> beyond(Options({{"X", "1"}, {"A", "400"}}));
    int runs = 0;
    solver::SolveOptions once;
    once.onlyStart = solver::Start::Defaults;
    once.onStep = [&](int iteration, const std::vector<double>&) { runs += iteration == 1; };
    EXPECT_FALSE(solver::Solve(beyond.report, once).ok());
    EXPECT_EQ(runs, 3 + 6);
}

// The rounding rule on one step: a trace's change below the rounding of
// the step's largest change (1e-7, rounding 2.2e-23) is cleared where it
// moves the trace by more than twice its size or off 0. A small throw,
// by more than the trace's own rounding, not halfway to 0 (a second
// liquid's fraction of 3.7e-42 thrown by 42 % of itself, beside a K-value
// of 6e39 in its equilibrium row), is cleared only by the rule that clears
// small throws, and else marked as left; a change that takes the trace at
// least halfway to 0, stays within its own rounding or lies above the
// step's rounding stands under both.
TEST(NewtonSolve, TheRoundingRuleClearsWhatRoundingThrowsATraceBy) {
    struct Case {
        const char* what;
        double x, dx;
        bool cleared, smallThrow;
    };
    constexpr double kTrace = 3.73124702863e-42;
    const Case cases[] = {
        {"moved by 42 % of itself", kTrace, -1.55658e-42, false, true},
        {"grown by half of itself", kTrace, 0.5 * kTrace, false, true},
        {"thrown across 0", kTrace, -1.6 * kTrace, false, true},
        {"thrown by more than twice its size", kTrace, 5e-27, true, false},
        {"thrown off 0", 0.0, -1.3e-29, true, false},
        {"taken to 0", kTrace, -kTrace, false, false},
        {"taken three quarters of the way to 0", kTrace, -0.75 * kTrace, false, false},
        {"moved within its own rounding", kTrace, 1e-16 * kTrace, false, false},
        {"above the step's rounding", 1e-20, 1e-20, false, false},
    };
    for (const Case& c : cases) {
        for (const bool smallThrows : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (smallThrows ? ", small throws cleared" : ""));
            std::vector<double> dx{1e-7, c.dx};
            const std::vector<double> x{0.5, c.x};
            bool left = false;
            const bool cleared = c.cleared || (smallThrows && c.smallThrow);
            EXPECT_EQ(solver::newton::ClearRounding(dx, x, smallThrows, &left), cleared);
            EXPECT_EQ(dx[1], cleared ? 0.0 : c.dx);
            EXPECT_EQ(dx[0], 1e-7);
            EXPECT_EQ(left, !smallThrows && c.smallThrow);
        }
    }
}

// The steps without bounds go on along the bounded steps' path: together
// they keep to the iteration limit, and converge once it admits them both.
TEST(NewtonSolve, TheSolveWithoutBoundsSharesTheIterationLimit) {
    const std::vector<driver::UserSetting> beyondUpper = {{"A", driver::FormatReal((10.0 + 8e-6) * (10.0 + 8e-6))}};
    Driven<toy::KZ_ROOTS> first(Options(beyondUpper));
    const solver::SolveResult all = solver::Solve(first.report);
    ASSERT_TRUE(all.ok()) << all.error;
    ASSERT_EQ(all.warnings.size(), 1u);  // solved without the bounds
    for (int most = 0; most <= all.iterations + 1; ++most) {
        SCOPED_TRACE("--max-iterations " + std::to_string(most));
        Driven<toy::KZ_ROOTS> roots(Options(beyondUpper));
        solver::SolveOptions options;
        options.maxIterations = most;
        const solver::SolveResult r = solver::Solve(roots.report, options);
        EXPECT_LE(r.iterations, most);
        EXPECT_EQ(r.ok(), most >= all.iterations) << r.error;
    }
}

// A row holding one unknown alone, linear in it, that puts the unknown
// beyond a bound leaves no solution inside the bounds, whatever the steps:
// the solve names that row and stops before Newton, where the steps would
// have failed after a singular Jacobian or at the iteration limit, still
// reducing the residuals (which more iterations would not have helped). A
// row not linear in its unknown shows no such thing alone (X^2 = 400 has
// its roots 20 and -20, each beyond one of X's bounds [0, 10]): Newton
// runs, and its failure for another reason names the row and the bound,
// and says nothing of more iterations: its one step took the residual
// from 375 to 302, no halving.
TEST(NewtonSolve, AFailureNamesARowThatAlonePutsItsUnknownBeyondABound) {
    struct Case {
        std::vector<driver::UserSetting> settings;
        int maxIterations;
        const char* error;
        bool newtonRan;
    };
    // S - sum(W) with W fixed at 1/3 each: S = 1, above an upper bound 0.5.
    const driver::UserSetting upper{"S.UPPER", "0.5"};
    const char* noAnswer = "no answer lies within the bounds: equation 'Total' holds S alone and is solved at S = 1.0, "
                           "above its upper bound 0.5 by 0.5";
    const Case cases[] = {
        {{upper, {"A", "-1"}}, 50, noAnswer, false},
        {{upper}, 1, noAnswer, false},
        {{{"A", "400"}}, 1,
         "at equation 'Square'; bound in the way: equation 'Square' holds X alone and is solved at X = 20.0, above its "
         "upper bound 10.0 by 10",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Driven<toy::KZ_ROOTS> roots(Options(c.settings));
        solver::SolveOptions options;
        options.maxIterations = c.maxIterations;
        const solver::SolveResult r = solver::Solve(roots.report, options);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(Has(r.error, c.error)) << r.error;
        EXPECT_EQ(r.newtonRun > 0, c.newtonRan) << r.error;
        EXPECT_EQ(r.outcome == solver::Outcome::NoAnswerWithinBounds, !c.newtonRan) << r.error;
        EXPECT_FALSE(Has(r.error, "--max-iterations")) << r.error;
        if (!c.newtonRan) {
            EXPECT_EQ(r.error, noAnswer);
        }
    }
}

// A step that overshoots a bound stops short of it: from X = 5 the full
// Newton step for X^2 = 99 reaches 12.4, beyond X's upper bound 10, so the
// first point is 99% of the way to 10 rather than the bound itself (on
// which a model such as the stream's density would be degenerate).
TEST(NewtonSolve, AStepOvershootingABoundStopsShortOfIt) {
    Driven<toy::KZ_ROOTS> roots(Options({{"X", "5"}, {"A", "99"}}));
    std::vector<double> xs;
    solver::SolveOptions options;
    options.onStep = [&](int, const std::vector<double>& x) { xs.push_back(x[0]); };
    const solver::SolveResult r = solver::Solve(roots.report, options);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_GE(xs.size(), 2u);
    EXPECT_DOUBLE_EQ(xs[0], 5.0 + 0.99 * (10.0 - 5.0));
    EXPECT_NEAR(xs.back(), std::sqrt(99.0), 1e-9);
}

TEST(NewtonSolve, ProcedureRowsMapOntoTheUnknowns) {
    Driven<toy::KZ_PROCTOY> proc({});
    ASSERT_TRUE(proc.report.ok());
    const solver::SolveResult r = solver::Solve(proc.report);
    ASSERT_TRUE(r.ok()) << r.error;
    // P is fixed: its entry in each row is dropped.
    EXPECT_EQ(Names(r), (std::vector<std::string>{"T", "Q", "R"}));
    EXPECT_NEAR(ValueOf(r, "T"), 2.0, 1e-9);
    EXPECT_NEAR(ValueOf(r, "Q"), 5.0, 1e-9);
    EXPECT_NEAR(ValueOf(r, "R"), 2.0, 1e-9);
    EXPECT_EQ(proc.model->P.Real(), 1.0);
}

// A failed request says what failed; a routine library that cannot be used
// is the installation's fault (bad input), not the model's.
TEST(NewtonSolve, FailedProcedureRequestsStopTheSolve) {
    struct Case {
        int residualStatus, jacobianStatus;
        const char* error;
        bool badInput;
    };
    const Case cases[] = {
        {-3, 0,
         "cannot evaluate the starting point: procedure call 'Fake': routine library fake: no entry point TW55IF_FAKE",
         true},
        {0, -4,
         "did not converge after 0 iteration(s) (Jacobian: procedure call 'Fake': routine library fake: no such "
         "interface level): largest residual 4.0 at equation 'Spec'",
         false},
    };
    for (const Case& c : cases) {
        Driven<toy::KZ_PROCTOY> proc({}, c.residualStatus, c.jacobianStatus);
        const solver::SolveResult r = solver::Solve(proc.report);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.badInput, c.badInput) << c.error;
    }
}

// ---- modelhost solve ---------------------------------------------------------------

TEST(ModelHostSolve, PrintsTheSolvedValues) {
    Outcome r = Toy({"solve", "roots", "--components", "A,B", "--set", "SW=5", "--set", "A=4", "--fix", "S=1",
                     "--set", "W(A).SPEC=FREE"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "solve ROOTS: 4 unknown(s), 4 equation(s); converged after ")) << r.out;
    EXPECT_TRUE(Has(r.out, "\n  X = 2.0\n  Y = 0.5\n  Z = 1.0\n  W(A) = 0.5\n")) << r.out;

    r = Toy({"solve", "PROCTOY"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "\n  T = 2.0\n  Q = 5.0\n  R = 2.0\n")) << r.out;
    EXPECT_EQ(r.err, "");

    // P is fixed by the model at 1, above the bound given: solved, and said.
    r = Toy({"solve", "PROCTOY", "--set", "P.UPPER=0.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "\n  T = 2.0\n  Q = 5.0\n  R = 2.0\n")) << r.out;
    EXPECT_TRUE(Has(r.err, "modelhost: warning: P is fixed at 1.0, outside its bounds [")) << r.err;
    EXPECT_TRUE(Has(r.err, ", 0.5]\n")) << r.err;

    // A model with no equation of its own: nothing to solve, and said so.
    r = Toy({"solve", "TOYSUB"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "solve TOYSUB: 0 unknown(s), 0 equation(s); nothing to solve\n")) << r.out;
}

TEST(ModelHostSolve, ErrorsAndExitStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {{"solve", "ROOTS", "--fix", "X=1"}, driver::kExitUnsolved,
         "modelhost: solve ROOTS: the system is not square: 3 unknown(s), 4 equation(s)"},
        {{"solve", "ROOTS", "--set", "A=-1"}, driver::kExitUnsolved, "modelhost: solve ROOTS: did not converge after "},
        {{"solve", "ROOTS", "--fix", "NOPE=1"}, driver::kExitBadInput, "modelhost: --fix NOPE=1: the model has no member NOPE"},
        {{"solve", "ROOTS", "--fix", "CMODE=X"}, driver::kExitBadInput,
         "modelhost: --fix CMODE=X: CMODE is a string parameter, not a real variable"},
        {{"solve", "ROOTS", "--fix", "X.UPPER=3"}, driver::kExitBadInput,
         "modelhost: --fix X.UPPER=3: only a variable's value can be fixed, not its UPPER"},
        {{"solve", "ROOTS", "--fix", "X=abc"}, driver::kExitBadInput,
         "modelhost: --fix X=abc: X is a real variable and cannot hold 'abc'"},
        {{"solve", "ROOTS", "--fix", "X"}, driver::kExitBadInput, "modelhost: --fix X: expected NAME=VALUE"},
        {{"solve", "RESTLESS", "--rounds", "2"}, driver::kExitUnsolved,
         "modelhost: assignments and sizing did not settle after 2 rounds"},
        {{"solve", "ROOTS", "--set", "X.LOWER=5", "--set", "X.UPPER=1"}, driver::kExitBadInput,
         "modelhost: solve ROOTS: the bounds of X are reversed: lower 5.0 is above upper 1.0"},
        {{"solve", "PROCTOY", "--set", "P.LOWER=2", "--set", "P.UPPER=1"}, driver::kExitBadInput,
         "the bounds of P are reversed"},
        {{"solve", "ROOTS", "--components", "A,B", "--fix", "X=1", "--set", "W(A).SPEC=FREE"}, driver::kExitUnsolved,
         "modelhost: solve ROOTS: the system is structurally singular (structural rank 3 of 4)"},
    };
    for (const Case& c : cases) {
        const Outcome r = Toy(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    }
}

}  // namespace
