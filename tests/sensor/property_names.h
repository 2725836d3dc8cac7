// The property names the stream sensor knows, in the order of its valid
// list, and all of them as one property list: what the sensor and stream
// tests set its PROPERTYLIST to.
#pragma once

#include <iterator>
#include <string>

namespace sensortest {

inline constexpr const char* kPropertyNames[] = {
    "ASTM D1160 Temperature", "ASTM D86 Temperature", "Cetane Number",      "Critical Pressure",
    "Critical Temperature",   "Cumulative flows",     "Dew Temperature",    "Dynamic Viscosity",
    "Entropy",                "Heat Capacity",        "Low Heating Values", "pH",
    "Reid Vapor Pressure",    "Specific Gravity (60/60 F)", "Thermal Conductivity", "True Composition",
    "Vapor Pressure",         "Watson UOP K-factor"};
static_assert(std::size(kPropertyNames) == 18);

// Every name, comma-separated.
inline std::string AllProperties() {
    std::string all;
    for (const char* name : kPropertyNames) all += (all.empty() ? "" : ",") + std::string(name);
    return all;
}

}  // namespace sensortest
