// Token streams decoded, printed and evaluated as the host reads them.
#include <gtest/gtest.h>

#include <cmath>

#include "host/drive/expression.h"
#include "host/ruvuvu/procedure.h"
#include "host/tests/driver_helpers.h"

namespace {

using Tokens = std::vector<KZ_Token>;
using testing_helpers::I;
using testing_helpers::Loop;
using testing_helpers::Op;
using testing_helpers::R;
using testing_helpers::V;

// Decodes hand-built token streams and checks the tree both as infix text and as a number. Streams
// are in prefix order: Op(20), V(a), V(b) is A - B, and a sum, code 44, takes operands until
// Op(0). Print and Eval each decode the stream afresh, then pass the root to Infix or Evaluate.
// Values are looked up by the variable's address, which V stores in the token, so variables must
// outlive their tokens. The last tests cover real constants and the text of whole equations.
class Expressions : public ::testing::Test {
protected:
    void SetUp() override {
        // The two arrays run in parallel and the 9 below is their length, so a new variable needs
        // all three changed. V copies the name into the token, so names must be set before any
        // stream is built.
        const char* names[] = {"A", "B", "C", "TOL", "SOLMODE", "RHOM", "MW", "RHO", "X"};
        KZ_REALVARIABLE* vars[] = {&a, &b, &c, &tol, &solmode, &rhom, &mw, &rho, &x};
        for (int i = 0; i < 9; ++i) vars[i]->SetName(names[i]);
    }
    std::string Print(const Tokens& t) {
        driver::Decoded d = driver::Decode(t);
        EXPECT_TRUE(d.ok()) << d.error;
        // A stream that does not decode fails the test and yields its error text, so the root is
        // not printed.
        return d.ok() ? driver::Infix(d.root) : d.error;
    }
    double Eval(const Tokens& t, const std::map<const KZ_VarParam*, double>& values) {
        driver::Decoded d = driver::Decode(t);
        EXPECT_TRUE(d.ok()) << d.error;
        driver::Evaluation e = driver::Evaluate(d.root, values);
        EXPECT_TRUE(e.ok()) << e.error;
        return e.value;
    }
    KZ_REALVARIABLE a{true}, b{true}, c{true}, tol{true}, solmode{true}, rhom{true}, mw{true}, rho{true}, x{true};
};

TEST_F(Expressions, SumOverEmptySetIsZero) {
    EXPECT_EQ(Print({Op(44), Op(0)}), "sum()");
    EXPECT_EQ(Eval({Op(44), Op(0)}, {}), 0.0);
    // Op(0) closes the empty sum, which leaves I(1) as the second operand of the subtraction: 0 -
    // 1 = -1.
    EXPECT_EQ(Print({Op(20), Op(44), Op(0), I(1)}), "sum() - 1");
    EXPECT_EQ(Eval({Op(20), Op(44), Op(0), I(1)}, {}), -1.0);
}

TEST_F(Expressions, SmoothedMaximumOfAAndZero) {
    const Tokens smooth{Op(21), R(0.5), Op(19), V(a), Op(35), Op(19), Op(40), V(a), V(tol)};
    EXPECT_EQ(Print(smooth), "0.5 * (A + sqrt(sqr(A) + TOL))");
    // With TOL at 0 the root is |A|: 0.5 * (3 + 3) = 3 and 0.5 * (-3 + 3) = 0. With A at 0 and TOL
    // at 4 it is 0.5 * (0 + 2) = 1.
    EXPECT_DOUBLE_EQ(Eval(smooth, {{&a, 3.0}, {&tol, 0.0}}), 3.0);
    EXPECT_DOUBLE_EQ(Eval(smooth, {{&a, -3.0}, {&tol, 0.0}}), 0.0);
    EXPECT_DOUBLE_EQ(Eval(smooth, {{&a, 0.0}, {&tol, 4.0}}), 1.0);
}

// The condition of a conditional block: code 10 reads as "<", so the first
// branch holds when SOLMODE is 1 within the tolerance.
TEST_F(Expressions, ConditionComparesAsLessThan) {
    const Tokens cond{Op(10), Op(39), Op(19), R(-1.0), V(solmode), R(1e-05)};
    EXPECT_EQ(Print(cond), "abs(-1.0 + SOLMODE) < 1e-05");
    // A comparison evaluates to 1.0 or 0.0. At 1.000001 the distance from 1 is about 1e-06, inside
    // the tolerance of 1e-05; at 2 and at 0 it is 1, so the condition fails.
    EXPECT_EQ(Eval(cond, {{&solmode, 1.0}}), 1.0);
    EXPECT_EQ(Eval(cond, {{&solmode, 1.000001}}), 1.0);
    EXPECT_EQ(Eval(cond, {{&solmode, 2.0}}), 0.0);
    EXPECT_EQ(Eval(cond, {{&solmode, 0.0}}), 0.0);
}

TEST_F(Expressions, ResidualFormsPrintAndEvaluate) {
    struct Case {
        Tokens tokens;
        const char* infix;
        double value;  // at A=2, B=5, C=3, RHOM=4, MW=18, RHO=9, X=7
    };
    // Parentheses must appear where dropping them changes the value: A - (B - C) is 2 - (5 - 3) =
    // 0, while A - B - C would be -6. A negative constant is wrapped on the right of a minus but
    // not at the start. Integer 1000 and real 1000.0 stay distinguishable in print, and a loop
    // index prints as #3 and evaluates as 3.
    const Case cases[] = {
        {{Op(20), V(rhom), Op(22), V(mw), V(rho)}, "RHOM - MW / RHO", 2.0},
        {{Op(1), V(x)}, "-X", -7.0},
        {{Op(19), R(-1.0), V(x)}, "-1.0 + X", 6.0},
        {{Op(19), V(x), Op(20), V(b), V(a)}, "X + (B - A)", 10.0},
        {{Op(20), V(a), Op(20), V(b), V(c)}, "A - (B - C)", 0.0},
        {{Op(21), Op(19), V(a), V(b), V(c)}, "(A + B) * C", 21.0},
        {{Op(22), V(b), Op(21), V(a), V(c)}, "B / (A * C)", 5.0 / 6.0},
        {{Op(21), I(1000), V(x)}, "1000 * X", 7000.0},
        {{Op(21), R(1000.0), V(x)}, "1000.0 * X", 7000.0},
        {{Op(20), V(a), R(-2.0)}, "A - (-2.0)", 4.0},
        {{Op(1), Op(1), V(a)}, "-(-A)", 2.0},
        {{Op(21), Loop(3), V(a)}, "#3 * A", 6.0},
        {{Op(39), Op(20), V(a), V(b)}, "abs(A - B)", 3.0},
    };
    const std::map<const KZ_VarParam*, double> at{{&a, 2.0},   {&b, 5.0},  {&c, 3.0}, {&rhom, 4.0},
                                                  {&mw, 18.0}, {&rho, 9.0}, {&x, 7.0}};
    for (const Case& k : cases) {
        EXPECT_EQ(Print(k.tokens), k.infix);
        EXPECT_DOUBLE_EQ(Eval(k.tokens, at), k.value) << k.infix;
    }
}

// The blend model's first equation for component c1 of {c1, c2}.
TEST_F(Expressions, SumsInsideAnEquation) {
    KZ_REALVARIABLE zmn(true), mwc1(true), mwc2(true), zn1(true), zn2(true);
    zmn.SetName("ZMN(c1)");
    mwc1.SetName("MWC(c1)");
    mwc2.SetName("MWC(c2)");
    zn1.SetName("ZN(c1)");
    zn2.SetName("ZN(c2)");
    // Each sum needs its own Op(0); without the first, the second product would be read as another
    // term of the first sum. The product after the minus nests to the left, so it prints without
    // parentheses.
    const Tokens t{Op(20), Op(21), V(zmn),  Op(44), Op(21), V(mwc1), V(zn1), Op(21), V(mwc2), V(zn2),
                   Op(0),  Op(21), Op(21), Op(44), V(zn1),  V(zn2),  Op(0), V(zn1),  V(mwc1)};
    EXPECT_EQ(Print(t), "ZMN(c1) * sum(MWC(c1) * ZN(c1), MWC(c2) * ZN(c2)) - sum(ZN(c1), ZN(c2)) * ZN(c1) * MWC(c1)");
    // 0.5 * (10*0.25 + 20*0.75) - (1.0 * 0.25) * 10 = 8.75 - 2.5
    EXPECT_DOUBLE_EQ(Eval(t, {{&zmn, 0.5}, {&mwc1, 10}, {&mwc2, 20}, {&zn1, 0.25}, {&zn2, 0.75}}), 6.25);
}

TEST_F(Expressions, MalformedStreamsAreRejected) {
    struct Case {
        Tokens tokens;
        const char* message;
    };
    // 3000 negations of A are well formed apart from their depth, so only the nesting limit can
    // reject them.
    Tokens deep(3000, Op(1));
    deep.push_back(V(a));
    // Tokens are counted from 0 but operands from 1 in these messages. A stray Op(0) counts as
    // trailing once the expression is complete, as after A + B, but as an unmatched end while an
    // operand is still due, as after the A of an unfinished sum of two.
    const Case cases[] = {
        {{}, "empty expression"},
        {{Op(20), V(a)}, "too few operands: operand 2 of '-' (code 20) at token 0"},
        {{Op(35)}, "too few operands: operand 1 of 'sqrt' (code 35) at token 0"},
        {{V(a), V(b)}, "trailing tokens: the expression ends at token 0 but 1 more token(s) follow"},
        {{Op(19), V(a), V(b), Op(0)}, "trailing tokens"},
        {{Op(0)}, "unmatched end of list (code 0) at token 0"},
        {{Op(19), V(a), Op(0)}, "unmatched end of list (code 0) at token 2"},
        {{Op(44), V(a)}, "sum (code 44) at token 0 is not closed"},
        {{Op(20), Op(7), V(a), V(b)}, "unknown operator code 7 at token 1"},
        {deep, "nested deeper than"},
    };
    for (const Case& k : cases) {
        driver::Decoded d = driver::Decode(k.tokens);
        EXPECT_FALSE(d.ok());
        EXPECT_NE(d.error.find(k.message), std::string::npos) << "got: " << d.error << "\nwanted: " << k.message;
    }
}

TEST_F(Expressions, EvaluationNeedsEveryVariable) {
    driver::Decoded d = driver::Decode({Op(20), V(a), V(b)});
    ASSERT_TRUE(d.ok());
    // B is left out of the map, which must give an error naming it rather than a silent zero.
    driver::Evaluation e = driver::Evaluate(d.root, std::map<const KZ_VarParam*, double>{{&a, 1.0}});
    EXPECT_FALSE(e.ok());
    EXPECT_EQ(e.error, "no value for variable B");
    a.SetCurrent(4.0);
    b.SetCurrent(1.5);
    // The same tree is evaluated again, this time from the values the variables hold: 4.0 - 1.5 =
    // 2.5.
    e = driver::EvaluateAtCurrent(d.root);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e.value, 2.5);
}

TEST(RealConstants, PrintShortestAndMarkedAsReal) {
    EXPECT_EQ(driver::FormatReal(1000.0), "1000.0");
    EXPECT_EQ(driver::FormatReal(0.5), "0.5");
    EXPECT_EQ(driver::FormatReal(-1.0), "-1.0");
    EXPECT_EQ(driver::FormatReal(1e-05), "1e-05");
    // The text must read back as exactly the same double, so these compare with EXPECT_EQ and no
    // tolerance.
    for (double v : {0.9999999999999999, 1.0000000000000002e-06, 8.314462618, 1e300})
        EXPECT_EQ(std::strtod(driver::FormatReal(v).c_str(), nullptr), v);
    EXPECT_EQ(driver::FormatReal(0.9999999999999999), "0.9999999999999999");
}

TEST(EquationForms, ExplicitAndProcedureEquations) {
    KZ_REALVARIABLE h(true), t(true), p(true);
    h.SetName("HV");
    t.SetName("T");
    p.SetName("P");
    KZ_EquationType eq;
    eq.name = "Rig_x";
    eq.tokens = {Op(20), V(h), V(t)};
    EXPECT_EQ(driver::EquationName(eq), "Rig_x");
    EXPECT_EQ(driver::EquationForm(eq), "HV - T");
    // A third variable follows a subtraction that is already complete. EquationForm reports the
    // decoding error inside its text, so a listing can still show the equation.
    eq.tokens.push_back(V(p));
    EXPECT_EQ(driver::EquationForm(eq), "<malformed: trailing tokens: the expression ends at token 2 but 1 more "
                                        "token(s) follow>");

    KZ_ProcedureEquationType proc(nullptr, 1, 3, nullptr, "Rig_enth_mol_vap", 0, 0, "[1]");
    // The tokens of a procedure equation are a plain list of variables, not a prefix expression,
    // and they print as arguments of proc.
    proc.tokens = {V(h), V(t), V(p)};
    EXPECT_EQ(driver::EquationName(proc), "Rig_enth_mol_vap[1]");
    EXPECT_EQ(driver::EquationForm(proc), "proc(HV, T, P)");
    EXPECT_TRUE(driver::ProcedureOperandsError(proc).empty());
    // Operands are counted from 0 here, unlike in the decoder's messages, so the operator in
    // second place is operand 1.
    proc.tokens = {V(h), Op(19)};
    EXPECT_EQ(driver::ProcedureOperandsError(proc), "procedure equation operand 1 is not a variable");
    proc.tokens.clear();
    EXPECT_NE(driver::ProcedureOperandsError(proc).find("without operands"), std::string::npos);
}

}  // namespace
