// Two benchmarks, one of which reports an error: the run must fail for it
// even though the other one works.
#include <benchmark/benchmark.h>

namespace {

void Works(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}

void ReportsAnError(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
    state.SkipWithError("broken on purpose");
}

BENCHMARK(Works);
BENCHMARK(ReportsAnError);

}  // namespace
