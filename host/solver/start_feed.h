// The feed's mole composition from the basis it is given on, and the
// flash's open T or P from a fixed vapour fraction or H (start.h).
#pragma once
#include "host/drive/drive.h"
#include "host/solver/start_flash.h"

namespace solver::start {

// Settles the rows, and again once the feed's mole fractions are written
// from the basis it is given on; answers whether they were.
bool SettleFeed(StartState& s, const driver::DriveReport& report);
// A flash whose T or P the fixed values leave open while they give its
// vapour fraction starts at the T or P where its routine's split has that
// fraction; true where it was written.
bool OpenStateFromVapourFraction(StartState& s, KZ_ModelType& model, const FlashRoutine& f);
// A flash whose T the fixed values leave open while they give its H starts
// at the temperature where its routine's split has that H; true where it
// was written.
bool OpenTemperatureFromEnthalpy(StartState& s, KZ_ModelType& model);

}  // namespace solver::start
