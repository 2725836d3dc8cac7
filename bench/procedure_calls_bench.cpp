// What a procedure request costs next to a direct call of its routine:
// a residual request whose inputs did not change (the skip), one that calls
// the routine, the routine called directly on a prepared buffer (the
// floor), a Jacobian by forward differences and one from the routine's
// derivatives. Each procedure has one temperature, one pressure and ten
// components (PCOND_LIQP: polymer attributes too, 16 active inputs;
// PCOND_LIQ: 12 active inputs, analytic derivatives).
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "procedures/procedures.h"

namespace {

constexpr int kComponents = 10;

// A wrapper bound twice as JacPattern binds it, to variables held here.
template <class P>
class Bound {
public:
    Bound() {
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

// Stops the benchmark when a request did not end as it should.
void Expect(benchmark::State& state, std::int32_t status, std::int32_t expected) {
    if (status != expected) state.SkipWithError("a request ended with an unexpected status");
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
    Expect(state, status, 0);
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
    Expect(state, status, host::kProcAccepted);
}

template <class P>
void RoutineFloor(benchmark::State& state) {
    Bound<P> b;
    b.PrepareDirectCalls();
    const std::int64_t type = P::ReturnsDerivatives() ? KZ_ProcedureType::ValuesAndDerivativesCall : 0;
    std::int64_t ifail = 0;
    for (auto _ : state) ifail = b.CallRoutineDirectly(type);
    Expect(state, static_cast<std::int32_t>(ifail), 0);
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
    Expect(state, status, host::kProcAccepted);
}

BENCHMARK(ResidualSkipped);
BENCHMARK(ResidualCalled);
BENCHMARK(RoutineFloor<Differenced>)->Name("RoutineFloor/values");
BENCHMARK(JacobianAtNewPoint<Differenced>)->Name("JacobianDifferenced");
BENCHMARK(RoutineFloor<Analytic>)->Name("RoutineFloor/derivatives");
BENCHMARK(JacobianAtNewPoint<Analytic>)->Name("JacobianAnalytic");

}  // namespace

BENCHMARK_MAIN();
