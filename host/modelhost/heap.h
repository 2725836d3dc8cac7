#pragma once

namespace driver {

// Readies the process heap for a solve (glibc only; elsewhere nothing is
// done): blocks up to 64 MB taken from the heap and kept there once freed,
// the heap grown only as they need it.
void PrepareHeap();

}  // namespace driver
