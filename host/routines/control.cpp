// The exported test controls of a routine library.
#include "host/routines/control.h"

#include <cstring>

#include "host/routines/answers.h"
#include "host/routines/call.h"
#include "host/routines/local_fits.h"
#include "host/routines/state.h"

namespace routines {

namespace {
// One slot for each routine, indexed by the number FindOwnRoutine gives. The controls below and
// StateOf share these slots, so a fault set here is seen by whoever holds the reference.
std::array<RoutineState, kRoutineCount> g_states;

// Runs change on the state of one of this library's routines.
template <class F>
int WithState(const char* entry, F change) {
    // An entry this library does not own gives -1 and change is never run, so no state is touched.
    const int index = FindOwnRoutine(entry);
    if (index < 0) return -1;
    change(g_states[index]);
    return 0;
}
}  // namespace

// The index is not checked: it must lie in 0 to kRoutineCount - 1.
RoutineState& StateOf(int index) { return g_states[index]; }

// Assigns over the slots in place, so references from StateOf stay valid but then show cleared
// faults, counts and last call.
void ResetStates() { g_states.fill(RoutineState{}); }

}  // namespace routines

using routines::RoutineState;

ROUTINE_EXPORT int TW55CTL_Reset(void) {
    routines::ResetStates();
    // In this pair and the next the last call decides what remains: no pass, and answers kept.
    routines::BeginPass(routines::Pass::Residual);
    routines::BeginPass(routines::Pass::None);
    routines::SetKeepingAnswers(false);
    routines::SetKeepingAnswers(true);
    routines::AnswersGivenAgain() = 0;
    return 0;
}

ROUTINE_EXPORT int TW55CTL_KeepAnswers(int keep) {
    routines::SetKeepingAnswers(keep != 0);
    return 0;
}

ROUTINE_EXPORT long long TW55CTL_AnswersGivenAgain(void) { return routines::AnswersGivenAgain(); }

ROUTINE_EXPORT int TW55CTL_BeginPass(int kind) {
    // With kind 2 the result is -2 and the current pass stays as it was.
    if (kind < -1 || kind > 1) return -2;
    using routines::Pass;
    routines::BeginPass(kind == 0 ? Pass::Residual : kind == 1 ? Pass::Derivative : Pass::None);
    // Only a residual pass can report 1; a derivative pass gives 0 even when fits are held.
    return kind == 0 && routines::HoldsFits() ? 1 : 0;
}

ROUTINE_EXPORT int TW55CTL_FailWith(const char* entry, long long ifail) {
    return routines::WithState(entry, [&](RoutineState& s) { s.fault.ifail = ifail; });
}

ROUTINE_EXPORT int TW55CTL_ForceOutputs(const char* entry, int enable, double value) {
    return routines::WithState(entry, [&](RoutineState& s) {
        s.fault.forceOutputs = enable != 0;
        s.fault.outputValue = value;
    });
}

ROUTINE_EXPORT int TW55CTL_OverwriteInput(const char* entry, int input, long long element, double value) {
    return routines::WithState(entry, [&](RoutineState& s) {
        // Replaces the whole input fault, so a routine has one at a time: a later text overwrite
        // displaces this number.
        s.fault.input = routines::InputFault{input, element, false, value, {}};
    });
}

ROUTINE_EXPORT int TW55CTL_OverwriteInputText(const char* entry, int input, long long element, const char* text) {
    if (!text) return -2;
    return routines::WithState(entry, [&](RoutineState& s) {
        s.fault.input = routines::InputFault{input, element, true, 0.0, text};
    });
}

ROUTINE_EXPORT int TW55CTL_WriteHostCells(const char* entry, int enable, long long value) {
    return routines::WithState(entry, [&](RoutineState& s) {
        s.fault.writeHostCells = enable != 0;
        s.fault.hostCellValue = value;
    });
}

ROUTINE_EXPORT int TW55CTL_DelayFaults(const char* entry, long long calls) {
    if (calls < 0) return -2;
    // Changes the delay alone, so it can be set before or after the faults themselves.
    return routines::WithState(entry, [&](RoutineState& s) { s.fault.delay = calls; });
}

ROUTINE_EXPORT long long TW55CTL_CallCount(const char* entry, int callType) {
    // Stays -1 for an unknown entry, as WithState's own result is dropped here.
    long long count = -1;
    routines::WithState(entry, [&](RoutineState& s) {
        count = callType == -1 ? s.total : s.counts[RoutineState::Bucket(callType)];
    });
    return count;
}

ROUTINE_EXPORT int TW55CTL_LastCall(const char* entry, TW55CTL_CallRecord* record) {
    if (!record) return -2;
    int result = -1;
    routines::WithState(entry, [&](RoutineState& s) {
        result = s.called ? 1 : 0;
        // Before the first call the result is 0 and the caller's record is left unwritten.
        if (s.called) *record = s.last;
    });
    return result;
}
