#include "host/solver/regularity.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "host/solver/matched_scaling.h"
#include "host/solver/structure.h"

namespace solver::newton {
namespace {

// Per node of a directed graph (each node's successors), the strongly
// connected component it lies in: nodes that reach each other share one.
// Tarjan's method, without recursion (systems of thousands of unknowns).
std::vector<std::size_t> CycleBlocks(const std::vector<std::vector<std::size_t>>& next) {
    constexpr std::size_t kUnseen = std::numeric_limits<std::size_t>::max();
    const std::size_t n = next.size();
    std::vector<std::size_t> index(n, kUnseen), low(n, 0), block(n, kUnseen), stack;
    std::vector<bool> onStack(n, false);
    std::vector<std::pair<std::size_t, std::size_t>> path;  // (node, next successor to visit)
    std::size_t counter = 0, blocks = 0;
    for (std::size_t root = 0; root < n; ++root) {
        if (index[root] != kUnseen) continue;
        path.emplace_back(root, 0);
        while (!path.empty()) {
            auto& [v, i] = path.back();
            if (i == 0 && index[v] == kUnseen) {
                index[v] = low[v] = counter++;
                stack.push_back(v);
                onStack[v] = true;
            }
            if (i < next[v].size()) {
                const std::size_t w = next[v][i++];
                if (index[w] == kUnseen) path.emplace_back(w, 0);
                else if (onStack[w]) low[v] = std::min(low[v], index[w]);
                continue;
            }
            if (low[v] == index[v]) {
                for (std::size_t w = kUnseen; w != v;) {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    block[w] = blocks;
                }
                ++blocks;
            }
            const std::size_t done = v;
            path.pop_back();
            if (!path.empty()) low[path.back().first] = std::min(low[path.back().first], low[done]);
        }
    }
    return block;
}

}  // namespace

// The reciprocal condition estimate of the Jacobian scaled: each column
// by its unknown's size where that is above 1 (a trace's column left as
// it is: scaled by 1e-24 it would read as singular), each row then over its
// largest entry, each column over its largest entry. Unscaled, the
// estimate judges units and sizes as well as whether the equations
// determine the unknowns: a vapour's density of 1.6e-7 and its volume
// of 6.4e6 (at 1e-5 bar) in V RHO = 1, or flows of 1e15, put it below
// kSingularCondition at a regular point, and equilibration alone does
// not reach a volume that a link holds at a derivative of 1. Scaling
// changes no dependence between rows: a singular Jacobian stays
// singular. The LU holds the scaled factors afterwards.
//
// A run at the unknowns' own scale (OwnScale::Solve) takes the larger of
// that estimate and the one with every column scaled by its unknown's
// own size, traces too: an absent liquid holding 1e-21 in all has its
// enthalpy, density and molar weight at its composition normalised,
// derivatives of 1e21 by its fractions, and equilibrated with its
// fractions' columns at 1, such a property's own entry leaves a pivot of
// 1e-21 of its row; no scaling makes a singular Jacobian regular. A
// third estimate sizes each unknown at 0 by its rows (OwnScale::ZeroSizesFromRows):
// a component absent from the feed has its fraction in that liquid at 0,
// and at a size of 1 its column carries the same 1e21 derivatives.
//
// Where those fall below kSingularCondition, in any run, each diagonal
// block of the block triangular form of the derivatives not 0 is judged
// apart (OffDiagonalBlocks), the entries between blocks set aside, at
// the run's sizings: the determinant is the product of the blocks' own,
// so a singular Jacobian keeps a singular block. A component absent
// from the feed has its fractions at 0 (or at rounding), its balance
// and equilibrium rows a block of their own, and
// an empty liquid (1e-38 in all) moves its normalised molar weight,
// enthalpy and density by 1e37 per unit of that component's fraction:
// no diagonal scaling brought those derivatives into line with its
// equilibrium row's (estimates of 1e-19 to 1e-32 at points that meet
// every residual), and they lie between blocks.
//
// The scaling of the largest matching judges a point of any run whose
// rows all meet their own scale (SolveResult::offOwnScale), and one off
// it only in the run at the unknowns' own scale: a first run's steps that
// threw a trace's fractions about met the tolerance at a point that only
// that scaling calls regular, while the rigorous three-phase stream at
// -207 C with traces of 4.6e-289 and 2.6e-131 had its first run's answer,
// every row at its own scale and the reference's split, refused as
// singular at 6.6e-32 by the others, and failed where Local converged.
double Regularity::ReciprocalCondition() {
    const std::vector<double> floored = m_scale.UnknownSizes(false), ownSizes = m_scale.UnknownSizes(true);
    double estimate = ReciprocalConditionAt(floored);
    if (m_ownScale && estimate < kSingularCondition) {
        std::vector<double> own = ownSizes;
        estimate = std::max(estimate, ReciprocalConditionAt(own));
        if (estimate < kSingularCondition && m_scale.ZeroSizesFromRows(own, m_point.x))
            estimate = std::max(estimate, ReciprocalConditionAt(own));
    }
    if (estimate >= kSingularCondition) return estimate;
    const std::vector<bool> apart = OffDiagonalBlocks();
    if (!apart.empty()) {
        estimate = std::max(estimate, ReciprocalConditionAt(floored, &apart));
        if (m_ownScale) estimate = std::max(estimate, ReciprocalConditionAt(ownSizes, &apart));
    }
    if (estimate >= kSingularCondition || (!m_ownScale && m_point.result.offOwnScale)) return estimate;
    estimate = std::max(estimate, ReciprocalConditionMatched(nullptr));
    return apart.empty() || estimate >= kSingularCondition ? estimate
                                                           : std::max(estimate, ReciprocalConditionMatched(&apart));
}
// Per Jacobian entry, whether it lies off the diagonal blocks of the
// block triangular form of the derivatives not 0 (each row matched to
// an unknown, the blocks those that depend on each other in a cycle).
// Empty where those derivatives match no unknown to every row, or
// where all lie in one block.
std::vector<bool> Regularity::OffDiagonalBlocks() const {
    const CompressedColumns& entries = m_point.system.Entries();
    const Pattern numeric = NonZeroPattern(entries, m_point.values, m_point.r.size());
    const Structure structure = Analyse(numeric);
    if (!structure.Regular() || structure.rank != m_point.x.size()) return {};
    // Each unknown depends on the others of the row matched to it.
    std::vector<std::vector<std::size_t>> dependsOn(m_point.x.size());
    for (std::size_t r = 0; r < numeric.rows.size(); ++r) {
        const auto own = static_cast<std::size_t>(structure.rowMatch[r]);
        for (std::size_t c : numeric.rows[r])
            if (c != own) dependsOn[own].push_back(c);
    }
    const std::vector<std::size_t> block = CycleBlocks(dependsOn);
    std::vector<bool> apart(m_point.values.size(), false);
    bool any = false;
    ForEachEntry(entries, [&](std::size_t r, std::size_t c, std::size_t k) {
        apart[k] = block[static_cast<std::size_t>(structure.rowMatch[r])] != block[c];
        any = any || apart[k];
    });
    return any ? apart : std::vector<bool>{};
}
// The estimate with each column scaled by `size`, the entries `apart`
// (where given) taken as 0.
double Regularity::ReciprocalConditionAt(const std::vector<double>& size, const std::vector<bool>* apart) {
    const CompressedColumns& entries = m_point.system.Entries();
    std::vector<double> scaled(m_point.values);
    ForEachEntry(entries, [&](std::size_t, std::size_t c, std::size_t k) {
        scaled[k] = apart && (*apart)[k] ? 0.0 : scaled[k] * size[c];
    });
    const std::vector<double> row = RowWeights(entries, scaled, m_point.r.size());
    std::vector<double> column(m_point.x.size(), 0.0);
    ForEachEntry(entries, [&](std::size_t r, std::size_t c, std::size_t k) {
        scaled[k] *= row[r];
        column[c] = std::max(column[c], std::fabs(scaled[k]));
    });
    ForEachEntry(entries, [&](std::size_t, std::size_t c, std::size_t k) {
        if (column[c] > 0.0) scaled[k] /= column[c];
    });
    return m_point.lu->Factor(scaled) == SparseLU::Status::Ok ? m_point.lu->ReciprocalCondition() : 0.0;
}

// The estimate at the scaling of the largest matching (matched_scaling.h),
// the entries `apart` (where given) taken as 0: at the unknowns' sizes and
// equilibrated, an absent component's balance and equilibrium rows
// y - K1 x1, y - K2 x2 beside K-values of 1e-33 and 1e-25 read as two rows
// saying y = 0 (estimates of 1e-25), where the rows tell x1 from x2 at the
// K-values' own scale.
double Regularity::ReciprocalConditionMatched(const std::vector<bool>* apart) {
    const CompressedColumns& entries = m_point.system.Entries();
    std::vector<double> values(m_point.values);
    if (apart)
        for (std::size_t k = 0; k < values.size(); ++k)
            if ((*apart)[k]) values[k] = 0.0;
    const std::optional<MatchedScaling> scaling = ScaleByLargestMatching(entries, values);
    if (!scaling) return 0.0;
    return m_point.lu->Factor(Scaled(entries, values, *scaling)) == SparseLU::Status::Ok
               ? m_point.lu->ReciprocalCondition()
               : 0.0;
}

}  // namespace solver::newton
