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

// The assays and blends the user named (ASSAYNAMES, BLENDNAMES) that the
// feed leaves out, ASSAYBLEND false or a name not in FEEDCOMPS, in one
// line with the options that take them in, as the polymer options the
// stream leaves out are told; none where the feed takes every one.
std::vector<std::string> NamedFeedWarnings(KZ_ModelType& top, const DriveOptions& options);

// For a setting refused for naming an element an array does not have,
// where its key is a named assay or blend: of the feed's arrays (FCR(X)),
// why the feed leaves it out and the options that take it in; of a
// composition over the components (BLENDS(Z).ZN(X)), that it names
// components only, and the fixes over them that give the make-up meant.
// Empty otherwise.
std::string OutOfFeedHint(KZ_ModelType& top, const DriveOptions& options, const UserSetting& setting);

// Empty, or why the names the user gave cannot stand: one name given as a
// component and as an assay or a blend (ASSAYNAMES, BLENDNAMES), or as an
// assay and a blend, letter case aside as the host compares names. The
// feed would take the flow given of that name once for each (bad input,
// refused before the drive builds anything).
std::string NameClash(KZ_ModelType& top, const DriveOptions& options);

// Empty, or why FEEDCOMPS cannot stand: a member that is neither a
// component nor a named assay or blend, which the feed would take as
// nothing (bad input), with the name meant where one is near.
std::string FeedNamesFault(KZ_ModelType& top, const DriveOptions& options);

// Empty, or why the stream cannot take its flows at their fixed total: a
// flow times the total below the smallest normal double (1e-300 kmol/hr
// normalised to a total of 1e-298), where the balance that takes the flows'
// ratios to the total reads 0 = 0 whatever the stream's flows.
std::string FeedUnderflow(KZ_ModelType& top);

// After a solve, why the answer cannot stand (empty where it can): a
// nonzero feed value whose fraction in the stream (mole, mass or standard
// volume) came out below the smallest normal double. Where the values given
// ask for such a fraction (FMCR(A) = 2.4e-308 kg/hr beside flows of hundreds
// gives ZN(A) = 7e-311), the value is refused as a value given that small
// is (`valueGiven`); where they ask for a fraction well within the normal
// range (ZVLSTDR(C42) = 1.1e-146 asks for ZN(C42) = 1.2e-146), the solve
// left it there, and the answer is no solution.
struct FractionUnderflow {
    std::string error;
    bool valueGiven = false;
};
FractionUnderflow FeedFractionUnderflow(KZ_ModelType& top);

}  // namespace driver
