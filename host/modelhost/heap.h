#pragma once

namespace driver {

// Readies the process heap for a solve (glibc only; elsewhere nothing is
// done): large blocks taken from the heap and kept there, and the heap
// grown at once by a reach of address space the kernel is asked to back
// with huge pages. True where the kernel took that request.
bool PrepareHeap();

}  // namespace driver
