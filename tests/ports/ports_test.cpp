/*
 * Checks the port classes against the member table they share and against the host's logs: what
 * each class declares, how its arrays are sized, what its assignments write and that it adds no
 * equations. A typical test builds a port, fills its index sets, calls SetDims to create the array
 * elements and then ExecuteAssignments to give them values. That order matters, because an
 * assignment to an element not yet created is skipped. Logs, globals and the allocation failure
 * setting are shared between tests and reset around each one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/ruvuvu/alloc.h"
#include "host/ruvuvu/record.h"
#include "ports/ports.h"

namespace {

// The member table as data.
struct MemberRow {
    std::string owner, name, kind, sets;
    // Null when the table gives no text; the declaration must then be logged as having no
    // description.
    const char* description;
};
// Turns the member table into rows by defining PORT_MEMBER around the include. Class, member and
// kind become text and the type is dropped. The order of the table is kept, since the tests below
// take it as the order of declaration. The rows are built on the first call and shared after that.
const std::vector<MemberRow>& MemberTable() {
    static const std::vector<MemberRow> rows{
#define PORT_MEMBER(CLASS, MEMBER, KIND, TYPE, SETS, DESCRIPTION) {#CLASS, #MEMBER, #KIND, SETS, DESCRIPTION},
#include "ports/port_members.inc"
#undef PORT_MEMBER
    };
    return rows;
}

class Ports : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Run on both sides of a test, since globals and logs outlive the ports that made them. A test
    // that refuses memory for T_MAX, for one, needs a start where that global does not exist yet.
    static void Reset() {
        host::injectAllocFailure(0, 0);
        host::resetGlobals();
        host::clearLogs();
    }
};

// Each element in the literal ends with a double quote, so A"B" holds two elements. A null literal
// gives an empty set.
void Fill(KZ_Set& set, const char* literal) { set.attr(KZ_Attr::VALUE) = KZ_StrSetValue(literal); }
void FillInts(KZ_Set& set, int first, int last) { set.attr(KZ_Attr::VALUE) = KZ_IntSetValue(first, last); }

// Gives the number of elements in the set that a table row names. The component list comes from
// the port's accessor, not from a property lookup. A name that is not a set gives -1, which tells
// it apart from an empty set.
int SetSize(KZ_ModelType& port, const std::string& name) {
    if (name == "component list") return port.ComponentList().fv().SetSize();
    auto* set = dynamic_cast<KZ_Set*>(port.FindProperty(name.c_str()));
    return set ? set->fv().SetSize() : -1;
}

// Every class declares its bases' members and then its own, in table order,
// each with the port as owner, direction 0, globals as globals.
TEST_F(Ports, EachClassDeclaresTheTableRowsUpToItsOwnInOrder) {
    struct Case {
        const char* cls;
        std::function<std::unique_ptr<KZ_ModelType>()> make;
        // Declarations up to and including the class's own: 5 for the first class, then 1, 3, 1
        // and 16 more, 26 in total.
        std::size_t count;
    };
    const Case cases[] = {
        {"MAINPORT", [] { return std::make_unique<KZ_MAINPORT>(true, nullptr); }, 5},
        {"MOLEFRACTIONPORT", [] { return std::make_unique<KZ_MOLEFRACTIONPORT>(true, nullptr); }, 6},
        {"MATERIALPORT", [] { return std::make_unique<KZ_MATERIALPORT>(true, nullptr); }, 9},
        {"MATERIALPORTR", [] { return std::make_unique<KZ_MATERIALPORTR>(true, nullptr); }, 10},
        {"MATERIALPORTRP", [] { return std::make_unique<KZ_MATERIALPORTRP>(true, nullptr); }, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        host::clearLogs();
        const auto port = c.make();
        const auto& log = host::declarationLog();
        ASSERT_EQ(log.size(), c.count);
        for (std::size_t i = 0; i < log.size(); ++i) {
            // One index serves both lists because a base's rows come before those of the classes
            // built on it; a shorter chain just stops earlier.
            const MemberRow& row = MemberTable()[i];
            EXPECT_EQ(log[i].name, row.name);
            EXPECT_EQ(log[i].owner, port.get());
            EXPECT_EQ(log[i].member, port->FindProperty(row.name.c_str()));
            EXPECT_EQ(log[i].direction, 0);
            EXPECT_EQ(log[i].kind, row.kind == "GLOBAL" ? "global" : "ordinary") << row.name;
            EXPECT_EQ(log[i].hasDescription, row.description != nullptr) << row.name;
            if (row.description) {
                EXPECT_EQ(log[i].description, row.description);
            }
        }
        // The last row counted must belong to the class itself, which ties the count to the table:
        // with 9 declarations, index 8 must be a MATERIALPORT row.
        EXPECT_EQ(MemberTable()[c.count - 1].owner, c.cls);
    }
}

TEST_F(Ports, DeclarationsOfTheLastPortPinned) {
    KZ_MATERIALPORTRP port(true, nullptr);
    const auto& log = host::declarationLog();
    ASSERT_EQ(log.size(), 26u);
    EXPECT_EQ(log[0].name, "F");
    EXPECT_EQ(log[0].description, "Molar flow rate");
    EXPECT_EQ(log[0].member, &port.F);
    EXPECT_EQ(log[5].name, "V");
    EXPECT_EQ(log[5].description, "Molar Volume");
    EXPECT_EQ(log[6].name, "T_MAX");
    EXPECT_EQ(log[6].kind, "global");
    EXPECT_EQ(log[6].description, "Temperature upper limit (C)");
    EXPECT_EQ(log[7].name, "T_MIN");
    EXPECT_EQ(log[7].kind, "global");
    EXPECT_EQ(log[8].name, "AV");
    EXPECT_FALSE(log[8].hasDescription);
    EXPECT_EQ(log[9].name, "SLIP");
    EXPECT_EQ(log[10].name, "SEGMENTS");
    EXPECT_EQ(log[25].name, "W");
    EXPECT_EQ(log[25].member, &port.W);
    // The globals exist once declared.
    ASSERT_NE(port.T_MAX.ptr(), nullptr);
    // The port holds a link to the object the host keeps under this name, not a parameter of its
    // own.
    EXPECT_EQ(port.T_MAX.ptr(), host::findGlobal("T_MAX"));
}

// A base part built with the construct flag false declares nothing.
TEST_F(Ports, PortBuiltWithoutConstructFlagDeclaresNothing) {
    KZ_MATERIALPORTRP port(false, nullptr);
    EXPECT_TRUE(host::declarationLog().empty());
    EXPECT_FALSE(port.F.IsDeclared());
    EXPECT_EQ(port.F.InitializeCount(), 1);  // members are still built with init
}

TEST_F(Ports, SignaturesAndDescriptions) {
    KZ_MATERIALPORTRP rp(false, nullptr);
    KZ_MAINPORT main(false, nullptr);
    EXPECT_STREQ(MAINPORTTypeNameText(), "Port MAINPORT\tV12");
    EXPECT_STREQ(MOLEFRACTIONPORTTypeNameText(), "Port MOLEFRACTIONPORT\tV12");
    EXPECT_STREQ(MATERIALPORTTypeNameText(), "Port MATERIALPORT\tV12");
    EXPECT_STREQ(MATERIALPORTRTypeNameText(), "Port MATERIALPORTR\tV12");
    EXPECT_STREQ(MATERIALPORTRPTypeNameText(), "Port MATERIALPORTRP\tV12");
    EXPECT_STREQ(rp.KZ_DefaultDESCRIPTION(), "Port MATERIALPORTRP\tV12");
    EXPECT_STREQ(main.KZ_DefaultDESCRIPTION(), "Port MAINPORT\tV12");
    EXPECT_EQ(rp.KZ_DefaultDESCRIPTION(), MATERIALPORTRPTypeNameText());
}

TEST_F(Ports, ContainerDerivesFromItsChainIgnoringCase) {
    KZ_MAINPORT main(false, nullptr);
    KZ_MATERIALPORT material(false, nullptr);
    KZ_MATERIALPORTRP rp(false, nullptr);
    struct Case {
        KZ_ModelType* port;
        const char* name;
        bool expected;
    };
    // The whole name must match, with its tab and release tag; only the case is free. One trailing
    // space is enough to fail, and null is answered with false.
    const Case cases[] = {
        {&rp, "port materialport\tv12", true},       // a base's signature, other case
        {&rp, "PORT MAINPORT\tV12", true},
        {&rp, "Port MOLEFRACTIONPORT\tV12", true},
        {&rp, "Port MATERIALPORTR\tV12", true},
        {&rp, "Port MATERIALPORTRP\tV12", true},
        {&rp, "Port GENERICPORT\tV12", true},        // the host base's answer
        {&material, "Port MATERIALPORTRP\tV12", false},  // a derived class is not a base
        {&main, "Port MATERIALPORTRP\tV12", false},
        {&main, "Port MAINPORT", false},              // no TAB and release tag
        {&main, "Port MAINPORT\tV12 ", false},
        {&main, "Model MAINPORT\tV12", false},
        {&main, nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.port->ContainerDerivesFrom(c.name), c.expected) << (c.name ? c.name : "null");
}

// Arrays are sized over the sets the table names; the component list is the port's own.
TEST_F(Ports, ArraysAreSizedOverTheirIndexSets) {
    KZ_MATERIALPORTRP port(true, nullptr);
    Fill(port.ComponentList(), "A\"B\"C\"D\"");
    Fill(port.SEGMENTS, "S1\"S2\"");
    FillInts(port.SITES, 1, 3);
    Fill(port.ATTS, "x\"");
    Fill(port.SEGATTS, "a\"b\"");
    Fill(port.SITEATTS, "t\"");
    Fill(port.SITESEGATTS, "u\"v\"");
    Fill(port.CATATTS, "c1\"c2\"c3\"");
    Fill(port.CATSITEATTS, "k\"");
    FillInts(port.RSET, 1, 2);
    port.SetDims();

    EXPECT_EQ(port.Z.Size(), 4u);
    EXPECT_EQ(port.POLSCALAR.Size(), 1u);
    EXPECT_EQ(port.POLSEG.Size(), 4u);
    EXPECT_EQ(port.POLSITE.Size(), 3u);
    EXPECT_EQ(port.POLSITESEG.Size(), 12u);
    EXPECT_EQ(port.CATSCALAR.Size(), 3u);
    EXPECT_EQ(port.CATSITE.Size(), 3u);
    EXPECT_EQ(port.W.Size(), 2u);
    EXPECT_NE(port.POLSITESEG("S2", 3, "v"), nullptr);
    EXPECT_NE(port.CATSITE(2, "k"), nullptr);

    for (const MemberRow& row : MemberTable()) {
        if (row.kind != "ARRAY") continue;
        // An array has one element for each combination of its index sets, so the expected size is
        // the product over the comma-separated set names. POLSITESEG, with 2 segments, 3 sites and
        // the 2 attributes u and v, comes to 12.
        std::size_t expected = 1;
        std::stringstream sets(row.sets);
        for (std::string set; std::getline(sets, set, ',');) expected *= static_cast<std::size_t>(SetSize(port, set));
        auto* array = dynamic_cast<KZ_Matrix*>(port.FindProperty(row.name.c_str()));
        ASSERT_NE(array, nullptr) << row.name;
        EXPECT_EQ(array->Size(), expected) << row.name;
    }
}

TEST_F(Ports, EmptySetsGiveEmptyArraysAndZStillFollowsTheComponentList) {
    KZ_MATERIALPORTRP port(true, nullptr);
    Fill(port.ComponentList(), "WATER\"");
    port.SetDims();
    EXPECT_EQ(port.Z.Size(), 1u);
    for (const KZ_Matrix* a : std::initializer_list<const KZ_Matrix*>{&port.POLSCALAR, &port.POLSEG, &port.POLSITE,
                                                                       &port.POLSITESEG, &port.CATSCALAR,
                                                                       &port.CATSITE, &port.W})
        EXPECT_EQ(a->Size(), 0u);
}

// The polymer arrays are sized first, in table order, then Z: with one
// element per array, refusing the k-th allocation leaves the k-th array empty.
TEST_F(Ports, SizingOrderIsPolymerArraysThenComposition) {
    const std::vector<std::string> order{"POLSCALAR", "POLSEG", "POLSITE", "POLSITESEG",
                                         "CATSCALAR", "CATSITE", "W",      "Z"};
    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(order[k]);
        KZ_MATERIALPORTRP port(true, nullptr);
        Fill(port.ComponentList(), "A\"");
        for (KZ_Set* s : {static_cast<KZ_Set*>(&port.SEGMENTS), static_cast<KZ_Set*>(&port.ATTS),
                          static_cast<KZ_Set*>(&port.SEGATTS), static_cast<KZ_Set*>(&port.SITEATTS),
                          static_cast<KZ_Set*>(&port.SITESEGATTS), static_cast<KZ_Set*>(&port.CATATTS),
                          static_cast<KZ_Set*>(&port.CATSITEATTS)})
            Fill(*s, "m\"");
        FillInts(port.SITES, 1, 1);
        FillInts(port.RSET, 1, 1);
        // Set just before sizing, because building the port allocates too, for its globals, and
        // would use up the count. The first argument lets k allocations pass and the second
        // refuses one: with k = 2, POLSCALAR and POLSEG get their element and POLSITE stays empty.
        host::injectAllocFailure(k, 1);
        port.SetDims();
        host::injectAllocFailure(0, 0);
        for (std::size_t j = 0; j < order.size(); ++j) {
            auto* array = dynamic_cast<KZ_Matrix*>(port.FindProperty(order[j].c_str()));
            ASSERT_NE(array, nullptr);
            EXPECT_EQ(array->Size(), j == k ? 0u : 1u) << order[j];
        }
    }
}

struct Expected {
    const char* target;
    const char* attribute;
    TWValue value;
    // Statement numbers start again at 1 in each class, so this value is what tells the classes
    // apart: Z and T_MAX are both statement 1, but carry 6 and 8.
    unsigned passA;
    int statement;
};

// Compares the whole log in order. The lengths are asserted first, so that one index is valid in
// both lists. The second pass argument is fixed at 3, so a caller must have run its assignments
// with 3.
void ExpectLog(const std::vector<Expected>& expected) {
    const auto& log = host::assignmentLog();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].target, expected[i].target);
        EXPECT_EQ(log[i].attribute, expected[i].attribute);
        EXPECT_TRUE(log[i].value == expected[i].value) << log[i].value.Text() << " vs " << expected[i].value.Text();
        EXPECT_EQ(log[i].passA, expected[i].passA);
        EXPECT_EQ(log[i].passB, 3u);
        EXPECT_EQ(log[i].statement, expected[i].statement);
    }
}

// Bases first; each class's values carry the first pass argument it was
// given (one less per class towards the host), its own statement numbers.
TEST_F(Ports, AssignmentsRunBasesFirstWithDecreasingPassArgument) {
    KZ_MATERIALPORTRP port(true, nullptr);
    Fill(port.ComponentList(), "A\"B\"C\"D\"");
    FillInts(port.RSET, 1, 3);
    port.SetDims();
    host::clearLogs();

    // The call goes from MATERIALPORTRP with 10 through 9, 8 and 7 to MAINPORT with 6. The class
    // given 7 assigns nothing, so no entry carries that number. Z gets 1/4 for each of its four
    // components, and W one entry for each of its elements 1 to 3.
    EXPECT_EQ(port.ExecuteAssignments(10, 3), 0);
    ExpectLog({
        {"Z(A)", "VALUE", TWValue(0.25), 6, 1},
        {"Z(B)", "VALUE", TWValue(0.25), 6, 1},
        {"Z(C)", "VALUE", TWValue(0.25), 6, 1},
        {"Z(D)", "VALUE", TWValue(0.25), 6, 1},
        {"T_MAX", "VALUE", TWValue(9726.85), 8, 1},
        {"T_MIN", "VALUE", TWValue(-253.15), 8, 2},
        {"AV", "VALUE", TWValue(1.0), 8, 3},
        {"T", "UPPER", TWValue(9726.85), 8, 4},
        {"T", "LOWER", TWValue(-253.15), 8, 5},
        {"SLIP", "VALUE", TWValue(1.0), 9, 1},
        {"W(1)", "LOWER", TWValue(-1), 10, 1},
        {"W(2)", "LOWER", TWValue(-1), 10, 1},
        {"W(3)", "LOWER", TWValue(-1), 10, 1},
    });
    EXPECT_EQ(port.W(2)->attr(KZ_Attr::LOWER).kind(), TWValue::Kind::Integer);
    EXPECT_EQ(port.T.attr(KZ_Attr::UPPER).Real(), 9726.85);
    EXPECT_EQ(port.T.attr(KZ_Attr::LOWER).Real(), -253.15);
    EXPECT_EQ(port.Z("C")->fv().Real(), 0.25);
}

TEST_F(Ports, CompositionDefaultSplitsEvenlyOverTheComponents) {
    struct Case {
        const char* components;
        std::size_t assigned;
        double share;
    };
    // The share is 1 divided by the number of components. With none, no entry is made, so the loop
    // over the records does not run and the 0.0 is never compared.
    for (const Case& c : {Case{"A\"", 1, 1.0}, Case{"A\"B\"C\"D\"", 4, 0.25}, Case{nullptr, 0, 0.0}}) {
        KZ_MAINPORT port(true, nullptr);
        Fill(port.ComponentList(), c.components);
        port.SetDims();
        host::clearLogs();
        port.ExecuteAssignments(5, 0);
        ASSERT_EQ(host::assignmentLog().size(), c.assigned);
        for (const auto& record : host::assignmentLog()) EXPECT_EQ(record.value.Real(), c.share);
    }
}

TEST_F(Ports, EmptyRsetAssignsNoLowerBound) {
    KZ_MATERIALPORTRP port(true, nullptr);
    port.SetDims();
    host::clearLogs();
    port.ExecuteAssignments(10, 0);
    // With position 0, rfind looks only at the start of the text, so it returns 0 just for targets
    // that begin with "W(", the ones that must not occur.
    for (const auto& record : host::assignmentLog()) EXPECT_NE(record.target.rfind("W(", 0), 0u) << record.target;
}

// An assignment missing its element (before sizing) is skipped; the next
// round makes it.
TEST_F(Ports, AssignmentsBeforeSizingSkipMissingElements) {
    KZ_MAINPORT port(true, nullptr);
    Fill(port.ComponentList(), "A\"B\"");
    // Z has no elements until SetDims runs, although its components are already set. The skipped
    // assignments leave no trace in the log, not even as refused ones.
    port.ExecuteAssignments(5, 0);
    EXPECT_TRUE(host::assignmentLog().empty());
    port.SetDims();
    port.ExecuteAssignments(5, 0);
    EXPECT_EQ(host::assignmentLog().size(), 2u);
}

// The temperature bounds are copies of the globals taken when the
// assignments run: a user's value on a global stands and reaches T; a later
// change of a global reaches T only with the next round.
TEST_F(Ports, TemperatureBoundsCopyTheGlobalsWhenAssigned) {
    KZ_MATERIALPORT port(true, nullptr);
    KZ_REALPARAMETER* tmax = port.T_MAX.ptr();
    ASSERT_NE(tmax, nullptr);
    tmax->AssignAttr(KZ_Attr::VALUE, TWValue(5000.0), kRankUser, nullptr);
    port.ExecuteAssignments(10, 0);
    EXPECT_EQ(port.T.attr(KZ_Attr::UPPER).Real(), 5000.0);
    // Entry 0 belongs to T_MAX because the component list is empty, so Z adds no entries ahead of
    // it.
    EXPECT_FALSE(host::assignmentLog()[0].accepted);  // T_MAX := 9726.85 refused

    tmax->AssignAttr(KZ_Attr::VALUE, TWValue(4000.0), kRankUser, nullptr);
    EXPECT_EQ(port.T.attr(KZ_Attr::UPPER).Real(), 5000.0);
    port.ExecuteAssignments(10, 0);
    EXPECT_EQ(port.T.attr(KZ_Attr::UPPER).Real(), 4000.0);
}

// Without its globals (no memory when first declared) a port still assigns
// the rest and leaves T's bounds to its type.
TEST_F(Ports, MissingGlobalsSkipOnlyTheirAssignments) {
    // The port itself is on the stack, so the two refused allocations fall on T_MAX and T_MIN.
    // Four of the class's five statements need one of these, two to set the globals and two to
    // copy them to T, which leaves only AV.
    host::injectAllocFailure(0, 2);
    KZ_MATERIALPORT port(true, nullptr);
    host::injectAllocFailure(0, 0);
    ASSERT_EQ(port.T_MAX.ptr(), nullptr);
    port.ExecuteAssignments(10, 0);
    ASSERT_EQ(host::assignmentLog().size(), 1u);
    EXPECT_EQ(host::assignmentLog()[0].target, "AV");
    EXPECT_EQ(port.T.attr(KZ_Attr::UPPER).Real(), 5000.0);
}

TEST_F(Ports, PortsHaveNoEquations) {
    KZ_MATERIALPORTRP port(true, nullptr);
    KZ_ModelType::m_stLastGroup = 42;
    // Starts at -1 so that the 0 below shows that SetUpEquations wrote it.
    port.m_localEqnCount = -1;
    EXPECT_EQ(port.SetUpEquations(), 0);
    EXPECT_EQ(port.m_localEqnCount, 0);
    EXPECT_EQ(port.m_groupBase, 42);
    // Each class of the chain has its own counters; through this reference the names mean those of
    // MAINPORT.
    KZ_MAINPORT& main = port;
    EXPECT_EQ(main.m_localEqnCount, 0);
    EXPECT_EQ(main.m_groupBase, 42);
    EXPECT_EQ(port.LocalEqnCount(), 0);
    EXPECT_TRUE(port.Structure().empty());

    std::int64_t buffer[4] = {};
    std::int64_t* p = buffer;
    std::int64_t* q = buffer;
    port.m_patternEntries = -1;
    EXPECT_EQ(port.JacPattern(p, q, nullptr), 0);
    EXPECT_EQ(p, buffer);
    EXPECT_EQ(port.m_patternEntries, 0);
    EXPECT_EQ(port.ResetCount(), 5);  // once per class of the chain
    EXPECT_TRUE(port.RegisteredEquations().empty());
    EXPECT_EQ(port.Jacobian(nullptr, 0, 0), 0);
    EXPECT_EQ(port.Residuals(nullptr, 7, -1), 0);
}

TEST_F(Ports, TypedAccessReturnsThePortItself) {
    KZ_MATERIALPORTRP port(false, nullptr);
    // Checked at compile time: the star operator keeps the port's own class and does not fall back
    // to one of its bases.
    static_assert(std::is_same_v<decltype(*port), KZ_MATERIALPORTRP&>);
    EXPECT_EQ(&*port, &port);
    EXPECT_EQ(&*port.Z, &port.Z);
}

}  // namespace
