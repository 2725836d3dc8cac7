#include "host/solver/matched_scaling.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <utility>

namespace solver {
namespace {

constexpr long kFree = -1;
constexpr double kUnreached = std::numeric_limits<double>::infinity();

// The matching of least cost, cost(r, c) = ln(the largest magnitude of
// column c) - ln|a(r, c)| >= 0 over the entries not 0, by shortest
// augmenting paths with potentials (the Hungarian method on a sparse
// matrix): the reduced cost cost + column[c] - row[r] stays >= 0 on every
// entry and is 0 on the matched ones.
class LeastCostMatching {
public:
    LeastCostMatching(const CompressedColumns& entries, const std::vector<double>& values)
        : m_entries(entries), m_cost(values.size(), kUnreached), m_rowPotential(entries.n, 0.0),
          m_columnPotential(entries.n, 0.0), m_rowMatch(entries.n, kFree), m_columnMatch(entries.n, kFree),
          m_distance(entries.n, kUnreached), m_columnDistance(entries.n, 0.0), m_from(entries.n, 0),
          m_done(entries.n, false) {
        for (std::size_t c = 0; c < entries.n; ++c) {
            double largest = 0.0;
            for (std::size_t k = Begin(c); k < End(c); ++k) largest = std::max(largest, std::fabs(values[k]));
            for (std::size_t k = Begin(c); k < End(c); ++k)
                if (values[k] != 0.0) m_cost[k] = std::log(largest) - std::log(std::fabs(values[k]));
            m_largestLog.push_back(largest > 0.0 ? std::log(largest) : 0.0);
        }
    }

    std::optional<MatchedScaling> Scaling() {
        for (std::size_t c = 0; c < m_entries.n; ++c)
            if (!Augment(c)) return std::nullopt;
        MatchedScaling s{m_rowPotential, std::vector<double>(m_entries.n)};
        for (std::size_t c = 0; c < m_entries.n; ++c) s.column[c] = -m_largestLog[c] - m_columnPotential[c];
        return s;
    }

private:
    std::size_t Begin(std::size_t c) const { return static_cast<std::size_t>(m_entries.columnStart[c]); }
    std::size_t End(std::size_t c) const { return static_cast<std::size_t>(m_entries.columnStart[c + 1]); }
    std::size_t Row(std::size_t k) const { return static_cast<std::size_t>(m_entries.rowIndex[k]); }

    // Dijkstra's search from the unmatched column `start` over alternating
    // paths (an entry from a column to a row, a row's match back to its
    // column at no cost) to the nearest unmatched row; the potentials then
    // moved by the distances found and the path's matches flipped. False
    // where no unmatched row is reached.
    bool Augment(std::size_t start) {
        using Reached = std::pair<double, std::size_t>;  // (distance, row)
        std::priority_queue<Reached, std::vector<Reached>, std::greater<>> heap;
        std::vector<std::size_t> rows, columns{start};
        m_columnDistance[start] = 0.0;
        const auto relax = [&](std::size_t c, double from) {
            for (std::size_t k = Begin(c); k < End(c); ++k) {
                const std::size_t r = Row(k);
                if (m_cost[k] == kUnreached || m_done[r]) continue;
                const double d = from + m_cost[k] + m_columnPotential[c] - m_rowPotential[r];
                if (!(d < m_distance[r])) continue;
                if (m_distance[r] == kUnreached) rows.push_back(r);
                m_distance[r] = d;
                m_from[r] = c;
                heap.emplace(d, r);
            }
        };
        relax(start, 0.0);
        long sink = kFree;
        double shortest = 0.0;
        while (!heap.empty() && sink == kFree) {
            const auto [d, r] = heap.top();
            heap.pop();
            if (m_done[r] || d > m_distance[r]) continue;
            m_done[r] = true;
            if (m_rowMatch[r] == kFree) {
                sink = static_cast<long>(r), shortest = d;
                break;
            }
            const auto c = static_cast<std::size_t>(m_rowMatch[r]);
            m_columnDistance[c] = d;
            columns.push_back(c);
            relax(c, d);
        }
        if (sink != kFree) Move(rows, columns, shortest, static_cast<std::size_t>(sink), start);
        for (std::size_t r : rows) m_distance[r] = kUnreached, m_done[r] = false;
        return sink != kFree;
    }

    // Each node the search settled moved by its distance less the
    // shortest (the others by none: a shift of all alike changes no
    // reduced cost), then the path to `sink` matched along.
    void Move(const std::vector<std::size_t>& rows, const std::vector<std::size_t>& columns, double shortest,
              std::size_t sink, std::size_t start) {
        for (std::size_t r : rows)
            if (m_done[r]) m_rowPotential[r] += m_distance[r] - shortest;
        for (std::size_t c : columns) m_columnPotential[c] += m_columnDistance[c] - shortest;
        for (std::size_t r = sink;;) {
            const std::size_t c = m_from[r];
            const long before = m_columnMatch[c];
            m_columnMatch[c] = static_cast<long>(r);
            m_rowMatch[r] = static_cast<long>(c);
            if (c == start) break;
            r = static_cast<std::size_t>(before);
        }
    }

    const CompressedColumns& m_entries;
    std::vector<double> m_cost, m_largestLog, m_rowPotential, m_columnPotential;
    std::vector<long> m_rowMatch, m_columnMatch;
    // Per search: each row's distance (kUnreached where not reached), each
    // settled column's, the column each row was reached from, the rows settled.
    std::vector<double> m_distance, m_columnDistance;
    std::vector<std::size_t> m_from;
    std::vector<bool> m_done;
};

// The scaling's factors themselves: none where one under- or overflows.
std::optional<std::pair<std::vector<double>, std::vector<double>>> Factors(const MatchedScaling& s) {
    std::pair<std::vector<double>, std::vector<double>> f{std::vector<double>(s.row.size()),
                                                          std::vector<double>(s.column.size())};
    for (std::size_t i = 0; i < s.row.size(); ++i) f.first[i] = std::exp(s.row[i]);
    for (std::size_t i = 0; i < s.column.size(); ++i) f.second[i] = std::exp(s.column[i]);
    for (const std::vector<double>* v : {&f.first, &f.second})
        for (double x : *v)
            if (!(x > 0.0) || !std::isfinite(x)) return std::nullopt;
    return f;
}

class ScaledWhereSingularLU final : public SparseLU {
public:
    explicit ScaledWhereSingularLU(std::unique_ptr<SparseLU> inner) : m_inner(std::move(inner)) {}

    bool Analyse(const CompressedColumns& pattern) override {
        m_pattern = pattern;
        const bool ok = m_inner->Analyse(pattern);
        m_error = m_inner->Error();
        return ok;
    }

    Status Factor(const std::vector<double>& values) override {
        m_factors.reset();
        const Status plain = m_inner->Factor(values);
        m_singularColumn = m_inner->SingularColumn();
        m_error = m_inner->Error();
        if (plain != Status::Singular) return plain;
        const std::optional<MatchedScaling> scaling = ScaleByLargestMatching(m_pattern, values);
        if (!scaling) return plain;
        m_factors = Factors(*scaling);
        if (m_factors && m_inner->Factor(Scaled(m_pattern, values, *scaling)) == Status::Ok) return Status::Ok;
        m_factors.reset();
        return plain;
    }

    // A = R^-1 S C^-1 with S = R A C: A x = b is S (C^-1 x) = R b.
    void Solve(std::vector<double>& b) override {
        if (!m_factors) return m_inner->Solve(b);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] *= m_factors->first[i];
        m_inner->Solve(b);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] *= m_factors->second[i];
    }

    double ReciprocalCondition() override { return m_inner->ReciprocalCondition(); }
    const char* Name() const override { return m_inner->Name(); }

private:
    std::unique_ptr<SparseLU> m_inner;
    CompressedColumns m_pattern;
    // The row and column factors of the factorisation held, where scaled.
    std::optional<std::pair<std::vector<double>, std::vector<double>>> m_factors;
};

}  // namespace

std::unique_ptr<SparseLU> ScaledWhereSingular(std::unique_ptr<SparseLU> inner) {
    return std::make_unique<ScaledWhereSingularLU>(std::move(inner));
}

std::optional<MatchedScaling> ScaleByLargestMatching(const CompressedColumns& entries,
                                                     const std::vector<double>& values) {
    return LeastCostMatching(entries, values).Scaling();
}

std::vector<double> Scaled(const CompressedColumns& entries, const std::vector<double>& values,
                           const MatchedScaling& scaling) {
    std::vector<double> scaled(values);
    for (std::size_t c = 0; c < entries.n; ++c)
        for (int k = entries.columnStart[c]; k < entries.columnStart[c + 1]; ++k) {
            const auto e = static_cast<std::size_t>(k);
            const double v = values[e];
            if (v == 0.0) continue;
            const double size =
                std::exp(std::log(std::fabs(v)) + scaling.row[static_cast<std::size_t>(entries.rowIndex[e])] +
                         scaling.column[c]);
            scaled[e] = std::copysign(size, v);
        }
    return scaled;
}

}  // namespace solver
