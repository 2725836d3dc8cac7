// The arrays of phase-property sub-models that the stream sensor and the
// stream hold: one array per sub-model type over an integer index set of its
// owner, at most one of an owner's six arrays holding an element, always with
// the index 1. The owner's options decide which (PHASE_MODEL rows below);
// the host creates the element through the array's NewElement.
#pragma once
#include "props/flash2.h"
#include "props/flash2w.h"
#include "props/flash3.h"
#include "props/liquid.h"
#include "props/lwe.h"
#include "props/vapor.h"
#include "types/containers.h"

namespace props {

// The index set an owner gives an array: 1 to n, n 1 when the owner's
// VALIDPHASES names the array's phases and the owner's own condition holds.
inline KZ_IntSetValue PhaseModelRange(const TWValue& validPhases, const char* phases, bool condition) {
    const bool inUse = TWValue::CompareCI(phases, validPhases.String()) == 0 && condition;
    return KZ_IntSetValue(1, inUse ? 1 : 0);
}

}  // namespace props

// The six arrays, in the order their owners hold them:
// PHASE_MODEL(array, element type, VALIDPHASES value that puts it in use)
#define KZ_PHASE_MODELS(PHASE_MODEL)                              \
    PHASE_MODEL(PVAP, KZ_PROPS_VAPOR, "Vapor-Only")               \
    PHASE_MODEL(PLIQ, KZ_PROPS_LIQUID, "Liquid-Only")             \
    PHASE_MODEL(PLIQW, KZ_PROPS_LWE, "Liquid-FreeWater")          \
    PHASE_MODEL(PFLASH2, KZ_PROPS_FLASH2, "Vapor-Liquid")          \
    PHASE_MODEL(PFLASH2W, KZ_PROPS_FLASH2W, "Vapor-Liquid-FreeWater") \
    PHASE_MODEL(PFLASH3, KZ_PROPS_FLASH3, "Vapor-Liquid-Liquid")
