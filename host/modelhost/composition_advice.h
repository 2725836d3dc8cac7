// What the user's fixes of an assay's or a blend's composition on another
// basis than its own come to: the model fixes its mole fractions ZN (at
// 0 until given) and computes its mass and standard-volume fractions from
// them, so those fractions fixed are fixed one too many each. The way
// that gives the composition so is to free the ZN they are computed from.
#pragma once
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/modelhost/fix_advice.h"

namespace driver {

// Whether the user fixed some of `model`'s fractions computed from its ZN
// (ZMN, ZVLSTDN): its ZN are then not what the user means to give.
bool GivenOnOtherBasis(KZ_ModelType& model);

// For each assay or blend with such fixes held by an equation, while the
// model fixes its ZN: a warning with the settings that free those ZN,
// started at the fractions given (a start of 0 leaves the fractions
// computed from them without a derivative), and the same to lead a failed
// solve.
void CompositionOnOtherBasis(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                             FixAdvice& advice);

}  // namespace driver
