// Values a run would otherwise use without a word: the defaults an option
// the user chose brings into the equations, and component data drawn from
// the names' letters. Each is told in one line, as a warning.
#pragma once
#include <string>
#include <vector>

#include "host/driver/drive.h"
#include "host/driver/fix_advice.h"

namespace driver {

// For each option the user set (a value given to a member that is no real
// variable): the variables of the top model or its sensor that an equation
// of the user's road holds fixed, the road of the model's own option values
// does not fix, and the user gave no value, with the default each takes ("VFR = 1.0 (its
// default; FEEDSPEC=PV fixes it): --fix VFR=... to give it a value"). The
// other roads are driven over the first few components only, so the words
// cost little at any component count; where they cannot be driven nothing
// is said. A variable that no single option fixes is told under all of
// them. `top` and `report` as driven with `options`.
std::vector<std::string> DefaultsBroughtIn(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                                           const Redrive& redrive);

// The user's components with no set data of the stand-in routines, named
// in one line; none when every one has its own.
std::vector<std::string> ComponentsWithoutData(const DriveOptions& options);

}  // namespace driver
