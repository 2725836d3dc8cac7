#include "host/ruvuvu/procedure.h"

#include <cmath>
#include <cstring>

#include "host/ruvuvu/varparam.h"

// Constant values.

ConstProcValue::~ConstProcValue() { ClearText(); }

void ConstProcValue::ClearText() {
    MyFree(m_heap);
    m_heap = nullptr;
    m_inline[0] = '\0';
}

ConstProcValue& ConstProcValue::operator=(double value) {
    ClearText();
    m_kind = Kind::Real;
    m_real = value;
    return *this;
}

ConstProcValue& ConstProcValue::operator=(int value) {
    ClearText();
    m_kind = Kind::Integer;
    m_integer = value;
    return *this;
}

ConstProcValue& ConstProcValue::operator=(const char* text) {
    ClearText();
    m_kind = Kind::Text;
    if (!text) return *this;
    const std::size_t length = std::strlen(text);
    if (length < sizeof m_inline) {
        std::memcpy(m_inline, text, length + 1);
        return *this;
    }
    m_heap = static_cast<char*>(MyAllocate(length + 1));
    if (m_heap) {
        std::memcpy(m_heap, text, length + 1);
    } else {
        std::memcpy(m_inline, text, sizeof m_inline - 1);
        m_inline[sizeof m_inline - 1] = '\0';
    }
    return *this;
}

std::int64_t ConstProcValue::Integer() const {
    switch (m_kind) {
    case Kind::Integer: return m_integer;
    case Kind::Real:
        // Out-of-range and non-finite reals have no integer reading.
        if (std::isfinite(m_real) && std::fabs(m_real) < 9.2e18) return static_cast<std::int64_t>(m_real);
        return 0;
    default: return 0;
    }
}

double ConstProcValue::Real() const {
    switch (m_kind) {
    case Kind::Real: return m_real;
    case Kind::Integer: return static_cast<double>(m_integer);
    default: return 0.0;
    }
}

const char* ConstProcValue::String() const {
    if (m_kind != Kind::Text) return "";
    return m_heap ? m_heap : m_inline;
}

// The procedure base.

KZ_ProcedureType::KZ_ProcedureType() { AddRef(); }

KZ_ProcedureType::~KZ_ProcedureType() {
    MyFree(m_cells);
    MyFree(m_boundVars);
    MyFree(m_routineDerivatives);
    MyFree(m_jacobianCache);
}

std::int32_t KZ_ProcedureType::Residuals(double*, std::int32_t*) { return -1; }
std::int32_t KZ_ProcedureType::Jacobian(double*, std::int32_t*) { return -1; }
std::int32_t KZ_ProcedureType::Precall(bool) { return 0; }
std::int32_t KZ_ProcedureType::Postcall(bool) { return 0; }

KZ_Variable* KZ_ProcedureType::OutputVar(std::int32_t i) const {
    if (!m_boundVars || i < 0 || i >= m_outputCount) return nullptr;
    const std::int64_t at = static_cast<std::int64_t>(m_inputVarCount) + i;
    if (at >= m_boundVarCapacity) return nullptr;
    return dynamic_cast<KZ_Variable*>(m_boundVars[at]);
}

void KZ_ProcedureType::SetMode(bool countingOnly, int mode) {
    m_countingOnly = countingOnly;
    m_mode = mode;
    ++m_setModeCalls;
    m_listAtSetMode = ComponentListName();
}

int KZ_ProcedureType::TypeSize(int typeCode) { return typeCode == 5 ? 40 : 8; }

void KZ_ProcedureType::FinalizeConstruction(int inputCells, int totalCells) {
    ++m_finalizeCalls;
    m_inputCells = inputCells;
    m_totalCells = totalCells;
    MyFree(m_cells);
    MyFree(m_boundVars);
    m_cells = nullptr;
    m_boundVars = nullptr;
    m_boundVarCapacity = 0;
    m_outputCount = static_cast<std::int32_t>(m_outputValues);

    const std::uint64_t cells = totalCells > 0 ? static_cast<std::uint64_t>(totalCells) : 0;
    m_cells = static_cast<KZ_ArgCell*>(MyAllocate(cells * sizeof(KZ_ArgCell)));
    if (m_cells && cells) std::memset(static_cast<void*>(m_cells), 0, cells * sizeof(KZ_ArgCell));

    const std::int64_t vars = m_inputVarCount + m_outputValues;
    if (vars < 0) return;
    m_boundVars = static_cast<KZ_VarParam**>(MyAllocate(static_cast<std::uint64_t>(vars) * sizeof(KZ_VarParam*)));
    if (!m_boundVars) return;
    for (std::int64_t i = 0; i < vars; ++i) m_boundVars[i] = nullptr;
    m_boundVarCapacity = vars;
}

void KZ_ProcedureType::HandleDerivatives(bool negate) {
    ++m_handleDerivativesCalls;
    if (negate) {
        for (std::int64_t i = 0; m_routineDerivatives && i < m_derivativeCount; ++i)
            m_routineDerivatives[i] = -m_routineDerivatives[i];
        return;
    }
    MyFree(m_routineDerivatives);
    m_routineDerivatives = nullptr;
    m_derivativeCount = 0;
    const std::int64_t entries = m_inputValues * m_outputValues;
    if (entries <= 0) return;
    m_routineDerivatives = static_cast<double*>(MyAllocate(static_cast<std::uint64_t>(entries) * sizeof(double)));
    if (!m_routineDerivatives) return;
    for (std::int64_t i = 0; i < entries; ++i) m_routineDerivatives[i] = 0.0;
    m_derivativeCount = entries;
}
