// The host's object model: value ranks, the declaration and assignment logs,
// flowsheet-wide globals and links to a containing model's members.
#include <gtest/gtest.h>

#include "host/drive/drive.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"
#include "host/tests/toy/toy_models.h"

namespace {

// Exercises the host's object model directly and through small toy models: assignments carry a
// rank that decides whether they take effect, and constructing a model writes to the declaration
// log. The logs and the table of globals are shared by the whole process, so the fixture empties
// the logs before each test, which lets tests count records from zero. Globals are reset
// afterwards so that a G made by one test is not found by the next. Most tests act on an object
// and then check both its state and what was logged.
class Objects : public ::testing::Test {
protected:
    void SetUp() override { host::clearLogs(); }
    void TearDown() override {
        host::resetGlobals();
        host::clearLogs();
    }
};

// Wraps the value with its rank and statement number and returns what Assign reports, 0 for taken
// and 1 for refused, so one call makes one step of a rank sequence.
int AssignWithRank(KZ_VarParam& v, double value, unsigned rank, int statement) {
    const KZ_Value kz(value, 0u, rank, statement);
    return v.Assign(&kz);
}

TEST_F(Objects, HigherRankStandsAndEqualRankReplaces) {
    KZ_REALVARIABLE t(true);
    t.SetName("T");
    // The two passes give different ranks, and the container's must be the higher: in the steps
    // below 20.0 replaces 10.0, while 11.0 at the model's own rank leaves 20.0 standing.
    const unsigned own = driver::PassArgument(1), container = driver::PassArgument(0);
    struct Step {
        double value;
        unsigned rank;
        int result;  // 0 took effect, 1 refused
        double after;
    };
    const Step steps[] = {
        {10.0, own, 0, 10.0},         // a model's own default
        {20.0, container, 0, 20.0},   // its container's value
        {11.0, own, 1, 20.0},         // the model re-running its defaults
        {30.0, kRankUser, 0, 30.0},   // the user
        {21.0, container, 1, 30.0},   // the container again
        {31.0, kRankUser, 0, 31.0},   // the user again: equal rank replaces
    };
    int statement = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(AssignWithRank(t, s.value, s.rank, ++statement), s.result) << statement;
        EXPECT_EQ(t.Real(), s.after) << statement;
    }
    ASSERT_EQ(host::assignmentLog().size(), 6u);
    // Refused attempts are logged as well, so six steps leave six records. Index 2 is the third
    // step, and its statement is 3 because the counter is incremented before each call.
    const host::AssignmentRecord& refused = host::assignmentLog()[2];
    EXPECT_EQ(refused.target, "T");
    EXPECT_EQ(refused.attribute, "VALUE");
    EXPECT_EQ(refused.value, TWValue(11.0));
    EXPECT_EQ(refused.passA, own);
    EXPECT_EQ(refused.statement, 3);
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(host::assignmentLog()[3].accepted);
}

TEST_F(Objects, AttributesHaveRanksOfTheirOwn) {
    KZ_REALVARIABLE t(true);
    const KZ_Value user(KZ_SPEC_FIXED, 0u, kRankUser, 0);
    EXPECT_EQ(t.SPEC().Assign(&user), 0);
    // Rank 5 loses to the user's rank on SPEC, yet the same rank 5 is taken by UPPER below, which
    // has had no assignment yet. A single rank per variable would refuse both.
    const KZ_Value model(KZ_SPEC_FREE, 0u, 5u, 1);
    EXPECT_EQ(t.SPEC().Assign(&model), 1);
    EXPECT_EQ(t.attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
    const KZ_Value upper(400.0, 0u, 5u, 2);
    EXPECT_EQ(t.UPPER().Assign(&upper), 0);  // VALUE's and SPEC's ranks do not matter
    EXPECT_EQ(t.UPPER().fv().Real(), 400.0);
    // A null value is reported as refused.
    EXPECT_EQ(t.Assign(nullptr), 1);
}

TEST_F(Objects, ModelReRunningItsDefaultsKeepsHigherRankedValues) {
    auto* toy = new toy::KZ_TOY(true, nullptr);
    ASSERT_TRUE(toy);
    toy->AddRef();
    driver::DriveOptions options;
    options.settings = {{"MODE", "Sub"}, {"T", "30"}};
    ASSERT_TRUE(driver::Drive(*toy, options).ok());
    // Replays by hand the container's pass and then the sub-model's. The order matters: the
    // sub-model writes MODE last, so "FromParent" survives only because rank decides, not the
    // latest write.
    for (int i = 0; i < 3; ++i) {
        toy->ExecuteAssignments(driver::PassArgument(0), 0);
        toy->SUB(1)->ExecuteAssignments(driver::PassArgument(1), 0);
    }
    EXPECT_EQ(toy->T.Real(), 30.0);                          // user over the model's 25.0
    EXPECT_STREQ(toy->SUB(1)->MODE.String(), "FromParent");  // container over the sub-model's "Own"
    EXPECT_EQ(toy->SUB(1)->T.Real(), 10.0);                  // the sub-model's own default
    toy->Release();
}

TEST_F(Objects, InternalIndexSetTakesEveryPassOverAnyRank) {
    KZ_GENERICMODEL model(false, nullptr);
    KZ_STRINGSET set(true);
    set.SetName("KZ_X_SET1");
    KZ_SetValue first;
    first.Add("0");
    EXPECT_EQ(model.InitialiseInternalIndexSet(set, KZ_Value(first, 0u, 3u, 10), 0), 0);
    EXPECT_EQ(set.fv().Members(), (std::vector<std::string>{"0"}));
    // The second set extends a copy of the first and comes at rank 1, below the first one's rank
    // 3. An ordinary assignment would be refused here, but the index set must still grow from {0}
    // to {0, A}.
    KZ_SetValue second = first;
    second.Add("A");
    EXPECT_EQ(model.InitialiseInternalIndexSet(set, KZ_Value(second, 0u, 1u, 10), 1), 0);
    EXPECT_EQ(set.fv().Members(), (std::vector<std::string>{"0", "A"}));
    ASSERT_FALSE(host::assignmentLog().empty());
    EXPECT_EQ(host::assignmentLog().back().statement, 10);
    // A model is no set.
    EXPECT_EQ(model.InitialiseInternalIndexSet(model, KZ_Value(first, 0u, 1u, 10), 0), 1);
}

TEST_F(Objects, DeclarationLogInOrder) {
    toy::KZ_TOYSUB sub(true, nullptr);
    const auto& log = host::declarationLog();
    // Constructing the sub-model is the only thing logged since SetUp, so the count is exact and
    // the indexes below follow declaration order.
    ASSERT_EQ(log.size(), 3u);
    struct Expected {
        const char* name;
        const char* kind;
        bool hasDescription;
    };
    const Expected expected[] = {{"T", "ordinary", true}, {"P", "external", false}, {"MODE", "ordinary", true}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].name, expected[i].name);
        EXPECT_EQ(log[i].kind, expected[i].kind);
        EXPECT_EQ(log[i].hasDescription, expected[i].hasDescription);
        EXPECT_EQ(log[i].owner, &sub);
        EXPECT_EQ(log[i].direction, 0);
    }
    EXPECT_EQ(log[0].description, "Temperature");
    EXPECT_EQ(sub.Members().size(), 3u);
    EXPECT_EQ(sub.FindProperty("mode"), &sub.MODE);  // names ignore case
    EXPECT_EQ(sub.FindProperty("NOPE"), nullptr);
}

TEST_F(Objects, PortMembersCarryDirectionAndMark) {
    toy::KZ_TOY toy(true, nullptr);
    const auto& log = host::declarationLog();
    // Looked up by name, so the test does not depend on where the toy declares its port. The check
    // against end() must stay fatal, since the iterator is dereferenced next.
    const auto port = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.name == "IN_F"; });
    ASSERT_NE(port, log.end());
    EXPECT_EQ(port->direction, 4);
    EXPECT_EQ(toy.IN_F.PortTypeMark(), 1);
    EXPECT_EQ(toy.IN_F.Parent(), &toy);
    const auto global = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.name == "G"; });
    ASSERT_NE(global, log.end());
    EXPECT_EQ(global->kind, "global");
}

TEST_F(Objects, GlobalsAreSharedByName) {
    toy::KZ_TOY first(true, nullptr), second(true, nullptr);
    ASSERT_TRUE(first.G.ptr());
    EXPECT_EQ(first.G.ptr(), second.G.ptr());
    EXPECT_EQ(host::globals().size(), 1u);
    EXPECT_EQ(host::findGlobal("g"), first.G.ptr());
    const KZ_Value v(7.5, 0u, 1u, 1);
    // Written through one model and read through the other, which shows that both hold the same
    // object and not equal copies.
    first.G.ptr()->Assign(&v);
    EXPECT_EQ(second.G.ptr()->Real(), 7.5);
    host::resetGlobals();
    EXPECT_TRUE(host::globals().empty());
    EXPECT_EQ(host::findGlobal("G"), nullptr);
}

TEST_F(Objects, ExternalsResolveToTheContainingModelsMember) {
    toy::KZ_TOYSUB alone(true, nullptr);
    EXPECT_EQ(alone.P.ptr(), nullptr);  // standalone: nothing to link

    toy::KZ_TOY toy(true, nullptr);
    driver::DriveOptions options;
    options.settings = {{"MODE", "Sub"}};
    // The link is checked after the drive, with MODE set to Sub and SUB(1) confirmed to exist
    // before it is dereferenced. The comparison is by address: the sub-model's P must be the
    // container's own P.
    ASSERT_TRUE(driver::Drive(toy, options).ok());
    ASSERT_TRUE(toy.SUB(1));
    EXPECT_EQ(toy.SUB(1)->P.ptr(), &toy.P);

    KZ_REALVARIABLE other(true);
    // A link can also be set by hand, even on a model with no container.
    alone.P.LinkTo(&other);
    EXPECT_EQ(alone.P.ptr(), &other);
}

}  // namespace
