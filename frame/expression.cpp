/*
 * Builds equations as flat prefix token lists: each operator joins its operands' tokens into a new
 * expression, and the sums adapt a term callback to the equation walk's sum builders.
 */
#include "frame/expression.h"

namespace frame {

Ex Ex::Apply(EOp op, std::initializer_list<const Ex*> operands) {
    Ex e;
    e.m_tokens.emplace_back(op);
    // Operands go in left to right, so (a - b) - c becomes Minus, Minus, a, b, c.
    for (const Ex* operand : operands) e.m_tokens.insert(e.m_tokens.end(), operand->m_tokens.begin(), operand->m_tokens.end());
    return e;
}

// The sum stays one nested token, a single operand even when all its terms were dropped.
Ex Ex::Sum(Tok sum) {
    Ex e;
    e.m_tokens.push_back(std::move(sum));
    return e;
}

Ex operator+(const Ex& a, const Ex& b) { return Ex::Apply(EOp_Plus, {&a, &b}); }
Ex operator-(const Ex& a, const Ex& b) { return Ex::Apply(EOp_Minus, {&a, &b}); }
Ex operator*(const Ex& a, const Ex& b) { return Ex::Apply(EOp_Times, {&a, &b}); }
Ex operator/(const Ex& a, const Ex& b) { return Ex::Apply(EOp_Divide, {&a, &b}); }
Ex Neg(const Ex& e) { return Ex::Apply(EOp_Negate, {&e}); }
Ex Abs(const Ex& e) { return Ex::Apply(EOp_Abs, {&e}); }

Ex Sum(const TWValue& set, const std::function<Ex(const char*)>& term) {
    // Returns the tokens by value, since the Ex that term builds dies with the lambda's return.
    return Ex::Sum(SumOver(set, [&](const char* member) -> Expr { return term(member).tokens(); }));
}

Ex SumInts(const TWValue& set, const std::function<Ex(const KZ_IntegerSetIter&)>& term) {
    return Ex::Sum(SumOverInts(set, [&](const KZ_IntegerSetIter& it) -> Expr { return term(it).tokens(); }));
}

Ex SumPairs(const TWValue& outer, const TWValue& inner, const std::function<Ex(const char*, int)>& term) {
    return Ex::Sum(SumOverPairs(outer, inner, [&](const char* a, int b) -> Expr { return term(a, b).tokens(); }));
}

}  // namespace frame
