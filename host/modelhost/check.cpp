/*
 * Compares what each driven model object registered in its two walks, SetUpEquations and
 * JacPattern, and turns each mismatch into a line of text. CheckReport runs CheckModel on each
 * record of a drive; CheckModel compares the counts first, then hands one shared list of lines to
 * the helpers, which append to it and leave the model as it is. An empty list therefore means that
 * no difference was found. LeftOutReport and IdentityReport gather notes from the same records
 * separately, so these never count as differences. AllocationBalance works on two allocation
 * counts alone and needs no report.
 */
#include "host/modelhost/check.h"

#include "host/drive/expression.h"
#include "host/drive/walks.h"

namespace driver {
namespace {

// Caps the names printed for one operand list, so that a long equation still gives a readable
// line.
constexpr std::size_t kListedOperands = 16;

// With 20 operands the first 16 are named, then ", ... (20 in all)" follows; an empty list gives
// "[]".
std::string Names(const std::vector<Operand>& ops) {
    std::string s = "[";
    for (std::size_t i = 0; i < ops.size() && i < kListedOperands; ++i) s += (i ? ", " : "") + ops[i].name;
    if (ops.size() > kListedOperands) s += ", ... (" + std::to_string(ops.size()) + " in all)";
    return s + "]";
}

// The conditional case returns first, so s.entry is read only for items of another kind.
std::string StructureLabel(const StructureItem& s) {
    if (s.kind == StructureItem::Kind::Conditional) return "a conditional mark";
    return "an entry of group " + std::to_string(s.entry->group) + " with " + std::to_string(s.entry->nonZeros.size()) +
           " non-zeros";
}

// Equality here covers length, order and repeats: the same names in another order are a
// difference.
void CompareNonZeros(const StructureItem& s, const PatternItem& p, std::vector<std::string>& out) {
    const std::vector<Operand> registered = RegisteredNonZeros(*s.entry);
    const std::vector<Operand> operands = VariableOperands(*p.equation);
    if (registered == operands) return;
    // Stops at the first mismatch or at the end of the shorter list, counting from 0: [a, b]
    // against [a, b, c] gives position 2, where the longer list goes on.
    std::size_t at = 0;
    while (at < registered.size() && at < operands.size() && registered[at] == operands[at]) ++at;
    out.push_back(ItemLabel(p) + ": SetUpEquations registered non-zeros " + Names(registered) +
                  ", its expression has variable operands " + Names(operands) + " (first difference at position " +
                  std::to_string(at) + ")");
}

void CompareGroups(const StructureItem& s, const PatternItem& p, std::vector<std::string>& out) {
    if (s.entry->group != p.group)
        out.push_back(ItemLabel(p) + ": group " + std::to_string(s.entry->group) + " in SetUpEquations, " +
                      std::to_string(p.group) + " in JacPattern");
    // What follows concerns procedure calls only; an explicit equation has its group compared and
    // nothing more here.
    if (p.kind != PatternItem::Kind::Procedure) return;
    // One call can stand for several equations, and p.group is the group of the first, so each
    // equation is held against that one.
    for (const KZ_EquationType* eq : p.procEquations)
        if (eq->group != p.group)
            out.push_back(ItemLabel(p) + ": its equation " + EquationName(*eq) + " is in group " +
                          std::to_string(eq->group) + ", the call's first in group " + std::to_string(p.group));
    if (p.call && p.call->group != p.group)
        out.push_back(ItemLabel(p) + ": the call is registered with group " + std::to_string(p.call->group) +
                      ", its equations with group " + std::to_string(p.group));
    // A call's non-zeros are counted in m_nonZeroCount, which CheckProcedureNonZeros compares, so
    // its structure entry must list none.
    if (!s.entry->nonZeros.empty())
        out.push_back(ItemLabel(p) + ": SetUpEquations registered " + std::to_string(s.entry->nonZeros.size()) +
                      " explicit non-zeros for a procedure call");
}

// The two lists item by item; after a misplaced item the rest would only
// repeat the same shift, so the comparison stops there.
void CompareWalks(const KZ_ModelType& model, std::vector<std::string>& out) {
    const std::vector<StructureItem> structure = StructureItems(model);
    // PatternItems is given the list of differences too, so anything it adds there comes before
    // the lines of the comparison below.
    const std::vector<PatternItem> pattern = PatternItems(model, &out);
    const std::size_t n = std::min(structure.size(), pattern.size());
    for (std::size_t i = 0; i < n; ++i) {
        const StructureItem& s = structure[i];
        const PatternItem& p = pattern[i];
        const bool sCond = s.kind == StructureItem::Kind::Conditional;
        const bool pCond = p.kind == PatternItem::Kind::Conditional;
        // Returning here also skips the two length messages after the loop, which are meant for
        // lists that agree in kind over their common part.
        if (sCond != pCond) {
            out.push_back("item " + std::to_string(i) + ": SetUpEquations has " + StructureLabel(s) +
                          ", JacPattern has " + ItemLabel(p));
            return;
        }
        // A conditional mark on both sides has no group or non-zeros to compare.
        if (sCond) continue;
        CompareGroups(s, p, out);
        if (p.kind == PatternItem::Kind::Explicit) CompareNonZeros(s, p, out);
    }
    // n is the shorter length, so at most one of this message and the next appears, and index n
    // exists in the longer list.
    if (structure.size() > n)
        out.push_back("SetUpEquations has " + std::to_string(structure.size() - n) +
                      " more item(s) than JacPattern, the first " + StructureLabel(structure[n]));
    if (pattern.size() > n)
        out.push_back("JacPattern has " + std::to_string(pattern.size() - n) + " more item(s) than SetUpEquations, the first " +
                      ItemLabel(pattern[n]));
}

// Compares totals over the whole model: two procedure equations with 3 and 4 tokens require an
// m_nonZeroCount of 7.
void CheckProcedureNonZeros(const KZ_ModelType& model, std::vector<std::string>& out) {
    std::int64_t operands = 0, equations = 0;
    for (const KZ_EquationType* eq : model.RegisteredEquations())
        if (eq->IsProcedureEquation()) {
            // Each token of a procedure equation counts as one operand, repeats included.
            operands += static_cast<std::int64_t>(eq->tokens.size());
            ++equations;
        }
    if (operands != model.m_nonZeroCount)
        out.push_back("procedure calls counted " + std::to_string(model.m_nonZeroCount) +
                      " non-zeros in SetUpEquations; the " + std::to_string(equations) +
                      " procedure equations registered in JacPattern have " + std::to_string(operands) + " operands");
}

void CheckStreams(const KZ_ModelType& model, std::vector<std::string>& out) {
    for (const KZ_EquationType* eq : model.RegisteredEquations()) {
        const std::string label = "equation '" + EquationName(*eq) + "' (index " + std::to_string(eq->index) + ")";
        // Procedure equations hold an operand list instead of an expression, so they get their own
        // test and never reach Decode.
        if (eq->IsProcedureEquation()) {
            if (std::string err = ProcedureOperandsError(*eq); !err.empty()) out.push_back(label + ": " + err);
            auto* proc = dynamic_cast<const KZ_ProcedureEquationType*>(eq);
            if (proc && !proc->expressionDeclared)
                out.push_back(label + ": registered without its procedure expression (AddProcExpression)");
            continue;
        }
        // Decoding serves only as a test of form; the decoded result is dropped.
        if (Decoded d = Decode(eq->tokens); !d.ok()) out.push_back(label + ": malformed token stream: " + d.error);
    }
}

void CheckConditional(const KZ_ModelType& model, std::vector<std::string>& out) {
    bool hasCondition = false;
    for (const KZ_PatternEntry& e : model.Pattern()) hasCondition = hasCondition || e.kind == KZ_PatternEntry::Kind::CondExpress;
    if (hasCondition) {
        // The condition is read through KZ_ModelTypeEx, so a model of another type passes this
        // step without a line.
        if (auto* ex = dynamic_cast<const KZ_ModelTypeEx*>(&model))
            if (Decoded d = Decode(ex->Condition()); !d.ok())
                out.push_back("the condition of the conditional block is malformed: " + d.error);
    }
    int first = 0, second = 0;
    for (const KZ_EquationType* eq : model.RegisteredEquations()) {
        // Each comparison adds 0 or 1. Equations whose branch is neither 1 nor 2 enter neither
        // count, so a model without branches compares 0 with 0.
        first += eq->branch == 1;
        second += eq->branch == 2;
    }
    if (first != second)
        out.push_back("conditional block: the first branch registers " + std::to_string(first) +
                      " equations, the second " + std::to_string(second));
}

}  // namespace

std::vector<std::string> CheckModel(const ModelRecord& r) {
    std::vector<std::string> out;
    const KZ_ModelType& model = *r.model;
    // A negative result is a status and not a count, so comparing it with the counts below would
    // only add misleading lines.
    if (r.setUpResult < 0) {
        out.push_back("SetUpEquations failed with status " + std::to_string(r.setUpResult));
        return out;
    }
    if (r.setUpResult != model.LocalEqnCount())
        out.push_back("SetUpEquations returned " + std::to_string(r.setUpResult) + " but gave the host " +
                      std::to_string(model.LocalEqnCount()) + " through SetLocalEqnCount");
    if (r.setUpResult != r.patternResult)
        out.push_back("SetUpEquations counted " + std::to_string(r.setUpResult) + " equations, JacPattern registered " +
                      std::to_string(r.patternResult));
    // A conditional block's second branch registers the first branch's indices again.
    int registered = 0;
    // With 3 equations outside the block and 2 in each branch, 7 are registered but 5 are counted,
    // which is what patternResult must equal.
    for (const KZ_EquationType* eq : model.RegisteredEquations()) registered += eq->branch != 2;
    if (registered != r.patternResult)
        out.push_back("JacPattern returned the equation counter " + std::to_string(r.patternResult) + " after registering " +
                      std::to_string(registered) + " equations");
    CompareWalks(model, out);
    CheckProcedureNonZeros(model, out);
    CheckStreams(model, out);
    CheckConditional(model, out);
    if (r.patternEntries != r.registeredNonZeros)
        out.push_back("JacPattern wrote " + std::to_string(r.patternEntries) + " pattern entries, SetUpEquations registered " +
                      std::to_string(r.registeredNonZeros) + " non-zeros");
    for (const std::string& e : model.ExpressionErrors()) out.push_back("expression error: " + e);
    return out;
}

std::vector<std::string> CheckReport(const DriveReport& report) {
    std::vector<std::string> out;
    // An unsettled drive adds its own line, and the models are still checked after it.
    if (!report.settled)
        out.push_back("<top>: " + NotSettled(report));
    for (const ModelRecord& r : report.models)
        for (const std::string& d : CheckModel(r)) out.push_back((r.path.empty() ? "<top>" : r.path) + ": " + d);
    return out;
}

LeftOut LeftOutReport(const DriveReport& report) {
    LeftOut out;
    for (const ModelRecord& r : report.models) {
        for (const std::string& line : LeftOutLines(*r.model))
            out.lines.push_back((r.path.empty() ? "<top>" : r.path) + ": " + line);
        // The pointer may be null, which adds nothing to the total; the same holds for the dropped
        // operands below.
        if (const auto* skips = r.model->SkippedInstances()) out.skipped += skips->size();
        if (const auto* dropped = r.model->DroppedOperands()) out.dropped += dropped->size();
    }
    return out;
}

std::vector<std::string> IdentityReport(const DriveReport& report) {
    std::vector<std::string> lines;
    for (const ModelRecord& r : report.models)
        for (const std::string& line : IdentityLines(*r.model))
            lines.push_back((r.path.empty() ? "<top>" : r.path) + ": " + line);
    return lines;
}

// Works on the growth between the two counts, so blocks already outstanding at `before` don't
// matter: from 10 made and 4 freed to 25 and 19, both grow by 15 and the result is empty. `before`
// must be the earlier count, since the unsigned subtraction would otherwise wrap round.
std::string AllocationBalance(const host::AllocStats& before, const host::AllocStats& after) {
    const std::uint64_t made = after.allocations - before.allocations;
    const std::uint64_t freed = after.frees - before.frees;
    if (made == freed) return {};
    return "host allocations unbalanced after the model was released: " + std::to_string(made) + " MyAllocate, " +
           std::to_string(freed) + " MyFree";
}

}  // namespace driver
