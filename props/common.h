// What the phase-property sub-models share: the temperature and pressure
// limits every one of them takes from the flowsheet's globals, their even
// starting compositions and the polymer option logic.
#pragma once
#include "frame/assign.h"
#include "frame/equation_walk.h"
#include "frame/procedure_call.h"
#include "host/basekit/generic.h"
#include "types/containers.h"
#include "types/types.h"

// What every phase-property sub-model class KZ_<NAME> opens with: its
// constructor, its signature and the three steps its source defines.
#define KZ_PHASE_SUBMODEL(NAME)                                                               \
    KZ_##NAME(bool construct, KZ_Container* container) : KZ_Generated(construct, container) { \
        Finish(construct, container);                                                         \
    }                                                                                         \
    static const char* TypeNameText() { return "Model " #NAME "\tV12"; }                    \
    void SizeArrays();                                                                        \
    void Assignments(frame::Assign& assign);                                                  \
    void Equations(frame::EquationWalk& walk);

namespace props {

using Composition = KZ_ARRAY_S<KZ_MOLEFRACTION>;
using LimitGlobal = KZ_Global<KZ_REALPARAMETER>;

// The four limit globals, in the order the models declare them.
struct Limits {
    LimitGlobal& pMax;
    LimitGlobal& pMin;
    LimitGlobal& tMax;
    LimitGlobal& tMin;
};

// Statements first .. first + 3: the limits' defaults (P_MAX, P_MIN, T_MAX, T_MIN).
void AssignLimitDefaults(const frame::Assign& assign, int first, const Limits& limits);

// Statements first .. first + 3: the bounds of T and P from the limits' current values.
void AssignBounds(const frame::Assign& assign, int first, const Limits& limits, KZ_VarParam& t, KZ_VarParam& p);

// One statement: target takes the current text of a string parameter.
void AssignText(const frame::Assign& assign, int statement, KZ_VarParam& target, KZ_VarParam* from);

// One statement: target takes the current real value of a parameter.
void AssignReal(const frame::Assign& assign, int statement, KZ_VarParam& target, KZ_VarParam* from);

// One statement: each element of x that exists takes 1/N, N the number of
// components; an empty list assigns nothing.
void AssignEvenComposition(const frame::Assign& assign, int statement, KZ_ModelType& model, Composition& x);

// One statement: each element of an array that exists takes the value.
template <class T, class V>
void AssignEach(const frame::Assign& assign, int statement, KZ_ModelType& model, KZ_ARRAY_S<T>& x, const V& value) {
    for (KZ_StringSetIter it(model.ComponentList().v()); it.Next();) assign.Value(statement, x(it.v()), value);
}

// One statement: each element of an array that exists takes the spec code.
template <class T>
void SpecEach(const frame::Assign& assign, int statement, KZ_ModelType& model, KZ_ARRAY_S<T>& x, KZ_SpecType spec) {
    for (KZ_StringSetIter it(model.ComponentList().v()); it.Next();) assign.Spec(statement, x(it.v()), spec);
}

// One statement: PROPMODE "Rigorous" when POLYMERPROP reads "Yes" (read
// back, since a containing model or the user may have set it).
void AssignRigorousForPolymer(const frame::Assign& assign, int statement, KZ_VarParam& polymerProp,
                              KZ_VarParam& propMode);

// The set a model's SEGMENTS starts from: the component list's option "SEGMENTS".
const KZ_SetValue& SegmentsOption(const KZ_ModelType& model);

// The fourteen default statements of the single-phase sub-models, which
// differ only in the name of their composition array.
template <class M>
void AssignSinglePhaseDefaults(const frame::Assign& assign, M& m, Composition& x) {
    assign.Value(1, m.GLOBALPROPMODE.ptr(), "Rigorous");
    const Limits limits{m.P_MAX, m.P_MIN, m.T_MAX, m.T_MIN};
    AssignLimitDefaults(assign, 2, limits);
    AssignText(assign, 6, m.PROPMODE, m.GLOBALPROPMODE.ptr());
    AssignBounds(assign, 7, limits, m.T, m.P);
    AssignEvenComposition(assign, 11, m, x);
    assign.Value(12, &m.POLYMERPROP, "No");
    assign.Value(13, &m.SEGMENTS, SegmentsOption(m));
    AssignRigorousForPolymer(assign, 14, m.POLYMERPROP, m.PROPMODE);
}

// The molar density of a phase from its mass density and molecular weight,
// both sides scaled by 0.05: (0.05 RHOM) / MW - 0.05 RHO.
frame::Expr MolarDensity(const KZ_VarParam* massDensity, const KZ_VarParam* molWeight,
                         const KZ_VarParam* molarDensity);

// A phase factor equal to the smoothed max(factor - fraction, 0): the factor
// is practically 0 while its phase is present.
frame::Expr SmoothedFactor(const KZ_VarParam* factor, const KZ_VarParam* fraction, const KZ_VarParam* tol);

// The key-component set of a flash: "0" first, then the key components, no
// member twice.
KZ_SetValue KeyComponentSet(const TWValue& keyComponents);

// The current component list, read as the walk reads values.
inline const TWValue& Components(frame::EquationWalk& walk, KZ_ModelType& model) {
    return walk.value(model.ComponentList());
}

}  // namespace props
