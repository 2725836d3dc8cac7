// Values and sets: literals, insertion order, membership ignoring case,
// intersection and difference, iteration, conversions and printing.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <utility>

#include "host/ruvuvu/value.h"

namespace {

std::vector<std::string> Members(const TWValue& v) { return v.Members(); }
using List = std::vector<std::string>;

TEST(SetValue, LiteralKeepsOrderAndMembershipIgnoresCase) {
    KZ_StrSetValue s("No\"Yes\"");
    ASSERT_EQ(s.SetSize(), 2);
    EXPECT_EQ(s.Members()[0], "No");
    EXPECT_EQ(s.Members()[1], "Yes");
    EXPECT_TRUE(s >= "yes");
    EXPECT_FALSE(s >= "Maybe");
    EXPECT_FALSE(s >= nullptr);
    EXPECT_EQ(KZ_StrSetValue(nullptr).SetSize(), 0);
}

TEST(SetValue, Literals) {
    struct Case {
        const char* literal;
        List members;
    };
    const Case cases[] = {
        {"", {}},
        {"A\"", {"A"}},
        {"Vapor-Liquid\"Liquid-FreeWater\"Vapor Only\"", {"Vapor-Liquid", "Liquid-FreeWater", "Vapor Only"}},
        {"A\"a\"B\"", {"A", "B"}},  // a member once, whatever its case
        {"0\"WATER\"", {"0", "WATER"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Members(KZ_StrSetValue(c.literal)), c.members) << c.literal;
}

TEST(SetValue, InsertionOrderIntersectionAndDifference) {
    KZ_SetValue s;
    for (const char* m : {"STYRENE", "water", "Ethanol", "WATER"}) s.Add(m);
    EXPECT_EQ(Members(s), (List{"STYRENE", "water", "Ethanol"}));
    EXPECT_EQ(SetCardinality(s), 3);
    EXPECT_EQ(SetContains("ethanol", s), 1);
    EXPECT_EQ(SetContains("propane", s), 0);

    TWValue both = s;
    both *= KZ_StrSetValue("ETHANOL\"Water\"Propane\"");
    EXPECT_EQ(Members(both), (List{"water", "Ethanol"}));  // the left side's order and spelling
    EXPECT_EQ(ValueCardinality(both), 2);

    TWValue rest = s;
    rest -= KZ_StrSetValue("Water\"");
    EXPECT_EQ(Members(rest), (List{"STYRENE", "Ethanol"}));
    EXPECT_EQ(Members(s), (List{"STYRENE", "water", "Ethanol"}));  // copies are independent

    TWValue none = s;
    none *= KZ_StrSetValue(nullptr);
    EXPECT_EQ(none.SetSize(), 0);
    EXPECT_TRUE(none.IsSet());
}

TEST(SetValue, UnionAppendsInOrderWithoutDuplicates) {
    // A one-name set built from an empty one, as the flash models build their water set.
    KZ_StrSetValue water(nullptr);
    water += "Water";
    water += "WATER";     // present already, whatever its case
    water += nullptr;     // no name, no member
    EXPECT_EQ(Members(water), (List{"Water"}));
    EXPECT_TRUE(water.IsSet());

    TWValue joined = KZ_StrSetValue("B\"A\"");
    joined += KZ_StrSetValue("a\"C\"b\"D\"");
    EXPECT_EQ(Members(joined), (List{"B", "A", "C", "D"}));
    joined += joined;  // with itself: unchanged
    EXPECT_EQ(Members(joined), (List{"B", "A", "C", "D"}));

    KZ_IntSetValue ints(1, 2);
    ints += KZ_IntSetValue(2, 3);
    EXPECT_TRUE(ints.IsIntegerSet());
    EXPECT_EQ(Members(ints), (List{"1", "2", "3"}));

    TWValue text("not a set");  // a non-set answers as the empty set and becomes one
    text += "X";
    EXPECT_TRUE(text.IsSet());
    EXPECT_EQ(Members(text), (List{"X"}));

    // The water set of the free-water equations: one such set per occurrence, intersected.
    KZ_StrSetValue second(nullptr);
    second += "Water";
    second *= water;
    EXPECT_EQ(Members(second), (List{"Water"}));
}

// The bulk form builds what Add builds one by one: order of first
// appearance, one member per name whatever its case, the set's own members
// first.
TEST(SetValue, AddAllIsAddInOrder) {
    const List added = {"water", "A", "WATER", "b", "a", "C"};
    KZ_SetValue one, bulk;
    for (KZ_SetValue* s : {&one, &bulk}) s->Add("B");
    for (const std::string& m : added) one.Add(m.c_str());
    bulk.AddAll(added);
    EXPECT_EQ(Members(bulk), (List{"B", "water", "A", "C"}));
    EXPECT_EQ(Members(bulk), Members(one));
    EXPECT_TRUE(bulk >= "c");
}

// Every change of a value's members moves its generation on, an assignment
// too, even one of equal members; reading does not. A copy starts at its
// source's generation.
TEST(SetValue, MembersGenerationMovesWithEveryChange) {
    KZ_SetValue s;
    KZ_SetValue other;
    other.AddAll({"B", "A"});
    KZ_Value holder(0.0);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"Add", [&] { s.Add("A"); }},
        {"Add(int)", [&] { s.Add(7); }},
        {"AddAll", [&] { s.AddAll({"C", "D"}); }},
        {"+= member", [&] { s += "E"; }},
        {"+= set", [&] { s += other; }},
        {"*=", [&] { s *= other; }},
        {"-=", [&] { s -= other; }},
        {"Clear", [&] { s.Clear(); }},
        {"assignment", [&] { s = other; }},
        {"assignment of equal members", [&] { s = other; }},
        {"self-assignment", [&] { s = *&s; }},
    };
    for (const auto& [what, change] : changes) {
        const std::uint64_t before = s.MembersGeneration();
        change();
        EXPECT_NE(s.MembersGeneration(), before) << what;
    }
    const std::uint64_t now = s.MembersGeneration();
    EXPECT_TRUE(s >= "a");
    EXPECT_EQ(s.SetSize(), 2);
    EXPECT_EQ(s, other);
    EXPECT_EQ(s.MembersGeneration(), now) << "reading changes nothing";
    EXPECT_EQ(KZ_SetValue(s).MembersGeneration(), now);

    for (const auto& reset : std::vector<std::function<void()>>{[&] { holder.ResetValue(1.0); },
                                                                 [&] { holder.ResetValue("text"); }}) {
        const std::uint64_t before = holder.MembersGeneration();
        reset();
        EXPECT_NE(holder.MembersGeneration(), before);
    }
}

TEST(SetValue, IntegerSetsAndIterators) {
    KZ_IntSetValue one(1, 1), empty(1, 0), three(1, 3);
    EXPECT_TRUE(one.IsIntegerSet());
    EXPECT_EQ(Members(one), (List{"1"}));
    EXPECT_EQ(empty.SetSize(), 0);
    std::vector<int> seen;
    for (KZ_IntegerSetIter it(three); it.Next();) seen.push_back(it.v());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    KZ_StrSetValue names("A\"B\"");
    KZ_StringSetIter it(names);
    EXPECT_FALSE(it.AtMember());
    EXPECT_STREQ(it.fv(), "");  // before the first Next: no member
    ASSERT_TRUE(it.Next());
    EXPECT_STREQ(it.v(), "A");
    ASSERT_TRUE(it.Next());
    EXPECT_STREQ(it.fv(), "B");
    EXPECT_FALSE(it.Next());
    EXPECT_FALSE(it.Next());
    EXPECT_STREQ(it.fv(), "");
    EXPECT_EQ(it.Elements(), 2);
}

// Ranges to the integer maximum end; ranges beyond the host's limit are
// not built and say why.
TEST(SetValue, IntegerRangesAtTheEdgesOfTheIntegers) {
    host::refusedSets().clear();
    const KZ_IntSetValue top(INT_MAX - 2, INT_MAX), bottom(INT_MIN, INT_MIN + 1);
    EXPECT_EQ(Members(top), (List{"2147483645", "2147483646", "2147483647"}));
    EXPECT_EQ(Members(bottom), (List{"-2147483648", "-2147483647"}));
    EXPECT_TRUE(host::refusedSets().empty());

    const KZ_IntSetValue beyond(1, INT_MAX), all(INT_MIN, INT_MAX);
    EXPECT_EQ(beyond.SetSize(), 0);
    EXPECT_EQ(all.SetSize(), 0);
    EXPECT_TRUE(all.IsIntegerSet());
    EXPECT_EQ(host::refusedSets(), (List{"the model asked for the integer set 1 to 2147483647 (2147483647 members); the "
                                         "host builds sets of at most 16777216 members",
                                         "the model asked for the integer set -2147483648 to 2147483647 (4294967296 "
                                         "members); the host builds sets of at most 16777216 members"}));
    host::refusedSets().clear();

    // One past the limit is refused; a large range is built whole (each
    // member added with no membership test: the cost is linear).
    const KZ_IntSetValue over(0, static_cast<int>(host::kMostSetMembers));
    EXPECT_EQ(over.SetSize(), 0);
    const KZ_IntSetValue large(1, 200000);
    EXPECT_EQ(large.SetSize(), 200000);
    EXPECT_EQ(large.Members()[99999], "100000");
    EXPECT_EQ(host::refusedSets().size(), 1u);
    host::refusedSets().clear();
}

TEST(Value, ConversionsAndText) {
    struct Case {
        TWValue value;
        double real;
        int integer;
        std::string text;
    };
    const Case cases[] = {
        {TWValue(2.5), 2.5, 2, "2.5"},
        {TWValue(7), 7.0, 7, "7"},
        {TWValue(true), 1.0, 1, "True"},
        {TWValue("3.25"), 3.25, 3, "\"3.25\""},
        {TWValue(KZ_SPEC_FIXED), 4.0, 4, "FIXED"},
        {TWValue(KZ_SPEC_FREE), 1.0, 1, "FREE"},
        {KZ_StrSetValue("A\"B\""), 0.0, 0, "{A,B}"},
        {TWValue(), 0.0, 0, "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.Real(), c.real) << c.text;
        EXPECT_EQ(c.value.Integer(), c.integer) << c.text;
        EXPECT_EQ(c.value.Text(), c.text);
    }
    EXPECT_TRUE(TWValue("TRUE").Logical());
    EXPECT_FALSE(TWValue("Yes").Logical());
    EXPECT_EQ(TWValue(0.1 + 0.2).Text(), "0.30000000000000004");
    EXPECT_EQ(TWValue::CompareCI("Vapor-Liquid", "VAPOR-liquid"), 0);
    EXPECT_NE(TWValue::CompareCI("Vapor", "Vapour"), 0);
    EXPECT_EQ(TWValue::CompareCI(nullptr, ""), 0);
}

TEST(Value, AssignmentValueCarriesPassArguments) {
    const KZ_Value v("Local", 3u, 999000u, 12);
    EXPECT_STREQ(v.String(), "Local");
    EXPECT_EQ(v.PassB(), 3u);
    EXPECT_EQ(v.PassA(), 999000u);
    EXPECT_EQ(v.Statement(), 12);
    const KZ_Value set(KZ_StrSetValue("X\"Y\""), 0u, 1u, 2);
    EXPECT_EQ(Members(set), (List{"X", "Y"}));
    TWValue copy = set;
    EXPECT_EQ(copy, set);
}

}  // namespace
