/*
 * Writes the default statements and builds the expressions that the phase-property sub-models
 * share. Statement numbers come from the caller, and the bounds and copy helpers skip a null
 * source, so an absent global leaves its target alone. Expressions are token lists in prefix
 * order, each operator ahead of its operands.
 */
#include "props/common.h"

namespace props {

void AssignLimitDefaults(const frame::Assign& assign, int first, const Limits& limits) {
    assign.Value(first, limits.pMax.ptr(), 500.0);
    assign.Value(first + 1, limits.pMin.ptr(), 1e-5);
    assign.Value(first + 2, limits.tMax.ptr(), 9726.85);   // 10000 K
    assign.Value(first + 3, limits.tMin.ptr(), -253.15);  // 20 K
}

// Reads the globals' current values, so their defaults must be assigned first. The statements run
// T before P and lower before upper, unlike the defaults, which start with the P maximum.
void AssignBounds(const frame::Assign& assign, int first, const Limits& limits, KZ_VarParam& t, KZ_VarParam& p) {
    if (auto* g = limits.tMin.ptr()) assign.Lower(first, &t, g->v().Real());
    if (auto* g = limits.tMax.ptr()) assign.Upper(first + 1, &t, g->v().Real());
    if (auto* g = limits.pMin.ptr()) assign.Lower(first + 2, &p, g->v().Real());
    if (auto* g = limits.pMax.ptr()) assign.Upper(first + 3, &p, g->v().Real());
}

void AssignText(const frame::Assign& assign, int statement, KZ_VarParam& target, KZ_VarParam* from) {
    if (from) assign.Value(statement, &target, from->v().String());
}

void AssignReal(const frame::Assign& assign, int statement, KZ_VarParam& target, KZ_VarParam* from) {
    if (from) assign.Value(statement, &target, from->v().Real());
}

void AssignEvenComposition(const frame::Assign& assign, int statement, KZ_ModelType& model, Composition& x) {
    const TWValue& components = model.ComponentList().v();
    // An empty list makes n 0, but the division sits inside the loop and is then not reached; four
    // components give 0.25 each.
    const double n = static_cast<double>(SetCardinality(components));
    for (KZ_StringSetIter it(components); it.Next();) assign.Value(statement, x(it.v()), 1.0 / n);
}

const KZ_SetValue& SegmentsOption(const KZ_ModelType& model) { return model.ComponentListOption("SEGMENTS"); }

void AssignRigorousForPolymer(const frame::Assign& assign, int statement, KZ_VarParam& polymerProp,
                              KZ_VarParam& propMode) {
    if (TWValue::CompareCI("Yes", polymerProp.v().String()) == 0) assign.Value(statement, &propMode, "Rigorous");
}

frame::Expr MolarDensity(const KZ_VarParam* massDensity, const KZ_VarParam* molWeight,
                         const KZ_VarParam* molarDensity) {
    // With mass density 800, molecular weight 40 and molar density 20 this is 1 - 1 = 0.
    return {EOp_Minus, EOp_Divide, EOp_Times, 0.05, massDensity, molWeight, EOp_Times, 0.05, molarDensity};
}

frame::Expr SmoothedFactor(const KZ_VarParam* factor, const KZ_VarParam* fraction, const KZ_VarParam* tol) {
    // The first minus still lacks its second operand here; the tokens appended below supply it.
    frame::Expr e{EOp_Minus, factor};
    const frame::Expr smooth = frame::SmoothMax({EOp_Minus, factor, fraction}, tol);
    e.insert(e.end(), smooth.begin(), smooth.end());
    return e;
}

KZ_SetValue KeyComponentSet(const TWValue& keyComponents) {
    KZ_SetValue keys;
    keys.Add("0");
    for (const std::string& k : keyComponents.Members()) keys.Add(k.c_str());
    return keys;
}

}  // namespace props
