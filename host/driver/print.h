// What a driven model declared and holds, as text or JSON: every model
// object's members in declaration order (kind, description, direction,
// values, bounds, specs, valid lists, units, array elements, links), and
// its equations (name, group, infix form, non-zeros).
#pragma once
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "host/driver/drive.h"

namespace driver {

struct DescribeInfo {
    std::string type;
    std::string library;
};

void PrintDescription(std::ostream& out, const DriveReport& report, const DescribeInfo& info);
nlohmann::ordered_json DescriptionJson(const DriveReport& report, const DescribeInfo& info);

// `text` with its control characters escaped (\n, \t, \r, \xNN), so that
// a name holding one stays on its line.
std::string Printable(const std::string& text);

// A value as JSON: number, integer, boolean, string, list of members, the
// spec's name, null when there is none; non-finite reals as strings.
nlohmann::ordered_json ValueJson(const TWValue& value);

}  // namespace driver
