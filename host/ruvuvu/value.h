// Values and sets: the host's value holder used by every assignment, default
// and option test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Spec codes that assignments give variables.
enum KZ_SpecType : int { KZ_SPEC_NONE = 0, KZ_SPEC_FREE = 1, KZ_SPEC_INITIAL = 2, KZ_SPEC_FIXED = 4 };

class KZ_SetValue;

// A tagged value: real, integer, logical, text, spec code or set.
// Set members keep insertion order; membership ignores letter case.
class TWValue {
public:
    enum class Kind { None, Real, Integer, Logical, String, Spec, Set };

    TWValue() = default;
    explicit TWValue(double r) : m_kind(Kind::Real), m_real(r) {}
    explicit TWValue(int i) : m_kind(Kind::Integer), m_int(i) {}
    explicit TWValue(bool b) : m_kind(Kind::Logical), m_int(b ? 1 : 0) {}
    explicit TWValue(const char* s);
    explicit TWValue(KZ_SpecType s) : m_kind(Kind::Spec), m_int(s) {}
    // Out of line, like every operation that makes or drops a value's text
    // or members: that memory is the host's own whichever library copies or
    // destroys the value (a model library routes its heap to MyAllocate).
    virtual ~TWValue();
    TWValue(const TWValue&);
    TWValue& operator=(const TWValue&);

    Kind kind() const { return m_kind; }
    bool IsSet() const { return m_kind == Kind::Set; }
    bool HasValue() const { return m_kind != Kind::None; }

    // Readers convert where a conversion is meaningful, else answer 0 / "".
    // A real is read inline: packing reads one per array element per call.
    double Real() const { return m_kind == Kind::Real ? m_real : ConvertedReal(); }
    int Integer() const;
    bool Logical() const;
    const char* String() const;
    KZ_SpecType Spec() const;

    // Type codes: 0 none, 1 logical, 2 integer, 3 real, 4 spec code, 5 text;
    // a set has bit 8 set and the code of its elements beside it (8 | 5 a
    // set of texts, 8 | 2 a set of integers; 8 alone an empty set of no
    // element kind yet).
    static constexpr int kTypeLogical = 1, kTypeInteger = 2, kTypeReal = 3, kTypeSpec = 4, kTypeString = 5,
                         kTypeSet = 8;
    int ValueType() const;

    // Set operations; a non-set answers as the empty set.
    int SetSize() const { return static_cast<int>(m_members.size()); }
    bool operator>=(const char* member) const;  // membership, case ignored
    bool Contains(const char* member) const { return *this >= member; }
    TWValue& operator*=(const TWValue& other);  // intersection in place
    TWValue& operator-=(const TWValue& other);  // difference in place
    // Union in place: the other's members appended in their order, those
    // already held (letter case ignored) left out. A set keeps its element
    // kind; an empty set of no kind takes the other's.
    TWValue& operator+=(const TWValue& other);
    TWValue& operator+=(const char* member);  // one member, unless held
    void Clear();                              // the empty set, of the same element kind
    const std::vector<std::string>& Members() const { return m_members; }
    bool IsIntegerSet() const { return m_intSet; }
    // Changes whenever this value's members may have changed (an assignment
    // to the value included), so that a holder can tell an unchanged list
    // without comparing its names. Compare it only within one value object.
    std::uint64_t MembersGeneration() const { return m_membersGeneration.Count(); }

    // A readable form for logs and printing ("1.5", "\"Yes\"", "{A,B}", "FIXED").
    std::string Text() const;
    // Sets compare by their members in order; any empty set equals any other.
    bool operator==(const TWValue& o) const;
    bool operator!=(const TWValue& o) const { return !(*this == o); }

    // 0 when both texts are equal ignoring letter case.
    static int CompareCI(const char* a, const char* b);
    // The text with letters folded as CompareCI ignores them: two texts fold
    // alike exactly when CompareCI calls them equal. Hash keys of names.
    static std::string FoldCase(const std::string& text);

protected:
    double ConvertedReal() const;
    void MembersChanged() { m_membersGeneration.Advance(); }

    // A copy starts where its source stands; an assignment moves the
    // target's count on, never back to the source's.
    class Generation {
    public:
        Generation() = default;
        Generation(const Generation&) = default;
        Generation& operator=(const Generation&) {
            Advance();
            return *this;
        }
        void Advance() { ++m_count; }
        std::uint64_t Count() const { return m_count; }

    private:
        std::uint64_t m_count = 0;
    };

    Kind m_kind = Kind::None;
    double m_real = 0.0;
    int m_int = 0;
    std::string m_text;
    std::vector<std::string> m_members;
    bool m_intSet = false;
    bool m_textSet = false;  // a set of texts, even while empty
    Generation m_membersGeneration;
    friend class KZ_SetValue;
};

// A set value. Members are kept in insertion order without duplicates.
class KZ_SetValue : public TWValue {
public:
    KZ_SetValue() { m_kind = Kind::Set; }
    // The empty set of a type code: 8 | 2 a set of integers, any other code
    // with bit 8 a set of texts (8 alone: of no element kind yet).
    explicit KZ_SetValue(int typeCode);
    explicit KZ_SetValue(const TWValue& v);
    void Add(const char* member);
    void Add(int member);
    // Adds each in order, as Add would, at a constant cost per member.
    void AddAll(const std::vector<std::string>& members);
};

// String set built from a literal in which every member is followed by a
// double quote: "No\"Yes\"" is {No, Yes}. A null literal is the empty set.
class KZ_StrSetValue : public KZ_SetValue {
public:
    explicit KZ_StrSetValue(const char* literal);
};

// Integer set; the range form gives first..last (empty when last < first).
// A range of more than host::kMostSetMembers is not built: the set stays
// empty and host::refusedSets() says why, for the driver to refuse the run.
class KZ_IntSetValue : public KZ_SetValue {
public:
    KZ_IntSetValue() { m_intSet = true; }
    KZ_IntSetValue(int first, int last);
};

namespace host {
// Far beyond any count a flowsheet holds: each member is a model element or
// a column of host objects, and 2^24 of the smallest would fill the memory.
constexpr long long kMostSetMembers = 1LL << 24;
// Why each integer set asked for since the last clear was not built.
std::vector<std::string>& refusedSets();
}  // namespace host

// The value an assignment or a default hands to the host, with the pass
// arguments of the assignment (b, a) and its statement number.
class KZ_Value : public TWValue {
public:
    KZ_Value(double v, unsigned b = 0, unsigned a = 0, int stmt = 0);
    KZ_Value(int v, unsigned b = 0, unsigned a = 0, int stmt = 0);
    KZ_Value(bool v, unsigned b = 0, unsigned a = 0, int stmt = 0);
    KZ_Value(const char* v, unsigned b = 0, unsigned a = 0, int stmt = 0);
    KZ_Value(KZ_SpecType v, unsigned b = 0, unsigned a = 0, int stmt = 0);
    KZ_Value(const KZ_SetValue& v, unsigned b = 0, unsigned a = 0, int stmt = 0);
    KZ_Value(const TWValue& v, unsigned b, unsigned a, int stmt);

    // A new value of the same pass and statement: the holder procedures
    // reuse for every value they write back.
    void ResetValue(double v);
    void ResetValue(const char* text);

    unsigned PassB() const { return m_b; }
    unsigned PassA() const { return m_a; }
    int Statement() const { return m_stmt; }

private:
    unsigned m_b = 0, m_a = 0;
    int m_stmt = 0;
};

// Iteration over a set value in insertion order:
//   KZ_StringSetIter it(set); while (it.Next()) use(it.v());
class KZ_SetIter {
public:
    explicit KZ_SetIter(const TWValue& set) : m_members(&set.Members()) {}
    virtual ~KZ_SetIter() = default;
    bool Next() { return ++m_pos < static_cast<long>(m_members->size()); }
    int Elements() const { return static_cast<int>(m_members->size()); }
    // True while the iterator stands at a member (after a Next that answered true).
    bool AtMember() const { return m_pos >= 0 && m_pos < static_cast<long>(m_members->size()); }
    // The current member; "" when the iterator stands at none.
    const char* String() const { return AtMember() ? (*m_members)[static_cast<std::size_t>(m_pos)].c_str() : ""; }
    int Integer() const;

private:
    const std::vector<std::string>* m_members;
    long m_pos = -1;
};

class KZ_StringSetIter : public KZ_SetIter {
public:
    using KZ_SetIter::KZ_SetIter;
    const char* v() { return String(); }
    const char* fv() const { return String(); }
};

class KZ_IntegerSetIter : public KZ_SetIter {
public:
    using KZ_SetIter::KZ_SetIter;
    int v() { return Integer(); }
    int fv() const { return Integer(); }
};

// Option and set helpers used by generated assignment and equation code.
int SetContains(const char* literal, const TWValue& set);
int SetCardinality(const TWValue& set);
int ValueCardinality(const TWValue& value);
