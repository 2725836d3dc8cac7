// Which fixed values, made unknowns, raise a pattern's structural rank: the
// answers of the one search from the over-determined part, and the sets
// taken together, checked against a fresh analysis of the grown pattern on
// small patterns of every shape a seeded generator makes; and the analysis
// itself against the path it replaced, written apart here: a fresh search
// per unmatched row, the parts read from which rows and columns the rank
// can spare, and each set grown one column and one whole analysis at a
// time.
#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ(solver::RaisingTogether(p, Analyse(p), extra, 1), (std::vector<std::size_t>{1}));
    // Two too many: no two of these columns raise the rank by two.
    const Pattern two{2, {{0}, {0}, {0}, {1}}};
    EXPECT_TRUE(solver::RaisingTogether(two, Analyse(two), {{1}, {1}, {3}}, 2).empty());
    EXPECT_EQ(solver::RaisingTogether(two, Analyse(two), {{1}, {1}, {3}, {0, 2}}, 2), (std::vector<std::size_t>{0, 3}));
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
        const std::vector<std::size_t> pair = solver::RaisingTogether(p, Analyse(p), extra, 2);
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

// The reference: a maximum matching as the analysis first made it (the
// greedy pass, then from each unmatched row in turn a depth-first search
// that starts afresh, recursive on these small patterns), and its rank.
struct FreshSearches {
    std::vector<long> rowMatch, columnMatch;
    std::size_t rank = 0;

    explicit FreshSearches(const Pattern& p) : rowMatch(p.rows.size(), -1), columnMatch(p.columns, -1) {
        for (std::size_t r = 0; r < p.rows.size(); ++r)
            for (std::size_t c : p.rows[r])
                if (columnMatch[c] < 0) {
                    Take(r, c);
                    break;
                }
        for (std::size_t r = 0; r < p.rows.size(); ++r) {
            std::vector<char> seen(p.columns, 0);
            if (rowMatch[r] < 0) Search(p, r, seen);
        }
        rank = p.columns - static_cast<std::size_t>(std::count(columnMatch.begin(), columnMatch.end(), -1));
    }
    bool Search(const Pattern& p, std::size_t r, std::vector<char>& seen) {
        for (std::size_t c : p.rows[r]) {
            if (seen[c]) continue;
            seen[c] = 1;
            if (columnMatch[c] < 0 || Search(p, static_cast<std::size_t>(columnMatch[c]), seen)) return Take(r, c);
        }
        return false;
    }
    bool Take(std::size_t r, std::size_t c) {
        rowMatch[r] = static_cast<long>(c);
        columnMatch[c] = static_cast<long>(r);
        return true;
    }
};

// The rows some maximum matching leaves unmatched (the rank without them is
// the same), the columns they hold; the same for columns, and the rows that
// hold them.
struct Decomposition {
    std::vector<std::size_t> overRows, overColumns, underRows, underColumns;
};
void Holding(const Pattern& p, const std::vector<std::size_t>& rows, std::vector<std::size_t>& columns) {
    for (std::size_t r : rows) columns.insert(columns.end(), p.rows[r].begin(), p.rows[r].end());
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
}
Decomposition DecompositionOf(const Pattern& p) {
    const std::size_t rank = FreshSearches(p).rank;
    Decomposition parts;
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
        Pattern without = p;
        without.rows[r].clear();
        if (FreshSearches(without).rank == rank) parts.overRows.push_back(r);
    }
    for (std::size_t c = 0; c < p.columns; ++c) {
        Pattern without = p;
        for (auto& row : without.rows) row.erase(std::remove(row.begin(), row.end(), c), row.end());
        if (FreshSearches(without).rank == rank) parts.underColumns.push_back(c);
    }
    Holding(p, parts.overRows, parts.overColumns);
    for (std::size_t r = 0; r < p.rows.size(); ++r)
        for (std::size_t c : parts.underColumns)
            if (std::find(p.rows[r].begin(), p.rows[r].end(), c) != p.rows[r].end()) {
                parts.underRows.push_back(r);
                break;
            }
    return parts;
}

// Each extra column in turn, kept where a fresh matching of the grown
// pattern has a larger rank; empty unless `count` are kept.
std::vector<std::size_t> RaisingByRegrowing(const Pattern& p, const ExtraColumns& extra, std::size_t count) {
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < extra.size() && taken.size() < count; ++i) {
        std::vector<std::size_t> more = taken;
        more.push_back(i);
        if (FreshSearches(Grown(p, extra, more)).rank > FreshSearches(Grown(p, extra, taken)).rank) taken = more;
    }
    return taken.size() == count ? taken : std::vector<std::size_t>{};
}

// Random patterns of every shape (more rows than columns, fewer, as many;
// sparse and dense rows, repeated columns, empty rows): the analysis finds
// the very matching the fresh searches find, so every answer read from it
// stays as it was, and the same parts; the sets of extra columns are those
// the regrowing takes, in the same order, at every count up to the surplus.
TEST(RaisingRank, AgreesWithTheFreshSearchesItReplaced) {
    std::mt19937 random(4170321);
    std::uniform_int_distribution<std::size_t> size(0, 9), percent(0, 99);
    for (int trial = 0; trial < 1500; ++trial) {
        Pattern p;
        p.columns = size(random);
        p.rows.resize(size(random) + size(random) / 3);
        const std::size_t density = 10 + percent(random) / 2;
        for (auto& row : p.rows)
            for (std::size_t c = 0; c < p.columns; ++c)
                for (int copies = percent(random) < 5 ? 2 : 1; copies > 0; --copies)
                    if (percent(random) < density) row.push_back(c);
        for (auto& row : p.rows) std::shuffle(row.begin(), row.end(), random);
        ExtraColumns extra(size(random));
        for (auto& column : extra)
            for (std::size_t r = 0; r < p.rows.size(); ++r)
                if (percent(random) < density) column.push_back(r);
        SCOPED_TRACE(trial);
        const solver::Structure s = Analyse(p);
        const FreshSearches fresh(p);
        EXPECT_EQ(s.rowMatch, fresh.rowMatch);
        EXPECT_EQ(s.columnMatch, fresh.columnMatch);
        EXPECT_EQ(s.rank, fresh.rank);
        const Decomposition parts = DecompositionOf(p);
        EXPECT_EQ(s.overRows, parts.overRows);
        EXPECT_EQ(s.overColumns, parts.overColumns);
        EXPECT_EQ(s.underRows, parts.underRows);
        EXPECT_EQ(s.underColumns, parts.underColumns);
        for (std::size_t count = 1; count <= std::max<std::size_t>(1, p.rows.size() - s.rank); ++count)
            EXPECT_EQ(solver::RaisingTogether(p, s, extra, count), RaisingByRegrowing(p, extra, count)) << count;
    }
}

// The stream's shape when every component flow is fixed beside the total:
// many rows compete for one shared unknown, each holding a fixed value of
// its own; the analysis leaves most of them unmatched after a failed
// search each. The set of those values to free is the one the regrowing
// takes, and no larger set squares the pattern.
TEST(RaisingRank, ManyFixedTooMany) {
    constexpr std::size_t n = 60;
    Pattern p{2, std::vector<std::vector<std::size_t>>(n + 2)};
    p.rows[0] = {0, 1};
    p.rows[1] = {1};
    for (std::size_t r = 2; r < n + 2; ++r) p.rows[r] = {0};
    ExtraColumns extra;
    for (std::size_t r = 1; r < n + 2; ++r) extra.push_back({r, 0});
    const solver::Structure s = Analyse(p);
    ASSERT_EQ(s.overRows.size(), n + 2);
    const std::vector<std::size_t> taken = solver::RaisingTogether(p, s, extra, n);
    EXPECT_EQ(taken, RaisingByRegrowing(p, extra, n));
    EXPECT_EQ(taken.size(), n);
    EXPECT_TRUE(solver::RaisingTogether(p, s, extra, n + 1).empty());
}

}  // namespace
