// Residuals and Jacobian rows of a procedure's equations. Included by
// procedures/template.h, whose members these are.
//
// Equation k of a call is output value k: its residual is the output
// variable's value less the routine's result, its row 1 for the output
// variable and then one entry per input element bound to a solver variable
// (the call's active inputs, A of them), the negated derivative of the
// result. Both always move the running position past their whole block,
// whatever happens, and never write outside it.
//
// Derivatives come from the routine for the classes that return them (the
// host leaves them, negated, in m_jacobianCache) and otherwise from forward
// differences kept inside the variables' bounds, cached until the routine
// is called again (m_calledSinceJacobian).
#pragma once
#include "procedures/solve/steps.h"


KZ_PROC_TEMPLATE
std::int32_t KZ_PROC_SELF::Residuals(double* residuals, std::int32_t* position) {
    const std::int32_t status = Call(KZ_ProcedureType::ValuesCall, true);
    if (status < 0) {
        *position += this->m_outputCount;
        return status;
    }
    const KZ_ArgCell* out = this->m_cells + CellOffset(NIN);
    KZ_VarParam* const* vars = this->m_boundVars + this->m_inputVarCount;
    for (std::int32_t k = 0; k < this->m_outputCount; ++k) residuals[(*position)++] = vars[k]->Real() - out[k].real;
    return status;
}

KZ_PROC_TEMPLATE
std::int32_t KZ_PROC_SELF::Jacobian(double* entries, std::int32_t* position) {
    const std::int32_t first = *position;
    DerivativeCache();
    std::int32_t status = Call(KZ_ProcedureType::JacobianCall, true);
    if (status >= 0 && !This()->ReturnsDerivatives() && m_calledSinceJacobian)
        status = DifferencePass(entries, first, status);
    else
        RowsFromCache(entries, first);
    *position = first + this->m_outputCount * (this->m_activeInputs + 1);
    return status;
}

// Visits every input slot in argument order: visit(slot, variable), the
// variable null for a constant. Its own cursors; the packing's stay.
KZ_PROC_TEMPLATE
template <class Visit>
void KZ_PROC_SELF::ForEachInputSlot(Visit&& visit) const {
    if (!m_readyForCalls || !this->m_boundVars) return;
    std::int64_t slot = 0;
    int dim = 0;
    KZ_VarParam* const* var = this->m_boundVars;
    for (int i = 0; i < NIN; ++i) {
        if (!IsVariableArg(i)) {
            visit(slot++, static_cast<KZ_VarParam*>(nullptr));
            continue;
        }
        std::int64_t elements = 1;
        for (int d = 0; d < Proc::ArgDims(i); ++d) elements *= m_dims[dim++];
        for (std::int64_t e = 0; e < elements; ++e) visit(slot++, *var++);
    }
}

// The host's derivative cache, made zeroed when there is none: output value
// k's entries from k x (input slots), one per input slot.
KZ_PROC_TEMPLATE
double* KZ_PROC_SELF::DerivativeCache() {
    if (!this->m_jacobianCache)
        this->m_jacobianCache = procedures::ZeroedReals(this->m_outputValues * this->m_inputValues);
    return this->m_jacobianCache;
}

// Each row: 1, then the cached coefficient of every solver-variable input,
// A of them; 0.0 for a column without a cache entry or variable.
KZ_PROC_TEMPLATE
void KZ_PROC_SELF::RowsFromCache(double* entries, std::int32_t first) {
    const std::int32_t width = this->m_activeInputs + 1;
    const double* cache = this->m_jacobianCache;
    const std::int64_t slots = this->m_inputValues;
    for (std::int32_t row = 0; row < this->m_outputCount; ++row) {
        double* entry = entries + first + static_cast<std::int64_t>(row) * width;
        entry[0] = 1.0;
        std::int32_t column = 0;
        ForEachInputSlot([&](std::int64_t slot, KZ_VarParam* var) {
            if (!var || !var->IsSolverVariable() || column >= this->m_activeInputs) return;
            entry[1 + column++] = cache && row < this->m_outputValues ? cache[row * slots + slot] : 0.0;
        });
        while (column < this->m_activeInputs) entry[1 + column++] = 0.0;
    }
}

// One forward difference per active input, then the rows into the cache,
// and the argument cells back at the unmoved point. A column whose variable
// the update controller excludes, whose step is 0, or whose call fails is
// 0.0; a failed call makes the status negative and keeps the differences
// due at the next request.
KZ_PROC_TEMPLATE
std::int32_t KZ_PROC_SELF::DifferencePass(double* entries, std::int32_t first, std::int32_t status) {
    const std::int32_t n = this->m_outputCount;
    const std::int32_t width = this->m_activeInputs + 1;
    if (!m_baseOutputs) m_baseOutputs = procedures::ZeroedReals(n);
    if ((n > 0 && !m_baseOutputs) || (this->m_outputValues * this->m_inputValues > 0 && !this->m_jacobianCache)) {
        RowsFromCache(entries, first);
        return host::kProcNoMemory;
    }
    KZ_ArgCell* out = this->m_cells + CellOffset(NIN);
    for (std::int32_t k = 0; k < n; ++k) m_baseOutputs[k] = out[k].real;

    KZ_Value trial(0.0, procedures::kProcedurePass);
    bool allCalled = true;
    std::int32_t column = 0;
    ForEachInputSlot([&](std::int64_t, KZ_VarParam* var) {
        if (!var || !var->IsSolverVariable() || column >= this->m_activeInputs) return;
        double* entry = entries + first + 1 + column++;
        allCalled &= DifferenceColumn(*var, entry, trial, status);
    });
    for (std::int32_t row = 0; row < n; ++row) {
        double* entry = entries + first + static_cast<std::int64_t>(row) * width;
        entry[0] = 1.0;
        for (std::int32_t c = column; c < this->m_activeInputs; ++c) entry[1 + c] = 0.0;
    }
    RefillCache(entries, first);
    PackInputs();
    for (std::int32_t k = 0; k < n; ++k) out[k].real = m_baseOutputs[k];
    if (allCalled) m_calledSinceJacobian = false;
    return status;
}

// One column (entries column[row x width]): the variable moved by its step,
// the routine called, the variable put back. False when the call failed.
KZ_PROC_TEMPLATE
bool KZ_PROC_SELF::DifferenceColumn(KZ_VarParam& var, double* column, KZ_Value& trial, std::int32_t& status) {
    const std::int32_t n = this->m_outputCount;
    const std::int64_t width = this->m_activeInputs + 1;
    const auto zero = [&] {
        for (std::int32_t row = 0; row < n; ++row) column[row * width] = 0.0;
    };
    KZ_IncrementalUpdate* controller = this->UpdateController();
    if (controller && !controller->IsVariableActive(&var)) return zero(), true;
    const double x = var.Real();
    const double upper = var.KZ_UPPERValue();
    const auto [h, t] = procedures::StepWithinBounds(x, var.KZ_LOWERValue(), upper);
    if (h == 0.0) return zero(), true;
    if (var.IsDefaultAssignment()) {
        trial.ResetValue(t);
        var.Assign(&trial);
    } else {
        var.SetCurrentValue(t);
    }
    const std::int32_t called = Call(KZ_ProcedureType::ValuesCall, true);
    var.SetCurrentValue(x);
    if (called < 0) {
        if (status >= 0) status = called;
        return zero(), false;
    }
    const KZ_ArgCell* out = this->m_cells + CellOffset(NIN);
    for (std::int32_t row = 0; row < n; ++row)
        column[row * width] = procedures::DifferenceCoefficient(out[row].real - m_baseOutputs[row], h);
    return true;
}

// The rows' coefficients into the cache, slot by slot.
KZ_PROC_TEMPLATE
void KZ_PROC_SELF::RefillCache(const double* entries, std::int32_t first) {
    double* cache = this->m_jacobianCache;
    if (!cache) return;
    const std::int32_t width = this->m_activeInputs + 1;
    const std::int64_t slots = this->m_inputValues;
    const std::int32_t rows = static_cast<std::int32_t>(
        this->m_outputCount < this->m_outputValues ? this->m_outputCount : this->m_outputValues);
    for (std::int32_t row = 0; row < rows; ++row) {
        const double* entry = entries + first + static_cast<std::int64_t>(row) * width;
        std::int32_t column = 0;
        ForEachInputSlot([&](std::int64_t slot, KZ_VarParam* var) {
            if (!var || !var->IsSolverVariable() || column >= this->m_activeInputs) return;
            cache[row * slots + slot] = entry[1 + column++];
        });
    }
}
