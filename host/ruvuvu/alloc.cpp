/*
 * Wraps malloc and free with counters and injected refusals. A request first passes the injection
 * check, which spends the skips before the failures. Counters and budgets are shared atomics.
 */
#include "host/ruvuvu/alloc.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<std::uint64_t> g_allocs{0}, g_frees{0}, g_refused{0};
std::atomic<std::uint64_t> g_skip{0}, g_fail{0};

bool refuseThisOne() {
    if (g_fail.load() == 0) return false;
    std::uint64_t skip = g_skip.load();
    while (skip > 0) {
        // A failed exchange reloads skip, so racing callers never spend the same one.
        if (g_skip.compare_exchange_weak(skip, skip - 1)) return false;
    }
    std::uint64_t fail = g_fail.load();
    while (fail > 0) {
        if (g_fail.compare_exchange_weak(fail, fail - 1)) return true;
    }
    return false;
}
}  // namespace

extern "C" void* MyAllocate(std::uint64_t bytes) {
    if (refuseThisOne()) {
        ++g_refused;
        return nullptr;
    }
    // malloc(0) may return null, which would count as a refusal.
    void* block = std::malloc(bytes == 0 ? 1 : static_cast<std::size_t>(bytes));
    if (block) ++g_allocs;
    else ++g_refused;
    return block;
}

extern "C" void MyFree(void* block) {
    if (!block) return;
    ++g_frees;
    std::free(block);
}

namespace host {
AllocStats allocStats() { return {g_allocs.load(), g_frees.load(), g_refused.load()}; }
void resetAllocStats() {
    g_allocs = 0;
    g_frees = 0;
    g_refused = 0;
}
void injectAllocFailure(std::uint64_t successes, std::uint64_t failures) {
    // Stored before g_fail, so a request that sees injection newly switched on also sees its
    // skips.
    g_skip = successes;
    g_fail = failures;
}
}  // namespace host
