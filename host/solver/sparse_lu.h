// Sparse LU factorisation of the Newton system's Jacobian, column
// compressed: the pattern is analysed once per structure (ordering,
// symbolic work) and each iteration factorises new values on it.
//
// Two implementations behind one interface: KLU (SuiteSparse), made for the
// sparse, nearly block-triangular systems of flowsheets, where it is
// available; elsewhere (the mingw build) a plain left-looking LU with
// partial pivoting on the same pattern, without a fill-reducing ordering.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace solver {

// A square matrix in compressed columns: column c's entries are
// rowIndex[columnStart[c] .. columnStart[c + 1]), rows ascending, no repeats.
struct CompressedColumns {
    std::size_t n = 0;
    std::vector<int> columnStart;  // n + 1 entries
    std::vector<int> rowIndex;

    // The value at (row, c) of `values`, given in the order of the entries;
    // 0 where the pattern has no entry there.
    double At(const std::vector<double>& values, std::size_t row, std::size_t c) const {
        for (int k = columnStart[c]; k < columnStart[c + 1]; ++k)
            if (static_cast<std::size_t>(rowIndex[static_cast<std::size_t>(k)]) == row)
                return values[static_cast<std::size_t>(k)];
        return 0.0;
    }
};

class SparseLU {
public:
    enum class Status { Ok, Singular, Failed };

    virtual ~SparseLU() = default;
    // Symbolic analysis of the pattern; false with Error() set on failure.
    virtual bool Analyse(const CompressedColumns& pattern) = 0;
    // Numeric factorisation of values in the pattern's entry order. On
    // Singular, SingularColumn() names a column left without a pivot.
    virtual Status Factor(const std::vector<double>& values) = 0;
    // Solves A x = b after a successful Factor; b becomes x.
    virtual void Solve(std::vector<double>& b) = 0;
    // A cheap estimate of the reciprocal condition number of the last
    // factorisation (smallest over largest pivot magnitude).
    virtual double ReciprocalCondition() = 0;
    std::size_t SingularColumn() const { return m_singularColumn; }
    const std::string& Error() const { return m_error; }
    virtual const char* Name() const = 0;

protected:
    std::size_t m_singularColumn = 0;
    std::string m_error;
};

// The implementation the build has: KLU where available. With `kept`, the
// KLU factorisations of values factorised before on the same pattern, by
// any LU so made, are kept and handed out again (klu_lu.cpp): the solver's,
// whose failing tries factorise the same Jacobians again.
std::unique_ptr<SparseLU> NewSparseLU(bool kept = false);
// The portable implementation, whatever the build has (tested against KLU).
std::unique_ptr<SparseLU> NewPortableLU();

}  // namespace solver
