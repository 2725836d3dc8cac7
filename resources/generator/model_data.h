// What the resources say about the library's main model: its name, the
// generation time, the drawing of its block, its ports and its form sheets.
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

// The stream's two port members as the block shows them. The member and the
// port class are checked against the port member table.
struct BlockPort {
    const char* name;       // in the letter case of the model source
    const char* portClass;  // class of the member, without "KZ_"
    const char* prompt;     // the member's description
    bool inlet;
};
const std::vector<BlockPort>& BlockPorts();

// One form sheet: kind, flags and the member paths it queries.
struct Sheet {
    bool variables;  // false: a parameter sheet
    bool isDefault;
    const char* view;
    const char* name;
    const std::vector<std::string>* paths;
};
// The sheets in document order; empty when a path cannot be resolved.
std::vector<Sheet> Sheets();

// The port member table, as (class, member, is-array) rows.
struct PortMember {
    const char* portClass;
    const char* member;
    bool array;
};
const std::vector<PortMember>& PortMembers();
// "<port>.<member>" with "(*)" for an array member; empty if the port class
// has no such member.
std::string PortMemberPath(const BlockPort& port, const char* member);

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
