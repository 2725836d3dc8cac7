// Assignments as generated code makes them: one temporary KZ_Value of
// (value, b, a, statement) per target, handed to the target's Assign.
// A target that does not exist (an array element not made yet, a global
// that could not be created) is skipped; the host's next round applies it.
#pragma once
#include "host/ruvuvu/varparam.h"

namespace frame {

// Values of set statements: a string-set literal (every member followed by a
// double quote), and the empty set of type code 8.
struct SetLiteral {
    const char* members;
};
struct EmptySet {};

// What a statement's value is built from: a set statement's set value, any
// other value as it stands.
template <class V>
const V& Held(const V& value) {
    return value;
}
inline KZ_StrSetValue Held(SetLiteral literal) { return KZ_StrSetValue(literal.members); }
inline KZ_SetValue Held(EmptySet) { return KZ_SetValue(TWValue::kTypeSet); }

class Assign {
public:
    Assign(unsigned a, unsigned b) : m_a(a), m_b(b) {}

    template <class V>
    void Value(int statement, KZ_VarParamProp* target, const V& value) const {
        if (!target) return;
        KZ_Value v(Held(value), m_b, m_a, statement);
        target->Assign(&v);
    }
    template <class V>
    void Upper(int statement, KZ_VarParam* target, const V& value) const { Attr(statement, target, &KZ_VarParam::UPPER, value); }
    template <class V>
    void Lower(int statement, KZ_VarParam* target, const V& value) const { Attr(statement, target, &KZ_VarParam::LOWER, value); }
    template <class V>
    void Spec(int statement, KZ_VarParam* target, const V& value) const { Attr(statement, target, &KZ_VarParam::SPEC, value); }
    template <class V>
    void Valid(int statement, KZ_VarParam* target, const V& value) const { Attr(statement, target, &KZ_VarParam::VALID, value); }
    template <class V>
    void Record(int statement, KZ_VarParam* target, const V& value) const { Attr(statement, target, &KZ_VarParam::RECORD, value); }

    // An internal index set of owner, through the host, in sweep `pass`
    // (0, then 1): the last sweep's value stands.
    void IndexSet(int statement, KZ_Container& owner, KZ_Set& set, const KZ_SetValue& value, int pass) const {
        KZ_Value v(value, m_b, m_a, statement);
        owner.InitialiseInternalIndexSet(set, v, pass);
    }

    unsigned a() const { return m_a; }
    unsigned b() const { return m_b; }

private:
    template <class V>
    void Attr(int statement, KZ_VarParam* target, KZ_Attribute (KZ_VarParam::*which)(), const V& value) const {
        if (!target) return;
        KZ_Value v(value, m_b, m_a, statement);
        (target->*which)().Assign(&v);
    }
    unsigned m_a, m_b;
};

}  // namespace frame
