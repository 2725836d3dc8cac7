// One routine call: decoding the arguments, evaluating, writing outputs and
// derivatives, and the test controls' counts and faults around it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "host/routines/adjoint.h"
#include "host/routines/answers.h"
#include "host/routines/arguments.h"
#include "host/routines/dual.h"
#include "host/routines/routine_abi.h"

namespace routines {

// A routine of the table (routine_list.h).
struct RoutineInfo {
    const char* entry;    // "TW55IF_<routine>"
    const char* library;  // as the procedures spell it
    const char* inputs;   // argument kinds, see routine_list.h
    const char* outputs;
    bool derivatives;
};

enum RoutineIndex : int {
#define ROUTINE(library, routine, inputs, outputs, derivatives, evaluator) kRoutine_##routine,
#include "host/routines/routine_list.h"
#undef ROUTINE
    kRoutineCount
};

extern const RoutineInfo kRoutines[kRoutineCount];

// The file stem of the library being built ("hqx", ...), defined per library.
std::string_view ThisLibraryStem();
// The index of one of this library's entry points, or -1.
int FindOwnRoutine(const char* entry);

// Counts the call and records what it received; answers false when the call
// ends here (a forced failure, a pre- or post-call, a call type not served, or
// arguments that do not fit), with `status` the IFAIL to leave.
bool Prepare(int index, const RawCall& c, Decoded& d, Int& status);
// After a successful evaluation: writes the output values into their cells
// and applies the output and input faults.
void StoreOutputs(int index, const RawCall& c, const Decoded& d, const std::vector<double>& outputs);
// Leaves status in IFAIL, applies the host-cell fault and completes the record.
void Finish(int index, const RawCall& c, Int status);

// The derivative store: for each output value k and input value j,
// store[k * (input values) + j] = d output_k / d input_j; 0 for an integer
// or string input. One forward evaluation per real input (dual.h), or, when
// there are fewer outputs than that, one recorded evaluation and a backward
// sweep per output (adjoint.h): the cost of the fewer directions.
template <class Eval>
Int DifferentiateForward(const Decoded& d, double* store) {
    const std::size_t nin = d.values.size(), nout = d.outputValues;
    std::vector<Dual> in(d.values.begin(), d.values.end()), out(nout);
    for (std::size_t j = 0; j < nin; ++j) {
        if (d.isReal[j]) {
            in[j].d = 1.0;
            Outputs<Dual> outputs(d, out);
            const Int status = Eval::Run(Inputs<Dual>(d, in), outputs);
            in[j].d = 0.0;
            if (status != kSuccess) return status;
        }
        for (std::size_t k = 0; k < nout; ++k) store[k * nin + j] = d.isReal[j] ? out[k].d : 0.0;
    }
    return kSuccess;
}

template <class Eval>
Int DifferentiateReverse(const Decoded& d, double* store) {
    const std::size_t nin = d.values.size(), nout = d.outputValues;
    // The tape grows a node per operation, and grown from empty by doubling
    // it moved its nodes again at each doubling: a three-phase solve of 39
    // components made 3,238 tapes of up to 940 nodes, and 2.5% of its CPU
    // went to those moves. It starts at the largest this routine has needed.
    static std::size_t nodesBefore = 0;
    Tape tape;
    tape.Reserve(nodesBefore);
    Tape* const outer = std::exchange(Tape::Current(), &tape);
    std::vector<Adjoint> in, out(nout);
    in.reserve(nin);
    for (std::size_t j = 0; j < nin; ++j)
        in.push_back(d.isReal[j] ? Adjoint::Input(d.values[j]) : Adjoint(d.values[j]));
    Outputs<Adjoint> outputs(d, out);
    const Int status = Eval::Run(Inputs<Adjoint>(d, in), outputs);
    Tape::Current() = outer;
    nodesBefore = std::max(nodesBefore, tape.Size());
    if (status != kSuccess) return status;
    std::vector<double> gradient;
    for (std::size_t k = 0; k < nout; ++k) {
        tape.Gradient(out[k].node, gradient);
        for (std::size_t j = 0; j < nin; ++j)
            store[k * nin + j] = d.isReal[j] && in[j].node != Tape::kConstant ? gradient[in[j].node] : 0.0;
    }
    return kSuccess;
}

template <class Eval>
Int Differentiate(const Decoded& d, double* store) {
    if (!store) return kNoDerivativeStore;
    std::size_t realInputs = 0;
    for (std::size_t j = 0; j < d.values.size(); ++j) realInputs += d.isReal[j] ? 1 : 0;
    return d.outputValues < realInputs ? DifferentiateReverse<Eval>(d, store) : DifferentiateForward<Eval>(d, store);
}

template <class Eval, bool kDerivatives>
void Dispatch(int index, const RawCall& c) {
    Decoded d;
    Int status = kSuccess;
    if (Prepare(index, c, d, status)) {
        std::vector<double> values(d.outputValues);
        status = EvaluateValues<Eval>(index, d, values);
        if constexpr (kDerivatives) {
            if (status == kSuccess && *c.callType == kValuesAndDerivativesCall)
                status = Differentiate<Eval>(d, c.derivatives);
        }
        if (status == kSuccess) StoreOutputs(index, c, d, values);
    }
    Finish(index, c, status);
}

}  // namespace routines
