/*
 * Expands each table row into the constructor, destructor and default getters of the class
 * declared from the same row.
 */
#include "types/parameter_types.h"

// The last five columns choose definers by token pasting: S gives KZ_DEFINE_S, while _ gives the
// empty KZ_DEFINE__, leaving the base's getter.
#define KZ_PARAMETER_TYPE(TYPE, BASE, VALID, VALUE, LOWER, UPPER, DESCRIPTION, DS, DV, DL, DU, DD) \
    KZ_TYPE_CONSTRUCTORS(TYPE, BASE)                                                               \
    KZ_DEFINE_##DS(TYPE, KZ_DefaultVALID, VALID)                                                   \
    KZ_DEFINE_##DV(TYPE, KZ_DefaultVALUE, VALUE)                                                   \
    KZ_DEFINE_##DL(TYPE, KZ_DefaultLOWER, LOWER)                                                   \
    KZ_DEFINE_##DU(TYPE, KZ_DefaultUPPER, UPPER)                                                   \
    KZ_DEFINE_##DD(TYPE, KZ_DefaultDESCRIPTION, DESCRIPTION)
#include "types/parameter_types.inc"
#undef KZ_PARAMETER_TYPE
