// The host's Newton solver over a driven model.
//
// Unknowns: the real variables that occur in the equations taken and are
// left free by their spec (anything but FIXED), in declaration order of the
// model objects (array elements in element order), then any other free
// variable operand in order of appearance. The solve is a steady state: a
// time derivative ($X) is no unknown; it keeps its value, 0. A free member variable
// that occurs in no equation taken is not an unknown: it keeps its value and
// the result lists it.
//
// Equations: every explicit equation of every model object, evaluated and
// differentiated (forward mode over the decoded tree) by the host, and every
// procedure equation through its wrapper: `Residuals` gives the values of
// all of a call's output values at once, `Jacobian` one row per output value
// holding the output variable's coefficient and then one per input element
// bound to a solver variable, in binding order; that is the operand order of
// the call's procedure equations, which maps the row's entries to unknowns
// (entries of fixed variables are dropped).
//
// Conditional block: a model's equations of the branch whose condition holds
// (condition value not 0: the first branch) at the current values are taken.
// The branch is chosen at the start and checked again at the solution; when
// the solution picks the other branch, the solve starts again from there with
// that branch, and a branch choice that comes back is an error.
//
// Newton: starting values are moved into the variables' bounds; each step
// solves the Jacobian system (rows scaled, partial pivoting), and is damped
// by halving until the Euclidean norm of the residuals falls, every trial
// point being the step cut back into the bounds variable by variable.
// Variables are written through the host (KZ_VarParam::SetCurrentValue) so
// that the wrappers pack them at their next request; bounds are read as the
// wrappers read them (KZ_LOWERValue, KZ_UPPERValue).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/driver/drive.h"

namespace driver {

struct SolveOptions {
    int maxIterations = 50;
    // The largest absolute residual accepted at a solution.
    double tolerance = 1e-10;
    // Called with the unknowns' values after every accepted step.
    std::function<void(int iteration, const std::vector<double>& values)> onStep;
};

struct SolvedValue {
    const KZ_VarParam* var = nullptr;
    std::string name;
    double value = 0.0;
};

struct SolveResult {
    std::string error;  // empty when solved
    std::size_t unknowns = 0, equations = 0;
    int iterations = 0;
    double residualNorm = 0.0;        // largest absolute residual at the last point
    std::vector<SolvedValue> values;  // the unknowns, in order
    std::vector<std::string> unused;  // free variables in no equation taken
    bool ok() const { return error.empty(); }
};

SolveResult Solve(const DriveReport& report, const SolveOptions& options = {});

}  // namespace driver
