#include "host/solver/structure.h"

#include <algorithm>

namespace solver {
namespace {

using Adjacency = std::vector<std::vector<std::size_t>>;

Adjacency Transposed(const Pattern& p) {
    Adjacency columns(p.columns);
    for (std::size_t r = 0; r < p.rows.size(); ++r)
        for (std::size_t c : p.rows[r]) columns[c].push_back(r);
    return columns;
}

// Looks for an augmenting path from the unmatched row `start` by an
// iterative depth-first search (no recursion: chains of thousands of
// equations are common) and flips it. `stamp` marks the columns this search
// has visited.
bool Augment(const Pattern& p, Structure& s, std::size_t start, std::vector<std::size_t>& seen, std::size_t stamp) {
    struct Frame {
        std::size_t row, next;
    };
    std::vector<Frame> stack{{start, 0}};
    std::vector<std::size_t> via;  // the column taken from each row on the stack
    while (!stack.empty()) {
        Frame& f = stack.back();
        const auto& cols = p.rows[f.row];
        if (f.next == cols.size()) {
            stack.pop_back();
            if (!via.empty()) via.pop_back();
            continue;
        }
        const std::size_t c = cols[f.next++];
        if (seen[c] == stamp) continue;
        seen[c] = stamp;
        via.push_back(c);
        if (s.columnMatch[c] == Structure::kUnmatched) {
            for (std::size_t i = 0; i < stack.size(); ++i) {
                s.rowMatch[stack[i].row] = static_cast<long>(via[i]);
                s.columnMatch[via[i]] = static_cast<long>(stack[i].row);
            }
            return true;
        }
        stack.push_back({static_cast<std::size_t>(s.columnMatch[c]), 0});
    }
    return false;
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
    std::vector<std::size_t> seen(p.columns, 0);
    std::size_t stamp = 0;
    for (std::size_t r = 0; r < p.rows.size(); ++r)
        if (s.rowMatch[r] == Structure::kUnmatched) Augment(p, s, r, seen, ++stamp);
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

std::vector<bool> EachRaisesRank(const Structure& s, const ExtraColumns& extra) {
    std::vector<char> over(s.rowMatch.size(), 0);
    for (std::size_t r : s.overRows) over[r] = 1;
    std::vector<bool> raises;
    for (const std::vector<std::size_t>& rows : extra)
        raises.push_back(std::any_of(rows.begin(), rows.end(), [&](std::size_t r) { return over[r] != 0; }));
    return raises;
}

std::vector<std::size_t> RaisingTogether(const Pattern& pattern, const ExtraColumns& extra, std::size_t count) {
    Pattern grown = pattern;
    Structure s = Analyse(grown);
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < extra.size() && taken.size() < count; ++i) {
        if (!EachRaisesRank(s, {extra[i]}).front()) continue;
        for (std::size_t r : extra[i]) grown.rows[r].push_back(grown.columns);
        ++grown.columns;
        s = Analyse(grown);
        taken.push_back(i);
    }
    if (taken.size() < count) taken.clear();
    return taken;
}

}  // namespace solver
