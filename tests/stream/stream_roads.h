// What the stream's road tables share: the phase-property sub-model each
// VALIDPHASES text picks, by a name fit for a test's name, and the sensor's
// whole property list.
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

inline constexpr const char* kAllSensorProperties =
    "ASTM D1160 Temperature,ASTM D86 Temperature,Cetane Number,Critical Pressure,Critical Temperature,"
    "Cumulative flows,Dew Temperature,Dynamic Viscosity,Entropy,Heat Capacity,Low Heating Values,pH,"
    "Reid Vapor Pressure,Specific Gravity (60/60 F),Thermal Conductivity,True Composition,Vapor Pressure,"
    "Watson UOP K-factor";

}  // namespace streamtest
