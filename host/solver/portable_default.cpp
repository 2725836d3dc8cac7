// Builds without KLU factorise with the portable LU.
#include "host/solver/sparse_lu.h"

namespace solver {
std::unique_ptr<SparseLU> NewSparseLU(bool) { return NewPortableLU(); }
}  // namespace solver
