// What the stand-in routines' inverse flashes cost per call: the two-phase
// smoothed flash found from (T, VF) and from (P, H), and the three-phase
// split from (T, VF), at 30 and 50 components. Each call searches T or ln P
// over its type's bounds, every step a whole split, so the number of steps
// the root search takes sets the cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/routines/closed_forms.h"
#include "host/routines/phase_split.h"

namespace {

namespace cf = routines::closed;

struct Feed {
    std::vector<cf::Component> data;
    std::vector<double> z;
};

// WATER and components of rising boiling points, in uneven parts.
Feed MakeFeed(std::int64_t n) {
    Feed f;
    f.data.push_back(cf::WaterComponent());
    for (std::int64_t i = 1; i < n; ++i) f.data.push_back(cf::RankedComponent(0.5 * double(i)));
    for (std::int64_t i = 0; i < n; ++i) f.z.push_back(0.05 + std::fabs(std::sin(1.3 * double(i))));
    return f;
}

void TwoPhaseFromTemperatureAndVapourFraction(benchmark::State& state) {
    const Feed f = MakeFeed(state.range(0));
    const cf::SplitFeed feed{f.z, f.data, 1.0, true};
    for (auto _ : state) benchmark::DoNotOptimize(cf::SplitTV(300.0, 0.4, feed).P);
}

void TwoPhaseFromPressureAndEnthalpy(benchmark::State& state) {
    const Feed f = MakeFeed(state.range(0));
    const cf::SplitFeed feed{f.z, f.data, 1.0, true};
    const double H = cf::FlashEnthalpy(cf::SplitAt(300.0, 2.0, feed));
    for (auto _ : state) benchmark::DoNotOptimize(cf::SplitPH(2.0, H, feed).T);
}

void ThreePhaseFromTemperatureAndVapourFraction(benchmark::State& state) {
    const Feed f = MakeFeed(state.range(0));
    const cf::SplitOptions o{f.data, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock};
    for (auto _ : state) benchmark::DoNotOptimize(cf::SplitTV(300.0, 0.4, f.z, o).P);
}

// A vapour fraction a hair below 1, in the flat tail of VF(P) where
// interpolation gains least: the search must not take more steps than
// bisection there.
void TwoPhaseNearlyAllVapour(benchmark::State& state) {
    const Feed f = MakeFeed(state.range(0));
    const cf::SplitFeed feed{f.z, f.data, 1.0, true};
    for (auto _ : state) benchmark::DoNotOptimize(cf::SplitTV(2800.0, 0.999999, feed).P);
}

BENCHMARK(TwoPhaseFromTemperatureAndVapourFraction)->Arg(30)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoPhaseFromPressureAndEnthalpy)->Arg(30)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThreePhaseFromTemperatureAndVapourFraction)->Arg(30)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoPhaseNearlyAllVapour)->Arg(30)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
