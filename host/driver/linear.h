// Dense linear systems for the host's Newton solver.
#pragma once
#include <cstddef>
#include <vector>

namespace driver {

// A square matrix, row after row.
class DenseMatrix {
public:
    explicit DenseMatrix(std::size_t n = 0) : m_n(n), m_a(n * n, 0.0) {}
    std::size_t size() const { return m_n; }
    double& at(std::size_t row, std::size_t column) { return m_a[row * m_n + column]; }
    double at(std::size_t row, std::size_t column) const { return m_a[row * m_n + column]; }
    void Clear() { m_a.assign(m_a.size(), 0.0); }

private:
    std::size_t m_n;
    std::vector<double> m_a;
};

// Solves a x = b; `b` becomes x and `a` is overwritten. Rows are scaled to a
// largest entry of 1 and the decomposition pivots on the largest remaining
// entry of each column. False when a row is all zeros or a column has no
// pivot larger than `pivotTolerance` (relative to the scaled rows); `row` or
// `column` then names it (the other is left at size()).
bool SolveDense(DenseMatrix& a, std::vector<double>& b, std::size_t& row, std::size_t& column,
                double pivotTolerance = 1e-13);

}  // namespace driver
