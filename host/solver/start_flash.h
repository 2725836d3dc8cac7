// The flash sub-models' routines called as the procedures call them, and
// the start of a flash sub-model from the split its routine gives (start.h).
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "host/ruvuvu/procedure.h"
#include "host/solver/start_state.h"

namespace solver::start {

// The cells of one side of a call: values, one offset per argument (from
// 1), one size per array argument, and the count of values.
struct Cells {
    std::vector<KZ_ArgCell> cells;
    std::vector<std::int64_t> offsets, sizes;
    std::int64_t values = 0;

    void Reals(const std::vector<double>& v, bool array) {
        offsets.push_back(static_cast<std::int64_t>(cells.size()) + 1);
        if (array) sizes.push_back(static_cast<std::int64_t>(v.size()));
        for (double d : v) cells.push_back(KZ_ArgCell{d});
        values += static_cast<std::int64_t>(v.size());
    }
    void Texts(const std::vector<std::string>& v, bool array) {
        constexpr std::size_t kFieldCells = 5;  // a 40-byte text field
        offsets.push_back(static_cast<std::int64_t>(cells.size()) + 1);
        if (array) sizes.push_back(static_cast<std::int64_t>(v.size()));
        for (const std::string& t : v) {
            KZ_ArgCell field[kFieldCells];
            char* bytes = field[0].text;
            std::memset(bytes, ' ', sizeof field);
            std::memcpy(bytes, t.data(), std::min(t.size(), sizeof field));
            cells.insert(cells.end(), field, field + kFieldCells);
        }
        values += static_cast<std::int64_t>(v.size());
    }
};

// Calls the routine at the values `in` under the component list; the
// output values in order, or nothing when it cannot be called or fails.
std::optional<std::vector<double>> CallRoutine(const char* library, const char* entry,
                                               const std::vector<std::string>& components, Cells& in, Cells& out);

// An argument of a flash routine, bound to a member of the sub-model: a
// real, its array over the component list, or all its elements (real or text).
enum class Arg { Real, Components, Reals, Text, Texts };
struct Bound {
    const char* member;
    Arg kind;
};

// One phase of a flash sub-model: its fraction, its existence factor, its
// composition, its enthalpy.
struct Phase {
    const char* fraction;
    const char* factor;
    const char* composition;
    const char* enthalpy;
};

// A flash sub-model type and the routine of its T-P flash (the decanting
// one for free water); liquid 1 (`rest`) takes the fraction the others
// leave. `polymer`: the row for POLYMERPROP other than "No".
struct FlashRoutine {
    const char* type;
    bool polymer;
    const char* library;
    const char* entry;
    std::initializer_list<Bound> inputs, outputs;
    std::initializer_list<Phase> phases;
    const char* rest;
};

constexpr Phase kVapour{"VF", "VFACTOR", "Y", "HV"};
constexpr Phase kLiquid1{"LF1", "L1FACTOR", "X1", "HL1"};
constexpr Phase kLiquid2{"LF2", "L2FACTOR", "X2", "HL2"};
constexpr Bound kT{"T", Arg::Real}, kP{"P", Arg::Real}, kZ{"Z", Arg::Components};
constexpr Bound kPolymerTail[] = {{"ZMOMC", Arg::Real}, {"SFLOWC", Arg::Reals}, {"SMOMC", Arg::Real}};

// The flash routine of a flash sub-model's type; null for another model.
const FlashRoutine* RoutineOf(KZ_ModelType& model);
// The values of `vars` (0 for a null).
std::vector<double> Values(const std::vector<KZ_VarParam*>& vars);
// A component array's elements in the order of the component list.
std::vector<KZ_VarParam*> OverComponents(const KZ_ModelType& model, const char* array,
                                         const std::vector<std::string>& components);
// A routine's inputs from the sub-model's members as they stand.
bool PackInputs(const KZ_ModelType& model, std::initializer_list<Bound> inputs,
                const std::vector<std::string>& components, Cells& in);
// The phase factors the sum conditions give at the split (start_flash.cpp).
void GuessFactors(StartState& s, KZ_ModelType& model, std::initializer_list<Phase> phases);
// The flash's enthalpy as its phases' enthalpies weighted by their
// fractions, where no row has settled it; answers whether it was written.
bool CarryEnthalpy(StartState& s, KZ_ModelType& model, std::initializer_list<Phase> phases);
// The outputs of a flash sub-model's routine at its T, P and Z as they stand.
std::optional<std::vector<double>> FlashOutputs(KZ_ModelType& model, const FlashRoutine& f);
// The enthalpy of a flash routine's split: its phases' enthalpies weighted
// by their fractions, liquid 1 taking the fraction the others leave.
double SplitEnthalpy(const FlashRoutine& f, const std::vector<double>& values, std::size_t components);
// A flash sub-model from its routine's split at its T, P and Z; true where
// it was written.
bool StartFlash(StartState& s, KZ_ModelType& model, const FlashRoutine& f);

}  // namespace solver::start
