// The benchmarks' main: Google Benchmark's own, except for how it ends. A
// benchmark that stops with SkipWithError is printed and otherwise ignored
// by the library, which still exits 0; here any such run, or a filter that
// matches no benchmark, makes the exit status 1, so that a broken benchmark
// fails the test that runs it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <iostream>
#include <vector>

namespace {

// Passes every report on to the display the command line chose, counting
// the runs that ended in an error.
class ErrorCountingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ErrorCountingReporter(benchmark::BenchmarkReporter& display) : m_display(display) {}

    bool ReportContext(const Context& context) override { return m_display.ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) ++m_errors;
        m_display.ReportRuns(runs);
    }
    void Finalize() override { m_display.Finalize(); }

    std::size_t Errors() const { return m_errors; }

private:
    benchmark::BenchmarkReporter& m_display;
    std::size_t m_errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ErrorCountingReporter reporter(*benchmark::CreateDefaultDisplayReporter());
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ran == 0) {
        std::cerr << "no benchmark matched the filter\n";
        return 1;
    }
    if (reporter.Errors() > 0) {
        std::cerr << reporter.Errors() << " benchmark run(s) reported an error\n";
        return 1;
    }
    return 0;
}
