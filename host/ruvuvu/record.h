// What the library tells the host, recorded for printing and checking.
#pragma once
#include <string>
#include <vector>

#include "host/ruvuvu/value.h"

class KZ_Containable;

namespace host {

struct DeclarationRecord {
    const KZ_Containable* owner;
    const KZ_Containable* member;
    std::string ownerName, name, kind;  // kind: "ordinary", "global", "external"
    std::string description;            // empty with hasDescription false: none
    bool hasDescription;
    int direction;
};

struct AssignmentRecord {
    std::string target;     // full member path
    std::string attribute;  // VALUE, LOWER, UPPER, SPEC, VALID
    TWValue value;
    unsigned passB, passA;
    int statement;
    bool accepted;
};

std::vector<DeclarationRecord>& declarationLog();
std::vector<AssignmentRecord>& assignmentLog();
void clearLogs();

}  // namespace host
