#include "host/modelhost/output.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // KLU allocates each numeric factorisation afresh (near a megabyte for a
    // stream of 50 components), above glibc's threshold for a mapping of its
    // own: every factorisation mapped fresh pages and faulted them in, a
    // tenth of a failing solve's CPU. Blocks up to 64 MB come from the heap,
    // and the heap is kept, not trimmed, for the next.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    return driver::RunMain(std::vector<std::string>(argv + 1, argv + argc));
}
