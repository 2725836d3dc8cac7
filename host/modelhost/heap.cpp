#include "host/modelhost/heap.h"

// Any C library header says whether the C library is glibc.
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace driver {

// KLU allocates each numeric factorisation afresh (near a megabyte for a
// stream of 50 components), above glibc's threshold for a mapping of its
// own: every factorisation mapped fresh pages and faulted them in, a tenth
// of a failing solve's CPU. Blocks up to 64 MB come from the heap, and the
// heap is kept, not trimmed, for the next. The heap still grows only as
// blocks need it: address space taken ahead of need (the heap once grew at
// start by 128 MB) loses every solve to a limit on address space or data
// that batch hosts set on model processes, and what a solve faults in is
// what it keeps, which the solver's budgets size (host/solver).
void PrepareHeap() {
#if defined(__GLIBC__)
    constexpr int kFromTheHeap = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, kFromTheHeap);
    mallopt(M_TRIM_THRESHOLD, 4 * kFromTheHeap);
#endif
}

}  // namespace driver
