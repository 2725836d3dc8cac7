// The driver's heap, readied before a solve: grown at once, the kernel
// asked for huge pages over it, so a solve's kept factorisations fault in
// few pages.
#include "host/modelhost/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__GLIBC__)
#include <unistd.h>
#endif

namespace {

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
[[maybe_unused]] std::string FlagsOfMappingAt(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line + " ";
        }
    }
    return "";
}

TEST(PreparedHeap, ALargeBlockComesFromTheGrownHeapOverWhichHugePagesAreAsked) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the heap is glibc's own only without the sanitizers' allocator";
#else
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no huge pages in this kernel";
    ASSERT_TRUE(driver::PrepareHeap());
    const void* end = sbrk(0);
    // A block the size of a large solve's kept factorisations: past its
    // first huge page (the heap as it stood may end inside one), its pages
    // are asked for as huge.
    constexpr std::size_t kBlock = std::size_t{48} << 20;
    char* volatile block = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(sbrk(0), end) << "the heap grew again for the block";
    const std::string flags = FlagsOfMappingAt(block + kBlock / 2);
    EXPECT_NE(flags.find(" hg "), std::string::npos) << flags;
    std::free(block);
#endif
}

}  // namespace
