// The property sub-model of a liquid that may carry a separate free-water
// phase: the liquid splits into a first liquid (suffix 1) and free water
// (suffix 2), water distributing between them through KLW and EFF, every
// other component held out of the water phase, and phase factors letting
// either phase vanish.
#pragma once
#include "frame/skeleton.h"
#include "props/common.h"

class KZ_PROPS_LWE : public KZ_Generated<KZ_PROPS_LWE, KZ_GENERICMODEL> {
public:
    KZ_PHASE_SUBMODEL(PROPS_LWE)
    // VisitMembers and the fields, from the member table.
#define MODEL_MEMBER_TABLE "props/lwe_members.inc"
#include "frame/model_members.inc"

private:
    void PhaseEquations(frame::EquationWalk& walk, const TWValue& components);
    void RigorousProperties(frame::EquationWalk& walk, const TWValue& components);
    void LocalProperties(frame::EquationWalk& walk, const TWValue& components);
};
