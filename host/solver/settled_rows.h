// The rows a Newton step settles of itself: those whose own unknowns no
// other row moves, so that the next step's change of those unknowns meets
// them whatever this step left (settled_rows.cpp). The damped steps judge
// the other rows.
#pragma once
#include <cstddef>
#include <vector>

#include "host/solver/system.h"

namespace solver::newton {

// The rows that an unknown of their own settles; with `values` (the
// Jacobian's, in the order of `entries`) found by peeling derivatives of 0.
std::vector<bool> SelfSettledRows(const CompressedColumns& entries, std::size_t rows,
                                  const std::vector<double>* values = nullptr);

// Adds to `settled` the rows that define an unknown (X = what the others
// give), along chains of such definitions.
void AddDefiningRows(const NewtonSystem& system, const std::vector<double>& values, const std::vector<bool>& scaled,
                     std::vector<bool>& settled);

}  // namespace solver::newton
