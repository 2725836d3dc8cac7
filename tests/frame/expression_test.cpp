// The expression builder yields the prefix tokens of the tree its operators
// build: operators before operands, integer and real constants apart, loop
// indices as their own terms, sums with their terms and an end mark.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "frame/expression.h"

namespace {

using frame::E;
using frame::Ex;
using frame::Tok;

// A compact text of a token list: operator codes, "1i" integers, "1.0r"
// reals, variables by the names the test gives them, "#" loop indices,
// "[ ... ]" sums with "|" between terms.
std::string Text(const frame::Expr& e, const std::map<const KZ_VarParam*, std::string>& names) {
    std::string out;
    auto add = [&](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
    for (const Tok& t : e) {
        switch (t.kind) {
        case Tok::Kind::Op: add(std::to_string(static_cast<int>(t.op))); break;
        case Tok::Kind::Int: add(std::to_string(t.integer) + "i"); break;
        case Tok::Kind::Real: add(std::to_string(t.real) + "r"); break;
        case Tok::Kind::Var: add(t.var ? names.at(t.var) : "?"); break;
        case Tok::Kind::Loop: add("#" + std::to_string(t.loop->fv())); break;
        case Tok::Kind::Sum: {
            std::string terms;
            for (const frame::Expr& term : t.terms) terms += (terms.empty() ? "" : " | ") + Text(term, names);
            add("[ " + terms + " ]");
            break;
        }
        }
    }
    return out;
}

struct Vars {
    KZ_REALVARIABLE rho{true}, vf{true}, rhov{true}, rhol{true};
    std::map<const KZ_VarParam*, std::string> names{{&rho, "RHO"}, {&vf, "VF"}, {&rhov, "RHOV"}, {&rhol, "RHOL"}};
};

TEST(ExpressionBuilder, GroupingGivesTheTreeAndConstantsKeepTheirKind) {
    Vars v;
    // 1 - (RHO * ((VF / RHOV) + ((1 - VF) / RHOL)))
    const Ex mixture = 1 - Ex(v.rho) * (Ex(v.vf) / v.rhov + (1 - Ex(v.vf)) / v.rhol);
    EXPECT_EQ(Text(mixture, v.names), "20 1i 21 RHO 19 22 VF RHOV 22 20 1i VF RHOL");
    // Left association of a chain, a real constant, unary operators.
    EXPECT_EQ(Text(Ex(v.rho) - v.vf - 1.0, v.names), "20 20 RHO VF 1.000000r");
    EXPECT_EQ(Text(frame::Neg(Ex(v.rho)) + frame::Abs(Ex(v.vf)), v.names), "19 1 RHO 39 VF");
}

TEST(ExpressionBuilder, MissingElementsSkipOutsideSumsAndDropInside) {
    Vars v;
    const KZ_VarParam* missing = nullptr;
    EXPECT_TRUE(frame::HasMissing(Ex(v.rho) - E(missing)));
    KZ_SetValue set;
    set.Add("A");
    set.Add("B");
    set.Add("C");
    const Ex sum = frame::Sum(set, [&](const char* m) {
        return std::string(m) == "B" ? Ex(v.vf) * E(missing) : Ex(v.vf) * v.rhov;
    });
    EXPECT_FALSE(frame::HasMissing(sum));
    EXPECT_EQ(Text(Ex(v.rho) - sum, v.names), "20 RHO [ 21 VF RHOV | 21 VF RHOV ]");
    const Ex empty = frame::Sum(KZ_SetValue(), [&](const char*) { return Ex(v.vf); });
    EXPECT_EQ(Text(empty, v.names), "[  ]");
}

TEST(ExpressionBuilder, LoopIndicesAndSumsOverPairs) {
    Vars v;
    const KZ_IntSetValue grid(3, 4);
    std::vector<std::string> seen;
    for (KZ_IntegerSetIter k(grid); k.Next();) seen.push_back(Text(Ex(v.rho) - k, v.names));
    EXPECT_EQ(seen, (std::vector<std::string>{"20 RHO #3", "20 RHO #4"}));
    KZ_SetValue segments;
    segments.Add("S1");
    segments.Add("S2");
    std::string order;
    const Ex pairs = frame::SumPairs(segments, KZ_IntSetValue(1, 2), [&](const char* s, int j) {
        order += std::string(s) + std::to_string(j) + " ";
        return Ex(v.vf);
    });
    EXPECT_EQ(order, "S11 S12 S21 S22 ");
    EXPECT_EQ(Text(pairs, v.names), "[ VF | VF | VF | VF ]");
}

}  // namespace
