/*
 * Solves a dense square system in place by Gaussian elimination with row scaling and partial
 * pivoting. SolveDense scales first, then clears each column below its pivot while applying the
 * same steps to the right-hand side, and last substitutes backwards, so that b ends as the
 * solution.
 */
#include "host/driver/linear.h"

#include <cmath>
#include <utility>

namespace driver {
namespace {

// Scales every row (and its right-hand side) to a largest entry of 1; false
// with `row` set at the first row that is all zeros.
bool ScaleRows(DenseMatrix& a, std::vector<double>& b, std::size_t& row) {
    const std::size_t n = a.size();
    for (std::size_t r = 0; r < n; ++r) {
        double largest = 0.0;
        for (std::size_t c = 0; c < n; ++c) largest = std::max(largest, std::fabs(a.at(r, c)));
        if (largest == 0.0) {
            row = r;
            return false;
        }
        // Dividing a row together with its right-hand side leaves the solution unchanged: 2x + 4y
        // = 6 becomes 0.5x + y = 1.5.
        for (std::size_t c = 0; c < n; ++c) a.at(r, c) /= largest;
        b[r] /= largest;
    }
    return true;
}

void SwapRows(DenseMatrix& a, std::vector<double>& b, std::size_t r1, std::size_t r2) {
    if (r1 == r2) return;
    for (std::size_t c = 0; c < a.size(); ++c) std::swap(a.at(r1, c), a.at(r2, c));
    std::swap(b[r1], b[r2]);
}

}  // namespace

bool SolveDense(DenseMatrix& a, std::vector<double>& b, std::size_t& row, std::size_t& column, double pivotTolerance) {
    const std::size_t n = a.size();
    row = column = n;
    if (!ScaleRows(a, b, row)) return false;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t r = k + 1; r < n; ++r)
            if (std::fabs(a.at(r, k)) > std::fabs(a.at(pivot, k))) pivot = r;
        // The negated comparison also refuses a NaN pivot. `row` is still n here, which tells the
        // caller that a column failed.
        if (!(std::fabs(a.at(pivot, k)) > pivotTolerance)) {
            column = k;
            return false;
        }
        SwapRows(a, b, k, pivot);
        for (std::size_t r = k + 1; r < n; ++r) {
            const double factor = a.at(r, k) / a.at(k, k);
            if (factor == 0.0) continue;
            for (std::size_t c = k; c < n; ++c) a.at(r, c) -= factor * a.at(k, c);
            b[r] -= factor * b[k];
        }
    }
    // Runs from the last unknown to the first, so each b[c] with c > k already holds a solution
    // value.
    for (std::size_t k = n; k-- > 0;) {
        double sum = b[k];
        for (std::size_t c = k + 1; c < n; ++c) sum -= a.at(k, c) * b[c];
        b[k] = sum / a.at(k, k);
    }
    return true;
}

}  // namespace driver
