// The portable sparse LU: left-looking (one column of L and U at a time,
// from a sparse triangular solve against the columns already done) with
// partial pivoting that keeps the diagonal when it is within a factor of the
// column's largest entry. Rows are scaled to a largest entry of 1 first.
#include <algorithm>
#include <cmath>

#include "host/solver/sparse_lu.h"

namespace solver {
namespace {

constexpr double kDiagonalPreference = 0.1;
constexpr long kNone = -1;

class PortableLU final : public SparseLU {
public:
    bool Analyse(const CompressedColumns& pattern) override {
        m_pattern = pattern;
        return true;
    }

    Status Factor(const std::vector<double>& values) override {
        const std::size_t n = m_pattern.n;
        Scale(values);
        m_lStart.assign(1, 0);
        m_uStart.assign(1, 0);
        m_l.clear();
        m_u.clear();
        m_pivotRow.assign(n, kNone);  // pivot step -> original row
        m_stepOfRow.assign(n, kNone);  // original row -> pivot step
        std::vector<double> x(n, 0.0);
        std::vector<std::size_t> touched;
        for (std::size_t k = 0; k < n; ++k) {
            Scatter(k, values, x, touched);
            EliminateWithDone(k, x, touched);
            if (!Pivot(k, x, touched)) {
                m_singularColumn = k;
                for (std::size_t r : touched) x[r] = 0.0;
                return Status::Singular;
            }
        }
        return Status::Ok;
    }

    void Solve(std::vector<double>& b) override {
        const std::size_t n = m_pattern.n;
        for (std::size_t r = 0; r < n; ++r) b[r] *= m_rowScale[r];
        // L y = P b: L's rows are original rows, its steps the pivot order.
        std::vector<double> y(n, 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            const double v = b[m_pivotRow[k]];
            y[k] = v;
            for (std::size_t e = m_lStart[k]; e < m_lStart[k + 1]; ++e) b[m_l[e].row] -= m_l[e].value * v;
        }
        // U x = y, U held by columns with its rows as pivot steps.
        for (std::size_t k = n; k-- > 0;) {
            const std::size_t last = m_uStart[k + 1] - 1;  // the diagonal comes last
            y[k] /= m_u[last].value;
            for (std::size_t e = m_uStart[k]; e < last; ++e) y[m_u[e].row] -= m_u[e].value * y[k];
        }
        b = std::move(y);
    }

    double ReciprocalCondition() override {
        double smallest = HUGE_VAL, largest = 0.0;
        for (std::size_t k = 0; k + 1 < m_uStart.size(); ++k) {
            const double d = std::fabs(m_u[m_uStart[k + 1] - 1].value);
            smallest = std::min(smallest, d);
            largest = std::max(largest, d);
        }
        return largest > 0.0 ? smallest / largest : 0.0;
    }

    const char* Name() const override { return "portable"; }

private:
    struct Entry {
        std::size_t row;
        double value;
    };

    void Scale(const std::vector<double>& values) {
        m_rowScale.assign(m_pattern.n, 0.0);
        for (std::size_t e = 0; e < m_pattern.rowIndex.size(); ++e) {
            double& s = m_rowScale[static_cast<std::size_t>(m_pattern.rowIndex[e])];
            s = std::max(s, std::fabs(values[e]));
        }
        for (double& s : m_rowScale) s = s > 0.0 ? 1.0 / s : 1.0;
    }

    void Scatter(std::size_t k, const std::vector<double>& values, std::vector<double>& x,
                 std::vector<std::size_t>& touched) {
        touched.clear();
        for (auto e = static_cast<std::size_t>(m_pattern.columnStart[k]);
             e < static_cast<std::size_t>(m_pattern.columnStart[k + 1]); ++e) {
            const auto r = static_cast<std::size_t>(m_pattern.rowIndex[e]);
            x[r] += values[e] * m_rowScale[r];
            touched.push_back(r);
        }
    }

    // x -= L(:, j) x(pivot row of j) for every earlier step j whose pivot row
    // x holds, in step order (a dense sweep over the steps done: simple, and
    // enough for the systems this build solves).
    void EliminateWithDone(std::size_t k, std::vector<double>& x, std::vector<std::size_t>& touched) {
        std::vector<char> isTouched(m_pattern.n, 0);
        for (std::size_t r : touched) isTouched[r] = 1;
        for (std::size_t j = 0; j < k; ++j) {
            const double v = x[m_pivotRow[j]];
            if (v == 0.0) continue;
            for (std::size_t e = m_lStart[j]; e < m_lStart[j + 1]; ++e) {
                const std::size_t r = m_l[e].row;
                x[r] -= m_l[e].value * v;
                if (!isTouched[r]) {
                    isTouched[r] = 1;
                    touched.push_back(r);
                }
            }
        }
    }

    bool Pivot(std::size_t k, std::vector<double>& x, const std::vector<std::size_t>& touched) {
        long pivot = kNone;
        double largest = 0.0;
        for (std::size_t r : touched)
            if (m_stepOfRow[r] == kNone && std::fabs(x[r]) > largest) {
                largest = std::fabs(x[r]);
                pivot = static_cast<long>(r);
            }
        if (!(largest > 0.0) || !std::isfinite(largest)) return false;
        if (m_stepOfRow[k] == kNone && std::fabs(x[k]) >= kDiagonalPreference * largest) pivot = static_cast<long>(k);
        const auto p = static_cast<std::size_t>(pivot);
        const double d = x[p];
        m_pivotRow[k] = p;
        m_stepOfRow[p] = static_cast<long>(k);
        for (std::size_t r : touched) {
            if (x[r] != 0.0 && r != p) {
                if (m_stepOfRow[r] == kNone) m_l.push_back({r, x[r] / d});
                else m_u.push_back({static_cast<std::size_t>(m_stepOfRow[r]), x[r]});
            }
            x[r] = 0.0;
        }
        m_u.push_back({k, d});
        m_lStart.push_back(m_l.size());
        m_uStart.push_back(m_u.size());
        return true;
    }

    CompressedColumns m_pattern;
    std::vector<double> m_rowScale;
    std::vector<std::size_t> m_lStart, m_uStart, m_pivotRow;
    std::vector<long> m_stepOfRow;
    std::vector<Entry> m_l, m_u;
};

}  // namespace

std::unique_ptr<SparseLU> NewPortableLU() { return std::make_unique<PortableLU>(); }

}  // namespace solver
