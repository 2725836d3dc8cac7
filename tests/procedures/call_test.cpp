// The call handler against the stand-in routines: the skip test, call
// types, the library check, statuses, the component list's bracket, the
// pre-call and post-call requests and the copy-back of inputs.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <unistd.h>

#include "host/routines/closed_forms.h"
#include "host/routines/routine_abi.h"
#include "tests/procedures/solve_fixture.h"

namespace {

using namespace proctest;
namespace cf = routines::closed;
using T = KZ_ProcedureType;

class CallHandler : public RoutineCalls {
protected:
    // A polymer liquid conductivity: six real inputs, no analytic derivatives.
    KZProc_PCOND_LIQP* NewCondLiqP() {
        z = ValuedArray(m, "Z", {0.2, 0.3, 0.5});
        return NewBound<KZProc_PCOND_LIQP>({Var(Tv), Var(Pv), Array(z), Var(Valued(m, "ZMOM", 0.5)),
                                            Array(ValuedArray(m, "SFLOW", {1.0, 2.0})), Var(Valued(m, "SMOM", 0.25)),
                                            Var(out)},
                                           &list);
    }
    // The first residual of a request; every residual position is passed.
    double Residual(KZ_ProcedureType& proc, std::int32_t* status = nullptr) {
        std::vector<double> r(static_cast<std::size_t>(proc.m_outputCount) + 1, kUntouched);
        std::int32_t at = 0;
        const std::int32_t s = proc.Residuals(r.data(), &at);
        if (status) *status = s;
        EXPECT_EQ(at, proc.m_outputCount);
        EXPECT_EQ(r.back(), kUntouched);
        return r.front();
    }
    static constexpr double kUntouched = -777.0;
    KZ_VarParam& Tv = Valued(m, "T", 80.0);
    KZ_VarParam& Pv = Valued(m, "P", 2.0);
    KZ_VarParam& out = Valued(m, "K", 0.0);
    std::vector<KZ_VarParam*> z;
};

// Unchanged inputs skip the routine and reuse its results; a changed output
// variable alone changes only its residual; a changed input calls again.
TEST_F(CallHandler, SkipsUnchangedInputs) {
    auto* proc = NewCondLiqP();
    std::int32_t status = 0;
    const double first = Residual(*proc, &status);
    EXPECT_EQ(status, host::kProcAccepted);
    EXPECT_EQ(Calls<KZProc_PCOND_LIQP>(0), 1);
    const std::vector<double> zs = {0.2, 0.3, 0.5};
    const double expected = cf::LiquidConductivity<double>(80.0, zs, cf::ComponentsNamed(std::vector<std::string>{"A", "B", "C"})) *
                            cf::PolymerFactor(0.5, 0.25);
    EXPECT_DOUBLE_EQ(first, 0.0 - expected);

    EXPECT_DOUBLE_EQ(Residual(*proc, &status), first);
    EXPECT_EQ(status, 0) << "not called";
    out.SetCurrentValue(1.0);
    EXPECT_DOUBLE_EQ(Residual(*proc, &status), 1.0 - expected);
    EXPECT_EQ(Calls<KZProc_PCOND_LIQP>(), 1);
    EXPECT_EQ(list.PropertiesCallsBegun(), 1);
    EXPECT_EQ(list.PropertiesCallsEnded(), 1);

    z[1]->SetCurrentValue(0.4);
    Residual(*proc, &status);
    EXPECT_EQ(status, host::kProcAccepted);
    EXPECT_EQ(Calls<KZProc_PCOND_LIQP>(0), 2);

    host::SetAlwaysCall(true);
    Residual(*proc);
    Residual(*proc);
    EXPECT_EQ(Calls<KZProc_PCOND_LIQP>(0), 4) << "the host forbids skipping";
    proc->Release();
}

// A NaN input is a changed cell at every request, so the routine runs every
// time; its NaN result is a failure the host reports, passed up unchanged.
TEST_F(CallHandler, NotANumberInputCallsEveryTime) {
    auto* proc = NewCondLiqP();
    Tv.SetCurrentValue(std::numeric_limits<double>::quiet_NaN());
    for (int i = 1; i <= 3; ++i) {
        std::int32_t status = 0;
        EXPECT_EQ(Residual(*proc, &status), kUntouched);
        EXPECT_EQ(status, host::kProcBadOutputs);
        EXPECT_EQ(Calls<KZProc_PCOND_LIQP>(0), i);
    }
    EXPECT_EQ(proc->ReportedFailures(), 3);
    proc->Release();
}

// The routine's own failure: its status comes back unchanged, nothing is
// written, and the next request at the same inputs calls again.
TEST_F(CallHandler, FailureClearsTheLastCall) {
    auto* proc = NewCondLiqP();
    const double good = Residual(*proc);
    z[0]->SetCurrentValue(0.25);
    hqx.failWith(Entry<KZProc_PCOND_LIQP>(), 7);
    std::int32_t status = 0;
    EXPECT_EQ(Residual(*proc, &status), kUntouched);
    EXPECT_EQ(status, host::kProcRoutineFailed);
    EXPECT_EQ(proc->LastIFail(), 7);
    EXPECT_EQ(list.PropertiesCallsBegun(), 2);
    EXPECT_EQ(list.PropertiesCallsEnded(), 2) << "the bracket closes after a failed routine";

    hqx.failWith(Entry<KZProc_PCOND_LIQP>(), 0);
    const double again = Residual(*proc, &status);
    EXPECT_EQ(status, host::kProcAccepted) << "called again, not skipped";
    EXPECT_EQ(Calls<KZProc_PCOND_LIQP>(0), 3);
    EXPECT_NE(again, good);
    hqx.forceOutputs(Entry<KZProc_PCOND_LIQP>(), 1, std::numeric_limits<double>::infinity());
    z[0]->SetCurrentValue(0.2);
    Residual(*proc, &status);
    EXPECT_EQ(status, host::kProcBadOutputs);
    proc->Release();
}

// A library the host cannot find: a negative status before any bracket or
// call; the procedure still counts as called since its Jacobian.
TEST_F(CallHandler, MissingLibraryIsAStatus) {
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("orvalen-empty-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    auto* proc = NewCondLiqP();
    std::int32_t status = 0;
    {
        routine_test::ScopedEnv env("ORVALEN_ROUTINE_DIR", empty.c_str());
        proc->m_calledSinceJacobian = false;
        EXPECT_EQ(Residual(*proc, &status), kUntouched);
        EXPECT_EQ(status, host::kProcLibraryMissing);
        EXPECT_EQ(list.PropertiesCallsBegun(), 0);
        EXPECT_EQ(list.PropertiesCallsEnded(), 0);
        EXPECT_TRUE(proc->m_calledSinceJacobian);
        EXPECT_TRUE(proc->LastCall(T::NoCall));
    }
    std::filesystem::remove(empty);
    Residual(*proc, &status);
    EXPECT_EQ(status, host::kProcAccepted) << "the same inputs, called once the library is there";
    EXPECT_EQ(Calls<KZProc_PCOND_LIQP>(0), 1);
    proc->Release();
}

// A library file that lacks the routine (another library's file under the
// known name): a negative status, never a call through a null address.
TEST_F(CallHandler, MissingEntryPointIsAStatus) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("orvalen-wrong-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string suffix(routines::kLibrarySuffix);
    fs::copy_file(fs::path(ORVALEN_ROUTINE_DIR) / ("tessary" + suffix), dir / ("hqx" + suffix),
                  fs::copy_options::overwrite_existing);
    auto* proc = NewCondLiqP();
    {
        routine_test::ScopedEnv env("ORVALEN_ROUTINE_DIR", dir.c_str());
        std::int32_t status = 0;
        EXPECT_EQ(Residual(*proc, &status), kUntouched);
        EXPECT_EQ(status, host::kProcNoEntryPoint);
        EXPECT_EQ(list.PropertiesCallsBegun(), 0);
    }
    host::CloseRoutineLibraries();
    fs::remove_all(dir);
    std::int32_t status = 0;
    Residual(*proc, &status);
    EXPECT_EQ(status, host::kProcAccepted);
    proc->Release();
}

// Call types: a class with analytic derivatives asks for them on values and
// Jacobian requests; others never pass 3; an unknown type goes through.
TEST_F(CallHandler, CallTypesReachTheRoutine) {
    auto* analytic = NewBound<KZProc_PCOND_LIQ>({Var(Tv), Var(Pv), Array(ValuedArray(m, "Z", {0.5, 0.5})), Var(out)}, &list);
    Residual(*analytic);
    EXPECT_EQ(Calls<KZProc_PCOND_LIQ>(4), 1);
    EXPECT_EQ(analytic->HandleDerivativesCalls(), 2) << "set up at binding, then the hand-over";
    EXPECT_EQ(analytic->Call(T::JacobianCall, true), 0) << "the derivatives came with the values";
    Tv.SetCurrentValue(81.0);
    EXPECT_EQ(analytic->Call(T::JacobianCall, true), host::kProcAccepted);
    EXPECT_EQ(Calls<KZProc_PCOND_LIQ>(4), 2);
    EXPECT_EQ(Calls<KZProc_PCOND_LIQ>(), 2);
    analytic->Release();

    auto* plain = NewCondLiqP();
    EXPECT_EQ(plain->Call(T::JacobianCall, true), host::kProcAccepted);
    EXPECT_EQ(Calls<KZProc_PCOND_LIQP>(0), 1);
    EXPECT_EQ(plain->Call(T::ValuesCall, true), 0) << "a Jacobian and a values request are one call";
    EXPECT_EQ(plain->Call(static_cast<T::CallType>(7), true), 0) << "nothing due, nothing changed";
    z[0]->SetCurrentValue(0.3);
    EXPECT_EQ(plain->Call(static_cast<T::CallType>(7), true), host::kProcRoutineFailed);
    EXPECT_EQ(Calls<KZProc_PCOND_LIQP>(7), 1);
    plain->Release();
}

// A class without inputs calls its routine at every request.
TEST_F(CallHandler, NoInputsCallEveryTime) {
    KZ_VarParam& mode = Valued(m, "MODE", 0.0);
    auto* proc = NewBound<KZProc_PSOLMODE>({Var(mode)}, &list);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(Residual(*proc), -cf::kSolutionMode);
        EXPECT_EQ(Calls<KZProc_PSOLMODE>(0), i);
    }
    TW55CTL_CallRecord last{};
    ASSERT_EQ(tessary.lastCall(Entry<KZProc_PSOLMODE>(), &last), 1);
    EXPECT_EQ(last.inputValues, 0);
    EXPECT_TRUE(last.sameOffsets);
    EXPECT_TRUE(last.sameDims) << "no array sizes: one entry of the dimension store";
    EXPECT_TRUE(last.sameCells);
    EXPECT_EQ(last.ifailOnEntry, 1);
    proc->Release();
}

// What the routine writes into the handler's temporaries is dropped; what
// it writes into the host state cell stays.
TEST_F(CallHandler, HostCellsAndTemporaries) {
    auto* proc = NewCondLiqP();
    proc->m_passInteger = -3;
    hqx.writeHostCells(Entry<KZProc_PCOND_LIQP>(), 1, 42);
    Residual(*proc);
    EXPECT_EQ(proc->m_passCell, 42);
    EXPECT_EQ(proc->m_passInteger, -3);
    z[0]->SetCurrentValue(0.1);
    Residual(*proc);
    TW55CTL_CallRecord last{};
    ASSERT_EQ(hqx.lastCall(Entry<KZProc_PCOND_LIQP>(), &last), 1);
    EXPECT_EQ(last.callType, 0) << "not the 42 the last call left";
    EXPECT_EQ(last.hostInteger, -3);
    EXPECT_EQ(last.hostState, 42);
    EXPECT_EQ(last.ifailOnEntry, 1);
    proc->Release();
}

// The parameter-set wrapper's pre-call and post-call requests.
TEST_F(CallHandler, PreAndPostCalls) {
    std::vector<In> args;
    for (int i = 0; i < KZProc_PFLASH2W_PAR::NumInputs(); ++i)
        args.push_back(KZProc_PFLASH2W_PAR::ArgDims(i) ? Array(ValuedArray(m, "A", {0.5, 0.5})) : Var(Valued(m, "S", 1.0 + i)));
    args.push_back(Var(out));
    auto* proc = NewBound<KZProc_PFLASH2W_PAR>(args, &list);
    KZ_ProcedureType& host = *proc;
    EXPECT_EQ(host.Postcall(true), 0) << "no call to follow up";
    EXPECT_EQ(Calls<KZProc_PFLASH2W_PAR>(), 0);
    proc->m_calledSinceJacobian = false;
    EXPECT_EQ(host.Precall(true), host::kProcAccepted);
    EXPECT_TRUE(proc->m_calledSinceJacobian);
    EXPECT_EQ(host.Precall(true), 0);
    EXPECT_EQ(Calls<KZProc_PFLASH2W_PAR>(1), 1);
    EXPECT_EQ(host.Postcall(false), host::kProcAccepted) << "whatever the inputs";
    EXPECT_EQ(host.Postcall(false), 0);
    EXPECT_EQ(Calls<KZProc_PFLASH2W_PAR>(2), 1);

    duv.failWith(Entry<KZProc_PFLASH2W_PAR>(), 2);
    EXPECT_EQ(host.Precall(false), host::kProcRoutineFailed);
    EXPECT_EQ(proc->ReportedFailures(), 0);
    EXPECT_EQ(host.Postcall(true), 0) << "nothing since the failure to follow up";
    EXPECT_EQ(host.Precall(true), host::kProcRoutineFailed);
    EXPECT_EQ(proc->ReportedFailures(), 1);
    EXPECT_EQ(Calls<KZProc_PFLASH2W_PAR>(0), 0);
    proc->Release();

    // A class that keeps the host's requests runs nothing of the library.
    auto* copy = NewBound<KZProc_PCOPY1>({Var(Tv), Var(out)}, nullptr);
    EXPECT_EQ(static_cast<KZ_ProcedureType*>(copy)->Precall(true), 0);
    EXPECT_EQ(static_cast<KZ_ProcedureType*>(copy)->Postcall(true), 0);
    EXPECT_EQ(Calls<KZProc_PCOPY1>(), 0);
    copy->Release();
}

// Output presets: the output variables' values stand in the output cells
// when the routine starts (a failing routine leaves them there), before
// pre-calls too; a skipped request presets nothing.
TEST_F(CallHandler, OutputPresets) {
    KZ_VarParam& dsid = Valued(m, "DSID", 4.5);
    auto* proc =
        NewBound<KZProc_PVAPOR_PAR>({Var(Tv), Var(Pv), Array(ValuedArray(m, "Z", {0.5, 0.5, 0.0})), Var(dsid)}, &list);
    const std::int64_t first = proc->CellOffset(3);
    duv.failWith(Entry<KZProc_PVAPOR_PAR>(), 1);
    EXPECT_EQ(static_cast<KZ_ProcedureType*>(proc)->Precall(true), host::kProcRoutineFailed);
    EXPECT_EQ(proc->m_cells[first].real, 4.5);
    duv.failWith(Entry<KZProc_PVAPOR_PAR>(), 0);
    std::int32_t status = 0;
    const double r = Residual(*proc, &status);
    EXPECT_EQ(status, host::kProcAccepted);
    const double dsidResult = (0.5 * 20 + 0.5 * 16) * (0.5 * 16 + 0.5 * 30);  // mass density of z at 25 C
    EXPECT_DOUBLE_EQ(r, 4.5 - dsidResult);
    dsid.SetCurrentValue(7.0);
    EXPECT_DOUBLE_EQ(Residual(*proc, &status), 7.0 - dsidResult);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(proc->m_cells[first].real, dsidResult) << "skipped: no preset";
    proc->Release();

    // A class that keeps the host's answer finds its previous results.
    auto* plain = NewCondLiqP();
    Residual(*plain);
    const double result = plain->m_cells[plain->CellOffset(6)].real;
    out.SetCurrentValue(123.0);
    z[0]->SetCurrentValue(0.1);
    hqx.failWith(Entry<KZProc_PCOND_LIQP>(), 1);
    Residual(*plain);
    EXPECT_EQ(plain->m_cells[plain->CellOffset(6)].real, result);
    plain->Release();
}

// A pre-call clears the derivative store before the routine runs.
TEST_F(CallHandler, PreCallClearsTheDerivativeStore) {
    auto* proc = NewBound<KZProc_PCOND_LIQ>({Var(Tv), Var(Pv), Array(ValuedArray(m, "Z", {0.5, 0.5})), Var(out)}, &list);
    ASSERT_EQ(proc->m_derivativeCount, 4);
    for (int i = 0; i < 4; ++i) proc->m_routineDerivatives[i] = 9.0;
    EXPECT_EQ(proc->Call(T::PreCall, true), host::kProcAccepted);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(proc->m_routineDerivatives[i], 0.0);
    EXPECT_EQ(Calls<KZProc_PCOND_LIQ>(1), 1);
    proc->Release();
}

// The component bracket: a wrapper's component arrays run over its own list,
// a wrapper without one over the simulation's; arrays of another size fail
// the call with a negative IFAIL and the reason, and never guess.
TEST_F(CallHandler, ComponentArraysRunOverTheListOfTheCall) {
    const auto setList = [&](std::vector<std::string> names) {
        KZ_SetValue set;
        set.AddAll(names);
        list.attr(KZ_Attr::VALUE) = set;
    };
    // The list's names pick the data: B and C, not the first two of the table.
    auto* mw = NewBound<KZProc_PMOLWEIGHT>({Array(ValuedArray(m, "Z", {0.5, 0.5})), Var(out)}, &list);
    setList({"b", "C"});
    std::int32_t status = 0;
    EXPECT_DOUBLE_EQ(Residual(*mw, &status), 0.0 - (0.5 * 30 + 0.5 * 44));
    EXPECT_EQ(status, host::kProcAccepted);

    setList({"A", "B", "C"});
    mw->m_cells[mw->CellOffset(0)].real = 0.25;  // the cells differ: the routine is called again
    Residual(*mw, &status);
    EXPECT_EQ(status, host::kProcRoutineFailed);
    EXPECT_EQ(mw->LastIFail(), routines::kComponentsMismatch);
    const std::string why = host::DescribeFailure(*mw, status);
    EXPECT_NE(why.find("failed with IFAIL -1: a component array does not have one value per component"), std::string::npos)
        << why;
    EXPECT_EQ(list.PropertiesCallsBegun(), list.PropertiesCallsEnded());
    mw->Release();

    // Without a list of its own, the local molar weight runs over the simulation's.
    auto* local = NewBound<KZProc_PMOLWEIGHTL>({Array(ValuedArray(m, "X", {0.5, 0.5})), Var(Valued(m, "DSID", 1.0)), Var(out)},
                                               nullptr);
    host::SetSimulationComponents({"WATER", "A"});
    EXPECT_DOUBLE_EQ(Residual(*local, &status), 0.0 - (0.5 * 18.01528 + 0.5 * 16));
    host::SetSimulationComponents({"A", "B", "C"});
    local->m_cells[local->CellOffset(0)].real = 0.25;
    Residual(*local, &status);
    EXPECT_EQ(status, host::kProcRoutineFailed);
    EXPECT_EQ(local->LastIFail(), routines::kComponentsMismatch);
    local->Release();
}

// A list changed in place after a call (the same object, its members
// reordered, renamed, added to or taken from) is the list of the next call.
TEST_F(CallHandler, ListChangedInPlaceIsTheNextCallsList) {
    auto* mw = NewBound<KZProc_PMOLWEIGHT>({Array(ValuedArray(m, "Z", {0.25, 0.75})), Var(out)}, &list);
    ASSERT_EQ(list.fv().Members(), (std::vector<std::string>{"A", "B"}));
    std::int32_t status = 0;
    const auto residualAfterChange = [&] {
        mw->m_cells[mw->CellOffset(0)].real = -1.0;  // the cells differ: the routine is called again
        return Residual(*mw, &status);
    };
    EXPECT_DOUBLE_EQ(Residual(*mw, &status), 0.0 - (0.25 * 16 + 0.75 * 30));

    list.v().Clear();
    list.v() += "B";
    list.v() += "A";
    EXPECT_DOUBLE_EQ(residualAfterChange(), 0.0 - (0.25 * 30 + 0.75 * 16)) << "reordered";
    EXPECT_EQ(status, host::kProcAccepted);

    list.v() -= KZ_StrSetValue("A\"");
    list.v() += "C";
    EXPECT_DOUBLE_EQ(residualAfterChange(), 0.0 - (0.25 * 30 + 0.75 * 44)) << "renamed";

    list.v() += "A";
    residualAfterChange();
    EXPECT_EQ(status, host::kProcRoutineFailed) << "three components for arrays of two";
    EXPECT_EQ(mw->LastIFail(), routines::kComponentsMismatch);

    list.v() *= KZ_StrSetValue("C\"B\"");
    EXPECT_DOUBLE_EQ(residualAfterChange(), 0.0 - (0.25 * 30 + 0.75 * 44)) << "an earlier list again";
    EXPECT_EQ(status, host::kProcAccepted);
    EXPECT_EQ(list.PropertiesCallsBegun(), 5);
    EXPECT_EQ(list.PropertiesCallsEnded(), 5);
    mw->Release();
}

// After a call over a wrapper's own list the simulation's components stand
// again, for a wrapper without a list; so too after a list of the same names.
TEST_F(CallHandler, TheSimulationsComponentsStandAgainAfterTheCall) {
    auto* mw = NewBound<KZProc_PMOLWEIGHT>({Array(ValuedArray(m, "Z", {0.25, 0.75})), Var(out)}, &list);
    auto* local = NewBound<KZProc_PMOLWEIGHTL>(
        {Array(ValuedArray(m, "X", {0.25, 0.75})), Var(Valued(m, "DSID", 1.0)), Var(out)}, nullptr);
    host::SetSimulationComponents({"WATER", "A"});
    const double simulation = 0.0 - (0.25 * 18.01528 + 0.75 * 16);
    const auto residualAfterChange = [&](auto& proc) {
        proc.m_cells[proc.CellOffset(0)].real = -1.0;  // the cells differ: the routine is called again
        std::int32_t status = 0;
        const double r = Residual(proc, &status);
        EXPECT_EQ(status, host::kProcAccepted);
        return r;
    };
    for (const std::vector<std::string>& own : {std::vector<std::string>{"B", "C"}, {"WATER", "A"}}) {
        KZ_SetValue names;
        names.AddAll(own);
        list.attr(KZ_Attr::VALUE) = names;
        const double expected = own[0] == "B" ? 0.0 - (0.25 * 30 + 0.75 * 44) : simulation;
        EXPECT_DOUBLE_EQ(residualAfterChange(*mw), expected) << own[0];
        EXPECT_DOUBLE_EQ(residualAfterChange(*local), simulation) << "after a call over " << own[0];
    }
    mw->Release();
    local->Release();
}

// Copy-back: the parameter-set routine hands back changed inputs; flagged
// solver variables receive them (through Assign while at their default) and
// the controller hears of each write, once.
class CopyBack : public CallHandler {
protected:
    // PFLASH2_PAR: twelve reals (arrays at 2, 3, 5) and a constant integer.
    KZProc_PFLASH2_PAR* NewFlash2Par() {
        std::vector<In> args;
        scalars.clear();
        for (int i = 0; i < 12; ++i) {
            if (KZProc_PFLASH2_PAR::ArgDims(i)) {
                args.push_back(Array(ValuedArray(m, "A" + std::to_string(i), {0.5, 0.5})));
            } else {
                scalars[i] = &Valued(m, "S" + std::to_string(i), 1.0 + i);
                args.push_back(Var(*scalars[i]));
            }
        }
        args.push_back(Int(1));
        args.push_back(Var(out));
        auto* proc = NewBound<KZProc_PFLASH2_PAR>(args, &list);
        proc->SetUpdateController(&controller);
        return proc;
    }
    // The routine hands back value in scalar input `input`; another input
    // moves so that the routine runs.
    void HandBack(KZ_ProcedureType& proc, int input, double value) {
        duv.overwriteInput(Entry<KZProc_PFLASH2_PAR>(), input, 0, value);
        scalars[6]->SetCurrentValue(scalars[6]->Real() + 1.0);
        std::int32_t status = 0;
        Residual(proc, &status);
        EXPECT_EQ(status, host::kProcAccepted);
    }
    std::map<int, KZ_VarParam*> scalars;
    RecordingController controller;
};

TEST_F(CopyBack, ChangedInputCellsReachTheirVariables) {
    auto* proc = NewFlash2Par();
    HandBack(*proc, 11, 99.0);
    EXPECT_EQ(scalars[11]->Real(), 99.0) << "the last real, bound after arrays and before a constant";
    ASSERT_EQ(controller.changed.size(), 1u);
    EXPECT_EQ(controller.changed[0].first, scalars[11]);
    EXPECT_EQ(controller.changed[0].second, 0);
    for (int i : {0, 1, 4, 8, 9, 10}) EXPECT_EQ(scalars[i]->Real(), 1.0 + i) << i;

    std::int32_t status = 0;
    Residual(*proc, &status);
    EXPECT_EQ(status, 0) << "the variable now equals its cell";
    EXPECT_EQ(controller.changed.size(), 1u);
    proc->Release();
}

TEST_F(CopyBack, DefaultValuesSolverVariablesAndNoController) {
    auto* proc = NewFlash2Par();
    KZ_REALVARIABLE fresh(true);  // still at its default: written through Assign
    proc->m_boundVars[0] = &fresh;
    host::clearLogs();
    HandBack(*proc, 0, 55.0);
    EXPECT_EQ(fresh.Real(), 55.0);
    ASSERT_EQ(host::assignmentLog().size(), 1u);
    EXPECT_EQ(host::assignmentLog()[0].passB, 0x3E000000u);
    EXPECT_EQ(host::assignmentLog()[0].passA, 0u);
    EXPECT_TRUE(host::assignmentLog()[0].accepted);
    EXPECT_EQ(controller.changed.size(), 1u);

    HandBack(*proc, 0, 56.0);
    EXPECT_EQ(fresh.Real(), 56.0);
    EXPECT_EQ(host::assignmentLog().size(), 1u) << "no longer a default: set as the current value";

    scalars[1]->OverrideSolverVariable(0);
    HandBack(*proc, 1, 66.0);
    EXPECT_EQ(scalars[1]->Real(), 2.0) << "not a solver variable: left alone";
    EXPECT_EQ(controller.changed.size(), 2u);

    proc->SetUpdateController(nullptr);
    HandBack(*proc, 4, 77.0);
    EXPECT_EQ(scalars[4]->Real(), 77.0) << "written, nobody told";
    EXPECT_EQ(controller.changed.size(), 2u);
    proc->m_boundVars[0] = scalars[0];
    proc->Release();
}

// Classes that keep the host's answer copy nothing back.
TEST_F(CopyBack, OnlyClassesThatAskForIt) {
    auto* proc = NewCondLiqP();
    proc->SetUpdateController(&controller);
    hqx.overwriteInput(Entry<KZProc_PCOND_LIQP>(), 0, 0, 99.0);
    Residual(*proc);
    EXPECT_EQ(Tv.Real(), 80.0);
    EXPECT_TRUE(controller.changed.empty());
    proc->Release();
}

// Strings: the flagged key-component array takes a changed field, the
// unflagged scalar before it never does; blank fields leave their variable.
TEST_F(CopyBack, StringFields) {
    std::vector<KZ_VarParam*> keys = {&m.Text("K0"), &m.Text("K1"), &m.Text("K2")};
    KZ_VarParam& option = m.Text("OPTION");
    option.OverrideSolverVariable(1);
    for (KZ_VarParam* k : keys) k->OverrideSolverVariable(1);
    std::vector<In> args;
    for (int i = 0; i < 20; ++i)
        args.push_back(KZProc_PFLASH3KC_PAR::ArgDims(i) ? Array(ValuedArray(m, "A", {0.5, 0.5})) : Var(Valued(m, "S", 1.0 + i)));
    args.push_back(Int(0));
    args.push_back(Var(option));
    args.push_back(Array(keys));
    for (int o = 0; o < 3; ++o) args.push_back(Var(Valued(m, "OUT", 0.0)));
    KZ_VarParam& moved = *args[0].vars[0];
    auto* proc = NewBound<KZProc_PFLASH3KC_PAR>(args, &list);
    proc->SetUpdateController(&controller);

    const std::string forty = "0123456789012345678901234567890123456789";
    const struct Case {
        const char* what;
        int input;
        long long element;
        std::string text, expected;  // expected: the text the target variable then holds
    } cases[] = {
        {"the same text", 22, 0, "abc", "abc"},
        {"upper case", 22, 1, "ABC", "ABC"},
        {"leading blanks kept", 22, 2, "  x", "  x"},
        {"a blank field", 22, 0, "", "abc"},
        {"forty bytes", 22, 1, forty, forty},
        {"not flagged", 21, 0, "Local", "Rigorous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (KZ_VarParam* k : keys) k->SetCurrentValue("abc");
        option.SetCurrentValue("Rigorous");
        controller.changed.clear();
        duv.overwriteInputText(Entry<KZProc_PFLASH3KC_PAR>(), c.input, c.element, c.text.c_str());
        moved.SetCurrentValue(moved.Real() + 1.0);
        std::int32_t status = 0;
        Residual(*proc, &status);
        ASSERT_EQ(status, host::kProcAccepted);
        const KZ_VarParam& target = c.input == 21 ? option : *keys[c.element];
        EXPECT_EQ(std::string(target.String()), c.expected);
        const bool written = c.input == 22 && c.expected != "abc";
        EXPECT_EQ(controller.changed.size(), written ? 1u : 0u);
    }
    proc->Release();
}

// The copy-back walk itself on integer cells: a value outside 32 bits is
// written every time, as a real.
TEST_F(CopyBack, IntegerCells) {
    KZ_VarParam& uom = m.Integer("UOM");
    uom.OverrideSolverVariable(1);
    auto* proc = NewBound<KZProc_PCRIT_PRESS>({Array(ValuedArray(m, "Z", {0.5, 0.5})), Var(uom), Var(out)}, &list);
    proc->SetUpdateController(&controller);
    proc->PackInputs();
    const struct Case {
        std::int64_t cell;
        double value;
        std::size_t writes;
    } cases[] = {{0, 0.0, 0}, {7, 7.0, 1}, {7, 7.0, 0}, {0x100000000, 4294967296.0, 1}, {0x100000000, 4294967296.0, 1}};
    for (const Case& c : cases) {
        controller.changed.clear();
        proc->m_cells[2].integer = c.cell;
        proc->CopyBackArguments();
        EXPECT_EQ(uom.Real(), c.value) << c.cell;
        EXPECT_EQ(controller.changed.size(), c.writes) << c.cell;
        EXPECT_EQ(proc->m_argIndex, 0);
        EXPECT_EQ(proc->m_dimsCursor, 0);
        EXPECT_EQ(proc->m_varCursor, proc->m_boundVars + 3);
    }
    proc->Release();
}

}  // namespace
