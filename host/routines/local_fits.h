// The fits of the local models. A parameter routine fits the local model at
// the point it is given; DSID, its answer, is the fitted parameter of the
// liquid mass density: the mass density at 25 C of the liquid it was given,
//   DSID = rhoL(25 C, x1) MW(x1)   (kg/m3),
// from which the local form is DSID exp(-0.001 dT), which every liquid of
// the stand-in data follows (closed_forms.h). The three-phase coefficient
// routine fits its second liquid as well and keeps that density here,
// under the DSID it answers; the local density of liquid 2 takes the one
// kept under the DSID it is given, or else the latest fit (a Newton step
// moves DSID only to first order). Liquid 2's K-values take the lock kept
// with that fit: liquid 2's, or liquid 1's where its pair with the vapour
// at the fit does not show which liquid it is (closed::ShowsItsLiquid), as
// the rigorous K-values of that pair are.
//
// The rule: a local density answers from the fit made for the very point
// being evaluated, never from an earlier one. DSID is a function of liquid
// 1 alone, so a fit at another point (a difference step in liquid 2, the
// start's trial points, an earlier iterate with the same liquid 1) can carry
// the same DSID. The host therefore tells the library where its passes
// begin (TW55CTL_BeginPass): the first fit of a residual pass drops every
// earlier one, and the host makes the parameter routines' calls before the
// calls that read their answers (a call skipped, its inputs unmoved, leaves
// the latest residual pass's fits, made at those inputs); a derivative pass
// keeps no fit of its own,
// so its difference steps never answer a later call. Outside a pass (a test
// driving the routines, the start's calls), every fit is kept, the newest
// answering, until the next residual pass.
// Everything else of a local model needs no fit: its K-values, enthalpies
// and molar weights are the rigorous forms of its own inputs.
#pragma once
#include <span>

#include "host/routines/closed_forms.h"

namespace routines {

enum class Pass { None, Residual, Derivative };
// A pass begins: a residual pass forgets every fit held, a derivative pass
// keeps none of its own; Pass::None (no pass running) keeps every fit.
void BeginPass(Pass pass);
// Whether a second liquid's fit is held: a local model is being solved.
bool HoldsFits();

// Liquid 2 of a three-phase fit: its composition, and the lock of its K-values.
struct SecondLiquid {
    std::span<const double> x;
    double lock = closed::kLiquid2Lock;
};
// DSID of liquid 1 (x1), keeping liquid 2's (when given) under it.
double FitLocalModel(std::span<const double> x1, const SecondLiquid* second, closed::Data data);
// The mass density at 25 C of liquid 2 kept under dsid (or the latest);
// 1000 kg/m3 when there is none.
double KeptSecondLiquid(double dsid);
// The lock of liquid 2's K-values kept under dsid (or the latest); liquid
// 2's when there is none.
double KeptSecondLock(double dsid);

// The local liquid mass density of liquid 1 or 2 at T.
template <class S>
S LocalLiquidMassDensity(const S& T, const S& dsid, long long liquid) {
    using std::exp;
    const S reference = liquid == 2 ? S(KeptSecondLiquid(ValueOf(dsid))) : dsid;
    return reference * exp(-0.001 * (T - closed::kTRef));
}

}  // namespace routines
