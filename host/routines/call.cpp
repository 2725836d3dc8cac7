/*
 * Carries out the parts of a routine call that surround its evaluation. Prepare records the call,
 * decides whether the fault settings apply to it and decodes the raw cells into flat arrays;
 * StoreOutputs scatters the results back through the same offsets; Finish leaves the status. They
 * share the per-routine state from StateOf: Prepare sets faultsNow and the other two read it, so
 * Prepare must come first. StoreOutputs does no checks of its own and needs a Decoded that Prepare
 * accepted.
 */
#include "host/routines/call.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "host/routines/components.h"
#include "host/routines/control.h"
#include "host/routines/libraries.h"
#include "host/routines/state.h"

namespace routines {

// Expands the same list as RoutineIndex, so an enum value is also the position of its row here.
const RoutineInfo kRoutines[kRoutineCount] = {
#define ROUTINE(library, routine, inputs, outputs, derivatives, evaluator) \
    {"TW55IF_" #routine, #library, inputs, outputs, derivatives != 0},
#include "host/routines/routine_list.h"
#undef ROUTINE
};

int FindOwnRoutine(const char* entry) {
    if (!entry) return -1;
    for (int i = 0; i < kRoutineCount; ++i) {
        const LibraryFile* file = FindLibraryFile(kRoutines[i].library);
        if (file && file->stem == ThisLibraryStem() && std::strcmp(kRoutines[i].entry, entry) == 0) return i;
    }
    return -1;
}

namespace {

constexpr std::size_t kFieldBytes = 40;  // one string value
// 40 / 8 = 5 cells, so string element 2 of an argument starts 10 cells after its first.
constexpr std::size_t kFieldCells = kFieldBytes / sizeof(double);

bool IsArray(char kind) { return kind == 'R' || kind == 'C' || kind == 'S'; }
bool IsReal(char kind) { return kind == 'r' || kind == 'R' || kind == 'C'; }

// True when every component array (kind C) of the call has as many values
// as the current list has components.
bool ComponentArraysFit(const char* kinds, const std::vector<ValueSpan>& args, std::size_t components) {
    for (std::size_t a = 0; a < args.size(); ++a)
        if (kinds[a] == 'C' && args[a].count != components) return false;
    return true;
}

// The view points into the caller's cells and copies nothing; an all-blank field gives an empty
// view.
std::string_view FieldText(const double* cell) {
    std::string_view text(reinterpret_cast<const char*>(cell), kFieldBytes);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

// The first cell (from 0) and the value count of argument a, or false when
// the offsets or sizes cannot be right.
bool Locate(const char* kinds, std::size_t a, const Int* offsets, const Int* dims, std::size_t& dim,
            ValueSpan& cells) {
    Int count = 1;
    if (IsArray(kinds[a])) {
        if (!dims) return false;
        // Only array arguments use up a size: for kinds "rRiC", R takes dims[0] and C takes
        // dims[1].
        count = dims[dim++];
    }
    // Offsets count from 1, so offset 1 is cell 0.
    const Int first = offsets[a] - 1;
    // Negatives must be refused before the casts below, which would turn them into huge unsigned
    // values; an array of 0 values passes.
    if (count < 0 || first < 0) return false;
    cells = {std::size_t(first), std::size_t(count)};
    return true;
}

// Appends the values of input argument a from its cells (null when it has
// none): a real array in one copy, since a routine may be handed thousands
// of elements per call.
void AppendInputValues(char kind, const double* cells, std::size_t a, Decoded& d) {
    const std::size_t count = d.in[a].count;
    const bool real = IsReal(kind);
    if (real && count > 0) d.values.insert(d.values.end(), cells, cells + count);
    else d.values.insert(d.values.end(), count, 0.0);
    d.isReal.insert(d.isReal.end(), count, char(real));
    if (count == 0) return;
    if (kind == 'i') {
        // The cell holds the integer's own bytes, not a double of that value, hence the copy of
        // bytes.
        std::memcpy(&d.integers[a], cells, sizeof(Int));
        d.values[d.in[a].first] = double(d.integers[a]);
    }
    if (kind == 's' || kind == 'S') d.texts[a] = FieldText(cells);
}

// Works in two passes over the inputs: the first checks and sizes every argument, the second
// copies, so the value arrays are reserved once.
Int Decode(const RoutineInfo& r, const RawCall& c, Decoded& d) {
    const std::size_t nin = std::strlen(r.inputs), nout = std::strlen(r.outputs);
    if ((nin > 0 && !c.inOffsets) || !c.outOffsets || !c.inCount || !c.outCount) return kBadArguments;
    std::size_t dim = 0, values = 0;
    std::vector<const double*> firstCells;
    for (std::size_t a = 0; a < nin; ++a) {
        ValueSpan cells;
        if (!Locate(r.inputs, a, c.inOffsets, c.inDims, dim, cells) || (cells.count > 0 && !c.cells))
            return kBadArguments;
        // This span indexes the flat values, not the caller's cells: counts 1, 3, 1 give starts 0,
        // 1, 4.
        d.in.push_back({values, cells.count});
        firstCells.push_back(cells.count > 0 ? c.cells + cells.first : nullptr);
        values += cells.count;
    }
    d.values.reserve(values);
    d.isReal.reserve(values);
    d.integers.assign(nin, 0);
    d.texts.assign(nin, {});
    for (std::size_t a = 0; a < nin; ++a) AppendInputValues(r.inputs[a], firstCells[a], a, d);
    // Outputs have their own size array, read from its start.
    dim = 0;
    for (std::size_t a = 0; a < nout; ++a) {
        ValueSpan cells;
        if (!Locate(r.outputs, a, c.outOffsets, c.outDims, dim, cells) || (cells.count > 0 && !c.outCells))
            return kBadArguments;
        d.out.push_back({d.outputValues, cells.count});
        d.outputValues += cells.count;
    }
    // The totals found from the sizes must equal the counts the caller declared.
    if (Int(d.values.size()) != *c.inCount || Int(d.outputValues) != *c.outCount) return kBadArguments;
    const ComponentList& list = CurrentComponents();
    if (!ComponentArraysFit(r.inputs, d.in, list.data.size()) || !ComponentArraysFit(r.outputs, d.out, list.data.size()))
        return kComponentsMismatch;
    d.components = list.data;
    d.componentList = list.number;
    return kSuccess;
}

void OverwriteInput(const RoutineInfo& r, const RawCall& c, const Decoded& d, const InputFault& f) {
    // The sign tests come first because a negative index cast to size_t would be meaningless.
    if (f.input < 0 || std::size_t(f.input) >= d.in.size() || f.element < 0 ||
        std::size_t(f.element) >= d.in[f.input].count)
        return;
    const char kind = r.inputs[f.input];
    double* first = c.cells + (c.inOffsets[f.input] - 1);
    if (IsReal(kind) && !f.isText) first[f.element] = f.value;
    if (kind == 'i' && !f.isText) {
        const Int integer = Int(f.value);
        std::memcpy(first + f.element, &integer, sizeof integer);
    }
    if ((kind == 's' || kind == 'S') && f.isText) {
        char* field = reinterpret_cast<char*>(first + f.element * kFieldCells);
        // Blanks fill the whole field first, so a shorter text leaves no old characters; a longer
        // one is cut at 40 bytes.
        std::memset(field, ' ', kFieldBytes);
        std::memcpy(field, f.text.data(), std::min(f.text.size(), kFieldBytes));
    }
}

}  // namespace

bool Prepare(int index, const RawCall& c, Decoded& d, Int& status) {
    RoutineState& s = StateOf(index);
    const Int callType = c.callType ? *c.callType : -1;
    s.Count(callType);
    // Tested before the countdown: with delay 2, two calls pass and the third and later ones are
    // faulty. A negative delay never triggers.
    s.faultsNow = s.fault.delay == 0;
    if (s.fault.delay > 0) --s.fault.delay;
    s.called = true;
    s.last = TW55CTL_CallRecord{};
    s.last.callType = callType;
    s.last.ifailOnEntry = c.ifail ? *c.ifail : 0;
    s.last.hostState = c.hostState ? *c.hostState : 0;
    s.last.hostInteger = c.hostInteger ? *c.hostInteger : 0;
    s.last.outputValues = c.outCount ? *c.outCount : 0;
    s.last.inputValues = c.inCount ? *c.inCount : 0;
    s.last.sameCells = c.cells == c.outCells;
    s.last.sameDims = c.inDims == c.outDims;
    s.last.sameOffsets = c.inOffsets == c.outOffsets;
    s.last.hasDerivativeStore = c.derivatives != nullptr;

    // Comes before the call type is looked at, so a forced failure also hits pre- and post-calls.
    if (s.faultsNow && s.fault.ifail != kSuccess) return status = s.fault.ifail, false;
    if (callType == kPreCall || callType == kPostCall) return status = kSuccess, false;
    if (callType != kValuesCall && callType != kValuesAndDerivativesCall) return status = kBadCallType, false;
    status = Decode(kRoutines[index], c, d);
    return status == kSuccess;
}

void StoreOutputs(int index, const RawCall& c, const Decoded& d, const std::vector<double>& outputs) {
    const RoutineState& s = StateOf(index);
    const bool force = s.faultsNow && s.fault.forceOutputs;
    for (std::size_t a = 0; a < d.out.size(); ++a) {
        double* cells = c.outCells + (c.outOffsets[a] - 1);
        for (std::size_t k = 0; k < d.out[a].count; ++k)
            cells[k] = force ? s.fault.outputValue : outputs[d.out[a].first + k];
    }
    // Runs after the outputs are written, so where input and output cells overlap the input
    // fault's value remains.
    if (s.faultsNow) OverwriteInput(kRoutines[index], c, d, s.fault.input);
}

void Finish(int index, const RawCall& c, Int status) {
    RoutineState& s = StateOf(index);
    if (c.ifail) *c.ifail = status;
    s.last.ifail = status;
    if (!s.faultsNow || !s.fault.writeHostCells) return;
    // Overwrites the call type too, so the caller must have finished reading it, as Dispatch has.
    for (Int* cell : {c.hostState, c.hostInteger, c.callType})
        if (cell) *cell = s.fault.hostCellValue;
}

}  // namespace routines
