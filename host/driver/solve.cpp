/*
 * Solves the driven model's equations for its free variables at steady state with a damped Newton
 * method. Solve picks a branch for each conditional block, has NewtonSystem number the unknowns
 * and equations under that choice, and hands a square system to Newton; it then picks the branches
 * again at the solution and repeats until they stay the same. The unknowns live in the model's own
 * variables: Set writes a point into them and Residuals and Jacobian evaluate there, so a point
 * must be set before it is evaluated. Errors travel as text, empty meaning success.
 */
#include "host/driver/solve.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "host/driver/expression.h"
#include "host/driver/linear.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/procedure.h"

namespace driver {
namespace {

// Step halvings before a step counts as not reducing the residuals.
constexpr int kMostHalvings = 30;

// The branch of each model's conditional block: 1 (condition holds) or 2.
using Branches = std::map<const KZ_ModelType*, int>;

// The solve is a steady state: a time derivative is no unknown, it stays 0.
bool IsFree(const KZ_VarParam& v) {
    // Members and equation operands are both picked by this one test, so a variable that fails it,
    // such as a fixed one, enters an equation as a plain number and gets no column.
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

// A bound as the host answers it; one that is not a number bounds nothing.
double Bound(const KZ_VarParam& v, KZ_Attr which) {
    const bool upper = which == KZ_Attr::UPPER;
    const double b = upper ? v.KZ_UPPERValue() : v.KZ_LOWERValue();
    // A NaN upper bound becomes plus infinity and a NaN lower bound minus infinity, so the
    // comparisons in Clamped and HeldAtBounds need no special case.
    return std::isnan(b) ? (upper ? HUGE_VAL : -HUGE_VAL) : b;
}

std::string Where(const ModelRecord& r) { return r.path.empty() ? std::string("<top>") : r.path; }

std::string Label(const ModelRecord& r, const KZ_EquationType& eq) {
    return "'" + EquationName(eq) + "'" + (r.path.empty() ? "" : " of " + r.path);
}

// Free member variables of the model objects, declaration order, array
// elements in element order.
std::vector<KZ_VarParam*> FreeMembers(const DriveReport& report) {
    // Repeats are not removed here; CollectUnknowns passes over a variable that already has a
    // column.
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

// Evaluates each condition with the variables as they stand, so a call before a solve and one
// after it can differ. A model whose equations all have branch 0 gets no entry in the map.
bool ChooseBranches(const DriveReport& report, Branches& out, std::string& error) {
    out.clear();
    for (const ModelRecord& r : report.models) {
        const auto& eqs = r.model->RegisteredEquations();
        if (std::none_of(eqs.begin(), eqs.end(), [](const KZ_EquationType* e) { return e->branch != 0; })) continue;
        const auto* ex = dynamic_cast<const KZ_ModelTypeEx*>(r.model);
        // A model without the expression interface is given a decode error, so it is reported
        // through the same path as a malformed condition.
        const Decoded condition = ex ? Decode(ex->Condition()) : Decoded{{}, "the model has no expression interface"};
        Evaluation value;
        if (condition.ok()) value = Evaluate(condition.root, NumericValue);
        const std::string& why = condition.ok() ? value.error : condition.error;
        if (!why.empty()) {
            error = "the condition of the conditional block of " + Where(r) + " cannot be evaluated: " + why;
            return false;
        }
        // Any nonzero value counts as true: 1.0 picks branch 1 and 0.0 picks branch 2.
        out[r.model] = value.value != 0.0 ? 1 : 2;
    }
    return true;
}

struct Unknown {
    KZ_VarParam* var;
    double lower, upper;
};

// The gradient is taken over the row's own unknowns, not over the whole system: an equation with 3
// of 200 unknowns uses local columns 0 to 2, and `columns` maps them back to the system's
// numbering.
struct ExplicitRow {
    std::size_t row;
    ExprNode tree;
    std::unordered_map<const KZ_VarParam*, int> local;  // unknown operand -> local column
    std::vector<std::size_t> columns;                    // local column -> unknown
};

// One procedure call: its wrapper writes `outputs` residuals and as many
// Jacobian rows of `rowLength` entries.
struct ProcedureBlock {
    // The key of the block: all equations of one call share it, so the procedure runs once per
    // evaluation and not once per equation.
    KZ_ProcedureType* proc;
    std::string label;
    std::size_t outputs, rowLength;
    // An output value whose equation was not taken keeps row -1; the call still computes it and
    // the result is dropped.
    std::vector<long> rows;                  // per output value: the system's row, or -1
    std::vector<std::vector<long>> columns;  // per output value, per entry: the unknown, or -1
};

// An equation chosen for the system, with the model object it came from for its label. Both
// pointers are borrowed, the record from the report.
struct Taken {
    const ModelRecord* record;
    const KZ_EquationType* eq;
};

// The equations and unknowns under one choice of branches. Build fills the tables of a fresh
// object, and the other public methods only read them. Set is const because the object itself
// stays the same, yet it writes to the model's variables through the stored pointers.
class NewtonSystem {
public:
    // Empty on success, else why the system cannot be set up.
    std::string Build(const DriveReport& report, const Branches& branches);

    std::size_t Unknowns() const { return m_unknowns.size(); }
    std::size_t Equations() const { return m_labels.size(); }
    const std::string& RowLabel(std::size_t row) const { return m_labels[row]; }
    std::string UnknownName(std::size_t i) const { return m_unknowns[i].var->FullName(); }
    const std::vector<std::string>& Unused() const { return m_unused; }
    KZ_VarParam* UnknownVar(std::size_t i) const { return m_unknowns[i].var; }

    std::vector<double> Values() const;
    std::vector<double> Clamped(std::vector<double> x) const;
    // "; held at a bound: X (upper 10.0), ..." for the unknowns at a bound
    // that the step dx pushes further out; empty when there are none.
    std::string HeldAtBounds(const std::vector<double>& x, const std::vector<double>& dx) const;
    void Set(const std::vector<double>& x) const;

    bool Residuals(std::vector<double>& r, std::string& error) const;
    bool Jacobian(DenseMatrix& j, std::string& error) const;

private:
    std::string CollectUnknowns(const DriveReport& report, const std::vector<Taken>& taken);
    std::string AddExplicit(const Taken& t);
    std::string AddProcedure(const Taken& t);
    long Column(const KZ_VarParam* var) const;
    bool FiniteRows(const DenseMatrix& j, std::string& error) const;

    std::vector<Unknown> m_unknowns;
    // The reverse of m_unknowns: the index of each variable in it. The two must grow together.
    std::unordered_map<const KZ_VarParam*, std::size_t> m_column;
    std::vector<std::string> m_unused;
    // One label per equation. Its size is the next free row number, so adding an equation must
    // push exactly one label.
    std::vector<std::string> m_labels;
    std::vector<ExplicitRow> m_explicit;
    std::vector<ProcedureBlock> m_blocks;
};

std::string NewtonSystem::Build(const DriveReport& report, const Branches& branches) {
    std::vector<Taken> taken;
    for (const ModelRecord& r : report.models)
        for (const KZ_EquationType* eq : r.model->RegisteredEquations()) {
            const auto b = branches.find(r.model);
            // Branch 0 marks an equation outside the conditional block, which is always taken.
            // With branch 1 chosen for a model, its equations marked 2 are left out.
            if (eq->branch == 0 || (b != branches.end() && b->second == eq->branch)) taken.push_back({&r, eq});
        }
    // The columns must be numbered before any equation is added, because AddExplicit and
    // AddProcedure look up each operand's column.
    if (std::string e = CollectUnknowns(report, taken); !e.empty()) return e;
    for (const Taken& t : taken) {
        const std::string e = t.eq->IsProcedureEquation() ? AddProcedure(t) : AddExplicit(t);
        if (!e.empty()) return e;
    }
    return {};
}

std::string NewtonSystem::CollectUnknowns(const DriveReport& report, const std::vector<Taken>& taken) {
    std::unordered_set<const KZ_VarParam*> occurring;
    std::vector<const KZ_VarParam*> others;  // free operands that are no member, in order of appearance
    // At this stage `others` gathers members too, each variable once; the last loop drops them
    // because they have a column by then.
    for (const Taken& t : taken)
        for (const KZ_Token& token : t.eq->tokens)
            if (token.kind == KZ_Token::Kind::Variable && token.var && IsFree(*token.var) &&
                occurring.insert(token.var).second)
                others.push_back(token.var);
    auto add = [&](KZ_VarParam* v) {
        m_column[v] = m_unknowns.size();
        m_unknowns.push_back({v, Bound(*v, KZ_Attr::LOWER), Bound(*v, KZ_Attr::UPPER)});
    };
    for (KZ_VarParam* v : FreeMembers(report)) {
        if (m_column.count(v)) continue;
        // A free member that no taken equation names would give an all-zero Jacobian column, so it
        // is listed as unused and does not count as an unknown.
        if (occurring.count(v)) add(v);
        else m_unused.push_back(v->FullName());
    }
    // The host owns every variable an equation names; the solver writes them
    // as it writes its members.
    for (const KZ_VarParam* v : others)
        if (!m_column.count(v)) add(const_cast<KZ_VarParam*>(v));
    return {};
}

long NewtonSystem::Column(const KZ_VarParam* var) const {
    const auto it = m_column.find(var);
    return it == m_column.end() ? -1 : static_cast<long>(it->second);
}

std::string NewtonSystem::AddExplicit(const Taken& t) {
    Decoded d = Decode(t.eq->tokens);
    if (!d.ok()) return "equation " + Label(*t.record, *t.eq) + " is malformed: " + d.error;
    // The number of labels so far is this equation's row; it holds because the label is pushed
    // before the method returns.
    ExplicitRow row{m_labels.size(), std::move(d.root), {}, {}};
    for (const KZ_Token& token : t.eq->tokens) {
        const long c = token.kind == KZ_Token::Kind::Variable ? Column(token.var) : -1;
        // Operands without a column are skipped, and a repeated one keeps its first local column:
        // in x*x - y, with both unknown, x gets 0 and y gets 1.
        if (c < 0 || row.local.count(token.var)) continue;
        row.local[token.var] = static_cast<int>(row.columns.size());
        row.columns.push_back(static_cast<std::size_t>(c));
    }
    m_explicit.push_back(std::move(row));
    m_labels.push_back(Label(*t.record, *t.eq));
    return {};
}

std::string NewtonSystem::AddProcedure(const Taken& t) {
    const auto* eq = dynamic_cast<const KZ_ProcedureEquationType*>(t.eq);
    const std::string label = Label(*t.record, *t.eq);
    if (!eq || !eq->procedure) return "procedure equation " + label + " has no procedure";
    // The first equation of a call creates its block and the later ones find it by the procedure's
    // address.
    auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                              [&](const ProcedureBlock& b) { return b.proc == eq->procedure; });
    if (block == m_blocks.end()) {
        const KZ_ProcedureType& p = *eq->procedure;
        const std::size_t outputs = static_cast<std::size_t>(std::max(p.m_outputCount, 0));
        // A Jacobian row has one entry more than the active inputs: 3 inputs give rows of 4, which
        // the equation's operand count must match below.
        const std::size_t length = static_cast<std::size_t>(std::max(p.m_activeInputs, 0)) + 1;
        m_blocks.push_back({eq->procedure, "'" + eq->name + "'" + (t.record->path.empty() ? "" : " of " + t.record->path),
                            outputs, length, std::vector<long>(outputs, -1), std::vector<std::vector<long>>(outputs)});
        block = m_blocks.end() - 1;
    }
    // Output values are numbered from 1, so a call with 2 outputs accepts 1 and 2, stored at
    // indexes 0 and 1.
    if (eq->number < 1 || static_cast<std::size_t>(eq->number) > block->outputs)
        return "procedure equation " + label + " is output value " + std::to_string(eq->number) + " of a call with " +
               std::to_string(block->outputs);
    // Entries are matched to operands by position alone, so with a different length derivatives
    // would land in the wrong columns.
    if (eq->tokens.size() != block->rowLength)
        return "procedure equation " + label + " has " + std::to_string(eq->tokens.size()) +
               " operands, but its call's Jacobian rows have " + std::to_string(block->rowLength) + " entries";
    const auto k = static_cast<std::size_t>(eq->number - 1);
    block->rows[k] = static_cast<long>(m_labels.size());
    for (const KZ_Token& token : eq->tokens) block->columns[k].push_back(Column(token.var));
    m_labels.push_back(label);
    return {};
}

std::vector<double> NewtonSystem::Values() const {
    std::vector<double> x;
    for (const Unknown& u : m_unknowns) x.push_back(u.var->Real());
    return x;
}

std::vector<double> NewtonSystem::Clamped(std::vector<double> x) const {
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A bound pair the wrong way round leaves the value where it is.
        if (m_unknowns[i].lower <= m_unknowns[i].upper) x[i] = std::clamp(x[i], m_unknowns[i].lower, m_unknowns[i].upper);
    }
    return x;
}

std::string NewtonSystem::HeldAtBounds(const std::vector<double>& x, const std::vector<double>& dx) const {
    std::string held;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const Unknown& u = m_unknowns[i];
        // Clamped leaves such an unknown exactly on its bound. With X at its upper bound 10.0, a
        // step of 0.5 is reported and a step of -0.5 is not, since it leads back inside.
        const bool upper = x[i] >= u.upper && dx[i] > 0.0, lower = x[i] <= u.lower && dx[i] < 0.0;
        if (!upper && !lower) continue;
        held += (held.empty() ? "; held at a bound: " : ", ") + UnknownName(i) + (upper ? " (upper " : " (lower ") +
                FormatReal(upper ? u.upper : u.lower) + ")";
    }
    return held;
}

void NewtonSystem::Set(const std::vector<double>& x) const {
    for (std::size_t i = 0; i < x.size(); ++i) m_unknowns[i].var->SetCurrentValue(x[i]);
}

bool NewtonSystem::Residuals(std::vector<double>& r, std::string& error) const {
    r.assign(Equations(), 0.0);
    for (const ExplicitRow& row : m_explicit) {
        const Evaluation e = Evaluate(row.tree, NumericValue);
        if (!e.ok()) {
            error = "equation " + m_labels[row.row] + ": " + e.error;
            return false;
        }
        r[row.row] = e.value;
    }
    for (const ProcedureBlock& b : m_blocks) {
        // The extra slot keeps data() pointing at real storage when the call has no outputs.
        std::vector<double> values(b.outputs + 1, 0.0);
        std::int32_t position = 0;
        const std::int32_t status = b.proc->Residuals(values.data(), &position);
        // The position starts at 0 and must end at the number of outputs; any other count means
        // the values are not laid out as the rows expect.
        if (status < 0 || static_cast<std::size_t>(position) != b.outputs) {
            error = "procedure call " + b.label + ": Residuals answered status " + std::to_string(status) +
                    " and moved the running position by " + std::to_string(position) + " of " +
                    std::to_string(b.outputs);
            return false;
        }
        for (std::size_t k = 0; k < b.outputs; ++k)
            if (b.rows[k] >= 0) r[static_cast<std::size_t>(b.rows[k])] = values[k];
    }
    return true;
}

bool NewtonSystem::Jacobian(DenseMatrix& j, std::string& error) const {
    // The entries below are added to what is there, so the matrix has to start at zero.
    j.Clear();
    for (const ExplicitRow& row : m_explicit) {
        // Translates an operand to its local column, with -1 for one that is no unknown of this
        // row.
        const auto column = [&](const KZ_VarParam& v) {
            const auto it = row.local.find(&v);
            return it == row.local.end() ? -1 : it->second;
        };
        const Differentiated d = Differentiate(row.tree, NumericValue, column, row.columns.size());
        if (!d.ok()) {
            error = "equation " + m_labels[row.row] + ": " + d.error;
            return false;
        }
        for (std::size_t i = 0; i < row.columns.size(); ++i) j.at(row.row, row.columns[i]) += d.gradient[i];
    }
    for (const ProcedureBlock& b : m_blocks) {
        const std::size_t size = b.outputs * b.rowLength;
        std::vector<double> entries(size + 1, 0.0);
        std::int32_t position = 0;
        const std::int32_t status = b.proc->Jacobian(entries.data(), &position);
        if (status < 0 || static_cast<std::size_t>(position) != size) {
            error = "procedure call " + b.label + ": Jacobian answered status " + std::to_string(status) +
                    " and moved the running position by " + std::to_string(position) + " of " + std::to_string(size);
            return false;
        }
        // The entries lie row after row: with rows of 4, entry 2 of output index 1 is entries[6].
        // Adding rather than assigning sums the derivatives of an unknown that fills two operand
        // places.
        for (std::size_t k = 0; k < b.outputs; ++k)
            for (std::size_t e = 0; b.rows[k] >= 0 && e < b.rowLength; ++e)
                if (b.columns[k][e] >= 0)
                    j.at(static_cast<std::size_t>(b.rows[k]), static_cast<std::size_t>(b.columns[k][e])) +=
                        entries[k * b.rowLength + e];
    }
    return FiniteRows(j, error);
}

// Stops a non-finite derivative before the linear solve, where scaling would turn an infinity into
// NaN and the message could no longer name the equation and unknown. Both loops run to j.size(),
// which relies on the system being square; Solve checks that first.
bool NewtonSystem::FiniteRows(const DenseMatrix& j, std::string& error) const {
    for (std::size_t r = 0; r < j.size(); ++r)
        for (std::size_t c = 0; c < j.size(); ++c)
            if (!std::isfinite(j.at(r, c))) {
                error = "the derivative of equation " + m_labels[r] + " with respect to " + UnknownName(c) + " is " +
                        FormatReal(j.at(r, c));
                return false;
            }
    return true;
}

// For residuals 0.5, -3 and 2 the answer is 3 with `at` 1; an empty list gives 0. A NaN answer
// fails the tolerance test in Run, so it never passes as converged.
double LargestAbs(const std::vector<double>& r, std::size_t& at) {
    double largest = 0.0;
    at = 0;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (!(std::fabs(r[i]) <= largest)) {  // a NaN is the largest of all
            largest = std::fabs(r[i]);
            at = i;
            if (std::isnan(largest)) break;
        }
    return largest;
}

// Judges whether a trial step is an improvement over all equations together; convergence itself is
// judged by LargestAbs.
double Norm2(const std::vector<double>& r) {
    double sum = 0.0;
    for (double v : r) sum += v * v;
    return std::sqrt(sum);
}

// Newton iterations from the unknowns' current values.
class Newton {
public:
    // Keeps references to all three arguments, so they must outlive the object.
    Newton(const NewtonSystem& system, const SolveOptions& options, SolveResult& result)
        : m_system(system), m_options(options), m_result(result) {}

    // Empty when the residuals meet the tolerance.
    std::string Run() {
        // The starting values are pulled inside their bounds and written back, since the residuals
        // are evaluated from the variables and not from m_x.
        m_x = m_system.Clamped(m_system.Values());
        m_system.Set(m_x);
        std::string error;
        if (!m_system.Residuals(m_r, error)) return "cannot evaluate the starting point: " + error;
        for (int iteration = 0;; ++iteration) {
            m_result.iterations = iteration;
            m_result.residualNorm = LargestAbs(m_r, m_worst);
            // The tolerance is tested before the limit, so a starting point that already fits
            // succeeds with 0 iterations even when the limit is 0.
            if (m_result.residualNorm <= m_options.tolerance) return {};
            if (iteration >= m_options.maxIterations) return NotConverged("the iteration limit");
            if (std::string why = Step(); !why.empty()) return why;
            // Called for accepted steps only, counted from 1.
            if (m_options.onStep) m_options.onStep(iteration + 1, m_x);
        }
    }

private:
    std::string NotConverged(const std::string& reason) const {
        return "did not converge after " + std::to_string(m_result.iterations) + " iteration(s) (" + reason +
               "): largest residual " + FormatReal(m_result.residualNorm) + " at equation " +
               m_system.RowLabel(m_worst);
    }

    // One damped Newton step; empty when a step was taken.
    std::string Step() {
        const std::size_t n = m_system.Unknowns();
        DenseMatrix j(n);
        std::string error;
        if (!m_system.Jacobian(j, error)) return NotConverged("Jacobian: " + error);
        // Newton's step solves J dx = -r, so dx starts as the negated residuals and SolveDense
        // overwrites it with the step.
        std::vector<double> dx(m_r);
        for (double& v : dx) v = -v;
        std::size_t row = n, column = n;
        // On failure SolveDense sets only one of the two indexes and leaves the other at n, so row
        // < n tells an all-zero equation from a column without a pivot.
        if (!SolveDense(j, dx, row, column))
            return NotConverged(row < n ? "singular Jacobian: every derivative of equation " +
                                              m_system.RowLabel(row) + " is 0"
                                        : "singular Jacobian: no pivot for unknown " + m_system.UnknownName(column));
        const double before = Norm2(m_r);
        std::string failure;
        double alpha = 1.0;
        // Tries the full step first, then 1/2, 1/4 and so on down to 2^-30, and takes the first
        // one that lowers the residual norm.
        for (int halving = 0; halving <= kMostHalvings; ++halving, alpha /= 2.0) {
            std::vector<double> trial(m_x);
            for (std::size_t i = 0; i < n; ++i) trial[i] += alpha * dx[i];
            // Clamping comes after scaling, so unknowns at a bound stay there while the others
            // still move.
            trial = m_system.Clamped(std::move(trial));
            m_system.Set(trial);
            std::vector<double> r;
            // A point where the equations cannot be evaluated is not fatal, because a shorter step
            // may stay where they can; the last such error is kept for the final message.
            if (!m_system.Residuals(r, error)) {
                failure = "; last trial point: " + error;
                continue;
            }
            // The strict comparison refuses a step without progress and also one whose norm is
            // NaN.
            if (Norm2(r) < before) {
                m_x = std::move(trial);
                m_r = std::move(r);
                return {};
            }
        }
        // The variables still hold the last trial, so they are put back to the last accepted point
        // before the failure is reported.
        m_system.Set(m_x);
        return NotConverged("no damped Newton step reduces the residuals" + m_system.HeldAtBounds(m_x, dx) + failure);
    }

    const NewtonSystem& m_system;
    const SolveOptions& m_options;
    SolveResult& m_result;
    // m_r holds the residuals at m_x: an accepted step replaces both together.
    std::vector<double> m_x, m_r;
    std::size_t m_worst = 0;
};

// Expects unequal counts: 12 unknowns and 10 equations ask for 2 more variables to be fixed, while
// 10 and 12 report 2 fixed too many.
std::string NotSquare(std::size_t unknowns, std::size_t equations) {
    const std::string counts = "the system is not square: " + std::to_string(unknowns) + " unknown(s), " +
                               std::to_string(equations) + " equation(s)";
    if (unknowns > equations)
        return counts + " (fix " + std::to_string(unknowns - equations) + " more variable(s) with --fix)";
    return counts + " (" + std::to_string(equations - unknowns) + " variable(s) fixed too many)";
}

// Solve calls this before the Newton run, so that a system that fails to build or is not square
// still reports its counts, and again after it to replace the values, also when the run fails.
void Record(const NewtonSystem& system, SolveResult& result) {
    result.unknowns = system.Unknowns();
    result.equations = system.Equations();
    result.unused = system.Unused();
    result.values.clear();
    for (std::size_t i = 0; i < system.Unknowns(); ++i)
        result.values.push_back({system.UnknownVar(i), system.UnknownName(i), system.UnknownVar(i)->Real()});
}

}  // namespace

SolveResult Solve(const DriveReport& report, const SolveOptions& options) {
    SolveResult result;
    std::vector<Branches> tried;
    Branches branches;
    if (!ChooseBranches(report, branches, result.error)) return result;
    // Each round solves under fixed branches and starts from the values the previous round left in
    // the variables. The loop ends because each further round needs a choice not tried before, and
    // the choices are finite in number.
    for (;;) {
        tried.push_back(branches);
        NewtonSystem system;
        result.error = system.Build(report, branches);
        Record(system, result);
        if (!result.ok()) return result;
        if (system.Unknowns() != system.Equations()) {
            result.error = NotSquare(system.Unknowns(), system.Equations());
            return result;
        }
        result.error = Newton(system, options, result).Run();
        Record(system, result);
        // Overwrites `branches` with the choice that holds at the solution just found.
        if (!result.ok() || !ChooseBranches(report, branches, result.error)) return result;
        // The conditions at the solution pick the same branches it was solved under, so the two
        // agree and the result stands.
        if (branches == tried.back()) return result;
        // A choice from an earlier round has come back, such as branch 1, then 2, then 1 again;
        // going on could repeat without end.
        if (std::find(tried.begin(), tried.end(), branches) != tried.end()) {
            result.error = "the conditional blocks' branches change back and forth: each solution picks another branch";
            return result;
        }
    }
}

}  // namespace driver
