#include "frame/procedure_call.h"

#include <utility>

namespace frame {

ProcArg ProcArg::Var(const KZ_VarParam* var) {
    ProcArg a(Kind::Var);
    a.m_var = var;
    return a;
}

ProcArg ProcArg::Array(const TWValue& indexSet, std::function<const KZ_VarParam*(const char*)> element) {
    ProcArg a(Kind::Array);
    a.m_set = &indexSet;
    a.m_element = std::move(element);
    return a;
}

ProcArg ProcArg::Int(int value) {
    ProcArg a(Kind::Int);
    a.m_int = value;
    return a;
}

ProcArg ProcArg::Real(double value) {
    ProcArg a(Kind::Real);
    a.m_real = value;
    return a;
}

ProcArg ProcArg::Str(const char* text) {
    ProcArg a(Kind::Str);
    a.m_text = text;
    return a;
}

ProcArg ProcArg::Element(const char* loopMember) {
    ProcArg a(Kind::Element);
    a.m_text = loopMember;
    return a;
}

ProcArg ProcArg::Member(const KZ_SetIter& loop) {
    ProcArg a(Kind::Member);
    a.m_loop = &loop;
    return a;
}

// The wrapper keeps the bound objects to write results back at solve time,
// so it takes them as the host's mutable members they are.
bool ProcArg::Resolve() const {
    m_elements.clear();
    switch (m_kind) {
    case Kind::Var:
        if (!m_var) return false;
        m_elements.push_back(const_cast<KZ_VarParam*>(m_var));
        return true;
    case Kind::Array:
        if (!m_element) return false;
        for (KZ_StringSetIter it(*m_set); it.Next();) {
            const KZ_VarParam* element = m_element(it.String());
            if (!element) return false;
            m_elements.push_back(const_cast<KZ_VarParam*>(element));
        }
        return true;
    case Kind::Element: return m_text != nullptr;
    case Kind::Member: return m_loop->AtMember();
    default: return true;
    }
}

void ProcArg::Bind(KZ_DynamicProcExtensions& proc) const {
    switch (m_kind) {
    case Kind::Var: proc.AddVariableArg(*m_elements.front()); break;
    case Kind::Array:
        proc.BeginArrayArg();
        proc.AddDimension(static_cast<int>(m_elements.size()));
        for (KZ_VarParam* element : m_elements) proc.AddArrayElement(*element);
        break;
    case Kind::Int: proc.AddIntegerArg(m_int); break;
    case Kind::Real: proc.AddRealArg(m_real); break;
    case Kind::Str: proc.AddStringArg(m_text); break;
    // The loop's current member becomes a text constant. It is handed on as
    // the text itself: a set built here would hold host-made storage that
    // this library would then release.
    case Kind::Element: proc.AddStringArg(m_text); break;
    case Kind::Member: proc.AddStringSetArg(*m_loop); break;
    }
}

namespace detail {

bool ResolveAll(Args args) {
    for (const ProcArg& a : args)
        if (!a.Resolve()) return false;
    return true;
}

void BindAll(KZ_DynamicProcExtensions& proc, Args args) {
    for (const ProcArg& a : args) a.Bind(proc);
}

}  // namespace detail

}  // namespace frame
