#include "host/solver/settled_rows.h"

#include <cmath>

namespace solver::newton {

// The rows that an unknown of their own settles: each holds an unknown that
// no row outside them moves (a value only they compute, such as a flash's
// VFR = VF - VFACTOR + LFACTOR). The other rows hold no such unknown, so
// Newton's step for them does not depend on these rows, and the next step's
// change of their own unknowns settles them, whatever this step left. Found
// by its structure, or with `values` (the Jacobian's, in the order of
// `entries`) by peeling: an unknown whose derivative is 0 in every row but
// one besides those already settled settles that row, so a row that feeds
// others only through derivatives of 0 is settled too.
std::vector<bool> SelfSettledRows(const CompressedColumns& entries, std::size_t rows,
                                  const std::vector<double>* values) {
    std::vector<bool> settled(rows, false);
    const std::size_t columns = entries.columnStart.size() - 1;
    std::vector<bool> used(columns, false);
    const bool peel = values != nullptr;
    for (bool more = true; more;) {
        more = false;
        for (std::size_t c = 0; c < columns; ++c) {
            long row = -1;
            bool one = !used[c];
            for (int k = entries.columnStart[c]; k < entries.columnStart[c + 1] && one; ++k) {
                const auto r = static_cast<std::size_t>(entries.rowIndex[static_cast<std::size_t>(k)]);
                if (peel && ((*values)[static_cast<std::size_t>(k)] == 0.0 || settled[r])) continue;
                one = row < 0 || row == static_cast<long>(r);
                row = static_cast<long>(r);
            }
            if (!one || row < 0) continue;
            settled[static_cast<std::size_t>(row)] = used[c] = true;
            more = peel;
        }
    }
    return settled;
}

// Adds to `settled` the rows that define an unknown: one that occurs, besides
// the settled rows, in that row alone, the row reading X = what the others
// give, with a derivative of 1 or -1 there (`values` the Jacobian's, in the
// order of Entries()). A value passed on along such definitions (a flash's
// VFR = VF - VFACTOR + 1000 L1FACTOR L2FACTOR, linked to the stream's VFR,
// from which the stream computes its mass vapour fraction) only ever feeds
// rows already settled, so the next step's change of it settles its row as
// it would the row of a value only one row holds. A row nonlinear in its
// unknown (a phase factor's existence form) stops the chain: the steps judge
// its residual. An input that a routine's call holds with a derivative of
// exactly 0 (a molar weight among the inputs of the three-phase flash's
// coefficient routine, whose locks do not depend on it) is one the routine
// does not use there: it does not make that call's rows a consumer.
// A row affine in X with a slope that other unknowns give (`scaled`,
// NewtonSystem::ScaledEntries: a mass density in 0.05 RHOM / MW - 0.05 RHO)
// defines X as well where X is such an unused routine input: a phase's
// property computed for the routines, from values the routines give (an
// absent phase's densities and molar weight, which swing while its few
// fractions move). A result the model only reports (the stream's mass
// fractions ZMN MW = ZN MWC, its density) is no routine's input: settling
// its row would run on into the compositions and leave too few rows to
// judge the steps; a slope of constant size (0.05 RHO) leaves the chain
// to a routine's value fitted to a composition it is not given.
void AddDefiningRows(const NewtonSystem& system, const std::vector<double>& values, const std::vector<bool>& scaled,
                     std::vector<bool>& settled) {
    const CompressedColumns& entries = system.Entries();
    const std::size_t columns = entries.columnStart.size() - 1;
    for (bool more = true; more;) {
        more = false;
        for (std::size_t c = 0; c < columns; ++c) {
            long row = -1;
            bool one = true, defines = false, routineInput = false;
            for (int k = entries.columnStart[c]; k < entries.columnStart[c + 1]; ++k)
                routineInput = routineInput ||
                               system.IsProcedureRow(static_cast<std::size_t>(entries.rowIndex[static_cast<std::size_t>(k)]));
            for (int k = entries.columnStart[c]; k < entries.columnStart[c + 1] && one; ++k) {
                const auto entry = static_cast<std::size_t>(k);
                const auto r = static_cast<std::size_t>(entries.rowIndex[entry]);
                if (settled[r] || (values[entry] == 0.0 && system.IsProcedureRow(r))) continue;
                one = row < 0 || row == static_cast<long>(r);
                row = static_cast<long>(r);
                defines = std::fabs(values[entry]) == 1.0 || (scaled[entry] && values[entry] != 0.0 && routineInput);
            }
            if (!one || row < 0 || !defines) continue;
            settled[static_cast<std::size_t>(row)] = more = true;
        }
    }
}

}  // namespace solver::newton
