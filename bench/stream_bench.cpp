// What the stream (ORVALEN) costs the host: driving a fresh object to its
// structure (assignment and sizing rounds, SetUpEquations, JacPattern) at
// 3, 30 and 300 components, plain and with a polymer of three sites, per
// emitted Jacobian non-zero; and one Newton iteration of the default road
// at 30 components next to the routine calls that iteration makes, replayed
// directly on the wrappers' argument buffers (the floor); a whole solve of
// the default feed on the two-phase road and on the three-phase road, at 3
// and 50 components, and of an assay of 45 components by mass on the
// three-phase road; a cold state with no answer on the two-liquid road's
// vapour-fraction basis; and a failing solve at a low and a high iteration
// limit, and one that climbs every run of the ladder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/driven_model.h"
#include "host/drive/near_name.h"
#include "host/modelhost/unspoken.h"
#include "host/ruvuvu/procedure.h"
#include "host/solver/solve.h"

namespace {

using bench::Clock;
using bench::DrivenModel;
using bench::Seconds;

// The stream on its default road (Vapor-Liquid, the feed's flows,
// temperature and pressure given), every value the stream's own but the
// temperature: 400 C, where a feed of equal parts of the stand-in
// components C1..C30 (boiling points rising with the component) has both
// phases; at the default 25 C it is all liquid and the two-phase flash has
// no solution.
driver::DriveOptions DefaultRoad(std::int64_t n) {
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = bench::Components(n);
    options.settings = {{"T", "400"}};
    return options;
}

// An assay of `n` components by mass at 1500 C and 20 bar, C1..Cn at
// 2000 * 0.93^i kg/hr each (to the gram) and the total their sum: on the
// two-liquid road its second liquid is absent and the runs before the one
// at the unknowns' own scale fail from the split.
driver::DriveOptions AssayByMass(std::int64_t n) {
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = bench::Components(n);
    options.settings = {{"FLOWBASIS", "Mass"}, {"COMPBASIS", "Mass-Flow"}};
    double total = 0.0;
    for (std::int64_t i = 1; i <= n; ++i) {
        char flow[32];
        std::snprintf(flow, sizeof flow, "%.3f", 2000.0 * std::pow(0.93, static_cast<double>(i)));
        options.settings.push_back({"FMCR(C" + std::to_string(i) + ")", flow, true});
        total += std::strtod(flow, nullptr);
    }
    char sum[32];
    std::snprintf(sum, sizeof sum, "%.3f", total);
    options.settings.push_back({"FMR", sum, true});
    options.settings.push_back({"T", "1500", true});
    options.settings.push_back({"P", "20", true});
    return options;
}

// The default road's feed on ProcedureTV with T and P both fixed, at 400 C
// and 1 bar, where it is all vapour: a state with no answer on that basis,
// whose failure is what it costs to find none.
driver::DriveOptions OnePhaseOnProcedureTV(std::int64_t n) {
    driver::DriveOptions options = DefaultRoad(n);
    options.settings = {{"FLASHBASIS", "ProcedureTV"}, {"T", "400", true}, {"P", "1", true}};
    return options;
}

// A cold state on the two-liquid road's vapour-fraction basis with T and P
// both fixed: water, C8, B and C at -170 C and 0.0079 bar, all liquid, so
// with no answer on that basis; its failure is what a cold state costs
// where every run of the ladder fails, a bound holding the K-values of
// every component but the lightest below their floor of 1e-14.
driver::DriveOptions ColdOnProcedurePV(std::int64_t) {
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = {"WATER", "C8", "B", "C"};
    options.settings = {{"GLOBALPROPMODE", "Local"}, {"FLASHBASIS", "ProcedurePV"}, {"T", "-170.1546", true},
                        {"P", "0.00786218", true}, {"FR", "10", true}, {"FCR(WATER)", "4.772849862542611", true},
                        {"FCR(C8)", "2.7104897864095703", true}, {"FCR(B)", "1.8227113164087854", true},
                        {"FCR(C)", "0.6939490346390359", true}};
    return options;
}

// A polymer stream of `n` components: the polymer POL and its catalyst CAT
// of three sites among them, two segments, every polymer and catalyst
// attribute selected and the derived attributes on.
driver::DriveOptions PolymerOfThreeSites(std::int64_t n) {
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = {"POL", "CAT"};
    for (const std::string& c : bench::Components(n - 2)) options.components.push_back(c);
    options.listOptions = {
        {"Polymer", {"POL"}},
        {"Catalyst", {"CAT"}},
        {"Segments", {"S1", "S2"}},
        {"SITES", {"3"}},
        {"POLY-ATT", {"FRAGFLOW", "HTHFLOW", "LCB",     "LSMOM",   "SCB",     "SMOM",    "TMOM",     "ZMOM",
                      "CIS-FLOW", "LEFLOW",  "LSFLOW",  "SFLOW",   "TDBFLOW", "TRANSFLO", "XFLOW",   "ASSMOM",
                      "ASTMOM",   "DSSMOM",  "DSTMOM",  "LSSMOM",  "LSTMOM",  "SATFLOW", "SLCB",     "SSCB",
                      "SSMOM",    "STMOM",   "SZMOM",   "ASEFLOW", "ASSFLOW", "DSEFLOW", "DSSFLOW",  "LSEFLOW",
                      "LSSFLOW",  "SSFLOW"}},
        {"CATA-ATT", {"CDSFLOW", "CPSFLOW", "CIONFLOW", "CISFLOW", "CVSFLOW", "P0FLOW", "PT0FLOW"}}};
    options.settings = {{"POLYMER_IN_STREAM", "Yes"}, {"CATALYST_IN_STREAM", "Yes"}, {"::ORVALENATTS", "Yes"}};
    return options;
}

// A fresh stream driven through the three phases, each timed on its own;
// the object is made and released outside the timing. Reports the
// equations and emitted non-zeros of every model object together, the
// time per non-zero and each phase's share of the drive.
void Structure(benchmark::State& state, driver::DriveOptions (*options)(std::int64_t)) {
    const driver::DriveOptions given = options(state.range(0));
    double assign = 0.0, structure = 0.0, pattern = 0.0;
    std::int64_t equations = 0, nonZeros = 0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            DrivenModel stream("ORVALEN", given, false);
            driver::DriveReport& report = stream.report;
            state.ResumeTiming();
            const Clock::time_point start = Clock::now();
            driver::RunAssignments(stream.model(), given, report);
            if (!report.ok() || !report.settled) std::abort();
            report.models = driver::CollectModels(stream.model());
            const Clock::time_point assigned = Clock::now();
            driver::RunStructure(report);
            const Clock::time_point structured = Clock::now();
            driver::RunPattern(report);
            const Clock::time_point patterned = Clock::now();
            state.PauseTiming();
            assign += Seconds(start, assigned);
            structure += Seconds(assigned, structured);
            pattern += Seconds(structured, patterned);
            equations = nonZeros = 0;
            for (const driver::ModelRecord& r : report.models) {
                equations += r.setUpResult;
                nonZeros += r.patternEntries;
            }
            rounds = report.rounds;
        }
        state.ResumeTiming();
    }
    const double total = assign + structure + pattern;
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["rounds"] = rounds;
    state.counters["equations"] = static_cast<double>(equations);
    state.counters["nonzeros"] = static_cast<double>(nonZeros);
    state.counters["per_nonzero"] = benchmark::Counter(static_cast<double>(nonZeros),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    state.counters["assign_share"] = assign / total;
    state.counters["structure_share"] = structure / total;
    state.counters["pattern_share"] = pattern / total;
    state.SetComplexityN(nonZeros);
}

// One routine call as a wrapper made it: the routine and its fourteen
// arguments, the wrapper's own buffers, with the three the wrapper keeps on
// its stack (IFAIL, the host integer, the call type) by value.
struct RoutineCall {
    KZ_RoutineFn routine;
    double* inputs;
    std::int64_t* inputSizes;
    double* outputs;
    std::int64_t* outputSizes;
    std::int64_t* inputOffsets;
    std::int64_t* outputOffsets;
    std::int64_t* stateCell;
    double* hostReals;
    std::int64_t hostInteger;
    double* derivatives;
    std::int64_t* outputValues;
    std::int64_t* inputValues;
    std::int64_t type;

    std::int64_t Replay() const {
        std::int64_t ifail = 1, integer = hostInteger, callType = type;
        routine(inputs, inputSizes, outputs, outputSizes, inputOffsets, outputOffsets, &ifail, stateCell, hostReals,
                &integer, derivatives, outputValues, inputValues, &callType);
        return ifail;
    }
};

// While it lives, every procedure of the driven models calls its routine
// through Record, which notes the call (the routine found by the wrapper's
// cell buffer, one per wrapper) and makes it. The routines must have been
// resolved: run the procedures once before.
class CallRecorder {
public:
    explicit CallRecorder(const driver::DriveReport& report) {
        s_recorder = this;
        for (const driver::ModelRecord& r : report.models)
            for (KZ_ProcedureType* proc : r.model->ProcCalls()) {
                if (!proc->m_function || !proc->m_function->routine) std::abort();
                m_routineOf[reinterpret_cast<double*>(proc->m_cells)] = proc->m_function->routine;
                m_procedures.push_back(proc);
                proc->m_function->routine = &Record;
            }
    }
    ~CallRecorder() {
        for (KZ_ProcedureType* proc : m_procedures)
            proc->m_function->routine = m_routineOf.at(reinterpret_cast<double*>(proc->m_cells));
        s_recorder = nullptr;
    }
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;
    const std::vector<RoutineCall>& Calls() const { return m_calls; }

private:
    static void Record(double* inputs, std::int64_t* inputSizes, double* outputs, std::int64_t* outputSizes,
                       std::int64_t* inputOffsets, std::int64_t* outputOffsets, std::int64_t* ifail,
                       std::int64_t* stateCell, double* hostReals, std::int64_t* hostInteger, double* derivatives,
                       std::int64_t* outputValues, std::int64_t* inputValues, std::int64_t* type) {
        const KZ_RoutineFn routine = s_recorder->m_routineOf.at(inputs);
        s_recorder->m_calls.push_back({routine, inputs, inputSizes, outputs, outputSizes, inputOffsets, outputOffsets,
                                       stateCell, hostReals, *hostInteger, derivatives, outputValues, inputValues,
                                       *type});
        routine(inputs, inputSizes, outputs, outputSizes, inputOffsets, outputOffsets, ifail, stateCell, hostReals,
                hostInteger, derivatives, outputValues, inputValues, type);
    }

    static inline CallRecorder* s_recorder = nullptr;
    std::unordered_map<const double*, KZ_RoutineFn> m_routineOf;
    std::vector<KZ_ProcedureType*> m_procedures;
    std::vector<RoutineCall> m_calls;
};

// The default road solved first, so that the iterations run where the
// Jacobian is regular: at its solution and a rounding above it.
struct SolvedDefaultRoad {
    explicit SolvedDefaultRoad(std::int64_t n) : stream("ORVALEN", DefaultRoad(n)) {
        if (!solver::Solve(stream.report).ok()) std::abort();
    }
    DrivenModel stream;
};

void NewtonIteration(benchmark::State& state) {
    SolvedDefaultRoad road(state.range(0));
    bench::NewtonStep step(road.stream.report);
    bench::Iterate(state, step);
    const bench::NewtonStep::Parts& parts = step.Times();
    const double total = parts.residuals + parts.jacobian + parts.lu;
    state.counters["residuals_share"] = parts.residuals / total;
    state.counters["jacobian_share"] = parts.jacobian / total;
    state.counters["lu_share"] = parts.lu / total;
}

// The routine calls of one iteration at a moved point, recorded as the
// iteration made them and replayed on the wrappers' buffers: what the
// iteration costs at the least, without packing, skip tests, judging the
// outputs, the differences' bookkeeping, the explicit equations and the LU.
// A differenced call is replayed at the point itself, not the trial point
// it was made at: the same work on neighbouring numbers.
void RoutineCallsAlone(benchmark::State& state) {
    SolvedDefaultRoad road(state.range(0));
    bench::NewtonStep step(road.stream.report);
    step.Run();  // resolves every routine
    std::vector<RoutineCall> calls;
    {
        CallRecorder recorder(road.stream.report);
        step.Run();
        calls = recorder.Calls();
    }
    std::int64_t failures = 0;
    for (auto _ : state)
        for (const RoutineCall& call : calls) failures += call.Replay() != 0;
    if (failures) state.SkipWithError("a replayed routine call failed");
    std::size_t procedures = 0, withDerivatives = 0;
    for (const driver::ModelRecord& r : road.stream.report.models) procedures += r.model->ProcCalls().size();
    for (const RoutineCall& call : calls) withDerivatives += call.type == KZ_ProcedureType::ValuesAndDerivativesCall;
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["procedures"] = static_cast<double>(procedures);
    state.counters["calls"] = static_cast<double>(calls.size());
    state.counters["derivative_calls"] = static_cast<double>(withDerivatives);
}

// What the words on the defaults an option brings in cost beside the
// drive of the run they annotate: the stream with FEEDSPEC=PV (VFR taken at
// its default) and the sensor on for a property at its pressure (taken at
// its default), at growing component counts. The other
// roads are driven over a few components whatever the count, so the share
// falls as the run grows. Reports the run's own drive (drive_ms, measured
// once) and the words' time as a share of it.
void DefaultsSpokenOf(benchmark::State& state) {
    driver::DriveOptions options = DefaultRoad(state.range(0));
    options.settings.push_back({"FEEDSPEC", "PV"});
    options.settings.push_back({"SENSORACTIVE", "Yes"});
    options.settings.push_back({"SSENSOR(1).PROPERTYLIST", "ASTM D1160 Temperature"});
    const Clock::time_point start = Clock::now();
    DrivenModel stream("ORVALEN", options);
    const double drive = Seconds(start, Clock::now());
    std::string error;
    const driver::FactoryFunction factory = bench::Library().Factory("ORVALEN", error);
    const driver::Redrive redrive = [&](const driver::DriveOptions& other) { return driver::RoadOf(factory, other); };
    std::size_t lines = 0;
    double words = 0.0;
    for (auto _ : state) {
        const Clock::time_point from = Clock::now();
        lines = driver::DefaultsBroughtIn(stream.model(), stream.report, options, redrive).size();
        words += Seconds(from, Clock::now());
        host::clearLogs();  // what the other roads' drives logged
    }
    if (lines != 2) state.SkipWithError("the defaults were not told in two lines");
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["drive_ms"] = drive * 1e3;
    state.counters["share_of_drive"] = words / static_cast<double>(state.iterations()) / drive;
}

// The nearest name to an unknown name of `n` characters among the stream's
// members: a name far longer than any member's is compared with none.
void NearNameOfLongName(benchmark::State& state) {
    const std::string given(static_cast<std::size_t>(state.range(0)), 'Q');
    const std::vector<std::string> members = {"T", "P", "VALIDPHASES", "FEEDSPEC", "FLOWBASIS", "COMPBASIS"};
    for (auto _ : state) benchmark::DoNotOptimize(driver::NearName(given, members));
    state.counters["characters"] = static_cast<double>(state.range(0));
}

// The solves of `options`, the drive outside the timing, with the
// unknowns, the iterations of the answer's path, the steps tried on every
// path and whether it converged as counters.
void SolveTimed(benchmark::State& state, const driver::DriveOptions& options,
                const solver::SolveOptions& solve = {}) {
    solver::SolveResult result;
    for (auto _ : state) {
        state.PauseTiming();
        {
            DrivenModel model("ORVALEN", options);
            state.ResumeTiming();
            result = solver::Solve(model.report, solve);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["unknowns"] = static_cast<double>(result.unknowns);
    state.counters["iterations"] = result.iterations;
    state.counters["steps"] = result.steps;
    state.counters["converged"] = result.ok() ? 1.0 : 0.0;
}

// A whole solve of the default road's feed (DefaultRoad: equal parts of
// C1..Cn at 400 C), or of the feed `road` gives, on the road `phases`
// names, the drive outside the timing. A solve that fails is measured too, and reported so (converged
// 0), not stopped: what a road that does not converge costs is what a
// user who tries it pays. Reports the unknowns, the iterations of the
// answer's path and the steps tried on every path.
void SolveRoad(benchmark::State& state, const char* phases,
               driver::DriveOptions (*road)(std::int64_t) = &DefaultRoad) {
    driver::DriveOptions options = road(state.range(0));
    options.settings.push_back({"VALIDPHASES", phases});
    SolveTimed(state, options);
    state.counters["components"] = static_cast<double>(state.range(0));
}

// Pure water on the free-water road at -200 C and 1e-3 bar, from the
// defaults, at an iteration limit of `range(0)`: a state the defaults do
// not solve (the split does), whose failure reports the same iterations at
// every limit and should cost
// the same above the patience of the ladder's last try.
void FailingFreeWaterAtLimit(benchmark::State& state) {
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = {"WATER"};
    options.settings = {{"VALIDPHASES", "Vapor-Liquid-FreeWater"}, {"T", "-200", true}, {"P", "1e-3", true}};
    solver::SolveOptions solve;
    solve.maxIterations = static_cast<int>(state.range(0));
    solve.onlyStart = solver::Start::Defaults;
    SolveTimed(state, options, solve);
    state.counters["limit"] = static_cast<double>(state.range(0));
}

// 14 components by mass flows on the two-liquid road at 2132 C and 0.076
// bar, from the defaults: a state with no answer there, whose failure
// climbs every run of the ladder in its tries and hands over again and
// again (SolveCost.AFailedHandOverIsNotMadeAgainFromWhereItStarted).
void FailingTwoLiquidsHot(benchmark::State& state) {
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = {"T8K", "C31", "K0", "C11", "C41", "OJWK", "C40", "A", "CAT", "C", "C22", "A1PX", "MO90", "C48"};
    options.settings = {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"GLOBALPROPMODE", "Rigorous"},
                        {"FLASHBASIS", "SmoothEquation"}, {"COMPBASIS", "Mass-Flow"},
                        {"T", "2132", true}, {"P", "0.076", true}, {"FR", "10", true}};
    const char* flows[] = {"0.22956573374074968", "3.271353253541755",   "0.3222544624340169", "9.805899075261037e-09",
                           "0.7332728237688059",  "0.16344843459661124", "2.700528364064358",  "0.1840206682731543",
                           "0.3933470329702226",  "0.18233669780481218", "7.42109568295724e-09", "1.6057058255723692e-08",
                           "0.12537136872842344", "1.6945011267930383"};
    for (std::size_t i = 0; i < options.components.size(); ++i)
        options.settings.push_back({"FMCR(" + options.components[i] + ")", flows[i], true});
    solver::SolveOptions solve;
    solve.onlyStart = solver::Start::Defaults;
    SolveTimed(state, options, solve);
}

BENCHMARK(DefaultsSpokenOf)->Arg(30)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(NearNameOfLongName)->Arg(30)->Arg(130000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Structure, Stream, &DefaultRoad)
    ->Arg(3)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(Structure, PolymerOfThreeSites, &PolymerOfThreeSites)
    ->Arg(3)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(NewtonIteration)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoutineCallsAlone)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SolveRoad, TwoPhase, "Vapor-Liquid")->Arg(3)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SolveRoad, ThreePhase, "Vapor-Liquid-Liquid")->Arg(3)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SolveRoad, AssayByMassThreePhase, "Vapor-Liquid-Liquid", &AssayByMass)
    ->Arg(45)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SolveRoad, OnePhaseOnProcedureTV, "Vapor-Liquid", &OnePhaseOnProcedureTV)
    ->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SolveRoad, ColdOnProcedurePV, "Vapor-Liquid-Liquid", &ColdOnProcedurePV)
    ->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(FailingFreeWaterAtLimit)->Arg(50)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(FailingTwoLiquidsHot)->Unit(benchmark::kMillisecond);

}  // namespace
