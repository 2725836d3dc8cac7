// The 87 procedure classes KZProc_<NAME>, one per external routine, made
// from the catalogue, and a way to visit all of them.
#pragma once
#include "procedures/procedure_class.h"

#include "procedures/catalogue.inc"
#undef KZ_PROC

namespace procedures {

constexpr int kProcedureCount = 87;

// Calls visit.template operator()<KZProc_X>() for every class, in catalogue order.
template <class Visit>
void ForEachProcedure(Visit&& visit) {
#define KZ_PROC(NAME, ...) visit.template operator()<KZProc_##NAME>();
#include "procedures/catalogue.inc"
#undef KZ_PROC
}

}  // namespace procedures
