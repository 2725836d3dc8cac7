// Out of memory is an error that says what was being built and how large,
// with its own exit status, never an abort. The driver runs in a child
// process under a lowered address-space limit. A sanitized build cannot run
// so: its allocator reserves terabytes of address space at start-up and
// ends the process rather than throw when memory runs out. There the child
// runs the driver in-process under a byte budget of this binary's own
// operator new, which throws as the runtime's does when the limit is met.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "host/modelhost/cli.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

namespace {
std::atomic<std::size_t> g_budget{0};  // live bytes allowed; 0: no budget
std::atomic<std::size_t> g_live{0};
}  // namespace

void* operator new(std::size_t bytes) {
    const std::size_t budget = g_budget.load();
    if (budget && g_live.load() + bytes > budget) throw std::bad_alloc();
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) throw std::bad_alloc();
    g_live += malloc_usable_size(block);
    return block;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return operator new(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* block) noexcept {
    if (!block) return;
    g_live -= malloc_usable_size(block);
    std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }

namespace {

struct Ended {
    int status = -1;  // the exit status; -1 when the child did not exit
    std::string err;
};

// The driver with `args` in a child process limited to `megabytes`: the
// built driver under a limit on `resource` (its address space, or its
// data), or, sanitized, RunCli under the byte budget.
Ended RunLimited(const std::vector<std::string>& args, std::size_t megabytes, int resource = RLIMIT_AS) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        ::dup2(pipe[1], STDERR_FILENO);
        ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
        if (!kSanitized) {
            const rlimit limit{megabytes << 20, megabytes << 20};
            ::setrlimit(resource, &limit);
            std::vector<char*> argv{const_cast<char*>(MODELHOST_PATH)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(MODELHOST_PATH, argv.data());
            ::_exit(127);
        }
        // The budget counts only what the host holds through operator new,
        // not the whole address space, and the sanitizers make each byte
        // slow: a tenth of the limit runs out as surely, in seconds.
        std::ostringstream out, err;
        g_budget = (megabytes << 20) / 10;
        const int status = driver::RunCli(args, out, err);
        g_budget = 0;
        const std::string text = err.str();
        (void)!::write(STDERR_FILENO, text.data(), text.size());
        ::_exit(status);
    }
    ::close(pipe[1]);
    Ended ended;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) ended.err.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int wait = 0;
    ::waitpid(child, &wait, 0);
    if (WIFEXITED(wait)) ended.status = WEXITSTATUS(wait);
    return ended;
}

std::string Components(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? ",C" : "C") + std::to_string(i);
    return list;
}

// Each site costs some 90 KB of host objects, each component of the stream
// more: far beyond a few hundred megabytes at these sizes.
TEST(OutOfMemory, IsAnErrorNamingWhatWasBuiltAndHowLarge) {
    const std::string library = ORVALEN_LIBRARY_PATH;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=100000", "--library", library},
         "modelhost: out of memory while building the model objects of ORVALEN for 1 component(s), SITES=100000\n"},
        {{"check", "ORVALEN", "--components", Components(3000), "--library", library},
         "modelhost: out of memory while building the model objects of ORVALEN for 3000 component(s)\n"},
    };
    for (const auto& c : cases) {
        const Ended ended = RunLimited(c.args, 200);
        EXPECT_EQ(ended.status, driver::kExitOutOfMemory) << ended.err;
        EXPECT_EQ(ended.err, c.message);
    }
    // The same runs fit when they are small.
    const Ended small = RunLimited({"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=2",
                                    "--library", library},
                                   200);
    EXPECT_EQ(small.status, 0) << small.err;
}

// A small solve needs a few megabytes of data: under the limits batch hosts
// set on a model process it solves, and the driver takes no address space
// ahead of its need (a heap grown at start by 128 MB lost every solve so).
TEST(OutOfMemory, ASmallSolveFitsTheLimitsOfABatchHost) {
    // The limits are the process's, which the sanitizers' allocator cannot
    // run under; the byte budget stands for them only where memory runs out.
    if (kSanitized) GTEST_SKIP() << "a limit on the process's address space or data";
    const std::vector<std::string> solve{"solve",     "ORVALEN",   "--components", "A,B,C",     "--fix",
                                         "T=80",      "--fix",     "P=2",          "--fix",     "FR=100",
                                         "--fix",     "FCR(A)=20", "--fix",        "FCR(B)=30", "--fix",
                                         "FCR(C)=50", "--library", ORVALEN_LIBRARY_PATH};
    const struct {
        int resource;
        std::size_t megabytes;
    } limits[] = {{RLIMIT_AS, 64}, {RLIMIT_DATA, 16}};
    for (const auto& limit : limits) {
        const Ended ended = RunLimited(solve, limit.megabytes, limit.resource);
        EXPECT_EQ(ended.status, 0) << "limit " << limit.resource << " at " << limit.megabytes << " MB: " << ended.err;
    }
}

}  // namespace
