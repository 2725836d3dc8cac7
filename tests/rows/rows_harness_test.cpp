// The row checker itself: rows that hold pass, and each kind of wrong row
// fails with its place, its road and the nearest emitted equation.
#include <gtest/gtest.h>

#include <map>

#include "host/drive/notation.h"
#include "tests/rows/rows.h"

namespace {

// Outcomes by line of a file given as text.
struct Checked {
    // The outcomes point at rows held in this file and byLine points into result, so all three
    // must live together. A copied Checked would still point into the one it was copied from,
    // which is why it is passed by reference.
    rows::File file;
    rows::RoadResult result;
    std::map<int, const rows::Outcome*> byLine;
};

// Returns void because gtest's ASSERT macros can only leave a void function. A failed ASSERT here
// ends this helper but not the calling test, which goes on with an empty or partly filled Checked;
// the callers therefore check byLine.count or the number of outcomes before they look at a result.
void CheckText(Checked& c, const std::string& text) {
    // The parsed file goes into c before the road is run, so that the row pointers in the outcomes
    // refer to storage that lasts as long as c.
    c.file = rows::Parse(text, "inline.rows");
    ASSERT_TRUE(c.file.errors.empty()) << c.file.errors.front();
    ASSERT_EQ(c.file.roads.size(), 1u);
    c.result = rows::RunRoad(c.file, c.file.roads[0], ORVALEN_LIBRARY_PATH);
    ASSERT_TRUE(c.result.errors.empty()) << c.result.errors.front();
    // The loop variable must stay a reference, since its address is kept: a copy would dangle
    // after each turn. Outcomes without a row are a block's own error and have no line to be filed
    // under.
    for (const rows::Outcome& o : c.result.outcomes)
        if (o.row) c.byLine[o.row->line] = &o;
}

// One driven road is checked against right and wrong rows together, so a failing row must not
// spoil the verdict on a later one: row 12 still has to pass after the wrong rows 6 to 11.
TEST(RowChecker, RowsThatHoldPassAndEachWrongRowFails) {
    // Line numbers matter: a row's line is its key below.
    const std::string text =
        "model props_liquid\n"                                                                      // 1
        "road rigorous\n"                                                                           // 2
        "  components A,B\n"                                                                        // 3
        "  proc Rig_enth_mol_liq 3 KZProc_PENTH_MOL_LIQ 0 355496960 0 : T P X(A) X(B) H\n"          // 4
        "  eq Rig_dens_mass_liq 3 : [20] [22] RHOM MW RHO\n"                                        // 5
        "  proc Rig_enth_mol_liq 3 KZProc_PENTH_MOL_LIQ 0 355496960 0 : P T X(A) X(B) H\n"          // 6 swapped
        "  proc Rig_enth_mol_liq 4 KZProc_PENTH_MOL_LIQ 0 355496960 0 : T P X(A) X(B) H\n"          // 7 group
        "  proc Rig_enth_mol_liq 3 KZProc_PENTH_MOL_LIQ 1 355496960 0 : T P X(A) X(B) H\n"          // 8 mode
        "  eq Rig_dens_mass_liq 3 : [20] [22] RHOM RHO MW\n"                                        // 9 swapped
        "  eq Rig_dens_mass_liq 3 : [20] [22] RHOM MW\n"                                            // 10 short
        "  count 5\n"                                                                               // 11 wrong
        "  count 4\n"                                                                               // 12
        "  absent Rig_molweight\n"                                                                  // 13 wrong
        "  absent Loc_liquid_par\n"                                                                 // 14
        "  member PROPMODE ordinary \"Property calculation method\"\n"                              // 15
        "  member T ordinary \"Temperature\"\n"                                                     // 16 wrong
        "  value PROPMODE \"Local\"\n"                                                              // 17 wrong
        "  xfail absent Loc_Params\n"                                                              // 18 holds
        "  xfail eq Rig_dens_mass_liq 3 : [20] [21] RHOM MW RHO\n"                                  // 19 known gap
        "  member GLOBALPROPMODE global \"Global property mode\"\n";                                 // 20 order
    Checked c;
    CheckText(c, text);
    ASSERT_FALSE(c.result.skipped) << c.result.skipMessage;
    // Keys are the line numbers noted beside the text above, so adding or removing a line there
    // shifts every later key. Rows 18 and 19 show both sides of xfail: row 18 matches and so
    // fails, while row 19 does not match, having [21] where [20] is emitted, and so passes.
    const std::map<int, bool> expected = {{4, true},   {5, true},   {6, false},  {7, false},  {8, false},
                                          {9, false},  {10, false}, {11, false}, {12, true},  {13, false},
                                          {14, true},  {15, true},  {16, false},  {17, false}, {18, false},
                                          {19, true},  {20, false}};
    for (const auto& [line, ok] : expected) {
        // Must come before the lookup: operator[] on a missing line would insert a null pointer,
        // which the next statement would dereference.
        ASSERT_TRUE(c.byLine.count(line)) << "line " << line << " was not checked";
        EXPECT_EQ(c.byLine[line]->ok, ok) << c.byLine[line]->message;
    }
    // Row 9 has the last two operands the wrong way round. Its message has to give the place and
    // road, then the equation actually emitted in the same prefix notation as the row, then that
    // equation as infix, so that the correct row can be read off the failure.
    const std::string& swapped = c.byLine[9]->message;
    EXPECT_NE(swapped.find("inline.rows:9: road rigorous:"), std::string::npos) << swapped;
    EXPECT_NE(swapped.find("eq Rig_dens_mass_liq 3 : [20] [22] RHOM MW RHO"), std::string::npos) << swapped;
    EXPECT_NE(swapped.find("infix: RHOM / MW - RHO"), std::string::npos) << swapped;
    // Operands are numbered from 1, and the message gives the emitted one first and the written
    // one second: row 6 starts with P where the model emits T.
    EXPECT_NE(c.byLine[6]->message.find("operand 1 is T, not P"), std::string::npos) << c.byLine[6]->message;
    // An xfail row that has come to match is a failure, so that marks for gaps since closed do not
    // stay in the files.
    EXPECT_NE(c.byLine[18]->message.find("remove its xfail"), std::string::npos);
    // This row is ok and still carries a message; the two together are how a caller recognises an
    // expected mismatch.
    EXPECT_NE(c.byLine[19]->message.find("known gap"), std::string::npos);
    // GLOBALPROPMODE is a real member and is described correctly, but it is declared earlier than
    // PROPMODE, which row 15 has already matched.
    EXPECT_NE(c.byLine[20]->message.find("before the previous member"), std::string::npos) << c.byLine[20]->message;
}

// Each row is right by itself and only their order is wrong: the second equation is emitted ahead
// of the first, so once the first has matched, the second can no longer be found after it.
TEST(RowChecker, RowsMatchAsAnOrderedSubsequence) {
    Checked c;
    // The road has no components line, so the default A, B, C applies and the operands run over
    // three elements.
    CheckText(c,
        "model PROPS_VAPOR\nroad r\n"
        "proc Rig_molweight 2 KZProc_PMOLWEIGHT 0 355512080 0 : Y(A) Y(B) Y(C) MW\n"
        "proc Rig_enth_mol_vap 1 KZProc_PENTH_MOL_VAP 0 355507600 0 : T P Y(A) Y(B) Y(C) H\n");
    // Outcomes are read by position from here on, so their number is settled first.
    ASSERT_EQ(c.result.outcomes.size(), 2u);
    EXPECT_TRUE(c.result.outcomes[0].ok);
    EXPECT_FALSE(c.result.outcomes[1].ok);
    EXPECT_NE(c.result.outcomes[1].message.find("emitted before"), std::string::npos) << c.result.outcomes[1].message;
}

// A constant is matched by kind as well as by value. The model passes int:1, so the second row
// fails with real:1.0 although the numbers are equal, and the third fails because it leaves the
// constant out.
TEST(RowChecker, ConstantsArePinnedByKindAndValue) {
    Checked c;
    CheckText(c,
        "model PROPS_LIQUID\nroad local\ncomponents A\nset PROPMODE=Local\n"
        "proc Loc_enth_mol_liq 3 KZProc_PENTH_MOL_LIQL 0 355497744 0 : T X(A) DSID int:1 H\n"
        "proc Loc_dens_mass_liq 3 KZProc_PDENS_MASS_LIQL 0 355497856 0 : T DSID real:1.0 RHOM\n"
        "proc Loc_dens_mass_liq 3 KZProc_PDENS_MASS_LIQL 0 355497856 0 : T DSID RHOM\n");
    ASSERT_EQ(c.result.outcomes.size(), 3u);
    EXPECT_TRUE(c.result.outcomes[0].ok) << c.result.outcomes[0].message;
    EXPECT_FALSE(c.result.outcomes[1].ok);
    // Counting T and DSID as operands 1 and 2, the constant is operand 3.
    EXPECT_NE(c.result.outcomes[1].message.find("operand 3 is int:1, not real:1.0"), std::string::npos)
        << c.result.outcomes[1].message;
    EXPECT_FALSE(c.result.outcomes[2].ok);
}

// A dash stops the comparison of the call site alone. Rows 4 and 5 have the dash and still fail,
// on mode and on operand order, while row 3 gives a number and is held to it.
TEST(RowChecker, ADashLeavesOnlyTheCallSiteOpen) {
    Checked c;
    CheckText(c,
        "model PROPS_VAPOR\nroad r\n"
        "proc Rig_enth_mol_vap 1 KZProc_PENTH_MOL_VAP 0 1 0 : T P Y(A) Y(B) Y(C) H\n"               // 3 wrong site
        "proc Rig_enth_mol_vap 1 KZProc_PENTH_MOL_VAP 1 - 0 : T P Y(A) Y(B) Y(C) H\n"               // 4 wrong mode
        "proc Rig_enth_mol_vap 1 KZProc_PENTH_MOL_VAP 0 - 0 : T P Y(B) Y(A) Y(C) H\n"               // 5 swapped
        "proc Rig_enth_mol_vap 1 KZProc_PENTH_MOL_VAP 0 - 0 : T P Y(A) Y(B) Y(C) H\n"               // 6
        "proc Rig_molweight 2 KZProc_PMOLWEIGHT 0 - 0 : Y(A) Y(B) Y(C) MW\n");                      // 7
    const std::map<int, bool> expected = {{3, false}, {4, false}, {5, false}, {6, true}, {7, true}};
    for (const auto& [line, ok] : expected) {
        ASSERT_TRUE(c.byLine.count(line)) << line;
        EXPECT_EQ(c.byLine[line]->ok, ok) << c.byLine[line]->message;
    }
    EXPECT_NE(c.byLine[3]->message.find("call site 355507600"), std::string::npos) << c.byLine[3]->message;
    EXPECT_NE(c.byLine[4]->message.find("mode 0"), std::string::npos) << c.byLine[4]->message;
}

// The only component is A, so an equation that reads a Water element has nothing to refer to and
// is left out. These rows pin both how many instances were left out and which ones.
TEST(RowChecker, SkippedInstancesArePinned) {
    Checked c;
    CheckText(c,
              "model PROPS_LWE\nroad no-water\ncomponents A\n"
              "skips 1\n"                                   // 4
              "skip Equilibrium1 X1(Water)\n"                // 5
              "skips 0\n"                                   // 6 wrong
              "skip Equilibrium1 X1(A)\n"                    // 7 wrong element
              "skip Equilibrium2 X1(Water)\n");              // 8 wrong equation
    // Rows 4 and 6 contradict each other on purpose, so exactly one of them can hold.
    const std::map<int, bool> expected = {{4, true}, {5, true}, {6, false}, {7, false}, {8, false}};
    for (const auto& [line, ok] : expected) {
        ASSERT_TRUE(c.byLine.count(line)) << line;
        EXPECT_EQ(c.byLine[line]->ok, ok) << c.byLine[line]->message;
    }
    // Row 4 shows there is a single skipped instance, so both elements in this message belong to
    // it. Row 5 names just X1(Water) and passes, which means a skip row need not list every
    // missing element.
    EXPECT_NE(c.byLine[7]->message.find("skipped for X2(Water), X1(Water)"), std::string::npos) << c.byLine[7]->message;
}

// The count of sum operands dropped: an assay name outside FEEDCOMPS
// drops one from each component's mixing sum.
TEST(RowChecker, DroppedOperandsAreCounted) {
    Checked c;
    CheckText(c,
              "model ORVALEN\nroad assay-unknown\ncomponents A,B\nset ASSAYBLEND=true\nset FEEDCOMPS=A\n"
              "set ASSAYNAMES=X\nset COMPBASIS=Mole-Frac\n"
              "dropped 2\n"   // 8
              "dropped 0\n"   // 9 wrong
              "skips 0\n");   // 10
    // The assay name X is not in FEEDCOMPS, and the two components A and B lose one operand each,
    // giving 2. Row 10 holds as well: an equation that loses an operand is still emitted and does
    // not count as skipped.
    const std::map<int, bool> expected = {{8, true}, {9, false}, {10, true}};
    for (const auto& [line, ok] : expected) {
        ASSERT_TRUE(c.byLine.count(line)) << line;
        EXPECT_EQ(c.byLine[line]->ok, ok) << c.byLine[line]->message;
    }
}

// A library without the model type makes the road skipped rather than failed, and the message
// names the type. The count row must then have no outcome at all, neither passed nor failed.
TEST(RowChecker, AFileForATypeTheLibraryLacksIsSkipped) {
    rows::File file = rows::Parse("model PROPS_NOSUCH\nroad r\ncount 1\n", "x.rows");
    const rows::RoadResult r = rows::RunRoad(file, file.roads[0], ORVALEN_LIBRARY_PATH);
    EXPECT_TRUE(r.skipped);
    EXPECT_NE(r.skipMessage.find("PROPS_NOSUCH"), std::string::npos);
    EXPECT_TRUE(r.outcomes.empty());
}

TEST(RowReader, MalformedLinesAreReportedWithTheirPlace) {
    // Each text has its mistake on the line that the expected error names, so the table checks the
    // line counting together with the wording.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"road r\n", "x.rows:1: the first directive must be `model TYPE`"},
        {"model M\ncount 1\n", "x.rows:2: `count` before the first `road`"},
        {"model M\nroad r\neq E 1 [20] A B\n", "x.rows:3: `eq` takes 2 field(s)"},
        {"model M\nroad r\nproc P x C 0 1 0 : A\n", "x.rows:3: group \"x\" is not an integer"},
        {"model M\nroad r\nfrob 1\n", "x.rows:3: unknown directive `frob`"},
        {"model M\nroad r\nroad r\n", "x.rows:3: road \"r\" appears twice"},
        {"model M\nroad r\nmember T fancy -\n", "x.rows:3: member kind \"fancy\""},
        {"model M\nroad r\nxfail set T=1\n", "x.rows:3: xfail applies to rows"},
    };
    for (const auto& c : cases) {
        const rows::File f = rows::Parse(c.text, "x.rows");
        // Guards the front() below, which is undefined on an empty vector.
        ASSERT_FALSE(f.errors.empty()) << c.text;
        // rfind with position 0 matches only at the start, so the expected text is a prefix and
        // the rest of the message may change freely.
        EXPECT_EQ(f.errors.front().rfind(c.error, 0), 0u) << f.errors.front();
    }
}

// The character # has three readings here: it starts a comment after the type and after the
// tokens, it is part of the loop index #1, and inside quotes it is plain text.
TEST(RowReader, CommentsQuotesAndLoopIndices) {
    const rows::File f = rows::Parse(
        "model M # the type\nroad r\ncomponents -\n"
        "eq E 2 : [44] #1 X(A) [0] # a comment\n"
        "member T ordinary \"Two words # here\"\n",
        "x.rows");
    ASSERT_TRUE(f.errors.empty()) << f.errors.front();
    EXPECT_EQ(f.model, "M");
    // A lone dash has to clear the list, since a Road starts out with A, B and C.
    EXPECT_TRUE(f.roads[0].components.empty());
    // Rows written before any `at` line belong to the first block, the one for the top model.
    const auto& rows = f.roads[0].blocks[0].rows;
    EXPECT_EQ(rows[0].tokens, (std::vector<std::string>{"[44]", "#1", "X(A)", "[0]"}));
    EXPECT_EQ(rows[1].description, "Two words # here");
}

TEST(TokenNotation, KindsAndValuesCompareExactly) {
    using driver::NormalToken;
    // Numbers compare by kind and by the double they read as: 1e-05 equals 0.00001, but 0.1
    // differs from the next double up, and 1.0 is a real where 1 is an integer. Names ignore case,
    // whereas strings keep it and lose just their quotes.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"1.0", "1", false},        {"1e-05", "0.00001", true}, {"1e-05", "1e-5", true},
        {"0.1", "0.10000000000000002", false},                  {"x(a)", "X(A)", true},
        {"real:0.5", "0.5", true},  {"int:1", "1", true},       {"int:1", "real:1.0", false},
        {"str:DECANT", "str:decant", false},                    {"str:\"A B\"", "str:A B", true},
        {"[20]", "[21]", false},    {"#1", "#2", false},        {"-1.0", "-1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalToken(c.a) == NormalToken(c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
