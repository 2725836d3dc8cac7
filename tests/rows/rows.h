// Row files: what a model type emits and declares on each of its roads,
// written down apart from the code, and the check of a driven model against
// them. tests/rows/README.md gives the notation.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/drive/drive.h"

namespace rows {

// One checked line of a file.
struct Row {
    enum class Kind { Eq, Proc, Absent, Count, Members, Member, Value, Spec, Bounds, Skips, Skip, Dropped };
    Kind kind = Kind::Eq;
    int line = 0;
    bool xfail = false;
    std::string text;  // the line as written, without its comment
    std::string name;
    int group = 0;                      // eq, proc
    std::vector<std::string> tokens;    // eq: the stream; proc: the operands; skip: missing elements
    std::string className;              // proc
    int mode = 0, site = 0, flag = 0;   // proc
    bool anySite = false;               // proc: `-` in place of the call site, left open by the table
    long long number = 0;               // count, members, skips
    std::string declaration;            // member: ordinary | global | external
    std::string description;            // member: unquoted; `described` false for "-"
    bool described = false;
    std::string typeName;               // member: type=..., empty when not given
    int direction = -1;                 // member: dir=..., -1 when not given
    std::string value;                  // value, spec: as written; bounds: the lower bound
    std::string upper;                  // bounds
};

// The rows below one `at` line (or the top of a road).
struct Block {
    std::string path;  // "" for the top model
    int line = 0;
    std::vector<Row> rows;
};

struct Road {
    std::string name;
    int line = 0;
    std::vector<std::string> components = {"A", "B", "C"};
    std::vector<std::pair<std::string, std::vector<std::string>>> listOptions;
    std::vector<std::string> settings;  // PATH=VALUE, as modelhost --set
    std::vector<std::string> connects;
    std::vector<Block> blocks;
};

struct File {
    std::string path;
    std::string model;
    std::vector<Road> roads;
    std::vector<std::string> errors;  // "file:line: why"
};

File Parse(const std::string& text, const std::string& path);
File ParseFile(const std::string& path);

// The outcome of one row: `ok` when it holds as written (for an xfail row:
// when it does not match, as expected).
struct Outcome {
    const Row* row = nullptr;  // null for a block's own error (an `at` path that names nothing)
    bool ok = true;
    std::string message;
};

// The rows of every block of the road against the driven tree.
std::vector<Outcome> CheckRoad(const File& file, const Road& road, const driver::DriveReport& report);

// A road driven through the stand-in host as modelhost drives it, then
// checked. `skipped` when the library has no factory for the file's type.
struct RoadResult {
    bool skipped = false;
    std::string skipMessage;
    std::vector<std::string> errors;  // the road could not be driven
    std::vector<Outcome> outcomes;
};
RoadResult RunRoad(const File& file, const Road& road, const std::string& library);

// "file:line: road R: ..." for a row.
std::string Where(const File& file, const Road& road, const Row& row);

}  // namespace rows
