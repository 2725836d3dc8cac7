// The option types (string parameters with their valid-value lists) and the
// real parameter types, one class per table row.
#pragma once
#include "types/type_class.h"

#define KZ_PARAMETER_TYPE(TYPE, BASE, VALID, VALUE, LOWER, UPPER, DESCRIPTION, DS, DV, DL, DU, DD) \
    KZ_TYPE_CLASS(TYPE, BASE, KZ_DECLARE_##DS KZ_DECLARE_##DV KZ_DECLARE_##DL KZ_DECLARE_##DU KZ_DECLARE_##DD)
#include "types/parameter_types.inc"
#undef KZ_PARAMETER_TYPE
