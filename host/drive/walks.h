// The two walks of one model object side by side: what SetUpEquations told
// the host (group entries and conditional marks) and what JacPattern
// registered (explicit equations, procedure calls with their equations,
// conditional marks), each as one list of items in order.
#pragma once
#include <string>
#include <vector>

#include "host/ruvuvu/model.h"

namespace driver {

struct StructureItem {
    enum class Kind { Group, Conditional };
    Kind kind;
    const KZ_StructureEntry* entry;
};

struct PatternItem {
    enum class Kind { Explicit, Procedure, Conditional };
    Kind kind;
    const KZ_EquationType* equation = nullptr;         // Explicit
    std::vector<const KZ_EquationType*> procEquations;  // Procedure: its equations
    const KZ_PatternEntry* call = nullptr;              // Procedure: the call's registration
    int group = 0;
};

std::vector<StructureItem> StructureItems(const KZ_ModelType& model);
// `problems` collects pattern entries out of place (procedure equations
// without their call, a condition outside a conditional block).
std::vector<PatternItem> PatternItems(const KZ_ModelType& model, std::vector<std::string>* problems = nullptr);

// Display name of an item: "'Balance' (index 3)", "procedure call 'Rig_x' (2 equations)".
std::string ItemLabel(const PatternItem& item);

// What an explicit equation's operands register: each variable (by object)
// and each loop index (by its element), in token order.
struct Operand {
    const void* object;  // the variable, or null for a loop index
    std::string name;
    bool operator==(const Operand& o) const { return object == o.object && name == o.name; }
};
std::vector<Operand> VariableOperands(const KZ_EquationType& eq);
std::vector<Operand> RegisteredNonZeros(const KZ_StructureEntry& entry);

// What the model's latest walk left out under the missing-element rule, a
// line each: "skipped KZ_Eqn2: no TSTREAM (unresolved link)", "dropped 2 sum
// operand(s) of #5 KZ_Eqn126: no ZR(X)". Records, not differences: both
// walks leave the same out, so only these lines show it.
std::vector<std::string> LeftOutLines(const KZ_ModelType& model);

// An explicit equation that is an identity: the difference of two operands
// that are one variable once the links resolve (an assay's VLSTDC, a link
// to the stream's own, less the stream's). It is 0 at every value, its
// derivatives 1 - 1 = 0: it holds nothing, so a solve sets it aside from
// the square count, and describe and check name it. An equation over
// values the user fixed is no identity: it still says they agree.
bool IsIdentity(const KZ_EquationType& eq);

// The identities of the model's latest walk, a line each: "#67
// 'KZ_Eqn158': VLSTDC(A) - VLSTDC(A), one variable on both sides once the
// links resolve: it holds nothing, set aside from the square count".
std::vector<std::string> IdentityLines(const KZ_ModelType& model);

// The structure entry paired with each explicit equation or procedure call,
// in order (null past the end of the shorter list).
std::vector<const KZ_StructureEntry*> PairedEntries(const KZ_ModelType& model);

}  // namespace driver
