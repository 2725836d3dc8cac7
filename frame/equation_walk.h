// One definition of a model's equations, walked twice: a counting walk for
// SetUpEquations (groups, counts, non-zeros) and an emitting walk for
// JacPattern (registration and prefix tokens). A model writes each equation
// once as an expression; the walk decides what the host is told.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/ruvuvu/model.h"

namespace frame {

// One token of an equation as a model writes it, in prefix order.
struct Tok {
    enum class Kind { Op, Real, Int, Var, Loop, Sum };
    Kind kind;
    EOp op = EOp_EndList;
    double real = 0.0;
    int integer = 0;
    const KZ_VarParam* var = nullptr;  // null: the element does not exist
    const KZ_IntegerSetIter* loop = nullptr;
    std::vector<std::vector<Tok>> terms;  // a sum's terms, missing ones dropped
    // Per term the sum dropped: the elements it named that do not exist.
    std::vector<std::vector<std::string>> dropped;
    // A sum over an integer set: for each term, the loop standing at that
    // term's member, which the term's loop-index operands point at.
    std::vector<std::shared_ptr<const KZ_IntegerSetIter>> loops;

    Tok(EOp code) : kind(Kind::Op), op(code) {}
    Tok(double value) : kind(Kind::Real), real(value) {}
    Tok(int value) : kind(Kind::Int), integer(value) {}
    Tok(const KZ_VarParam* v) : kind(Kind::Var), var(v) {}
    Tok(const KZ_VarParam& v) : kind(Kind::Var), var(&v) {}
    Tok(const KZ_IntegerSetIter& it) : kind(Kind::Loop), loop(&it) {}
    explicit Tok(std::vector<std::vector<Tok>> sumTerms) : kind(Kind::Sum), terms(std::move(sumTerms)) {}
};
using Expr = std::vector<Tok>;

// True when an operand outside any sum names an element that does not exist.
bool HasMissing(const Expr& e);

// The sum of f(member) over a string set; terms naming a missing element are dropped.
Tok SumOver(const TWValue& set, const std::function<Expr(const char*)>& f);
// The sum of f(iterator) over an integer set. A loop-index operand of a term
// keeps the member it was written at.
Tok SumOverInts(const TWValue& set, const std::function<Expr(const KZ_IntegerSetIter&)>& f);
// One sum over the pairs of a string set (outside) and an integer set (inside).
Tok SumOverPairs(const TWValue& outer, const TWValue& inner, const std::function<Expr(const char*, int)>& f);

// The smoothed maximum of a and 0: 0.5 * (a + sqrt(a^2 + tol)).
Expr SmoothMax(const Expr& a, const KZ_VarParam* tol);

// An equation's name: its source name, or "KZ_Eqn<n>" for unnamed statement n.
class EqnName {
public:
    EqnName(const char* name) : m_text(name ? name : "") {}
    EqnName(int statement) : m_text("KZ_Eqn" + std::to_string(statement)) {}
    const char* c_str() const { return m_text.c_str(); }

private:
    std::string m_text;
};

class EquationWalk {
public:
    static EquationWalk Counting(KZ_ModelTypeEx& model, KZ_ModelTypeEx* countingTarget, int groupBase, int& count);
    static EquationWalk Emitting(KZ_ModelTypeEx& model, int groupBase, std::int64_t*& p, std::int64_t*& q,
                                 int& counter);

    bool counting() const { return m_counting; }
    int group(int offset) const { return m_groupBase + offset; }

    // Current value of an option, set or parameter: the non-constant accessor
    // while counting, the constant one while emitting.
    const TWValue& value(KZ_VarParam& member) const { return m_counting ? member.v() : member.fv(); }
    bool is(KZ_VarParam& option, const char* literal) const {
        return TWValue::CompareCI(literal, value(option).String()) == 0;
    }

    // One explicit equation instance; skipped whole when an operand outside
    // a sum does not exist.
    void Equation(const EqnName& name, int offset, const Expr& residual);

    // The one conditional block: both branches register the same indices.
    void Conditional(const char* name, const std::function<void()>& first, const Expr& condition,
                     const std::function<void()>& second);

    // Skipped instances go to `skips`, instances that stand with dropped sum
    // operands to `dropped` (both walks skip and drop alike, so the host's
    // check cannot see either). A skip names the lookups that missed before
    // it; a skipped equation's also the operands its sums dropped.
    void RecordIn(std::vector<KZ_SkippedInstance>& skips, std::vector<KZ_DroppedOperands>& dropped) {
        m_skips = &skips;
        m_dropped = &dropped;
    }
    void Skipped(const EqnName& name);
    // Several instances left out for the same missing elements.
    void Skipped(std::initializer_list<EqnName> names);
    // An instance that was not skipped: the lookups that missed before it
    // (a model's own tests) belong to no skip.
    void ForgetMisses();

    // For the procedure-call patterns.
    KZ_ModelTypeEx& model() { return *m_model; }
    KZ_ModelTypeEx& countingTarget() { return *m_target; }
    int& count() { return *m_count; }
    std::int64_t*& p() { return *m_p; }
    std::int64_t*& q() { return *m_q; }

private:
    EquationWalk() = default;
    void Skipped(const EqnName& name, const Expr& residual);
    void RecordDropped(const EqnName& name, const Expr& residual);
    void CountOperands(const Expr& e);
    void EmitTokens(const Expr& e, int index);

    bool m_counting = true;
    KZ_ModelTypeEx* m_model = nullptr;
    KZ_ModelTypeEx* m_target = nullptr;
    int m_groupBase = 0;
    int* m_count = nullptr;  // running count (counting) or equation counter (emitting)
    std::int64_t** m_p = nullptr;
    std::int64_t** m_q = nullptr;
    std::vector<KZ_SkippedInstance>* m_skips = nullptr;
    std::vector<KZ_DroppedOperands>* m_dropped = nullptr;
};

}  // namespace frame
