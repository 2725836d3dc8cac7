// The blend and assay composition sub-models: a composition given as fixed
// mole fractions ZN, turned into mass fractions ZMN and, on a
// standard-liquid-volume basis, standard-liquid-volume fractions ZVLSTDN,
// with the containing stream's component molar weights and standard liquid
// molar volumes. The two types differ only in their signature and the group
// offsets of their two equation families.
#pragma once
#include "frame/skeleton.h"
#include "types/containers.h"
#include "types/types.h"

namespace stream {

template <class Self>
class Composition : public KZ_Generated<Self, KZ_GENERICMODEL> {
public:
    void SizeArrays() {
        ZN.SetDim(this->ComponentList());
        ZMN.SetDim(this->ComponentList());
        ZVLSTDN.SetDim(this->ComponentList());
    }

    // The composition is an input: every mole fraction fixed at 0 until the
    // user gives it.
    void Assignments(frame::Assign& assign) {
        const TWValue& components = this->ComponentList().v();
        for (KZ_StringSetIter i(components); i.Next();) assign.Value(1, ZN(i.v()), 0.0);
        for (KZ_StringSetIter i(components); i.Next();) assign.Spec(2, ZN(i.v()), KZ_SPEC_FIXED);
    }

    // KZ_Eqn1, per component i (sums over every component j):
    //   ZMN(i) * sum(MWC(j) * ZN(j)) - sum(ZN(j)) * ZN(i) * MWC(i)
    // KZ_Eqn2 on a standard-liquid-volume basis, the same with VLSTDC for MWC
    // and ZVLSTDN for ZMN (ZN before VLSTDC inside the first sum).
    void Equations(frame::EquationWalk& walk) {
        const TWValue& components = walk.value(this->ComponentList());
        Family(walk, components, 1, Self::kMassGroup, ZMN, MWC, true);
        if (StandardVolumeBasis(walk)) Family(walk, components, 2, Self::kVolumeGroup, ZVLSTDN, VLSTDC, false);
    }

    // VisitMembers and the fields, from the member table.
#define MODEL_MEMBER_TABLE "stream/blend_members.inc"
#include "frame/model_members.inc"

protected:
    Composition(bool construct, KZ_Container* container) : KZ_Generated<Self, KZ_GENERICMODEL>(construct, container) {}

private:
    // One equation per component i of a family:
    //   FRACTION(i) * sum(FACTOR(j) * ZN(j)) - sum(ZN(j)) * ZN(i) * FACTOR(i),
    // the product inside the first sum written factor first or ZN first.
    // FACTOR is the stream's array the link reaches; while the link is
    // unresolved every instance names it outside its sums, so each is left
    // out before its sums are built (else a family would cost the square of
    // the components to leave out).
    template <class Fraction, class Factors>
    void Family(frame::EquationWalk& walk, const TWValue& components, int statement, int offset,
                Fraction& fraction, KZ_External<Factors>& link, bool factorFirst) {
        for (KZ_StringSetIter i(components); i.Next();) {
            const char* c = i.String();
            Factors* factor = link.Linked();
            if (!factor) {
                walk.Skipped(statement);
                continue;
            }
            walk.Equation(statement, offset,
                          {EOp_Minus, EOp_Times, fraction(c),
                           frame::SumOver(components, [&](const char* j) -> frame::Expr {
                               if (factorFirst) return {EOp_Times, (*factor)(j), ZN(j)};
                               return {EOp_Times, ZN(j), (*factor)(j)};
                           }),
                           EOp_Times, EOp_Times, SumOfZN(components), ZN(c), (*factor)(c)});
        }
    }

    frame::Tok SumOfZN(const TWValue& components) {
        return frame::SumOver(components, [&](const char* j) -> frame::Expr { return {ZN(j)}; });
    }

    // "StdVol" flow basis, or a composition basis among the two
    // standard-volume ones; an unresolved link reads as neither.
    bool StandardVolumeBasis(frame::EquationWalk& walk) {
        if (KZ_STRINGPARAMETER* flow = FLOWBASIS.ptr(); flow && walk.is(*flow, "StdVol")) return true;
        KZ_STRINGPARAMETER* comp = COMPBASIS.ptr();
        return comp && SetContains(walk.value(*comp).String(), KZ_StrSetValue("StdVol-Flow\"StdVol-Frac\""));
    }
};

}  // namespace stream

// The two types: a signature and two group offsets each.
#define KZ_COMPOSITION_TYPE(NAME, MASS_GROUP, VOLUME_GROUP)                                   \
    class KZ_##NAME : public stream::Composition<KZ_##NAME> {                                 \
    public:                                                                                   \
        KZ_##NAME(bool construct, KZ_Container* container) : Composition(construct, container) { \
            Finish(construct, container);                                                     \
        }                                                                                     \
        static const char* TypeNameText() { return "Model " #NAME "\tV12"; }                 \
        static const char* TypeSignature() { return TypeNameText(); }                         \
        static constexpr int kMassGroup = MASS_GROUP;                                         \
        static constexpr int kVolumeGroup = VOLUME_GROUP;                                     \
    };
KZ_COMPOSITION_TYPE(BLEND, 25, 26)
KZ_COMPOSITION_TYPE(ASSAY, 23, 24)
#undef KZ_COMPOSITION_TYPE
