// Drives a property sub-model as the host does and reads back what it told
// the host: its equations as token text, a token evaluator, and a check that
// the counting walk and the emitting walk agree.
#pragma once
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/model.h"
#include "host/ruvuvu/record.h"

namespace propstest {

// Globals are flowsheet-wide: every test starts a fresh flowsheet.
class PropsTest : public testing::Test {
protected:
    void SetUp() override {
        host::resetGlobals();
        host::clearLogs();
    }
    void TearDown() override {
        host::resetGlobals();
        host::clearLogs();
    }
};

inline KZ_SetValue SetOf(const std::vector<std::string>& names) {
    KZ_SetValue set;
    for (const auto& n : names) set.Add(n.c_str());
    return set;
}

// Values a user gives: they stand over every assignment of the model.
inline void UserSet(KZ_VarParam& member, const TWValue& value) {
    member.AssignAttr(KZ_Attr::VALUE, value, kRankUser, nullptr);
}
inline void UserSet(KZ_VarParam& member, const char* text) { UserSet(member, TWValue(text)); }
inline void UserSet(KZ_VarParam& member, double value) { UserSet(member, TWValue(value)); }

// One model object from construction to its equations.
template <class M>
class Driven {
public:
    Driven() : m_model(new M(true, nullptr)) { m_model->AddRef(); }
    ~Driven() { m_model->Release(); }
    Driven(const Driven&) = delete;
    Driven& operator=(const Driven&) = delete;

    M& model() { return *m_model; }
    M* operator->() { return m_model; }

    void Components(const std::vector<std::string>& names) { UserSet(m_model->ComponentList(), SetOf(names)); }

    // Rounds of assignments and sizing until no array changes, as the host runs them.
    void Drive() {
        for (int round = 0; round < 10; ++round) {
            const unsigned long before = KZ_Matrix::StructureVersion();
            m_model->ExecuteAssignments(10, 0);
            m_model->SetDims();
            if (KZ_Matrix::StructureVersion() == before) return;
        }
        ADD_FAILURE() << "sizing did not settle";
    }

    // SetUpEquations, then JacPattern; returns the counted equations.
    int Walk() {
        m_model->StartStructure();
        counted = m_model->SetUpEquations();
        m_buffer.assign(4096, 0);
        m_model->StartPattern(m_buffer.data() + m_buffer.size());
        std::int64_t* p = m_buffer.data();
        std::int64_t* q = nullptr;
        emitted = m_model->JacPattern(p, q, nullptr);
        return counted;
    }

    // The registered equations, in registration order.
    const std::vector<KZ_EquationType*>& RegisteredEquations() const {
        return m_model->RegisteredEquations();
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const KZ_EquationType* e : RegisteredEquations()) names.push_back(e->name + e->qualifier);
        return names;
    }

    // The first equation of that name (explicit equations carry no qualifier).
    const KZ_EquationType* Find(const std::string& name, int nth = 0) const {
        for (const KZ_EquationType* e : RegisteredEquations())
            if (e->name == name && !e->IsProcedureEquation() && nth-- == 0) return e;
        return nullptr;
    }

    int ExplicitCount() const {
        int n = 0;
        for (const KZ_EquationType* e : RegisteredEquations()) n += e->IsProcedureEquation() ? 0 : 1;
        return n;
    }

    int counted = 0;
    int emitted = 0;

private:
    M* m_model;
    std::vector<std::int64_t> m_buffer;
};

// What a model declared of itself: member names in order, those declared
// with a description, the number of globals; every direction must be 0.
struct Declarations {
    std::vector<std::string> names, described;
    int globals = 0;
};
inline Declarations DeclarationsOf(const KZ_ModelType& model) {
    Declarations d;
    for (const auto& r : host::declarationLog()) {
        if (r.owner != &model) continue;
        d.names.push_back(r.name);
        if (r.hasDescription) d.described.push_back(r.name);
        if (r.kind == "global") ++d.globals;
        EXPECT_EQ(r.direction, 0) << r.name;
    }
    return d;
}

// A real as the shortest text that reads back to the same double, with a
// decimal point ("1.0", "0.05", "-1.0").
inline std::string RealText(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, end);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// The tokens as text: operator codes as numbers, reals with a point,
// integers with a trailing "i", variables by name.
inline std::string Stream(const KZ_EquationType& e) {
    std::string out;
    for (const KZ_Token& t : e.tokens) {
        if (!out.empty()) out += ' ';
        switch (t.kind) {
        case KZ_Token::Kind::Op: out += std::to_string(static_cast<int>(t.op)); break;
        case KZ_Token::Kind::Real: out += RealText(t.real); break;
        case KZ_Token::Kind::Integer: out += std::to_string(t.integer) + "i"; break;
        case KZ_Token::Kind::Variable: out += t.var->FullName(); break;
        default: out += t.text; break;
        }
    }
    return out;
}

// Evaluates a token stream at the variables' current values.
class Evaluator {
public:
    explicit Evaluator(const std::vector<KZ_Token>& tokens) : m_tokens(tokens) {}
    double Value() {
        m_pos = 0;
        const double v = Next();
        EXPECT_EQ(m_pos, m_tokens.size()) << "tokens left after one expression";
        return v;
    }

private:
    double Next() {
        if (m_pos >= m_tokens.size()) {
            ADD_FAILURE() << "expression ends early";
            return NAN;
        }
        const KZ_Token& t = m_tokens[m_pos++];
        switch (t.kind) {
        case KZ_Token::Kind::Real: return t.real;
        case KZ_Token::Kind::Integer: return t.integer;
        case KZ_Token::Kind::Variable: return t.var->fv().Real();
        case KZ_Token::Kind::Op: return Apply(t.op);
        default: ADD_FAILURE() << "unexpected token"; return NAN;
        }
    }
    double Apply(EOp op) {
        switch (op) {
        case EOp_Negate: return -Next();
        case EOp_Sqrt: return std::sqrt(Next());
        case EOp_Sqr: { const double a = Next(); return a * a; }
        case EOp_Abs: return std::fabs(Next());
        case EOp_Sigma: {
            double sum = 0.0;
            while (m_pos < m_tokens.size() && !IsEnd()) sum += Next();
            ++m_pos;  // the closing code 0
            return sum;
        }
        default: break;
        }
        const double a = Next();
        const double b = Next();
        switch (op) {
        case EOp_Plus: return a + b;
        case EOp_Minus: return a - b;
        case EOp_Times: return a * b;
        case EOp_Divide: return a / b;
        default: ADD_FAILURE() << "unexpected operator " << op; return NAN;
        }
    }
    bool IsEnd() const {
        return m_tokens[m_pos].kind == KZ_Token::Kind::Op && m_tokens[m_pos].op == EOp_EndList;
    }
    const std::vector<KZ_Token>& m_tokens;
    std::size_t m_pos = 0;
};

// Every way in which the counting walk (structure entries, the local count,
// the procedure non-zeros) differs from the emitting walk (equations, their
// variable operands in token order, the registered procedure calls).
inline std::vector<std::string> WalkDifferences(const KZ_ModelType& model, int counted) {
    std::vector<std::string> diffs;
    const auto& structure = model.Structure();
    const auto& equations = model.RegisteredEquations();
    std::size_t s = 0, e = 0;
    long procNonZeros = 0;
    auto nextStructure = [&](const std::string& what, int group) -> const KZ_StructureEntry* {
        if (s >= structure.size()) {
            diffs.push_back(what + ": no counted entry left");
            return nullptr;
        }
        const KZ_StructureEntry& entry = structure[s++];
        if (entry.group != group)
            diffs.push_back(what + ": group " + std::to_string(entry.group) + " counted, " + std::to_string(group) +
                            " emitted");
        return &entry;
    };
    for (const KZ_PatternEntry& p : model.Pattern()) {
        if (p.kind == KZ_PatternEntry::Kind::ProcCall) {
            if (const auto* entry = nextStructure("procedure call", p.group); entry && !entry->nonZeros.empty())
                diffs.push_back("procedure call counted with explicit non-zeros");
            continue;
        }
        if (p.kind != KZ_PatternEntry::Kind::Equation) continue;
        if (e >= equations.size()) {
            diffs.push_back("pattern names more equations than were registered");
            break;
        }
        const KZ_EquationType& eq = *equations[e++];
        std::vector<const void*> operands;
        for (const KZ_Token& t : eq.tokens)
            if (t.kind == KZ_Token::Kind::Variable) operands.push_back(t.var);
        if (eq.IsProcedureEquation()) {
            procNonZeros += static_cast<long>(operands.size());
            continue;
        }
        const KZ_StructureEntry* entry = nextStructure(eq.name, eq.group);
        if (entry && entry->nonZeros != operands)
            diffs.push_back(eq.name + ": non-zeros differ from the emitted operands");
    }
    if (s != structure.size()) diffs.push_back("counted entries left over: " + std::to_string(structure.size() - s));
    if (static_cast<int>(equations.size()) != counted)
        diffs.push_back("counted " + std::to_string(counted) + " equations, emitted " +
                        std::to_string(equations.size()));
    if (procNonZeros != model.m_nonZeroCount)
        diffs.push_back("procedure non-zeros: counted " + std::to_string(model.m_nonZeroCount) + ", emitted " +
                        std::to_string(procNonZeros));
    for (const std::string& err : model.ExpressionErrors()) diffs.push_back("host: " + err);
    return diffs;
}

}  // namespace propstest
