// The pattern check of a driven model, as derivative checkers do: at the
// model's start point (its values after the assignments, moved into the
// bounds) each unknown in turn is moved by a small relative step and the
// residuals are evaluated again — explicit equations by the host's
// evaluator, procedure equations through their wrappers' `Residuals`.
//
// Two kinds of failure:
// - a residual that changes though the unknown is not among the non-zeros
//   the model emitted for that equation (a missing non-zero: a solver would
//   never see that derivative);
// - a procedure equation whose Jacobian row gives a derivative that the
//   differences contradict beyond the tolerance (a row entry mapped to the
//   wrong operand, or a wrong derivative).
// Differences are central where the bounds leave room, else one-sided of
// second order. Residual changes are compared exactly: an equation that does not depend on
// an unknown evaluates to the same bits when only that unknown moves.
//
// The unknowns get their values back afterwards.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "host/drive/drive.h"

namespace solver {

struct PatternCheckOptions {
    // An unknown x moves by step * max(|x|, 1), into its bounds.
    double step = 1e-6;
    // A derivative d of a procedure row by unknown x and its difference
    // quotient q disagree when
    //   |d - q| > tolerance * max(|d|, |q|) + noise * scale / max(|x|, 1),
    // scale being the size of the row's terms: its residual and each
    // derivative times its unknown's size. The second part is what rounding
    // leaves in differences of residuals of that size (and in a wrapper's
    // own differenced rows); a derivative below it changes nothing a solver
    // could see.
    double tolerance = 1e-4;
    double noise = 1e-6;
};

struct PatternReport {
    std::size_t unknowns = 0, equations = 0, procedureEquations = 0;
    std::size_t moved = 0;  // unknowns the bounds left room to move
    // One line per failure, each starting "pattern: "; none when the emitted
    // pattern holds every dependence and the procedure rows agree with the
    // differences.
    std::vector<std::string> failures;
    // A procedure request failed for want of its routine library: the
    // installation's fault, not the model's (the failures say which).
    bool configurationFailed = false;
};

PatternReport CheckPattern(const driver::DriveReport& report, const PatternCheckOptions& options = {});

}  // namespace solver
