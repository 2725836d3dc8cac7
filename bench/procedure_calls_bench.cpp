// What a procedure request costs next to a direct call of its routine:
// a residual request whose inputs did not change (the skip), one that calls
// the routine, the routine called directly on a prepared buffer (the
// floor), a Jacobian by forward differences and one from the routine's
// derivatives; and the component-list bracket around each routine call on
// its own. Each procedure has one temperature, one pressure and ten
// components (PCOND_LIQP: polymer attributes too, 16 active inputs;
// PCOND_LIQ: 12 active inputs, analytic derivatives).
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "host/ruvuvu/procedure.h"
#include "procedures/procedures.h"

namespace {

constexpr int kComponents = 10;

// C1 .. C10: the simulation's components and the wrapper's list alike, as
// when the driver has set them before a flowsheet's requests.
std::vector<std::string> ComponentNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= kComponents; ++i) names.push_back("C" + std::to_string(i));
    return names;
}

// A wrapper bound twice as JacPattern binds it, to variables held here, on
// a component list of its own, so that each routine call is bracketed by
// the list's announcement as in a flowsheet.
template <class P>
class Bound {
public:
    Bound() {
        UseComponents();
        Scalar(80.0);
        Scalar(2.0);
        Array(kComponents, 1.0 / kComponents);
        for (int i = P::NumInputs() - 3; i > 0; --i) {
            if (P::ArgDims(P::NumInputs() - i)) Array(2, 0.5);
            else Scalar(0.25);
        }
        Scalar(0.0);  // the output
        proc = new P(false, P::kMode, &list);
        for (int pass = 0; pass < 2; ++pass) {
            for (const Arg& a : args) Bind(a);
            proc->EndArgs();
        }
    }
    ~Bound() { proc->Release(); }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

    KZ_VarParam& Temperature() { return vars.front(); }
    // The bracket a routine call runs in, without the call.
    void Bracket() {
        list.BeginPropertiesCall();
        list.EndPropertiesCall();
    }
    // Whether every routine call the wrapper made ran inside the bracket.
    bool Bracketed() const {
        return list.PropertiesCallsBegun() > 0 && list.PropertiesCallsBegun() == list.PropertiesCallsEnded();
    }

    // The routine called directly with the wrapper's arguments, as the
    // call handler calls it once everything is decided.
    std::int64_t CallRoutineDirectly(std::int64_t callType) {
        std::int64_t ifail = 1, hostInteger = 0, type = callType;
        double* cells = reinterpret_cast<double*>(proc->m_cells);
        routine(cells, proc->m_dims, cells, proc->m_dims + proc->m_outputDims, proc->CellOffsetAddress(0),
                proc->CellOffsetAddress(P::NumInputs()), &ifail, &proc->m_passCell, proc->m_passReals, &hostInteger,
                proc->m_routineDerivatives, &proc->m_outputValues, &proc->m_inputValues, &type);
        benchmark::DoNotOptimize(ifail);
        return ifail;
    }
    void PrepareDirectCalls() {
        double r = 0.0;
        std::int32_t at = 0;
        proc->Residuals(&r, &at);
        proc->EnsureCompatibleDLLLoaded(P::kLevel);
        routine = proc->GetProcedureAddress(proc->m_function);
    }

    P* proc = nullptr;
    KZ_RoutineFn routine = nullptr;

private:
    void UseComponents() {
        const std::vector<std::string> names = ComponentNames();
        host::SetSimulationComponents(names);
        KZ_SetValue members;
        members.AddAll(names);
        list.attr(KZ_Attr::VALUE) = members;
    }

    struct Arg {
        bool array;
        std::size_t first, count;
    };
    void Scalar(double value) { Add(false, 1, value); }
    void Array(int count, double value) { Add(true, count, value); }
    void Add(bool array, int count, double value) {
        args.push_back({array, vars.size(), static_cast<std::size_t>(count)});
        for (int i = 0; i < count; ++i) vars.emplace_back(true).SetCurrentValue(value);
    }
    void Bind(const Arg& a) {
        if (!a.array) return proc->AddVariableArg(vars[a.first]);
        proc->BeginArrayArg();
        proc->AddDimension(static_cast<int>(a.count));
        for (std::size_t i = 0; i < a.count; ++i) proc->AddArrayElement(vars[a.first + i]);
    }

    KZ_COMPONENTLISTNAME list;
    std::deque<KZ_REALVARIABLE> vars;
    std::vector<Arg> args;
};

using Differenced = KZProc_PCOND_LIQP;
using Analytic = KZProc_PCOND_LIQ;

// Fails the benchmark when the last request (or direct call) did not end
// as it should, or a routine call ran outside the component-list bracket.
template <class P>
void Expect(benchmark::State& state, const Bound<P>& b, std::int64_t status, std::int64_t expected) {
    if (status != expected) state.SkipWithError("a request ended with an unexpected status");
    else if (!b.Bracketed()) state.SkipWithError("a routine call ran outside the component-list bracket");
}

void ResidualSkipped(benchmark::State& state) {
    Bound<Differenced> b;
    double r = 0.0;
    std::int32_t status = 0, at = 0;
    b.proc->Residuals(&r, &at);
    for (auto _ : state) {
        at = 0;
        benchmark::DoNotOptimize(status = b.proc->Residuals(&r, &at));
    }
    Expect(state, b, status, 0);
}

// Alternates the temperature so that every request calls the routine.
void ResidualCalled(benchmark::State& state) {
    Bound<Differenced> b;
    double r = 0.0;
    bool odd = false;
    std::int32_t status = 0;
    for (auto _ : state) {
        b.Temperature().SetCurrentValue((odd = !odd) ? 80.0 : 81.0);
        std::int32_t at = 0;
        benchmark::DoNotOptimize(status = b.proc->Residuals(&r, &at));
    }
    Expect(state, b, status, host::kProcAccepted);
}

template <class P>
void RoutineFloor(benchmark::State& state) {
    Bound<P> b;
    b.PrepareDirectCalls();
    const std::int64_t type = P::ReturnsDerivatives() ? KZ_ProcedureType::ValuesAndDerivativesCall : 0;
    std::int64_t ifail = 0;
    for (auto _ : state) ifail = b.CallRoutineDirectly(type);
    Expect(state, b, ifail, 0);
}

// What the host's component-list bracket adds to every routine call.
void ComponentListBracket(benchmark::State& state) {
    Bound<Differenced> b;
    b.PrepareDirectCalls();
    for (auto _ : state) b.Bracket();
    Expect(state, b, 0, 0);
}

// Moves the temperature and asks for the rows at the new point: the
// opening call, then the differences or the routine's derivatives.
template <class P>
void JacobianAtNewPoint(benchmark::State& state) {
    Bound<P> b;
    std::vector<double> rows(static_cast<std::size_t>(b.proc->m_outputCount * (b.proc->m_activeInputs + 1)));
    bool odd = false;
    std::int32_t status = 0;
    for (auto _ : state) {
        b.Temperature().SetCurrentValue((odd = !odd) ? 80.0 : 81.0);
        std::int32_t at = 0;
        benchmark::DoNotOptimize(status = b.proc->Jacobian(rows.data(), &at));
    }
    Expect(state, b, status, host::kProcAccepted);
}

BENCHMARK(ResidualSkipped);
BENCHMARK(ResidualCalled);
BENCHMARK(RoutineFloor<Differenced>)->Name("RoutineFloor/values");
BENCHMARK(ComponentListBracket);
BENCHMARK(JacobianAtNewPoint<Differenced>)->Name("JacobianDifferenced");
BENCHMARK(RoutineFloor<Analytic>)->Name("RoutineFloor/derivatives");
BENCHMARK(JacobianAtNewPoint<Analytic>)->Name("JacobianAnalytic");

}  // namespace
