// The variable types: classes on the host's KZ_REALVARIABLE (or on another
// variable type) that answer their variables' defaults, one per table row.
#pragma once
#include "types/type_class.h"

#define KZ_VARIABLE_TYPE(TYPE, BASE, VALUE, LOWER, UPPER, UNIT, QUANTITY, COL, ROW, DV, DL, DU, DQ) \
    KZ_TYPE_CLASS(TYPE, BASE, KZ_DECLARE_##DV KZ_DECLARE_##DL KZ_DECLARE_##DU KZ_DECLARE_##DQ)
#include "types/variable_types.inc"
#undef KZ_VARIABLE_TYPE
