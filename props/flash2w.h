// The vapour-liquid-free-water flash sub-model: a feed Z at T and P splits
// into a vapour (Y, VF), a first liquid (X1, LF1) and free water (X2, LF2),
// the water component named by the global WATERID. As in the two-phase
// model the split comes from equations closed by rigorous or local property
// routines, or from a flash routine, here one that decants the free water.
#pragma once
#include "frame/skeleton.h"
#include "props/flash_common.h"

class KZ_PROPS_FLASH2W : public KZ_Generated<KZ_PROPS_FLASH2W, KZ_GENERICMODEL> {
public:
    KZ_PHASE_SUBMODEL(PROPS_FLASH2W)
    // VisitMembers and the fields, from the member table.
#define MODEL_MEMBER_TABLE "props/flash2w_members.inc"
#include "frame/model_members.inc"

private:
    // Vapour, liquid 1, free water: the order of every sum over the phases.
    const props::FlashPhase m_phases[3] = {
        {&VF, &VFACTOR, &HV, &Y}, {&LF1, &L1FACTOR, &HL1, &X1}, {&LF2, &L2FACTOR, &HL2, &X2}};

    void Balances(frame::EquationWalk& walk, const TWValue& components);
    void ProcedureBases(frame::EquationWalk& walk, const TWValue& components);
    void ProcedureProperties(frame::EquationWalk& walk, const TWValue& components);
    void RigorousProperties(frame::EquationWalk& walk, const TWValue& components);
    void LocalProperties(frame::EquationWalk& walk, const TWValue& components);
    // The equilibrium of water between vapour and free water, over the water
    // set: vaporization efficiency (product first) or Murphree.
    void WaterEquilibrium(frame::EquationWalk& walk, const frame::EqnName& name, bool vaporization,
                          bool productFirst);
};
