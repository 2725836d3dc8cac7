// The calling interface of an external property routine, as the stand-in
// routine libraries implement it and the host calls it.
#pragma once
#include <cstdint>

#if defined(_WIN32)
#define ROUTINE_EXPORT extern "C" __declspec(dllexport)
#else
#define ROUTINE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace routines {

using Int = std::int64_t;

// Every routine: fourteen pointers, all by reference, integers 64-bit.
// 1 cells (inputs)  2 input array sizes  3 cells (outputs)  4 output array sizes
// 5 input cell offsets (from 1)  6 output cell offsets (from 1)  7 IFAIL
// 8 host state cell  9 host real area  10 host integer  11 derivative store
// 12 output value count  13 input value count  14 call type.
using RoutineFn = void (*)(double*, Int*, double*, Int*, Int*, Int*, Int*, Int*, double*, Int*, double*,
                           Int*, Int*, Int*);

// Call types a routine receives.
inline constexpr Int kValuesCall = 0;
inline constexpr Int kPreCall = 1;
inline constexpr Int kPostCall = 2;
inline constexpr Int kValuesAndDerivativesCall = 4;

// What a routine leaves in IFAIL. Anything but kSuccess is a failure; a test
// may make a routine leave any other value (see control.h).
inline constexpr Int kSuccess = 0;
inline constexpr Int kBadCallType = 2;        // a call type other than 0, 1, 2, 4
inline constexpr Int kBadArguments = 3;       // offsets, sizes or value counts do not fit the routine
inline constexpr Int kUnknownCode = 4;        // a property code the routine does not know
inline constexpr Int kNoDerivativeStore = 5;  // derivatives asked for, argument 11 null
inline constexpr Int kComponentsMismatch = -1;  // a component array not as long as the call's component list
inline constexpr Int kUnknownComponent = -2;    // a component named that the call's component list does not hold
inline constexpr Int kNoSuchState = -3;         // a PV or TV flash given a vapour fraction of 0 or 1

// The reason of a negative IFAIL in words, or null for another value.
inline const char* ComponentFailure(Int ifail) {
    if (ifail == kComponentsMismatch) return "a component array does not have one value per component of the list the call runs under";
    if (ifail == kUnknownComponent) return "it names a component that the list the call runs under does not hold";
    if (ifail == kNoSuchState)
        return "no state has a vapour fraction of 0 or 1 (every phase keeps a fraction of the order of 2.5e-7): "
               "fix VF strictly between 0 and 1";
    return nullptr;
}

// The fourteen arguments of one call, as received.
struct RawCall {
    double* cells;
    Int* inDims;
    double* outCells;
    Int* outDims;
    Int* inOffsets;
    Int* outOffsets;
    Int* ifail;
    Int* hostState;
    double* hostReals;
    Int* hostInteger;
    double* derivatives;
    Int* outCount;
    Int* inCount;
    Int* callType;
};

}  // namespace routines
