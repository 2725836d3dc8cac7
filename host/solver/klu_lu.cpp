// The sparse LU on KLU: klu_analyze once per pattern (block triangular form
// and an ordering of each block), klu_factor per set of values.
//
// A failing solve climbs tries and runs that take the same steps from the
// same start up to where they part (ladder.cpp), and so factorises the same
// Jacobians again: a two-liquid stream of 50 components at 2132 C from the
// defaults factorised 1,000 Jacobians to fail, 650 of them bit for bit one
// it had factorised before, and the factorisations were a third of its CPU.
// So the solver's LUs (NewSparseLU(true)) keep the analyses of the last
// few patterns and the factorisations last made on them, for the process,
// the oldest dropped first beyond a budget: a factorisation of values kept
// is that factorisation, the same arithmetic on the same numbers, so every
// solve with it gives what a fresh one gives, to the last bit.
#include <klu.h>

#include <algorithm>
#include <cstddef>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "host/solver/sparse_lu.h"

namespace solver {
namespace {

constexpr double kPivotThreshold = 0.1;
// The bytes of factorisations kept (their values and KLU's numeric
// objects), and the patterns whose analyses are kept, over all systems.
constexpr std::size_t kKeptBytes = std::size_t{64} << 20;
constexpr std::size_t kKeptPatterns = 8;

// One pattern's analysis.
struct Analysis {
    CompressedColumns pattern;
    klu_common common{};
    klu_symbolic* symbolic = nullptr;

    explicit Analysis(const CompressedColumns& p) : pattern(p) {
        klu_defaults(&common);
        // KLU keeps a diagonal pivot down to 0.001 of its column's largest
        // entry, to keep the fill small; Newton steps want accuracy more,
        // and these systems fill little either way.
        common.tol = kPivotThreshold;
        symbolic = klu_analyze(static_cast<int>(pattern.n), pattern.columnStart.data(), pattern.rowIndex.data(), &common);
    }
    ~Analysis() {
        if (symbolic) klu_free_symbolic(&symbolic, &common);
    }
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;
};

using Numeric = std::shared_ptr<klu_numeric>;

// A factorisation of `values` on `a`, made now; null where KLU gives none
// (a->common says why). KLU reads the values through a non-const pointer
// and leaves them as they were.
Numeric Factorise(const std::shared_ptr<Analysis>& a, std::vector<double>& values) {
    klu_numeric* numeric =
        klu_factor(a->pattern.columnStart.data(), a->pattern.rowIndex.data(), values.data(), a->symbolic, &a->common);
    if (!numeric) return nullptr;
    return Numeric(numeric, [a](klu_numeric* n) { klu_free_numeric(&n, &a->common); });
}

// The analyses and factorisations kept, the most recently used first. An
// LU holds on to what it was handed, so dropping one here frees it only
// once no LU uses it. The solver runs on one thread.
class Kept {
public:
    std::shared_ptr<Analysis> AnalysisOf(const CompressedColumns& p) {
        const auto same = [&](const std::shared_ptr<Analysis>& a) {
            return a->pattern.columnStart == p.columnStart && a->pattern.rowIndex == p.rowIndex;
        };
        auto it = std::find_if(m_analyses.begin(), m_analyses.end(), same);
        if (it == m_analyses.end()) it = m_analyses.insert(m_analyses.begin(), std::make_shared<Analysis>(p));
        m_analyses.splice(m_analyses.begin(), m_analyses, it);
        if (m_analyses.size() > kKeptPatterns) m_analyses.pop_back();
        return m_analyses.front();
    }

    // The factorisation of `values` on `a`, kept or made now; null where
    // KLU gives none (a->common says why).
    Numeric Factor(const std::shared_ptr<Analysis>& a, const std::vector<double>& values) {
        for (auto it = m_factors.begin(); it != m_factors.end(); ++it)
            if (it->analysis == a && it->values == values) {
                m_factors.splice(m_factors.begin(), m_factors, it);
                return it->numeric;
            }
        const std::size_t before = a->common.memusage;
        Factorisation f{a, values, nullptr, 0};
        f.numeric = Factorise(a, f.values);
        if (!f.numeric) return nullptr;
        f.bytes = a->common.memusage - before + values.size() * sizeof(double);
        m_bytes += f.bytes;
        m_factors.push_front(std::move(f));
        while (m_bytes > kKeptBytes && m_factors.size() > 1) {
            m_bytes -= m_factors.back().bytes;
            m_factors.pop_back();
        }
        return m_factors.front().numeric;
    }

private:
    struct Factorisation {
        std::shared_ptr<Analysis> analysis;
        std::vector<double> values;
        Numeric numeric;
        std::size_t bytes;
    };
    std::list<std::shared_ptr<Analysis>> m_analyses;
    std::list<Factorisation> m_factors;
    std::size_t m_bytes = 0;
};

Kept& TheKept() {
    static Kept kept;
    return kept;
}

class KluLU final : public SparseLU {
public:
    explicit KluLU(bool kept) : m_kept(kept) {}

    bool Analyse(const CompressedColumns& pattern) override {
        m_analysis = m_kept ? TheKept().AnalysisOf(pattern) : std::make_shared<Analysis>(pattern);
        m_numeric.reset();
        if (!m_analysis->symbolic)
            m_error = "KLU cannot analyse the pattern (status " + std::to_string(m_analysis->common.status) + ")";
        return m_analysis->symbolic != nullptr;
    }

    Status Factor(const std::vector<double>& values) override {
        if (m_kept) {
            m_numeric = TheKept().Factor(m_analysis, values);
        } else {
            std::vector<double> copy(values);
            m_numeric = Factorise(m_analysis, copy);
        }
        if (m_numeric) return Status::Ok;
        const klu_common& common = m_analysis->common;
        if (common.status == KLU_SINGULAR) {
            m_singularColumn = static_cast<std::size_t>(common.singular_col);
            return Status::Singular;
        }
        m_error = "KLU cannot factorise (status " + std::to_string(common.status) + ")";
        return Status::Failed;
    }

    void Solve(std::vector<double>& b) override {
        klu_solve(m_analysis->symbolic, m_numeric.get(), static_cast<int>(m_analysis->pattern.n), 1, b.data(),
                  &m_analysis->common);
    }

    double ReciprocalCondition() override {
        if (!m_numeric || !klu_rcond(m_analysis->symbolic, m_numeric.get(), &m_analysis->common)) return 0.0;
        return m_analysis->common.rcond;
    }

    const char* Name() const override { return "KLU"; }

private:
    bool m_kept;
    std::shared_ptr<Analysis> m_analysis;
    Numeric m_numeric;
};

}  // namespace

std::unique_ptr<SparseLU> NewSparseLU(bool kept) { return std::make_unique<KluLU>(kept); }

}  // namespace solver
