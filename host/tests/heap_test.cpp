// The driver's heap, readied before a solve: a factorisation's block comes
// from the heap, which grows only by what its blocks need.
#include "host/modelhost/heap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <unistd.h>
#endif

namespace {

TEST(PreparedHeap, ALargeBlockComesFromTheHeapGrownByNoMoreThanItNeeds) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the heap is glibc's own only without the sanitizers' allocator";
#else
    const auto top = [] { return reinterpret_cast<std::uintptr_t>(sbrk(0)); };
    const std::uintptr_t before = top();
    driver::PrepareHeap();
    EXPECT_EQ(top(), before) << "the heap grew ahead of any block";
    // A large solve's factorisation, well past glibc's own threshold for a
    // mapping of its own (128 KB to 32 MB).
    constexpr std::size_t kBlock = std::size_t{40} << 20;
    char* volatile block = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block), end = top();
    EXPECT_TRUE(at < end && at + kBlock <= end) << "the block was mapped apart from the heap";
    // glibc's own padding of a growth is 128 KB.
    EXPECT_LE(end - before, kBlock + (std::size_t{1} << 20)) << "the heap grew ahead of the block";
    std::free(block);
#endif
}

}  // namespace
