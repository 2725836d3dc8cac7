// The call handler and the copy-back of inputs. Included by
// procedures/template.h, whose members these are.
//
// One request: the skip test, packing, then (when an input changed, or the
// request always calls) presets, the host's library check, the routine with
// its fourteen arguments inside the component list's bracket, the host's
// judgement of IFAIL and the outputs, and after an accepted values call the
// copy-back and the hand-over of derivatives. A negative status from the
// host is returned unchanged.
#pragma once
#include <cstring>

namespace procedures {

// The pass word of the value holder through which procedures assign.
inline constexpr unsigned kProcedurePass = 0x3E000000u;

}  // namespace procedures

KZ_PROC_TEMPLATE
std::int32_t KZ_PROC_SELF::Call(KZ_ProcedureType::CallType callType, bool report) {
    using T = KZ_ProcedureType;
    if (!ReadyForCalls()) return host::kProcNotReady;
    T::CallType type = callType;
    switch (callType) {
    case T::PreCall:
        if (this->LastCall(T::PreCall)) return 0;
        if (this->m_routineDerivatives && this->m_derivativeCount > 0)
            std::memset(this->m_routineDerivatives, 0, static_cast<std::size_t>(this->m_derivativeCount) * 8);
        this->m_needCall = true;
        break;
    case T::PostCall:
        if (this->LastCall(T::PostCall) || this->LastCall(T::NoCall)) return 0;
        this->m_needCall = true;
        break;
    case T::ValuesCall:
    case T::JacobianCall:
        type = This()->ReturnsDerivatives() ? T::ValuesAndDerivativesCall : T::ValuesCall;
        [[fallthrough]];
    case T::ValuesAndDerivativesCall:
        this->m_needCall = !(this->LastCall(type) && !Proc::AlwaysCall() && NIN != 0);
        break;
    default: break;
    }
    PackInputs();
    if (!this->m_needCall) return 0;
    m_calledSinceJacobian = true;
    if (This()->PresetOutputs()) PresetOutputValues();
    return CallRoutine(type, report);
}

// The routine itself, and what follows an accepted call. A library or
// routine the host cannot supply is a negative status, never a call.
KZ_PROC_TEMPLATE
std::int32_t KZ_PROC_SELF::CallRoutine(KZ_ProcedureType::CallType type, bool report) {
    using T = KZ_ProcedureType;
    std::int64_t ifail = 1;
    std::int64_t typeCell = type;
    std::int64_t hostInteger = this->m_passInteger;
    const int loaded = this->EnsureCompatibleDLLLoaded(LEVEL);
    if (loaded < 0) return loaded;
    const KZ_RoutineFn routine = this->GetProcedureAddress(this->m_function);
    if (!routine) return this->CheckIFailAndOutputs(ifail, type, report);
    double* cells = reinterpret_cast<double*>(this->m_cells);
    if (KZ_COMPONENTLISTNAME* list = this->ComponentListName()) list->BeginPropertiesCall();
    routine(cells, m_dims, cells, m_dims + m_outputDims, CellOffsetAddress(0), CellOffsetAddress(NIN), &ifail,
            &this->m_passCell, this->m_passReals, &hostInteger, this->m_routineDerivatives, &this->m_outputValues,
            &this->m_inputValues, &typeCell);
    if (KZ_COMPONENTLISTNAME* list = this->ComponentListName()) list->EndPropertiesCall();
    const std::int32_t status = this->CheckIFailAndOutputs(ifail, type, report);
    if (status < 0) return status;
    if (this->LastCall(T::ValuesCall) || this->LastCall(T::ValuesAndDerivativesCall)) {
        if (This()->PostsetInputs()) CopyBackArguments();
        if (this->LastCall(T::ValuesAndDerivativesCall)) This()->NegateDerivatives();
    }
    return status;
}

// Flagged inputs whose cells the routine changed go back into their solver
// variables, each write told to the update controller.
KZ_PROC_TEMPLATE
void KZ_PROC_SELF::CopyBackArguments() {
    m_dimsCursor = 0;
    this->m_varCursor = this->m_boundVars;
    KZ_Value scratch(0.0, procedures::kProcedurePass);
    for (m_argIndex = 0; m_argIndex < Proc::NumInputs(); ++m_argIndex) {
        const int i = m_argIndex;
        if (!IsVariableArg(i)) continue;  // a constant has no variable
        std::int64_t elements = 1;
        for (int d = 0; d < Proc::ArgDims(i); ++d) elements *= m_dims[m_dimsCursor++];
        const int code = Proc::ArgType(i);
        KZ_ArgCell* cell = this->m_cells + CellOffset(i);
        if (!Proc::InputPostset(i) || code < 2 || code > 5) this->m_varCursor += elements;
        else if (code == 5) CopyBackTexts(cell, elements, scratch);
        else CopyBackNumbers(code, cell, elements, scratch);
    }
    m_dimsCursor = 0;
    m_argIndex = 0;
}

KZ_PROC_TEMPLATE
void KZ_PROC_SELF::CopyBackNumbers(int typeCode, KZ_ArgCell* cell, std::int64_t elements, KZ_Value& scratch) {
    for (std::int64_t k = 0; k < elements; ++k, ++cell) {
        KZ_VarParam& var = **this->m_varCursor++;
        if (!var.IsSolverVariable()) continue;
        if (typeCode == 4) {
            if (var.Real() == cell->real) continue;
            WriteBack(var, cell->real, nullptr, scratch);
        } else {
            if (static_cast<std::int64_t>(var.Integer()) == cell->integer) continue;
            WriteBack(var, static_cast<double>(cell->integer), nullptr, scratch);
        }
    }
}

// A field's text is its 40 bytes up to the first NUL, less trailing blanks
// and NULs; a blank field leaves its variable alone. A variable without a
// text takes the field's.
KZ_PROC_TEMPLATE
void KZ_PROC_SELF::CopyBackTexts(const KZ_ArgCell* cell, std::int64_t elements, KZ_Value& scratch) {
    char text[41];
    const char* field = reinterpret_cast<const char*>(cell);
    for (std::int64_t k = 0; k < elements; ++k, field += 40) {
        std::strncpy(text, field, 40);
        text[40] = '\0';
        for (int at = 40; at >= 0 && (text[at] == '\0' || text[at] == ' '); --at) text[at] = '\0';
        KZ_VarParam& var = **this->m_varCursor++;
        if (text[0] == '\0' || !var.IsSolverVariable()) continue;
        const char* current = var.String();
        if (current && std::strcmp(current, text) == 0) continue;
        WriteBack(var, 0.0, text, scratch);
    }
}

// A value still at its default is replaced through Assign, any other set
// as the current value.
KZ_PROC_TEMPLATE
void KZ_PROC_SELF::WriteBack(KZ_VarParam& var, double value, const char* text, KZ_Value& scratch) {
    if (var.IsDefaultAssignment()) {
        if (text) scratch.ResetValue(text);
        else scratch.ResetValue(value);
        var.Assign(&scratch);
    } else if (text) {
        var.SetCurrentValue(text);
    } else {
        var.SetCurrentValue(value);
    }
    if (KZ_IncrementalUpdate* controller = this->UpdateController()) controller->ValueChanged(&var, 0);
}

// The host's pre-call and post-call requests run the call handler in the
// classes whose routines do work of their own there; every other class
// keeps the host's answer.
template <class Tmpl, bool kOwnPrePostCalls>
class KZ_PrePostCalls : public Tmpl {};

template <class Tmpl>
class KZ_PrePostCalls<Tmpl, true> : public Tmpl {
public:
    std::int32_t Precall(bool report) override { return this->Call(KZ_ProcedureType::PreCall, report); }
    std::int32_t Postcall(bool report) override { return this->Call(KZ_ProcedureType::PostCall, report); }
};
