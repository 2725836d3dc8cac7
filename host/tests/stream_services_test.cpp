// What the stream model asks of the host beyond the property sub-models:
// set union and comparison, value type codes and typed empty sets, the
// RECORD attribute beside the others, the ports' connection flag with the
// variable properties that follow it, the script service with its cipher,
// and the driver's forms for globals and connected ports.
#include <gtest/gtest.h>

#include "host/basekit/generic.h"
#include "host/drive/drive.h"
#include "host/drive/settings.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/model.h"

namespace {

using List = std::vector<std::string>;

// Adds the members one at a time in the order given, so a test can state the order and spelling it
// expects of Members().
KZ_SetValue Strings(const List& members) {
    KZ_SetValue s;
    for (const auto& m : members) s.Add(m.c_str());
    return s;
}

TEST(SetUnion, AppendsInOrderAndDropsMembersHeldInAnyCase) {
    struct Case {
        List left, right, expected;
    };
    // Third case: "sflow" and "ZMOM" are already held, so the left side's spelling "SFLOW" stays
    // and just X is appended. The last case has "B" and "b" both coming from the right, and the
    // first spelling wins there too.
    const Case cases[] = {
        {{}, {}, {}},
        {{"ZMOM", "SFLOW"}, {"CPSFLOW"}, {"ZMOM", "SFLOW", "CPSFLOW"}},
        {{"ZMOM", "SFLOW"}, {"sflow", "ZMOM", "X"}, {"ZMOM", "SFLOW", "X"}},
        {{}, {"B", "A", "b"}, {"B", "A"}},
    };
    for (const Case& c : cases) {
        KZ_SetValue s = Strings(c.left);
        s += Strings(c.right);
        EXPECT_EQ(s.Members(), c.expected);
    }
    // A bare string on the right of += joins as a single member under the same rule: "a" is
    // dropped because "A" is held, and "B" goes to the end.
    KZ_SetValue named = Strings({"A"});
    named += "a";
    named += "B";
    EXPECT_EQ(named.Members(), (List{"A", "B"}));
}

TEST(SetUnion, KeepsTheElementKind) {
    // Built from the bare set code, with no element kind yet. The first integer set joined to it
    // settles the kind, while a set that already holds text stays a string set when integers are
    // added to it.
    KZ_SetValue ints(TWValue::kTypeSet);
    KZ_IntSetValue one(1, 1), three(3, 3);
    ints += one;
    ints += three;
    ints += one;
    EXPECT_EQ(ints.Members(), (List{"1", "3"}));
    EXPECT_EQ(ints.ValueType(), TWValue::kTypeSet | TWValue::kTypeInteger);
    KZ_SetValue texts = Strings({"A"});
    texts += KZ_IntSetValue(2, 2);
    EXPECT_EQ(texts.ValueType(), TWValue::kTypeSet | TWValue::kTypeString);
}

TEST(SetValue, TypeCodesAndEmptySetsFromTheirCode) {
    // A set's code is the set bit 8 combined with the code of its elements, so 8 | 5 is a set of
    // strings and 8 | 2 a set of integers. Quoted digits such as "3" still count as text.
    EXPECT_EQ(TWValue(2).ValueType(), 2);
    EXPECT_EQ(TWValue("3").ValueType(), 5);
    EXPECT_EQ(TWValue(2.5).ValueType(), 3);
    EXPECT_EQ(TWValue(true).ValueType(), 1);
    EXPECT_EQ(TWValue().ValueType(), 0);
    EXPECT_EQ(KZ_StrSetValue("A\"").ValueType(), 8 | 5);
    EXPECT_EQ(KZ_StrSetValue(nullptr).ValueType(), 8 | 5);
    // A range whose end lies below its start is an empty set, yet it keeps the integer kind.
    EXPECT_EQ(KZ_IntSetValue(1, 0).ValueType(), 8 | 2);
    EXPECT_EQ(KZ_SetValue(8).ValueType(), 8);
    EXPECT_EQ(KZ_SetValue(8 | 2).ValueType(), 8 | 2);
    EXPECT_EQ(KZ_SetValue(8 | 5).ValueType(), 8 | 5);
}

TEST(SetValue, EqualityAndClear) {
    const KZ_SetValue none(8);
    // Equality looks at the members and not at the element kind: an empty integer set equals an
    // empty set of no kind. Letter case is ignored but order counts, so {A, B} differs from {B,
    // A}.
    EXPECT_TRUE(KZ_IntSetValue(1, 0) == none);
    EXPECT_FALSE(KZ_IntSetValue(1, 0) != none);
    EXPECT_TRUE(KZ_IntSetValue(1, 2) != none);
    EXPECT_TRUE(Strings({"A", "B"}) == Strings({"a", "b"}));
    EXPECT_TRUE(Strings({"A", "B"}) != Strings({"B", "A"}));
    KZ_SetValue s = KZ_IntSetValue(1, 3);
    // Clear drops the members and leaves the element kind, hence 8 | 2 afterwards.
    s.Clear();
    EXPECT_TRUE(s == none);
    EXPECT_EQ(s.ValueType(), 8 | 2);
}

TEST(Attributes, RecordIsKeptBesideTheOthers) {
    KZ_REALVARIABLE v(true);
    EXPECT_FALSE(v.attr(KZ_Attr::RECORD).HasValue());
    // The third argument is the rank: 5 here against 4 for the later value. Assign returns 0 when
    // the value is taken and 1 when the one already held stands.
    const KZ_Value yes(true, 0, 5, 202);
    EXPECT_EQ(v.RECORD().Assign(&yes), 0);
    EXPECT_TRUE(v.RECORD().fv().Logical());
    // The other attributes are untouched, and a lower rank does not win.
    EXPECT_EQ(v.SPEC().fv().Spec(), KZ_SPEC_FREE);
    const KZ_Value no(false, 0, 4, 202);
    EXPECT_EQ(v.RECORD().Assign(&no), 1);
    EXPECT_TRUE(v.RECORD().fv().Logical());
    EXPECT_STREQ(AttrName(KZ_Attr::RECORD), "RECORD");
    EXPECT_STREQ(AttrName(KZ_Attr::ISMATCHED), "ISMATCHED");
}

// A port with a variable and an array, inside a model with a variable.
struct PortFixture : ::testing::Test {
    // The parent links decide what each variable follows: flow and element hang from the port, own
    // hangs straight from the model and so has no port to follow.
    void SetUp() override {
        port.SetName("IN_F");
        port.SetParent(&model);
        flow.SetParent(&port);
        element.SetParent(&port);  // as an element of a port's array
        own.SetParent(&model);
    }
    KZ_GENERICMODEL model{false, nullptr};
    KZ_GENERICPORT port{false, nullptr};
    KZ_REALVARIABLE flow{true}, element{true}, own{true};
};

TEST_F(PortFixture, PortVariablesFollowTheConnectionFlag) {
    EXPECT_FALSE((*port.CONNECTED()).fv().Logical());
    for (const KZ_Variable* v : {&flow, &element, &own}) {
        EXPECT_FALSE(v->ISCONNECTED().Logical());
        EXPECT_FALSE(v->ISMATCHED().Logical());
    }
    // Just the port's flag is set and no variable is touched, so the two properties must be worked
    // out from the parent port when they are read.
    port.CONNECTED().AssignAttr(KZ_Attr::VALUE, TWValue(true), kRankUser, nullptr);
    for (const KZ_Variable* v : {&flow, &element}) {
        EXPECT_TRUE(v->ISCONNECTED().Logical());
        EXPECT_TRUE(v->ISMATCHED().Logical());
    }
    EXPECT_FALSE(own.ISCONNECTED().Logical());
}

TEST_F(PortFixture, AStatedPropertyStands) {
    // A value stated on the variable goes before what the port implies, one property at a time.
    // Stating ISCONNECTED on own leaves ISMATCHED false, and a false ISMATCHED on flow stands
    // while its ISCONNECTED still follows the port.
    own.AssignAttr(KZ_Attr::ISCONNECTED, TWValue(true), kRankUser, nullptr);
    EXPECT_TRUE(own.ISCONNECTED().Logical());
    EXPECT_FALSE(own.ISMATCHED().Logical());
    port.CONNECTED().AssignAttr(KZ_Attr::VALUE, TWValue(true), kRankUser, nullptr);
    flow.AssignAttr(KZ_Attr::ISMATCHED, TWValue(false), kRankUser, nullptr);
    EXPECT_FALSE(flow.ISMATCHED().Logical());
    EXPECT_TRUE(flow.ISCONNECTED().Logical());
}

// Enciphers a text as the script table stores it (the inverse of the service).
std::string Encipher(const std::string& text, long key) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        // Characters outside the 95 printable ones, such as a newline, stay as they are, but they
        // still take up a position in the count that sets the shift.
        if (c < 32 || c > 126) continue;
        // The shift grows by one with each position. With key -7 the first is -7, brought up to 88
        // because % keeps the sign: 'T' (84) gives 52 + 88 = 140, less 95 is 45, and so 'M' (77).
        long shift = (key + static_cast<long>(i)) % 95;
        if (shift < 0) shift += 95;
        out[i] = static_cast<char>(32 + (c - 32 + shift) % 95);
    }
    return out;
}

std::u16string Wide(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }
// A null pointer narrows to an empty string, so the checks for an entry that is not found compare
// the pointer itself.
std::string Narrow(const unsigned short* s) {
    std::string out;
    for (; s && *s; ++s) out += static_cast<char>(*s);
    return out;
}
const unsigned short* Ask(const KZ_Script* scripts, const char* name, int index) {
    // The widened name is gone once Ask returns, so the pointer handed back must not lead into it.
    const std::u16string w = Wide(name);
    return KZ_Script::Script(scripts, reinterpret_cast<const unsigned short*>(w.c_str()), index);
}

TEST(ScriptService, FindsEntriesByNameAndDeciphersTypeEntries) {
    // The text is chosen for the cipher's edges: '~' at position 25 has a shift of 18 and wraps
    // round to '1', and the newline is passed over but counted.
    const std::string plain = "Type yesno: \"No\" or \"Yes\"~\nsecond line";
    const std::string stored = Encipher(plain, -7);
    // Cut in two so that the position has to run on across pieces: the tail's first character is
    // deciphered at position 10, not 0.
    const std::string head = stored.substr(0, 10), tail = stored.substr(10);
    // One flat table: each entry is its name, then its pieces, then a null. The name of an
    // enciphered entry carries its key after a space, and a lookup leaves the key out.
    const char* table[] = {"Reconcile", "RECONCILE\n", "body\n", nullptr,
                           "Basekit.vrnl", nullptr,
                           "YesNo -7", head.c_str(), tail.c_str(), nullptr,
                           nullptr};
    // The second number is the index in the table where the entry's name stands (0, 4, 6), and -1
    // there ends the list.
    const KZ_Script scripts[] = {{table, 0, 15}, {table, 4, -1}, {table, 6, 0}, {table, -1, 0}};
    EXPECT_EQ(Narrow(Ask(scripts, "reconcile", 0)), "RECONCILE\nbody\n");
    EXPECT_EQ(Narrow(Ask(scripts, "YESNO", 0)), plain);
    // Shows that the stored text really differs, so the check above cannot pass by handing it back
    // undeciphered.
    EXPECT_NE(stored, plain);
    EXPECT_EQ(Narrow(Ask(scripts, "Basekit.vrnl", 0)), "");
    EXPECT_EQ(Ask(scripts, "YesNo", 1), nullptr);
    EXPECT_EQ(Ask(scripts, "Missing", 0), nullptr);
    EXPECT_EQ(Ask(scripts, "YesNo", -1), nullptr);
    EXPECT_EQ(KZ_Script::Script(scripts, nullptr, 0), nullptr);
    // Asking again gives the same text from the same place.
    EXPECT_EQ(Ask(scripts, "YesNo", 0), Ask(scripts, "yesno", 0));
    EXPECT_FALSE(scripts[0].Enciphered());
    EXPECT_TRUE(scripts[2].Enciphered());
    EXPECT_EQ(scripts[2].Pieces().size(), 2u);
}

// A model whose own member shares its name with a global it links.
class TwoNames : public KZ_GENERICMODEL {
public:
    TwoNames() : KZ_GENERICMODEL(false, nullptr) {
        global.AddProperty(this, "EPS", nullptr, 0, false);
        own.AddProperty(this, "EPS", nullptr, 0, false);
        only.AddProperty(this, "GLOBALPROPMODE", nullptr, 0, false);
        port.AddProperty(this, "IN_F", nullptr, 4, false);
    }
    // This body runs before the members are destroyed. The reset keeps one test's globals from
    // carrying over into the next.
    ~TwoNames() override { host::resetGlobals(); }
    struct Real : KZ_GlobalBase {
        KZ_Type* NewGlobal() override { return new KZ_REALPARAMETER(true); }
    } global, only;
    KZ_REALPARAMETER own{true};
    KZ_GENERICPORT port{false, nullptr};
};

TEST(UserPaths, GlobalsHaveAFormOfTheirOwn) {
    TwoNames model;
    // With a name held twice, the plain form finds the model's own member and "::" finds the
    // linked global.
    EXPECT_EQ(driver::ResolvePath(model, "EPS").member, &model.own);
    EXPECT_EQ(driver::ResolvePath(model, "::EPS").member, model.global.GlobalLink());
    EXPECT_NE(model.global.GlobalLink(), nullptr);
    // A global without a namesake is reached both ways.
    EXPECT_EQ(driver::ResolvePath(model, "GLOBALPROPMODE").member, model.only.GlobalLink());
    EXPECT_EQ(driver::ResolvePath(model, "::GLOBALPROPMODE").member, model.only.GlobalLink());
    // IN_F is a member but no global, and the "::" form does not fall back to members: the target
    // stays null and the message names what was sought.
    const driver::SettingTarget none = driver::ResolvePath(model, "::IN_F");
    EXPECT_EQ(none.member, nullptr);
    EXPECT_NE(none.missing.find("no global IN_F"), std::string::npos) << none.missing;
    const driver::SettingTarget record = driver::ResolvePath(model, "EPS.RECORD");
    EXPECT_EQ(record.attr, KZ_Attr::RECORD);
}

TEST(UserPaths, ConnectMarksAPortAndRefusesAnythingElse) {
    TwoNames model;
    driver::DriveOptions options;
    // The port is named in lower case on purpose: IN_F must be found whatever the case.
    options.connect = {"in_f"};
    options.maxRounds = 2;
    driver::DriveReport report;
    driver::RunAssignments(model, options, report);
    EXPECT_TRUE(report.ok());
    EXPECT_TRUE((*model.port.CONNECTED()).fv().Logical());
    // EPS exists but is a parameter, so being found by name is not enough to be connected.
    options.connect = {"EPS"};
    driver::DriveReport bad;
    driver::RunAssignments(model, options, bad);
    // An ASSERT, because errors[0] below must not be read from an empty list.
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.errors[0].find("no port EPS"), std::string::npos) << bad.errors[0];
}

}  // namespace
