/*
 * Generates the out-of-line members of the variable classes, reading the same table as their
 * declarations.
 */
#include "types/variable_types.h"

// DQ covers four cells at once: Q defines both position getters, quantity and unit together, and _
// inherits all four.
#define KZ_VARIABLE_TYPE(TYPE, BASE, VALUE, LOWER, UPPER, UNIT, QUANTITY, COL, ROW, DV, DL, DU, DQ) \
    KZ_TYPE_CONSTRUCTORS(TYPE, BASE)                                                                \
    KZ_DEFINE_##DV(TYPE, KZ_DefaultVALUE, VALUE)                                                    \
    KZ_DEFINE_##DL(TYPE, KZ_DefaultLOWER, LOWER)                                                    \
    KZ_DEFINE_##DU(TYPE, KZ_DefaultUPPER, UPPER)                                                    \
    KZ_DEFINE_##DQ(TYPE, UNIT, QUANTITY, COL, ROW)
#include "types/variable_types.inc"
#undef KZ_VARIABLE_TYPE
