// What the warning on a fix in no equation costs the run it annotates:
// modelhost's describe (of the port IN_F, as a user looks at it) and solve
// of the stream at growing component lists, each with and without one fix
// that no equation of the stream's road holds (HL), which sends the driver
// down the other roads of the stream's options to find one that does; and
// solve with a fix that other roads hold (LF1), each offered with the fix it
// frees to be square, which their drives read from the roads' systems; and
// solve with FR and every component's FCN fixed in place of the FCR (as
// many fixed too many as there are components), whose error names the
// fixes to drop, read from the structure of the run's system, beside the
// solve that follows that advice (T, P and FR fixed).
//
// Each iteration is one whole run in a child process forked from this one,
// on the model library loaded once before: the time is the child's, fork to
// exit, and peak_MB is the child's peak resident memory, that run's alone
// (it starts from this process's pages, the same for every run). A run that
// ends with another status than its own (unsolved where fixed too many,
// else success), or whose words are missing where they belong (or present
// where they do not), ends the benchmark with an error.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench/driven_model.h"
#include "host/modelhost/cli.h"

namespace {

using bench::Clock;

// The fix each run gives where it gives one, the words it draws (or, where
// not `drawn`, must not draw), the flows it fixes at every component, and
// the status it ends with. A run without a fix draws no warning.
struct Fix {
    const char* fix;
    const char* words;
    bool drawn = true;
    const char* flows = "FCR";
    int status = 0;
};
const Fix kNoRoadHolds = {"HL=5", "HL is in no equation"};
const Fix kOtherRoadsHold = {"LF1=0.3", "LF1 is in no equation"};
const Fix kFixedTooMany = {"FR=100", ": drop the fixes of FCN(C1), FCN(C2), FCN(C3), FCN(C4)", true,
                           "FCN", driver::kExitUnsolved};
const Fix kAdviceFollowed = {"FR=100", "fixed too many", false, nullptr};
// The child's exit status when the words are not where they belong, and
// when the run ends with another status than its own.
constexpr int kWarningAmiss = 99;
constexpr int kStatusAmiss = 98;

std::vector<std::string> Arguments(const char* command, std::int64_t n, const Fix* fix) {
    std::string list;
    for (const std::string& c : bench::Components(n)) list += (list.empty() ? "" : ",") + c;
    std::vector<std::string> args{command, "ORVALEN", "--components", list};
    if (std::string(command) == "describe") {
        args.insert(args.end(), {"--object", "IN_F"});
        if (fix) args.insert(args.end(), {"--set", "HL.SPEC=FIXED"});
        return args;
    }
    args.insert(args.end(), {"--fix", "T=80", "--fix", "P=2"});
    const char* flows = fix ? fix->flows : "FCR";
    if (flows)
        for (const std::string& c : bench::Components(n))
            args.insert(args.end(), {"--fix", std::string(flows) + "(" + c + ")=1"});
    if (fix) args.insert(args.end(), {"--fix", fix->fix});
    return args;
}

// The run in a child process: its exit status, and its peak memory in MB.
int RunInChild(const std::vector<std::string>& args, const Fix* fix, double& peakMegabytes) {
    const pid_t child = fork();
    if (child == 0) {
        std::ostringstream out, err;
        const int status = driver::RunCli(args, out, err, &bench::Library());
        const bool drawn = err.str().find((fix ? fix : &kNoRoadHolds)->words) != std::string::npos;
        if (status != (fix ? fix->status : 0)) _exit(status == 0 ? kStatusAmiss : status);
        _exit(drawn != (fix && fix->drawn) ? kWarningAmiss : 0);
    }
    if (child < 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return -1;
    peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Run(benchmark::State& state, const char* command, const Fix* fix) {
    const std::vector<std::string> args = Arguments(command, state.range(0), fix);
    bench::Library();  // loaded before the children fork
    double peak = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int status = RunInChild(args, fix, peak);
        state.SetIterationTime(bench::Seconds(start, Clock::now()));
        if (status != 0) {
            state.SkipWithError(("the run ended with status " + std::to_string(status) +
                                 (status == kWarningAmiss  ? " (the words amiss)"
                                  : status == kStatusAmiss ? " (not the status expected)"
                                                           : ""))
                                    .c_str());
            break;
        }
    }
    state.counters["components"] = static_cast<double>(state.range(0));
    state.counters["peak_MB"] = peak;
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(50)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// A few components: the roads offered are solved before they are offered.
void Few(benchmark::internal::Benchmark* b) {
    b->Arg(3)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Run, describe, "describe", nullptr)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, describe_fix_in_no_equation, "describe", &kNoRoadHolds)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, solve, "solve", nullptr)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, solve_fix_in_no_equation, "solve", &kNoRoadHolds)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, solve_fix_other_roads_hold, "solve", &kOtherRoadsHold)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, solve_fixed_too_many, "solve", &kFixedTooMany)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, solve_advice_followed, "solve", &kAdviceFollowed)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, solve_few, "solve", nullptr)->Apply(Few);
BENCHMARK_CAPTURE(Run, solve_fix_other_roads_hold_few, "solve", &kOtherRoadsHold)->Apply(Few);

}  // namespace
