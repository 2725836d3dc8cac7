// Structural analysis of a system of equations before it is solved: which
// unknown each equation can be solved for (a maximum matching of equations to
// unknowns on the sparsity pattern), the structural rank, and the coarse
// Dulmage–Mendelsohn split into an over-determined part (equations left
// without an unknown of their own, with the unknowns they compete for), an
// under-determined part (unknowns no equation is left for, with the
// equations that share them) and a square part. Only a system whose
// over- and under-determined parts are empty can have a unique solution,
// whatever the values.
#pragma once
#include <cstddef>
#include <vector>

namespace solver {

// The sparsity pattern: for each equation (row) the unknowns (columns) it
// holds; a column may repeat.
struct Pattern {
    std::size_t columns = 0;
    std::vector<std::vector<std::size_t>> rows;
};

struct Structure {
    static constexpr long kUnmatched = -1;
    std::vector<long> rowMatch;     // per row: its matched column, or kUnmatched
    std::vector<long> columnMatch;  // per column: its matched row, or kUnmatched
    std::size_t rank = 0;           // the matching's size: the structural rank
    // Rows not matched and every row and column an alternating path reaches
    // from them, in ascending order.
    std::vector<std::size_t> overRows, overColumns;
    // Columns not matched and every column and row an alternating path
    // reaches from them, in ascending order.
    std::vector<std::size_t> underRows, underColumns;
    bool Regular() const { return overRows.empty() && underColumns.empty(); }
};

// Cost: the matching by augmenting paths, each search linear in the
// pattern's entries (in practice close to linear overall, a cheap greedy
// pass matching most rows first; the searches that fail, one per row left
// unmatched, together one pass); the split is linear.
Structure Analyse(const Pattern& pattern);

// Columns that could be added to a pattern (a fixed value made an unknown),
// each given by the rows that would hold it.
using ExtraColumns = std::vector<std::vector<std::size_t>>;

// The pattern with every extra column added, after its own columns: the
// system as it would stand were every fixed value an unknown. Where its
// over-determined part is not empty, no choice of what to fix squares the
// system: those rows hold fewer values, fixed or not, than they are.
Pattern WithEvery(const Pattern& pattern, const ExtraColumns& extra);

// Which extra columns, each added alone, raise the structural rank by one:
// those holding a row of the over-determined part. Every such row is left
// unmatched by some maximum matching, so an augmenting path ends at the new
// column; a column holding none finds every row it holds matched in every
// maximum matching. `s` is Analyse of the pattern: no search per column.
std::vector<bool> EachRaisesRank(const Structure& s, const ExtraColumns& extra);

// `count` of the extra columns that, added together, raise the rank by
// `count`, the earliest that do (sets of columns that raise the rank form a
// matroid, so taking each column in turn that still raises it never rules a
// set out); empty where no such set exists. `s` is Analyse of the pattern:
// one augmenting search per extra column over the over-determined part, its
// matching kept from column to column, the failed searches together one
// pass over that part.
std::vector<std::size_t> RaisingTogether(const Pattern& pattern, const Structure& s, const ExtraColumns& extra,
                                         std::size_t count);

}  // namespace solver
