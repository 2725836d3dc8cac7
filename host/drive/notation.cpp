/*
 * Turns emitted equations and procedure calls into lines of text, and brings single token texts to
 * a form that can be compared. EquationLine joins what TokenTexts makes of a token stream;
 * DescribeCall gathers a call's fields and bound arguments into a CallText, which CallLine prints.
 * Names on both paths pass through MemberText, so they read relative to the same model.
 * NormalToken works on text alone and needs no model.
 */
#include "host/drive/notation.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

#include "host/drive/expression.h"
#include "host/ruvuvu/varparam.h"

namespace driver {
namespace {

// A space or tab would split the operand in a line whose tokens are separated by spaces, so such a
// text is quoted: A B becomes str:"A B".
std::string TextOperand(const std::string& text) {
    return text.find_first_of(" \t") == std::string::npos ? "str:" + text : "str:\"" + text + "\"";
}

// Receives a procedure's bound arguments one at a time and appends their texts in the order of the
// visits. It keeps references only, so the model and the output vector must outlive it.
class OperandCollector : public KZ_BoundArgumentVisitor {
public:
    OperandCollector(const KZ_ModelType& at, std::vector<std::string>& out) : m_at(at), m_out(out) {}
    void Variable(const KZ_VarParam& var) override { m_out.push_back(MemberText(var, m_at)); }
    void Constant(const ConstProcValue& value) override { m_out.push_back(ConstantText(value)); }

private:
    const KZ_ModelType& m_at;
    std::vector<std::string>& m_out;
};

bool StartsNumber(const std::string& s) {
    return !s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '+' || s[0] == '.');
}

// A whole text read as a number; false when any of it is left over.
bool ReadReal(const std::string& s, double& out) {
    // strtod by itself would skip leading blanks and accept a bare "inf" or "nan"; this test
    // leaves such texts to be read as something other than numbers.
    if (!StartsNumber(s)) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}
bool ReadInteger(const std::string& s, long long& out) {
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over: +5 reads as 5.
    const char* first = s.c_str() + (s[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, s.c_str() + s.size(), out);
    return ec == std::errc() && end == s.c_str() + s.size();
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Unquoted(const std::string& s) {
    return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
}

// An integer form is tried only when the text isn't marked real, so 1 gives int:1 while real:1
// gives real:1.0. An integer with leftover characters or too large for long long falls through to
// the real reading, and text that fails both is kept behind "bad number:".
std::string NormalNumber(const std::string& text, bool real) {
    double value = 0.0;
    long long integer = 0;
    if (!real && !text.empty() && ReadInteger(text, integer)) return "int:" + std::to_string(integer);
    if (ReadReal(text, value)) return "real:" + FormatReal(value);
    return "bad number:" + text;
}

}  // namespace

std::string MemberText(const KZ_VarParam& var, const KZ_ModelType& at) {
    const std::string full = var.FullName();
    const std::string base = at.FullName();
    // The point after the prefix must match too: seen from PVAP, PVAP.T becomes T, but PVAP2.T
    // stays whole. A model with an empty full name strips nothing.
    if (!base.empty() && full.size() > base.size() && full.compare(0, base.size(), base) == 0 &&
        full[base.size()] == '.')
        return full.substr(base.size() + 1);
    return full;
}

std::vector<std::string> TokenTexts(const std::vector<KZ_Token>& tokens, const KZ_ModelType& at) {
    std::vector<std::string> out;
    for (const KZ_Token& t : tokens) {
        switch (t.kind) {
        case KZ_Token::Kind::Op: out.push_back("[" + std::to_string(static_cast<int>(t.op)) + "]"); break;
        case KZ_Token::Kind::Real: out.push_back(FormatReal(t.real)); break;
        case KZ_Token::Kind::Integer: out.push_back(std::to_string(t.integer)); break;
        // A variable token without a resolved variable falls back on the text it carries.
        case KZ_Token::Kind::Variable: out.push_back(t.var ? MemberText(*t.var, at) : t.text); break;
        case KZ_Token::Kind::LoopIndex: out.push_back("#" + std::to_string(t.integer)); break;
        case KZ_Token::Kind::Text: out.push_back(TextOperand(t.text)); break;
        }
    }
    return out;
}

std::string ConstantText(const ConstProcValue& value) {
    switch (value.kind()) {
    case ConstProcValue::Kind::Real: return "real:" + FormatReal(value.Real());
    case ConstProcValue::Kind::Integer: return "int:" + std::to_string(value.Integer());
    case ConstProcValue::Kind::Text: return TextOperand(value.String());
    case ConstProcValue::Kind::None: break;
    }
    return "none";
}

std::string ProcedureClassName(const KZ_ProcedureType& proc) { return DemangledName(typeid(proc)); }

std::string DemangledName(const std::type_info& type) {
    const char* mangled = type.name();
#if defined(__GNUC__)
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it
    // fails, the mangled name is returned below.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    if (status == 0 && name) return name.get();
#endif
    return mangled;
}

CallText DescribeCall(const PatternItem& call, const KZ_ModelType& at, int groupBase) {
    CallText c;
    // The offset makes the number independent of where the model's groups start: group 12 with
    // base 10 gives 2.
    c.group = call.group - groupBase;
    KZ_ProcedureType* proc = call.call ? call.call->proc : nullptr;
    // Null when the call has no equations or the first is of another class; name, call site and
    // flag are otherwise read from that first equation.
    const auto* first = call.procEquations.empty()
                            ? nullptr
                            : dynamic_cast<const KZ_ProcedureEquationType*>(call.procEquations.front());
    if (first) {
        c.name = first->name;
        c.callSite = first->callSite;
        c.flag = first->flag;
        // The procedure held by the call itself wins; the equation's is used only when the call
        // has none.
        if (!proc) proc = first->procedure;
    } else if (call.call) {
        c.name = call.call->name;
    }
    // With no procedure, the class name and operands stay empty and the mode stays 0.
    if (!proc) return c;
    c.className = ProcedureClassName(*proc);
    c.mode = proc->Mode();
    OperandCollector collect(at, c.operands);
    proc->VisitBoundArguments(collect);
    return c;
}

std::string CallLine(const CallText& call) {
    std::string s = "proc " + call.name + " " + std::to_string(call.group) + " " + call.className + " " +
                    std::to_string(call.mode) + " " + std::to_string(call.callSite) + " " +
                    std::to_string(call.flag) + " :";
    for (const std::string& o : call.operands) s += " " + o;
    return s;
}

std::string EquationLine(const KZ_EquationType& eq, const KZ_ModelType& at, int groupBase) {
    std::string s = "eq " + eq.name + " " + std::to_string(eq.group - groupBase) + " :";
    for (const std::string& t : TokenTexts(eq.tokens, at)) s += " " + t;
    return s;
}

std::string NormalToken(const std::string& text) {
    // Prefixed forms are tested before bare numbers and names, so that a str: text keeps its
    // letter case instead of reaching Upper.
    if (text.empty() || text[0] == '[' || text[0] == '#') return text;
    if (text.rfind("str:", 0) == 0) return "str:" + Unquoted(text.substr(4));
    if (text.rfind("int:", 0) == 0) return NormalNumber(text.substr(4), false);
    if (text.rfind("real:", 0) == 0) return NormalNumber(text.substr(5), true);
    // A point, an exponent or the n of inf and nan marks a bare number as real: 1000 gives
    // int:1000, 1e3 gives real:1000.0.
    if (StartsNumber(text)) return NormalNumber(text, text.find_first_of(".eEnN") != std::string::npos);
    return Upper(text);
}

}  // namespace driver
