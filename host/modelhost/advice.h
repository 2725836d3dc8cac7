// Warnings on what a user gave that the model takes but cannot mean as
// given: a value outside its option's valid list, a component-list option
// no model object reads or whose members are no components, a free-water
// phase without WATER, polymer options the stream leaves out, fixed feed
// fractions it normalises, and fixed fractions no model normalises (a
// flash's Z, an assay's or a blend's ZN) that do not sum to 1. The values are passed on as given; the warnings
// only say what is valid or what the model makes of them.
#pragma once
#include <string>
#include <vector>

#include "host/drive/drive.h"

namespace driver {

// One line per mistake, after the drive: `top` and `report` as driven with
// `options`.
std::vector<std::string> InputWarnings(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options);

// The user's settings whose value is outside its member's valid list
// ("VALIDPHASES=bogus"): what a solve's advice must point to first.
std::vector<std::string> InvalidValues(KZ_ModelType& top, const DriveOptions& options);

// For reversed bounds of `variable`: which user values the bounds equal
// ("; the lower bound is the value of ::T_MIN (--set ::T_MIN=1e308)"),
// as a model assigning a global to a bound passes it on; empty when none.
std::string BoundsOrigin(KZ_ModelType& top, const DriveOptions& options, const KZ_VarParam& variable);

// Whether a model object computes a free-water phase, which only the
// component WATER forms.
bool ComputesFreeWater(KZ_ModelType& model);

// Why the user's flash basis has a state only where the feed is two-phase:
// it finds T (or P) from the vapour fraction while T and P are both fixed;
// empty where it does not.
std::string VapourFractionBasisOnFixedTP(KZ_ModelType& top);

// The warning for an answer on such a basis where the flash's routine
// splits the feed into one phase at the fixed T and P; empty where the
// basis does not find T or P from the vapour fraction.
std::string OnTheFormsFloor(KZ_ModelType& top);

// A failed solve's `error` led by the reason the user's fixes allow no
// state, where they make it plain: a vapour fraction fixed at exactly 0 or
// 1, which the phase-existence forms never reach (each phase keeps a
// fraction of the order of 2.5e-7); a flash basis that finds T or P from the
// vapour fraction while both are fixed, which has a state only where the
// feed is two-phase; an enthalpy no temperature within T's bounds gives,
// which the solver names after its iterations. `lead`, where not empty,
// leads instead: what the
// user's fixes were told before the solve (a value fixed that the model
// computes). `error` as it is otherwise, and where it already says so (a
// flash routine given that fraction).
std::string WithNoStateReason(KZ_ModelType& top, const std::string& error, const std::string& lead);

// The user's fixed values outside their own bounds (warned before the
// solve), in one line with the way out: a fraction fixed below 0 pushes
// the values computed from it beyond their bounds, which a failed solve
// names at length, so the value given leads a failure of the iterations.
// Empty where there is none.
std::string FixedOutsideBounds(KZ_ModelType& top);

}  // namespace driver
