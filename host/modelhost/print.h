// What a driven model declared and holds, as text or JSON: every model
// object's members in declaration order (kind, description, direction,
// values, bounds, specs, valid lists, units, array elements, links), and
// its equations (name, group, infix form, non-zeros).
#pragma once
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "host/drive/drive.h"

namespace driver {

// What describe shows: every model object or one (by its path as the
// description heads it: "<top>", "IN_F", "PFLASH2(1)"; letter case aside),
// and of each its members, its equations or both.
struct DescribeFilter {
    std::string object;  // empty: every model object, and the globals
    bool equationsOnly = false;
    bool membersOnly = false;
};

struct DescribeInfo {
    std::string type;
    std::string library;
    DescribeFilter filter;
    std::vector<std::string> warnings;  // every warning of the run, as the error stream has them
};

// Empty when the filter's object is one the report holds (or none is
// named), else the message naming the objects there are.
std::string UnknownObject(const DriveReport& report, const DescribeFilter& filter);

void PrintDescription(std::ostream& out, const DriveReport& report, const DescribeInfo& info);
nlohmann::ordered_json DescriptionJson(const DriveReport& report, const DescribeInfo& info);

// `text` with its control characters escaped, so that a name holding one
// stays on its line: \n, \t, \r, \xNN for the other C0 controls, DEL and
// the C1 controls (U+0080 to U+009F), \u2028 and \u2029 for the line and
// paragraph separators; and \xNN for any byte that is no part of a UTF-8
// sequence, so that what is printed is UTF-8 whatever the user gave.
std::string Printable(const std::string& text);

// A value as JSON: number, integer, boolean, string, list of members, the
// spec's name, null when there is none or it is a real that is not finite.
nlohmann::ordered_json ValueJson(const TWValue& value);
// A real under `key`: a JSON number, or null when it is not finite, with
// `key + "NotFinite"` beside it saying which ("inf", "-inf", "nan"). A
// reader always finds a number or null where a number belongs.
void PutReal(nlohmann::ordered_json& j, const std::string& key, double value);
// A value under `key` as ValueJson gives it, a real as PutReal puts it.
void PutValue(nlohmann::ordered_json& j, const std::string& key, const TWValue& value);

}  // namespace driver
