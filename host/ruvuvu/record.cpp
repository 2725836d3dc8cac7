/*
 * Keeps two process-wide logs, each built on first use and handed out by reference for direct
 * appending.
 */
#include "host/ruvuvu/record.h"

namespace host {
std::vector<DeclarationRecord>& declarationLog() {
    static std::vector<DeclarationRecord> log;
    return log;
}
std::vector<AssignmentRecord>& assignmentLog() {
    static std::vector<AssignmentRecord> log;
    return log;
}
void clearLogs() {
    declarationLog().clear();
    assignmentLog().clear();
}
}  // namespace host
