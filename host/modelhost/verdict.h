// A driven model solved, and the verdict as the user is told it: where
// the drive did not settle, that; a converged answer the driver refuses
// (a feed fraction below the smallest normal double, whose digits ran
// out); a failure led by the reason the user's fixes make plain; the
// warnings of values a bound holds told one line per array.
#pragma once
#include <string>

#include "host/drive/drive.h"
#include "host/solver/solve.h"

namespace driver {

// `lead`, where not empty, leads a failed solve's message: what the
// user's fixes were told before the solve.
solver::SolveResult SolveVerdict(KZ_ModelType& top, const DriveReport& report, const DriveOptions& drive,
                                 const solver::SolveOptions& options, const std::string& lead);

}  // namespace driver
