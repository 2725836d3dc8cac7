// The scaling of a square sparse matrix by its largest matching: the rows
// matched to the columns so that the product of the matched entries'
// magnitudes is largest, and row and column scalings under which every
// matched entry has magnitude 1 and no entry exceeds 1. Equilibrating
// rows and columns by their largest entries can leave a matrix that is
// regular at another scaling looking singular: an absent component's
// balance and its two equilibrium rows y - K1 x1 and y - K2 x2, with K1
// and K2 of 1e-33 and 1e-25, each have their largest entries at y, and
// the ratio x2 / x1 that tells the rows apart sits in entries 1e25 below
// them. The matched scaling puts K2 on the diagonal at 1.
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "host/solver/sparse_lu.h"

namespace solver {

// Natural logarithms of the scalings: entry (r, c) scaled is its value
// times exp(row[r] + column[c]).
struct MatchedScaling {
    std::vector<double> row, column;
};

// The scaling of `values` (in the order of `entries`); none where the
// entries that are not 0 match no row to every column. Cost: one shortest
// augmenting path search per column over the entries (Dijkstra's, on a
// heap), each stopping at the first unmatched row it reaches.
std::optional<MatchedScaling> ScaleByLargestMatching(const CompressedColumns& entries,
                                                     const std::vector<double>& values);

// `values` scaled by `scaling`: every entry at most 1 in magnitude.
std::vector<double> Scaled(const CompressedColumns& entries, const std::vector<double>& values,
                           const MatchedScaling& scaling);

// `inner` factorising again at the matched scaling where it finds no pivot
// for a column (and solving there, the right-hand side and the answer
// scaled back): a threshold pivot of the unscaled values can cancel to
// exactly 0 in a regular Jacobian whose entries span 1e50 (an absent
// vapour's molar weight by its fractions, 2e23, beside equilibrium rows'
// K-values of 1e-28), which at the matched scaling pivots at 0.04.
std::unique_ptr<SparseLU> ScaledWhereSingular(std::unique_ptr<SparseLU> inner);

}  // namespace solver
