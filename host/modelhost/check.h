// The checker: for every model object driven, the two walks must agree —
// SetUpEquations' count and JacPattern's registrations, groups in order,
// each explicit equation's non-zeros against its variable operands in token
// order (duplicates kept), procedure non-zeros against the operands of the
// registered procedure equations, conditional marks at the same places —
// every token stream must decode, and the host must have noted no
// expression error. Each difference is one readable line.
#pragma once
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/ruvuvu/alloc.h"

namespace driver {

std::vector<std::string> CheckModel(const ModelRecord& record);
// Every model object of a drive; each difference prefixed with the object's
// path ("<top>" for the top object). A drive that did not settle is one too.
std::vector<std::string> CheckReport(const DriveReport& report);
// What the walks of every model object left out for missing elements (see
// LeftOutLines), each prefixed with the object's path: shown, not counted
// as differences.
struct LeftOut {
    std::vector<std::string> lines;
    std::size_t skipped = 0;  // instances left out
    std::size_t dropped = 0;  // instances that stand with sum operands dropped
};
LeftOut LeftOutReport(const DriveReport& report);
// The identities of every model object (IdentityLines), each prefixed with
// the object's path: equations that hold nothing, set aside from a solve's
// square count; shown, not counted as differences.
std::vector<std::string> IdentityReport(const DriveReport& report);
// Empty when every host allocation made between the two counts was released.
std::string AllocationBalance(const host::AllocStats& before, const host::AllocStats& after);

}  // namespace driver
