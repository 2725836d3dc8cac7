// What the flash sub-models share: the phases of a split and the equations
// written over them (fraction sum, energy and component balances, the sum
// conditions between phases), phase existence by the phase-factor routine or
// by smoothed complementarity, the water sets of the free-water equations,
// and the choice of the flash routine under the procedure bases. A model
// hands its own names, call sites and phases in as data.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "props/common.h"

namespace props {

using frame::Expr;
using frame::ProcArg;

// One phase of a flash: its fraction, its phase-existence factor, its molar
// enthalpy and its composition over the component list.
struct FlashPhase {
    const KZ_VarParam* fraction;
    const KZ_VarParam* factor;
    const KZ_VarParam* enthalpy;
    Composition* x;
};
using Phases = std::span<const FlashPhase>;

// t1 + t2 + ... as the host nests it: ((t1 + t2) + t3).
Expr LeftSum(const std::vector<Expr>& terms);

// 1 - (f1 + f2 + ...)
Expr FractionSum(Phases phases);
// H - (f1 h1 + f2 h2 + ...)
Expr EnthalpyBalance(const KZ_VarParam* h, Phases phases);
// Z(i) - (f1 x1(i) + f2 x2(i) + ...)
Expr ComponentBalance(const KZ_VarParam* z, const char* i, Phases phases);
// (factor_a + sum x_a) - (factor_b + sum x_b): where both phases exist their
// compositions sum alike; a vanishing phase takes up the difference in its factor.
Expr SumCondition(const TWValue& components, const FlashPhase& a, const FlashPhase& b);

// (eff k) x: the vapour composition in equilibrium with x at efficiency eff.
Expr EfficiencyProduct(const KZ_VarParam* eff, const KZ_VarParam* k, const KZ_VarParam* x);
// y - (yin + eff (k x - yin)): the Murphree vapour relation.
Expr MurphreeRelation(const KZ_VarParam* y, const KZ_VarParam* yin, const KZ_VarParam* eff, const KZ_VarParam* k,
                      const KZ_VarParam* x);

// One phase-existence statement: its name, the phase and the call site of
// its phase-factor routine.
struct ExistenceSite {
    const char* name;
    const FlashPhase* phase;
    std::int32_t site;
};
using ExistenceSites = std::span<const ExistenceSite>;

// The phase-factor routine once per phase, every call writing ZFACTOR, then
// the equation that holds ZFACTOR at 1: fraction * factor = 2.5e-7 for each.
void PhaseExistenceCalls(frame::EquationWalk& walk, int offset, ExistenceSites sites, const KZ_VarParam* zFactor,
                         const char* fixName);
// The smoothed form: one smoothed-factor equation per phase.
void SmoothedPhaseExistence(frame::EquationWalk& walk, int offset, ExistenceSites sites, const KZ_VarParam* tol);

// The components but the one that WATERID names (all of them when it names none).
KZ_SetValue ComponentsBesides(const TWValue& components, const char* water);
// The set of the one name WATERID holds, built for an equation in which it
// indexes `occurrences` arrays: one one-name set per occurrence, the last
// intersected with each earlier one. Empty when there is no name.
TWValue WaterSet(const char* water, int occurrences);
// The current text of WATERID, or null when the global could not be made.
const char* WaterId(frame::EquationWalk& walk, KZ_Global<KZ_STRINGPARAMETER>& waterId);

// Statements 1 to 4 of a flash model: the defaults of its four option globals.
template <class M>
void AssignFlashGlobals(const frame::Assign& assign, M& m) {
    assign.Value(1, m.GLOBALFLASHBASIS.ptr(), "Equation");
    assign.Value(2, m.GLOBALFLASHSMOOTHTOL.ptr(), 1e-6);
    assign.Value(3, m.GLOBALPROPDAMPING.ptr(), "Off");
    assign.Value(4, m.GLOBALPROPMODE.ptr(), "Rigorous");
}

// The procedure flash bases in the order FLASHBASIS is tested against them.
enum class FlashBasis { PH, PV, TV, TP, None };
FlashBasis ProcedureBasis(frame::EquationWalk& walk, KZ_VarParam& flashBasis);

// A model's flash calls: per basis the call name and site of the plain and
// of the polymer routine, and the routine classes as a type list.
struct FlashCallNames {
    const char* plain;
    std::int32_t plainSite;
    const char* polymer;
    std::int32_t polymerSite;
};
template <class PH, class PHP, class PV, class PVP, class TV, class TVP, class TP, class TPP>
struct FlashClasses {};

// What a flash routine is bound to: the state (T, P, H, VF), the feed, the
// arguments after the feed (plain and polymer forms), and its outputs after
// the state ones: the compositions, and the properties that follow the
// vapour fraction of the T-P form.
struct FlashBinding {
    const KZ_VarParam* T;
    const KZ_VarParam* P;
    const KZ_VarParam* H;
    const KZ_VarParam* VF;
    ProcArg feed;
    std::vector<ProcArg> plainTail;
    std::vector<ProcArg> polymerTail;
    std::vector<ProcArg> compositions;
    std::vector<ProcArg> properties;
};

// The arguments of the flash of one basis: inputs (the two state variables the
// basis fixes, the feed, the tail), then outputs (the state variables the
// basis leaves open, the compositions, VF for the T-P form, the properties).
std::vector<ProcArg> FlashArguments(FlashBasis basis, bool polymer, const FlashBinding& b);

// The flash of the procedure bases: the routine the basis and POLYMERPROP
// choose, after the energy balance for every basis but PH, which takes H.
// No basis matched: neither.
template <class PH, class PHP, class PV, class PVP, class TV, class TVP, class TP, class TPP, class Balance>
void ProcedureFlash(frame::EquationWalk& walk, int offset, FlashClasses<PH, PHP, PV, PVP, TV, TVP, TP, TPP>,
                    KZ_VarParam& flashBasis, KZ_VarParam& polymerProp, const FlashCallNames (&names)[4],
                    const FlashBinding& binding, Balance&& energyBalance) {
    const FlashBasis basis = ProcedureBasis(walk, flashBasis);
    if (basis == FlashBasis::None) return;
    if (basis != FlashBasis::PH) energyBalance();
    const bool polymer = !walk.is(polymerProp, "No");
    const FlashCallNames& n = names[static_cast<int>(basis)];
    const std::vector<ProcArg> args = FlashArguments(basis, polymer, binding);
    const char* name = polymer ? n.polymer : n.plain;
    const std::int32_t site = polymer ? n.polymerSite : n.plainSite;
    auto call = [&]<class Plain, class Polymer>() {
        if (polymer) frame::ProcedureCall<Polymer>(walk, name, offset, site, args);
        else frame::ProcedureCall<Plain>(walk, name, offset, site, args);
    };
    switch (basis) {
    case FlashBasis::PH: call.template operator()<PH, PHP>(); break;
    case FlashBasis::PV: call.template operator()<PV, PVP>(); break;
    case FlashBasis::TV: call.template operator()<TV, TVP>(); break;
    default: call.template operator()<TP, TPP>(); break;
    }
}

}  // namespace props
