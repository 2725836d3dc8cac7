#include "host/modelhost/heap.h"

// Any C library header says whether the C library is glibc.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace driver {

#if defined(__GLIBC__)
namespace {

// The heap grows at once by this much address space; its pages come only
// as they are touched.
constexpr std::size_t kHeapReach = std::size_t{128} << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

// KLU allocates each numeric factorisation afresh (near a megabyte for a
// stream of 50 components), above glibc's threshold for a mapping of its
// own: every factorisation mapped fresh pages and faulted them in, a tenth
// of a failing solve's CPU. Blocks up to 64 MB come from the heap, and the
// heap is kept, not trimmed, for the next.
// Its pages were still faulted in 4 KB at a time as it first grew, and on
// a virtual machine each fault is dear: the 39-component three-phase
// stream at 1826 C, its kept factorisations near 60 MB, took 15,000 faults
// and 40% of its CPU on them. So the heap grows once by kHeapReach, over
// which the kernel is asked for huge pages where it has them (as glibc's
// own hugetlb tunable asks): that stream then takes under 1,000 faults, and
// 0.63 times the CPU. Where the kernel gives none, nothing changes.
bool PrepareHeap() {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kHeapReach));
    mallopt(M_TOP_PAD, static_cast<int>(kHeapReach));
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // A block larger than the whole heap grows it by the reach (volatile:
    // the compiler may drop a block freed unused).
    void* volatile block = std::malloc(mallinfo2().arena + 1);
    std::free(block);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
    return after > from + kHugePage && madvise(reinterpret_cast<void*>(from), after - from, MADV_HUGEPAGE) == 0;
}
#else
bool PrepareHeap() { return false; }
#endif

}  // namespace driver
