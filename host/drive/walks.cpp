/*
 * Reads a model's registered pattern, structure and equations and turns them into flat lists and
 * text lines. One path folds the pattern into items, joining procedure equations with the call
 * registered after them; another sorts the structure entries into groups and conditionals.
 * PairedEntries runs both and matches them by position, so it relies on the two having been
 * registered in the same order. The rest describe single equations or entries, or report operands
 * and instances left out. The model is taken as const throughout, and results hold pointers to its
 * equations and entries, not copies.
 */
#include "host/drive/walks.h"

#include "host/drive/expression.h"

namespace driver {
namespace {
PatternItem NewProcedure() {
    PatternItem p{PatternItem::Kind::Procedure, nullptr, {}, nullptr, 0};
    return p;
}
}  // namespace

// Any entry that is not a Group counts as a Conditional. The items keep the address of the entry,
// so they are usable only while the model's structure stays in place.
std::vector<StructureItem> StructureItems(const KZ_ModelType& model) {
    std::vector<StructureItem> items;
    for (const KZ_StructureEntry& e : model.Structure())
        items.push_back({e.kind == KZ_StructureEntry::Kind::Group ? StructureItem::Kind::Group
                                                                    : StructureItem::Kind::Conditional,
                         &e});
    return items;
}

std::vector<PatternItem> PatternItems(const KZ_ModelType& model, std::vector<std::string>* problems) {
    std::vector<PatternItem> items;
    PatternItem pending = NewProcedure();  // procedure equations awaiting their call
    auto note = [&](const std::string& p) {
        if (problems) problems->push_back(p);
    };
    // Closes a batch of procedure equations that no call has claimed: the item is still emitted,
    // with a null call, so its equations are not lost. Does nothing when no equations wait.
    auto flushPending = [&](const char* why) {
        if (pending.procEquations.empty()) return;
        note("procedure equations " + ItemLabel(pending) + " are not followed by their call's registration (" +
             why + ")");
        items.push_back(pending);
        pending = NewProcedure();
    };
    std::size_t nextEquation = 0;
    const auto& equations = model.RegisteredEquations();
    for (const KZ_PatternEntry& e : model.Pattern()) {
        switch (e.kind) {
        case KZ_PatternEntry::Kind::Equation: {
            // Pattern entries carry no equation here; the n-th Equation entry takes the n-th
            // registered equation. A null slot still uses up its position, and entries beyond the
            // end of the list yield no item.
            const KZ_EquationType* eq = nextEquation < equations.size() ? equations[nextEquation++] : nullptr;
            if (!eq) break;
            if (eq->IsProcedureEquation()) {
                // The batch takes the group of its first equation; later ones do not change it.
                if (pending.procEquations.empty()) pending.group = eq->group;
                pending.procEquations.push_back(eq);
                break;
            }
            flushPending("an explicit equation follows");
            items.push_back({PatternItem::Kind::Explicit, eq, {}, nullptr, eq->group});
            break;
        }
        case KZ_PatternEntry::Kind::ProcCall:
            pending.call = &e;
            // A call with no equations before it has no group to inherit, so it takes the entry's
            // own.
            if (pending.procEquations.empty()) pending.group = e.group;
            items.push_back(pending);
            pending = NewProcedure();
            break;
        case KZ_PatternEntry::Kind::Conditional:
            flushPending("a conditional mark follows");
            items.push_back({PatternItem::Kind::Conditional, nullptr, {}, nullptr, 0});
            break;
        case KZ_PatternEntry::Kind::CondExpress:
        // These yield no item and leave waiting procedure equations alone, so a batch can still
        // meet its call across them.
        case KZ_PatternEntry::Kind::EndCond: break;
        }
    }
    flushPending("the pattern ends");
    return items;
}

std::string ItemLabel(const PatternItem& item) {
    switch (item.kind) {
    case PatternItem::Kind::Explicit:
        return "equation '" + item.equation->name + "' (index " + std::to_string(item.equation->index) + ")";
    case PatternItem::Kind::Procedure: {
        std::string name = item.procEquations.empty() ? (item.call ? std::string("without equations")
                                                                   : std::string("?"))
                                                      : "'" + item.procEquations.front()->name + "'";
        return "procedure call " + name + " (" + std::to_string(item.procEquations.size()) + " equations)";
    }
    case PatternItem::Kind::Conditional: return "conditional mark";
    }
    return "?";
}

std::vector<Operand> VariableOperands(const KZ_EquationType& eq) {
    std::vector<Operand> out;
    for (const KZ_Token& t : eq.tokens) {
        if (t.kind == KZ_Token::Kind::Variable) out.push_back({t.var, t.text});
        // A loop index has no variable behind it: integer 2 gives a null variable with the text
        // "#2".
        if (t.kind == KZ_Token::Kind::LoopIndex) out.push_back({nullptr, "#" + std::to_string(t.integer)});
    }
    return out;
}

std::vector<Operand> RegisteredNonZeros(const KZ_StructureEntry& entry) {
    std::vector<Operand> out;
    // Names may be fewer than nonzeros: with three nonzeros and two names, the third operand gets
    // an empty name.
    for (std::size_t i = 0; i < entry.nonZeros.size(); ++i)
        out.push_back({entry.nonZeros[i], i < entry.nonZeroNames.size() ? entry.nonZeroNames[i] : std::string()});
    return out;
}

std::vector<const KZ_StructureEntry*> PairedEntries(const KZ_ModelType& model) {
    std::vector<const KZ_StructureEntry*> groups;
    for (const StructureItem& s : StructureItems(model))
        if (s.kind == StructureItem::Kind::Group) groups.push_back(s.entry);
    std::vector<const KZ_StructureEntry*> out;
    std::size_t next = 0;
    for (const PatternItem& p : PatternItems(model))
        if (p.kind != PatternItem::Kind::Conditional) out.push_back(next < groups.size() ? groups[next++] : nullptr);
    return out;
}

std::vector<std::string> LeftOutLines(const KZ_ModelType& model) {
    std::vector<std::string> lines;
    if (const auto* skips = model.SkippedInstances())
        for (const KZ_SkippedInstance& s : *skips) lines.push_back("skipped " + s.equation + ": no " + s.missing);
    if (const auto* dropped = model.DroppedOperands())
        for (const KZ_DroppedOperands& d : *dropped)
            lines.push_back("dropped " + std::to_string(d.count) + " sum operand(s) of #" + std::to_string(d.index) +
                            " " + d.equation + ": no " + d.missing);
    return lines;
}

// Tokens are in prefix order, so x - x reads as minus, x, x. Variables are compared by address,
// and the null test keeps two unresolved operands from passing as the same one.
bool IsIdentity(const KZ_EquationType& eq) {
    const auto& t = eq.tokens;
    return !eq.IsProcedureEquation() && t.size() == 3 && t[0].kind == KZ_Token::Kind::Op && t[0].op == EOp_Minus &&
           t[1].kind == KZ_Token::Kind::Variable && t[2].kind == KZ_Token::Kind::Variable && t[1].var &&
           t[1].var == t[2].var;
}

std::vector<std::string> IdentityLines(const KZ_ModelType& model) {
    std::vector<std::string> lines;
    for (const KZ_EquationType* eq : model.RegisteredEquations())
        if (IsIdentity(*eq))
            lines.push_back("#" + std::to_string(eq->index) + " '" + EquationName(*eq) + "': " +
                            EquationForm(*eq) + ", one variable on both sides once the links resolve: it holds "
                            "nothing, set aside from the square count");
    return lines;
}

}  // namespace driver
