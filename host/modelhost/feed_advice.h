// Warnings on the stream's own feed as the user gave it: component flows
// taken as ratios of a total the user never chose, and flows or fractions
// that are all 0, which give the stream no composition.
#pragma once
#include <string>
#include <vector>

#include "host/drive/drive.h"

namespace driver {

// One line per feed the stream would take other than the user meant, before
// the solve: `top` as driven with `options`.
std::vector<std::string> FeedWarnings(KZ_ModelType& top, const DriveOptions& options);

}  // namespace driver
