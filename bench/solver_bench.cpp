// What the stand-in host's work costs as the component list grows: the
// describe of a model type (drive: assignment rounds, sizing, both equation
// walks; then the text description) and one Newton iteration of its solve
// (residuals, Jacobian values, sparse LU factorisation and solve on a
// pattern analysed beforehand), for PROPS_VAPOR and PROPS_LWE at 100, 1000
// and 10000 components. Each run reports its components and the Jacobian's
// non-zeros, and the fit over the three sizes (BigO, RMS) shows the growth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/driver/drive.h"
#include "host/driver/library.h"
#include "host/driver/print.h"
#include "host/ruvuvu/containers.h"
#include "host/solver/system.h"

namespace {

// The model library, loaded once for every benchmark.
const driver::ModelLibrary& Library() {
    static const std::unique_ptr<driver::ModelLibrary> library = [] {
        std::string error;
        auto opened = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
        if (!opened) std::abort();
        return opened;
    }();
    return *library;
}

std::vector<std::string> Components(std::int64_t n) {
    std::vector<std::string> names;
    for (std::int64_t i = 0; i < n; ++i) names.push_back("C" + std::to_string(i + 1));
    return names;
}

// The model at `n` components, with temperature, pressure and composition
// fixed (the composition array `fractions`: Y for the vapour, Z for the
// liquid-water feed) so that the solve is square.
driver::DriveOptions Options(std::int64_t n, const char* fractions) {
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = Components(n);
    options.settings = {{"T", "80", true}, {"P", "3", true}};
    const std::string share = std::to_string(1.0 / static_cast<double>(n));
    for (const std::string& c : options.components)
        options.settings.push_back({std::string(fractions) + "(" + c + ")", share, true});
    return options;
}

// A model object from its factory, driven, released with the flowsheet's globals.
class DrivenModel {
public:
    DrivenModel(const char* type, const driver::DriveOptions& options) {
        std::string error;
        const driver::FactoryFunction factory = Library().Factory(type, error);
        m_model = factory ? factory() : nullptr;
        if (!m_model) std::abort();
        report = driver::Drive(*m_model, options);
        if (!report.ok()) std::abort();
    }
    ~DrivenModel() {
        m_model->Release();
        host::resetGlobals();
    }
    DrivenModel(const DrivenModel&) = delete;
    DrivenModel& operator=(const DrivenModel&) = delete;
    driver::DriveReport report;

private:
    KZ_ModelType* m_model = nullptr;
};

void Describe(benchmark::State& state, const char* type, const char* fractions) {
    const driver::DriveOptions options = Options(state.range(0), fractions);
    std::size_t bytes = 0;
    for (auto _ : state) {
        DrivenModel model(type, options);
        std::ostringstream out;
        driver::PrintDescription(out, model.report, {type, Library().Path()});
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetComplexityN(state.range(0));
}

void NewtonIteration(benchmark::State& state, const char* type, const char* fractions) {
    DrivenModel model(type, Options(state.range(0), fractions));
    solver::NewtonSystem system;
    if (!system.Build(model.report, {}).empty() || system.Unknowns() != system.Equations()) std::abort();
    const std::unique_ptr<solver::SparseLU> lu = solver::NewSparseLU();
    if (!lu->Analyse(system.Entries())) std::abort();
    std::vector<double> residuals, values;
    std::string error;
    // Two points a rounding apart, unknowns and fixed values alike, taken in
    // turn: every iteration meets changed inputs, as in a flowsheet where
    // the stream's state moves, so every procedure calls its routine.
    const std::vector<double> here = system.Values();
    std::vector<double> there = here;
    for (double& x : there) x = std::nextafter(x, 2.0 * x + 1.0);
    std::vector<std::pair<KZ_VarParam*, double>> fixed;
    for (const KZ_VarParam* v : system.FixedOperands()) fixed.emplace_back(const_cast<KZ_VarParam*>(v), v->Real());
    bool turn = false;
    for (auto _ : state) {
        turn = !turn;
        system.Set(turn ? there : here);
        for (const auto& [var, value] : fixed) var->SetCurrentValue(turn ? std::nextafter(value, 2.0 * value + 1.0) : value);
        if (!system.Residuals(residuals, error) || !system.Jacobian(values, error)) std::abort();
        if (lu->Factor(values) != solver::SparseLU::Status::Ok) std::abort();
        for (double& r : residuals) r = -r;
        lu->Solve(residuals);
        benchmark::DoNotOptimize(residuals.data());
    }
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["unknowns"] = static_cast<double>(system.Unknowns());
    state.counters["nonzeros"] = static_cast<double>(system.Entries().rowIndex.size());
    state.SetComplexityN(state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
}

BENCHMARK_CAPTURE(Describe, PROPS_VAPOR, "PROPS_VAPOR", "Y")->Apply(Sizes);
BENCHMARK_CAPTURE(Describe, PROPS_LWE, "PROPS_LWE", "Z")->Apply(Sizes);
BENCHMARK_CAPTURE(NewtonIteration, PROPS_VAPOR, "PROPS_VAPOR", "Y")->Apply(Sizes);
BENCHMARK_CAPTURE(NewtonIteration, PROPS_LWE, "PROPS_LWE", "Z")->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
