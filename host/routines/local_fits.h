// The fits of the local models. A parameter routine fits the local model at
// the point it is given; DSID, its answer, is the fitted parameter of the
// liquid mass density: the mass density at 25 C of the liquid it was given,
//   DSID = rhoL(25 C, x1) MW(x1)   (kg/m3),
// from which the local form is DSID exp(-0.001 dT), which every liquid of
// the stand-in data follows (closed_forms.h). The three-phase coefficient
// routine fits its second liquid as well and keeps that density here,
// under the DSID it answers; the local density of liquid 2 takes the one
// kept under the DSID it is given, or else the latest fit (a Newton step
// moves DSID only to first order, and the coefficient routine, evaluated
// before the local routines, has just fitted the current point).
// Everything else of a local model needs no fit: its K-values, enthalpies
// and molar weights are the rigorous forms of its own inputs.
#pragma once
#include <span>

#include "host/routines/closed_forms.h"

namespace routines {

// DSID of liquid 1 (x1), keeping liquid 2's (x2, when not empty) under it.
double FitLocalModel(std::span<const double> x1, std::span<const double> x2, closed::Data data);
// The mass density at 25 C of liquid 2 kept under dsid (or the latest);
// 1000 kg/m3 when there is none.
double KeptSecondLiquid(double dsid);

// The local liquid mass density of liquid 1 or 2 at T.
template <class S>
S LocalLiquidMassDensity(const S& T, const S& dsid, long long liquid) {
    using std::exp;
    const S reference = liquid == 2 ? S(KeptSecondLiquid(ValueOf(dsid))) : dsid;
    return reference * exp(-0.001 * (T - closed::kTRef));
}

}  // namespace routines
