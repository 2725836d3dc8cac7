/*
 * Builds the residual expressions, component sets and routine arguments from which flash models
 * write their equations. An expression is a flat token list in prefix order, each operator ahead
 * of its operands, so pieces are joined by plain concatenation and must each be complete. The
 * balances sum one term per phase and subtract that sum from a total; the phase-existence
 * functions write straight to the walk they are given. Nothing is kept between calls, so the
 * phases and names passed in decide the result.
 */
#include "props/flash_common.h"

namespace props {

using frame::Var;

// Puts all the plus signs first, one fewer than the terms: a, b, c become + + a b c. One term
// passes through unchanged; no terms give an empty list, which would leave a caller's minus
// without its second operand.
Expr LeftSum(const std::vector<Expr>& terms) {
    Expr e;
    for (std::size_t k = 1; k < terms.size(); ++k) e.push_back(EOp_Plus);
    for (const Expr& t : terms) e.insert(e.end(), t.begin(), t.end());
    return e;
}

namespace {
Expr Prefixed(std::initializer_list<frame::Tok> head, const Expr& tail) {
    Expr e(head);
    e.insert(e.end(), tail.begin(), tail.end());
    return e;
}

template <class Term>
Expr SumOverPhases(Phases phases, Term term) {
    std::vector<Expr> terms;
    for (const FlashPhase& ph : phases) terms.push_back(term(ph));
    return LeftSum(terms);
}
}  // namespace

Expr FractionSum(Phases phases) {
    return Prefixed({EOp_Minus, 1.0}, SumOverPhases(phases, [](const FlashPhase& ph) { return Expr{ph.fraction}; }));
}

Expr EnthalpyBalance(const KZ_VarParam* h, Phases phases) {
    return Prefixed({EOp_Minus, h}, SumOverPhases(phases, [](const FlashPhase& ph) {
                        return Expr{EOp_Times, ph.fraction, ph.enthalpy};
                    }));
}

Expr ComponentBalance(const KZ_VarParam* z, const char* i, Phases phases) {
    return Prefixed({EOp_Minus, z}, SumOverPhases(phases, [i](const FlashPhase& ph) {
                        return Expr{EOp_Times, ph.fraction, (*ph.x)(i)};
                    }));
}

// The two sums must stay directly behind their factors, since prefix order alone groups the tokens
// as (a.factor + sum) - (b.factor + sum).
Expr SumCondition(const TWValue& components, const FlashPhase& a, const FlashPhase& b) {
    auto sum = [&components](Composition* x) {
        return frame::SumOver(components, [x](const char* j) { return Expr{(*x)(j)}; });
    };
    return {EOp_Minus, EOp_Plus, a.factor, sum(a.x), EOp_Plus, b.factor, sum(b.x)};
}

Expr EfficiencyProduct(const KZ_VarParam* eff, const KZ_VarParam* k, const KZ_VarParam* x) {
    return {EOp_Times, EOp_Times, eff, k, x};
}

Expr MurphreeRelation(const KZ_VarParam* y, const KZ_VarParam* yin, const KZ_VarParam* eff, const KZ_VarParam* k,
                      const KZ_VarParam* x) {
    // Reads as y - (yin + eff * (k * x - yin)). At eff = 1 it reduces to y - k x, at eff = 0 to y
    // - yin.
    return {EOp_Minus, y, EOp_Plus, yin, EOp_Times, eff, EOp_Minus, EOp_Times, k, x, yin};
}

void PhaseExistenceCalls(frame::EquationWalk& walk, int offset, ExistenceSites sites, const KZ_VarParam* zFactor,
                         const char* fixName) {
    for (const ExistenceSite& s : sites)
        frame::ProcedureCall<KZProc_PPHASEFAC>(walk, s.name, offset, s.site,
                                               {Var(s.phase->fraction), Var(s.phase->factor), Var(zFactor)});
    walk.Equation(fixName, offset, {EOp_Plus, -1.0, zFactor});
}

void SmoothedPhaseExistence(frame::EquationWalk& walk, int offset, ExistenceSites sites, const KZ_VarParam* tol) {
    for (const ExistenceSite& s : sites)
        walk.Equation(s.name, offset, SmoothedFactor(s.phase->factor, s.phase->fraction, tol));
}

KZ_SetValue ComponentsBesides(const TWValue& components, const char* water) {
    // Works on a copy because the subtraction changes the set in place.
    KZ_SetValue others(components);
    TWValue waterOnly = KZ_StrSetValue(nullptr);
    waterOnly += water;
    others -= waterOnly;
    return others;
}

TWValue WaterSet(const char* water, int occurrences) {
    std::vector<TWValue> sets;
    for (int k = 0; k < occurrences; ++k) {
        TWValue one = KZ_StrSetValue(nullptr);
        one += water;
        sets.push_back(std::move(one));
    }
    // Needed before back(), which is undefined on an empty vector; a count of zero or less ends
    // here.
    if (sets.empty()) return KZ_StrSetValue(nullptr);
    TWValue result = sets.back();
    // The test runs before the decrement takes effect in the body: with three sets the body sees k
    // = 1, then 0, and with one set it never runs.
    for (std::size_t k = sets.size() - 1; k-- > 0;) result *= sets[k];
    return result;
}

const char* WaterId(frame::EquationWalk& walk, KZ_Global<KZ_STRINGPARAMETER>& waterId) {
    KZ_STRINGPARAMETER* id = waterId.ptr();
    return id ? walk.value(*id).String() : nullptr;
}

FlashBasis ProcedureBasis(frame::EquationWalk& walk, KZ_VarParam& flashBasis) {
    // The position of each text is cast to FlashBasis, and callers index their call names by it
    // too, so this order must match the enumerators PH, PV, TV, TP.
    static constexpr const char* kBases[] = {"ProcedurePH", "ProcedurePV", "ProcedureTV", "Procedure"};
    for (int k = 0; k < 4; ++k)
        if (walk.is(flashBasis, kBases[k])) return static_cast<FlashBasis>(k);
    return FlashBasis::None;
}

// Order is the contract with the routine. For PV the list is P, VF, feed, tail, T, compositions,
// properties; for TP it is T, P, feed, tail, compositions, VF, properties.
std::vector<ProcArg> FlashArguments(FlashBasis basis, bool polymer, const FlashBinding& b) {
    std::vector<ProcArg> args;
    switch (basis) {  // the state the basis fixes
    case FlashBasis::PH: args = {Var(b.P), Var(b.H)}; break;
    case FlashBasis::PV: args = {Var(b.P), Var(b.VF)}; break;
    case FlashBasis::TV: args = {Var(b.T), Var(b.VF)}; break;
    default: args = {Var(b.T), Var(b.P)}; break;
    }
    args.push_back(b.feed);
    const auto& tail = polymer ? b.polymerTail : b.plainTail;
    args.insert(args.end(), tail.begin(), tail.end());
    switch (basis) {  // the state it leaves open
    case FlashBasis::PH: args.insert(args.end(), {Var(b.T), Var(b.VF)}); break;
    case FlashBasis::PV: args.push_back(Var(b.T)); break;
    case FlashBasis::TV: args.push_back(Var(b.P)); break;
    default: break;
    }
    args.insert(args.end(), b.compositions.begin(), b.compositions.end());
    // VF comes after the compositions only here; PH places it before them, and PV and TV already
    // took it as an input.
    if (basis == FlashBasis::TP) args.push_back(Var(b.VF));
    args.insert(args.end(), b.properties.begin(), b.properties.end());
    return args;
}

}  // namespace props
