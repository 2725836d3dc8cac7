/*
 * Implements a tagged value that converts between kinds on reading, plus the set arithmetic built
 * on it. Set members are stored as texts, integers included, so one membership test that ignores
 * case serves union, intersection and difference. Two flags beside the list record the element
 * kind, which lets an empty set still know what it holds. Code that edits the list of a live value
 * must finish with MembersChanged, since holders compare the generation count instead of the
 * names.
 */
#include "host/ruvuvu/value.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <unordered_set>

namespace {
bool equalCI(const std::string& a, const char* b) { return TWValue::CompareCI(a.c_str(), b) == 0; }
}  // namespace

TWValue::TWValue(const char* s) : m_kind(Kind::String), m_text(s ? s : "") {}
TWValue::~TWValue() = default;
TWValue::TWValue(const TWValue&) = default;
// Memberwise, except that the generation advances by one instead of being copied: a target at 3
// assigned from a source at 7 goes to 4.
TWValue& TWValue::operator=(const TWValue&) = default;

// Null reads as empty text, so null and "" compare equal.
int TWValue::CompareCI(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    return strcasecmp(a, b);
}

std::string TWValue::FoldCase(const std::string& text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

double TWValue::ConvertedReal() const {
    switch (m_kind) {
    case Kind::Integer:
    case Kind::Logical:
    case Kind::Spec: return m_int;
    // Takes the leading number and ignores the rest: "1.5 kg" gives 1.5, and text with no leading
    // number gives 0.
    case Kind::String: return std::strtod(m_text.c_str(), nullptr);
    default: return 0.0;
    }
}

int TWValue::Integer() const {
    switch (m_kind) {
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    case Kind::Real: return static_cast<int>(m_real);
    case Kind::Integer:
    case Kind::Logical:
    case Kind::Spec: return m_int;
    case Kind::String: return std::atoi(m_text.c_str());
    default: return 0;
    }
}

// Text is true only when it spells "true" in some letter case, so "1" and "yes" are false. Other
// kinds go through Integer, so a real of 0.5 is false.
bool TWValue::Logical() const { return m_kind == Kind::String ? equalCI(m_text, "true") : Integer() != 0; }
const char* TWValue::String() const { return m_text.c_str(); }
KZ_SpecType TWValue::Spec() const { return m_kind == Kind::Spec ? static_cast<KZ_SpecType>(m_int) : KZ_SPEC_NONE; }

bool TWValue::operator>=(const char* member) const {
    if (!member) return false;
    // A linear scan, so adding n members one at a time costs on the order of n squared; AddAll
    // avoids this with a hash set.
    for (const auto& m : m_members)
        if (equalCI(m, member)) return true;
    return false;
}

TWValue& TWValue::operator*=(const TWValue& other) {
    std::vector<std::string> kept;
    for (const auto& m : m_members)
        if (other >= m.c_str()) kept.push_back(m);
    // The result is built aside and swapped in after the loop, so other may be this same value.
    // Survivors keep this value's order and spelling, not the other's.
    m_members.swap(kept);
    m_kind = Kind::Set;
    MembersChanged();
    return *this;
}

TWValue& TWValue::operator-=(const TWValue& other) {
    std::vector<std::string> kept;
    for (const auto& m : m_members)
        if (!(other >= m.c_str())) kept.push_back(m);
    m_members.swap(kept);
    m_kind = Kind::Set;
    MembersChanged();
    return *this;
}

int TWValue::ValueType() const {
    switch (m_kind) {
    case Kind::Logical: return kTypeLogical;
    case Kind::Integer: return kTypeInteger;
    case Kind::Real: return kTypeReal;
    case Kind::Spec: return kTypeSpec;
    case Kind::String: return kTypeString;
    case Kind::Set:
        if (m_intSet) return kTypeSet | kTypeInteger;
        // Members without a flag count as texts. Only an empty set with neither flag answers the
        // bare set code 8.
        return m_members.empty() && !m_textSet ? kTypeSet : kTypeSet | kTypeString;
    default: return 0;
    }
}

TWValue& TWValue::operator+=(const TWValue& other) {
    if (m_kind != Kind::Set) {
        m_members.clear();
        m_kind = Kind::Set;
    }
    // Must run before the members are appended, while the set is still empty. The empty set of no
    // kind plus an empty integer set thus becomes an integer set, 8 | 2 = 10.
    if (m_members.empty() && !m_textSet && !m_intSet) {
        m_intSet = other.m_intSet;
        m_textSet = other.m_textSet;
    }
    for (const auto& m : other.m_members)
        if (!(*this >= m.c_str())) m_members.push_back(m);
    MembersChanged();
    return *this;
}

TWValue& TWValue::operator+=(const char* member) {
    if (m_kind != Kind::Set) {
        m_members.clear();
        m_kind = Kind::Set;
    }
    if (!m_intSet) m_textSet = true;
    if (member && !(*this >= member)) m_members.emplace_back(member);
    MembersChanged();
    return *this;
}

void TWValue::Clear() {
    m_members.clear();
    m_kind = Kind::Set;
    MembersChanged();
}

std::string TWValue::Text() const {
    char buf[64];
    switch (m_kind) {
    case Kind::None: return "<none>";
    // Seventeen significant digits let a double be read back exactly, at the price of 0.1 printing
    // as 0.10000000000000001.
    case Kind::Real: std::snprintf(buf, sizeof buf, "%.17g", m_real); return buf;
    case Kind::Integer: return std::to_string(m_int);
    case Kind::Logical: return m_int ? "True" : "False";
    case Kind::String: return "\"" + m_text + "\"";
    case Kind::Spec:
        switch (m_int) {
        case KZ_SPEC_FREE: return "FREE";
        case KZ_SPEC_INITIAL: return "INITIAL";
        case KZ_SPEC_FIXED: return "FIXED";
        default: return "SPEC" + std::to_string(m_int);
        }
    case Kind::Set: {
        std::string s = "{";
        for (std::size_t i = 0; i < m_members.size(); ++i) s += (i ? "," : "") + m_members[i];
        return s + "}";
    }
    }
    return "";
}

bool TWValue::operator==(const TWValue& o) const {
    // No conversion across kinds: integer 1 differs from real 1.0.
    if (m_kind != o.m_kind) return false;
    switch (m_kind) {
    case Kind::None: return true;
    case Kind::Real: return m_real == o.m_real;
    case Kind::String: return m_text == o.m_text;
    case Kind::Set:
        if (m_members.size() != o.m_members.size()) return false;
        // Position matters, so {A,B} differs from {B,A}, while {a,B} equals {A,b}. The element
        // kind is not compared.
        for (std::size_t i = 0; i < m_members.size(); ++i)
            if (!equalCI(m_members[i], o.m_members[i].c_str())) return false;
        return true;
    default: return m_int == o.m_int;
    }
}

KZ_SetValue::KZ_SetValue(const TWValue& v) : TWValue(v) {
    m_kind = Kind::Set;
}

KZ_SetValue::KZ_SetValue(int typeCode) {
    m_kind = Kind::Set;
    // Masking out bit 8 leaves the element code: 10 leaves 2, a set of integers; 13 leaves 5, a
    // set of texts. A code without bit 8 sets neither flag.
    if ((typeCode & kTypeSet) && (typeCode & ~kTypeSet) == kTypeInteger) m_intSet = true;
    else if ((typeCode & kTypeSet) && (typeCode & ~kTypeSet) != 0) m_textSet = true;
}

void KZ_SetValue::Add(const char* member) {
    if (!m_intSet) m_textSet = true;
    if (member && !(*this >= member)) m_members.emplace_back(member);
    MembersChanged();
}

void KZ_SetValue::AddAll(const std::vector<std::string>& members) {
    std::unordered_set<std::string> present;
    present.reserve(m_members.size() + members.size());
    for (const std::string& m : m_members) present.insert(FoldCase(m));
    for (const std::string& m : members)
        if (present.insert(FoldCase(m)).second) m_members.push_back(m);
    MembersChanged();
}

void KZ_SetValue::Add(int member) {
    // Set first, because the text overload called next marks the set as one of texts unless this
    // flag is already up.
    m_intSet = true;
    Add(std::to_string(member).c_str());
}

KZ_StrSetValue::KZ_StrSetValue(const char* literal) {
    m_textSet = true;
    if (!literal) return;
    std::string current;
    for (const char* p = literal; *p; ++p) {
        // A quote ends a member, so characters after the last quote are never added: A"B yields
        // {A}.
        if (*p == '"') {
            Add(current.c_str());
            current.clear();
        } else {
            current += *p;
        }
    }
}

KZ_IntSetValue::KZ_IntSetValue(int first, int last) {
    // Raised before the early returns, so an empty or refused range still reports itself as an
    // integer set.
    m_intSet = true;
    if (last < first) return;
    // Counted in 64 bits: first..INT_MAX must end, and INT_MIN..INT_MAX has
    // more members than an int counts.
    const std::int64_t count = std::int64_t{last} - first + 1;
    // The limit itself is allowed: 1 to 16777216 is built, 0 to 16777216 is refused.
    if (count > host::kMostSetMembers) {
        host::refusedSets().push_back("the model asked for the integer set " + std::to_string(first) + " to " +
                                      std::to_string(last) + " (" + std::to_string(count) +
                                      " members); the host builds sets of at most " +
                                      std::to_string(host::kMostSetMembers) + " members");
        return;
    }
    // The members are distinct by construction: no membership test, so the
    // cost is linear in the count.
    m_members.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = first; i <= last; ++i) m_members.push_back(std::to_string(i));
}

namespace host {
std::vector<std::string>& refusedSets() {
    static std::vector<std::string> refused;
    return refused;
}
}  // namespace host

KZ_Value::KZ_Value(double v, unsigned b, unsigned a, int stmt) : TWValue(v), m_b(b), m_a(a), m_stmt(stmt) {}
KZ_Value::KZ_Value(int v, unsigned b, unsigned a, int stmt) : TWValue(v), m_b(b), m_a(a), m_stmt(stmt) {}
KZ_Value::KZ_Value(bool v, unsigned b, unsigned a, int stmt) : TWValue(v), m_b(b), m_a(a), m_stmt(stmt) {}
KZ_Value::KZ_Value(const char* v, unsigned b, unsigned a, int stmt) : TWValue(v), m_b(b), m_a(a), m_stmt(stmt) {}
KZ_Value::KZ_Value(KZ_SpecType v, unsigned b, unsigned a, int stmt) : TWValue(v), m_b(b), m_a(a), m_stmt(stmt) {}
// Copying just the TWValue part loses nothing, since KZ_SetValue adds no fields of its own.
KZ_Value::KZ_Value(const KZ_SetValue& v, unsigned b, unsigned a, int stmt) : TWValue(v), m_b(b), m_a(a), m_stmt(stmt) {}
KZ_Value::KZ_Value(const TWValue& v, unsigned b, unsigned a, int stmt) : TWValue(v), m_b(b), m_a(a), m_stmt(stmt) {}

// Answers 0 when the iterator stands at no member, because String then gives "".
int KZ_SetIter::Integer() const { return std::atoi(String()); }

// A null literal is a member of no set and answers 0.
int SetContains(const char* literal, const TWValue& set) { return set >= literal ? 1 : 0; }
int SetCardinality(const TWValue& set) { return set.SetSize(); }
int ValueCardinality(const TWValue& value) { return value.SetSize(); }

// Every field of the former kind is cleared so that no stale text, member or element flag
// survives; the pass arguments and statement number stay.
void KZ_Value::ResetValue(double v) {
    m_kind = Kind::Real;
    m_real = v;
    m_int = 0;
    m_text.clear();
    m_members.clear();
    m_intSet = false;
    m_textSet = false;
    MembersChanged();
}

void KZ_Value::ResetValue(const char* text) {
    m_kind = Kind::String;
    m_real = 0.0;
    m_int = 0;
    // Copied before the members are cleared, so text may point into one of this value's own
    // members.
    m_text = text ? text : "";
    m_members.clear();
    m_intSet = false;
    m_textSet = false;
    MembersChanged();
}
