// The property sub-model of a single liquid phase: enthalpy, molar and mass
// density and molecular weight from T, P and the mole fractions; three from
// external property routines, the fourth from RHOM / MW = RHO.
#pragma once
#include "frame/skeleton.h"
#include "props/common.h"

class KZ_PROPS_LIQUID : public KZ_Generated<KZ_PROPS_LIQUID, KZ_GENERICMODEL> {
public:
    KZ_PHASE_SUBMODEL(PROPS_LIQUID)
    // VisitMembers and the fields, from the member table.
#define MODEL_MEMBER_TABLE "props/liquid_members.inc"
#include "frame/model_members.inc"
};
