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

}  // namespace driver
