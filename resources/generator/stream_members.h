// The stream's members as its resources show them: the block's ports and the
// member paths of the form sheets. Both are read from the very tables the
// stream, its sensor and its ports are built from, so a member renamed,
// removed, made an array or given another prompt in the model shows in the
// resources, and a sheet path the model no longer has fails the build.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace resgen {

// One row of a member table, its texts as the table spells them.
struct Member {
    std::string name;         // as the model declares it (upper case)
    std::string type;         // its C++ type
    std::string description;  // empty when the table gives none
    int direction = 0;        // a port: 4 inlet, 8 outlet
};

struct ModelTables {
    std::vector<Member> stream;  // the stream's own members, its ports among them
    std::vector<Member> sensor;  // the members of one sensor element
    // (class without "KZ_", member) of the port classes, each class deriving
    // from the one before it in the table.
    std::vector<std::pair<std::string, Member>> portClasses;
};

// The tables the library is built from.
const ModelTables& BuiltTables();

// Problems found while reading the tables, one line each; the generator
// writes nothing while there is one.
using Problems = std::vector<std::string>;

// A port member of the stream as the block shows it.
struct BlockPort {
    std::string name;    // in the letter case of the model source
    std::string type;    // the port kind, "MATERIAL"
    std::string prompt;  // the member's description
    bool inlet;
};
std::vector<BlockPort> BlockPorts(const ModelTables& tables, Problems& problems);

// One form sheet: kind, flags and the member paths it queries.
struct Sheet {
    bool variables;  // false: a parameter sheet
    bool isDefault;
    const char* view;
    const char* name;
    std::vector<std::string> paths;
};
// The sheets in document order, each path spelled as the model source spells
// it and ending in "(*)" where the model's member is an array.
std::vector<Sheet> Sheets(const ModelTables& tables, Problems& problems);

// The path as a sheet queries it, such as "SSensor(1).x(*)" for
// "SSensor(1).x"; empty, with a problem noted, where the model has no such
// member.
std::string ResolvePath(const ModelTables& tables, const std::string& path, Problems& problems);

}  // namespace resgen
