// The arrays of phase-property sub-models that the stream sensor and the
// stream hold: one array per sub-model type over an integer index set of its
// owner, at most one of an owner's six arrays holding an element, always with
// the index 1. The owner's options decide which (PHASE_MODEL rows below);
// the host creates the element through the array's NewElement.
#pragma once
#include "props/liquid.h"
#include "props/lwe.h"
#include "props/vapor.h"
#include "types/containers.h"

namespace props {

// A phase sub-model type the library does not have yet: its array never
// obtains an element (NewElement answers null, as without memory), so every
// equation and assignment that reaches the element is skipped.
template <int Which>
class Unbuilt : public KZ_GENERICMODEL {
public:
    Unbuilt(bool, KZ_Container* container) : KZ_GENERICMODEL(false, container) {}
    static void* operator new(std::size_t) noexcept { return nullptr; }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* block) noexcept { KZ_PtrVectorObject::operator delete(block); }
};

using Flash2Model = Unbuilt<2>;
using Flash2WModel = Unbuilt<4>;
using Flash3Model = Unbuilt<3>;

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
    PHASE_MODEL(PFLASH2, props::Flash2Model, "Vapor-Liquid")      \
    PHASE_MODEL(PFLASH2W, props::Flash2WModel, "Vapor-Liquid-FreeWater") \
    PHASE_MODEL(PFLASH3, props::Flash3Model, "Vapor-Liquid-Liquid")
