// The equation walk on a small model of its own: one sum over an integer
// set with the loop index as a value, one conditional block, an equation
// after it; counted and emitted from the one definition, and what the host
// received compared with what the definition says, token by token.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "frame/equation_walk.h"
#include "host/basekit/generic.h"
#include "host/drive/notation.h"
#include "types/missing.h"

namespace {

using frame::EquationWalk;
using frame::Expr;

TEST(EquationWalk, MissingOperandOutsideSumSkipsEquation) {
    frame::Expr e{EOp_Minus, static_cast<const KZ_VarParam*>(nullptr), 1.0};
    EXPECT_TRUE(frame::HasMissing(e));
}

// TOTAL = sum over i in {1,2,3,4} of i * X(i), where X(4) does not exist;
// then IF |MODE - 1| < 1e-05: Y = 1 ELSE Y = TOTAL; then MODE = 2.
class WalkFixture : public ::testing::Test {
protected:
    WalkFixture() {
        for (int i = 1; i <= 3; ++i) x.push_back(&Named("X(" + std::to_string(i) + ")"));
        for (int i = 1; i <= 4; ++i) steps.Add(i);
    }
    ~WalkFixture() override { model.StartPattern(nullptr); }

    KZ_VarParam& Named(const std::string& name) {
        KZ_VarParam& v = vars.emplace_back(true);
        v.SetName(name);
        return v;
    }
    // X(4) does not exist: the lookup notes it, as the model's arrays do.
    const KZ_VarParam* X(int i) const {
        if (i <= 3) return x[static_cast<std::size_t>(i - 1)];
        types::NoteMiss("X(" + std::to_string(i) + ")");
        return nullptr;
    }

    void Define(EquationWalk& walk) {
        auto sum = frame::SumOverInts(steps, [this](const KZ_IntegerSetIter& it) {
            return Expr{EOp_Times, it, X(it.Integer())};
        });
        walk.Equation("Total", 1, {EOp_Minus, &total, sum});
        walk.Conditional(
            "Switch", [&] { walk.Equation("Hold", 2, {EOp_Minus, &y, 1.0}); },
            {EOp_Compare, EOp_Abs, EOp_Minus, &mode, 1.0, 1e-05},
            [&] { walk.Equation("Track", 3, {EOp_Minus, &y, &total}); });
        walk.Equation(7, 4, {EOp_Minus, &mode, 2});
    }

    // Both walks record the one term Total's sum dropped, at Total's index.
    void ExpectTotalDroppedX4() const {
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].equation, "Total");
        EXPECT_EQ(dropped[0].index, 0);
        EXPECT_EQ(dropped[0].count, 1);
        EXPECT_EQ(dropped[0].missing, "X(4)");
    }

    std::vector<std::string> Texts(const std::vector<KZ_Token>& tokens) const {
        return driver::TokenTexts(tokens, model);
    }

    KZ_GENERICMODEL model{false, nullptr};
    std::deque<KZ_REALVARIABLE> vars;
    KZ_VarParam &total = Named("TOTAL"), &y = Named("Y"), &mode = Named("MODE");
    std::vector<KZ_VarParam*> x;
    KZ_SetValue steps{8 | 2};
    std::vector<KZ_SkippedInstance> skips;
    std::vector<KZ_DroppedOperands> dropped;
    types::MissLog log;
    types::MissLogScope scope{log};
};

using Strings = std::vector<std::string>;

TEST_F(WalkFixture, CountingWalk) {
    int count = 0;
    model.StartStructure();
    EquationWalk walk = EquationWalk::Counting(model, nullptr, 10, count);
    walk.RecordIn(skips, dropped);
    Define(walk);
    EXPECT_EQ(count, 3) << "Total, one branch of the block, the last equation";
    const struct Entry {
        bool conditional;
        int group;
        Strings nonZeros;
    } expected[] = {
        {false, 11, {"TOTAL", "#1", "X(1)", "#2", "X(2)", "#3", "X(3)"}},
        {false, 12, {"Y"}},
        {true, 0, {}},
        {false, 13, {"Y", "TOTAL"}},
        {true, 0, {}},
        {false, 14, {"MODE"}},
    };
    const auto& got = model.Structure();
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].kind == KZ_StructureEntry::Kind::Conditional, expected[k].conditional);
        if (expected[k].conditional) continue;
        EXPECT_EQ(got[k].group, expected[k].group);
        EXPECT_EQ(got[k].nonZeroNames, expected[k].nonZeros);
    }
    EXPECT_TRUE(skips.empty()) << "a sum drops its missing term; nothing is skipped";
    ExpectTotalDroppedX4();
    EXPECT_TRUE(model.ExpressionErrors().empty());
}

TEST_F(WalkFixture, EmittingWalk) {
    std::vector<std::int64_t> pattern(256);
    std::int64_t* p = pattern.data();
    std::int64_t* q = nullptr;
    model.StartPattern(pattern.data() + pattern.size());
    int counter = 0;
    EquationWalk walk = EquationWalk::Emitting(model, 10, p, q, counter);
    walk.RecordIn(skips, dropped);
    Define(walk);
    EXPECT_EQ(counter, 3);
    const struct Equation {
        const char* name;
        int index, group, branch;
        Strings tokens;
    } expected[] = {
        {"Total", 0, 11, 0, {"[20]", "TOTAL", "[44]", "[21]", "#1", "X(1)", "[21]", "#2", "X(2)", "[21]", "#3", "X(3)", "[0]"}},
        {"Hold", 1, 12, 1, {"[20]", "Y", "1.0"}},
        {"Track", 1, 13, 2, {"[20]", "Y", "TOTAL"}},
        {"KZ_Eqn7", 2, 14, 0, {"[20]", "MODE", "2"}},
    };
    const auto& got = model.RegisteredEquations();
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(expected[k].name);
        EXPECT_EQ(got[k]->name, expected[k].name);
        EXPECT_EQ(got[k]->index, expected[k].index);
        EXPECT_EQ(got[k]->group, expected[k].group);
        EXPECT_EQ(got[k]->branch, expected[k].branch);
        EXPECT_EQ(Texts(got[k]->tokens), expected[k].tokens);
    }
    EXPECT_EQ(Texts(model.Condition()), (Strings{"[10]", "[39]", "[20]", "MODE", "1.0", "1e-05"}));
    // The pattern buffer: every operand outside the condition, a variable
    // by its address, a loop index by its value.
    const auto at = [](const KZ_VarParam* v) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(v)); };
    EXPECT_EQ(std::vector<std::int64_t>(pattern.data(), p),
              (std::vector<std::int64_t>{at(&total), 1, at(X(1)), 2, at(X(2)), 3, at(X(3)), at(&y), at(&y), at(&total),
                                         at(&mode)}));
    EXPECT_TRUE(skips.empty());
    ExpectTotalDroppedX4();
    EXPECT_TRUE(model.ExpressionErrors().empty());
}

// A skipped instance names what its sums dropped beside what it missed
// outside them, each element once. What a sum inside a dropped term
// dropped goes with that term; what one inside a kept term dropped counts
// on its own.
TEST_F(WalkFixture, RecordsNameEveryMissingOperand) {
    int count = 0;
    model.StartStructure();
    EquationWalk walk = EquationWalk::Counting(model, nullptr, 10, count);
    walk.RecordIn(skips, dropped);
    auto sumOfX = [&] {
        return frame::SumOverInts(steps, [this](const KZ_IntegerSetIter& it) { return Expr{X(it.Integer())}; });
    };
    // X(5) outside the sum, X(4) inside it, twice over.
    walk.Equation("Outside", 1, {EOp_Minus, EOp_Plus, X(5), sumOfX(), sumOfX()});
    // A kept term holding a sum that dropped X(4); a dropped term (X(4)
    // outside its inner sum) holding another.
    walk.Equation("Nested", 2,
                  {EOp_Minus, &total,
                   frame::SumOver(KZ_StrSetValue("a\"b\""), [&](const char* member) -> Expr {
                       Expr term{EOp_Times, member[0] == 'a' ? X(1) : X(4)};
                       const frame::Tok inner = sumOfX();
                       term.push_back(inner);
                       return term;
                   })});
    // Two instances left out for the one lookup that missed before them.
    X(6);
    walk.Skipped({"Pair1", "Pair2"});
    walk.Equation("Clean", 3, {EOp_Minus, &y, 1.0});

    ASSERT_EQ(skips.size(), 3u);
    EXPECT_EQ(skips[0].equation, "Outside");
    EXPECT_EQ(skips[0].missing, "X(5), X(4)");
    EXPECT_EQ(skips[1].missing, "X(6)");
    EXPECT_EQ(skips[2].equation, "Pair2");
    EXPECT_EQ(skips[2].missing, "X(6)");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].equation, "Nested");
    EXPECT_EQ(dropped[0].index, 0);
    EXPECT_EQ(dropped[0].count, 2) << "the term a's inner X(4) and the whole term b";
    EXPECT_EQ(dropped[0].missing, "X(4)");
    EXPECT_EQ(count, 2);
}

}  // namespace
