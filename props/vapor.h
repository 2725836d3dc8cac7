// The property sub-model of a single vapour phase: enthalpy, molar density
// and molecular weight from T, P and the mole fractions, every one through
// an external property routine.
#pragma once
#include "frame/skeleton.h"
#include "props/common.h"

class KZ_PROPS_VAPOR : public KZ_Generated<KZ_PROPS_VAPOR, KZ_GENERICMODEL> {
public:
    KZ_PHASE_SUBMODEL(PROPS_VAPOR)
    // VisitMembers and the fields, from the member table.
#define MODEL_MEMBER_TABLE "props/vapor_members.inc"
#include "frame/model_members.inc"
};
