// What the stand-in host's work costs as the component list grows: the
// describe of a model type (drive: assignment rounds, sizing, both equation
// walks; then the text description) and one Newton iteration of its solve
// (residuals, Jacobian values, sparse LU factorisation and solve on a
// pattern analysed beforehand), for PROPS_VAPOR and PROPS_LWE at 100, 1000
// and 10000 components; and a whole solve of PROPS_LWE with WATER among its
// components. Each run reports its components and the Jacobian's non-zeros,
// and the fit over the three sizes (BigO, RMS) shows the growth. And what a
// failing solve's tries ask for again: a factorisation, a point's passes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/driven_model.h"
#include "host/modelhost/print.h"
#include "host/solver/solve.h"
#include "host/solver/sparse_lu.h"
#include "host/solver/system.h"

namespace {

using bench::Components;
using bench::DrivenModel;
using bench::Library;

// The model on `components`, with temperature, pressure and composition
// fixed (the composition array `fractions`: Y for the vapour, Z for the
// liquid-water feed) so that the solve is square.
driver::DriveOptions Options(std::vector<std::string> components, const char* fractions) {
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = std::move(components);
    options.settings = {{"T", "80", true}, {"P", "3", true}};
    const std::string share = std::to_string(1.0 / static_cast<double>(options.components.size()));
    for (const std::string& c : options.components)
        options.settings.push_back({std::string(fractions) + "(" + c + ")", share, true});
    return options;
}

driver::DriveOptions Options(std::int64_t n, const char* fractions) { return Options(Components(n), fractions); }

void Describe(benchmark::State& state, const char* type, const char* fractions) {
    const driver::DriveOptions options = Options(state.range(0), fractions);
    std::size_t bytes = 0;
    for (auto _ : state) {
        DrivenModel model(type, options);
        std::ostringstream out;
        driver::PrintDescription(out, model.report, {type, Library().Path(), {}, {}});
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetComplexityN(state.range(0));
}

void NewtonIteration(benchmark::State& state, const char* type, const char* fractions) {
    DrivenModel model(type, Options(state.range(0), fractions));
    bench::NewtonStep step(model.report);
    bench::Iterate(state, step);
    state.SetComplexityN(state.range(0));
}

// The Jacobian of PROPS_LWE at range(0) components into `values`, and an
// LU (kept: the solver's) analysed on its pattern; null with the benchmark
// skipped where either cannot be had.
std::unique_ptr<solver::SparseLU> JacobianAndLU(benchmark::State& state, bool kept, std::vector<double>& values) {
    DrivenModel model("PROPS_LWE", Options(state.range(0), "Z"));
    solver::NewtonSystem system;
    std::string error;
    if (!system.Build(model.report, {}).empty() || !system.Jacobian(values, error)) {
        state.SkipWithError("the system cannot be built");
        return nullptr;
    }
    std::unique_ptr<solver::SparseLU> lu = solver::NewSparseLU(kept);
    if (!lu->Analyse(system.Entries())) {
        state.SkipWithError(lu->Error().c_str());
        return nullptr;
    }
    return lu;
}

// The sparse LU's factorisation of one Jacobian made again, as a failing
// solve's tries make it (klu_lu.cpp): freshly (range 1 = 0), or by the
// solver's LU, which keeps the factorisations it made (1).
void FactorAgain(benchmark::State& state) {
    std::vector<double> values;
    const std::unique_ptr<solver::SparseLU> lu = JacobianAndLU(state, state.range(1) != 0, values);
    if (!lu) return;
    for (auto _ : state)
        if (lu->Factor(values) != solver::SparseLU::Status::Ok) {
            state.SkipWithError("the Jacobian is singular");
            break;
        }
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["nonzeros"] = static_cast<double>(values.size());
}

// The solver's LU asked again for each of range(1) factorisations it keeps
// of a small Jacobian, the one asked for always the longest unused, as the
// tries of a failing solve go over their steps again: a failing solve of
// 22 unknowns kept 3,662 and asked again for one of them 12,092 times.
// Some 350 of these fit the 2 MB the factorisations are kept within; at
// 400 each is made again.
void FactorAgainAmongKept(benchmark::State& state) {
    std::vector<double> values;
    const std::unique_ptr<solver::SparseLU> lu = JacobianAndLU(state, true, values);
    if (!lu) return;
    // Each the Jacobian with its entries scaled by its own factor, as near
    // 1 as to keep each as regular as the Jacobian.
    const auto kept = static_cast<std::size_t>(state.range(1));
    std::vector<std::vector<double>> each(kept, values);
    for (std::size_t k = 0; k < kept; ++k)
        for (double& v : each[k]) v *= 1.0 + 1e-6 * static_cast<double>(k + 1);
    std::size_t next = 0;
    for (auto _ : state) {
        if (lu->Factor(each[next]) != solver::SparseLU::Status::Ok) {
            state.SkipWithError("the Jacobian is singular");
            break;
        }
        next = (next + 1) % kept;
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["nonzeros"] = static_cast<double>(values.size());
}

// The residuals and Jacobian of one point asked for again, as a run's
// tries ask for them: made by the model each time (range 1 = 0), or kept
// by their point (1, NewtonSystem::Remembering).
void PassAgain(benchmark::State& state) {
    DrivenModel model("PROPS_LWE", Options(state.range(0), "Z"));
    solver::NewtonSystem system;
    std::vector<double> r, values;
    std::string error;
    if (!system.Build(model.report, {}).empty()) {
        state.SkipWithError("the system cannot be built");
        return;
    }
    std::optional<solver::NewtonSystem::Remembering> remembering;
    if (state.range(1) != 0) remembering.emplace(system);
    for (auto _ : state)
        if (!system.Residuals(r, error) || !system.Jacobian(values, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["nonzeros"] = static_cast<double>(values.size());
}

// The process's peak resident memory so far, in megabytes.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A whole solve of the liquid-water feed on WATER and `n` - 1 others, from
// its default start, the drive outside the timing. Reports the iterations
// and the process's peak memory (the whole run's, so run it on its own).
void SolveLiquidWater(benchmark::State& state) {
    std::vector<std::string> components = {"WATER"};
    for (const std::string& c : Components(state.range(0) - 1)) components.push_back(c);
    const driver::DriveOptions options = Options(std::move(components), "Z");
    solver::SolveResult result;
    for (auto _ : state) {
        state.PauseTiming();
        {
            DrivenModel model("PROPS_LWE", options);
            state.ResumeTiming();
            result = solver::Solve(model.report);
            state.PauseTiming();
        }
        state.ResumeTiming();
        if (!result.ok()) {
            state.SkipWithError(("the solve failed: " + result.error).c_str());
            break;
        }
    }
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["unknowns"] = static_cast<double>(result.unknowns);
    state.counters["iterations"] = result.iterations;
    state.counters["peak_MB"] = PeakMegabytes();
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
}

BENCHMARK_CAPTURE(Describe, PROPS_VAPOR, "PROPS_VAPOR", "Y")->Apply(Sizes);
BENCHMARK_CAPTURE(Describe, PROPS_LWE, "PROPS_LWE", "Z")->Apply(Sizes);
BENCHMARK_CAPTURE(NewtonIteration, PROPS_VAPOR, "PROPS_VAPOR", "Y")->Apply(Sizes);
BENCHMARK_CAPTURE(NewtonIteration, PROPS_LWE, "PROPS_LWE", "Z")->Apply(Sizes);
BENCHMARK(FactorAgain)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(FactorAgainAmongKept)->ArgsProduct({{10}, {100, 300}})->Unit(benchmark::kMicrosecond);
BENCHMARK(PassAgain)->ArgsProduct({{100, 1000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(SolveLiquidWater)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
