/*
 * Supplies the fixed data the resource builders draw on: the upper-cased model name, an icon
 * script, the version record and two renderings of a calendar time. Both renderings go through one
 * day count from 1970-01-01, one to find the weekday and the other to count from 1601. The script
 * and the version record are built on first use and returned by reference.
 */
#include "resources/generator/model_data.h"

#include <cctype>
#include <cstdio>

namespace resgen {

std::string ResourceName() {
    std::string name = kModelName;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Counts the year from March, so that a leap day falls at its end; January and February belong
    // to the year before.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down to the
    // right 400-year era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 has era 4 and day of era 135080: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}
}  // namespace

std::string TimeText(const CivilTime& t) {
    static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // 1970-01-01 was a Thursday
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::int64_t days = DaysFromCivil(t.year, t.month, t.day);
    char text[32];
    // The double remainder keeps the index in 0 to 6 for dates before 1970: day -1 gives 6, a
    // Wednesday. The month must be 1 to 12, as it indexes the table unchecked.
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d", kDays[((days % 7) + 7) % 7], kMonths[t.month - 1],
                  t.day, t.hour, t.minute, t.second, t.year);
    return text;
}

std::uint64_t FileTime(const CivilTime& t) {
    constexpr std::int64_t kDaysFrom1601To1970 = 134774;
    const std::int64_t days = DaysFromCivil(t.year, t.month, t.day) + kDaysFrom1601To1970;
    const std::int64_t seconds = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    // The unit is 100 nanoseconds, ten million to a second. 1970-01-01 00:00:00 gives
    // 116444736000000000. No time zone is applied.
    return static_cast<std::uint64_t>(seconds) * 10000000u;
}

const std::vector<const char*>& IconScript() {
    static const std::vector<const char*> lines = {
        "sub main",
        "dim P0 as new DrwPath",
        "''<<P0",
        "call P0.Line(-0.4,0.2,0.5,0.2,0,1)",
        "call P0.Line(-0.4,-0.2,0.5,-0.2,0,1)",
        "call P0.Ellipse(-0.4,0,0.1,0.2,4,0,0,1)",
        "call P0.Ellipse(0.5,0,0.1,0.2,0,0,0,1)",
        "''>>",
        "end sub",
        "",
        "sub LabPos",
        "dim L1 as new DrwLabPos",
        "call L1.at(0,0)",
        "end sub",
        "",
        "sub [UniversalIN]",
        "dim P1 as new DrwPort",
        "call P1.at(-0.4,0)",
        "P1.direction = 0",
        "end sub",
        "",
        "sub [UniversalOUT]",
        "dim P1 as new DrwPort",
        "call P1.at(0.4,0)",
        "P1.IOtype = 1",
        "P1.direction = 0",
        "end sub",
    };
    return lines;
}

const VersionData& Version() {
    // Several values appear twice and must be changed together: the version numbers recur as text
    // in FileVersion and ProductVersion, and "080904b0" is 0x0809 followed by 1200 in hex.
    static const VersionData data = {
        {38, 0, 0, 380},
        {38, 0, 0, 0},
        0x3F,
        0,
        0x40004,  // 32-bit Windows on the NT platform
        2,        // dynamic library
        0,
        "080904b0",
        0x0809,
        1200,
        {
            {"Comments", "Polymer stream model library"},
            {"CompanyName", ""},
            {"FileDescription", kModelName},
            {"FileVersion", "38, 0, 0, 380"},
            {"InternalName", kModelName},
            {"LegalCopyright", "Copyright (C) the Orvalen developers"},
            {"LegalTrademarks", ""},
            {"OriginalFilename", std::string(kModelName) + ".dll"},
            {"PrivateBuild", ""},
            {"ProductName", kModelName},
            {"ProductVersion", "38, 0, 0, 0"},
            {"SpecialBuild", ""},
        },
    };
    return data;
}

}  // namespace resgen
