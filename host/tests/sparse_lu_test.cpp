// The sparse LU behind the solver, both implementations on the same
// matrices: pivoting across rows of very different scale, singular
// matrices named by a column without a pivot, and a larger random sparse
// system checked by its residual.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "host/solver/sparse_lu.h"

namespace {

using solver::CompressedColumns;
using solver::SparseLU;

struct Sparse {
    CompressedColumns pattern;
    std::vector<double> values;
};

// From dense rows: the non-zeros, or every entry (zeros a derivative that
// vanishes at this point) when `dense`.
Sparse FromRows(const std::vector<std::vector<double>>& rows, bool dense = false) {
    Sparse s;
    s.pattern.n = rows.size();
    s.pattern.columnStart.push_back(0);
    for (std::size_t c = 0; c < rows.size(); ++c) {
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (dense || rows[r][c] != 0.0) {
                s.pattern.rowIndex.push_back(static_cast<int>(r));
                s.values.push_back(rows[r][c]);
            }
        s.pattern.columnStart.push_back(static_cast<int>(s.pattern.rowIndex.size()));
    }
    return s;
}

std::vector<double> Times(const Sparse& a, const std::vector<double>& x) {
    std::vector<double> y(a.pattern.n, 0.0);
    for (std::size_t c = 0; c < a.pattern.n; ++c)
        for (auto e = static_cast<std::size_t>(a.pattern.columnStart[c]);
             e < static_cast<std::size_t>(a.pattern.columnStart[c + 1]); ++e)
            y[static_cast<std::size_t>(a.pattern.rowIndex[e])] += a.values[e] * x[c];
    return y;
}

// A random sparse n x n matrix, regular: a permuted dominant entry and
// three others in each row.
Sparse RandomSparse(std::size_t n, std::mt19937& random) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<std::vector<double>> rows(n, std::vector<double>(n, 0.0));
    for (std::size_t r = 0; r < n; ++r) {
        rows[r][(r * 7) % n] = 4.0 + value(random);
        for (int k = 0; k < 3; ++k) rows[r][random() % n] += value(random);
    }
    return FromRows(rows);
}

class SparseLUs : public ::testing::TestWithParam<bool> {
protected:
    std::unique_ptr<SparseLU> Make(bool kept = false) const {
        return GetParam() ? solver::NewSparseLU(kept) : solver::NewPortableLU();
    }
};

TEST_P(SparseLUs, PivotsAcrossRowsOfDifferentScale) {
    // A zero first diagonal entry needs a row exchange.
    const Sparse a = FromRows({{0.0, 2.0, 1.0}, {1e6, 1e6, 0.0}, {1.0, 0.0, 3.0}});
    auto lu = Make();
    ASSERT_TRUE(lu->Analyse(a.pattern)) << lu->Error();
    ASSERT_EQ(lu->Factor(a.values), SparseLU::Status::Ok) << lu->Name();
    std::vector<double> b = {7.0, 3e6, 10.0};  // x = (1, 2, 3)
    lu->Solve(b);
    EXPECT_NEAR(b[0], 1.0, 1e-12);
    EXPECT_NEAR(b[1], 2.0, 1e-12);
    EXPECT_NEAR(b[2], 3.0, 1e-12);
    EXPECT_GT(lu->ReciprocalCondition(), 1e-3);
}

TEST_P(SparseLUs, SingularMatricesNameAColumnWithoutPivot) {
    struct Case {
        std::vector<std::vector<double>> rows;
        std::size_t column;
    };
    // Dependent rows; a zero column kept in the pattern (a derivative that
    // vanishes at this point).
    const Case cases[] = {{{{1.0, 2.0}, {2.0, 4.0}}, 1}, {{{1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {2.0, 0.0, 5.0}}, 1}};
    for (const Case& c : cases) {
        const Sparse a = FromRows(c.rows, true);
        auto lu = Make();
        ASSERT_TRUE(lu->Analyse(a.pattern));
        EXPECT_EQ(lu->Factor(a.values), SparseLU::Status::Singular) << lu->Name();
        EXPECT_EQ(lu->SingularColumn(), c.column) << lu->Name();
    }
}

TEST_P(SparseLUs, RandomSparseSystemsSolveToTheirRightHandSide) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    const std::size_t n = 300;
    const Sparse a = RandomSparse(n, random);
    std::vector<double> x(n);
    for (double& v : x) v = value(random);
    std::vector<double> b = Times(a, x);
    auto lu = Make();
    ASSERT_TRUE(lu->Analyse(a.pattern));
    ASSERT_EQ(lu->Factor(a.values), SparseLU::Status::Ok);
    lu->Solve(b);
    for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(b[i], x[i], 1e-10) << i;
    // The symbolic analysis stands for new values on the same pattern.
    Sparse scaled = a;
    for (double& v : scaled.values) v *= 2.0;
    std::vector<double> b2 = Times(scaled, x);
    ASSERT_EQ(lu->Factor(scaled.values), SparseLU::Status::Ok);
    lu->Solve(b2);
    for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(b2[i], x[i], 1e-10) << i;
}

// The solver's LU keeps the factorisations it made, by their values, for
// any such LU on the same pattern (a failing solve's tries factorise the same
// Jacobians again): what one gives is what a fresh one gives, to the last
// bit, whichever LU asks, in whatever order, and one LU's factorisation
// stands while others factorise other values on its pattern.
TEST_P(SparseLUs, AFactorisationMadeAgainSolvesAsTheFirst) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    const std::size_t n = 60;
    const Sparse a = RandomSparse(n, random);
    std::vector<std::vector<double>> values(3, a.values);
    for (std::size_t k = 1; k < values.size(); ++k)
        for (double& v : values[k]) v *= 1.0 + 0.1 * value(random);
    std::vector<double> b(n);
    for (double& v : b) v = value(random);
    const auto solved = [&](SparseLU& lu, const std::vector<double>& at) {
        EXPECT_EQ(lu.Factor(at), SparseLU::Status::Ok);
        std::vector<double> x = b;
        lu.Solve(x);
        const std::vector<double> back = Times(Sparse{a.pattern, at}, x);
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(back[i], b[i], 1e-12) << i;
        return x;
    };
    std::vector<std::vector<double>> first;
    for (const std::vector<double>& v : values) {
        auto lu = Make();  // a fresh factorisation, not kept
        ASSERT_TRUE(lu->Analyse(a.pattern));
        first.push_back(solved(*lu, v));
    }
    auto one = Make(true), other = Make(true);
    ASSERT_TRUE(one->Analyse(a.pattern));
    ASSERT_TRUE(other->Analyse(a.pattern));
    for (std::size_t k : {2u, 0u, 1u, 0u, 2u}) {
        EXPECT_EQ(solved(*one, values[k]), first[k]) << k;
        EXPECT_EQ(solved(*other, values[(k + 1) % 3]), first[(k + 1) % 3]) << k;
        std::vector<double> x = b;
        one->Solve(x);  // its own factorisation, after the other's
        EXPECT_EQ(x, first[k]) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(BuildAndPortable, SparseLUs, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Build") : std::string("Portable"); });

}  // namespace
