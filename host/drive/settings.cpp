#include "host/drive/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "host/drive/near_name.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/model.h"

namespace driver {
namespace {

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string Unquote(const std::string& s) {
    std::string t = Trim(s);
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) return t.substr(1, t.size() - 2);
    return t;
}

struct Segment {
    std::string name;
    std::vector<std::string> keys;
    bool indexed = false;
};

// "PVAP(1).T" -> {PVAP, [1]}, {T}; dots and commas inside quotes or
// parentheses belong to the key. A segment's keys close it: only a dot or
// the end may follow them ("Y(A)x" and "Y(A)(B)" are malformed).
bool SplitPath(const std::string& path, std::vector<Segment>& out, std::string& error) {
    Segment seg;
    std::string key;
    int depth = 0;
    char quote = 0;
    bool closed = false;  // the segment's keys are closed
    for (char c : path) {
        if (closed && c != '.' && !quote) {
            error = std::string("'") + c + "' follows the closing parenthesis of " + Trim(seg.name) + "(...)";
            return false;
        }
        if (quote) {
            (depth ? key : seg.name) += c;
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
            (depth ? key : seg.name) += c;
        } else if (c == '(' && depth == 0) {
            depth = 1;
            seg.indexed = true;
        } else if (c == ')' && depth == 1) {
            depth = 0;
            closed = true;
            seg.keys.push_back(Unquote(key));
            key.clear();
        } else if (c == ',' && depth == 1) {
            seg.keys.push_back(Unquote(key));
            key.clear();
        } else if (c == '.' && depth == 0) {
            out.push_back(seg);
            seg = Segment{};
            closed = false;
        } else if (c == ')') {
            error = "')' without '('";
            return false;
        } else {
            (depth ? key : seg.name) += c;
        }
    }
    if (depth || quote) {
        error = "unbalanced parentheses or quotes";
        return false;
    }
    out.push_back(seg);
    for (Segment& s : out) {
        s.name = Trim(s.name);
        if (s.name.empty()) {
            error = "empty member name";
            return false;
        }
    }
    return true;
}

bool AttributeNamed(const std::string& name, KZ_Attr& attr) {
    for (KZ_Attr a : {KZ_Attr::VALUE, KZ_Attr::LOWER, KZ_Attr::UPPER, KZ_Attr::SPEC, KZ_Attr::RECORD,
                      KZ_Attr::ISCONNECTED, KZ_Attr::ISMATCHED}) {
        if (TWValue::CompareCI(name.c_str(), AttrName(a)) == 0) {
            attr = a;
            return true;
        }
    }
    return false;
}

// The member of that name. Where a model has two (its own and a global link
// of the same name), a plain name reaches its own and `global` the link.
KZ_Containable* FindMember(const KZ_Container& container, const std::string& name, bool global) {
    KZ_Containable* found = nullptr;
    for (KZ_Containable* m : container.Members()) {
        if (TWValue::CompareCI(m->Name().c_str(), name.c_str()) != 0) continue;
        const bool isGlobal = m->DeclKind() == KZ_Containable::Kind::Global;
        if (global ? isGlobal : !isGlobal) return m;
        if (!global && !found) found = m;
    }
    return found;
}

// The names of a container's members: its globals, or all of them.
std::vector<std::string> MemberNames(const KZ_Container& container, bool global) {
    std::vector<std::string> names;
    for (const KZ_Containable* m : container.Members())
        if (!global || m->DeclKind() == KZ_Containable::Kind::Global) names.push_back(m->Name());
    return names;
}

// Follows global and external links to the object they stand for.
KZ_Containable* Linked(KZ_Containable* m) {
    if (auto* g = dynamic_cast<KZ_GlobalBase*>(m)) return g->GlobalLink();
    if (auto* e = dynamic_cast<KZ_ExternalBase*>(m)) return e->ExternalLink();
    return m;
}

std::string KeyText(const Segment& s) {
    std::string k;
    for (std::size_t i = 0; i < s.keys.size(); ++i) k += (i ? "," : "") + s.keys[i];
    return s.name + "(" + k + ")";
}

// A number's text read whole; `ranged` is false where strtod went out of
// range (an overflow, or a nonzero value that underflowed to 0).
bool ReadNumber(const std::string& text, double& out, bool& ranged) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(t.c_str(), &end);
    ranged = errno != ERANGE || (out != 0.0 && !std::isinf(out));
    return *end == '\0';
}

// A nonzero magnitude below the smallest normal double: its digits run out
// (2e-323 : 3e-323 reads as 4 : 6 units of the last place, 5e-323 as 10),
// so the ratios of flows and fractions the stream normalises are lost.
bool Subnormal(double v, bool ranged) { return v == 0.0 ? !ranged : std::fabs(v) < DBL_MIN; }

// A finite real whose ratios to others hold: too large, too small in
// magnitude for a normal double, nan and inf are refused.
bool ParseReal(const std::string& text, double& out) {
    bool ranged = true;
    return ReadNumber(text, out, ranged) && std::isfinite(out) && !Subnormal(out, ranged);
}

// "; ..." naming the range a real takes, for a number outside it; empty
// for any other text.
std::string RangeHint(const std::string& text) {
    double v = 0.0;
    bool ranged = true;
    if (!ReadNumber(text, v, ranged)) return {};
    const auto exact = [](double x) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", x);
        return std::string(buf);
    };
    if (std::isinf(v) && !ranged) return "; a real's magnitude is at most " + exact(DBL_MAX);
    if (Subnormal(v, ranged))
        return "; a real is 0 or of magnitude at least " + exact(DBL_MIN) +
               ", the smallest normal double (below it too few digits are left to keep the ratios of values)";
    return {};
}

bool ParseInt(const std::string& text, int& out) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseLogical(const std::string& text, bool& out) {
    const std::string t = Trim(text);
    for (const char* yes : {"true", "yes", "1"})
        if (TWValue::CompareCI(t.c_str(), yes) == 0) return out = true, true;
    for (const char* no : {"false", "no", "0"})
        if (TWValue::CompareCI(t.c_str(), no) == 0) return out = false, true;
    return false;
}

bool ParseSpec(const std::string& text, KZ_SpecType& out) {
    static const std::pair<const char*, KZ_SpecType> names[] = {
        {"FIXED", KZ_SPEC_FIXED}, {"FREE", KZ_SPEC_FREE}, {"INITIAL", KZ_SPEC_INITIAL}, {"NONE", KZ_SPEC_NONE}};
    const std::string t = Trim(text);
    for (const auto& [name, spec] : names)
        if (TWValue::CompareCI(t.c_str(), name) == 0) return out = spec, true;
    int code = 0;
    if (ParseInt(t, code) && (code == 0 || code == 1 || code == 2 || code == 4))
        return out = static_cast<KZ_SpecType>(code), true;
    return false;
}

// Which members hold an attribute besides the value: bounds belong to reals,
// the spec, the record flag and the connection flags to variables.
bool HasAttribute(const KZ_VarParam& m, KZ_Attr attr) {
    switch (attr) {
    case KZ_Attr::LOWER:
    case KZ_Attr::UPPER: return KindOf(m) == ValueKind::Real;
    case KZ_Attr::SPEC:
    case KZ_Attr::RECORD:
    case KZ_Attr::ISCONNECTED:
    case KZ_Attr::ISMATCHED: return dynamic_cast<const KZ_Variable*>(&m) != nullptr;
    default: return true;
    }
}

// The members an attribute belongs to, in words; null for the value.
const char* AttributeOwners(KZ_Attr attr) {
    switch (attr) {
    case KZ_Attr::LOWER:
    case KZ_Attr::UPPER: return "real variables and real parameters";
    case KZ_Attr::SPEC:
    case KZ_Attr::RECORD:
    case KZ_Attr::ISCONNECTED:
    case KZ_Attr::ISMATCHED: return "variables";
    default: return nullptr;
    }
}

// "; T is in C: give T=30" for a real refused as a number with a unit after
// it ("30C", "30 C", "30 degC"): the member takes the number alone, in its
// own unit. Empty for any other text.
std::string UnitHint(const KZ_VarParam& m, const std::string& name, const std::string& text) {
    const std::string t = Trim(text);
    char* end = nullptr;
    const double number = std::strtod(t.c_str(), &end);
    std::string unit = Trim(end);
    const auto first = static_cast<unsigned char>(unit.empty() ? ' ' : unit.front());
    if (end == t.c_str() || !std::isfinite(number) || !(std::isalpha(first) || first == '%' || first >= 0x80))
        return {};
    if (m.Unit().empty()) return "; " + name + " has no unit: give the number alone";
    for (const std::string degree : {"\u00b0", "deg"})
        if (unit.size() > degree.size() && TWValue::CompareCI(unit.substr(0, degree.size()).c_str(), degree.c_str()) == 0)
            unit.erase(0, degree.size());
    const std::string hint = "; " + name + " is in " + m.Unit() + ": give ";
    if (TWValue::CompareCI(unit.c_str(), m.Unit().c_str()) == 0) return hint + name + "=" + t.substr(0, end - t.c_str());
    return hint + "the number alone, in " + m.Unit();
}

// The offset of the first byte that starts no UTF-8 sequence, or npos.
std::size_t Utf8Fault(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) return at;
        at += length;
    }
    return std::string::npos;
}

// What gives the index sets whose names say little to a user their
// members: the options a user sets instead.
struct IndexSetSource {
    std::vector<const char*> sets;
    const char* source;
};
const IndexSetSource kIndexSetSources[] = {
    {{"KZ_SSENSOR_SET1"}, "SENSORACTIVE=Yes makes it {1}"},
    {{"KZ_PVAP_SET1", "KZ_PLIQ_SET1", "KZ_PLIQW_SET1", "KZ_PFLASH2_SET1", "KZ_PFLASH2W_SET1", "KZ_PFLASH3_SET1"},
     "VALIDPHASES picks which phase-property array gets the element 1: a sensor's only with CALCPHASEPROPS=Yes "
     "or a property that needs a flash, a stream's none while IN_F is connected"},
    {{"KZ_RARRAY_SET1"}, "DISTRIBUTION, POLYMER_IN_STREAM, NPTSMWD and UPPER give its points"},
    {{"SEGMENTS"}, "--list-option Segments=... gives it"},
    {{"SITES"}, "--list-option SITES=N makes it 1 to N"},
    {{"FEEDINDEX"}, "FEEDCOMPS gives it where ASSAYBLEND is true, the component list where it is false"},
    {{"FEEDINDEX1"},
     "the component list where FLOWBASIS is StdVol or COMPBASIS a standard-volume or concentration basis, else "
     "empty"},
};

// "its keys come from KZ_SSENSOR_SET1 = {} (SENSORACTIVE=Yes makes it {1})":
// where an array's elements come from, and what a user sets to change it.
std::string ElementSource(const KZ_Matrix& array) {
    std::string text;
    for (const KZ_Set* set : array.SizedBy()) {
        const bool components = dynamic_cast<const KZ_COMPONENTLISTNAME*>(set) != nullptr;
        text += text.empty() ? "its keys come from " : " and ";
        text += (components ? std::string("the component list") : set->Name()) + " = " + set->fv().Text();
        const char* source = components ? "--components gives it" : nullptr;
        for (const IndexSetSource& row : kIndexSetSources)
            for (const char* name : row.sets)
                if (TWValue::CompareCI(name, set->Name().c_str()) == 0) source = row.source;
        if (source) text += std::string(" (") + source + ")";
    }
    return text;
}

bool HasMember(const std::vector<std::string>& members, const std::string& name) {
    return std::any_of(members.begin(), members.end(),
                       [&](const std::string& m) { return TWValue::CompareCI(m.c_str(), name.c_str()) == 0; });
}

// Whether `key` names an element of one of the model's arrays of
// sub-models (an assay, ASSAYS(X)): a composition the model holds by that
// name, never a component to add.
bool NamesSubModel(KZ_ModelType& model, const std::string& key) {
    for (KZ_Containable* m : model.Members())
        if (const auto* array = dynamic_cast<KZ_Matrix*>(m))
            if (dynamic_cast<KZ_ModelType*>(array->FindKey({key}))) return true;
    return false;
}

// Keys of `keys` that are no component of `model`, on an array whose keys
// are a set of components the model keeps for itself (FEEDINDEX): told
// as components to add, which the user can do,
// rather than through the set. Empty where every key is a component, or
// where one names a sub-model (its set's source tells how it gets in).
std::string NotComponents(const KZ_Matrix& array, const std::vector<std::string>& keys, KZ_ModelType* model) {
    if (!model || keys.size() != array.SizedBy().size()) return {};
    const std::vector<std::string> components = model->ComponentList().fv().Members();
    std::vector<std::string> absent;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KZ_Set* set = array.SizedBy()[i];
        if (dynamic_cast<const KZ_COMPONENTLISTNAME*>(set)) continue;  // said as the component list already
        const std::vector<std::string> members = set->fv().Members();
        const bool ofComponents = !members.empty() && std::all_of(members.begin(), members.end(), [&](auto& m) {
            return HasMember(components, m);
        });
        if (NamesSubModel(*model, keys[i])) return {};
        if (ofComponents && !HasMember(components, keys[i])) absent.push_back(keys[i]);
    }
    if (absent.empty()) return {};
    std::string names;
    for (const std::string& a : absent) names += (names.empty() ? "" : ",") + a;
    return (absent.size() == 1 ? names + " is not a component" : names + " are not components") +
           " of the list = " + model->ComponentList().fv().Text() + ": add " + names + " to --components";
}

}  // namespace

std::size_t Utf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xbf;  // the range of the byte after the lead
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    return length;
}

std::string ListFault(const std::vector<std::string>& names) {
    std::unordered_map<std::string, const std::string*> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (const std::size_t bad = Utf8Fault(name); bad != std::string::npos)
            return "name " + std::to_string(i + 1) + " is not valid UTF-8 (byte " + std::to_string(bad + 1) + ")";
        const auto [at, added] = seen.emplace(TWValue::FoldCase(name), &name);
        if (added) continue;
        if (*at->second == name) return "'" + name + "' is given twice";
        return "'" + *at->second + "' and '" + name +
               "' differ only in letter case, which the host ignores: give one of them";
    }
    return {};
}

std::string KeyFault(const std::string& name) {
    const std::string path = "Y(" + name + ")";
    if (name.find('=') != std::string::npos)
        return "in " + path + "=VALUE the path ends at the first '='";
    std::vector<Segment> segments;
    std::string error;
    if (!SplitPath(path, segments, error)) return path + " is a malformed path: " + error;
    if (segments.size() != 1 || segments[0].keys.size() != 1) return path + " names no single element";
    if (segments[0].keys[0] != name) return path + " names the key '" + segments[0].keys[0] + "'";
    return {};
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    for (char c : text + ",") {
        if (c != ',') {
            item += c;
            continue;
        }
        if (std::string t = Trim(item); !t.empty()) out.push_back(t);
        item.clear();
    }
    return out;
}

std::string UserSetting::Refused(const std::string& why) const {
    std::string message = Option();
    message.append(" ").append(Text()).append(": ").append(why);
    return message;
}

std::string SettingKey(const std::string& path) {
    // Every spelling of one member is one key: blanks around names and keys
    // and the quotes of a key aside (FCR( A ), FCR('A'): FCR(A)), letter
    // case as the host ignores it. A path that does not split is its text.
    const bool global = path.rfind("::", 0) == 0;
    std::vector<Segment> segments;
    std::string error;
    std::string key = path;
    if (SplitPath(global ? path.substr(2) : path, segments, error)) {
        key = global ? "::" : "";
        for (std::size_t i = 0; i < segments.size(); ++i)
            key += (i ? "." : "") + (segments[i].indexed ? KeyText(segments[i]) : segments[i].name);
    }
    key = TWValue::FoldCase(key);
    const std::string value = ".value";
    if (key.size() > value.size() && key.compare(key.size() - value.size(), value.size(), value) == 0)
        key.resize(key.size() - value.size());
    return key;
}

bool ParseSetting(const std::string& arg, UserSetting& out, std::string& error, const char* option) {
    const auto eq = arg.find('=');
    if (eq == std::string::npos) {
        error = std::string(option) + " " + arg + ": expected NAME=VALUE";
        return false;
    }
    out.path = Trim(arg.substr(0, eq));
    out.value = arg.substr(eq + 1);
    if (out.path.empty()) {
        error = std::string(option) + " " + arg + ": no name before '='";
        return false;
    }
    return true;
}

SettingTarget ResolvePath(KZ_Container& top, const std::string& path) {
    SettingTarget target;
    std::vector<Segment> segments;
    std::string error;
    // "::NAME": the global the model links under that name.
    const bool global = path.rfind("::", 0) == 0;
    if (!SplitPath(global ? path.substr(2) : path, segments, error)) {
        target.missing = "malformed member path '" + path + "': " + error;
        return target;
    }
    KZ_Containable* current = &top;
    std::string where = "the model";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& seg = segments[i];
        const bool last = i + 1 == segments.size();
        if (last && !seg.indexed && dynamic_cast<KZ_VarParam*>(current) && AttributeNamed(seg.name, target.attr)) break;
        auto* container = dynamic_cast<KZ_Container*>(current);
        const bool wantGlobal = global && i == 0;
        KZ_Containable* member = container ? FindMember(*container, seg.name, wantGlobal) : nullptr;
        if (!member) {
            target.missing = where + " has no " + (wantGlobal ? "global " : "member ") + seg.name;
            if (container) target.missing += DidYouMean(seg.name, MemberNames(*container, wantGlobal));
            return target;
        }
        current = Linked(member);
        if (!current) {
            target.missing = "link " + seg.name + " of " + where + " is not resolved";
            return target;
        }
        if (seg.indexed) {
            auto* array = dynamic_cast<KZ_Matrix*>(current);
            if (!array) {
                target.missing = seg.name + " of " + where + " is not an array";
                return target;
            }
            current = array->FindKey(seg.keys);
            if (!current) {
                target.missing = "array " + seg.name + " of " + where + " has no element " + KeyText(seg);
                std::string source = NotComponents(*array, seg.keys, dynamic_cast<KZ_ModelType*>(container));
                if (source.empty()) source = ElementSource(*array);
                if (!source.empty()) target.missing += ": " + source;
                return target;
            }
        }
        where = current->FullName().empty() ? seg.name : current->FullName();
    }
    target.member = dynamic_cast<KZ_VarParam*>(current);
    if (!target.member) target.missing = where + " is not a variable or parameter";
    return target;
}

ValueKind KindOf(const KZ_VarParam& m) {
    if (dynamic_cast<const KZ_Variable*>(&m) || dynamic_cast<const KZ_REALPARAMETER*>(&m)) return ValueKind::Real;
    if (dynamic_cast<const KZ_INTEGERPARAMETER*>(&m)) return ValueKind::Integer;
    if (dynamic_cast<const KZ_LOGICALPARAMETER*>(&m)) return ValueKind::Logical;
    if (dynamic_cast<const KZ_STRINGPARAMETER*>(&m)) return ValueKind::Text;
    if (dynamic_cast<const KZ_INTEGERSET*>(&m)) return ValueKind::IntegerSet;
    if (dynamic_cast<const KZ_Set*>(&m)) return ValueKind::StringSet;
    // A class the host does not know: go by the value it holds.
    switch (m.fv().kind()) {
    case TWValue::Kind::Integer: return ValueKind::Integer;
    case TWValue::Kind::Logical: return ValueKind::Logical;
    case TWValue::Kind::String: return ValueKind::Text;
    case TWValue::Kind::Set: return m.fv().IsIntegerSet() ? ValueKind::IntegerSet : ValueKind::StringSet;
    default: return ValueKind::Real;
    }
}

const char* KindLabel(const KZ_VarParam& m) {
    if (dynamic_cast<const KZ_Variable*>(&m)) return "real variable";
    switch (KindOf(m)) {
    case ValueKind::Real: return "real parameter";
    case ValueKind::Integer: return "integer parameter";
    case ValueKind::Logical: return "logical parameter";
    case ValueKind::Text: return "string parameter";
    case ValueKind::StringSet: return "string set";
    case ValueKind::IntegerSet: return "integer set";
    }
    return "parameter";
}

std::string KindWithArticle(const KZ_VarParam& m) {
    const std::string label = KindLabel(m);
    return (label.find_first_of("aeiou") == 0 ? "an " : "a ") + label;
}

bool ConvertValue(const SettingTarget& target, const std::string& text, TWValue& out, std::string& error) {
    const KZ_VarParam& m = *target.member;
    const std::string name = m.FullName();
    const std::string named = name + (target.attr == KZ_Attr::VALUE ? "" : std::string(".") + AttrName(target.attr));
    auto refuse = [&](const std::string& what) {
        error = named + " is " + what + " and cannot hold '" + text + "'";
        return false;
    };
    auto refuseReal = [&](const std::string& what) {
        refuse(what);
        error += UnitHint(m, named, text) + RangeHint(text);
        return false;
    };
    if (const char* owners = AttributeOwners(target.attr); owners && !HasAttribute(m, target.attr)) {
        error = name + " is " + KindWithArticle(m) + " and has no " + AttrName(target.attr) + " (only " + owners +
                " have one)";
        return false;
    }
    if (target.attr == KZ_Attr::LOWER || target.attr == KZ_Attr::UPPER) {
        double r = 0;
        if (!ParseReal(text, r)) return refuseReal("a real bound");
        out = TWValue(r);
        return true;
    }
    if (target.attr == KZ_Attr::RECORD || target.attr == KZ_Attr::ISCONNECTED || target.attr == KZ_Attr::ISMATCHED) {
        bool b = false;
        if (!ParseLogical(text, b)) return refuse("a logical attribute (true, false)");
        out = TWValue(b);
        return true;
    }
    if (target.attr == KZ_Attr::SPEC) {
        KZ_SpecType s = KZ_SPEC_NONE;
        if (!ParseSpec(text, s)) return refuse("a spec code (FIXED, FREE, INITIAL)");
        out = TWValue(s);
        return true;
    }
    const std::string label = KindWithArticle(m);
    switch (KindOf(m)) {
    case ValueKind::Real: {
        double r = 0;
        if (!ParseReal(text, r)) return refuseReal(label);
        out = TWValue(r);
        return true;
    }
    case ValueKind::Integer: {
        int i = 0;
        if (!ParseInt(text, i)) return refuse(label);
        out = TWValue(i);
        return true;
    }
    case ValueKind::Logical: {
        bool b = false;
        if (!ParseLogical(text, b)) return refuse(label);
        out = TWValue(b);
        return true;
    }
    case ValueKind::Text:
        // Held to the rule for names: JSON would turn a stray byte into
        // U+FFFD and the value would read back as another.
        if (const std::size_t bad = Utf8Fault(text); bad != std::string::npos) {
            error = name + ": the text is not valid UTF-8 (byte " + std::to_string(bad + 1) + ")";
            return false;
        }
        out = TWValue(text.c_str());
        return true;
    case ValueKind::StringSet: {
        const std::vector<std::string> members = SplitList(text);
        if (error = ListFault(members); !error.empty()) return false;
        KZ_SetValue set;
        set.AddAll(members);
        out = set;
        return true;
    }
    case ValueKind::IntegerSet: {
        KZ_IntSetValue set;
        std::vector<std::string> members;
        for (const std::string& s : SplitList(text)) {
            int i = 0;
            if (!ParseInt(s, i)) return refuse(label);
            set.Add(i);
            members.push_back(std::to_string(i));
        }
        if (error = ListFault(members); !error.empty()) return false;
        out = set;
        return true;
    }
    }
    return refuse(label);
}

void AssignAsUser(KZ_VarParam& member, KZ_Attr attr, const TWValue& value) {
    const KZ_Value source(value, 0, kRankUser, 0);
    member.AssignAttr(attr, value, kRankUser, &source);
}

}  // namespace driver
