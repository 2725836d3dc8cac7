// The built resources against the hand-written literals, text against text: the icon script line by line,
// the port definition, and the stylesheets with every sheet's attributes and every path of its query.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/resources/compound_file.h"
#include "tests/resources/resource_literals.h"

namespace {

using namespace orvalen::resource_literals;

// Reads the fields of a stream in order: 32-bit numbers, counted texts (length with the NUL) and raw bytes.
struct Fields {
    // Only a reference is kept, so the string must outlive the reader.
    const std::string& data;
    std::size_t at = 0;

    std::uint32_t Number() {
        const std::string bytes = Raw(4);
        // Raw has already reported a short read, which then counts as 0.
        return bytes.size() == 4 ? restest::U32(bytes, 0) : 0;
    }
    std::string Raw(std::size_t count) {
        if (at + count > data.size()) {
            ADD_FAILURE() << count << " bytes wanted at " << at << " of " << data.size();
            // Moving to the end makes later non-empty reads fail as well, instead of taking fields
            // from a wrong place.
            at = data.size();
            return {};
        }
        at += count;
        // The position has already moved on, so the bytes wanted start count before it.
        return data.substr(at - count, count);
    }
    // The stored length includes the NUL, so Orvalen is held as the number 8 and eight bytes; the
    // NUL is checked and then dropped. A length of 0 fails the check and gives an empty text.
    std::string Counted() {
        std::string text = Raw(Number());
        EXPECT_TRUE(!text.empty() && text.back() == '\0') << "counted text without its NUL at " << at;
        if (!text.empty()) text.pop_back();
        return text;
    }
};

// Collects only the lines closed by the given end: "a\nb\n" gives a and b. A tail without its line
// end is reported and left out of the result; an empty text gives no lines and no failure.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t next; (next = text.find(end, start)) != std::string::npos; start = next + end.size())
        lines.push_back(text.substr(start, next - start));
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

// The array is taken by reference so that its length N is known; a plain pointer would lose it.
template <std::size_t N>
std::vector<std::string> Lines(const char* const (&lines)[N]) {
    return {std::begin(lines), std::end(lines)};
}

// Line by line, each mismatch with its line number.
void ExpectSameLines(const std::vector<std::string>& built, const std::vector<std::string>& literal) {
    // A difference in size does not stop the comparison: the common part is still checked, which
    // shows where the texts part.
    EXPECT_EQ(built.size(), literal.size());
    for (std::size_t i = 0; i < std::min(built.size(), literal.size()); ++i)
        EXPECT_EQ(built[i], literal[i]) << "line " << i + 1;
}

class BlockDefinitionText : public ::testing::Test, protected restest::CompoundFile {
protected:
    void SetUp() override { Load(restest::ReadResource("ORVALEN.qrd")); }
};

TEST_F(BlockDefinitionText, IconScriptIsTheDocumentedScriptLineByLine) {
    const std::string record = Stream("Orvalen/CONTENTS");
    Fields f{record};
    EXPECT_EQ(f.Counted(), "Orvalen");
    EXPECT_EQ(f.Counted(), "VRNMODEL");
    EXPECT_EQ(f.Number(), 1u);
    EXPECT_EQ(f.Counted(), kGeneratorComment);
    EXPECT_EQ(f.Number(), 1u);
    EXPECT_EQ(f.Number(), 0u);
    EXPECT_EQ(f.Counted(), "System");
    EXPECT_EQ(f.Number(), 0u);
    EXPECT_EQ(f.Number(), 0u);
    EXPECT_EQ(f.Raw(4), "char");
    const std::uint32_t length = f.Number();
    // The script is read raw rather than with Counted, because it has to end in a line feed, which
    // SplitLines checks, and not in a NUL.
    const std::string script = f.Raw(length);
    EXPECT_EQ(length, 446u);
    ExpectSameLines(SplitLines(script, "\n"), Lines(kIconScript));
    EXPECT_EQ(f.Number(), 0u);
    EXPECT_EQ(f.Number(), 0u);
    // The reads above must use up the whole record, so an added field at the end fails here.
    EXPECT_EQ(f.at, record.size()) << "bytes after the record";
}

TEST_F(BlockDefinitionText, PortDefinitionIsTheDocumentedTextLineByLine) {
    const std::string text = Stream("Orvalen/PORTDEF");
    EXPECT_EQ(text.size(), 472u);
    ExpectSameLines(SplitLines(text, "\r\n"), Lines(kPortDefinition));
}

std::string Query(const PathList& list) {
    std::string query = kQueryOpen;
    // The separator goes before every path but the first, so two paths give open, path, separator,
    // path, close. An empty list gives open and close alone.
    for (std::size_t i = 0; i < list.count; ++i) query += (i ? kQuerySeparator : "") + std::string(list.paths[i]);
    return query + kQueryClose;
}

// The paths of a built query string, split where the separator stands.
std::vector<std::string> QueryPaths(std::string query) {
    const std::string open = kQueryOpen, separator = kQuerySeparator;
    // A query without the expected frame comes back whole as one path, so that the path comparison
    // prints it.
    if (query.rfind(open, 0) != 0 || query.back() != ')') return {query};
    query = query.substr(open.size(), query.size() - open.size() - 1);
    // The added separator closes the last path; without it SplitLines would report that path as
    // leftover text and drop it.
    return SplitLines(query + separator, separator);
}

// The documented stylesheet text, from the sheets' literals.
std::vector<std::string> StylesheetLines() {
    std::vector<std::string> lines = {
        "<?xml version=\"1.0\" ?>",
        "<Stylesheets xmlns=\"urn:vrnsheets\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
        "             xsi:schemaLocation=\"urn:vrnsheets ssheet.xsd\">",
    };
    for (const SheetLiteral& sheet : kSheets) {
        // The kind supplies what its sheets share, such as mode, type and column count; the rest
        // comes from the sheet itself.
        const SheetKindLiteral& kind = sheet.variables ? kVariableSheet : kParameterSheet;
        lines.push_back(std::string("  <Stylesheet Id=\"") + sheet.id + "\" Mode=\"" + kind.mode + "\" Type=\"" +
                        kind.type + "\" Default=\"" + sheet.is_default + "\" View=\"" + sheet.view + "\"");
        lines.push_back(std::string("    Name=\"") + sheet.name + "\" Crc32=\"0\" Autosave=\"true\">");
        // Each of these three entries becomes four lines. With two opening lines and one closing
        // line, a sheet takes 2 + 3 * 4 + 1 = 15 lines.
        const std::string entries[][2] = {
            {"ColCount", kind.column_count}, {"DefaultMode", kind.mode_number}, {"QueryString", Query(sheet.query)}};
        for (const auto& [key, value] : entries) {
            lines.push_back("    <Entry>");
            lines.push_back(std::string("     <Key>Mode-") + kind.mode_number + "\\" + key + "</Key>");
            lines.push_back("     <Value>" + value + "</Value>");
            lines.push_back("    </Entry>");
        }
        lines.push_back("  </Stylesheet>");
    }
    lines.push_back("</Stylesheets>");
    return lines;
}

TEST(StylesheetText, EveryLineIsTheDocumentedText) {
    const std::string text = restest::ReadResource("ORVALEN.stylesheet.xml");
    EXPECT_EQ(text.size(), 13242u);
    ExpectSameLines(SplitLines(text, "\r\n"), StylesheetLines());
}

// Path by path, so that a wrong, missing or moved path is named.
TEST(StylesheetText, EveryQueryListsTheDocumentedPathsInOrder) {
    const std::vector<std::string> lines = SplitLines(restest::ReadResource("ORVALEN.stylesheet.xml"), "\r\n");
    const std::string head = "     <Value>", tail = "</Value>";
    std::vector<std::string> queries;
    // The prefix is there to pass over the ColCount and DefaultMode values, which stand in lines
    // of the same form. The size test keeps the subtraction for substr from wrapping.
    for (const std::string& line : lines)
        if (line.rfind(head + kQueryOpen, 0) == 0 && line.size() > head.size() + tail.size())
            queries.push_back(line.substr(head.size(), line.size() - head.size() - tail.size()));
    // Fatal, because the loop uses the same index for kSheets and for the queries found.
    ASSERT_EQ(queries.size(), std::size(kSheets));
    for (std::size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(kSheets[i].id);
        const PathList& list = kSheets[i].query;
        const std::vector<std::string> built = QueryPaths(queries[i]);
        EXPECT_EQ(built.size(), list.count);
        for (std::size_t p = 0; p < std::min(built.size(), list.count); ++p)
            EXPECT_EQ(built[p], list.paths[p]) << "path " << p + 1;
    }
}

}  // namespace
