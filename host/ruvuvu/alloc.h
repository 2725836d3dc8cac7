// The host allocator: every heap object of a model library comes from here.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
void* MyAllocate(std::uint64_t bytes);
void MyFree(void* block);
}

namespace host {

// Counters and failure injection for tests and the driver's balance checks.
struct AllocStats {
    std::uint64_t allocations = 0;  // successful MyAllocate calls
    std::uint64_t frees = 0;        // MyFree calls with a non-null block
    std::uint64_t refused = 0;      // MyAllocate calls answered with null
};

AllocStats allocStats();
void resetAllocStats();
// After `successes` more successful allocations, refuse the next `failures`
// allocations (null result). failures = 0 switches injection off.
void injectAllocFailure(std::uint64_t successes, std::uint64_t failures);

}  // namespace host
