// The scaling by the largest matching behind the regularity verdict: every
// entry at most 1 and each row's matched entry 1, the matching the one of
// largest product (checked against every permutation of small random
// matrices whose entries span 600 orders), an absent component's rows
// regular at that scaling where equilibration reads them singular, and rows
// that say the same thing singular at any scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "host/solver/matched_scaling.h"
#include "host/solver/sparse_lu.h"

namespace {

using solver::CompressedColumns;

struct Sparse {
    CompressedColumns pattern;
    std::vector<double> values;
};

Sparse FromRows(const std::vector<std::vector<double>>& rows) {
    Sparse s;
    s.pattern.n = rows.size();
    s.pattern.columnStart.push_back(0);
    for (std::size_t c = 0; c < rows.size(); ++c) {
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r][c] != 0.0) {
                s.pattern.rowIndex.push_back(static_cast<int>(r));
                s.values.push_back(rows[r][c]);
            }
        s.pattern.columnStart.push_back(static_cast<int>(s.pattern.rowIndex.size()));
    }
    return s;
}

// Each row over its largest entry, then each column over its largest.
std::vector<double> Equilibrated(const Sparse& a) {
    std::vector<double> v = a.values, row(a.pattern.n, 0.0), column(a.pattern.n, 0.0);
    for (std::size_t k = 0; k < v.size(); ++k) {
        double& r = row[static_cast<std::size_t>(a.pattern.rowIndex[k])];
        r = std::max(r, std::fabs(v[k]));
    }
    for (std::size_t c = 0; c < a.pattern.n; ++c)
        for (int k = a.pattern.columnStart[c]; k < a.pattern.columnStart[c + 1]; ++k) {
            const auto e = static_cast<std::size_t>(k);
            v[e] /= row[static_cast<std::size_t>(a.pattern.rowIndex[e])];
            column[c] = std::max(column[c], std::fabs(v[e]));
        }
    for (std::size_t c = 0; c < a.pattern.n; ++c)
        for (int k = a.pattern.columnStart[c]; k < a.pattern.columnStart[c + 1]; ++k) v[static_cast<std::size_t>(k)] /= column[c];
    return v;
}

double ReciprocalCondition(const Sparse& a, const std::vector<double>& values, bool klu) {
    auto lu = klu ? solver::NewSparseLU() : solver::NewPortableLU();
    if (!lu->Analyse(a.pattern) || lu->Factor(values) != solver::SparseLU::Status::Ok) return 0.0;
    return lu->ReciprocalCondition();
}

std::vector<double> MatchedScaled(const Sparse& a) {
    const auto scaling = solver::ScaleByLargestMatching(a.pattern, a.values);
    if (!scaling) {
        ADD_FAILURE() << "no matching";
        return a.values;
    }
    return solver::Scaled(a.pattern, a.values, *scaling);
}

// An absent component's y - K1 x1 = 0, y - K2 x2 = 0 and its balance
// VF y + LF1 x1 + LF2 x2 = 0 beside an absent vapour, K-values of 1e-33 and
// 1e-25: the determinant K2 LF1 + K1 LF2 + ... holds no cancellation, the
// rows tell x1 from x2 at the K-values' scale. Equilibrated, both
// equilibrium rows read y = 0 (a pivot of 1e-25); at the matched scaling
// K2 is matched at 1 and the pivots are of one size.
TEST(MatchedScaling, AnAbsentComponentsRowsAreRegularThere) {
    const Sparse a = FromRows({{1.0, -1.57e-33, 0.0}, {1.0, 0.0, -4.63e-25}, {2.5e-7, 0.414, 0.586}});
    for (bool klu : {true, false}) {
        EXPECT_LT(ReciprocalCondition(a, Equilibrated(a), klu), 1e-20) << klu;
        EXPECT_GT(ReciprocalCondition(a, MatchedScaled(a), klu), 1e-3) << klu;
    }
}

// Two rows that say the same thing (one twice the other, up to the
// rounding of 1e-16) stay singular at the matched scaling: no diagonal
// scaling tells them apart.
TEST(MatchedScaling, RowsThatSayTheSameThingStaySingular) {
    const Sparse a = FromRows({{1.0, 3e-20, 0.0}, {2.0, 6e-20 * (1.0 + 2e-16), 0.0}, {0.5, 1.0, 1.0}});
    for (bool klu : {true, false}) EXPECT_LT(ReciprocalCondition(a, MatchedScaled(a), klu), 1e-13) << klu;
}

// A column of zeros, or a row whose entries in the pattern are all 0 at
// this point, leaves a column or row unmatched.
TEST(MatchedScaling, NoneWhereTheEntriesNotZeroMatchNoRowToEachColumn) {
    const Sparse zeroColumn = FromRows({{1.0, 0.0, 2.0}, {3.0, 0.0, 4.0}, {5.0, 0.0, 6.0}});
    EXPECT_FALSE(solver::ScaleByLargestMatching(zeroColumn.pattern, zeroColumn.values).has_value());
    CompressedColumns full{2, {0, 2, 4}, {0, 1, 0, 1}};
    EXPECT_FALSE(solver::ScaleByLargestMatching(full, {1.0, 0.0, 2.0, 0.0}).has_value());
    EXPECT_TRUE(solver::ScaleByLargestMatching(full, {1.0, 0.0, 2.0, 5.0}).has_value());
}

// Seeded random sparse matrices of 2 to 6 rows, entries of either sign from
// 1e-300 to 1e300: every scaled entry at most 1, every row and column with
// an entry of 1, and the matching's product, the scalings' sum negated, the
// largest over every permutation with no zero on it.
TEST(MatchedScaling, TheMatchingIsTheLargestAndNoEntryExceedsOne) {
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> exponent(-300.0, 300.0), unit(0.0, 1.0);
    int checked = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const std::size_t n = 2 + static_cast<std::size_t>(trial % 5);
        std::vector<std::vector<double>> rows(n, std::vector<double>(n, 0.0));
        for (auto& row : rows)
            for (double& v : row)
                if (unit(rng) < 0.6) v = (unit(rng) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, exponent(rng));
        std::vector<std::size_t> p(n);
        std::iota(p.begin(), p.end(), 0);
        double best = -INFINITY;
        do {
            double sum = 0.0;
            for (std::size_t c = 0; c < n; ++c) sum += rows[p[c]][c] == 0.0 ? -INFINITY : std::log(std::fabs(rows[p[c]][c]));
            best = std::max(best, sum);
        } while (std::next_permutation(p.begin(), p.end()));
        const Sparse a = FromRows(rows);
        const auto scaling = solver::ScaleByLargestMatching(a.pattern, a.values);
        ASSERT_EQ(scaling.has_value(), std::isfinite(best)) << "trial " << trial;
        if (!scaling) continue;
        ++checked;
        const double sum = std::accumulate(scaling->row.begin(), scaling->row.end(), 0.0) +
                           std::accumulate(scaling->column.begin(), scaling->column.end(), 0.0);
        EXPECT_NEAR(-sum, best, 1e-9 * std::max(1.0, std::fabs(best))) << "trial " << trial;
        const std::vector<double> scaled = solver::Scaled(a.pattern, a.values, *scaling);
        std::vector<double> rowLargest(n, 0.0), columnLargest(n, 0.0);
        for (std::size_t c = 0; c < n; ++c)
            for (int k = a.pattern.columnStart[c]; k < a.pattern.columnStart[c + 1]; ++k) {
                const double v = std::fabs(scaled[static_cast<std::size_t>(k)]);
                EXPECT_LE(v, 1.0 + 1e-12) << "trial " << trial;
                double& r = rowLargest[static_cast<std::size_t>(a.pattern.rowIndex[static_cast<std::size_t>(k)])];
                r = std::max(r, v);
                columnLargest[c] = std::max(columnLargest[c], v);
            }
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(rowLargest[i], 1.0, 1e-12) << "trial " << trial;
            EXPECT_NEAR(columnLargest[i], 1.0, 1e-12) << "trial " << trial;
        }
    }
    EXPECT_GT(checked, 100);
}

}  // namespace
