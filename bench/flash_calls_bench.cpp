// What one call of the 44-component key-component PV flash costs (PFLASH3PVKC:
// T found by bisection, a three-phase split at every step), evaluated and
// answered again from the answers the library keeps, at two vapour
// fractions of the feed of the physics sweep's state 38301362 at 0.11497 bar:
// 0.999999491018, where the ill-posed ProcedurePV solve of that state (T and
// P fixed, the feed one phase there) ends, and 0.5, a two-phase state. And
// what one call of the free-water PH flash of the same feed costs (PFLASH3PH
// decanting: T found by a root search, a split at every step), at the
// enthalpies its TP flash gives at 200 C and 2500 C: a Jacobian of a stream
// with a sensor calls it once for every input, and it was most of the CPU
// of a 42-component solve.
#include <benchmark/benchmark.h>

#include <numeric>
#include <string>
#include <vector>

#include "host/tests/routine_fixture.h"

namespace {

using routine_test::CellFrame;
using routine_test::RoutineLibrary;

const std::vector<std::string> kNames = {
    "N7O",  "C15", "TTMVP",  "EEN9ZY", "C36", "C28", "C26",    "CXOZA", "C39", "C8",  "A1U5",
    "C59",  "C57", "C1",     "C12",    "Z2",  "GZV", "C42",    "YSKAC", "C16", "C29", "C24",
    "TX",   "C20", "C49",    "HD",     "C43", "XOOWEH", "AA1MC", "C25", "C13", "EZG", "WATER",
    "C44",  "TYPIY8", "PSTK4", "C10",  "FR",  "C52", "C45",    "C47",   "C33", "C56", "C40"};
const std::vector<double> kFlows = {
    0.0, 0.48887535600921783, 0.1471583324297008, 0.4893353175862678, 0.08989754230807112,
    0.3410431867516411, 0.0, 0.1683484957455666, 3.169952752371653e-07, 0.21107697664537658,
    0.5179814837293822, 0.11035226811174671, 0.35475998749011967, 4.316431159733471e-07,
    2.2758855664815273e-07, 0.4945080571344568, 0.5421909606320252, 0.3542136297308352,
    0.12688067625269295, 0.0, 0.0, 0.0, 0.07881689917403825, 5.1930396512790626e-08,
    6.822451626600784e-11, 3.223092780432182e-07, 0.3674717807683454, 0.3558801610888446,
    0.31273530659025717, 1.0011539303421956e-07, 0.5179347955692847, 0.5277832398141119,
    0.05849499769780948, 0.30339709119286673, 0.037357473323479815, 2.8512393661075983e-09,
    0.36148696470179126, 2.2820505394194854e-09, 0.3660368926699139, 0.5406804880538005,
    0.5073495891993836, 0.39248166192154776, 0.5404349642225283, 0.2950339676713668};
constexpr double kPressure = 0.11497;
const double kVapourFractions[] = {0.999999491018, 0.5};

std::vector<double> Feed() {
    std::vector<double> z = kFlows;
    const double total = std::accumulate(z.begin(), z.end(), 0.0);
    for (double& v : z) v /= total;
    return z;
}

// P; VF; z[]; RIGOR; LIQIDMETHOD; key components -> T; y[]; x1[]; x2[]; LF2; HV; HL1; HL2.
CellFrame FlashFrame(double vf) {
    CellFrame f;
    f.Real(kPressure).Real(vf).Reals(Feed()).Text("FULL").Text("Density").Texts({"", "C15"});
    f.Output();
    for (int k = 0; k < 3; ++k) f.Output(static_cast<routine_test::Int>(kNames.size()));
    for (int k = 0; k < 4; ++k) f.Output();
    return f;
}

// The library hqx with the feed's components, keeping answers where keep is 1.
bool Prepare(benchmark::State& state, RoutineLibrary& hqx, int keep) {
    if (!hqx.Loaded() || !hqx.keepAnswers || !hqx.useComponents) {
        state.SkipWithError("the routine library hqx does not load with its controls");
        return false;
    }
    std::vector<const char*> names;
    for (const std::string& n : kNames) names.push_back(n.c_str());
    hqx.useComponents(1, names.data(), static_cast<long long>(names.size()));
    hqx.keepAnswers(keep);
    return true;
}

// Calls the flash of frame f as often as the benchmark asks; its T as a counter.
void CallEach(benchmark::State& state, RoutineLibrary& hqx, const char* entry, CellFrame& f) {
    const routine_test::RoutineFn flash = hqx.Entry(entry);
    for (auto _ : state) {
        if (f.Call(flash) != 0) {
            state.SkipWithError("the flash failed");
            break;
        }
        benchmark::DoNotOptimize(f.Out(0));
    }
    state.counters["T"] = f.Out(0);
    hqx.reset();
}

// keep: 0 every call evaluated; 1 the same call again, answered from the store.
void FlashPV(benchmark::State& state, int keep) {
    RoutineLibrary hqx("hqx");
    if (!Prepare(state, hqx, keep)) return;
    CellFrame f = FlashFrame(kVapourFractions[state.range(0)]);
    CallEach(state, hqx, "TW55IF_gpi3pvkc", f);
}

// The free-water TP or PH flash: the two fixed state variables, z[], DECANT.
CellFrame DecantFrame(double a, double b, bool ph) {
    CellFrame f;
    f.Real(a).Real(b).Reals(Feed()).Text("DECANT");
    if (ph) f.Output().Output();  // T, VF
    for (int k = 0; k < 3; ++k) f.Output(static_cast<routine_test::Int>(kNames.size()));
    for (int k = 0; k < (ph ? 4 : 5); ++k) f.Output();
    return f;
}

// The enthalpy of the TP flash's state at T: VF HV + LF1 HL1 + LF2 HL2.
double EnthalpyAt(RoutineLibrary& hqx, double T) {
    CellFrame f = DecantFrame(T, kPressure, false);
    if (f.Call(hqx.Entry("TW55IF_gpi3fh")) != 0) return 0.0;
    const std::size_t n = 3 * kNames.size();
    const double vf = f.Out(n), lf2 = f.Out(n + 1);
    return vf * f.Out(n + 2) + (1.0 - vf - lf2) * f.Out(n + 3) + lf2 * f.Out(n + 4);
}

// Every call evaluated, at the enthalpy of the TP state at the argument's T.
void FlashPH(benchmark::State& state) {
    RoutineLibrary hqx("hqx");
    if (!Prepare(state, hqx, 0)) return;
    CellFrame f = DecantFrame(kPressure, EnthalpyAt(hqx, static_cast<double>(state.range(0))), true);
    CallEach(state, hqx, "TW55IF_gpi3ph", f);
}

}  // namespace

BENCHMARK(FlashPH)->Arg(200)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FlashPV, evaluated, 0)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FlashPV, answered_again, 1)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
