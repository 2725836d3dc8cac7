// Values a user gives members: `--set PATH=VALUE` with PATH like "T",
// "PROPMODE", "PVAP(1).T", "X(WATER)" or "T.SPEC" (an attribute: VALUE,
// LOWER, UPPER, SPEC, RECORD, ISCONNECTED, ISMATCHED). "::EPS" names the
// global the model links as EPS; a plain "EPS" names the model's own member
// when it has one of that name beside the global. They are applied with the
// user's rank, so no model assignment overwrites them.
#pragma once
#include <string>
#include <vector>

#include "host/ruvuvu/varparam.h"

namespace driver {

struct UserSetting {
    std::string path;
    std::string value;
    // `--fix`: the value is given to a real variable and its spec made FIXED,
    // both with the user's rank.
    bool fix = false;
    std::string Text() const { return path + "=" + value; }
    const char* Option() const { return fix ? "--fix" : "--set"; }
    // The message for a setting refused: "--set T=abc: why".
    std::string Refused(const std::string& why) const;
};

// The member a setting gives a value: its path folded as the host compares
// names, a plain value and ".VALUE" alike.
std::string SettingKey(const std::string& path);

// Splits "PATH=VALUE"; false with `error` set when there is no '=' or no
// path. `option` names the command-line option in the message.
bool ParseSetting(const std::string& arg, UserSetting& out, std::string& error, const char* option = "--set");

// What a path names: a member's attribute, or why it names nothing now.
struct SettingTarget {
    KZ_VarParam* member = nullptr;
    KZ_Attr attr = KZ_Attr::VALUE;
    std::string missing;  // set when member is null
};

SettingTarget ResolvePath(KZ_Container& top, const std::string& path);

// What a member's value can be.
enum class ValueKind { Real, Integer, Logical, Text, StringSet, IntegerSet };
ValueKind KindOf(const KZ_VarParam& member);
const char* KindLabel(const KZ_VarParam& member);
// The label with its article: "a real variable", "an integer parameter".
std::string KindWithArticle(const KZ_VarParam& member);

// The value `text` gives the target; false with `error` set when the target
// cannot hold it (text for a real, a fraction for an integer, ...). Text for
// an option is taken as it is, inside its valid list or not.
bool ConvertValue(const SettingTarget& target, const std::string& text, TWValue& out, std::string& error);

// Assigns with the user's rank (the highest); logged like any assignment.
void AssignAsUser(KZ_VarParam& member, KZ_Attr attr, const TWValue& value);

// The length of the UTF-8 sequence at text[at], or 0 when none starts
// there: no overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t Utf8Length(const std::string& text, std::size_t at);

// Splits "A,B,C" into trimmed, non-empty members.
std::vector<std::string> SplitList(const std::string& text);

// Why names cannot be the members of one set: a name that is not valid
// UTF-8 (JSON and the host's wide texts would make two such names one), a
// name given twice, or two that differ only in letter case (the host's sets
// ignore it). Empty when the names are valid and distinct.
std::string ListFault(const std::vector<std::string>& names);

// Why `name` cannot be the key of an array element in a path as a user
// writes it and the messages print it (`--fix 'Y(NAME)=0.5'`), or empty when
// it can: a '=' ends the path, a ')' closes the keys, a quote opens a quoted
// key. A name without quotes, '=' or ')' always can.
std::string KeyFault(const std::string& name);

}  // namespace driver
