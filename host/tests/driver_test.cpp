// Driving a toy model as a host does: rounds until nothing changes, pass
// arguments lowered with depth, user values over container values over own
// defaults, user values reaching elements that appear late, the structure
// and pattern passes, and the printed and JSON descriptions.
#include <gtest/gtest.h>

#include <sstream>

#include "host/drive/drive.h"
#include "host/modelhost/print.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"
#include "host/tests/toy/toy_models.h"

namespace {

// Drives a toy model through driver::Drive, then checks both the returned report and the members
// of the model itself. SetUp builds one toy for each test, and a test that drives twice works on
// the same object, so the second drive starts from what the first left behind. The assignment log
// and the globals belong to the host rather than to the toy, so they are cleared around each test
// to keep PassOf and the values from seeing an earlier test's data.
class Driving : public ::testing::Test {
protected:
    void SetUp() override {
        host::clearLogs();
        toy = new toy::KZ_TOY(true, nullptr);
        ASSERT_TRUE(toy);
        toy->AddRef();
    }
    void TearDown() override {
        // Gives back the reference SetUp took. This comes before resetGlobals because the toy's G
        // member points at a global.
        toy->Release();
        host::resetGlobals();
        host::clearLogs();
    }
    // An empty component list means that no component set is passed, not that an empty set is.
    driver::DriveReport Drive(std::vector<driver::UserSetting> settings, std::vector<std::string> components = {}) {
        driver::DriveOptions options;
        options.settings = std::move(settings);
        // Has to be read before the move below, which may leave components empty and would then
        // turn the flag off.
        options.setComponents = !components.empty();
        options.components = std::move(components);
        return driver::Drive(*toy, options);
    }
    toy::KZ_TOY* toy = nullptr;
};

// Writes each model as path@depth in report order, so a comparison checks the order too. The top
// model has an empty path and gives "@0"; SUB(1), one level down, gives "SUB(1)@1".
std::vector<std::string> Paths(const driver::DriveReport& r) {
    std::vector<std::string> out;
    for (const auto& m : r.models) out.push_back(m.path + "@" + std::to_string(m.depth));
    return out;
}

// The pass argument a of the first logged assignment of a target.
long PassOf(const std::string& target) {
    // Records whose statement number is zero or negative are passed over. The result is -1 if
    // nothing else was logged for the target.
    for (const auto& rec : host::assignmentLog())
        if (rec.target == target && rec.statement > 0) return rec.passA;
    return -1;
}

TEST_F(Driving, SettlesAndCollectsModelsParentFirst) {
    driver::DriveReport r = Drive({});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.settled);
    EXPECT_EQ(r.rounds, 2);  // the first round assigns, the second changes nothing
    EXPECT_EQ(Paths(r), (std::vector<std::string>{"@0", "IN_F@1"}));

    // Drives the same toy again: with MODE at Sub, SUB(1) joins the report after IN_F.
    r = Drive({{"MODE", "Sub"}}, {"A", "B"});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.settled);
    EXPECT_EQ(Paths(r), (std::vector<std::string>{"@0", "IN_F@1", "SUB(1)@1"}));
    EXPECT_EQ(toy->X("B")->Real(), 0.5);
}

// IN_F and SUB(1) both sit at depth 1 and so share one pass argument. Targets in the log are named
// by their path from the top model.
TEST_F(Driving, PassArgumentIsLowerTheDeeperTheModelSits) {
    ASSERT_TRUE(Drive({{"MODE", "Sub"}}).ok());
    EXPECT_GT(driver::PassArgument(0), driver::PassArgument(1));
    EXPECT_EQ(PassOf("T"), driver::PassArgument(0));
    EXPECT_EQ(PassOf("IN_F.FLOW"), driver::PassArgument(1));
    EXPECT_EQ(PassOf("SUB(1).T"), driver::PassArgument(1));
}

TEST_F(Driving, UserOverContainerOverOwnDefaults) {
    ASSERT_TRUE(Drive({{"MODE", "Sub"}}).ok());
    // The sub-model assigns "Own" every round; its container's value stands.
    EXPECT_STREQ(toy->SUB(1)->MODE.String(), "FromParent");
    EXPECT_STREQ(toy->MODE.String(), "Sub");

    // The same drive with a user value for SUB(1).MODE, which now beats the "FromParent" that the
    // container gave it above. MODE is repeated because each call passes its own full list of
    // settings.
    ASSERT_TRUE(Drive({{"MODE", "Sub"}, {"SUB(1).MODE", "Mine"}, {"T", "30"}}).ok());
    EXPECT_STREQ(toy->SUB(1)->MODE.String(), "Mine");
    EXPECT_EQ(toy->T.Real(), 30.0);
    EXPECT_EQ(toy->T.rank(KZ_Attr::VALUE), kRankUser);
}

TEST_F(Driving, UserValuesReachElementsThatAppearLate) {
    // SUB(1).T is listed before the MODE setting that brings SUB(1) into being, so a path that
    // does not resolve yet must be kept for a later round. X(b) reaches element B, so keys match
    // without regard to case.
    driver::DriveReport r = Drive({{"SUB(1).T", "42"}, {"MODE", "Sub"}, {"X(b).VALUE", "0.75"}}, {"A", "B"});
    ASSERT_TRUE(r.ok()) << r.errors.front();
    EXPECT_EQ(r.rounds, 3);  // SUB(1) exists after the first round's sizing
    EXPECT_EQ(toy->SUB(1)->T.Real(), 42.0);
    EXPECT_EQ(toy->X("B")->Real(), 0.75);
    EXPECT_EQ(toy->X("A")->Real(), 0.5);
}

TEST_F(Driving, UserValuesOfEveryKind) {
    driver::DriveReport r = Drive({{"MODE", "Weird"},  // outside the valid list: passed on as given
                                   {"G", "5"},
                                   {"T.SPEC", "FIXED"},
                                   {"T.UPPER", "400"},
                                   {"KZ_SUB_SET1", "1"},
                                   {"IN_F.FLOW", "1e3"}});
    ASSERT_TRUE(r.ok()) << r.errors.front();
    EXPECT_STREQ(toy->MODE.String(), "Weird");
    // G is a pointer to a global, so the user's 5 is looked for in the variable it points at.
    EXPECT_EQ(toy->G.ptr()->Real(), 5.0);
    EXPECT_EQ(toy->T.attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
    EXPECT_EQ(toy->T.attr(KZ_Attr::UPPER).Real(), 400.0);
    EXPECT_TRUE(toy->SUB(1));  // the user's index set outranks the model's
    EXPECT_EQ(toy->IN_F.FLOW.Real(), 1000.0);
}

TEST_F(Driving, ComponentListOptionsReachSubModels) {
    driver::DriveOptions options;
    options.listOptions = {{"SEGMENTS", {"S1", "S2"}}};
    options.settings = {{"MODE", "Sub"}};
    // Calls driver::Drive directly, since the fixture's Drive has no parameter for list options.
    ASSERT_TRUE(driver::Drive(*toy, options).ok());
    // Option names are found without regard to case, and a name that was not given (POLYMER below)
    // yields a set of size 0.
    EXPECT_EQ(toy->ComponentListOption("segments").Members(), (std::vector<std::string>{"S1", "S2"}));
    ASSERT_TRUE(toy->SUB(1));
    EXPECT_EQ(toy->SUB(1)->ComponentListOption("SEGMENTS").Members(), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(toy->ComponentListOption("POLYMER").SetSize(), 0);
}

TEST_F(Driving, BadUserValuesAreErrors) {
    struct Case {
        driver::UserSetting setting;
        const char* error;
    };
    // Each text is only a part of the expected message, so some cases leave out the "--set"
    // prefix. MODE is not set to Sub here, so SUB has no elements and SUB(1).T never finds its
    // target.
    const Case cases[] = {
        {{"T", "abc"}, "--set T=abc: T is a real variable and cannot hold 'abc'"},
        {{"TOL", ""}, "--set TOL=: TOL is a real parameter and cannot hold ''"},
        {{"KZ_SUB_SET1", "1,x"}, "KZ_SUB_SET1 is an integer set and cannot hold '1,x'"},
        {{"T.SPEC", "sometimes"}, "T.SPEC is a spec code (FIXED, FREE, INITIAL) and cannot hold 'sometimes'"},
        {{"NOPE", "1"}, "--set NOPE=1: the model has no member NOPE"},
        {{"SUB(1).T", "3"}, "--set SUB(1).T=3: array SUB of the model has no element SUB(1)"},
        {{"T(1)", "3"}, "T of the model is not an array"},
        {{"IN_F", "3"}, "IN_F is not a variable or parameter"},
        {{"IN_F.NOPE", "3"}, "IN_F has no member NOPE"},
        {{"X(A", "3"}, "malformed member path 'X(A'"},
    };
    for (const Case& c : cases) {
        driver::DriveReport r = Drive({c.setting});
        // Ends the test at the first value that is wrongly accepted, before the error text is
        // read.
        ASSERT_FALSE(r.ok()) << c.setting.Text();
        EXPECT_NE(r.errors.front().find(c.error), std::string::npos) << r.errors.front();
    }
}

TEST_F(Driving, StructureAndPatternPasses) {
    driver::DriveReport r = Drive({{"MODE", "Sub"}}, {"A", "B"});
    ASSERT_TRUE(r.ok());
    // Models come in the order top, IN_F, SUB(1), so index 0 is the top model and index 2 the
    // sub-model.
    const driver::ModelRecord& top = r.models[0];
    EXPECT_EQ(top.setUpResult, 5);
    EXPECT_EQ(top.patternResult, 5);
    // T, P; X(A), X(B); F, T, P, T, P, TOL; $FCUM, FCUM; $FCUM, F; P, T, G
    EXPECT_EQ(top.registeredNonZeros, 17);
    // The pattern must hold as many entries as were registered: 2 + 2 + 6 + 2 + 2 + 3 = 17. A
    // variable that occurs twice in an equation counts twice, as T and P do in the third.
    EXPECT_EQ(top.patternEntries, 17);
    const driver::ModelRecord& sub = r.models[2];
    ASSERT_EQ(sub.model->RegisteredEquations().size(), 1u);
    // Group numbers of the sub-model follow the top's.
    EXPECT_EQ(sub.model->RegisteredEquations()[0]->group, 3 + 2);
}

TEST_F(Driving, PrintsMembersValuesAndEquations) {
    driver::DriveReport r = Drive({{"MODE", "Sub"}}, {"A", "B"});
    ASSERT_TRUE(r.ok());
    std::ostringstream out;
    driver::PrintDescription(out, r, {"TOY", "toymodels.so", {}, {}});
    const std::string text = out.str();
    // Each piece is searched for on its own, so their order is not checked. Pieces without a
    // closing newline leave the rest of their line open.
    for (const char* line : {
             "== <top>  model  \"Model TOY\\tV12\"\n",
             "    MODE  string parameter  \"Option\"  value \"Sub\"  valid {Plain,Sub}\n",
             "    T  real variable  \"Temperature\"  value 25.0  lower -1e+30  upper 1e+30  spec FREE\n",
             "    IN_F  port  \"Inlet\"  direction 4\n",
             "      X(B)  real variable  value 0.5",
             "    G  global  \"Shared\"  -> G  value 3.0",
             "    #1 KZ_Eqn2  group 1: sum(X(A), X(B)) - 1\n        non-zeros: X(A), X(B)\n",
             "    #3 KZ_Eqn4  group 3  branch 2: $FCUM * 3600 - F\n",
             "  condition KZ_If4: abs(-1.0 + SOLMODE) < 1e-05\n",
             "    P  external  -> P  value 1.0",
             "    #0 Link  group 5: SUB(1).T - P\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << text;

    const nlohmann::ordered_json j = driver::DescriptionJson(r, {"TOY", "toymodels.so", {}, {}});
    ASSERT_EQ(j["models"].size(), 3u);
    // The indices below follow the order of the toy's members: 0 is MODE, 1 is T, 3 is the array
    // X. A member inserted into the toy shifts them.
    const auto& members = j["models"][0]["members"];
    EXPECT_EQ(members[0]["name"], "MODE");
    EXPECT_EQ(members[0]["values"]["valid"], nlohmann::json::array({"Plain", "Sub"}));
    EXPECT_EQ(members[1]["values"]["value"], 25.0);
    EXPECT_EQ(members[3]["elements"][1]["key"], nlohmann::json::array({"B"}));
    EXPECT_EQ(members[8]["declaration"], "global");
    EXPECT_EQ(members[9]["direction"], 4);
    EXPECT_EQ(j["models"][0]["equations"][2]["form"], "F - 0.5 * (T - P + sqrt(sqr(T - P) + TOL))");
    // Six entries for four distinct variables, because T and P each occur twice in the form above.
    EXPECT_EQ(j["models"][0]["equations"][2]["nonZeros"].size(), 6u);
    EXPECT_EQ(j["models"][2]["path"], "SUB(1)");
    // Tokens in row notation: operator codes, names as the model sees them,
    // reals marked; a sub-model's equation names its members without its path.
    EXPECT_EQ(j["models"][0]["equations"][1]["tokens"],
              nlohmann::json::array({"[20]", "[44]", "X(A)", "X(B)", "[0]", "1"}));
    // The offset 2 counts from the sub-model's groupBase 3; together they give the "group 5" of
    // the printed Link equation.
    EXPECT_EQ(j["models"][2]["equations"][0]["groupOffset"], 2);
    EXPECT_EQ(j["models"][2]["groupBase"], 3);
}

}  // namespace
