// The checker on toy models: consistent walks pass, each kind of
// disagreement between SetUpEquations and JacPattern is reported.
#include <gtest/gtest.h>

#include "host/drive/expression.h"
#include "host/modelhost/check.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"
#include "host/tests/toy/bad_toy.h"
#include "host/tests/toy/toy_models.h"

namespace {

// A model object as a factory hands it over: one reference, released at the end.
template <class T>
struct Held {
    // Arguments are taken by value and passed to T's constructor as lvalues, which suits the
    // flags, null pointers and enumerators used here; a move-only argument would not compile.
    template <class... Args>
    explicit Held(Args... args) : model(new T(args...)) {
        // A refused allocation can leave model null, so nothing is counted here and each test
        // asserts on model before using it.
        if (model) model->AddRef();
    }
    // The model is released first, then the host's globals and logs are cleared, so the next case
    // of a loop does not start with what this one left.
    ~Held() {
        if (model) model->Release();
        host::resetGlobals();
        host::clearLogs();
    }
    T* model;
};

// Ends each line with a newline, so an empty list gives an empty string: comparing with "" asserts
// that there are no differences and prints them all on failure.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Drives the model, then compares what the drive recorded. A model that never settles still counts
// as ok() here; that shows up as a difference instead. EXPECT is used because ASSERT cannot return
// from a non-void function.
std::vector<std::string> Check(KZ_ModelType& model, const driver::DriveOptions& options = {}) {
    driver::DriveReport report = driver::Drive(model, options);
    EXPECT_TRUE(report.ok());
    return driver::CheckReport(report);
}

TEST(Checker, ConsistentToyModelPassesUnderEveryOptionSet) {
    struct Case {
        std::vector<std::string> components;
        std::vector<driver::UserSetting> settings;
    };
    const Case cases[] = {
        {{}, {}},
        {{"A", "B"}, {}},
        {{"WATER"}, {{"MODE", "Sub"}}},
        {{"A", "B", "C"}, {{"MODE", "Sub"}, {"SUB(1).T", "30"}}},
    };
    for (const Case& c : cases) {
        // A new model for each case, so settings of one case cannot reach the next.
        Held<toy::KZ_TOY> toy(true, nullptr);
        ASSERT_TRUE(toy.model);
        driver::DriveOptions options;
        // Set for the first case too, whose component list is empty.
        options.setComponents = true;
        options.components = c.components;
        options.settings = c.settings;
        EXPECT_EQ(Joined(Check(*toy.model, options)), "");
    }
}

// The baseline for the fault cases: with Fault::None the same model gives no difference.
TEST(Checker, HandWrittenConsistentModelPasses) {
    Held<toy::KZ_BADTOY> bad(toy::Fault::None);
    ASSERT_TRUE(bad.model);
    EXPECT_EQ(Joined(Check(*bad.model)), "");
}

// The difference is a fragment searched for in the joined report, not the whole report, so a fault
// may cause further lines.
struct FaultCase {
    toy::Fault fault;
    const char* difference;
};

// Stable test names and printed values: the fault's number.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << "fault " << static_cast<int>(c.fault); }

// Test names may hold only letters, digits and underscores and must be unique in the suite, so
// each fault can be listed once.
std::string FaultCaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return "Fault" + std::to_string(static_cast<int>(info.param.fault));
}

class CheckerFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CheckerFaults, DisagreementIsReported) {
    Held<toy::KZ_BADTOY> bad(GetParam().fault);
    ASSERT_TRUE(bad.model);
    const std::string found = Joined(Check(*bad.model));
    EXPECT_NE(found.find(GetParam().difference), std::string::npos) << "differences:\n" << found;
}

// Non-zeros are compared in order and with repeats. For operands [A, B, A], the list [B, A, A] has
// the same members but differs at position 0, while [A, B] agrees twice and runs out at position
// 2. Positions and indices count from 0.
INSTANTIATE_TEST_SUITE_P(
    Toy, CheckerFaults,
    ::testing::Values(
        FaultCase{toy::Fault::ExtraCount, "<top>: SetUpEquations counted 5 equations, JacPattern registered 4"},
        FaultCase{toy::Fault::WrongGroup, "<top>: equation 'E2' (index 1): group 2 in SetUpEquations, 3 in JacPattern"},
        FaultCase{toy::Fault::NonZeroOrder,
                  "<top>: equation 'E1' (index 0): SetUpEquations registered non-zeros [B, A, A], its expression has "
                  "variable operands [A, B, A] (first difference at position 0)"},
        FaultCase{toy::Fault::MissingDuplicate,
                  "registered non-zeros [A, B], its expression has variable operands [A, B, A] (first difference at "
                  "position 2)"},
        FaultCase{toy::Fault::MissingConditional,
                  "<top>: item 5: SetUpEquations has an entry of group 3 with 0 non-zeros, JacPattern has conditional mark"},
        FaultCase{toy::Fault::MalformedStream,
                  "<top>: equation 'E2' (index 1): malformed token stream: too few operands"},
        FaultCase{toy::Fault::ProcNonZeros,
                  "<top>: procedure calls counted 3 non-zeros in SetUpEquations; the 1 procedure equations registered "
                  "in JacPattern have 2 operands"},
        FaultCase{toy::Fault::ExtraOperand, "<top>: expression error: pattern buffer overflow at B"},
        FaultCase{toy::Fault::NoProcExpression,
                  "<top>: equation 'P1[1]' (index 3): registered without its procedure expression (AddProcExpression)"},
        FaultCase{toy::Fault::WrongCounter,
                  "<top>: JacPattern returned the equation counter 5 after registering 4 equations"}),
    FaultCaseName);

// A conditional block as the host records it: both branches under the same
// index, the condition decoded and evaluated to choose the branch.
TEST(Checker, ConditionalBlockDecodesAndChoosesItsBranch) {
    Held<toy::KZ_BADTOY> model(toy::Fault::None);
    ASSERT_TRUE(model.model);
    driver::DriveReport report = driver::Drive(*model.model, {});
    ASSERT_TRUE(report.ok());
    std::vector<std::string> forms;
    // Both branches share index 2, so the branch number is what tells them apart; they are
    // expected in registration order.
    for (const KZ_EquationType* eq : model.model->RegisteredEquations())
        if (eq->index == 2) forms.push_back(std::to_string(eq->branch) + " " + driver::EquationForm(*eq));
    EXPECT_EQ(forms, (std::vector<std::string>{"1 A - 1.0", "2 B - 2.0"}));
    driver::Decoded cond = driver::Decode(model.model->Condition());
    ASSERT_TRUE(cond.ok()) << cond.error;
    EXPECT_EQ(driver::Infix(cond.root), "A < B");
    // Values are bound to variables by address, so these must be the model's own members.
    const KZ_VarParam* a = &model.model->A;
    const KZ_VarParam* b = &model.model->B;
    EXPECT_EQ(driver::Evaluate(cond.root, {{a, 1.0}, {b, 2.0}}).value, 1.0);  // the first branch holds
    // The comparison is strict: 2 < 2 gives 0.0, which leaves the second branch.
    EXPECT_EQ(driver::Evaluate(cond.root, {{a, 2.0}, {b, 2.0}}).value, 0.0);
}

TEST(Checker, AllocationsKeptByTheModelAreReported) {
    // Counted before the model exists; the inner scope then releases it, so only blocks that
    // outlive the model remain in the balance.
    const host::AllocStats before = host::allocStats();
    {
        Held<toy::KZ_BADTOY> leaky(toy::Fault::Leak);
        ASSERT_TRUE(leaky.model);
        Check(*leaky.model);
    }
    // Taken before ReturnLeaked changes the counters. The balance being empty afterwards shows
    // that the kept allocation was the whole imbalance.
    const std::string balance = driver::AllocationBalance(before, host::allocStats());
    toy::KZ_BADTOY::ReturnLeaked();
    EXPECT_NE(balance.find("host allocations unbalanced"), std::string::npos) << balance;
    EXPECT_EQ(driver::AllocationBalance(before, host::allocStats()), "");
}

TEST(Checker, AModelThatDoesNotSettleIsReported) {
    Held<toy::KZ_RESTLESS> restless;
    ASSERT_TRUE(restless.model);
    driver::DriveOptions options;
    // A small limit with a traceable result: N ends one above the number of rounds, so 7 rounds
    // leave 8.0.
    options.maxRounds = 7;
    const std::vector<std::string> found = Check(*restless.model, options);
    // Stops the test here on an empty list, since found[0] is read next.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "<top>: assignments and sizing did not settle after 7 rounds; the last round changed N");
    EXPECT_EQ(restless.model->N.Real(), 8.0);
}

}  // namespace
