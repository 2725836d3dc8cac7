// The vapour-liquid flash sub-model: a feed Z at T and P splits into a vapour
// (Y, VF) and one liquid (X, LF), each phase with a factor that lets it
// vanish, and carries both phases' properties. The split comes from
// equations (FLASHBASIS "Equation" or "SmoothEquation"), closed by rigorous
// or local property routines, or from a flash routine (the procedure bases).
#pragma once
#include "frame/skeleton.h"
#include "props/flash_common.h"

class KZ_PROPS_FLASH2 : public KZ_Generated<KZ_PROPS_FLASH2, KZ_GENERICMODEL> {
public:
    KZ_PHASE_SUBMODEL(PROPS_FLASH2)
    // VisitMembers and the fields, from the member table.
#define MODEL_MEMBER_TABLE "props/flash2_members.inc"
#include "frame/model_members.inc"

private:
    // Vapour first, then the liquid: the order of every sum over the phases.
    const props::FlashPhase m_phases[2] = {{&VF, &VFACTOR, &HV, &Y}, {&LF, &LFACTOR, &HL, &X}};

    void Balances(frame::EquationWalk& walk, const TWValue& components);
    void ProcedureBases(frame::EquationWalk& walk, const TWValue& components);
    void RigorousProperties(frame::EquationWalk& walk, const TWValue& components);
    void LocalProperties(frame::EquationWalk& walk, const TWValue& components);
};
