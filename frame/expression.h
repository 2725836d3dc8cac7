// Equations written the way they read. An Ex is the prefix token list of an
// expression tree; the operators build the very tree their C++ grouping
// gives, so `E(FR) * IN_F.AV - F` is EOp_Minus, EOp_Times, FR, IN_F.AV, F.
// Write parentheses where the formula has them: `a - b - c` is (a - b) - c.
//
// Operands: a variable or parameter object (implicitly), an element pointer
// through E() (null: the element does not exist, and the equation instance
// is left out), an `int` (an integer-constant term), a `double` (a
// real-constant term), a loop iterator over an integer set (a loop-index
// term), and sums. Integer and real constants stay apart: only exactly `int`
// and exactly `double` convert, so a stray pointer difference or a long
// does not compile.
#pragma once
#include <concepts>
#include <functional>

#include "frame/equation_walk.h"

namespace frame {

class Ex {
public:
    Ex(const KZ_VarParam& v) : m_tokens{Tok(v)} {}
    explicit Ex(const KZ_VarParam* v) : m_tokens{Tok(v)} {}
    template <class N>
        requires std::same_as<N, int>
    Ex(N value) : m_tokens{Tok(value)} {}
    template <class N>
        requires std::same_as<N, double>
    Ex(N value) : m_tokens{Tok(value)} {}
    Ex(const KZ_IntegerSetIter& loop) : m_tokens{Tok(loop)} {}

    // An operator applied to operands, each already an expression.
    static Ex Apply(EOp op, std::initializer_list<const Ex*> operands);
    // A sum token with its terms.
    static Ex Sum(Tok sum);

    const Expr& tokens() const { return m_tokens; }
    operator const Expr&() const { return m_tokens; }

private:
    Ex() = default;
    Expr m_tokens;
};

// An element that may not exist.
inline Ex E(const KZ_VarParam* v) { return Ex(v); }

Ex operator+(const Ex& a, const Ex& b);
Ex operator-(const Ex& a, const Ex& b);
Ex operator*(const Ex& a, const Ex& b);
Ex operator/(const Ex& a, const Ex& b);
Ex Neg(const Ex& e);
Ex Abs(const Ex& e);

// SIGMA over the members of a string set, or over an integer set with the
// member's iterator; terms naming a missing element are dropped.
Ex Sum(const TWValue& set, const std::function<Ex(const char*)>& term);
Ex SumInts(const TWValue& set, const std::function<Ex(const KZ_IntegerSetIter&)>& term);
// One SIGMA over the pairs of two sets, `outer` outside and `inner` inside.
Ex SumPairs(const TWValue& outer, const TWValue& inner, const std::function<Ex(const char*, int)>& term);

}  // namespace frame
