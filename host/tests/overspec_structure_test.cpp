// Which fixed values, made unknowns, raise a pattern's structural rank: the
// answers of the one search from the over-determined part, and the sets
// taken together, checked against a fresh analysis of the grown pattern on
// small patterns of every shape a seeded generator makes.
#include <gtest/gtest.h>

#include <random>

#include "host/solver/structure.h"

namespace {

using solver::Analyse;
using solver::ExtraColumns;
using solver::Pattern;

Pattern Grown(Pattern p, const ExtraColumns& extra, const std::vector<std::size_t>& taken) {
    for (std::size_t i : taken) {
        for (std::size_t r : extra[i]) p.rows[r].push_back(p.columns);
        ++p.columns;
    }
    return p;
}

std::size_t RankWith(const Pattern& p, const ExtraColumns& extra, const std::vector<std::size_t>& taken) {
    return Analyse(Grown(p, extra, taken)).rank;
}

// A square block beside an over-determined one: a column held only by the
// square block's row cannot raise the rank, however the rows are matched.
TEST(RaisingRank, OnlyColumnsReachingTheOverDeterminedPartRaiseIt) {
    const Pattern p{2, {{0}, {0}, {1}}};  // rows 0 and 1 compete for column 0; row 2 has column 1
    const ExtraColumns extra = {{2}, {1}, {0, 2}, {}};
    const std::vector<bool> raises = solver::EachRaisesRank(Analyse(p), extra);
    EXPECT_EQ(raises, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(solver::RaisingTogether(p, extra, 1), (std::vector<std::size_t>{1}));
    // Two too many: no two of these columns raise the rank by two.
    EXPECT_TRUE(solver::RaisingTogether(Pattern{2, {{0}, {0}, {0}, {1}}}, {{1}, {1}, {3}}, 2).empty());
    EXPECT_EQ(solver::RaisingTogether(Pattern{2, {{0}, {0}, {0}, {1}}}, {{1}, {1}, {3}, {0, 2}}, 2),
              (std::vector<std::size_t>{0, 3}));
}

// Random patterns with more rows than columns, and random extra columns:
// the single search agrees with a fresh analysis of each grown pattern,
// and a set is found exactly where some set of that size raises the rank.
TEST(RaisingRank, AgreesWithAnalysingEachGrownPattern) {
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> size(1, 7), coin(0, 3);
    for (int trial = 0; trial < 400; ++trial) {
        Pattern p;
        p.columns = size(random);
        const std::size_t rows = p.columns + 1 + coin(random) % 2;
        p.rows.resize(rows);
        for (auto& row : p.rows)
            for (std::size_t c = 0; c < p.columns; ++c)
                if (coin(random) == 0) row.push_back(c);
        ExtraColumns extra(5);
        for (auto& column : extra)
            for (std::size_t r = 0; r < rows; ++r)
                if (coin(random) == 0) column.push_back(r);
        const std::size_t rank = Analyse(p).rank;
        SCOPED_TRACE(trial);
        const std::vector<bool> raises = solver::EachRaisesRank(Analyse(p), extra);
        for (std::size_t i = 0; i < extra.size(); ++i) EXPECT_EQ(raises[i], RankWith(p, extra, {i}) == rank + 1) << i;
        bool anyPair = false;
        for (std::size_t i = 0; i < extra.size(); ++i)
            for (std::size_t j = i + 1; j < extra.size(); ++j) anyPair = anyPair || RankWith(p, extra, {i, j}) == rank + 2;
        const std::vector<std::size_t> pair = solver::RaisingTogether(p, extra, 2);
        EXPECT_EQ(!pair.empty(), anyPair);
        if (!pair.empty()) {
            EXPECT_EQ(pair.size(), 2u);
            EXPECT_EQ(RankWith(p, extra, pair), rank + 2);
        }
    }
}

// An over-determined chain of many rows: the search runs over it without
// recursion, and only the columns held by its rows raise the rank.
TEST(RaisingRank, LongChain) {
    constexpr std::size_t n = 50000;
    Pattern p{n, std::vector<std::vector<std::size_t>>(n + 1)};
    for (std::size_t r = 0; r < n; ++r) p.rows[r] = {r};
    p.rows[n] = {n - 1};  // row n competes with row n - 1 for the last column
    const std::vector<bool> raises = solver::EachRaisesRank(Analyse(p), {{0}, {n - 1}, {n}});
    EXPECT_EQ(raises, (std::vector<bool>{false, true, true}));
}

}  // namespace
