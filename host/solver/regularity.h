// Whether a point whose residuals meet the tolerance is a regular solution:
// the Jacobian's reciprocal condition, estimated at the unknowns' sizes and,
// where that reads singular, block by block of its block triangular form.
#pragma once
#include <vector>

#include "host/solver/own_scale.h"
#include "host/solver/point.h"

namespace solver::newton {

// Below this estimate of the reciprocal condition number (smallest over
// largest pivot of the equilibrated Jacobian) the Jacobian at a point whose
// residuals meet the tolerance counts as singular: the point is not an
// isolated solution, or not one the tolerance can tell.
constexpr double kSingularCondition = 1e-13;

// Estimates the reciprocal condition of the Jacobian where the steps stand,
// at the sizings of the run (`ownScale`: the unknowns' own sizes as well),
// and at the scaling of the largest matching in that run or where every
// row meets its own scale.
class Regularity {
public:
    Regularity(Point& point, const OwnScale& scale, bool ownScale)
        : m_point(point), m_scale(scale), m_ownScale(ownScale) {}

    // The estimate for the verdict (kSingularCondition); the LU holds the
    // scaled factors afterwards.
    double ReciprocalCondition();

private:
    std::vector<bool> OffDiagonalBlocks() const;
    double ReciprocalConditionAt(const std::vector<double>& size, const std::vector<bool>* apart = nullptr);
    double ReciprocalConditionMatched(const std::vector<bool>* apart);

    Point& m_point;
    const OwnScale& m_scale;
    bool m_ownScale;
};

}  // namespace solver::newton
