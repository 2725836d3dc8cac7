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

// The passes kept while a Remembering lives, each by the values it was
// made at, bit for bit: a routine may tell -0 from 0.
//
// A residual pass answers from its point alone. A derivative pass also
// reads what the latest residual pass left in the routines: a local model's
// liquid 2 takes the fit made in it (host/routines/local_fits.h), and the
// Jacobian is often taken after the residuals of other points were (a
// step's trials). So a derivative pass is kept by its point and by the
// point of the latest residual pass asked for; and where a kept pass
// answered that one, the model makes it again before it makes the
// derivative pass. Kept without that, a local three-phase flash of six
// components at -217 C failed where the passes made as asked converged.
// A pass that moved the unknowns (a routine that changes the inputs it
// copies back) is not kept: given again, it would not move them.
struct NewtonSystem::KeptPasses {
    struct Pass {
        std::vector<double> x, after, values;
    };

    explicit KeptPasses(KeptBudget budget) : residuals(budget), derivatives(budget) {}

    static bool Same(const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    }
    // The pass kept at `x` after a residual pass at `after` written to
    // `values`; false where none is.
    static bool Give(KeptByKey<Pass>& passes, const std::vector<double>& x, const std::vector<double>& after,
                     std::vector<double>& values) {
        const Pass* kept =
            passes.Find(KeyOfBits(x), [&](const Pass& p) { return Same(p.x, x) && Same(p.after, after); });
        if (kept) values = kept->values;
        return kept != nullptr;
    }
    static void Keep(KeptByKey<Pass>& passes, const std::vector<double>& x, const std::vector<double>& after,
                     const std::vector<double>& values) {
        const std::size_t size = (x.size() + after.size() + values.size()) * sizeof(double);
        passes.Keep(KeyOfBits(x), Pass{x, after, values}, size);
    }

    KeptByKey<Pass> residuals, derivatives;
    // The points of the latest residual pass asked for and of the latest
    // the model made; empty before the first.
    std::vector<double> askedAt, madeAt;
};

// Made here, where the passes kept are a complete type.
NewtonSystem::NewtonSystem() = default;

NewtonSystem::~NewtonSystem() {
    for (const ProcedureBlock& b : m_blocks)
        if (b.proc->UpdateController() == &m_activity) b.proc->SetUpdateController(nullptr);
}

NewtonSystem::Remembering::Remembering(const NewtonSystem& system, KeptBudget budget)
    : m_system(system), m_began(!system.m_kept) {
    if (m_began) m_system.m_kept = std::make_unique<KeptPasses>(budget);
}

NewtonSystem::Remembering::~Remembering() {
    if (m_began) m_system.m_kept.reset();
}

bool NewtonSystem::Residuals(std::vector<double>& r, std::string& error, bool everyCall) const {
    if (!AllResiduals(r, error, everyCall)) return false;
    for (std::size_t row = 0; row < r.size(); ++row)
        if (IsReportRow(row)) r[row] = 0.0;
        else if (!m_shift.empty()) r[row] -= m_shift[row];
    return true;
}

// A probe (not `everyCall`) lets calls whose inputs did not move skip, and
// so answers by what the model was asked before it, which kept passes
// change: it ends the keeping, and every pass after it is made. The solver
// asks for none (the pattern check does, on a system of its own).
bool NewtonSystem::AllResiduals(std::vector<double>& r, std::string& error, bool everyCall) const {
    if (m_kept && !everyCall) m_kept.reset();
    if (!m_kept) return MakeResiduals(r, error, everyCall);
    KeptPasses& kept = *m_kept;
    kept.askedAt = Values();
    if (KeptPasses::Give(kept.residuals, kept.askedAt, {}, r)) return true;
    kept.madeAt = kept.askedAt;
    if (!MakeResiduals(r, error, true)) return false;
    if (KeptPasses::Same(Values(), kept.askedAt)) KeptPasses::Keep(kept.residuals, kept.askedAt, {}, r);
    return true;
}

bool NewtonSystem::MakeResiduals(std::vector<double>& r, std::string& error, bool everyCall) const {
    const host::CallPass pass(host::CallPass::Kind::Residuals, everyCall);
    r.assign(Equations(), 0.0);
    for (const ExplicitRow& row : m_explicit) {
        const driver::Evaluation e = driver::Evaluate(row.tree, NumericValue);
        if (!e.ok()) {
            error = "equation " + m_labels[row.row] + ": " + e.error;
            return false;
        }
        r[row.row] = e.value;
    }
    for (const ProcedureBlock& b : m_blocks) {
        std::vector<double> values(b.outputs + 1, 0.0);
        std::int32_t position = 0;
        const std::int32_t status = b.proc->Residuals(values.data(), &position);
        if (status < 0 || static_cast<std::size_t>(position) != b.outputs) {
            error = CallFailure(b, "Residuals", status, position, b.outputs);
            return false;
        }
        for (std::size_t k = 0; k < b.outputs; ++k)
            if (b.rows[k] >= 0) r[static_cast<std::size_t>(b.rows[k])] = values[k];
    }
    return true;
}

bool NewtonSystem::RowAlone(std::size_t row, std::size_t column, double& residual, double& slope,
                            std::string& error) const {
    const ExplicitRow* explicitRow = ExplicitAt(row);
    if (!explicitRow) {
        error = "equation " + m_labels[row] + " is a procedure's";
        return false;
    }
    const auto local = [&](const KZ_VarParam& v) {
        const auto it = explicitRow->local.find(&v);
        return it == explicitRow->local.end() ? -1 : it->second;
    };
    const driver::Differentiated d =
        driver::Differentiate(explicitRow->tree, NumericValue, local, explicitRow->columns.size());
    const driver::Evaluation e = driver::Evaluate(explicitRow->tree, NumericValue);
    if (!d.ok() || !e.ok()) {
        error = "equation " + m_labels[row] + ": " + (e.ok() ? d.error : e.error);
        return false;
    }
    // A derivative that is not finite fails the Jacobian as a whole.
    for (std::size_t i = 0; i < d.gradient.size(); ++i)
        if (!std::isfinite(d.gradient[i])) {
            error = "the derivative of equation " + m_labels[row] + " with respect to " +
                    UnknownName(explicitRow->columns[i]) + " is " + driver::FormatReal(d.gradient[i]);
            return false;
        }
    residual = e.value;
    // As MakeDerivatives sums it into an entry that starts at 0.
    slope = 0.0;
    const auto held = explicitRow->local.find(m_unknowns[column].var);
    if (held != explicitRow->local.end()) slope += d.gradient[static_cast<std::size_t>(held->second)];
    return true;
}

std::vector<double> NewtonSystem::TermSizes() const {
    std::vector<double> sizes(Equations(), 0.0);
    for (const ExplicitRow& row : m_explicit) sizes[row.row] = driver::TermSize(row.tree, NumericValue);
    return sizes;
}

const KZ_VarParam* NewtonSystem::OutputOf(std::size_t row) const {
    if (!IsProcedureRow(row) || m_rowEquation[row]->tokens.empty()) return nullptr;
    return m_rowEquation[row]->tokens[0].var;
}

std::vector<double> NewtonSystem::OwnScales(const std::vector<double>& r) const {
    std::vector<double> sizes = TermSizes();
    for (std::size_t row = 0; row < sizes.size(); ++row) {
        const KZ_VarParam* output = OutputOf(row);
        const std::optional<double> out = output ? NumericValue(*output) : std::nullopt;
        if (out) sizes[row] = std::max(std::fabs(*out), std::fabs(*out - r[row]));
    }
    return sizes;
}

// A report's row holds its output's coefficient alone; a report another
// row moves by is one no more, its row whole from here on.
bool NewtonSystem::Jacobian(std::vector<double>& values, std::string& error) const {
    if (!AllDerivatives(values, error)) return false;
    for (std::size_t e = 0; e < values.size(); ++e) {
        const auto row = static_cast<std::size_t>(m_entries.rowIndex[e]);
        const long report = m_reportRow[m_entryColumn[e]];
        if (report >= 0 && static_cast<std::size_t>(report) != row && values[e] != 0.0) {
            m_reportColumn[static_cast<std::size_t>(report)] = -1;
            m_reportRow[m_entryColumn[e]] = -1;
        }
    }
    for (std::size_t e = 0; e < values.size(); ++e) {
        const auto row = static_cast<std::size_t>(m_entries.rowIndex[e]);
        if (IsReportRow(row) && static_cast<std::size_t>(m_reportColumn[row]) != m_entryColumn[e]) values[e] = 0.0;
    }
    return true;
}

bool NewtonSystem::AllDerivatives(std::vector<double>& values, std::string& error) const {
    if (!m_kept) return MakeDerivatives(values, error);
    KeptPasses& kept = *m_kept;
    const std::vector<double> x = Values();
    if (KeptPasses::Give(kept.derivatives, x, kept.askedAt, values)) return true;
    if (!KeptPasses::Same(kept.madeAt, kept.askedAt)) {
        std::vector<double> r;
        Write(kept.askedAt);
        const bool made = MakeResiduals(r, error, true);
        Write(x);
        kept.madeAt = kept.askedAt;
        if (!made) return false;
    }
    if (!MakeDerivatives(values, error)) return false;
    if (KeptPasses::Same(Values(), x)) KeptPasses::Keep(kept.derivatives, x, kept.askedAt, values);
    return true;
}

bool NewtonSystem::MakeDerivatives(std::vector<double>& values, std::string& error) const {
    const host::CallPass pass(host::CallPass::Kind::Derivatives);
    values.assign(m_entries.rowIndex.size(), 0.0);
    for (const ExplicitRow& row : m_explicit) {
        const auto column = [&](const KZ_VarParam& v) {
            const auto it = row.local.find(&v);
            return it == row.local.end() ? -1 : it->second;
        };
        const driver::Differentiated d = driver::Differentiate(row.tree, NumericValue, column, row.columns.size());
        if (!d.ok()) {
            error = "equation " + m_labels[row.row] + ": " + d.error;
            return false;
        }
        for (std::size_t i = 0; i < row.columns.size(); ++i) values[row.slots[i]] += d.gradient[i];
    }
    for (const ProcedureBlock& b : m_blocks) {
        const std::size_t size = b.outputs * b.rowLength;
        std::vector<double> entries(size + 1, 0.0);
        std::int32_t position = 0;
        const std::int32_t status = b.proc->Jacobian(entries.data(), &position);
        if (status < 0 || static_cast<std::size_t>(position) != size) {
            error = CallFailure(b, "Jacobian", status, position, size);
            return false;
        }
        for (std::size_t k = 0; k < b.outputs; ++k)
            for (std::size_t e = 0; e < b.rowLength && !b.slots[k].empty(); ++e)
                if (b.slots[k][e] >= 0) values[static_cast<std::size_t>(b.slots[k][e])] += entries[k * b.rowLength + e];
    }
    for (std::size_t e = 0; e < values.size(); ++e)
        if (!std::isfinite(values[e])) {
            error = "the derivative of equation " + m_labels[static_cast<std::size_t>(m_entries.rowIndex[e])] +
                    " with respect to " + UnknownName(m_entryColumn[e]) + " is " + driver::FormatReal(values[e]);
            return false;
        }
    return true;
}

std::size_t NewtonSystem::ZeroRow(const std::vector<double>& values) const {
    std::vector<char> nonZero(Equations(), 0);
    for (std::size_t e = 0; e < values.size(); ++e)
        if (values[e] != 0.0) nonZero[static_cast<std::size_t>(m_entries.rowIndex[e])] = 1;
    return static_cast<std::size_t>(std::find(nonZero.begin(), nonZero.end(), 0) - nonZero.begin());
}

}  // namespace solver
