// Packing a procedure's inputs into its argument cells, and presetting its
// output cells. Included by procedures/template.h, whose members these are.
//
// Compare before write: a cell changes, and m_needCall is set, only when its
// content differs from the new value. Integers are compared on all 64 bits
// after sign extension, reals as doubles (unequal or unordered is a change,
// so a NaN is written every time), strings as whole 40-byte fields by the
// host's PackStr. Nothing here clears m_needCall: the call handler gives it
// its value before packing, and an unchanged set of inputs leaves it so.
#pragma once

// Every input in argument order, each by its type code and binding: from
// the bound variables (m_varCursor) or the constant store.
KZ_PROC_TEMPLATE
void KZ_PROC_SELF::PackInputs() {
    m_dimsCursor = 0;
    m_argIndex = 0;
    this->m_varCursor = this->m_boundVars;
    while (m_argIndex < Proc::NumInputs()) {
        const int i = m_argIndex;
        const bool variable = IsVariableArg(i);
        switch (Proc::ArgType(i)) {
        case 2:
        case 3: variable ? PackIntegerInput() : PackConstInteger(ConstInteger(i)); break;
        case 4: variable ? PackRealInput() : PackConstReal(ConstReal(i)); break;
        case 5: variable ? PackStringInput() : PackConstString(ConstString(i)); break;
        default: ++m_argIndex; break;
        }
    }
}

// A variable-bound input: a scalar through the constant packer of its
// kind, an array through the host's array packer, which moves m_varCursor
// past the array's variables.
KZ_PROC_TEMPLATE
template <class ScalarPacker, class ArrayPacker>
bool KZ_PROC_SELF::PackVariableInput(ScalarPacker scalar, ArrayPacker array) {
    const int dims = Proc::ArgDims(m_argIndex);
    if (dims == 0) return scalar(**this->m_varCursor++);
    const int i = m_argIndex++;
    array(this->m_cells + CellOffset(i), dims, m_dims + m_dimsCursor);
    m_dimsCursor += dims;
    return this->m_needCall;
}

KZ_PROC_TEMPLATE
bool KZ_PROC_SELF::PackIntegerInput() {
    return PackVariableInput([this](const KZ_VarParam& v) { return PackConstInteger(v.Integer()); },
                             [this](KZ_ArgCell* c, int n, const std::int64_t* s) { this->PackIntegerArray(c, n, s); });
}

KZ_PROC_TEMPLATE
bool KZ_PROC_SELF::PackRealInput() {
    return PackVariableInput([this](const KZ_VarParam& v) { return PackConstReal(v.Real()); },
                             [this](KZ_ArgCell* c, int n, const std::int64_t* s) { this->PackRealArray(c, n, s); });
}

KZ_PROC_TEMPLATE
bool KZ_PROC_SELF::PackStringInput() {
    return PackVariableInput([this](const KZ_VarParam& v) { return PackConstString(v.String()); },
                             [this](KZ_ArgCell* c, int n, const std::int64_t* s) { this->PackStringArray(c, n, s); });
}

// The scalar packers fill the argument under m_argIndex and move it on.
KZ_PROC_TEMPLATE
bool KZ_PROC_SELF::PackConstInteger(int value) {
    KZ_ArgCell& cell = this->m_cells[CellOffset(m_argIndex++)];
    const std::int64_t widened = value;
    if (cell.integer != widened) {
        cell.integer = widened;
        this->m_needCall = true;
    }
    return this->m_needCall;
}

KZ_PROC_TEMPLATE
bool KZ_PROC_SELF::PackConstReal(double value) {
    KZ_ArgCell& cell = this->m_cells[CellOffset(m_argIndex++)];
    if (!(cell.real == value)) {
        cell.real = value;
        this->m_needCall = true;
    }
    return this->m_needCall;
}

KZ_PROC_TEMPLATE
bool KZ_PROC_SELF::PackConstString(const char* text) {
    return this->PackStr(this->m_cells + CellOffset(m_argIndex++), text);
}

// The output variables' current values into the output cells, from where
// PackInputs left m_varCursor: the first output variable.
KZ_PROC_TEMPLATE
void KZ_PROC_SELF::PresetOutputValues() {
    KZ_ArgCell* out = this->m_cells + CellOffset(NIN);
    for (std::int32_t k = 0; k < this->m_outputCount; ++k) out[k].real = (*this->m_varCursor++)->Real();
}
