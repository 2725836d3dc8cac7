#include "host/solver/structure.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace solver {
namespace {

using Adjacency = std::vector<std::vector<std::size_t>>;

Adjacency Transposed(const Pattern& p) {
    Adjacency columns(p.columns);
    for (std::size_t r = 0; r < p.rows.size(); ++r)
        for (std::size_t c : p.rows[r]) columns[c].push_back(r);
    return columns;
}

// Looks for an augmenting path from the unmatched vertex `start` of one
// side (rows, or columns) by an iterative depth-first search (no recursion:
// chains of thousands of equations are common) and flips it: `from` lists
// each vertex's neighbours on the other side, `fromMatch` and `toMatch` are
// the two sides' matches. `stamp` marks the neighbours this search has
// visited; marks a failed search left, the search skips as it would any
// neighbour it has visited.
bool Augment(const Adjacency& from, std::vector<long>& fromMatch, std::vector<long>& toMatch, std::size_t start,
             std::vector<std::size_t>& seen, std::size_t stamp) {
    struct Frame {
        std::size_t vertex, next;
    };
    std::vector<Frame> stack{{start, 0}};
    std::vector<std::size_t> via;  // the neighbour taken from each vertex on the stack
    while (!stack.empty()) {
        Frame& f = stack.back();
        const auto& next = from[f.vertex];
        if (f.next == next.size()) {
            stack.pop_back();
            if (!via.empty()) via.pop_back();
            continue;
        }
        const std::size_t to = next[f.next++];
        if (seen[to] == stamp) continue;
        seen[to] = stamp;
        via.push_back(to);
        if (toMatch[to] == Structure::kUnmatched) {
            for (std::size_t i = 0; i < stack.size(); ++i) {
                fromMatch[stack[i].vertex] = static_cast<long>(via[i]);
                toMatch[via[i]] = static_cast<long>(stack[i].vertex);
            }
            return true;
        }
        stack.push_back({static_cast<std::size_t>(toMatch[to]), 0});
    }
    return false;
}

// Augments from each of `starts` in turn, `found` those that found a path.
// A failed search's marks stay for the searches after it: none of the
// vertices it visited reaches an unmatched one, nor ever will (an
// augmenting path never passes through them, so their matches and what
// they reach stay as they are). Each later search finds the path it would
// have found revisiting them, and the failed searches together cost one
// pass over the pattern, however many of them fail.
// Stops once `most` have found one.
void AugmentEach(const Adjacency& from, std::vector<long>& fromMatch, std::vector<long>& toMatch,
                 const std::vector<std::size_t>& starts, std::size_t most, std::vector<std::size_t>& found) {
    std::vector<std::size_t> seen(toMatch.size(), 0);
    std::size_t stamp = 1;
    for (std::size_t start : starts) {
        if (found.size() == most) return;
        if (fromMatch[start] == Structure::kUnmatched && Augment(from, fromMatch, toMatch, start, seen, stamp)) {
            found.push_back(start);
            ++stamp;
        }
    }
}

void Match(const Pattern& p, Structure& s) {
    // Cheap pass: a row takes a free column of its own where it has one.
    for (std::size_t r = 0; r < p.rows.size(); ++r)
        for (std::size_t c : p.rows[r])
            if (s.columnMatch[c] == Structure::kUnmatched) {
                s.rowMatch[r] = static_cast<long>(c);
                s.columnMatch[c] = static_cast<long>(r);
                break;
            }
    std::vector<std::size_t> rows(p.rows.size()), matched;
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    AugmentEach(p.rows, s.rowMatch, s.columnMatch, rows, rows.size(), matched);
}

// Everything alternating paths reach from the unmatched rows (`fromRows`) or
// the unmatched columns: from a row to each of its columns, from a column to
// its matched row (rows side); from a column to each row holding it, from a
// row to its matched column (columns side).
void Reach(const Pattern& p, const Adjacency& byColumn, const Structure& s, bool fromRows,
           std::vector<std::size_t>& rows, std::vector<std::size_t>& columns) {
    std::vector<char> rowSeen(p.rows.size(), 0), columnSeen(p.columns, 0);
    std::vector<std::size_t> rowQueue, columnQueue;
    auto visitRow = [&](long r) {
        if (r == Structure::kUnmatched || rowSeen[static_cast<std::size_t>(r)]) return;
        rowSeen[static_cast<std::size_t>(r)] = 1;
        rowQueue.push_back(static_cast<std::size_t>(r));
    };
    auto visitColumn = [&](long c) {
        if (c == Structure::kUnmatched || columnSeen[static_cast<std::size_t>(c)]) return;
        columnSeen[static_cast<std::size_t>(c)] = 1;
        columnQueue.push_back(static_cast<std::size_t>(c));
    };
    if (fromRows) {
        for (std::size_t r = 0; r < p.rows.size(); ++r)
            if (s.rowMatch[r] == Structure::kUnmatched) visitRow(static_cast<long>(r));
    } else {
        for (std::size_t c = 0; c < p.columns; ++c)
            if (s.columnMatch[c] == Structure::kUnmatched) visitColumn(static_cast<long>(c));
    }
    for (std::size_t ri = 0, ci = 0; ri < rowQueue.size() || ci < columnQueue.size();) {
        for (; ri < rowQueue.size(); ++ri) {
            const std::size_t r = rowQueue[ri];
            if (fromRows) {
                for (std::size_t c : p.rows[r]) visitColumn(static_cast<long>(c));
            } else {
                visitColumn(s.rowMatch[r]);
            }
        }
        for (; ci < columnQueue.size(); ++ci) {
            const std::size_t c = columnQueue[ci];
            if (fromRows) {
                visitRow(s.columnMatch[c]);
            } else {
                for (std::size_t r : byColumn[c]) visitRow(static_cast<long>(r));
            }
        }
    }
    std::sort(rowQueue.begin(), rowQueue.end());
    std::sort(columnQueue.begin(), columnQueue.end());
    rows = std::move(rowQueue);
    columns = std::move(columnQueue);
}

}  // namespace

Structure Analyse(const Pattern& pattern) {
    Structure s;
    s.rowMatch.assign(pattern.rows.size(), Structure::kUnmatched);
    s.columnMatch.assign(pattern.columns, Structure::kUnmatched);
    Match(pattern, s);
    s.rank = static_cast<std::size_t>(
        std::count_if(s.rowMatch.begin(), s.rowMatch.end(), [](long c) { return c != Structure::kUnmatched; }));
    const Adjacency byColumn = Transposed(pattern);
    Reach(pattern, byColumn, s, true, s.overRows, s.overColumns);
    Reach(pattern, byColumn, s, false, s.underRows, s.underColumns);
    return s;
}

Pattern WithEvery(const Pattern& pattern, const ExtraColumns& extra) {
    Pattern every = pattern;
    every.columns += extra.size();
    for (std::size_t k = 0; k < extra.size(); ++k)
        for (std::size_t r : extra[k]) every.rows[r].push_back(pattern.columns + k);
    return every;
}

std::vector<bool> EachRaisesRank(const Structure& s, const ExtraColumns& extra) {
    std::vector<char> over(s.rowMatch.size(), 0);
    for (std::size_t r : s.overRows) over[r] = 1;
    std::vector<bool> raises;
    for (const std::vector<std::size_t>& rows : extra)
        raises.push_back(std::any_of(rows.begin(), rows.end(), [&](std::size_t r) { return over[r] != 0; }));
    return raises;
}

std::vector<std::size_t> RaisingTogether(const Pattern& pattern, const Structure& s, const ExtraColumns& extra,
                                         std::size_t count) {
    // An augmenting path from an added column runs through rows of the
    // over-determined part alone (from each of its rows one leads on to an
    // unmatched row), and the part only shrinks as columns are taken: the
    // columns are given the rows of the part that hold them, the extra ones
    // after the pattern's own.
    std::vector<char> over(pattern.rows.size(), 0);
    for (std::size_t r : s.overRows) over[r] = 1;
    Adjacency holding(pattern.columns);
    for (std::size_t r : s.overRows)
        for (std::size_t c : pattern.rows[r]) holding[c].push_back(r);
    std::vector<std::size_t> added;
    for (const std::vector<std::size_t>& rows : extra) {
        added.push_back(holding.size());
        holding.emplace_back();
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(holding.back()),
                     [&](std::size_t r) { return over[r] != 0; });
    }
    // Taking a column in turn where an augmenting path reaches it from an
    // unmatched row is taking it where it raises the rank of the pattern
    // grown so far: the matching stays maximum.
    std::vector<long> rowMatch = s.rowMatch, columnMatch = s.columnMatch;
    columnMatch.resize(holding.size(), Structure::kUnmatched);
    std::vector<std::size_t> taken;
    AugmentEach(holding, columnMatch, rowMatch, added, count, taken);
    if (taken.size() < count) return {};
    for (std::size_t& t : taken) t -= pattern.columns;
    return taken;
}

}  // namespace solver
