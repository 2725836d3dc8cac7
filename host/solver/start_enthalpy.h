// The temperature a sub-model's fixed H gives: the search over T's bounds,
// the sub-models whose T their H gives, and the liquid with free water,
// started from the split at that temperature (start.h).
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "host/drive/drive.h"
#include "host/solver/start_flash.h"

namespace solver::start {

// H at a temperature as a sub-model's routines give it; nothing where they fail.
using EnthalpyAt = std::function<std::optional<double>(double)>;

// What a search of T's bounds for the fixed H found: the temperature that
// gives it, or H's range over the temperatures evaluated and where it lies.
struct Reach {
    std::optional<double> T;
    bool outside = false;  // H lies outside the range, H evaluated at both bounds
    double lowest = 0.0, highest = 0.0, atLowest = 0.0, atHighest = 0.0;
};

// "no temperature within the bounds [lower, upper] of T gives H = h: ..."
std::string OutOfReach(const KZ_VarParam& T, double lower, double upper, const KZ_VarParam& H, const Reach& r);

// A sub-model whose T is an unknown not yet determined while its H, P and Z
// are: its T, its H, and H at a temperature as its routines give it (the
// flash routine's split, the free water's); `own`: the routines are those
// its rows call (rigorous properties), so H's range over T's bounds is the
// model's own.
struct GivenEnthalpy {
    const Unknown* T;
    const KZ_VarParam* H;
    EnthalpyAt enthalpyAt;
    bool own;
};
std::optional<GivenEnthalpy> EnthalpyGivesT(const StartState& s, KZ_ModelType& model);

// Searches [lower, upper] for the sub-model's fixed H; the unknowns are
// left as they stood.
Reach SearchTemperature(NewtonSystem& system, const GivenEnthalpy& g, double lower, double upper);

// A sub-model's T (EnthalpyGivesT) and the temperature within its bounds
// at which its routines give its fixed H; nothing where none does.
struct FoundTemperature {
    KZ_VarParam* T;
    double value;
};
std::optional<FoundTemperature> TemperatureOfFixedEnthalpy(const StartState& s, KZ_ModelType& model);

// The liquid with free water from its split at the temperature its fixed
// H gives; true where it was started so.
bool StartFreeWaterFromEnthalpy(StartState& s, KZ_ModelType& model);
// How the liquid with free water at the T its links or fixed values give
// was started: from its split there, or, where the split lies at the edge
// of a phase's existence, from its defaults at that T (its T and KLW
// written); or not at all.
enum class FreeWaterStart { None, AtItsState, FromItsSplit };
FreeWaterStart StartFreeWaterAtItsState(StartState& s, KZ_ModelType& model);
// Keeps the liquid with free water out of the start but for its T, P, Z
// and H, until it is started from its split (start_enthalpy.cpp).
void HoldFreeWaterLiquids(StartState& s, const driver::DriveReport& report);
// Whether the fixed values determine a flash's T, P and Z.
bool StateDetermined(const StartState& s, KZ_ModelType& model);

}  // namespace solver::start
