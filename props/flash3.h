// The vapour-liquid-liquid property sub-model: the three-phase state of a
// stream (vapour fraction, two liquid fractions, the three phase
// compositions and properties, K-values of both liquids, phase-existence
// factors and liquid locks) from its temperature, pressure and overall
// composition, by explicit balances with property routines in rigorous or
// local mode, or by an external three-phase flash routine.
#pragma once
#include <array>
#include <cstdint>

#include "frame/skeleton.h"
#include "props/common.h"

class KZ_PROPS_FLASH3 : public KZ_Generated<KZ_PROPS_FLASH3, KZ_GENERICMODEL> {
public:
    KZ_PHASE_SUBMODEL(PROPS_FLASH3)
    // VisitMembers and the fields, from the member table.
#define MODEL_MEMBER_TABLE "props/flash3_members.inc"
#include "frame/model_members.inc"

private:
    // One liquid's members, as its property and equilibrium calls bind them.
    struct Liquid {
        props::Composition& x;
        KZ_VarParam& h;
        KZ_VarParam& rho;
        KZ_ARRAY_S<KZ_K_VALUE>& k;
        KZ_ARRAY_S<KZ_POS_SMALL>& eff;
        KZ_VarParam& lock;
    };
    // A call's name and call site with the plain routine and with the
    // polymer one; a polymer call without a name of its own is named by its
    // statement number.
    struct CallSite {
        const char* plain;
        std::int32_t plainSite;
        int polymerStatement;
        std::int32_t polymerSite;
        const char* polymerName = nullptr;
        frame::EqnName Polymer() const {
            return polymerName ? frame::EqnName(polymerName) : frame::EqnName(polymerStatement);
        }
    };
    // Whether the plain routines serve, and the sets their arrays run over.
    struct PolymerState {
        bool plain;
        const TWValue& components;
        const TWValue& segments;
    };
    void PhaseExistence(frame::EquationWalk& walk, const std::array<std::int32_t, 3>& sites);
    void EquationBalances(frame::EquationWalk& walk, const TWValue& components);
    void CoefficientCall(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys,
                         std::int32_t undampedSite, std::int32_t dampedSite);
    void RigorousLocksAndVapour(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys);
    void RigorousLiquids(frame::EquationWalk& walk, const TWValue& components);
    void LocalProperties(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys);
    void ProcedureFlash(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys);
    void ProcedureProperties(frame::EquationWalk& walk, const TWValue& components);
    Liquid Liquid1() { return {X1, HL1, RHOL1, K1, EFF1, LOCK1}; }
    Liquid Liquid2() { return {X2, HL2, RHOL2, K2, EFF2, LOCK2}; }
    template <class Plain, class Polymer>
    void LiquidProperty(frame::EquationWalk& walk, const PolymerState& s, const CallSite& site,
                        props::Composition& x, KZ_VarParam& out);
    void LiquidKValues(frame::EquationWalk& walk, const PolymerState& s, const CallSite& site,
                       const Liquid& l);
    void LiquidVaporization(frame::EquationWalk& walk, const PolymerState& s, const CallSite& site,
                            const Liquid& l);
    void LiquidMurphree(frame::EquationWalk& walk, const PolymerState& s, const CallSite& site,
                        const Liquid& l);
};
