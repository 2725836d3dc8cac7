// What the resources say about the library's main model besides its members
// (resources/generator/stream_members.h): its name, the generation time, the
// drawing of its block and the version block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace resgen {

// The main model's name in the letter case of its source; the resource name
// is the same in upper case.
inline constexpr const char* kModelName = "Orvalen";
std::string ResourceName();

// Builds must be reproducible, so the generation time is a constant.
struct CivilTime {
    int year, month, day, hour, minute, second;
};
inline constexpr CivilTime kGenerationTime{2020, 9, 4, 7, 1, 2};
// "Fri Sep  4 07:01:02 2020"
std::string TimeText(const CivilTime& t);
// 100-nanosecond intervals since 1601-01-01, the time stamps of the document.
std::uint64_t FileTime(const CivilTime& t);

inline constexpr const char* kBlockClsid = "{3B7D2C58-91E4-4F06-A2D3-5C8E1F74B690}";

// The block's icon: lines of the host's drawing language.
const std::vector<const char*>& IconScript();

// The version block's fields.
struct VersionData {
    std::uint16_t fileVersion[4];
    std::uint16_t productVersion[4];
    std::uint32_t flagMask, flags, os, fileType, fileSubtype;
    const char* stringTable;  // language and code page, "080904b0"
    std::uint16_t language, codePage;
    std::vector<std::pair<const char*, std::string>> strings;
};
const VersionData& Version();

}  // namespace resgen
