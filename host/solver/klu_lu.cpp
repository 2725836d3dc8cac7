// The sparse LU on KLU: klu_analyze once per pattern (block triangular form
// and an ordering of each block), klu_factor per set of values.
#include <klu.h>

#include "host/solver/sparse_lu.h"

namespace solver {
namespace {

constexpr double kPivotThreshold = 0.1;

class KluLU final : public SparseLU {
public:
    KluLU() {
        klu_defaults(&m_common);
        // KLU keeps a diagonal pivot down to 0.001 of its column's largest
        // entry, to keep the fill small; Newton steps want accuracy more,
        // and these systems fill little either way.
        m_common.tol = kPivotThreshold;
    }
    ~KluLU() override { Release(); }
    KluLU(const KluLU&) = delete;
    KluLU& operator=(const KluLU&) = delete;

    bool Analyse(const CompressedColumns& pattern) override {
        Release();
        m_pattern = pattern;
        m_symbolic = klu_analyze(static_cast<int>(pattern.n), m_pattern.columnStart.data(),
                                 m_pattern.rowIndex.data(), &m_common);
        if (!m_symbolic) m_error = "KLU cannot analyse the pattern (status " + std::to_string(m_common.status) + ")";
        return m_symbolic != nullptr;
    }

    Status Factor(const std::vector<double>& values) override {
        if (m_numeric) klu_free_numeric(&m_numeric, &m_common);
        m_values = values;  // KLU reads the values through a non-const pointer
        m_numeric = klu_factor(m_pattern.columnStart.data(), m_pattern.rowIndex.data(), m_values.data(), m_symbolic,
                               &m_common);
        if (m_numeric) return Status::Ok;
        if (m_common.status == KLU_SINGULAR) {
            m_singularColumn = static_cast<std::size_t>(m_common.singular_col);
            return Status::Singular;
        }
        m_error = "KLU cannot factorise (status " + std::to_string(m_common.status) + ")";
        return Status::Failed;
    }

    void Solve(std::vector<double>& b) override {
        klu_solve(m_symbolic, m_numeric, static_cast<int>(m_pattern.n), 1, b.data(), &m_common);
    }

    double ReciprocalCondition() override {
        if (!m_numeric || !klu_rcond(m_symbolic, m_numeric, &m_common)) return 0.0;
        return m_common.rcond;
    }

    const char* Name() const override { return "KLU"; }

private:
    void Release() {
        if (m_numeric) klu_free_numeric(&m_numeric, &m_common);
        if (m_symbolic) klu_free_symbolic(&m_symbolic, &m_common);
    }

    klu_common m_common{};
    klu_symbolic* m_symbolic = nullptr;
    klu_numeric* m_numeric = nullptr;
    CompressedColumns m_pattern;
    std::vector<double> m_values;
};

}  // namespace

std::unique_ptr<SparseLU> NewSparseLU() { return std::make_unique<KluLU>(); }

}  // namespace solver
