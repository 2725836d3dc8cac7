// The form sheets and the content index as the build wrote them.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "tests/resources/resource_files.h"

namespace {

// Collects the name="value" pairs of one line. Values come back as written, with entities such as
// &amp; left undecoded, and a name that occurs twice keeps its last value.
std::map<std::string, std::string> Attributes(const std::string& line) {
    // The pattern itself contains a parenthesis followed by a quote, which would end a plain raw
    // string, hence the `re` delimiter. The expression is static so that it is built once.
    static const std::regex attribute(R"re(([A-Za-z:]+)="([^"]*)")re");
    std::map<std::string, std::string> found;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), attribute); it != std::sregex_iterator(); ++it)
        found[(*it)[1]] = (*it)[2];
    return found;
}

// Splits a query into its paths: "( NAME = FR  OR NAME = FmR)" gives FR and FmR. Text of another
// shape gives an empty list, which then fails the caller's path count. An empty query already
// fails the prefix test, so back() is not reached for it.
std::vector<std::string> QueryPaths(const std::string& query) {
    const std::string head = "( NAME = ", separator = "  OR NAME = ";
    if (query.rfind(head, 0) != 0 || query.back() != ')') return {};
    std::vector<std::string> paths;
    // Only the final parenthesis goes, so a query ending in "Cm(*))" keeps the path "Cm(*)" whole.
    const std::string body = query.substr(head.size(), query.size() - head.size() - 1);
    for (std::size_t start = 0;;) {
        const std::size_t next = body.find(separator, start);
        // For the last path next is npos; the length is then larger than what remains, and substr
        // stops at the end of the body.
        paths.push_back(body.substr(start, next - start));
        if (next == std::string::npos) return paths;
        start = next + separator.size();
    }
}

// What is expected of one sheet. The query is pinned by its number of paths and by its first and
// last path, not by its full text.
struct SheetRow {
    bool variables;
    const char* isDefault;
    const char* view;
    const char* name;
    std::size_t paths;
    const char* first;
    const char* last;
};
// In the order of the file: row i describes SHEET_(i + 1). The checks after the loop name sheets
// by index into this order, so a row put in or moved changes those indices too.
const SheetRow kSheets[] = {
    {true, "true", "Input", "Configure", 23, "ComponentList", "Cm(*)"},
    {false, "true", "Input", "Configure", 23, "ComponentList", "Cm(*)"},
    {true, "true", "Result", "Results", 89, "F", "SSensor(1).FvCum"},
    {true, "false", "Input", "Manipulate", 15, "FR", "Cm(*)"},
    {false, "false", "Input", "Manipulate", 15, "FR", "Cm(*)"},
    {true, "false", "Input", "PolymerInputs", 51, "Polymer_in_Stream", "cionflow(*)"},
    {false, "false", "Input", "PolymerInputs", 51, "Polymer_in_Stream", "cionflow(*)"},
    {true, "false", "Result", "PolymerResults", 117, "DerivedAttributes", "mwsegs(*)"},
    {true, "false", "Input", "MWD_Tab", 1, "In_F.W(*)", "In_F.W(*)"},
    {false, "false", "Input", "MWD_Tab", 1, "In_F.W(*)", "In_F.W(*)"},
    {true, "false", "All", "AllVariables", 1, "*", "*"},
    {false, "true", "All", "AllParameters", 1, "*", "*"},
};

TEST(Stylesheets, SizeDeclarationAndRootTag) {
    const std::string text = restest::ReadResource("ORVALEN.stylesheet.xml");
    EXPECT_EQ(text.size(), 13242u);
    std::vector<std::string> lines;
    ASSERT_TRUE(restest::CrLfLines(text, lines)) << "every line ends with CR LF";
    // Three opening lines, twelve sheets of 15 lines and the closing tag: 3 + 180 + 1 = 184. A
    // sheet has two head lines, three entries of four lines and its end tag.
    ASSERT_EQ(lines.size(), 3 + 12 * (2 + 3 * 4 + 1) + 1);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" ?>");
    EXPECT_EQ(lines[1],
              "<Stylesheets xmlns=\"urn:vrnsheets\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
    EXPECT_EQ(lines[2], std::string(13, ' ') + "xsi:schemaLocation=\"urn:vrnsheets ssheet.xsd\">");
    EXPECT_EQ(lines.back(), "</Stylesheets>");
}

TEST(Stylesheets, TwelveSheetsWithTheirModesFlagsAndQueries) {
    std::vector<std::string> lines;
    ASSERT_TRUE(restest::CrLfLines(restest::ReadResource("ORVALEN.stylesheet.xml"), lines));
    std::vector<std::string> queries;
    std::size_t at = 3;
    for (std::size_t i = 0; i < std::size(kSheets); ++i) {
        const SheetRow& row = kSheets[i];
        SCOPED_TRACE("SHEET_" + std::to_string(i + 1));
        ASSERT_LT(at + 15, lines.size());
        const std::string mode = row.variables ? "8" : "10";
        EXPECT_EQ(lines[at].rfind("  <Stylesheet Id=", 0), 0u);
        // The whole map is compared, so an attribute too many fails as well as a missing one. The
        // tag runs on to the next line, where Name and the rest are checked as exact text.
        EXPECT_EQ(Attributes(lines[at]), (std::map<std::string, std::string>{
                                             {"Id", "SHEET_" + std::to_string(i + 1)},
                                             {"Mode", row.variables ? "EOG_VARIABLE_VRN" : "EOG_PARAM_VRN"},
                                             {"Type", row.variables ? "VARIABLE" : "PARAMETER"},
                                             {"Default", row.isDefault},
                                             {"View", row.view}}));
        EXPECT_EQ(lines[at + 1], std::string("    Name=\"") + row.name + "\" Crc32=\"0\" Autosave=\"true\">");
        // The third value is a filler: the query is collected in the loop and checked by its paths
        // afterwards.
        const std::string values[] = {row.variables ? "27" : "7", mode, ""};
        const char* keys[] = {"ColCount", "DefaultMode", "QueryString"};
        for (int e = 0; e < 3; ++e) {
            // The entries start at offsets 2, 6 and 10 from the sheet's first line, which leaves
            // offset 14 for the end tag.
            const std::size_t entry = at + 2 + 4 * e;
            EXPECT_EQ(lines[entry], "    <Entry>");
            EXPECT_EQ(lines[entry + 1], "     <Key>Mode-" + mode + "\\" + keys[e] + "</Key>");
            const std::string& value = lines[entry + 2];
            ASSERT_EQ(value.rfind("     <Value>", 0), 0u);
            ASSERT_EQ(value.substr(value.size() - 8), "</Value>");
            // The opening text, indent included, is 12 characters and the end tag 8, so 20 come
            // off the length. The two assertions above keep the subtraction from wrapping.
            const std::string content = value.substr(12, value.size() - 20);
            if (e < 2) {
                EXPECT_EQ(content, values[e]);
            } else {
                queries.push_back(content);
            }
            EXPECT_EQ(lines[entry + 3], "    </Entry>");
        }
        EXPECT_EQ(lines[at + 14], "  </Stylesheet>");
        const std::vector<std::string> paths = QueryPaths(queries.back());
        ASSERT_EQ(paths.size(), row.paths);
        EXPECT_EQ(paths.front(), row.first);
        EXPECT_EQ(paths.back(), row.last);
        at += 15;
    }
    // The parameter sheet of a pair queries what its variable sheet does.
    for (auto [v, p] : {std::pair{0, 1}, {3, 4}, {5, 6}, {8, 9}, {10, 11}}) EXPECT_EQ(queries[v], queries[p]);
    EXPECT_EQ(queries[3].rfind("( NAME = FR  OR NAME = FmR  OR NAME = FvR", 0), 0u);
    EXPECT_EQ(queries[3].substr(queries[3].size() - 32), "OR NAME = C(*)  OR NAME = Cm(*))");
    EXPECT_EQ(queries[10], "( NAME = *)");
    EXPECT_EQ(queries[8], "( NAME = In_F.W(*))");
}

TEST(ContentIndex, ExactText) {
    const std::string text = restest::ReadResource("CONTENT.xml");
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<RUVUvuDLLRscContent>\r\n"
              "  <Model Name=\"Orvalen\">\r\n"
              "    <Entry Name=\"QRD\" ResSection=\"QRD\" ResID=\"ORVALEN\"/>\r\n"
              "    <Entry Name=\"STYLESHEET\" ResSection=\"STYLESHEET\" ResID=\"ORVALEN\"/>\r\n"
              "  </Model>\r\n"
              "</RUVUvuDLLRscContent>\r\n");
}

// A reader that follows the index finds each entry in the resource script
// under the section and name the index gives, and the index lists neither
// itself nor the version block.
TEST(ContentIndex, EntriesLeadToTheEmbeddedResources) {
    std::vector<std::string> lines;
    ASSERT_TRUE(restest::CrLfLines(restest::ReadResource("CONTENT.xml"), lines));
    const std::string script = restest::ReadResource("Orvalen.rc");
    int entries = 0;
    for (const std::string& line : lines) {
        if (line.find("<Entry ") == std::string::npos) continue;
        // Not const, because operator[] below may insert: a missing attribute then reads as an
        // empty text.
        auto a = Attributes(line);
        ++entries;
        // The leading newline ties the match to the start of a script line. For the first entry
        // the text sought is a line starting with ORVALEN QRD and an opening quote.
        EXPECT_NE(script.find("\n" + a["ResID"] + " " + a["ResSection"] + " \""), std::string::npos) << line;
        EXPECT_NE(a["ResSection"], "CONTENT");
    }
    // Without this count the loop would pass on an index that has no entries at all.
    EXPECT_EQ(entries, 2);
    EXPECT_NE(script.find("\nXML CONTENT \""), std::string::npos);
    // The sublanguage sits above the low ten bits: (2 << 10) + 9 = 2057. The closing newline also
    // demands that nothing follows on the line, not even a carriage return.
    EXPECT_NE(script.find("\nLANGUAGE 0x09, 0x02\n"), std::string::npos) << "English (United Kingdom), 2057";
}

}  // namespace
