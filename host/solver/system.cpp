#include "host/solver/system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "host/drive/walks.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/procedure.h"

namespace solver {
namespace {

using driver::ModelRecord;

// A bound as the host answers it; one that is not a number bounds nothing.
double Bound(const KZ_VarParam& v, KZ_Attr which) {
    const bool upper = which == KZ_Attr::UPPER;
    const double b = upper ? v.KZ_UPPERValue() : v.KZ_LOWERValue();
    return std::isnan(b) ? (upper ? HUGE_VAL : -HUGE_VAL) : b;
}

std::string Label(const ModelRecord& r, const KZ_EquationType& eq) {
    return "'" + driver::EquationName(eq) + "'" + (r.path.empty() ? "" : " of " + r.path);
}

// Free member variables of the model objects, declaration order, array
// elements in element order.
std::vector<KZ_VarParam*> FreeMembers(const driver::DriveReport& report) {
    std::vector<KZ_VarParam*> out;
    auto add = [&](KZ_Containable* c) {
        if (auto* v = dynamic_cast<KZ_VarParam*>(c); v && IsFree(*v)) out.push_back(v);
    };
    for (const ModelRecord& r : report.models)
        for (KZ_Containable* m : r.model->Members()) {
            add(m);
            if (auto* array = dynamic_cast<KZ_Matrix*>(m))
                for (const KZ_Matrix::Element& e : array->Elements()) add(e.object);
        }
    return out;
}

}  // namespace

// The solve is a steady state: a time derivative is no unknown, it stays 0.
bool IsFree(const KZ_VarParam& v) {
    const auto* variable = dynamic_cast<const KZ_Variable*>(&v);
    return variable && !variable->IsTimeDerivative() && v.IsSolverVariable() &&
           v.attr(KZ_Attr::SPEC).Spec() != KZ_SPEC_FIXED;
}

// Numbers only: a text or set operand has no value to compute with.
std::optional<double> NumericValue(const KZ_VarParam& v) {
    switch (v.fv().kind()) {
    case TWValue::Kind::Real:
    case TWValue::Kind::Integer:
    case TWValue::Kind::Logical: return v.Real();
    default: return std::nullopt;
    }
}

std::string NewtonSystem::Build(const driver::DriveReport& report, const Branches& branches) {
    std::vector<Taken> taken;
    for (const ModelRecord& r : report.models)
        for (const KZ_EquationType* eq : r.model->RegisteredEquations()) {
            const auto b = branches.find(r.model);
            // An identity holds nothing: no row of the system.
            if (driver::IsIdentity(*eq)) continue;
            if (eq->branch == 0 || (b != branches.end() && b->second == eq->branch)) taken.push_back({&r, eq});
        }
    CollectUnknowns(report, taken);
    for (const Taken& t : taken) {
        const std::string e = t.eq->IsProcedureEquation() ? AddProcedure(t) : AddExplicit(t);
        if (!e.empty()) return e;
    }
    OrderBlocks();
    Compress();
    m_reportColumn.assign(Equations(), -1);
    m_reportRow.assign(Unknowns(), -1);
    return {};
}

// A call whose outputs another call reads comes before that one, so that a
// residual pass hands each reader the answer of its own point; otherwise,
// and within a cycle, the calls keep the order taken.
void NewtonSystem::OrderBlocks() {
    const std::size_t n = m_blocks.size();
    std::unordered_map<const KZ_VarParam*, std::size_t> writer;
    for (std::size_t i = 0; i < n; ++i)
        for (const KZ_VarParam* v : m_blocks[i].writes) writer.emplace(v, i);
    std::vector<std::vector<std::size_t>> readers(n);
    std::vector<std::size_t> waiting(n, 0);  // per call: the writers it reads, not yet placed
    for (std::size_t i = 0; i < n; ++i) {
        std::set<std::size_t> writers;
        for (const KZ_VarParam* v : m_blocks[i].reads)
            if (const auto w = writer.find(v); w != writer.end() && w->second != i) writers.insert(w->second);
        for (std::size_t w : writers) readers[w].push_back(i);
        waiting[i] = writers.size();
    }
    std::set<std::size_t> ready, left;
    for (std::size_t i = 0; i < n; ++i) (waiting[i] == 0 ? ready : left).insert(i);
    std::vector<ProcedureBlock> ordered;
    while (ordered.size() < n) {
        if (ready.empty()) ready.insert(left.extract(left.begin()));  // a cycle: the first one taken
        const std::size_t i = *ready.begin();
        ready.erase(ready.begin());
        ordered.push_back(std::move(m_blocks[i]));
        for (std::size_t r : readers[i])
            if (left.count(r) && --waiting[r] == 0) ready.insert(left.extract(r));
    }
    m_blocks = std::move(ordered);
    m_blockOf.clear();
    for (std::size_t i = 0; i < n; ++i) m_blockOf.emplace(m_blocks[i].proc, i);
}

void NewtonSystem::CollectUnknowns(const driver::DriveReport& report, const std::vector<Taken>& taken) {
    std::unordered_set<const KZ_VarParam*> occurring;
    std::vector<const KZ_VarParam*> others;  // free operands that are no member, in order of appearance
    std::unordered_set<const KZ_VarParam*> fixed;
    for (const Taken& t : taken)
        for (const KZ_Token& token : t.eq->tokens) {
            if (token.kind != KZ_Token::Kind::Variable || !token.var) continue;
            if (IsFree(*token.var)) {
                if (occurring.insert(token.var).second) others.push_back(token.var);
            } else if (dynamic_cast<const KZ_Variable*>(token.var) && fixed.insert(token.var).second) {
                m_fixed.push_back(token.var);
            }
        }
    auto add = [&](KZ_VarParam* v) {
        m_column[v] = m_unknowns.size();
        m_unknowns.push_back({v, Bound(*v, KZ_Attr::LOWER), Bound(*v, KZ_Attr::UPPER)});
    };
    for (KZ_VarParam* v : FreeMembers(report)) {
        if (m_column.count(v)) continue;
        if (occurring.count(v)) add(v);
        else m_unused.push_back(v->FullName());
    }
    // The host owns every variable an equation names; the solver writes them
    // as it writes its members.
    for (const KZ_VarParam* v : others)
        if (!m_column.count(v)) add(const_cast<KZ_VarParam*>(v));
}

long NewtonSystem::Column(const KZ_VarParam* var) const {
    const auto it = m_column.find(var);
    return it == m_column.end() ? -1 : static_cast<long>(it->second);
}

std::string NewtonSystem::AddExplicit(const Taken& t) {
    driver::Decoded d = driver::Decode(t.eq->tokens);
    if (!d.ok()) return "equation " + Label(*t.record, *t.eq) + " is malformed: " + d.error;
    ExplicitRow row{m_labels.size(), std::move(d.root), {}, {}, {}};
    for (const KZ_Token& token : t.eq->tokens) {
        const long c = token.kind == KZ_Token::Kind::Variable ? Column(token.var) : -1;
        if (c < 0 || row.local.count(token.var)) continue;
        row.local[token.var] = static_cast<int>(row.columns.size());
        row.columns.push_back(static_cast<std::size_t>(c));
    }
    m_pattern.rows.emplace_back(row.columns);
    m_explicit.push_back(std::move(row));
    AddRow(t, Label(*t.record, *t.eq), false);
    return {};
}

void NewtonSystem::AddRow(const Taken& t, std::string label, bool procedure) {
    m_labels.push_back(std::move(label));
    m_sites.push_back({t.record->path, driver::EquationName(*t.eq)});
    m_rowEquation.push_back(t.eq);
    m_procedureRow.push_back(procedure ? 1 : 0);
}

namespace {

using VarSet = std::unordered_set<const KZ_VarParam*>;

// The unknowns `node` holds (`unknown` tells them); into `nonAffine` those it
// is not affine in (under a function other than +, -, negation, a product of
// two factors that both hold it, or a divisor) and into `scaled` those it
// multiplies or divides by a term holding another unknown.
template <class Unknown>
VarSet Held(const driver::ExprNode& node, VarSet& nonAffine, VarSet& scaled, const Unknown& unknown) {
    using Kind = driver::ExprNode::Kind;
    if (node.kind == Kind::Variable) return node.var && unknown(node.var) ? VarSet{node.var} : VarSet{};
    std::vector<VarSet> held;
    for (const driver::ExprNode& c : node.children) held.push_back(Held(c, nonAffine, scaled, unknown));
    VarSet all;
    for (const VarSet& h : held) all.insert(h.begin(), h.end());
    const bool binary = node.kind == Kind::Binary && held.size() == 2;
    if (node.kind == Kind::Sum || (node.kind == Kind::Unary && node.op == EOp_Negate) ||
        (binary && (node.op == EOp_Plus || node.op == EOp_Minus)))
        return all;
    if (binary && (node.op == EOp_Times || node.op == EOp_Divide)) {
        for (std::size_t side = 0; side < 2; ++side)
            for (const KZ_VarParam* v : held[side]) {
                const VarSet& other = held[1 - side];
                if (other.count(v) || (side == 1 && node.op == EOp_Divide)) nonAffine.insert(v);
                else if (!other.empty()) scaled.insert(v);
            }
        return all;
    }
    nonAffine.insert(all.begin(), all.end());
    return all;
}

}  // namespace

std::vector<bool> NewtonSystem::ScaledEntries() const {
    std::vector<VarSet> nonAffine(Equations()), scaled(Equations());
    const auto unknown = [this](const KZ_VarParam* v) { return Column(v) >= 0; };
    for (const ExplicitRow& row : m_explicit) Held(row.tree, nonAffine[row.row], scaled[row.row], unknown);
    std::vector<bool> scaledEntry(m_entries.rowIndex.size(), false);
    for (std::size_t e = 0; e < scaledEntry.size(); ++e) {
        const auto r = static_cast<std::size_t>(m_entries.rowIndex[e]);
        const KZ_VarParam* v = m_unknowns[m_entryColumn[e]].var;
        scaledEntry[e] = !m_procedureRow[r] && !nonAffine[r].count(v) && scaled[r].count(v);
    }
    return scaledEntry;
}

// The explicit rows are numbered as they were added, in ascending order.
const NewtonSystem::ExplicitRow* NewtonSystem::ExplicitAt(std::size_t row) const {
    const auto it = std::lower_bound(m_explicit.begin(), m_explicit.end(), row,
                                     [](const ExplicitRow& e, std::size_t r) { return e.row < r; });
    return it == m_explicit.end() || it->row != row ? nullptr : &*it;
}

bool NewtonSystem::AffineIn(std::size_t row, std::size_t column) const {
    const ExplicitRow* explicitRow = ExplicitAt(row);
    if (!explicitRow) return false;
    VarSet nonAffine, scaled;
    const VarSet held =
        Held(explicitRow->tree, nonAffine, scaled, [this](const KZ_VarParam* v) { return Column(v) >= 0; });
    const KZ_VarParam* v = m_unknowns[column].var;
    return held.count(v) && !nonAffine.count(v);
}

std::vector<const KZ_VarParam*> NewtonSystem::FixedIn(std::size_t row) const {
    std::vector<const KZ_VarParam*> fixed;
    VarSet seen;  // a row may hold every component's fixed flow, some of them twice
    for (const KZ_Token& token : m_rowEquation[row]->tokens)
        if (token.kind == KZ_Token::Kind::Variable && token.var && Column(token.var) < 0 &&
            dynamic_cast<const KZ_Variable*>(token.var) && seen.insert(token.var).second)
            fixed.push_back(token.var);
    return fixed;
}

std::string NewtonSystem::AddProcedure(const Taken& t) {
    const auto* eq = dynamic_cast<const KZ_ProcedureEquationType*>(t.eq);
    const std::string label = Label(*t.record, *t.eq);
    if (!eq || !eq->procedure) return "procedure equation " + label + " has no procedure";
    auto known = m_blockOf.find(eq->procedure);
    if (known == m_blockOf.end()) {
        const KZ_ProcedureType& p = *eq->procedure;
        const std::size_t outputs = static_cast<std::size_t>(std::max(p.m_outputCount, 0));
        const std::size_t length = static_cast<std::size_t>(std::max(p.m_activeInputs, 0)) + 1;
        m_blocks.push_back({eq->procedure, "'" + eq->name + "'" + (t.record->path.empty() ? "" : " of " + t.record->path),
                            outputs, length, std::vector<long>(outputs, -1), std::vector<std::vector<long>>(outputs),
                            {}, {}, {}});
        known = m_blockOf.emplace(eq->procedure, m_blocks.size() - 1).first;
        eq->procedure->SetUpdateController(&m_activity);
    }
    ProcedureBlock& block = m_blocks[known->second];
    if (eq->number < 1 || static_cast<std::size_t>(eq->number) > block.outputs)
        return "procedure equation " + label + " is output value " + std::to_string(eq->number) + " of a call with " +
               std::to_string(block.outputs);
    if (eq->tokens.size() != block.rowLength)
        return "procedure equation " + label + " has " + std::to_string(eq->tokens.size()) +
               " operands, but its call's Jacobian rows have " + std::to_string(block.rowLength) + " entries";
    const auto k = static_cast<std::size_t>(eq->number - 1);
    block.rows[k] = static_cast<long>(m_labels.size());
    for (std::size_t e = 0; e < eq->tokens.size(); ++e)
        if (const KZ_VarParam* v = eq->tokens[e].var) (e == 0 ? block.writes : block.reads).push_back(v);
    std::vector<std::size_t> columns;
    for (const KZ_Token& token : eq->tokens) {
        block.columns[k].push_back(Column(token.var));
        if (block.columns[k].back() >= 0) columns.push_back(static_cast<std::size_t>(block.columns[k].back()));
    }
    m_pattern.rows.push_back(std::move(columns));
    AddRow(t, label, true);
    return {};
}

// Each row's columns sorted once; the entries numbered column by column,
// rows ascending; every contribution told its entry.
void NewtonSystem::Compress() {
    m_pattern.columns = m_unknowns.size();
    for (auto& cols : m_pattern.rows) {
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    }
    m_entries.n = m_unknowns.size();
    m_entries.columnStart.assign(m_entries.n + 1, 0);
    for (const auto& cols : m_pattern.rows)
        for (std::size_t c : cols) ++m_entries.columnStart[c + 1];
    for (std::size_t c = 0; c < m_entries.n; ++c) m_entries.columnStart[c + 1] += m_entries.columnStart[c];
    std::vector<int> next(m_entries.columnStart.begin(), m_entries.columnStart.end() - 1);
    m_entries.rowIndex.assign(static_cast<std::size_t>(m_entries.columnStart.back()), 0);
    m_entryColumn.assign(m_entries.rowIndex.size(), 0);
    std::vector<std::vector<std::size_t>> rowSlots(m_pattern.rows.size());
    for (std::size_t r = 0; r < m_pattern.rows.size(); ++r)
        for (std::size_t c : m_pattern.rows[r]) {
            const auto slot = static_cast<std::size_t>(next[c]++);
            m_entries.rowIndex[slot] = static_cast<int>(r);
            m_entryColumn[slot] = c;
            rowSlots[r].push_back(slot);
        }
    const auto slotOf = [&](std::size_t row, std::size_t column) {
        const auto& cols = m_pattern.rows[row];
        return rowSlots[row][static_cast<std::size_t>(std::lower_bound(cols.begin(), cols.end(), column) - cols.begin())];
    };
    for (ExplicitRow& row : m_explicit)
        for (std::size_t c : row.columns) row.slots.push_back(slotOf(row.row, c));
    for (ProcedureBlock& b : m_blocks) {
        b.slots.assign(b.outputs, {});
        for (std::size_t k = 0; k < b.outputs; ++k)
            for (long c : b.columns[k])
                b.slots[k].push_back(b.rows[k] >= 0 && c >= 0
                                         ? static_cast<long>(slotOf(static_cast<std::size_t>(b.rows[k]),
                                                                    static_cast<std::size_t>(c)))
                                         : -1);
    }
}

bool ChooseBranches(const driver::DriveReport& report, Branches& out, std::string& error) {
    out.clear();
    for (const ModelRecord& r : report.models) {
        const auto& eqs = r.model->RegisteredEquations();
        if (std::none_of(eqs.begin(), eqs.end(), [](const KZ_EquationType* e) { return e->branch != 0; })) continue;
        const auto* ex = dynamic_cast<const KZ_ModelTypeEx*>(r.model);
        const driver::Decoded condition =
            ex ? driver::Decode(ex->Condition()) : driver::Decoded{{}, "the model has no expression interface"};
        driver::Evaluation value;
        if (condition.ok()) value = driver::Evaluate(condition.root, NumericValue);
        const std::string& why = condition.ok() ? value.error : condition.error;
        if (!why.empty()) {
            error = "the condition of the conditional block of " + (r.path.empty() ? std::string("<top>") : r.path) + " cannot be evaluated: " + why;
            return false;
        }
        out[r.model] = value.value != 0.0 ? 1 : 2;
    }
    return true;
}

std::vector<double> NewtonSystem::Values() const {
    std::vector<double> x;
    x.reserve(m_unknowns.size());
    for (const Unknown& u : m_unknowns) x.push_back(u.var->Real());
    return x;
}

void NewtonSystem::Set(const std::vector<double>& x) { Write(x); }

void NewtonSystem::Write(const std::vector<double>& x) const {
    for (std::size_t i = 0; i < x.size(); ++i) m_unknowns[i].var->SetCurrentValue(x[i]);
}

std::string NewtonSystem::CallFailure(const ProcedureBlock& b, const char* request, std::int32_t status,
                                      std::int32_t position, std::size_t expected) const {
    std::string why;
    if (status >= 0)
        return "procedure call " + b.label + ": " + request + " moved the running position by " +
               std::to_string(position) + ", not " + std::to_string(expected);
    m_configurationFailed = m_configurationFailed || host::IsConfigurationFailure(status);
    why = "procedure call " + b.label + ": " + host::DescribeFailure(*b.proc, status);
    for (const std::vector<long>& columns : b.columns)
        for (std::size_t e = 1; e < columns.size(); ++e)
            if (columns[e] >= 0) {
                const KZ_VarParam& input = *m_unknowns[static_cast<std::size_t>(columns[e])].var;
                if (!std::isfinite(input.Real()))
                    return why + "; its input " + input.FullName() + " is " + driver::FormatReal(input.Real());
            }
    return why;
}

// A procedure's row whose output no explicit row holds and no other row
// moves by here: a report.
void NewtonSystem::FindReports() {
    m_reportColumn.assign(Equations(), -1);
    m_reportRow.assign(Unknowns(), -1);
    std::vector<double> values;
    std::string error;
    if (!AllDerivatives(values, error)) return;
    for (std::size_t row = 0; row < Equations(); ++row) {
        const long c = Column(OutputOf(row));
        if (c < 0) continue;
        const auto column = static_cast<std::size_t>(c);
        bool alone = m_entries.At(values, row, column) != 0.0;
        for (auto e = static_cast<std::size_t>(m_entries.columnStart[column]);
             alone && e < static_cast<std::size_t>(m_entries.columnStart[column + 1]); ++e) {
            const auto other = static_cast<std::size_t>(m_entries.rowIndex[e]);
            alone = other == row || (IsProcedureRow(other) && values[e] == 0.0);
        }
        if (!alone) continue;
        m_reportColumn[row] = c;
        m_reportRow[column] = static_cast<long>(row);
    }
}

// Again while a pass moves a report. The first pass from where the report
// stood (1, a K-value's default) gives what its routine gives to the
// rounding of that start (1 - (1 - 5.7e-18) is 0); the next, from there,
// its own. A report may read another (the vapour's molar weight reads its
// fractions, reports where the feed is one component), and each pass
// evaluates every row at the values the pass before left: after two passes
// the molar weight of an absent vapour of pure C9 at -241 C still read its
// fractions' rounded 0 and gave 0.0 where its routine gives 135. A chain of
// reports settles in at most one pass per report beyond the first two. A
// report's row holds its output by the coefficient 1 whatever the values:
// its derivatives are taken once.
bool NewtonSystem::AnswerReports(std::vector<ReportAnswer>& answers, std::string& error) {
    std::vector<double> r, values;
    if (!AllDerivatives(values, error)) return false;
    const auto reports = static_cast<std::size_t>(std::count_if(m_reportColumn.begin(), m_reportColumn.end(),
                                                                [](long c) { return c >= 0; }));
    bool moved = true;
    for (std::size_t pass = 0; moved && pass < reports + 2; ++pass) {
        if (!AllResiduals(r, error, true)) return false;
        answers.clear();
        moved = false;
        for (std::size_t row = 0; row < Equations(); ++row) {
            if (!IsReportRow(row)) continue;
            const auto c = static_cast<std::size_t>(m_reportColumn[row]);
            const double stood = m_unknowns[c].var->Real(), gives = stood - r[row] / m_entries.At(values, row, c);
            moved = moved || gives != stood;
            m_unknowns[c].var->SetCurrentValue(gives);
            answers.push_back({c, row, gives});
        }
    }
    return true;
}

}  // namespace solver
