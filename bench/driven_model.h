// What the stand-in host's benchmarks share: the model library loaded once,
// a model object from its factory driven as the host drives it, and one
// Newton iteration of its system between two points a rounding apart.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/drive/drive.h"
#include "host/drive/library.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"
#include "host/solver/system.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The model library, loaded once for every benchmark.
inline const driver::ModelLibrary& Library() {
    static const std::unique_ptr<driver::ModelLibrary> library = [] {
        std::string error;
        auto opened = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
        if (!opened) std::abort();
        return opened;
    }();
    return *library;
}

// C1, C2, ..: `n` component names.
inline std::vector<std::string> Components(std::int64_t n) {
    std::vector<std::string> names;
    for (std::int64_t i = 0; i < n; ++i) names.push_back("C" + std::to_string(i + 1));
    return names;
}

// A model object from its factory, released with the flowsheet's globals
// and the host's logs of what was declared and assigned (kept for one
// model's printing; across a benchmark's many models they would grow, and
// the drive's time with them). Driven at once unless told to wait for Drive.
class DrivenModel {
public:
    DrivenModel(const char* type, const driver::DriveOptions& options, bool drive = true) {
        std::string error;
        const driver::FactoryFunction factory = Library().Factory(type, error);
        m_model = factory ? factory() : nullptr;
        if (!m_model) std::abort();
        if (drive) Drive(options);
    }
    ~DrivenModel() {
        m_model->Release();
        host::resetGlobals();
        host::clearLogs();
    }
    DrivenModel(const DrivenModel&) = delete;
    DrivenModel& operator=(const DrivenModel&) = delete;

    void Drive(const driver::DriveOptions& options) {
        report = driver::Drive(*m_model, options);
        if (!report.ok()) std::abort();
    }
    KZ_ModelType& model() { return *m_model; }
    driver::DriveReport report;

private:
    KZ_ModelType* m_model = nullptr;
};

// One Newton iteration of a driven model's square system: residuals,
// Jacobian values, sparse LU factorisation and solve on a pattern analysed
// beforehand. The unknowns and the fixed values alternate between the
// system's current point and one a rounding above it, so every iteration
// meets changed inputs, as in a flowsheet where the stream's state moves,
// and every procedure calls its routine. Each part's time is summed.
class NewtonStep {
public:
    explicit NewtonStep(const driver::DriveReport& report) {
        if (!m_system.Build(report, {}).empty() || m_system.Unknowns() != m_system.Equations()) std::abort();
        if (!m_lu->Analyse(m_system.Entries())) std::abort();
        m_here = m_system.Values();
        m_there = m_here;
        for (double& x : m_there) x = Above(x);
        for (const KZ_VarParam* v : m_system.FixedOperands())
            m_fixed.emplace_back(const_cast<KZ_VarParam*>(v), v->Real());
    }

    void Run() {
        const Clock::time_point start = Clock::now();
        m_turn = !m_turn;
        m_system.Set(m_turn ? m_there : m_here);
        for (const auto& [var, value] : m_fixed) var->SetCurrentValue(m_turn ? Above(value) : value);
        std::string error;
        if (!m_system.Residuals(m_residuals, error)) std::abort();
        const Clock::time_point residuals = Clock::now();
        if (!m_system.Jacobian(m_values, error)) std::abort();
        const Clock::time_point jacobian = Clock::now();
        if (m_lu->Factor(m_values) != solver::SparseLU::Status::Ok) std::abort();
        for (double& r : m_residuals) r = -r;
        m_lu->Solve(m_residuals);
        const Clock::time_point solved = Clock::now();
        m_seconds.residuals += Seconds(start, residuals);
        m_seconds.jacobian += Seconds(residuals, jacobian);
        m_seconds.lu += Seconds(jacobian, solved);
    }
    const double* Step() const { return m_residuals.data(); }
    const solver::NewtonSystem& system() const { return m_system; }

    // Summed over the runs: setting the point and the residuals, the
    // Jacobian's values, the LU factorisation and solve.
    struct Parts {
        double residuals = 0.0, jacobian = 0.0, lu = 0.0;
    };
    const Parts& Times() const { return m_seconds; }

private:
    static double Above(double x) { return std::nextafter(x, 2.0 * x + 1.0); }

    solver::NewtonSystem m_system;
    const std::unique_ptr<solver::SparseLU> m_lu = solver::NewSparseLU();
    std::vector<double> m_here, m_there, m_residuals, m_values;
    std::vector<std::pair<KZ_VarParam*, double>> m_fixed;
    Parts m_seconds;
    bool m_turn = false;
};

// One iteration per benchmark iteration, then the model's size: its
// components (the benchmark's argument), unknowns and Jacobian entries.
inline void Iterate(benchmark::State& state, NewtonStep& step) {
    for (auto _ : state) {
        step.Run();
        benchmark::DoNotOptimize(step.Step());
    }
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["unknowns"] = static_cast<double>(step.system().Unknowns());
    state.counters["nonzeros"] = static_cast<double>(step.system().Entries().rowIndex.size());
}

}  // namespace bench
