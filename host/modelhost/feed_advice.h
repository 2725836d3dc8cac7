// Warnings on the stream's own feed as the user gave it: component flows
// taken as ratios of a total the user never chose, and flows or fractions
// that are all 0, which give the stream no composition; and flows too
// small for their total.
#pragma once
#include <string>
#include <vector>

#include "host/drive/drive.h"

namespace driver {

// One line per feed the stream would take other than the user meant, before
// the solve: `top` as driven with `options`.
std::vector<std::string> FeedWarnings(KZ_ModelType& top, const DriveOptions& options);

// Empty, or why the stream cannot take its flows at their fixed total: a
// flow times the total below the smallest normal double (1e-300 kmol/hr
// normalised to a total of 1e-298), where the balance that takes the flows'
// ratios to the total reads 0 = 0 whatever the stream's flows.
std::string FeedUnderflow(KZ_ModelType& top);

// Empty, or, after a solve, why the answer cannot stand: a nonzero feed
// value whose fraction in the stream (mole, mass or standard volume) came
// out below the smallest normal double (FMCR(A) = 2.4e-308 kg/hr beside
// flows of hundreds gives ZN(A) = 7e-311), refused as a value given that
// small is.
std::string FeedFractionUnderflow(KZ_ModelType& top);

}  // namespace driver
