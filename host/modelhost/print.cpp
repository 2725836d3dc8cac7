/*
 * Turns a finished drive report into a description of its model objects, members, equations and
 * globals, either as indented text or as a JSON tree. PrintDescription and DescriptionJson each
 * walk the report's models, let Shown apply the object filter, and hand every record that passes
 * to helpers for members and for equations. Both forms take their equations from EquationRows and
 * their links from LinkTarget, so a change there shows in both. Text goes out through TextOut,
 * which escapes control characters, while JSON receives the raw strings. UnknownObject uses the
 * same Shown test, so its message and the printed selection agree on which objects exist.
 */
#include "host/modelhost/print.h"

#include <cmath>
#include <utility>
#include <type_traits>

#include "host/drive/expression.h"
#include "host/drive/notation.h"
#include "host/drive/settings.h"
#include "host/drive/walks.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/procedure.h"

namespace driver {
namespace {

using Json = nlohmann::ordered_json;

// Puts a backslash before each double quote and touches nothing else: a"b becomes a\"b. Control
// characters are left for TextOut, which escapes them when the finished text is written.
std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"') out += "\\\"";
        else out += c;
    }
    return out;
}

// The text output: every text given at run time (names, keys, values,
// descriptions) is written with its control characters escaped; the
// printer's own literals are written as they stand, line ends included.
class TextOut {
public:
    explicit TextOut(std::ostream& out) : m_out(out) {}
    // A literal binds here by its array type, so its newlines reach the stream raw. Two literals
    // of different lengths in a conditional expression decay to a pointer and take the std::string
    // overload instead, where a newline in them would come out as \n. A char array filled at run
    // time would bind here too and go out unescaped, so run-time text has to be held in a
    // std::string.
    template <std::size_t N>
    TextOut& operator<<(const char (&literal)[N]) {
        m_out << literal;
        return *this;
    }
    TextOut& operator<<(const std::string& text) {
        m_out << Printable(text);
        return *this;
    }
    // No overload for a run-time `const char*`: give it as a std::string.
    template <class Number, class = std::enable_if_t<std::is_arithmetic_v<Number>>>
    TextOut& operator<<(Number n) {
        m_out << n;
        return *this;
    }

private:
    std::ostream& m_out;
};

// Null gives an empty string without quotes, while an empty but present text gives a pair of
// quotes, so the two stay distinct.
std::string Quoted(const char* s) { return s ? "\"" + Escaped(s) + "\"" : std::string(); }

// Strings are quoted so that the string "25" cannot be taken for the number 25. Reals go through
// FormatReal, and the other kinds use the value's own text.
std::string ValueText(const TWValue& v) {
    if (v.kind() == TWValue::Kind::Real) return FormatReal(v.Real());
    if (v.kind() == TWValue::Kind::String) return "\"" + Escaped(v.String()) + "\"";
    return v.Text();
}

// The top object has an empty path, so the text form and the object filter need a name for it. The
// JSON writes the raw path instead, where the top object is an empty string.
std::string PathOf(const ModelRecord& r) { return r.path.empty() ? "<top>" : r.path; }

// An empty filter shows every record. Otherwise both sides are case-folded and the record's side
// goes through PathOf, so a filter of <TOP> selects the object whose path is empty.
bool Shown(const ModelRecord& r, const DescribeFilter& filter) {
    return filter.object.empty() || TWValue::FoldCase(PathOf(r)) == TWValue::FoldCase(filter.object);
}

// The globals belong to no model object and are members of a kind.
bool GlobalsShown(const DescribeFilter& filter) { return filter.object.empty() && !filter.equationsOnly; }

// "model", "port", "real variable", "array[3]", "global", "external", ...
std::string MemberKind(const KZ_Containable& m) {
    // The first cast that succeeds names the kind. As dynamic_cast also accepts derived classes, a
    // test added for a derived type has to stand above the test for its base, or it is never
    // reached.
    if (dynamic_cast<const KZ_PortType*>(&m)) return "port";
    if (dynamic_cast<const KZ_ModelType*>(&m)) return "model";
    if (auto* a = dynamic_cast<const KZ_Matrix*>(&m)) return "array[" + std::to_string(a->Size()) + "]";
    if (auto* v = dynamic_cast<const KZ_VarParam*>(&m)) return KindLabel(*v);
    return m.KindName();
}

// The object a global or external link stands for, or null.
const KZ_Containable* LinkTarget(const KZ_Containable& m) {
    if (auto* g = dynamic_cast<const KZ_GlobalBase*>(&m)) return g->GlobalLink();
    if (auto* e = dynamic_cast<const KZ_ExternalBase*>(&m)) return const_cast<KZ_ExternalBase*>(e)->ExternalLink();
    return nullptr;
}

// Goes by how the member was declared, whereas LinkTarget goes by its class and may return null.
// Callers therefore have to handle a link without a target.
bool IsLink(const KZ_Containable& m) { return m.DeclKind() != KZ_Containable::Kind::Ordinary; }

// "value 25.0  lower 0.0  upper 1e+30  spec FREE  valid {A,B}  unit C"
std::string AttributesText(const KZ_VarParam& v) {
    std::string s;
    for (int a = 0; a < static_cast<int>(KZ_Attr::COUNT); ++a) {
        const auto attr = static_cast<KZ_Attr>(a);
        const TWValue& value = v.attr(attr);
        // Attributes without a value and an empty VALID set are left out to keep the line short.
        // AttributesJson skips none, so its readers find a key for every attribute.
        if (!value.HasValue() || (attr == KZ_Attr::VALID && value.SetSize() == 0)) continue;
        std::string name = AttrName(attr);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        s += "  " + name + " " + ValueText(value);
    }
    if (!v.Unit().empty()) s += "  unit " + v.Unit();
    return s;
}

void PrintMember(TextOut& out, const KZ_Containable& m) {
    out << "    " << m.Name() << "  " << (IsLink(m) ? (m.DeclKind() == KZ_Containable::Kind::Global ? "global" : "external")
                                                    : MemberKind(m));
    if (m.Description()) out << "  " << Quoted(m.Description());
    if (m.Direction() != 0) out << "  direction " << m.Direction();
    if (IsLink(m)) {
        const KZ_Containable* target = LinkTarget(m);
        out << "  -> " << (target ? (target->FullName().empty() ? target->Name() : target->FullName()) : "(unresolved)");
        // A dynamic_cast of a null pointer yields null, so an unresolved link needs no test of its
        // own here and prints no attributes. For a resolved link the values shown are those of the
        // target.
        if (auto* v = dynamic_cast<const KZ_VarParam*>(target)) out << AttributesText(*v);
    } else if (auto* v = dynamic_cast<const KZ_VarParam*>(&m)) {
        out << AttributesText(*v);
    }
    out << "\n";
    if (auto* a = dynamic_cast<const KZ_Matrix*>(&m))
        for (const auto& e : a->Elements()) {
            out << "      " << e.object->Name() << "  " << MemberKind(*e.object);
            if (auto* v = dynamic_cast<const KZ_VarParam*>(e.object)) out << AttributesText(*v);
            out << "\n";
        }
}

// One printed equation and where its details come from. Explicit rows may carry a structure and
// never a call; procedure rows carry a call and never a structure. The structure is null when the
// paired entries run out, so it has to be tested before use.
struct EquationRow {
    const KZ_EquationType* eq;
    const KZ_StructureEntry* structure;  // explicit equations: what SetUpEquations registered
    const PatternItem* call = nullptr;   // procedure equations: their call
};

// `items` outlives the rows, which point into it.
std::vector<EquationRow> EquationRows(const KZ_ModelType& model, const std::vector<PatternItem>& items) {
    std::vector<EquationRow> rows;
    const std::vector<const KZ_StructureEntry*> paired = PairedEntries(model);
    std::size_t next = 0;
    for (const PatternItem& p : items) {
        if (p.kind == PatternItem::Kind::Conditional) continue;
        const KZ_StructureEntry* s = next < paired.size() ? paired[next] : nullptr;
        // Each item that is not conditional uses up one paired entry, procedure calls included,
        // even though only explicit rows keep theirs. For explicit, procedure, conditional,
        // explicit, the two explicit rows get entries 0 and 2. Advancing for explicit items only
        // would give the last one entry 1, which stands at the procedure's place.
        ++next;
        if (p.kind == PatternItem::Kind::Explicit) rows.push_back({p.equation, s});
        // One call can own several equations; each gets its own row, and all of them point to the
        // same item.
        for (const KZ_EquationType* eq : p.procEquations) rows.push_back({eq, nullptr, &p});
    }
    return rows;
}

// Gives the first conditional entry of the pattern as name and infix text. A condition that fails
// to decode is shown with its error, so the rest of the description is still printed. The result
// holds at least the colon once a condition is found, which lets callers take an empty string to
// mean there is none.
std::string ConditionText(const KZ_ModelType& model) {
    for (const KZ_PatternEntry& e : model.Pattern())
        if (e.kind == KZ_PatternEntry::Kind::CondExpress)
            if (auto* ex = dynamic_cast<const KZ_ModelTypeEx*>(&model)) {
                Decoded d = Decode(ex->Condition());
                return e.name + ": " + (d.ok() ? Infix(d.root) : "<malformed: " + d.error + ">");
            }
    return {};
}

std::string NonZeroText(const KZ_StructureEntry& s) {
    std::string t;
    for (std::size_t i = 0; i < s.nonZeroNames.size(); ++i) t += (i ? ", " : "") + s.nonZeroNames[i];
    return t;
}

void PrintEquations(TextOut& out, const ModelRecord& r) {
    const std::vector<PatternItem> items = PatternItems(*r.model);
    const std::vector<EquationRow> rows = EquationRows(*r.model, items);
    out << "  equations: " << r.patternResult << " (SetUpEquations counted " << r.setUpResult << ")\n";
    for (const EquationRow& row : rows) {
        const KZ_EquationType& eq = *row.eq;
        out << "    #" << eq.index << " " << EquationName(eq) << "  group " << eq.group;
        // Branch 0 is left unsaid in the text, while EquationJson writes the number in every case.
        if (eq.branch) out << "  branch " << eq.branch;
        out << ": " << EquationForm(eq) << "\n";
        if (row.structure) out << "        non-zeros: " << NonZeroText(*row.structure) << "\n";
    }
    if (std::string c = ConditionText(*r.model); !c.empty()) out << "  condition " << c << "\n";
    for (const std::string& line : LeftOutLines(*r.model)) out << "  " << line << "\n";
    for (const std::string& line : IdentityLines(*r.model)) out << "  identity " << line << "\n";
}

// An attribute as the model reads it: a variable's connection and match
// follow its port's connection unless the user stated them.
TWValue ReadAttribute(const KZ_VarParam& v, KZ_Attr attr) {
    if (auto* variable = dynamic_cast<const KZ_Variable*>(&v)) {
        if (attr == KZ_Attr::ISCONNECTED) return variable->ISCONNECTED();
        if (attr == KZ_Attr::ISMATCHED) return variable->ISMATCHED();
    }
    return v.attr(attr);
}

Json AttributesJson(const KZ_VarParam& v) {
    Json j = Json::object();
    j["kind"] = KindLabel(v);
    for (int a = 0; a < static_cast<int>(KZ_Attr::COUNT); ++a) {
        std::string name = AttrName(static_cast<KZ_Attr>(a));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // PutValue may add a second key beside this one, for a real value that is not finite.
        PutValue(j, name, ReadAttribute(v, static_cast<KZ_Attr>(a)));
    }
    j["unit"] = v.Unit();
    return j;
}

Json MemberJson(const KZ_Containable& m) {
    Json j;
    j["name"] = m.Name();
    j["kind"] = MemberKind(m);
    // Indexed by the numeric value of the declaration kind, without a range check. The strings
    // have to keep the enum's order, and a new kind needs its string here, or the lookup reads
    // past the end.
    static const char* const decl[] = {"ordinary", "global", "external"};
    j["declaration"] = decl[static_cast<int>(m.DeclKind())];
    j["description"] = m.Description() ? Json(m.Description()) : Json(nullptr);
    j["direction"] = m.Direction();
    if (IsLink(m)) {
        const KZ_Containable* target = LinkTarget(m);
        j["link"] = target ? Json(target->FullName().empty() ? target->Name() : target->FullName()) : Json(nullptr);
        // The values of a link are its target's, written under the same key an ordinary variable
        // uses. The declaration and link keys tell the two cases apart; an unresolved link has a
        // null link and no values.
        if (auto* v = dynamic_cast<const KZ_VarParam*>(target)) j["values"] = AttributesJson(*v);
    } else if (auto* v = dynamic_cast<const KZ_VarParam*>(&m)) {
        j["values"] = AttributesJson(*v);
    }
    if (auto* a = dynamic_cast<const KZ_Matrix*>(&m)) {
        Json elements = Json::array();
        for (const auto& e : a->Elements()) {
            Json el;
            el["key"] = e.key;
            el["name"] = e.object->Name();
            el["kind"] = MemberKind(*e.object);
            if (auto* v = dynamic_cast<const KZ_VarParam*>(e.object)) el["values"] = AttributesJson(*v);
            elements.push_back(el);
        }
        j["elements"] = elements;
    }
    return j;
}

// The call's registration as row files pin it: class, mode, call site, flag
// and every bound argument in binding order.
Json CallJson(const PatternItem& item, const ModelRecord& r) {
    const CallText call = DescribeCall(item, *r.model, r.groupBase);
    Json j;
    j["class"] = call.className;
    j["mode"] = call.mode;
    j["callSite"] = call.callSite;
    j["flag"] = call.flag;
    j["operands"] = call.operands;
    return j;
}

Json EquationJson(const EquationRow& row, const ModelRecord& r) {
    const KZ_EquationType& eq = *row.eq;
    Json j;
    j["index"] = eq.index;
    j["name"] = eq.name;
    j["qualifier"] = eq.qualifier;
    j["group"] = eq.group;
    j["branch"] = eq.branch;
    j["procedure"] = eq.IsProcedureEquation();
    // Counts the group from the record's own base: group 12 with a base of 10 gives 2.
    j["groupOffset"] = eq.group - r.groupBase;
    j["form"] = EquationForm(eq);
    j["identity"] = IsIdentity(eq);  // set aside from the square count
    j["tokens"] = TokenTexts(eq.tokens, *r.model);
    if (row.call) j["call"] = CallJson(*row.call, r);
    // The two routine keys appear only for a procedure equation whose procedure is set. A
    // procedure that lacks one of the names gets null for it, so a missing key and a null mean
    // different things.
    if (auto* proc = dynamic_cast<const KZ_ProcedureEquationType*>(&eq); proc && proc->procedure) {
        j["entryPoint"] = proc->procedure->EntryPointName() ? Json(proc->procedure->EntryPointName()) : Json(nullptr);
        j["routineLibrary"] = proc->procedure->LibraryName() ? Json(proc->procedure->LibraryName()) : Json(nullptr);
    }
    Json nz = Json::array();
    // The names registered for an explicit equation are used where it has a structure entry. Other
    // rows fall back on the equation's tokens, one name per token in their order, with repeats
    // kept.
    if (row.structure)
        for (const std::string& n : row.structure->nonZeroNames) nz.push_back(n);
    else
        for (const KZ_Token& t : eq.tokens) nz.push_back(t.text);
    j["nonZeros"] = nz;
    return j;
}

// The ordered JSON type keeps keys in the order they are first assigned, so the order of the
// statements here is the order in the output.
Json ModelJson(const ModelRecord& r, const DescribeFilter& filter) {
    Json j;
    j["path"] = r.path;
    j["depth"] = r.depth;
    j["kind"] = MemberKind(*r.model);
    j["description"] = r.model->KZ_DefaultDESCRIPTION() ? Json(r.model->KZ_DefaultDESCRIPTION()) : Json(nullptr);
    j["componentList"] = r.model->ComponentList().fv().Members();
    if (!filter.equationsOnly) {
        Json members = Json::array();
        for (const KZ_Containable* m : r.model->Members()) members.push_back(MemberJson(*m));
        j["members"] = members;
    }
    // Returning here leaves the equation keys out altogether, so a reader can tell equations that
    // were not asked for from an object that has none, whose array is empty.
    if (filter.membersOnly) return j;
    j["equationCount"] = r.setUpResult;
    j["groupBase"] = r.groupBase;
    Json eqs = Json::array();
    // Held in a named variable because each procedure row points into it. Under the rules before
    // C++23, a temporary passed within the loop header would be gone before the first pass, and
    // row.call would dangle.
    const std::vector<PatternItem> items = PatternItems(*r.model);
    for (const EquationRow& row : EquationRows(*r.model, items)) eqs.push_back(EquationJson(row, r));
    j["equations"] = eqs;
    if (std::string c = ConditionText(*r.model); !c.empty()) j["condition"] = c;
    Json skipped = Json::array();
    if (const auto* skips = r.model->SkippedInstances())
        for (const KZ_SkippedInstance& s : *skips) skipped.push_back({{"equation", s.equation}, {"missing", s.missing}});
    j["skipped"] = skipped;
    Json dropped = Json::array();
    if (const auto* drops = r.model->DroppedOperands())
        for (const KZ_DroppedOperands& d : *drops)
            dropped.push_back({{"equation", d.equation}, {"index", d.index}, {"count", d.count}, {"missing", d.missing}});
    j["dropped"] = dropped;
    return j;
}

}  // namespace

Json ValueJson(const TWValue& v) {
    switch (v.kind()) {
    case TWValue::Kind::None: return nullptr;
    // JSON has no form for NaN or infinity, so both become null. PutValue is the way to keep which
    // of them it was.
    case TWValue::Kind::Real: return std::isfinite(v.Real()) ? Json(v.Real()) : Json(nullptr);
    case TWValue::Kind::Integer: return v.Integer();
    case TWValue::Kind::Logical: return v.Logical();
    case TWValue::Kind::String: return v.String();
    case TWValue::Kind::Spec: return v.Text();
    case TWValue::Kind::Set: return v.Members();
    }
    return nullptr;
}

namespace {

// The character at text[at] and the bytes it takes: a UTF-8 sequence's code
// point, or a byte that starts none read as the character of its value (as a
// terminal reading single bytes would: 0x85 is NEL there too).
std::pair<char32_t, std::size_t> CharacterAt(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8Length(text, at);
    if (length <= 1) return {lead, 1};
    // The shift leaves just the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three,
    // 0x07 for four. For E2 80 A8 the lead gives 2, the next byte makes it 0x80, and the last
    // makes it 0x2028, the line separator.
    char32_t code = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3f);
    return {code, length};
}

// Writes exactly count digits from the highest down, padding with zeros and dropping any digits
// above them. Hex(0x2028, 4) gives 2028, but a count of 2 would give only 28.
std::string Hex(char32_t v, int count) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) s += digits[(v >> shift) & 15];
    return s;
}

// How a control character is written: \n, \t, \r; \xNN below U+0100 (the
// C0 and C1 controls, DEL); \uNNNN for the line and paragraph separators.
// Empty for any other character, which is written as it stands.
std::string ControlEscape(char32_t c) {
    if (c == '\n') return "\\n";
    if (c == '\t') return "\\t";
    if (c == '\r') return "\\r";
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return "\\x" + Hex(c, 2);
    if (c == 0x2028 || c == 0x2029) return "\\u" + Hex(c, 4);
    return {};
}

}  // namespace

// Walks the text one character at a time, so a multi-byte character is copied or escaped as a
// whole. CharacterAt reports at least one byte, which keeps the loop moving on malformed input.
std::string Printable(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = CharacterAt(text, at);
        // A byte that starts no UTF-8 sequence is escaped whatever its value:
        // what is printed stays UTF-8.
        const bool stray = length == 1 && code >= 0x80;
        // A lone byte E9 comes out as \xe9, while the same character encoded as C3 A9 has length 2
        // and is copied unchanged. C2 85 is well formed but decodes to a control character, so
        // ControlEscape turns it into \x85.
        if (std::string escape = stray ? "\\x" + Hex(code, 2) : ControlEscape(code); !escape.empty()) out += escape;
        else out.append(text, at, length);
        at += length;
    }
    return out;
}

void PrintDescription(std::ostream& stream, const DriveReport& report, const DescribeInfo& info) {
    TextOut out(stream);
    out << "model type " << info.type << " from " << info.library << "\n";
    out << "assignments " << (report.settled ? "settled after " : "did not settle after ") << report.rounds
        << " round(s); " << report.models.size() << " model object(s)\n";
    const DescribeFilter& filter = info.filter;
    for (const ModelRecord& r : report.models) {
        if (!Shown(r, filter)) continue;
        out << "\n== " << PathOf(r) << "  " << MemberKind(*r.model);
        if (const char* d = r.model->KZ_DefaultDESCRIPTION()) out << "  " << Quoted(d);
        out << "\n  component list " << r.model->ComponentList().fv().Text() << "\n";
        if (!filter.equationsOnly) {
            out << "  members:\n";
            for (const KZ_Containable* m : r.model->Members()) PrintMember(out, *m);
        }
        if (!filter.membersOnly) PrintEquations(out, r);
    }
    const auto globals = host::globals();
    // Without any globals the heading is left out as well.
    if (globals.empty() || !GlobalsShown(filter)) return;
    out << "\n== globals\n";
    for (const auto& [name, object] : globals) {
        out << "    " << name;
        if (auto* v = dynamic_cast<const KZ_VarParam*>(object)) out << "  " << KindLabel(*v) << AttributesText(*v);
        out << "\n";
    }
}

// Returns an empty string as soon as one record passes the filter, which callers can read as no
// error. The message lists the paths gathered on the way, and it is built only after every record
// has failed, so the list is complete.
std::string UnknownObject(const DriveReport& report, const DescribeFilter& filter) {
    std::string names;
    for (const ModelRecord& r : report.models) {
        if (Shown(r, filter)) return {};
        names += (names.empty() ? "" : ", ") + PathOf(r);
    }
    return "--object " + filter.object + ": the model has no object " + filter.object + "; its model objects are " +
           names;
}

void PutReal(Json& j, const std::string& key, double value) {
    if (std::isfinite(value)) {
        j[key] = value;
        return;
    }
    j[key] = nullptr;
    // NaN is tested first because comparing it with 0 is false, which would label it -inf. A lower
    // bound of minus infinity under the key lower gives lower as null and lowerNotFinite as
    // "-inf".
    j[key + "NotFinite"] = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
}

void PutValue(Json& j, const std::string& key, const TWValue& value) {
    if (value.kind() == TWValue::Kind::Real) PutReal(j, key, value.Real());
    else j[key] = ValueJson(value);
}

Json DescriptionJson(const DriveReport& report, const DescribeInfo& info) {
    Json j;
    j["type"] = info.type;
    j["library"] = info.library;
    j["rounds"] = report.rounds;
    j["settled"] = report.settled;
    Json models = Json::array();
    for (const ModelRecord& r : report.models)
        if (Shown(r, info.filter)) models.push_back(ModelJson(r, info.filter));
    j["models"] = models;
    j["warnings"] = info.warnings;
    // Without the globals key the filter has excluded them; an empty array means there are none.
    if (!GlobalsShown(info.filter)) return j;
    Json globals = Json::array();
    for (const auto& [name, object] : host::globals()) {
        Json g;
        g["name"] = name;
        if (auto* v = dynamic_cast<const KZ_VarParam*>(object)) g["values"] = AttributesJson(*v);
        globals.push_back(g);
    }
    j["globals"] = globals;
    return j;
}

}  // namespace driver
