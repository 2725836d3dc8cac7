// The resources show the stream's members as the model declares them: the
// generator reads the member tables the library is built from, the library
// declares exactly those members, and a change to a table (a prompt, a port,
// a member made an array or removed) changes the resources or stops them.
#include "resources/generator/stream_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "resources/generator/resources.h"
#include "tests/frame/loaded_library.h"

namespace {

using resgen::Member;
using resgen::ModelTables;
using resgen::Problems;

// Building a std::string from a null pointer is undefined, so a member without a description is
// compared as empty text.
std::string Text(const char* text) { return text ? text : ""; }

// The declared members of a built model object against a table, in order:
// name, description, direction and whether it is an array.
void ExpectDeclaredAsTabled(const KZ_Container& object, const std::vector<Member>& table, const std::string& what) {
    const auto& members = object.Members();
    // Members the host's base classes declare come first.
    ASSERT_GE(members.size(), table.size()) << what;
    // The assertion before this keeps the subtraction from wrapping. With 12 members and a table
    // of 10 rows, base is 2 and row 0 is compared with member 2.
    const std::size_t base = members.size() - table.size();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const KZ_Containable& m = *members[base + i];
        const Member& row = table[i];
        EXPECT_EQ(m.Name(), row.name) << what << " member " << i;
        EXPECT_EQ(Text(m.Description()), row.description) << what << " " << row.name;
        EXPECT_EQ(m.Direction(), row.direction) << what << " " << row.name;
        // Compares two yes-or-no answers: whether the member calls itself an array, and whether
        // the tabled type starts with KZ_ARRAY_. Searching backwards from position 0 makes rfind a
        // prefix test.
        EXPECT_EQ(std::string(m.KindName()) == "array", row.type.rfind("KZ_ARRAY_", 0) == 0)
            << what << " " << row.name << " is a " << m.KindName() << ", tabled as " << row.type;
    }
}

class GeneratorTables : public LoadedLibrary {};

TEST_F(GeneratorTables, AreTheMembersTheBuiltLibraryDeclares) {
    const ModelTables& tables = resgen::BuiltTables();
    KZ_ModelType* stream = Driven("");
    ASSERT_NE(stream, nullptr);
    ExpectDeclaredAsTabled(*stream, tables.stream, "stream");

    // The inlet: a port holds the members of its class and of the classes
    // before it in the port table.
    auto* inlet = dynamic_cast<KZ_Container*>(stream->FindProperty("IN_F"));
    // The cast gives null for a property that is no container, and the assertion then stops the
    // test before the inlet is used.
    ASSERT_NE(inlet, nullptr);
    // The port table pairs a class with each member. Dropping the class gives one flat list in
    // table order, which matters because members are compared by index.
    std::vector<Member> portMembers;
    for (const auto& [portClass, member] : tables.portClasses) portMembers.push_back(member);
    ExpectDeclaredAsTabled(*inlet, portMembers, "IN_F");
    // The inlet was reached through the stream, so it is checked before the stream is released.
    EXPECT_EQ(stream->Release(), 0);

    KZ_ModelType* sensor = Driven("STRMSENSOR");
    ASSERT_NE(sensor, nullptr);
    ExpectDeclaredAsTabled(*sensor, tables.sensor, "sensor");
    EXPECT_EQ(sensor->Release(), 0);
}

// The query string of the named sheet of the given kind in stylesheet text.
std::string Query(const std::string& xml, const std::string& sheet, bool variables) {
    // The Mode text picks the kind of sheet, so that a parameter sheet of the same name is not
    // taken for the variable sheet.
    const std::string head = std::string("Mode=\"") + (variables ? "EOG_VARIABLE_VRN" : "EOG_PARAM_VRN");
    for (std::size_t at = xml.find(head); at != std::string::npos; at = xml.find(head, at + 1)) {
        const std::size_t name = xml.find("Name=\"", at);
        // Skips the six characters up to the opening quote and compares the closing quote too, so
        // that Results does not match a longer name that starts with it.
        if (xml.compare(name + 6, sheet.size() + 1, sheet + "\"") != 0) continue;
        // The search for the value starts at the QueryString key, because the sheet's column count
        // and mode number have values of their own.
        const std::size_t open = xml.find("QueryString</Key>", name);
        const std::size_t value = xml.find("<Value>", open) + 7;
        return xml.substr(value, xml.find("</Value>", value) - value);
    }
    // This text holds none of the expected paths, so a missing sheet fails the queryHas checks and
    // is named in their message.
    return "no sheet " + sheet;
}

// The pointer leads into the table and is good only until rows are added or removed. For an
// unknown name a failure is reported and a shared spare row is handed out, so that callers can use
// the result without a null test.
Member* Row(std::vector<Member>& table, const std::string& name) {
    for (Member& m : table)
        if (m.name == name) return &m;
    ADD_FAILURE() << "no row " << name;
    static Member none;
    return &none;
}

// A name that is not in the table changes nothing and, unlike in Row, reports nothing.
void Remove(std::vector<Member>& table, const std::string& name) {
    std::erase_if(table, [&](const Member& m) { return m.name == name; });
}

struct TableChange {
    const char* what;
    std::function<void(ModelTables&)> change;
    // Texts the port definition and the stylesheets then hold, texts they
    // no longer hold, and the problem that stops the resources (empty: none).
    std::vector<std::string> portDefinitionHas, portDefinitionLacks;
    // Null in the rows that expect a problem, because the sheet is looked up only when problem is
    // empty.
    const char* sheet;  // the variable sheet whose query is checked
    std::vector<std::string> queryHas, queryLacks;
    // Holds the whole message, since it is searched for as an equal entry and not as part of one.
    const char* problem;
};

TEST(StreamMembersInResources, EachTableChangeShows) {
    // Table names are in capitals, while sheet paths and the messages about them keep their own
    // spelling: removing WAT is reported as Wat. An array member appears in a query with (*) and a
    // single value without, so making ZR one value turns ZR(*) into ZR.
    const TableChange changes[] = {
        {"the inlet's prompt",
         [](ModelTables& t) { Row(t.stream, "IN_F")->description = "Feed"; },
         {"<PROMPT>Feed</PROMPT>"},
         {"<PROMPT>Input, (Optional)</PROMPT>"},
         "Configure",
         {},
         {},
         ""},
        {"the outlet turned inlet",
         [](ModelTables& t) { Row(t.stream, "OUT_P")->direction = 4; },
         {"<OUTLETS STRMGEN=\"YES\">\r\n</OUTLETS>", "</PORT>\r\n<PORT NAME=\"Out_P\""},
         {},
         "Configure",
         {},
         {},
         ""},
        {"a third port",
         [](ModelTables& t) {
             // The fields are name, type, description and direction. The 8 here differs from the 4
             // that turns OUT_P into an inlet above.
             t.stream.push_back({"SIDE_P", "KZ_MATERIALPORTRP", "Side draw", 8});
         },
         {"<PORT NAME=\"SIDE_P\" TYPE=\"MATERIAL\"", "<PROMPT>Side draw</PROMPT>"},
         {},
         "Configure",
         {},
         {},
         ""},
        {"a mole fraction made one value",
         [](ModelTables& t) { Row(t.stream, "ZR")->type = "KZ_MOLEFRACTION_WIDE"; },
         {},
         {},
         "Manipulate",
         {"OR NAME = ZR  OR NAME = ZmR(*)"},
         {"ZR(*)"},
         ""},
        {"the temperature made an array",
         [](ModelTables& t) { Row(t.stream, "T")->type = "KZ_ARRAY_S<KZ_TEMPERATURE>"; },
         {},
         {},
         "Results",
         {"OR NAME = T(*)  OR NAME = P  OR"},
         {"NAME = T  OR"},
         ""},
        {"the inlet's distribution made one value",
         [](ModelTables& t) {
             // The loop binds by reference so that the table itself changes; with a copy, W would
             // stay an array and the query would keep W(*).
             for (auto& [portClass, member] : t.portClasses)
                 if (member.name == "W") member.type = "KZ_POS_LARGE";
         },
         {},
         {},
         "MWD_Tab",
         {"( NAME = In_F.W)"},
         {"W(*)"},
         ""},
        {"a sensor property made an array",
         [](ModelTables& t) { Row(t.sensor, "SG")->type = "KZ_ARRAY_S<KZ_REALVARIABLE>"; },
         {},
         {},
         "Results",
         {"OR NAME = SSensor(1).SG(*)  OR"},
         {},
         ""},
        {"a configured flow removed",
         [](ModelTables& t) { Remove(t.stream, "FR"); },
         {},
         {},
         nullptr,
         {},
         {},
         "sheet path FR: the model has no member FR"},
        {"a sensor property removed",
         [](ModelTables& t) { Remove(t.sensor, "WAT"); },
         {},
         {},
         nullptr,
         {},
         {},
         "sheet path SSensor(1).Wat: the model has no member Wat"},
        {"a property the sheet shows empty comes to the sensor",
         [](ModelTables& t) { t.sensor.push_back({"MOCNO", "KZ_REALVARIABLE", "Motor octane number"}); },
         {},
         {},
         nullptr,
         {},
         {},
         "sheet path SSensor(1).MOCNo: declared by the model, yet listed as undeclared"},
        {"the sensor no array",
         [](ModelTables& t) { Row(t.stream, "SSENSOR")->type = "KZ_STRMSENSOR"; },
         {},
         {},
         nullptr,
         {},
         {},
         "sheet path SSensor(1).lf: SSensor is no array"},
        {"the inlet renamed",
         [](ModelTables& t) { Row(t.stream, "IN_F")->name = "FEED"; },
         {"<PORT NAME=\"FEED\""},
         {},
         nullptr,
         {},
         {},
         "sheet path In_F.W: the model has no member In_F"},
        {"the inlet a plain main port",
         [](ModelTables& t) { Row(t.stream, "IN_F")->type = "KZ_MAINPORT"; },
         {},
         {},
         nullptr,
         {},
         {},
         "port IN_F: a KZ_MAINPORT is no material port"},
    };
    for (const TableChange& c : changes) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so that a change ends with its row and the next one starts from the
        // built tables again.
        ModelTables tables = resgen::BuiltTables();
        c.change(tables);
        // Separate lists tell which resource met the problem, so that each result can be judged by
        // its own list.
        Problems portProblems, blockProblems, sheetProblems;
        const std::string portDefinition = resgen::PortDefinition(tables, portProblems);
        const bool blockBuilt = !resgen::BlockDefinition(tables, blockProblems).empty();
        const std::string sheets = resgen::Stylesheets(tables, sheetProblems);
        // The port definition is checked in the rows with a problem too: the renamed inlet has to
        // show as FEED although its sheets stop.
        for (const std::string& text : c.portDefinitionHas)
            EXPECT_NE(portDefinition.find(text), std::string::npos) << text << " in\n" << portDefinition;
        for (const std::string& text : c.portDefinitionLacks)
            EXPECT_EQ(portDefinition.find(text), std::string::npos) << text << " in\n" << portDefinition;
        auto told = [&c](const Problems& problems) {
            return std::find(problems.begin(), problems.end(), c.problem) != problems.end();
        };
        if (std::string(c.problem).empty()) {
            EXPECT_TRUE(blockProblems.empty() && sheetProblems.empty());
            EXPECT_TRUE(blockBuilt);
            const std::string query = Query(sheets, c.sheet, true);
            for (const std::string& text : c.queryHas) EXPECT_NE(query.find(text), std::string::npos) << query;
            for (const std::string& text : c.queryLacks) EXPECT_EQ(query.find(text), std::string::npos) << query;
            // Rows without a problem end here; the checks below demand that a problem was told.
            continue;
        }
        // The resource that meets the problem is not built.
        EXPECT_TRUE(told(blockProblems) || told(sheetProblems));
        // The message may come from either generator, so an empty result is demanded only of the
        // one that told it.
        if (told(blockProblems)) {
            EXPECT_FALSE(blockBuilt);
        }
        if (told(sheetProblems)) {
            EXPECT_TRUE(sheets.empty());
        }
    }
}

}  // namespace
