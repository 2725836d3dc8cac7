// The wrapper template shared by every procedure class: binding of the
// call's arguments in a layout pass and a pointer pass, the argument cell
// layout, and the counting and registration of the call's equations.
//
// Binding contract: exactly NumArgs arguments per pass, in order; a scalar
// argument as one variable or (inputs only) one constant; an array argument
// as BeginArrayArg, ArgDims sizes, then exactly that many elements; the
// pointer pass repeating the layout pass. A call outside it is refused: it
// changes nothing, the wrapper records the fault and from then on binds,
// counts and registers nothing. No call writes outside the fixed stores or
// past the room the host gave m_boundVars.
//
// The solve-time operations (packing the cells, calling the routine,
// residuals and Jacobian rows) are declared here and defined in
// procedures/packing, procedures/call and procedures/solve; they reuse
// m_argIndex and m_dimsCursor as their cursors once binding is over, and
// allocate m_baseOutputs and the host's m_jacobianCache with MyAllocate.
#pragma once
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "host/ruvuvu/model.h"
#include "host/ruvuvu/procedure.h"
#include "host/ruvuvu/varparam.h"

// Why a wrapper refused a binding call.
enum class KZ_BindFault {
    None,
    TooManyArguments,   // an argument past the last one
    ArgumentIncomplete, // the previous argument lacks sizes or elements
    ScalarForArray,     // AddVariableArg or a constant for an array argument
    ConstantForOutput,  // a constant for an output argument
    NoArgument,         // a size or element before any argument
    ExtraDimension,     // more sizes than the argument declares
    BadSize,            // a negative size, or an array too large for the layout
    ElementBeforeSizes, // an element before the array's last size
    ExtraElement,       // more elements than the sizes announce
    NotAtMember,        // a set iterator that stands at no member
    PassMismatch,       // the pointer pass binds other values than the layout pass
    BindingIncomplete,  // EndArgs, counting or registration before the last argument
    NotBound,           // registration before the pointer pass
    NoModel,            // counting or registration without a model
};

const char* KZ_BindFaultText(KZ_BindFault fault);

template <class Proc, int NIN, int NOUT, int NDIMS, class Base, int LEVEL>
class KZ_ProcedureTemplate : public Base, public KZ_DynamicProcExtensions {
    static_assert(NIN >= 0 && NOUT >= 1 && NDIMS >= 0, "a routine has outputs");

public:
    static constexpr int kLevel = LEVEL;

    KZ_ProcedureTemplate() { this->m_baseFlag = false; }
    ~KZ_ProcedureTemplate() override { MyFree(m_baseOutputs); }

    // Binding interface.

    void BeginArrayArg() override {
        if (Open()) NextArg(true);
    }

    void AddVariableArg(KZ_VarParam& var) override {
        if (!Open() || !Scalar()) return;
        NextArg(true);
        AddArrayElement(var);
    }

    void AddRealArg(double value) override { AddConstant(value); }
    void AddIntegerArg(int value) override { AddConstant(value); }
    void AddStringArg(const char* text) override { AddConstant(text); }

    void AddIntegerSetArg(const KZ_SetIter& it) override {
        if (it.AtMember()) AddConstant(it.Integer());
        else Refuse(KZ_BindFault::NotAtMember);
    }

    void AddStringSetArg(const KZ_SetIter& it) override {
        if (it.AtMember()) AddConstant(it.String());
        else Refuse(KZ_BindFault::NotAtMember);
    }

    void AddDimension(int size) override {
        if (m_fault != KZ_BindFault::None || !m_layoutPass) return;
        if (m_argIndex < 0) return Refuse(KZ_BindFault::NoArgument);
        if (m_dimsLeft <= 0 || m_dimsCursor >= NDIMS) return Refuse(KZ_BindFault::ExtraDimension);
        const std::int64_t elements = static_cast<std::int64_t>(m_elementCount) * size;
        if (size < 0 || elements > INT32_MAX) return Refuse(KZ_BindFault::BadSize);
        const std::int64_t cells = m_dimsLeft == 1 ? ArrayCells(elements) : 0;
        if (m_cellCursor + cells > INT32_MAX) return Refuse(KZ_BindFault::BadSize);
        m_dims[m_dimsCursor++] = size;
        m_elementCount = static_cast<std::int32_t>(elements);
        if (--m_dimsLeft > 0) return;
        m_cellCursor += static_cast<std::int32_t>(cells);
        m_elementsLeft = m_elementCount;
    }

    void AddArrayElement(KZ_VarParam& var) override {
        if (m_fault != KZ_BindFault::None) return;
        if (m_argIndex < 0) return Refuse(KZ_BindFault::NoArgument);
        if (m_layoutPass && m_dimsLeft > 0) return Refuse(KZ_BindFault::ElementBeforeSizes);
        if (m_elementsLeft <= 0) return Refuse(KZ_BindFault::ExtraElement);
        if (m_argIndex < NIN) AddInputElement(var);
        else AddOutputElement(var);
        if (m_fault == KZ_BindFault::None) --m_elementsLeft;
    }

    void EndArgs() override {
        if (m_fault != KZ_BindFault::None) return;
        if (!m_layoutPass) {
            // The pointer pass must have bound what the layout pass laid out.
            if (ArgumentsDone() && !SameCountsAsLayout()) Refuse(KZ_BindFault::PassMismatch);
            return;
        }
        if (!ArgumentsDone()) return Refuse(KZ_BindFault::BindingIncomplete);
        This()->CreateDerivatives();
        this->FinalizeConstruction(static_cast<int>(CellOffset(NIN)), m_cellCursor);
        m_layoutInputVars = this->m_inputVarCount;
        m_layoutInputValues = this->m_inputValues;
        m_layoutOutputValues = this->m_outputValues;
        this->m_inputValues = 0;
        this->m_outputValues = 0;
        this->m_inputVarCount = 0;
        m_argIndex = -1;
        m_layoutPass = false;
    }

    std::int64_t CountEquations(KZ_StructureTypeEx* structure, int group, int& count) override {
        return Count(structure, group, count);
    }
    std::int64_t CountEquations(KZ_ModelTypeEx* model, int group, int& count) override {
        return Count(model, group, count);
    }

    void AddEquations(int group, std::int32_t callSite, std::int64_t*& p, std::int64_t*& q, int& counter,
                      KZ_StructureTypeEx* structure, const char* name, int flag) override {
        Register(group, callSite, p, q, counter, structure, name, flag);
    }
    void AddEquations(int group, std::int32_t callSite, std::int64_t*& p, std::int64_t*& q, int& counter,
                      KZ_ModelTypeEx* model, const char* name, int flag) override {
        Register(group, callSite, p, q, counter, model, name, flag);
    }

    // Layout.

    // The first cell of argument i, counted from 0.
    std::int64_t CellOffset(int i) const { return InArgs(i) ? m_cellOffset[i] - this->LanguageBaseIndex() : 0; }
    // 1 when argument i is bound to variables, else 0.
    int IsVariableArg(int i) const { return InArgs(i) && m_isVariable[i] ? 1 : 0; }
    // The address of cell offset i as the routine reads it.
    std::int64_t* CellOffsetAddress(int i) { return &m_cellOffset[i]; }
    Proc* This() { return static_cast<Proc*>(this); }

    KZ_BindFault Fault() const { return m_fault; }
    bool LayoutPass() const { return m_layoutPass; }

    // Solve time: packing the inputs (procedures/packing/packing.h).
    void PackInputs();
    bool PackIntegerInput();
    bool PackRealInput();
    bool PackStringInput();
    bool PackConstInteger(int value);
    bool PackConstReal(double value);
    bool PackConstString(const char* text);
    int ConstInteger(int i) const { return static_cast<int>(m_consts[i].Integer()); }
    double ConstReal(int i) const { return m_consts[i].Real(); }
    const char* ConstString(int i) const { return m_consts[i].String(); }
    void PresetOutputValues();

    // What the binding passes bound, for the host to show: every argument in
    // order, a constant as its value, a variable argument element by element.
    void VisitBoundArguments(KZ_BoundArgumentVisitor& visit) const override {
        if (m_fault != KZ_BindFault::None || m_layoutPass || !this->m_boundVars) return;
        if (!m_readyForCalls && !(ArgumentsDone() && SameCountsAsLayout())) return;
        KZ_VarParam* const* var = this->m_boundVars;
        int dim = 0;
        for (int i = 0; i < kArgs; ++i) {
            if (i < NIN && !m_isVariable[i]) {
                visit.Constant(m_consts[i]);
                continue;
            }
            std::int64_t elements = 1;
            for (int d = 0; d < Proc::ArgDims(i); ++d) elements *= m_dims[dim++];
            for (std::int64_t e = 0; e < elements; ++e) visit.Variable(**var++);
        }
    }

    // Solve time: calling the routine (procedures/call/call.h). A procedure
    // that is not completely bound, or has no cells, answers kProcNotReady.
    std::int32_t Call(KZ_ProcedureType::CallType callType, bool report);
    void CopyBackArguments();

    // Solve time: residuals and Jacobian rows (procedures/solve/rows.h).
    std::int32_t Residuals(double* residuals, std::int32_t* position) override;
    std::int32_t Jacobian(double* entries, std::int32_t* position) override;

    // Members, in the order the wrapper declares them.
    std::int32_t m_elementCount = 0;
    std::int32_t m_dimsLeft = 0;
    std::int32_t m_dimsCursor = 0;
    std::int32_t m_outputDims = 0;
    std::int64_t m_dims[NDIMS + 1] = {};
    std::int32_t m_argIndex = -1;
    std::int32_t m_cellCursor = 0;
    std::int64_t m_cellOffset[NIN + NOUT] = {};
    double* m_baseOutputs = nullptr;  // from MyAllocate when differencing first needs it
    bool m_layoutPass = true;
    bool m_isVariable[NIN + NOUT] = {};
    ConstProcValue m_consts[NIN + 1];
    bool m_calledSinceJacobian = true;

protected:
    // Both binding passes are complete and the host gave the stores: the
    // solve-time operations may run. Latched by the first call, since
    // packing reuses the binding's argument cursor.
    bool ReadyForCalls() {
        if (!m_readyForCalls && m_fault == KZ_BindFault::None && !m_layoutPass && ArgumentsDone() &&
            SameCountsAsLayout())
            m_readyForCalls = true;
        return m_readyForCalls && m_fault == KZ_BindFault::None && this->m_cells && this->m_boundVars;
    }

    std::int64_t SetArgOffset(std::int32_t cell) {
        m_cellOffset[m_argIndex] = static_cast<std::int64_t>(cell + this->LanguageBaseIndex());
        return m_cellOffset[m_argIndex];
    }

private:
    static constexpr int kArgs = NIN + NOUT;
    static bool InArgs(int i) { return i >= 0 && i < kArgs; }

    // The next argument may open: none past the last, the previous one
    // complete. Once calls have begun the packing owns m_argIndex, so every
    // argument counts as bound.
    bool Open() {
        if (m_fault != KZ_BindFault::None) return false;
        if (m_readyForCalls || m_argIndex + 1 >= kArgs) return Refuse(KZ_BindFault::TooManyArguments), false;
        if (m_argIndex >= 0 && !ArgumentDone()) return Refuse(KZ_BindFault::ArgumentIncomplete), false;
        return true;
    }
    bool Scalar() {
        if (Proc::ArgDims(m_argIndex + 1) == 0) return true;
        Refuse(KZ_BindFault::ScalarForArray);
        return false;
    }

    void NextArg(bool variable) {
        const int i = ++m_argIndex;
        if (!InArgs(i)) return;  // Open() has refused this already
        m_isVariable[i] = variable;
        const int dims = Proc::ArgDims(i);
        m_elementsLeft = variable && dims == 0 ? 1 : 0;
        if (!m_layoutPass) {
            // The pointer pass takes the array's size from the layout.
            if (dims > 0) m_elementsLeft = variable ? LaidOutElements(dims) : 0;
            return;
        }
        SetArgOffset(m_cellCursor);
        m_dimsLeft = dims;
        if (dims == 0) m_cellCursor += (this->TypeSize(Proc::ArgType(i)) + 7) / 8;
        else m_elementCount = 1;
        if (i == NIN) m_outputDims = m_dimsCursor;
    }

    template <class V>
    void AddConstant(const V& value) {
        if (!Open()) return;
        const int i = m_argIndex + 1;  // Open() keeps it within the arguments
        if (i < 0 || i >= NIN) return Refuse(KZ_BindFault::ConstantForOutput);
        if (!Scalar()) return;
        NextArg(false);
        ++this->m_inputValues;
        m_consts[i] = value;
    }

    void AddInputElement(KZ_VarParam& var) {
        if (m_layoutPass) {
            if (var.IsSolverVariable()) ++this->m_activeInputs;
        } else {
            if (this->m_inputVarCount >= m_layoutInputVars || !Room(this->m_inputVarCount))
                return Refuse(KZ_BindFault::PassMismatch);
            this->m_boundVars[this->m_inputVarCount] = &var;
        }
        ++this->m_inputVarCount;
        ++this->m_inputValues;
    }

    void AddOutputElement(KZ_VarParam& var) {
        if (!m_layoutPass) {
            const std::int64_t at = m_layoutInputVars + this->m_outputValues;
            if (this->m_outputValues >= m_layoutOutputValues || !Room(at))
                return Refuse(KZ_BindFault::PassMismatch);
            this->m_boundVars[at] = &var;
        }
        ++this->m_outputValues;
    }

    bool Room(std::int64_t at) const { return this->m_boundVars && at < this->BoundVarCapacity(); }

    std::int64_t ArrayCells(std::int64_t elements) const {
        const int type = Proc::ArgType(m_argIndex);
        const std::int64_t extra = !this->IsFortran() && type == 5 ? elements : 0;
        return extra + (this->TypeSize(type) * elements + 7) / 8;
    }

    // Elements of the array argument opening in the pointer pass.
    std::int64_t LaidOutElements(int dims) {
        std::int64_t elements = 1;
        if constexpr (NDIMS > 0) {
            for (int d = 0; d < dims; ++d)
                elements *= m_bindDimsCursor >= 0 && m_bindDimsCursor < NDIMS ? m_dims[m_bindDimsCursor++] : 0;
        } else {
            elements = dims > 0 ? 0 : 1;
        }
        return elements;
    }

    bool ArgumentDone() const { return m_dimsLeft == 0 && m_elementsLeft == 0; }
    bool ArgumentsDone() const { return m_argIndex == kArgs - 1 && ArgumentDone(); }
    bool SameCountsAsLayout() const {
        return this->m_inputVarCount == m_layoutInputVars && this->m_inputValues == m_layoutInputValues &&
               this->m_outputValues == m_layoutOutputValues;
    }

    void Refuse(KZ_BindFault fault) {
        if (m_fault == KZ_BindFault::None) m_fault = fault;
    }

    template <class M>
    std::int64_t Count(M* model, int group, int& count) {
        if (m_fault != KZ_BindFault::None) return 0;
        if (!ArgumentsDone()) return Refuse(KZ_BindFault::BindingIncomplete), 0;
        if (!model) return Refuse(KZ_BindFault::NoModel), 0;
        model->SetGroupLimits(group);
        count += static_cast<int>(this->m_outputValues);
        return this->m_outputValues * (this->m_activeInputs + 1);
    }

    template <class M>
    void Register(int group, std::int32_t callSite, std::int64_t*& p, std::int64_t*& q, int& counter, M* model,
                  const char* name, int flag) {
        if (m_fault != KZ_BindFault::None) return;
        if (m_layoutPass) return Refuse(KZ_BindFault::NotBound);
        if (!ArgumentsDone() || !SameCountsAsLayout()) return Refuse(KZ_BindFault::BindingIncomplete);
        if (!model) return Refuse(KZ_BindFault::NoModel);
        char qualifier[1024] = {'['};
        int number = 1;
        int dimsCursor = m_outputDims;
        KZ_VarParam** out = this->m_boundVars + this->m_inputVarCount;
        KZ_VarParam** const outEnd = out + this->m_outputValues;
        for (int i = NIN; i < kArgs; ++i) {
            char* tail = qualifier + 1 + std::snprintf(qualifier + 1, sizeof qualifier - 1, "%d", i - NIN + 1);
            const std::size_t room = sizeof qualifier - static_cast<std::size_t>(tail - qualifier);
            const int dims = Proc::ArgDims(i);
            std::int64_t elements = 1;
            for (int d = 0; d < dims; ++d) elements *= m_dims[dimsCursor++];
            for (std::int64_t e = 1; e <= elements && out != outEnd; ++e, ++out) {
                if (dims) std::snprintf(tail, room, "_%" PRId64 "]", e);
                else std::snprintf(tail, room, "]");
                RegisterOne(number++, callSite, p, q, counter, *model, name, flag, qualifier, **out, group);
            }
        }
        model->AddProcCall(this->m_outputValues ? this : nullptr, group);
    }

    // One procedure equation: the output value's variable, then every input
    // variable the solver solves for. Without memory for the equation object
    // the equation is left out and the counter stays.
    void RegisterOne(int number, std::int32_t callSite, std::int64_t*& p, std::int64_t*& q, int& counter,
                     KZ_ModelTypeEx& model, const char* name, int flag, const char* qualifier,
                     const KZ_VarParam& output, int group) {
        auto* eq = new KZ_ProcedureEquationType(this, number, callSite, &model, name, counter, flag, qualifier);
        if (!eq) return;
        model.AddEquation(eq, counter, group);
        const int index = counter - 1;
        model.AddProcExpression(this, number, index, name);
        model.AddTerm(output, p, q, index);
        for (std::int32_t j = 0; j < this->m_inputVarCount; ++j)
            if (this->m_boundVars[j]->IsSolverVariable()) model.AddTerm(*this->m_boundVars[j], p, q, index);
    }

    // Solve-time helpers (procedures/packing, procedures/call, procedures/solve).
    template <class ScalarPacker, class ArrayPacker>
    bool PackVariableInput(ScalarPacker scalar, ArrayPacker array);
    std::int32_t CallRoutine(KZ_ProcedureType::CallType type, bool report);
    void CopyBackNumbers(int typeCode, KZ_ArgCell* cell, std::int64_t elements, KZ_Value& scratch);
    void CopyBackTexts(const KZ_ArgCell* cell, std::int64_t elements, KZ_Value& scratch);
    void WriteBack(KZ_VarParam& var, double value, const char* text, KZ_Value& scratch);
    template <class Visit>
    void ForEachInputSlot(Visit&& visit) const;
    double* DerivativeCache();
    void RowsFromCache(double* entries, std::int32_t first);
    std::int32_t DifferencePass(double* entries, std::int32_t first, std::int32_t status);
    bool DifferenceColumn(KZ_VarParam& var, double* column, KZ_Value& trial, std::int32_t& status);
    void RefillCache(const double* entries, std::int32_t first);

    // Binding guards beyond the wrapper's own members.
    bool m_readyForCalls = false;
    KZ_BindFault m_fault = KZ_BindFault::None;
    std::int64_t m_elementsLeft = 0;  // elements the current argument still expects
    std::int32_t m_bindDimsCursor = 0;  // sizes of m_dims consumed by the pointer pass
    std::int32_t m_layoutInputVars = 0;
    std::int64_t m_layoutInputValues = 0;
    std::int64_t m_layoutOutputValues = 0;
};

// Out-of-class members of the template.
#define KZ_PROC_TEMPLATE template <class Proc, int NIN, int NOUT, int NDIMS, class Base, int LEVEL>
#define KZ_PROC_SELF KZ_ProcedureTemplate<Proc, NIN, NOUT, NDIMS, Base, LEVEL>

#include "procedures/packing/packing.h"
#include "procedures/call/call.h"
#include "procedures/solve/rows.h"

#undef KZ_PROC_SELF
#undef KZ_PROC_TEMPLATE
