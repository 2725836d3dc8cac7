// What the stream's road tables share: the phase-property sub-model each
// VALIDPHASES text picks, by a name fit for a test's name.
#pragma once

namespace streamtest {

struct PhaseRoad {
    const char* name;   // fit for a test name
    const char* value;  // the option's text
};

inline constexpr PhaseRoad kPhaseRoads[] = {{"VaporOnly", "Vapor-Only"},
                                            {"LiquidOnly", "Liquid-Only"},
                                            {"LiquidFreeWater", "Liquid-FreeWater"},
                                            {"VaporLiquid", "Vapor-Liquid"},
                                            {"VaporLiquidFreeWater", "Vapor-Liquid-FreeWater"},
                                            {"VaporLiquidLiquid", "Vapor-Liquid-Liquid"},
                                            {"SolidOnly", "Solid-Only"}};

}  // namespace streamtest
