// Warnings on what a user gave that the model takes but cannot mean as
// given: a value outside its option's valid list, a component-list option
// no model object reads or whose members are no components. The values are
// passed on as given; the warnings only say what is valid.
#pragma once
#include <string>
#include <vector>

#include "host/driver/drive.h"

namespace driver {

// One line per mistake, after the drive: `top` and `report` as driven with
// `options`.
std::vector<std::string> InputWarnings(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options);

// For reversed bounds of `variable`: which user values the bounds equal
// ("; the lower bound is the value of ::T_MIN (--set ::T_MIN=1e308)"),
// as a model assigning a global to a bound passes it on; empty when none.
std::string BoundsOrigin(KZ_ModelType& top, const DriveOptions& options, const KZ_VarParam& variable);

}  // namespace driver
