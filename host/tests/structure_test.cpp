// Structural analysis: maximum matchings, the structural rank and the
// over- and under-determined parts of small patterns whose answers are
// known, and a long chain that a recursive search would not survive.
#include <gtest/gtest.h>

#include "host/solver/structure.h"

namespace {

using solver::Analyse;
using solver::Pattern;
using List = std::vector<std::size_t>;

TEST(StructuralAnalysis, PartsOfSmallPatterns) {
    struct Case {
        const char* what;
        Pattern pattern;
        std::size_t rank;
        List overRows, overColumns, underRows, underColumns;
    };
    const Case cases[] = {
        {"lower triangular", {3, {{0}, {0, 1}, {1, 2}}}, 3, {}, {}, {}, {}},
        // The greedy pass takes column 0 for row 0; row 1 needs an augmenting path.
        {"needs augmenting", {2, {{0, 1}, {0}}}, 2, {}, {}, {}, {}},
        // Rows 0 and 1 both hold only column 0; column 1 is in no row.
        {"over and under", {2, {{0}, {0}}}, 1, {0, 1}, {0}, {}, {1}},
        // A row with no unknown; two unknowns shared by one row.
        {"empty row, shared unknowns", {2, {{}, {0, 1}}}, 1, {0}, {}, {1}, {0, 1}},
        // Row 2 reaches row 0 through column 0: both over-determined, column 2 is fine.
        {"square part kept apart", {3, {{0}, {2}, {0}}}, 2, {0, 2}, {0}, {}, {1}},
    };
    for (const Case& c : cases) {
        const solver::Structure s = Analyse(c.pattern);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.rank, c.rank);
        EXPECT_EQ(s.overRows, c.overRows);
        EXPECT_EQ(s.overColumns, c.overColumns);
        EXPECT_EQ(s.underRows, c.underRows);
        EXPECT_EQ(s.underColumns, c.underColumns);
        EXPECT_EQ(s.Regular(), c.rank == c.pattern.rows.size() && c.rank == c.pattern.columns);
        for (std::size_t r = 0; r < c.pattern.rows.size(); ++r) {
            if (s.rowMatch[r] < 0) continue;
            EXPECT_EQ(s.columnMatch[static_cast<std::size_t>(s.rowMatch[r])], static_cast<long>(r));
        }
    }
}

// Row i holds columns i and i + 1, listed so that the greedy pass takes
// column i + 1 for every row: the last row must then shift the whole chain
// by one augmenting path as long as the system.
TEST(StructuralAnalysis, LongAugmentingPathsNeedNoRecursion) {
    const std::size_t n = 200000;
    Pattern p{n, {}};
    for (std::size_t i = 0; i + 1 < n; ++i) p.rows.push_back({i + 1, i});
    p.rows.push_back({n - 1});
    const solver::Structure s = Analyse(p);
    EXPECT_EQ(s.rank, n);
    EXPECT_TRUE(s.Regular());
}

}  // namespace
