/*
 * Records what a model tells the host about its equations in two passes, and resolves a few values
 * through the chain of parents. After StartStructure, SetGroupLimits opens an entry and AddNonZero
 * fills the latest one. After StartPattern, AddEquation registers equations under a running
 * counter, and AddOp and AddTerm append tokens to the equation found by that index, so
 * registration must come first. Calls out of order are noted as text in an error list, which
 * StartPattern empties together with the equations. The last part reads script entries from string
 * tables, deciphers them and finds them by name.
 */
#include "host/ruvuvu/model.h"

#include <algorithm>
#include <cstdlib>

#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/procedure.h"

int KZ_ModelType::m_stLastGroup = 0;

KZ_ModelType::~KZ_ModelType() { ClearPattern(); }

int KZ_ModelType::ExecuteAssignments(int, int) {
    // A model inside another takes the containing model's component list
    // unless a value of its own stands.
    for (KZ_Containable* p = Parent(); p; p = p->Parent()) {
        // Only the nearest containing model is asked, so a list passes down two levels only once
        // the model between has taken it over.
        if (auto* outer = dynamic_cast<KZ_ModelType*>(p)) {
            KZ_STRINGSET& own = ComponentList();
            if (own.rank(KZ_Attr::VALUE) != kRankUser) {
                own.attr(KZ_Attr::VALUE) = outer->ComponentList().fv();
                // The options are replaced as a whole, and only together with the list: a model
                // whose list has user rank keeps its own options too.
                m_listOptions = outer->m_listOptions;
            }
            break;
        }
    }
    return 0;
}

// The reference points into m_listOptions or to the shared empty set; adding an option or taking
// over the outer model's options can invalidate it.
const KZ_SetValue& KZ_ModelType::ComponentListOption(const char* name) const {
    static const KZ_SetValue none;
    const auto asked = [name](const std::string& n) { return TWValue::CompareCI(n.c_str(), name) == 0; };
    // The name is noted before the lookup, so an option nobody gave is still listed as asked for.
    // Spellings that differ only in case count as one, and the first is kept.
    if (name && std::none_of(m_listOptionsRead.begin(), m_listOptionsRead.end(), asked))
        m_listOptionsRead.emplace_back(name);
    for (const auto& [key, members] : m_listOptions)
        if (TWValue::CompareCI(key.c_str(), name) == 0) return members;
    return none;
}

void KZ_ModelType::SetComponentListOption(const char* name, const TWValue& members) {
    for (auto& [key, value] : m_listOptions)
        if (TWValue::CompareCI(key.c_str(), name) == 0) {
            // A second setting replaces the earlier members instead of joining them; the key keeps
            // its first spelling.
            value = KZ_SetValue(members);
            return;
        }
    m_listOptions.emplace_back(name ? name : "", KZ_SetValue(members));
}

int KZ_ModelType::JacPattern(std::int64_t*&, std::int64_t*&, KZ_EquationType**) { return 0; }

bool KZ_ModelType::ContainerDerivesFrom(const char*) { return false; }

void KZ_ModelType::SetGroupLimits(int group) {
    // The number is shared by all models and never falls here: group 7 followed by group 5 leaves
    // 7.
    m_stLastGroup = std::max(m_stLastGroup, group);
    KZ_StructureEntry e;
    e.group = group;
    m_structure.push_back(e);
}

void KZ_ModelType::AddNonZero(const KZ_VarParam& var) {
    // The latest entry must be a group, so after a conditional mark a new SetGroupLimits is needed
    // before the next non-zero.
    if (m_structure.empty() || m_structure.back().kind != KZ_StructureEntry::Kind::Group) {
        NoteExpressionError("AddNonZero before any SetGroupLimits");
        return;
    }
    // The address is kept, not a copy, so the variable must outlive the record; the name beside it
    // is a copy.
    m_structure.back().nonZeros.push_back(&var);
    m_structure.back().nonZeroNames.push_back(var.FullName());
}

void KZ_ModelType::AddNonZero(const KZ_SetIter& it) {
    if (m_structure.empty() || m_structure.back().kind != KZ_StructureEntry::Kind::Group) {
        NoteExpressionError("AddNonZero before any SetGroupLimits");
        return;
    }
    // An iterator has no variable to point at: the null keeps both vectors the same length, and
    // the name alone identifies the entry.
    m_structure.back().nonZeros.push_back(nullptr);
    m_structure.back().nonZeroNames.push_back(std::string("#") + it.String());
}

void KZ_ModelType::AddConditional() {
    // Models make the same call in both passes; whichever Start method ran last decides which
    // record takes the mark.
    if (m_inPattern) {
        m_pattern.push_back({KZ_PatternEntry::Kind::Conditional, -1, 0, nullptr, {}});
        // A mark met outside a second branch leaves the state alone, so one that precedes a block
        // does no more than add its entry.
        if (m_condBranch == 2) m_condBranch = 0;  // end of the second branch
        return;
    }
    KZ_StructureEntry e;
    e.kind = KZ_StructureEntry::Kind::Conditional;
    m_structure.push_back(e);
}

int KZ_ModelType::SetLocalEqnCount(int count) {
    m_hostLocalCount = count;
    return count;
}

void KZ_ModelType::StartStructure() {
    m_structure.clear();
    m_nonZeroCount = 0;
    m_inPattern = false;
}

void KZ_ModelType::StartPattern(std::int64_t* patternEnd) {
    ClearPattern();
    m_patternEnd = patternEnd;
    m_inPattern = true;
}

// Pattern entries hold bare procedure pointers that rely on the references in m_procCalls, so both
// lists are emptied together. The structure record is left as it is.
void KZ_ModelType::ClearPattern() {
    for (KZ_EquationType* e : m_equations) e->Release();
    for (KZ_ProcedureType* p : m_procCalls) p->Release();
    m_equations.clear();
    m_procCalls.clear();
    m_pattern.clear();
    m_exprErrors.clear();
    m_condFirst = -1;
    m_condBranch = 0;
}

void KZ_ModelType::AddEquation(const char* name, int& counter, int group) {
    auto* eq = new KZ_EquationType;
    if (!eq) {
        NoteExpressionError("no memory for an equation");
        ++counter;
        return;
    }
    eq->name = name ? name : "";
    AddEquation(eq, counter, group);
}

void KZ_ModelType::AddEquation(KZ_EquationType* eq, int& counter, int group) {
    if (!eq) return;
    eq->AddRef();
    eq->group = group;
    // The counter's value overrides an index the equation was constructed with, since tokens are
    // later routed by this one.
    eq->index = counter;
    eq->branch = m_condBranch;
    m_equations.push_back(eq);
    KZ_PatternEntry e{KZ_PatternEntry::Kind::Equation, counter, group, nullptr, eq->name};
    m_pattern.push_back(e);
    ++counter;
}

void KZ_ModelType::AddProcCall(KZ_ProcedureType* proc, int group) {
    if (proc) {
        proc->AddRef();
        m_procCalls.push_back(proc);
    }
    // The entry is added even for a null procedure, so the pattern still shows the call in its
    // place.
    m_pattern.push_back({KZ_PatternEntry::Kind::ProcCall, -1, group, proc, {}});
}

KZ_EquationType* KZ_ModelType::EquationAt(int index, const char* what) {
    // The latest registration of an index: in a conditional block the second
    // branch re-uses the first branch's indices.
    for (auto it = m_equations.rbegin(); it != m_equations.rend(); ++it)
        if ((*it)->index == index) return *it;
    NoteExpressionError(std::string(what) + " for unregistered equation index " + std::to_string(index));
    return nullptr;
}

// Expression interface.

void KZ_ModelTypeEx::ResetExpressions() {
    // Only the condition is reset; equations and their tokens stay until ClearPattern releases
    // them.
    ++m_resetCount;
    m_condition.clear();
    m_inCondition = false;
}

void KZ_ModelTypeEx::Append(int eqn, KZ_Token token) {
    // While a condition is open the equation index is ignored and the token joins the condition.
    if (m_inCondition) {
        m_condition.push_back(std::move(token));
        return;
    }
    if (KZ_EquationType* eq = EquationAt(eqn, "token")) eq->tokens.push_back(std::move(token));
}

void KZ_ModelTypeEx::AddOp(EOp code, int eqn) {
    KZ_Token t(KZ_Token::Kind::Op);
    t.op = code;
    Append(eqn, t);
}

// The cast selects the base class overload; without it this method would call itself without end.
void KZ_ModelTypeEx::AddTerm(const KZ_StrSetValue& v, int eqn) { AddTerm(static_cast<const KZ_SetValue&>(v), eqn); }
void KZ_ModelTypeEx::AddTerm(const KZ_IntSetValue& v, int eqn) { AddTerm(static_cast<const KZ_SetValue&>(v), eqn); }
void KZ_ModelTypeEx::AddTerm(const KZ_SetValue& v, int eqn) {
    KZ_Token t(KZ_Token::Kind::Text);
    t.text = v.Text();
    Append(eqn, t);
}
void KZ_ModelTypeEx::AddTerm(KZ_SpecType spec, int eqn) {
    KZ_Token t(KZ_Token::Kind::Text);
    t.text = TWValue(spec).Text();
    Append(eqn, t);
}
void KZ_ModelTypeEx::AddTerm(const char* text, int eqn) {
    KZ_Token t(KZ_Token::Kind::Text);
    t.text = text ? text : "";
    Append(eqn, t);
}
void KZ_ModelTypeEx::AddTerm(double value, int eqn) {
    KZ_Token t(KZ_Token::Kind::Real);
    t.real = value;
    Append(eqn, t);
}
void KZ_ModelTypeEx::AddTerm(int value, int eqn) {
    KZ_Token t(KZ_Token::Kind::Integer);
    t.integer = value;
    Append(eqn, t);
}

void KZ_ModelTypeEx::AddTerm(const KZ_VarParam& var, std::int64_t*& p, std::int64_t*&, int eqn) {
    KZ_Token t(KZ_Token::Kind::Variable);
    t.var = &var;
    t.text = var.FullName();
    // The pattern entry of a variable operand; the condition takes none.
    if (!m_inCondition) {
        // The caller's cursor moves one slot per operand. With the buffer full the error is noted
        // and the token is still appended, so tokens can then outnumber slots.
        if (p && p < m_patternEnd) *p++ = reinterpret_cast<std::intptr_t>(&var);
        else NoteExpressionError("pattern buffer overflow at " + t.text);
    }
    Append(eqn, t);
}

void KZ_ModelTypeEx::AddTerm(const KZ_IntegerSetIter& it, std::int64_t*& p, std::int64_t*&, int eqn) {
    KZ_Token t(KZ_Token::Kind::LoopIndex);
    t.integer = it.fv();
    if (!m_inCondition) {
        // The slot holds the index value itself, not an address: a loop standing at 3 writes 3.
        if (p && p < m_patternEnd) *p++ = t.integer;
        else NoteExpressionError("pattern buffer overflow at a loop index");
    }
    Append(eqn, t);
}

void KZ_ModelTypeEx::AddTerm(const KZ_StringSetIter& it, std::int64_t*& p, std::int64_t*& q, int eqn) {
    (void)p;
    (void)q;
    // Unlike an integer index, a string index takes no pattern slot.
    AddTerm(it.fv(), eqn);
}

void KZ_ModelTypeEx::AddCondExpress(int first, const char* name, int) {
    m_condFirst = first;
    m_inCondition = true;
    // The first branch is already registered by now, so it is marked afterwards. With first = 4,
    // equations 4 and 5 turn from branch 0 to 1; after EndCondExpress their counterparts, again 4
    // and 5, register as branch 2, until AddConditional returns to 0.
    for (KZ_EquationType* e : RegisteredEquations())
        if (e->index >= first && e->branch == 0) e->branch = 1;
    m_condition.clear();
    m_pattern.push_back({KZ_PatternEntry::Kind::CondExpress, first, 0, nullptr, name ? name : ""});
}

void KZ_ModelTypeEx::EndCondExpress(int eqn) {
    m_inCondition = false;
    m_condBranch = 2;
    m_pattern.push_back({KZ_PatternEntry::Kind::EndCond, eqn, 0, nullptr, {}});
}

// Names a procedure equation's expression; its operands follow as variable
// terms. The equation at index `second` must be the procedure's equation
// number `first`.
void KZ_ModelTypeEx::AddProcExpression(KZ_ProcedureType* proc, int first, int second, const char* text) {
    // A plain equation and an unknown index both end as null here; the unknown index leaves two
    // errors, one from EquationAt and one below.
    auto* eq = dynamic_cast<KZ_ProcedureEquationType*>(EquationAt(second, "procedure expression"));
    const std::string what = "procedure expression " + std::string(text ? text : "") + " at equation index " +
                             std::to_string(second);
    if (!eq) {
        NoteExpressionError(what + " names no procedure equation");
        return;
    }
    if (eq->procedure != proc || eq->number != first) {
        NoteExpressionError(what + " does not match the registered procedure equation");
        return;
    }
    // Operands must come after this call, so tokens already present are refused like a second
    // declaration.
    if (eq->expressionDeclared || !eq->tokens.empty()) {
        NoteExpressionError(what + " declared twice");
        return;
    }
    eq->expressionDeclared = true;
}

KZ_ProcedureEquationType::KZ_ProcedureEquationType(KZ_ProcedureType* procedure_, int number_, int callSite_,
                                                   KZ_Containable* owner_, const char* name_, int index_, int flag_,
                                                   const char* qualifier_)
    : procedure(procedure_), number(number_), callSite(callSite_), flag(flag_), owner(owner_) {
    name = name_ ? name_ : "";
    qualifier = qualifier_ ? qualifier_ : "";
    index = index_;
    if (procedure) procedure->AddRef();
}

KZ_ProcedureEquationType::~KZ_ProcedureEquationType() {
    if (procedure) procedure->Release();
}

// Variable properties that depend on the variable's place.

namespace {
// The port a variable belongs to, directly or as an array element; null for
// a variable of a model.
const KZ_PortType* OwningPort(const KZ_Containable& member) {
    for (const KZ_Containable* p = member.Parent(); p; p = p->Parent()) {
        // The port test must come first: a port is itself a model, and the next test would
        // otherwise end the walk with null.
        if (auto* port = dynamic_cast<const KZ_PortType*>(p)) return port;
        if (dynamic_cast<const KZ_ModelType*>(p)) return nullptr;
    }
    return nullptr;
}

TWValue PortProperty(const KZ_Variable& v, KZ_Attr attr) {
    // A value stated on the variable wins; otherwise the port's connection flag decides, and a
    // variable outside a port reads false.
    const TWValue& stated = v.attr(attr);
    if (stated.HasValue()) return TWValue(stated.Logical());
    const KZ_PortType* port = OwningPort(v);
    return TWValue(port != nullptr && port->CONNECTED().fv().Logical());
}
}  // namespace

TWValue KZ_Variable::ISCONNECTED() const { return PortProperty(*this, KZ_Attr::ISCONNECTED); }
TWValue KZ_Variable::ISMATCHED() const { return PortProperty(*this, KZ_Attr::ISMATCHED); }

// Scripts.

KZ_Script::KZ_Script(const char* const* table, int first, int length)
    : m_table(table), m_first(first), m_length(length) {
    // Going through unsigned char keeps bytes above 127 positive: 200 widens to 200, not to
    // 0xFFC8.
    for (unsigned char c : Text()) m_text += static_cast<char16_t>(c);
}

KZ_Script::KZ_Script(const KZ_Script&) = default;
KZ_Script& KZ_Script::operator=(const KZ_Script&) = default;
KZ_Script::~KZ_Script() = default;

std::string KZ_Script::Name() const {
    if (!m_table || m_first < 0 || !m_table[m_first]) return {};
    const std::string line = m_table[m_first];
    // Without a blank, find gives npos and substr returns the whole line.
    return line.substr(0, line.find(' '));
}

bool KZ_Script::Enciphered() const {
    if (!m_table || m_first < 0 || !m_table[m_first]) return false;
    const std::string line = m_table[m_first];
    const auto blank = line.find(' ');
    // The rest after the first blank must be non-empty and hold only digits and minus signs: "A
    // 12" counts, while "A", "A " and "A 1 2" do not.
    return blank != std::string::npos && line.find_first_not_of("-0123456789", blank + 1) == std::string::npos &&
           blank + 1 < line.size();
}

std::vector<std::string> KZ_Script::Pieces() const {
    std::vector<std::string> pieces;
    if (!m_table || m_first < 0) return pieces;
    // A null name line gives no pieces, even if strings follow it.
    for (int slot = m_first + 1; m_table[m_first] && m_table[slot]; ++slot) pieces.emplace_back(m_table[slot]);
    return pieces;
}

std::string KZ_Script::Text() const {
    std::string body;
    for (const std::string& piece : Pieces()) body += piece;
    if (!Enciphered()) return body;
    const std::string line = m_table[m_first];
    const long key = std::strtol(line.c_str() + line.find(' ') + 1, nullptr, 10);
    // The position runs over the joined body and also counts characters that are skipped, so the
    // pieces must be joined before deciphering.
    for (std::size_t i = 0; i < body.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(body[i]);
        if (c < 32 || c > 126) continue;
        long shift = (key + static_cast<long>(i)) % 95;
        // The remainder of a negative number is negative in C++: key -5 at position 2 gives -3,
        // which becomes 92.
        if (shift < 0) shift += 95;
        // Adding 95 keeps the left operand positive. With key 3 at position 0, 'D' (68) gives 32 +
        // (36 + 95 - 3) % 95 = 65, 'A'.
        body[i] = static_cast<char>(32 + (c - 32 + 95 - shift) % 95);
    }
    return body;
}

const unsigned short* KZ_Script::Script(const KZ_Script* scripts, const unsigned short* name, int index) {
    if (!scripts || !name || index < 0) return nullptr;
    std::string wanted;
    // Characters outside ASCII become '?', so such a name can match only an entry spelled with '?'
    // there.
    for (const unsigned short* c = name; *c; ++c) wanted += static_cast<char>(*c < 128 ? *c : '?');
    for (const KZ_Script* s = scripts; s->m_first >= 0; ++s) {
        // The index drops only on a name match, as the first test short-circuits. For entries A,
        // B, A and index 1, the first A lowers it to 0 and the second A is returned.
        if (TWValue::CompareCI(s->Name().c_str(), wanted.c_str()) != 0 || index-- > 0) continue;
        // The pointer leads into the entry's own text, so it lasts only until that entry is
        // destroyed or assigned to.
        return reinterpret_cast<const unsigned short*>(s->m_text.c_str());
    }
    return nullptr;
}
