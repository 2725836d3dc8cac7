// What the test controls keep per routine: call counts, the record of the
// last call and the faults to inject. One table per library, not shared
// between threads.
#pragma once
#include <array>
#include <string>

#include "host/routines/control.h"
#include "host/routines/routine_abi.h"

namespace routines {

struct InputFault {
    int input = -1;  // -1: none
    Int element = 0;
    bool isText = false;
    double value = 0.0;
    std::string text;
};

struct Fault {
    Int ifail = kSuccess;  // nonzero: fail with it
    bool forceOutputs = false;
    double outputValue = 0.0;
    InputFault input;
    bool writeHostCells = false;
    Int hostCellValue = 0;
    Int delay = 0;  // calls still to pass without faults
};

struct RoutineState {
    // Counts by call type: 0, 1, 2, 4, any other; and all calls.
    std::array<long long, 5> counts{};
    long long total = 0;
    Fault fault;
    bool faultsNow = false;  // the faults apply to the call in progress
    bool called = false;
    TW55CTL_CallRecord last{};

    static int Bucket(Int callType) {
        switch (callType) {
            case kValuesCall: return 0;
            case kPreCall: return 1;
            case kPostCall: return 2;
            case kValuesAndDerivativesCall: return 3;
            default: return 4;
        }
    }
    void Count(Int callType) {
        ++counts[Bucket(callType)];
        ++total;
    }
};

RoutineState& StateOf(int index);
void ResetStates();

}  // namespace routines
