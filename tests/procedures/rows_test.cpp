// Residuals and Jacobian rows of procedure equations against the stand-in
// routines' closed forms: the rows, the routine calls they cost, the
// difference steps within bounds, and the failure cases.
#include <cmath>
#include <limits>

#include "host/routines/closed_forms.h"
#include "procedures/solve/steps.h"
#include "tests/procedures/solve_fixture.h"

namespace {

using namespace proctest;
namespace cf = routines::closed;
const std::vector<cf::Component> kAB = cf::ComponentsNamed(std::vector<std::string>{"A", "B"});
const std::vector<cf::Component> kABC = cf::ComponentsNamed(std::vector<std::string>{"A", "B", "C"});
using T = KZ_ProcedureType;

constexpr double kUntouched = -777.0;
constexpr double kClamp = 1.79769313486231e308;

// The host's view of one block: entries from position 0 with a guard after.
struct Block {
    std::vector<double> entries;
    std::int32_t position = 0;
    std::int32_t status = 0;
    double at(std::size_t i) const { return entries[i]; }
};

Block JacobianRows(KZ_ProcedureType& proc, std::size_t room) {
    Block b{std::vector<double>(room + 1, kUntouched)};
    b.status = proc.Jacobian(b.entries.data(), &b.position);
    EXPECT_EQ(b.entries.back(), kUntouched) << "written past the block";
    return b;
}

Block ResidualValues(KZ_ProcedureType& proc) {
    Block b{std::vector<double>(static_cast<std::size_t>(proc.m_outputCount) + 1, kUntouched)};
    b.status = proc.Residuals(b.entries.data(), &b.position);
    EXPECT_EQ(b.position, proc.m_outputCount);
    EXPECT_EQ(b.entries.back(), kUntouched);
    return b;
}

// The vapour pressure of a mixture at T: P = sum z_i Psat_i(T); values only.
class ProcedureRows : public RoutineCalls {
protected:
    KZProc_PVAP_PRESSURE* NewVapourPressure(std::vector<double> zs) {
        z = ValuedArray(m, "Z", zs);
        return NewBound<KZProc_PVAP_PRESSURE>({Var(Tv), Array(z), Var(out)}, &list);
    }
    double Pvap(double T) const {
        std::vector<double> zs;
        for (const KZ_VarParam* v : z) zs.push_back(v->Real());
        return cf::VapourPressure<double>(T, zs, std::span<const cf::Component>(kABC.data(), zs.size()));
    }
    KZ_VarParam& Tv = Valued(m, "T", 80.0);
    KZ_VarParam& out = Valued(m, "PV", 1.5);
    std::vector<KZ_VarParam*> z;
};

TEST_F(ProcedureRows, ResidualIsOutputVariableLessResult) {
    auto* proc = NewVapourPressure({0.4, 0.6});
    const Block r = ResidualValues(*proc);
    EXPECT_EQ(r.status, host::kProcAccepted);
    EXPECT_EQ(r.at(0), 1.5 - Pvap(80.0));
    proc->Release();
}

// Outputs in argument and element order: three arrays, then three scalars.
TEST_F(ProcedureRows, ResidualsOfArrayOutputsInOrder) {
    const std::vector<double> zs = {0.2, 0.3, 0.5};
    std::vector<In> args = {Var(Tv), Var(Valued(m, "P", 2.0)), Array(ValuedArray(m, "Z", zs))};
    std::vector<KZ_VarParam*> outs;
    for (int o = 0; o < 6; ++o) {
        auto vars = o < 3 ? ValuedArray(m, "O", {0.1 * o, 0.2 * o, 0.3 * o}) : std::vector<KZ_VarParam*>{&Valued(m, "S", o)};
        outs.insert(outs.end(), vars.begin(), vars.end());
        args.push_back(o < 3 ? Array(vars) : Var(*vars[0]));
    }
    auto* proc = NewBound<KZProc_PTRUECMPVLS>(args, &list);
    const Block r = ResidualValues(*proc);
    ASSERT_EQ(r.position, 12);
    const cf::FlashState f = cf::SplitAt(80.0, 2.0, cf::SplitFeed{zs, std::span<const cf::Component>(kABC.data(), zs.size())});
    std::vector<double> results = f.y;
    for (double x : f.x1) results.push_back(x);
    for (double rest : {0.0, 0.0, 0.0, f.VF, 0.0, 1.0}) results.push_back(rest);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(r.at(k), outs[k]->Real() - results[k]) << k;
    proc->Release();
}

// A failed call writes no residual, passes the status up and still moves
// the position past the block; so does a procedure not completely bound.
TEST_F(ProcedureRows, FailedCallMovesThePositionOnly) {
    auto* proc = NewVapourPressure({0.4, 0.6});
    hqx.failWith(Entry<KZProc_PVAP_PRESSURE>(), 3);
    Block r = ResidualValues(*proc);
    EXPECT_EQ(r.status, host::kProcRoutineFailed);
    EXPECT_EQ(r.at(0), kUntouched);
    const Block j = JacobianRows(*proc, 4);
    EXPECT_EQ(j.status, host::kProcRoutineFailed);
    EXPECT_EQ(j.position, 4);
    EXPECT_EQ(j.at(0), 1.0);
    for (int c = 1; c < 4; ++c) EXPECT_EQ(j.at(c), 0.0) << "a new cache is zeroed";
    proc->Release();

    auto* unbound = NewProc<KZProc_PVAP_PRESSURE>(false, &list);
    BindArgs(*unbound, {Var(Tv), Array(ValuedArray(m, "Z", {0.5, 0.5})), Var(out)});
    unbound->EndArgs();
    r = ResidualValues(*unbound);
    EXPECT_EQ(r.status, host::kProcNotReady);
    const Block u = JacobianRows(*unbound, 4);
    EXPECT_EQ(u.status, host::kProcNotReady);
    EXPECT_EQ(u.position, 4);
    EXPECT_EQ(Calls<KZProc_PVAP_PRESSURE>(), 2) << "the failed residual call, then the Jacobian's";
    unbound->Release();
}

// Differences: one opening call and one per active input; the same point
// again costs nothing; a residual after it finds the unmoved results.
TEST_F(ProcedureRows, DifferencedJacobianCalls) {
    auto* proc = NewVapourPressure({0.4, 0.6});
    ASSERT_EQ(proc->m_activeInputs, 3);
    const Block j = JacobianRows(*proc, 4);
    EXPECT_EQ(j.status, host::kProcAccepted);
    EXPECT_EQ(j.position, 4);
    EXPECT_EQ(Calls<KZProc_PVAP_PRESSURE>(0), 1 + 3);
    EXPECT_FALSE(proc->m_calledSinceJacobian);
    EXPECT_EQ(j.at(0), 1.0);
    const double h = 1e-6 * 80.0;
    EXPECT_EQ(j.at(1), -(Pvap(80.0 + h) - Pvap(80.0)) / h);
    EXPECT_NEAR(j.at(2), -cf::SaturationPressure(kAB[0], 80.0), 1e-6);
    EXPECT_NEAR(j.at(3), -cf::SaturationPressure(kAB[1], 80.0), 1e-6);
    EXPECT_EQ(Tv.Real(), 80.0);

    const Block again = JacobianRows(*proc, 4);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.entries, j.entries);
    EXPECT_EQ(Calls<KZProc_PVAP_PRESSURE>(0), 4);
    const Block r = ResidualValues(*proc);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.at(0), 1.5 - Pvap(80.0));

    z[0]->SetCurrentValue(0.5);
    JacobianRows(*proc, 4);
    EXPECT_EQ(Calls<KZProc_PVAP_PRESSURE>(0), 8) << "moved inputs: a new difference pass";
    proc->Release();
}

// Analytic derivatives: one routine call serves residuals and rows.
TEST_F(ProcedureRows, AnalyticJacobianCalls) {
    const std::vector<double> ys = {0.3, 0.7};
    KZ_VarParam& P = Valued(m, "P", 2.0);
    auto* proc = NewBound<KZProc_PENTR_MOL_VAP>({Var(Tv), Var(P), Array(ValuedArray(m, "Y", ys)), Var(out)}, &list);
    const Block j = JacobianRows(*proc, 5);
    EXPECT_EQ(j.status, host::kProcAccepted);
    EXPECT_EQ(Calls<KZProc_PENTR_MOL_VAP>(), 1);
    EXPECT_EQ(Calls<KZProc_PENTR_MOL_VAP>(4), 1);
    const double Tabs = 80.0 + cf::kZeroCelsius;
    const double lnT = std::log(Tabs / 298.15);
    // The routine evaluates the vapour at y / sum y: d/dy_i = (cp_i - sum y cp) lnT.
    const double cp = 0.3 * 30.0 + 0.7 * 40.0;
    const double expected[] = {1.0, -cp / Tabs, cf::kRkJ / 2.0, -(30.0 - cp) * lnT, -(40.0 - cp) * lnT};
    for (int c = 0; c < 5; ++c) EXPECT_NEAR(j.at(c), expected[c], 1e-12 * (1.0 + std::fabs(expected[c]))) << c;
    ResidualValues(*proc);
    JacobianRows(*proc, 5);
    EXPECT_EQ(Calls<KZProc_PENTR_MOL_VAP>(), 1) << "nothing moved";
    Tv.SetCurrentValue(90.0);
    ResidualValues(*proc);
    const Block moved = JacobianRows(*proc, 5);
    EXPECT_EQ(moved.status, 0);
    EXPECT_EQ(Calls<KZProc_PENTR_MOL_VAP>(4), 2) << "the residual's call brought the derivatives";
    EXPECT_NE(moved.at(1), j.at(1));
    proc->Release();
}

// Steps and trial points of a forward difference, as the design lists them:
// x with its bounds, the step h and the trial point t = x + h.
struct StepCase {
    double x, lower, upper, h, t;
};
constexpr StepCase kDesignSteps[] = {
    {2.5, 0.0, 10.0, 1e-6 * 2.5, 2.5 + 1e-6 * 2.5},        // relative step
    {0.5, 0.0, 10.0, 1e-6, 0.5 + 1e-6},                    // absolute step
    {-40.0, -100.0, 0.0, 1e-6 * 40.0, -40.0 + 1e-6 * 40.0},  // relative to |x|
    {10.0, 0.0, 10.0, -(1e-6 * 10.0), 10.0 - 1e-6 * 10.0},   // backward at the upper bound
    {1.0, 0.9999992, 1.0000005, 0.9999992 - 1.0, 0.9999992},  // both outside: the farther bound
    {0.0, -5e-7, 5e-7, 5e-7, 5e-7},                        // a tie takes the upper bound
    {12.0, 0.0, 10.0, -12.0, 0.0},                         // above the bounds: the lower one
};

TEST(DifferenceSteps, WithinBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<StepCase> cases(std::begin(kDesignSteps), std::end(kDesignSteps));
    cases.push_back({3.0, 3.0, 3.0, 0.0, 3.0});               // no room: no step
    cases.push_back({3.0, nan, nan, 3e-6, 3.0 + 3e-6});      // bounds that are no number bound nothing
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " in [" << c.lower << ", " << c.upper << "]");
        const auto [h, t] = procedures::StepWithinBounds(c.x, c.lower, c.upper);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(t, c.t);
    }
}

TEST(DifferenceSteps, CoefficientsClampedOnlyForSmallSteps) {
    EXPECT_EQ(procedures::DifferenceCoefficient(2e-6, 1e-6), -2.0);
    EXPECT_EQ(procedures::DifferenceCoefficient(1e300, 1e-10), -kClamp);
    EXPECT_EQ(procedures::DifferenceCoefficient(-1e300, 1e-10), kClamp);
    EXPECT_EQ(procedures::DifferenceCoefficient(1e300, -1e-10), kClamp);
    EXPECT_EQ(procedures::DifferenceCoefficient(-1e300, -1e-10), -kClamp);
    EXPECT_EQ(procedures::DifferenceCoefficient(std::numeric_limits<double>::quiet_NaN(), 1e-10), -kClamp);
    EXPECT_EQ(procedures::DifferenceCoefficient(1e308, -12.0), 1e308 / 12.0) << "a step above 1 divides";
}

// The same steps through a wrapper: the routine is called at the listed
// trial point, the coefficient is the difference over the listed step, and
// the temperature is back at x afterwards.
TEST_F(ProcedureRows, BoundsShapeTheTemperatureStep) {
    for (const StepCase& c : kDesignSteps) {
        SCOPED_TRACE(c.x);
        auto* proc = NewVapourPressure({1.0});
        Tv.SetCurrentValue(c.x);
        SetBounds(Tv, c.lower, c.upper);
        const Block j = JacobianRows(*proc, 3);
        EXPECT_EQ(j.status, host::kProcAccepted);
        EXPECT_EQ(j.at(1), -(Pvap(c.t) - Pvap(c.x)) / c.h);
        EXPECT_EQ(Tv.Real(), c.x);
        proc->Release();
    }
}

// Columns without a call: an input the controller excludes, and one whose
// bounds leave no step.
TEST_F(ProcedureRows, ZeroColumnsWithoutCalls) {
    auto* proc = NewVapourPressure({0.4, 0.6});
    RecordingController controller;
    controller.inactive.push_back(z[0]);
    proc->SetUpdateController(&controller);
    SetBounds(*z[1], 0.6, 0.6);
    const Block j = JacobianRows(*proc, 4);
    EXPECT_EQ(j.status, host::kProcAccepted);
    EXPECT_EQ(Calls<KZProc_PVAP_PRESSURE>(0), 2) << "the opening call and T's";
    EXPECT_NE(j.at(1), 0.0);
    EXPECT_EQ(j.at(2), 0.0);
    EXPECT_EQ(j.at(3), 0.0);
    const Block cached = JacobianRows(*proc, 4);
    EXPECT_EQ(cached.entries, j.entries) << "the zeros are cached like any column";
    proc->Release();
}

// A failed difference call: 0.0 in its column, the first failure's status,
// the variable put back, and the differences due again next time.
TEST_F(ProcedureRows, FailedDifferenceCall) {
    auto* proc = NewVapourPressure({0.4, 0.6});
    hqx.delayFaults(Entry<KZProc_PVAP_PRESSURE>(), 2);
    hqx.failWith(Entry<KZProc_PVAP_PRESSURE>(), 6);
    const Block j = JacobianRows(*proc, 4);
    EXPECT_EQ(j.status, host::kProcRoutineFailed);
    EXPECT_EQ(j.position, 4);
    EXPECT_EQ(j.at(0), 1.0);
    EXPECT_NE(j.at(1), 0.0) << "T's call succeeded";
    EXPECT_EQ(j.at(2), 0.0);
    EXPECT_EQ(j.at(3), 0.0);
    EXPECT_EQ(z[0]->Real(), 0.4);
    EXPECT_EQ(z[1]->Real(), 0.6);
    EXPECT_TRUE(proc->m_calledSinceJacobian);
    EXPECT_EQ(Calls<KZProc_PVAP_PRESSURE>(0), 4);

    hqx.failWith(Entry<KZProc_PVAP_PRESSURE>(), 0);
    const Block again = JacobianRows(*proc, 4);
    EXPECT_EQ(again.status, host::kProcAccepted) << "the opening call runs again after a failure";
    EXPECT_EQ(Calls<KZProc_PVAP_PRESSURE>(0), 8);
    EXPECT_EQ(again.at(1), j.at(1));
    EXPECT_NEAR(again.at(2), -cf::SaturationPressure(kAB[0], 80.0), 1e-6);
    const Block r = ResidualValues(*proc);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.at(0), 1.5 - Pvap(80.0));
    proc->Release();
}

// Results too large for a small step are clamped with the quotient's sign.
TEST_F(ProcedureRows, HugeDifferencesAreClamped) {
    auto* proc = NewVapourPressure({1.0});
    hqx.delayFaults(Entry<KZProc_PVAP_PRESSURE>(), 1);
    hqx.forceOutputs(Entry<KZProc_PVAP_PRESSURE>(), 1, 1e308);
    const Block j = JacobianRows(*proc, 3);
    EXPECT_EQ(j.status, host::kProcAccepted);
    EXPECT_EQ(j.at(1), -kClamp);
    EXPECT_EQ(j.at(2), -kClamp);
    proc->Release();
}

// The rows keep the block the host registered when the solver variables
// change after binding: extra ones get no column, missing ones a zero.
TEST_F(ProcedureRows, ChangedSolverVariablesStayInTheBlock) {
    auto* proc = NewVapourPressure({0.4, 0.6});
    JacobianRows(*proc, 4);
    z[0]->OverrideSolverVariable(0);
    z[1]->SetCurrentValue(0.7);
    const Block fewer = JacobianRows(*proc, 4);
    EXPECT_EQ(fewer.position, 4);
    EXPECT_NEAR(fewer.at(2), -cf::SaturationPressure(kAB[1], 80.0), 1e-6) << "z1 moved into z0's column";
    EXPECT_EQ(fewer.at(3), 0.0);
    const Block cached = JacobianRows(*proc, 4);
    EXPECT_EQ(cached.entries, fewer.entries);
    proc->Release();

    KZ_VarParam& uom = m.Integer("UOM");
    auto* crit = NewBound<KZProc_PCRIT_PRESS>({Array(ValuedArray(m, "Z", {0.5, 0.5})), Var(uom), Var(out)}, &list);
    ASSERT_EQ(crit->m_activeInputs, 2);
    uom.OverrideSolverVariable(1);
    const Block more = JacobianRows(*crit, 3);
    EXPECT_EQ(more.position, 3);
    EXPECT_EQ(Calls<KZProc_PCRIT_PRESS>(0), 3) << "no call for a column past the block";
    EXPECT_EQ(uom.Integer(), 0);
    crit->Release();
}

// A variable still at its default takes its trial value through Assign and
// its value back as the current value.
TEST_F(ProcedureRows, TrialValueOfADefaultVariable) {
    KZ_REALVARIABLE fresh(true);
    ASSERT_TRUE(fresh.IsDefaultAssignment());
    auto* proc = NewBound<KZProc_PVAP_PRESSURE>({Var(fresh), Array(ValuedArray(m, "Z", {1.0})), Var(out)}, &list);
    host::clearLogs();
    JacobianRows(*proc, 3);
    ASSERT_EQ(host::assignmentLog().size(), 1u);
    EXPECT_EQ(host::assignmentLog()[0].value.Real(), 1.0 + 1e-6);
    EXPECT_EQ(host::assignmentLog()[0].passB, 0x3E000000u);
    EXPECT_EQ(fresh.Real(), 1.0);
    EXPECT_FALSE(fresh.IsDefaultAssignment());
    proc->Release();
}

// Without inputs, or without solver-variable inputs, a row is its 1 alone.
TEST_F(ProcedureRows, RowsWithoutColumns) {
    auto* mode = NewBound<KZProc_PSOLMODE>({Var(out)}, &list);
    Block j = JacobianRows(*mode, 1);
    EXPECT_EQ(j.position, 1);
    EXPECT_EQ(j.at(0), 1.0);
    JacobianRows(*mode, 1);
    EXPECT_EQ(Calls<KZProc_PSOLMODE>(0), 2);
    mode->Release();

    KZ_VarParam& T = Valued(m, "T2", 80.0);
    KZ_VarParam& P = Valued(m, "P2", 1.0);
    T.OverrideSolverVariable(0);
    P.OverrideSolverVariable(0);
    auto* water = NewBound<KZProc_PENTH_MOL_WAT>({Var(T), Var(P), Var(out)}, &list);
    ASSERT_EQ(water->m_activeInputs, 0);
    j = JacobianRows(*water, 1);
    EXPECT_EQ(j.status, host::kProcAccepted);
    EXPECT_EQ(j.position, 1);
    EXPECT_EQ(j.at(0), 1.0);
    water->Release();
}

// Without memory for the derivative stores on the first request (the
// cache, the saved outputs, or both): a no-memory status, the position past
// the block, each row its 1 and then zeros, nothing past the block and the
// temperature untouched; the next request makes the stores and differences.
TEST_F(ProcedureRows, DifferencesWithoutMemoryRecover) {
    const struct Case {
        const char* what;
        std::uint64_t successes, failures;
    } cases[] = {{"no cache", 0, 1}, {"no saved outputs", 1, 1}, {"neither", 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* proc = NewVapourPressure({0.4, 0.6});
        for (routine_test::RoutineLibrary* l : {&hqx, &duv, &tessary}) l->reset();
        const std::uint64_t refusedBefore = host::allocStats().refused;
        host::injectAllocFailure(c.successes, c.failures);
        const Block starved = JacobianRows(*proc, 4);
        host::injectAllocFailure(0, 0);
        EXPECT_EQ(host::allocStats().refused - refusedBefore, c.failures);
        EXPECT_EQ(starved.status, host::kProcNoMemory);
        EXPECT_EQ(starved.position, 4);
        EXPECT_EQ(starved.entries, (std::vector<double>{1.0, 0.0, 0.0, 0.0, kUntouched}));
        EXPECT_EQ(Tv.Real(), 80.0);
        EXPECT_EQ(Calls<KZProc_PVAP_PRESSURE>(0), 1) << "the opening call only";

        const Block recovered = JacobianRows(*proc, 4);
        EXPECT_EQ(recovered.status, 0) << "the opening call is skipped: nothing moved";
        EXPECT_EQ(recovered.position, 4);
        EXPECT_EQ(Calls<KZProc_PVAP_PRESSURE>(0), 1 + 3);
        const double h = 1e-6 * 80.0;
        EXPECT_EQ(recovered.at(0), 1.0);
        EXPECT_EQ(recovered.at(1), -(Pvap(80.0 + h) - Pvap(80.0)) / h);
        EXPECT_NEAR(recovered.at(2), -cf::SaturationPressure(kAB[0], 80.0), 1e-6);
        EXPECT_NEAR(recovered.at(3), -cf::SaturationPressure(kAB[1], 80.0), 1e-6);
        EXPECT_FALSE(proc->m_calledSinceJacobian);
        proc->Release();
    }
}

}  // namespace
