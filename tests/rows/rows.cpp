/*
 * Reads a text of expected rows about a model and checks them against what the model emits when it
 * is driven. Parse feeds the lines to a Reader, which fills a File with roads, blocks and rows and
 * collects errors as text instead of stopping at the first. RunRoad turns one road into drive
 * options, creates the model through the library's factory, drives it and passes the report to
 * CheckRoad. There a BlockChecker takes each block's rows in order against the record of the same
 * path. Outcomes point at rows inside the File, so it must outlive them unchanged. RunRoad does
 * not look at the File's errors; that is left to its caller.
 */
#include "tests/rows/rows.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "host/drive/expression.h"
#include "host/drive/library.h"
#include "host/drive/notation.h"
#include "host/drive/settings.h"
#include "host/drive/walks.h"

namespace rows {
namespace {

// ---- Reading ------------------------------------------------------------

// Words of a line: blanks separate them, double quotes keep blanks inside
// one, and a '#' that opens a word ends the line unless a digit follows it
// (a loop index such as #1).
std::vector<std::string> Words(const std::string& line) {
    // Quotes stay in the word, so later steps can tell the text "5" from the number 5; Unquoted
    // takes them off where a plain text is wanted. A quote may also open inside a word: a="b c" is
    // one word. An unclosed quote runs to the end of the line.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The cast matters because isspace is undefined for negative char values. A carriage
        // return counts as a blank here, so lines ending in CR LF give the same words.
        if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        // `count 5 # five` gives two words, while `#1` is kept. A remark that starts with a digit
        // right after the '#' would therefore be read as words.
        if (!quoted && !inWord && c == '#' &&
            !(i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1]))))
            break;
        if (c == '"') quoted = !quoted;
        word += c;
        inWord = true;
    }
    if (inWord) words.push_back(word);
    return words;
}

// Takes off one pair of quotes. The size test keeps a lone quote character, which is both front
// and back, from being treated as a pair.
std::string Unquoted(const std::string& s) {
    return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
}

// Accepts a whole decimal integer and nothing after it: "12" passes and "12x" fails. from_chars
// does not take a leading plus, so that is stepped over first. A number too large for long long
// fails, and a failed call leaves out as it was.
bool ToInt(const std::string& s, long long& out) {
    const char* first = s.c_str() + (!s.empty() && s[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, s.c_str() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.c_str() + s.size();
}

// Compares without regard to case. The sizes are compared first because this form of std::equal
// reads as many characters from b as a has.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Turns lines into the File one at a time. The order is model, then a road, then that road's
// directives: m_road is the latest road and everything that follows is added to it. A faulty line
// is reported and left out, and reading goes on, so one pass can collect several errors.
class Reader {
public:
    Reader(File& file) : m_file(file) {}

    void Line(int number, const std::string& raw) {
        m_line = number;
        std::vector<std::string> w = Words(raw);
        if (w.empty()) return;
        Row row;
        row.line = number;
        // The mark is removed here so that w[0] is the row's own directive from now on. row.text
        // is built after this and lacks the word; BlockChecker puts it back into its messages.
        if (w[0] == "xfail") {
            row.xfail = true;
            w.erase(w.begin());
            if (w.empty()) return Error("xfail without a row");
        }
        // The row's text for messages: its words joined by single blanks, with quotes kept and any
        // closing remark gone.
        for (const std::string& s : w) row.text += (row.text.empty() ? "" : " ") + s;
        const std::string& d = w[0];
        if (m_file.model.empty() && d != "model") return Error("the first directive must be `model TYPE`");
        if (row.xfail && IsSetup(d)) return Error("xfail applies to rows, not to `" + d + "`");
        if (d == "model") return Model(w);
        if (d == "road") return NewRoad(w);
        if (!m_road) return Error("`" + d + "` before the first `road`");
        if (d == "components") return Components(w);
        if (d == "list-option") return ListOption(w);
        // push_back returns void, so void() serves as the other branch and the line can return
        // directly. Args has already reported the error in that case. `set` drops enclosing
        // quotes, while `connect` keeps its word as written.
        if (d == "set") return Args(w, 2) ? m_road->settings.push_back(Unquoted(w[1])) : void();
        if (d == "connect") return Args(w, 2) ? m_road->connects.push_back(w[1]) : void();
        if (d == "at") return Args(w, 2) ? NewBlock(w[1]) : void();
        // Block() may create a block, so it is called only once the row has been read in full; a
        // faulty row leaves no empty block behind.
        if (RowOf(d, w, row)) Block().rows.push_back(row);
    }

private:
    static bool IsSetup(const std::string& d) {
        return d == "model" || d == "road" || d == "components" || d == "list-option" || d == "set" ||
               d == "connect" || d == "at";
    }

    void Error(const std::string& why) { m_file.errors.push_back(m_file.path + ":" + std::to_string(m_line) + ": " + why); }

    // n counts the directive itself: `bounds` asks for 4 words, and the message then speaks of 3
    // arguments.
    bool Args(const std::vector<std::string>& w, std::size_t n) {
        if (w.size() == n) return true;
        Error("`" + w[0] + "` takes " + std::to_string(n - 1) + " argument(s)");
        return false;
    }

    bool Int(const std::string& s, long long& out, const char* what) {
        if (ToInt(s, out)) return true;
        Error(std::string(what) + " \"" + s + "\" is not an integer");
        return false;
    }

    void Model(const std::vector<std::string>& w) {
        if (!m_file.model.empty()) return Error("a second `model`");
        if (Args(w, 2)) m_file.model = w[1];
    }

    void NewRoad(const std::vector<std::string>& w) {
        if (!Args(w, 2)) return;
        // Names are compared with case. After a duplicate, m_road still points to the previous
        // road, so the lines that follow are added to that one.
        for (const Road& r : m_file.roads)
            if (r.name == w[1]) return Error("road \"" + w[1] + "\" appears twice");
        // Growing the vector may move the roads already in it, so m_road is taken afresh from the
        // new last element before it is used again.
        m_file.roads.push_back(Road{});
        m_road = &m_file.roads.back();
        m_road->name = w[1];
        m_road->line = m_line;
    }

    void Components(const std::vector<std::string>& w) {
        if (!Args(w, 2)) return;
        // A lone "-" stands for an empty list.
        m_road->components = w[1] == "-" ? std::vector<std::string>{} : driver::SplitList(w[1]);
    }

    void ListOption(const std::vector<std::string>& w) {
        if (!Args(w, 2)) return;
        driver::UserSetting option;
        std::string error;
        if (!driver::ParseSetting(w[1], option, error, "list-option")) return Error(error);
        // A list option borrows the form of a setting: the path names the list, and the value is
        // split into its elements.
        m_road->listOptions.emplace_back(option.path, driver::SplitList(option.value));
    }

    // Starts a block even when an earlier one has the same path. Such blocks are checked
    // separately, each from the first emitted item again.
    void NewBlock(const std::string& path) {
        m_road->blocks.push_back(rows::Block{});
        m_road->blocks.back().path = path;
        m_road->blocks.back().line = m_line;
    }

    // The block that takes the next row. Rows before any `at` go to a block with the empty path.
    // The return type is written rows::Block because this method hides the type's name inside the
    // class.
    rows::Block& Block() {
        if (m_road->blocks.empty()) NewBlock("");
        return m_road->blocks.back();
    }

    // Splits "NAME GROUP ... : ITEMS" at its colon.
    bool Colon(const std::vector<std::string>& w, std::size_t head, std::vector<std::string>& items) {
        // head is the index at which the colon must stand: 3 for `eq NAME GROUP : ...`. The list
        // after it may be empty; `eq` rejects that in its own branch, while `proc` accepts a call
        // without operands.
        if (w.size() < head + 1 || w[head] != ":") {
            Error("`" + w[0] + "` takes " + std::to_string(head - 1) + " field(s), then \":\"");
            return false;
        }
        items.assign(w.begin() + static_cast<long>(head) + 1, w.end());
        return true;
    }

    // Fills the row from its words. False means that an error has been recorded and the caller
    // must drop the row, which may be half filled by then.
    bool RowOf(const std::string& d, const std::vector<std::string>& w, Row& row) {
        long long n = 0;
        if (d == "eq") {
            row.kind = Row::Kind::Eq;
            // Colon has to run first: it proves that w[2] exists before Int reads it. The `proc`
            // branch relies on the same order for its fields up to w[6].
            if (!Colon(w, 3, row.tokens) || !Int(w[2], n, "group")) return false;
            // Error returns void, so the comma supplies the false that this function has to
            // return. The same form recurs below.
            if (row.tokens.empty()) return Error("an equation without tokens"), false;
            row.name = w[1];
            row.group = static_cast<int>(n);
            return true;
        }
        if (d == "proc") {
            row.kind = Row::Kind::Proc;
            long long mode = 0, site = 0, flag = 0;
            // A "-" as call site matches a call from any site. This is read before Colon has
            // checked the number of words, hence the size test. The site then stays 0, and
            // Differences passes over it.
            row.anySite = w.size() > 5 && w[5] == "-";
            if (!Colon(w, 7, row.tokens) || !Int(w[2], n, "group") || !Int(w[4], mode, "mode") ||
                (!row.anySite && !Int(w[5], site, "call site")) || !Int(w[6], flag, "flag"))
                return false;
            row.name = w[1];
            row.group = static_cast<int>(n);
            row.className = w[3];
            row.mode = static_cast<int>(mode);
            row.site = static_cast<int>(site);
            row.flag = static_cast<int>(flag);
            return true;
        }
        if (d == "absent" || d == "count" || d == "members" || d == "skips" || d == "dropped") {
            if (!Args(w, 2)) return false;
            row.kind = d == "absent"    ? Row::Kind::Absent
                       : d == "count"   ? Row::Kind::Count
                       : d == "skips"   ? Row::Kind::Skips
                       : d == "dropped" ? Row::Kind::Dropped
                                        : Row::Kind::Members;
            row.name = w[1];
            // `absent` takes a name. For the other directives of this branch the same word must be
            // an integer, which goes into row.number.
            return row.kind == Row::Kind::Absent || Int(w[1], row.number, "count");
        }
        if (d == "skip") {
            if (w.size() < 3) return Error("`skip` takes NAME and at least one missing element"), false;
            row.kind = Row::Kind::Skip;
            row.name = w[1];
            row.tokens.assign(w.begin() + 2, w.end());
            return true;
        }
        if (d == "member") return MemberRow(w, row);
        if (d == "value" || d == "spec") {
            if (!Args(w, 3)) return false;
            row.kind = d == "value" ? Row::Kind::Value : Row::Kind::Spec;
            row.name = w[1];
            row.value = w[2];
            return true;
        }
        if (d == "bounds") {
            if (!Args(w, 4)) return false;
            row.kind = Row::Kind::Bounds;
            row.name = w[1];
            row.value = w[2];
            row.upper = w[3];
            return true;
        }
        Error("unknown directive `" + d + "`");
        return false;
    }

    bool MemberRow(const std::vector<std::string>& w, Row& row) {
        if (w.size() < 4 || w.size() > 6)
            return Error("`member` takes NAME KIND DESCRIPTION [type=CLASS] [dir=N]"), false;
        if (w[2] != "ordinary" && w[2] != "global" && w[2] != "external")
            return Error("member kind \"" + w[2] + "\" is not ordinary, global or external"), false;
        row.kind = Row::Kind::Member;
        row.name = w[1];
        row.declaration = w[2];
        // A "-" demands that the member has no description at all, whereas a quoted empty text
        // demands one that is present and empty. The two are kept apart by the described flag.
        row.described = w[3] != "-";
        row.description = row.described ? Unquoted(w[3]) : "";
        for (std::size_t i = 4; i < w.size(); ++i) {
            if (w[i].rfind("type=", 0) == 0)
                row.typeName = w[i].substr(5);
            else if (w[i].rfind("dir=", 0) == 0)
                row.direction = std::atoi(w[i].c_str() + 4);
            else
                return Error("expected type=CLASS or dir=N, not \"" + w[i] + "\""), false;
        }
        return true;
    }

    File& m_file;
    Road* m_road = nullptr;
    int m_line = 0;
};

// ---- Checking -----------------------------------------------------------

// One emitted explicit equation or procedure call as rows name it.
struct Emitted {
    // tokens and normal run in parallel: normal[i] is the comparable form of tokens[i].
    // Comparisons use normal, and messages show tokens. callText is filled for procedure calls
    // alone.
    bool call = false;
    std::string name;
    int group = 0;
    std::vector<std::string> tokens;  // explicit: the stream; call: the operands
    std::vector<std::string> normal;
    driver::CallText callText;
    std::string line;   // eq/proc notation
    std::string infix;  // as describe prints it
};

// A record's list of missing elements ("X2(Water), X1(Water)") as words;
// the keys inside an element stay together ("IN_F.POLSEG(S1,SFLOW)").
std::string Elements(std::string list) {
    // Only a comma followed by a blank parts two elements; a comma inside the keys has no blank
    // after it and stays.
    for (std::size_t at = list.find(", "); at != std::string::npos; at = list.find(", ", at)) list.replace(at, 2, " ");
    return list;
}

// Gives one result per token, so an index means the same token in both lists. Rows and emitted
// items both pass through here, which makes spellings with the same normal form equal.
std::vector<std::string> Normal(const std::vector<std::string>& tokens) {
    std::vector<std::string> out;
    for (const std::string& t : tokens) out.push_back(driver::NormalToken(t));
    return out;
}

// Keeps the order in which PatternItems lists them, on which the in-order matching of rows
// depends.
std::vector<Emitted> EmittedItems(const driver::ModelRecord& r) {
    std::vector<Emitted> out;
    for (const driver::PatternItem& item : driver::PatternItems(*r.model)) {
        Emitted e;
        if (item.kind == driver::PatternItem::Kind::Explicit) {
            e.name = item.equation->name;
            // Rows number groups from the object's own base: with a groupBase of 10, emitted group
            // 12 is group 2 in a row.
            e.group = item.equation->group - r.groupBase;
            e.tokens = driver::TokenTexts(item.equation->tokens, *r.model);
            e.line = driver::EquationLine(*item.equation, *r.model, r.groupBase);
            e.infix = driver::EquationForm(*item.equation);
        } else if (item.kind == driver::PatternItem::Kind::Procedure) {
            e.call = true;
            e.callText = driver::DescribeCall(item, *r.model, r.groupBase);
            e.name = e.callText.name;
            e.group = e.callText.group;
            e.tokens = e.callText.operands;
            e.line = driver::CallLine(e.callText);
            for (const KZ_EquationType* eq : item.procEquations)
                e.infix += (e.infix.empty() ? "" : "; ") + driver::EquationForm(*eq);
        } else {
            // Items of other kinds cannot be named by an `eq` or `proc` row and are left out here.
            // BlockChecker::Count goes through the pattern items itself and still counts their
            // equations.
            continue;
        }
        e.normal = Normal(e.tokens);
        out.push_back(e);
    }
    return out;
}

// What differs between a row and an emitted item of its kind; empty when they match.
std::vector<std::string> Differences(const Row& row, const std::vector<std::string>& normal, const Emitted& e) {
    std::vector<std::string> d;
    if (row.name != e.name) d.push_back("name " + e.name);
    if (row.group != e.group) d.push_back("group " + std::to_string(e.group));
    if (row.kind == Row::Kind::Proc) {
        if (row.className != e.callText.className) d.push_back("class " + e.callText.className);
        if (row.mode != e.callText.mode) d.push_back("mode " + std::to_string(e.callText.mode));
        if (!row.anySite && row.site != e.callText.callSite) d.push_back("call site " + std::to_string(e.callText.callSite));
        if (row.flag != e.callText.flag) d.push_back("flag " + std::to_string(e.callText.flag));
    }
    const char* what = row.kind == Row::Kind::Proc ? "operand" : "token";
    if (normal.size() != e.normal.size())
        d.push_back(std::to_string(e.normal.size()) + " " + what + "s, not " + std::to_string(normal.size()));
    // Only the first differing position is reported, since one token too many or too few would
    // make all later ones differ as well. The shorter length bounds the loop; a difference in
    // length has its own entry above.
    for (std::size_t i = 0; i < std::min(normal.size(), e.normal.size()); ++i)
        if (normal[i] != e.normal[i]) {
            d.push_back(std::string(what) + " " + std::to_string(i + 1) + " is " + e.tokens[i] + ", not " +
                        row.tokens[i]);
            break;
        }
    return d;
}

// The kind is compared here because Differences does not look at it and assumes that both sides
// agree. Unlike Nearest and Absent, this demands the name in its exact case.
bool Matches(const Row& row, const std::vector<std::string>& normal, const Emitted& e) {
    return e.call == (row.kind == Row::Kind::Proc) && Differences(row, normal, e).empty();
}

// The emitted item of the row's kind most like it: its name first, then its group and tokens.
const Emitted* Nearest(const Row& row, const std::vector<std::string>& normal, const std::vector<Emitted>& items) {
    const Emitted* best = nullptr;
    long bestScore = -1;
    for (const Emitted& e : items) {
        if (e.call != (row.kind == Row::Kind::Proc)) continue;
        // The weights are far apart so that tokens decide between items equal in name and group.
        // With the exact name, another group, 3 equal tokens and one token too many, an item
        // scores 100000 + 3 - 1 = 100002; another name in the right group with 5 equal tokens
        // reaches 10005.
        long score = (e.name == row.name ? 100000 : SameText(e.name, row.name) ? 50000 : 0) +
                     (e.group == row.group ? 10000 : 0);
        for (std::size_t i = 0; i < std::min(normal.size(), e.normal.size()); ++i) score += normal[i] == e.normal[i];
        score -= static_cast<long>(std::max(normal.size(), e.normal.size()) - std::min(normal.size(), e.normal.size()));
        // Strictly greater, so the earlier of two equally good items is kept.
        if (score > bestScore) best = &e, bestScore = score;
    }
    return best;
}

std::string Shown(const Emitted& e) { return e.line + "\n      infix: " + e.infix; }

// Checks the rows of one block against one record. The emitted items are listed once, on
// construction. m_next and m_nextMember carry the position from row to row, so the rows must be
// checked in the order of the block.
class BlockChecker {
public:
    BlockChecker(const File& file, const Road& road, const driver::ModelRecord& record, std::vector<Outcome>& out)
        : m_file(file), m_road(road), m_record(record), m_out(out), m_items(EmittedItems(record)) {}

    void Check(const Block& block) {
        for (const Row& row : block.rows) {
            std::string why;
            const bool holds = Holds(row, why);
            // A plain row is good when it holds, an xfail row when it does not. For an xfail row
            // that holds the outcome is a failure, so that the mark is taken away once the gap is
            // closed.
            Outcome o{&row, holds != row.xfail, ""};
            const std::string where = Where(m_file, m_road, row) + (row.xfail ? "xfail " : "") + row.text;
            if (!o.ok && row.xfail) o.message = where + "\n    matches now: remove its xfail";
            else if (!o.ok) o.message = where + "\n    " + why;
            else if (row.xfail) o.message = where + "\n    known gap: " + why;
            m_out.push_back(o);
        }
    }

private:
    // Returns whether the row holds and leaves the reason in why when it does not. why must come
    // in empty: Skip and Member append to it and test whether it is empty.
    bool Holds(const Row& row, std::string& why) {
        switch (row.kind) {
        case Row::Kind::Eq:
        case Row::Kind::Proc: return Equation(row, why);
        case Row::Kind::Absent: return Absent(row, why);
        case Row::Kind::Count: return Count(row, why);
        case Row::Kind::Members: return Number("declared members", row.number,
                                               static_cast<long long>(m_record.model->Members().size()), why);
        case Row::Kind::Member: return Member(row, why);
        case Row::Kind::Value:
        case Row::Kind::Spec:
        case Row::Kind::Bounds: return Values(row, why);
        case Row::Kind::Skips: return Number("instances skipped", row.number, static_cast<long long>(Skips().size()), why);
        case Row::Kind::Skip: return Skip(row, why);
        case Row::Kind::Dropped: return Number("sum operands dropped", row.number, DroppedCount(), why);
        }
        return false;
    }

    static bool Number(const char* what, long long want, long long got, std::string& why) {
        if (want == got) return true;
        why = std::string(what) + ": " + std::to_string(got) + ", not " + std::to_string(want);
        return false;
    }

    // A row matches the first item of its kind after the last matched one;
    // an xfail row moves nothing.
    bool Equation(const Row& row, std::string& why) {
        const std::vector<std::string> normal = Normal(row.tokens);
        // With items A, B, C and rows A, C, B, the first two match and move m_next to 3. B is then
        // found only by the second loop and fails for its order. Items may be passed over without
        // a row naming them.
        for (std::size_t i = m_next; i < m_items.size(); ++i)
            if (Matches(row, normal, m_items[i])) {
                if (!row.xfail) m_next = i + 1;
                return true;
            }
        for (std::size_t i = 0; i < m_next && i < m_items.size(); ++i)
            if (Matches(row, normal, m_items[i])) {
                why = "matches only an item emitted before the previous row's: " + m_items[i].line;
                return false;
            }
        // Nothing matched anywhere, so the closest item is shown with its differences, to tell a
        // wrong token or group from an equation that is not there.
        const Emitted* near = Nearest(row, normal, m_items);
        if (!near) {
            why = std::string("no ") + (row.kind == Row::Kind::Proc ? "procedure call" : "explicit equation") +
                  " is emitted by this object";
            return false;
        }
        std::string diffs;
        for (const std::string& d : Differences(row, normal, *near)) diffs += (diffs.empty() ? "" : "; ") + d;
        why = "no match; nearest emitted (" + diffs + "):\n      " + Shown(*near);
        return false;
    }

    // Looks through all items, whatever their kind, group or position, and ignores case, so a name
    // that differs only in case still counts as emitted.
    bool Absent(const Row& row, std::string& why) {
        for (const Emitted& e : m_items)
            if (SameText(e.name, row.name)) {
                why = "emitted: " + e.line;
                return false;
            }
        why = "not emitted";
        return true;
    }

    bool Count(const Row& row, std::string& why) {
        long long n = 0;
        // Counts equations, not items: two explicit ones and a call that stands for three give 5.
        for (const driver::PatternItem& item : driver::PatternItems(*m_record.model))
            n += item.kind == driver::PatternItem::Kind::Explicit ? 1 : static_cast<long long>(item.procEquations.size());
        return Number("equations emitted", row.number, n, why);
    }

    // The model may return a null pointer instead of a list. The static empty list lets this
    // return a reference in that case too, so callers can loop without a test.
    const std::vector<KZ_SkippedInstance>& Skips() const {
        static const std::vector<KZ_SkippedInstance> none;
        const std::vector<KZ_SkippedInstance>* skips = m_record.model->SkippedInstances();
        return skips ? *skips : none;
    }

    // Adds up the count of each record, not the number of records: two records of 2 and 3 operands
    // give 5. A null list gives 0.
    long long DroppedCount() const {
        long long n = 0;
        if (const std::vector<KZ_DroppedOperands>* dropped = m_record.model->DroppedOperands())
            for (const KZ_DroppedOperands& d : *dropped) n += d.count;
        return n;
    }

    // A skipped instance of that name whose missing elements include every listed one.
    bool Skip(const Row& row, std::string& why) {
        for (const KZ_SkippedInstance& s : Skips()) {
            if (s.equation != row.name) continue;
            // The record's text is brought into the same form as the row's tokens: split into
            // words, then normalized. "X2(Water), X1(Water)" gives two elements, and a row that
            // lists just X1(Water) matches it.
            const std::vector<std::string> missing = Normal(Words(Elements(s.missing)));
            bool all = true;
            for (const std::string& e : Normal(row.tokens))
                all = all && std::find(missing.begin(), missing.end(), e) != missing.end();
            if (all) return true;
            // Several instances may share a name, so the search goes on, and why gathers what each
            // was skipped for in case none fits.
            why += "skipped for " + s.missing + "; ";
        }
        if (why.empty()) why = "no instance of that name was skipped";
        return false;
    }

    bool Member(const Row& row, std::string& why) {
        const auto& members = m_record.model->Members();
        auto named = [&](std::size_t i) { return SameText(members[i]->Name(), row.name); };
        // Member rows follow the order of declaration: the search starts after the previous row's
        // member. Members in between may go unmentioned, but a row cannot go back.
        std::size_t at = m_nextMember;
        while (at < members.size() && !named(at)) ++at;
        if (at == members.size()) {
            for (std::size_t i = 0; i < m_nextMember; ++i)
                if (named(i)) return why = "declared before the previous member row's", false;
            return why = "no member of that name", false;
        }
        // Moves on as soon as the name is found, even if the details checked below differ, so one
        // wrong row does not upset the order for the next.
        if (!row.xfail) m_nextMember = at + 1;
        const KZ_Containable& m = *members[at];
        // Indexed by the numeric value of DeclKind(), so the order must follow that enumeration.
        static const char* const kinds[] = {"ordinary", "global", "external"};
        std::string got = kinds[static_cast<int>(m.DeclKind())];
        if (got != row.declaration) why += "declared " + got + "; ";
        const bool described = m.Description() != nullptr;
        // The texts are compared only when both sides have a description, which keeps a null
        // pointer out of the comparison.
        if (described != row.described || (described && row.description != m.Description()))
            why += std::string("description ") + (described ? "\"" + std::string(m.Description()) + "\"" : "-") + "; ";
        if (!row.typeName.empty() && driver::DemangledName(typeid(m)) != row.typeName)
            why += "type " + driver::DemangledName(typeid(m)) + "; ";
        // A negative direction in the row means that it is not compared, just as an empty type
        // name is passed over above.
        if (row.direction >= 0 && m.Direction() != row.direction)
            why += "direction " + std::to_string(m.Direction()) + "; ";
        // Each mismatch has added its own part, so an empty why means that the member agrees and
        // one message can list several differences.
        return why.empty();
    }

    // Handles `value`, `spec` and `bounds`, which all begin by resolving the row's name to a
    // member. If that fails, the resolver's own text becomes the reason.
    bool Values(const Row& row, std::string& why) {
        driver::SettingTarget target = driver::ResolvePath(*m_record.model, row.name);
        if (!target.member) return why = target.missing, false;
        const KZ_VarParam& v = *target.member;
        if (row.kind == Row::Kind::Spec) {
            const std::string got = v.attr(KZ_Attr::SPEC).Text();
            return SameText(got, row.value) || (why = "spec " + got, false);
        }
        if (row.kind == Row::Kind::Bounds) {
            // Both bounds are compared before the result is taken, and the message shows both even
            // if just one is wrong.
            const bool lower = SameValue(v.attr(KZ_Attr::LOWER), row.value);
            const bool upper = SameValue(v.attr(KZ_Attr::UPPER), row.upper);
            if (lower && upper) return true;
            why = "bounds " + ValueShown(v.attr(KZ_Attr::LOWER)) + " " + ValueShown(v.attr(KZ_Attr::UPPER));
            return false;
        }
        return SameValue(v.attr(KZ_Attr::VALUE), row.value) || (why = "value " + ValueShown(v.attr(KZ_Attr::VALUE)), false);
    }

    // Names the kind beside the number because SameValue is strict about it: without that, a real
    // 5 failing against a wanted integer 5 would be hard to understand.
    static std::string ValueShown(const TWValue& v) {
        switch (v.kind()) {
        case TWValue::Kind::Real: return driver::FormatReal(v.Real()) + " (real)";
        case TWValue::Kind::Integer: return v.Text() + " (integer)";
        case TWValue::Kind::String: return std::string("\"") + v.String() + "\" (text)";
        case TWValue::Kind::None: return "none";
        default: return v.Text();
        }
    }

    // "text" a text, a number with a point or exponent a real, a bare
    // integer an integer, anything else the value's text ignoring case.
    static bool SameValue(const TWValue& v, const std::string& want) {
        // Tested first, so a quoted "5" is compared as text and not as a number. Text in quotes
        // must agree in case too.
        if (want.size() >= 2 && want.front() == '"')
            return v.kind() == TWValue::Kind::String && v.String() == Unquoted(want);
        const std::string normal = driver::NormalToken(want);
        // Both sides are compared in normalized text form and not as doubles: the model's value is
        // formatted first, so precision lost in formatting does not count as a difference.
        if (normal.rfind("real:", 0) == 0)
            return v.kind() == TWValue::Kind::Real && driver::NormalToken(driver::FormatReal(v.Real())) == normal;
        if (normal.rfind("int:", 0) == 0)
            return v.kind() == TWValue::Kind::Integer && "int:" + std::to_string(v.Integer()) == normal;
        return SameText(v.Text(), want);
    }

    const File& m_file;
    const Road& m_road;
    const driver::ModelRecord& m_record;
    std::vector<Outcome>& m_out;
    std::vector<Emitted> m_items;
    // Index of the first emitted item the next row may match; m_nextMember does the same for
    // declared members. The two advance independently, so `member` rows can stand between `eq`
    // rows.
    std::size_t m_next = 0;
    std::size_t m_nextMember = 0;
};

}  // namespace

File Parse(const std::string& text, const std::string& path) {
    File file;
    file.path = path;
    Reader reader(file);
    std::istringstream in(text);
    std::string line;
    // Blank lines are counted too, so the numbers in messages are those of the text.
    for (int number = 1; std::getline(in, line); ++number) reader.Line(number, line);
    // A missing model is reported alone, since without one no `road` line could have been accepted
    // either.
    if (file.model.empty()) file.errors.push_back(path + ": no `model` line");
    else if (file.roads.empty()) file.errors.push_back(path + ": no `road`");
    return file;
}

// An unreadable file gives a File that holds just the error, so callers handle it like a faulty
// text. A file that opens but is empty goes on to Parse, which reports the missing model.
File ParseFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        File file;
        file.path = path;
        file.errors.push_back(path + ": cannot be read");
        return file;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path);
}

std::string Where(const File& file, const Road& road, const Row& row) {
    return file.path + ":" + std::to_string(row.line) + ": road " + road.name + ": ";
}

std::vector<Outcome> CheckRoad(const File& file, const Road& road, const driver::DriveReport& report) {
    std::vector<Outcome> out;
    for (const Block& block : road.blocks) {
        const driver::ModelRecord* record = nullptr;
        // The paths are compared without case. The loop does not stop at a match, so of several
        // records with the same path the last is used.
        for (const driver::ModelRecord& r : report.models)
            if (SameText(r.path, block.path)) record = &r;
        if (!record) {
            // This outcome belongs to a block and not to a row, so its row pointer is null;
            // readers of outcomes must allow for that.
            out.push_back({nullptr, false,
                           file.path + ":" + std::to_string(block.line) + ": road " + road.name + ": at " +
                               block.path + ": no model object of that path in the driven tree"});
            continue;
        }
        // A new checker for each block, so its rows start again from the first item and the first
        // member.
        BlockChecker(file, road, *record, out).Check(block);
    }
    return out;
}

// Ends in one of three ways: errors, a skip because the library lacks the model type, or the
// outcomes of the rows. Rows are not checked once an error has been recorded.
RoadResult RunRoad(const File& file, const Road& road, const std::string& library) {
    RoadResult result;
    const std::string where = file.path + ":" + std::to_string(road.line) + ": road " + road.name + ": ";
    driver::DriveOptions options;
    // Raised even when the road names no components, so the driver is then given an empty list.
    options.setComponents = true;
    options.components = road.components;
    options.listOptions = road.listOptions;
    for (const std::string& s : road.settings) {
        driver::UserSetting setting;
        std::string error;
        if (!driver::ParseSetting(s, setting, error)) result.errors.push_back(where + error);
        // A setting that failed to parse is pushed as well, but the return below comes before the
        // options are used. The loop runs to its end so that all faulty settings are reported
        // together.
        options.settings.push_back(setting);
    }
    options.connect = road.connects;
    if (!result.errors.empty()) return result;

    std::string error;
    std::unique_ptr<driver::ModelLibrary> lib = driver::ModelLibrary::Open(library, error);
    if (!lib) return result.errors.push_back(where + error), result;
    std::string type = file.model;
    // The factory is looked up by the type in upper case, so the `model` line may use any case.
    // The cast keeps toupper within its defined range.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    driver::FactoryFunction factory = lib->Factory(type, error);
    if (!factory) {
        // A type the library does not have is a skip and not an error, unlike a library that fails
        // to open or a factory that returns null.
        result.skipped = true;
        result.skipMessage = file.path + ": model type " + file.model + " is not in the library (" + error + ")";
        return result;
    }
    KZ_ModelType* model = factory();
    if (!model) return result.errors.push_back(where + "the factory of " + type + " returned no object"), result;
    // The session takes over the library, so lib is empty from here on. The session must live
    // until CheckRoad is done, because the report's records point into the model. The outcomes
    // hold text and pointers to rows, so they can be returned after it is gone.
    driver::Session session(std::move(lib), model);
    const driver::DriveReport report = driver::Drive(session.Model(), options);
    for (const std::string& e : report.errors) result.errors.push_back(where + e);
    // Reported only for a drive that was otherwise good, so a failed one does not add this message
    // to its own errors.
    if (report.ok() && !report.settled)
        result.errors.push_back(where + "assignments did not settle after " + std::to_string(report.rounds) + " rounds");
    if (result.errors.empty()) result.outcomes = CheckRoad(file, road, report);
    return result;
}

}  // namespace rows
