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
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "host/solver/kept.h"
#include "host/solver/sparse_lu.h"

namespace solver {
namespace {

constexpr double kPivotThreshold = 0.1;
// The factorisations kept over all systems (counted in their values and
// KLU's numeric objects, the least recently used dropped first), and the
// patterns whose analyses are kept. Each new page the kept take is a fault,
// dear on a virtual machine: a 39-component three-phase stream at 1826 C
// kept all its 88 factorisations of 460 KB and held 70 MB at its peak
// against 17 MB keeping none, its 24 asked for again saving less than the
// faults cost. Up to 1,024 of a small system's, a few of a large one's.
constexpr KeptBudget kKeptFactorisations{1024, std::size_t{2} << 20};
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

// Entries of a Jacobian its key is made of at the most.
constexpr std::size_t kKeyEntries = 1024;

// The key a kept factorisation is found by: equal values (by ==, so 0 and
// -0 alike) give equal keys. It is made of at most kKeyEntries of them,
// evenly spread: values found by it are then compared whole, and a key of
// every entry took as long again as that comparison (a Jacobian of 110,000
// entries found again in 300 us, where going down a list of one had taken
// 128 us). Newton's Jacobians differ all over: of the 2,108 a 47-component
// three-phase solve from the defaults factorised, one key alone stood for
// two different Jacobians.
std::size_t KeyOf(const std::vector<double>& values) {
    const std::size_t n = values.size(), stride = n / kKeyEntries + 1;
    std::uint64_t key = n;
    for (std::size_t i = 0; i < n; i += stride) {
        const double v = values[i] + 0.0;  // -0 + 0 is 0; any other value stays
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        key ^= bits;
        key = ((key << 31) | (key >> 33)) * 0x9e3779b97f4a7c15u;
    }
    return static_cast<std::size_t>(key ^ (key >> 29));
}

// The analyses and factorisations kept, the most recently used first. An
// LU holds on to what it was handed, so dropping one here frees it only
// once no LU uses it. The solver runs on one thread.
//
// The factorisations are found by the key of their values, not by going
// down the list comparing values: a failing two-component solve made
// 15,754 factorisations of 22 unknowns, 3,662 of them kept, and going down
// those, each a step to memory not in cache, was 41% of its CPU.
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
        const std::size_t key = KeyOf(values);
        const auto same = [&](const Factorisation& f) { return f.analysis == a && f.values == values; };
        if (const Factorisation* kept = m_factors.Find(key, same)) return kept->numeric;
        const std::size_t before = a->common.memusage;
        Factorisation f{a, values, nullptr};
        const Numeric made = f.numeric = Factorise(a, f.values);
        if (!made) return nullptr;
        const std::size_t bytes = a->common.memusage - before + values.size() * sizeof(double);
        m_factors.Keep(key, std::move(f), bytes);
        return made;
    }

private:
    struct Factorisation {
        std::shared_ptr<Analysis> analysis;
        std::vector<double> values;
        Numeric numeric;
    };

    std::list<std::shared_ptr<Analysis>> m_analyses;
    KeptByKey<Factorisation> m_factors{kKeptFactorisations};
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
