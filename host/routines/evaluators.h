// The evaluators of the routines: each maps a routine's arguments (inputs
// counted from 0 as the routine receives them) to the closed forms of
// closed_forms.h and answers an IFAIL value. Run<S> is instantiated with Dual
// and Adjoint only for the routines that return derivatives.
#pragma once
#include <span>
#include <vector>

#include "host/routines/arguments.h"
#include "host/routines/closed_forms.h"
#include "host/routines/components.h"
#include "host/routines/dual.h"
#include "host/routines/adjoint.h"
#include "host/routines/local_fits.h"
#include "host/routines/phase_split.h"

namespace routines {
namespace cf = closed;

template <class S>
Int Set(S& cell, const S& value) {
    cell = value;
    return kSuccess;
}

// ---- one property from T, P and a composition (inputs T; P; z[]) -------------
struct LiquidConductivityE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::LiquidConductivity(in[0], in.array(2), in.components())); }
};
struct VapourConductivityE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::VapourConductivity(in[0], in.array(2), in.components())); }
};
struct HeatCapacityE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::MixtureHeatCapacity(in.array(2), in.components())); }
};
struct LiquidDensityE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::LiquidDensity(in[0], in.array(2), in.components())); }
};
struct VapourDensityE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::VapourDensity(in[0], in[1])); }
};
struct LiquidEnthalpyE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::LiquidEnthalpy(in[0], in.array(2), in.components())); }
};
struct VapourEnthalpyE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::VapourEnthalpy(in[0], in.array(2), in.components())); }
};
struct LiquidEntropyE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::LiquidEntropy(in[0], in.array(2), in.components())); }
};
struct VapourEntropyE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::VapourEntropy(in[0], in[1], in.array(2), in.components())); }
};
struct LiquidViscosityE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::LiquidViscosity(in[0], in.array(2), in.components())); }
};
struct VapourViscosityE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::VapourViscosity(in[0], in.array(2), in.components())); }
};
// KLW, free water's water over liquid 1's: the rigorous form (T; P; x1[]), the
// local one (T; DSID) and the polymer form, whose factor gp multiplies both
// water K-values alike (PKVALUESP_WAT) and so leaves their ratio K1W / K2W.
struct FreeWaterDistributionE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::FreeWaterDistribution(in[0])); }
};
struct AcidityE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::Acidity(in[0], in.array(2), in.components())); }
};

// The polymer form of a property: inputs T; P; z[]; ZMOMC; SFLOWC[]; SMOMC,
// the property times gp(ZMOMC, SMOMC).
template <class E>
struct Polymer {
    template <class S>
    static Int Run(const Inputs<S>& in, Outputs<S>& out) {
        const Int status = E::Run(in, out);
        return status == kSuccess ? Set(out[0], out[0] * cf::PolymerFactor(in[3], in[5])) : status;
    }
};

// ---- other single properties -----------------------------------------------------
struct CriticalPressureE {  // z[]; UOM
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::MixtureCriticalPressure(in.array(0), in.components(), in.integer(1))); }
};
struct CriticalTemperatureE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::MixtureCriticalTemperature(in.array(0), in.components(), in.integer(1))); }
};
struct WaterDensityE {  // T; P
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::WaterDensity(in[0])); }
};
struct WaterEnthalpyE {
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::WaterEnthalpy(in[0])); }
};
struct DewTemperatureE {  // P; z[]
    static Int Run(const Inputs<double>& in, Outputs<double>& out) { return Set(out[0], cf::DewTemperature(in[0], in.array(1), in.components())); }
};
struct VapourPressureE {  // T; z[]
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::VapourPressure(in[0], in.array(1), in.components())); }
};
struct MolWeightE {  // z[]
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::MixtureMolWeight(in.array(0), in.components())); }
};
struct PhaseFactorE {  // fraction; factor
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::PhaseFactor(in[0], in[1])); }
};
struct SolutionModeE {  // no inputs
    template <class S> static Int Run(const Inputs<S>&, Outputs<S>& out) { return Set(out[0], S(cf::kSolutionMode)); }
};

// ---- local models: the rigorous forms of their own inputs ----------------------------
// DSID matters only to the liquid mass density, which has no composition
// among its inputs and takes it from the fit DSID names (local_fits.h).
struct LocalLiquidMassDensityE {  // T; DSID; liquid
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], LocalLiquidMassDensity(in[0], in[1], in.integer(2))); }
};
struct LocalWaterMassDensityE {  // T; DSID
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::WaterMassDensity(in[0])); }
};
struct LocalVapourDensityE {  // T; P; DSID
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::VapourDensity(in[0], in[1])); }
};
struct LocalLiquidEnthalpyE {  // T; x[]; DSID; liquid
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::LiquidEnthalpy(in[0], in.array(1), in.components())); }
};
struct LocalVapourEnthalpyE {  // T; P; y[]; DSID
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::VapourEnthalpy(in[0], in.array(2), in.components())); }
};
struct LocalWaterEnthalpyE {  // T; DSID
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::WaterEnthalpy(in[0])); }
};
struct LocalFreeWaterKValueE {  // T; P; DSID
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::FreeWaterKValue(in[0], in[1])); }
};
struct LocalMolWeightE {  // z[]; DSID
    template <class S> static Int Run(const Inputs<S>& in, Outputs<S>& out) { return Set(out[0], cf::MixtureMolWeight(in.array(0), in.components())); }
};

// ---- arrays ------------------------------------------------------------------------
// A liquid's K-values against the vapour: the rigorous form is given the
// liquid x and the vapour y and answers the K-values of the liquid the pair
// is (LiquidLock): liquid 2's on a flash with two liquids, moved by its lock.
struct KValuesE {  // T; P; x[]; y[] -> K[]
    template <class S>
    static Int Run(const Inputs<S>& in, Outputs<S>& out) {
        auto k = out.array(0);
        if (in.size(2) != k.size() || in.size(3) != k.size()) return kBadArguments;
        const cf::Data c = in.components();
        const S lock = cf::LiquidLock(in.array(2), in.array(3), in[0], in[1], c);
        for (std::size_t i = 0; i < k.size(); ++i) k[i] = cf::LockedKValue(c[i], cf::KValue(c[i], in[0], in[1]), lock);
        return kSuccess;
    }
};
// The local form is told the liquid (1 or 2) and answers with that liquid's
// lock, the one the coefficient routine that made DSID answers for it; for
// liquid 2, liquid 1's where the fit's liquid 2 and vapour do not show which
// liquid the pair is (local_fits.h), as the rigorous form answers them.
struct LocalKValuesE {  // T; P; DSID; liquid -> K[]
    template <class S>
    static Int Run(const Inputs<S>& in, Outputs<S>& out) {
        auto k = out.array(0);
        const S lock(in.integer(3) == 2 ? KeptSecondLock(ValueOf(in[2])) : cf::kLiquid1Lock);
        for (std::size_t i = 0; i < k.size(); ++i)
            k[i] = cf::LockedKValue(in.components()[i], cf::KValue(in.components()[i], in[0], in[1]), lock);
        return kSuccess;
    }
};
struct PolymerKValuesE {  // T; P; x[]; ZMOMC; SFLOWC[]; SMOMC; y[] -> K[] gp
    template <class S>
    static Int Run(const Inputs<S>& in, Outputs<S>& out) {
        auto k = out.array(0);
        if (in.size(2) != k.size() || in.size(6) != k.size()) return kBadArguments;
        const S gp = cf::PolymerFactor(in[3], in[5]);
        for (std::size_t i = 0; i < k.size(); ++i) k[i] = cf::KValue(in.components()[i], in[0], in[1]) * gp;
        return kSuccess;
    }
};
struct WaterKValuesE {  // T; P; x1[]; y[] -> K1W; K2W
    template <class S>
    static Int Run(const Inputs<S>& in, Outputs<S>& out) {
        out[0] = cf::LiquidWaterKValue(in[0], in[1]);
        return Set(out[1], cf::FreeWaterKValue(in[0], in[1]));
    }
};
struct PolymerWaterKValuesE {  // T; P; x1[]; ZMOMC; SFLOWC[]; SMOMC; y[] -> K1W gp; K2W gp
    template <class S>
    static Int Run(const Inputs<S>& in, Outputs<S>& out) {
        const S gp = cf::PolymerFactor(in[3], in[5]);
        out[0] = cf::LiquidWaterKValue(in[0], in[1]) * gp;
        return Set(out[1], cf::FreeWaterKValue(in[0], in[1]) * gp);
    }
};
// No inputs: the molar weight of every component of the list.
struct ComponentMolWeightsE {
    template <class S>
    static Int Run(const Inputs<S>& in, Outputs<S>& out) {
        auto values = out.array(0);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = in.components()[i].mw;
        return kSuccess;
    }
};
// No inputs: the molar weight of every segment, by its place, as many as the output has.
struct SegmentMolWeightsE {
    template <class S>
    static Int Run(const Inputs<S>&, Outputs<S>& out) {
        auto values = out.array(0);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = cf::SegmentMolWeight(i);
        return kSuccess;
    }
};
// The copies: the output is the input, element by element.
struct Copy {
    template <class S>
    static Int Run(const Inputs<S>& in, Outputs<S>& out) {
        const auto from = in.array(0);
        auto to = out.array(0);
        if (from.size() != to.size()) return kBadArguments;
        for (std::size_t i = 0; i < to.size(); ++i) to[i] = from[i];
        return kSuccess;
    }
};

// ---- parameter routines: the local model fitted at the given point ----------------
// Inputs T; P; the liquid's composition; ... -> DSID (local_fits.h), then
// locks of 0 where the routine has them.
struct ParameterSet {
    static Int Run(const Inputs<double>& in, Outputs<double>& out) {
        out[0] = FitLocalModel(in.array(2), nullptr, in.components());
        for (std::size_t k = 1; k < out.count(); ++k) out[int(k)] = 0.0;
        return kSuccess;
    }
};

// The three-phase coefficient routine: T; P; x1[]; x2[]; y[]; ... -> DSID
// fitted to both liquids, and the liquid locks that set the two liquids
// apart. Liquid 2's K-values take its lock where its pair with the vapour
// shows which liquid it is, liquid 1's where not (kept with the fit).
struct ThreePhaseParameterSet {
    static Int Run(const Inputs<double>& in, Outputs<double>& out) {
        const SecondLiquid second{in.array(3), cf::ShowsItsLiquid(in.array(3), in.array(4), in.components())
                                                   ? cf::kLiquid2Lock
                                                   : cf::kLiquid1Lock};
        out[0] = FitLocalModel(in.array(2), &second, in.components());
        out[1] = cf::kLiquid1Lock;
        return Set(out[2], cf::kLiquid2Lock);
    }
};

// ---- stream properties named by a code: code; z[] [; P] [; pct] -------------------
struct StreamPropertyE {
    template <class S>
    static Int Run(const Inputs<S>& in, Outputs<S>& out) {
        const cf::StreamCode code = cf::StreamCodeOf(in.text(0));
        if (code == cf::StreamCode::kUnknown) return kUnknownCode;
        const double P = in.count() == 4 ? in[2] : cf::kPRef;
        const double pct = in.count() >= 3 ? in[int(in.count()) - 1] : 50.0;
        return Set(out[0], cf::StreamProperty(code, in.array(1), in.components(), pct, P));
    }
};

// ---- equilibrium residuals ----------------------------------------------------------
// Where a routine has each argument; -1 where it has none. A routine with a
// component name takes scalars and the K-value of the component of that name.
struct ResidualArgs {
    int y = 0, x = 1, eff = 2, lock = -1, yin = -1, t = -1, p = -1;
    int zmom = -1, smom = -1, name = -1;
};

template <ResidualArgs A>
struct Residuals {
    template <class S>
    static Int Run(const Inputs<S>& in, Outputs<S>& out) {
        const auto y = in.array(A.y), x = in.array(A.x), eff = in.array(A.eff);
        const auto yin = in.array(A.yin >= 0 ? A.yin : A.y);
        auto r = out.array(0);
        const std::size_t n = y.size();
        if (x.size() != n || eff.size() != n || yin.size() != n || r.size() != n) return kBadArguments;
        cf::Component named{};
        if constexpr (A.name >= 0) {
            if (!ListHolds(in.text(A.name))) return kUnknownComponent;
            named = cf::ComponentNamed(in.text(A.name));
        }
        const S& T = in[A.t];
        const S& P = in[A.p];
        const S lock = A.lock >= 0 ? in[A.lock] : S(0.0);
        for (std::size_t i = 0; i < n; ++i) {
            const cf::Component& c = A.name >= 0 ? named : in.components()[i];
            S k = cf::KValue(c, T, P);
            if constexpr (A.zmom >= 0) k = k * cf::PolymerFactor(in[A.zmom], in[A.smom]);
            k = cf::LockedKValue(c, k, lock);
            r[i] = A.yin >= 0 ? cf::MurphreeResidual(y[i], x[i], eff[i], yin[i], k)
                              : cf::EquilibriumResidual(y[i], x[i], eff[i], k);
        }
        return kSuccess;
    }
};

using VaporizationResiduals = Residuals<ResidualArgs{.lock = 3, .t = 4, .p = 5}>;
using PolymerVaporizationResiduals = Residuals<ResidualArgs{.lock = 3, .t = 4, .p = 5, .zmom = 6, .smom = 8}>;
using MurphreeResiduals = Residuals<ResidualArgs{.lock = 3, .yin = 4, .t = 5, .p = 6}>;
using WaterVaporizationResiduals = Residuals<ResidualArgs{.t = 3, .p = 4}>;
using WaterMurphreeResiduals = Residuals<ResidualArgs{.yin = 3, .t = 4, .p = 5}>;
// The local forms: ...; name; DSID; liquid, the K-value the rigorous one.
using LocalVaporizationResidual = Residuals<ResidualArgs{.lock = 3, .t = 4, .p = 5, .name = 6}>;
using LocalMurphreeResidual = Residuals<ResidualArgs{.lock = 3, .yin = 4, .t = 5, .p = 6, .name = 7}>;

// ---- flashes (values only) -------------------------------------------------------------
// Each flash is the costliest call by far (a root search, a phase split at
// every step) and declares kKeepsAnswers: a call with the arguments of a
// kept one is answered from the library's store (answers.h).
// Inputs: the two fixed state variables (T P, P H, P VF or T VF); z[]; then the
// string options or the polymer attributes ZMOMC; SFLOWC[]; SMOMC.
enum FlashSpec { kTP, kPH, kPV, kTV };

inline bool PutArray(Outputs<double>& out, int arg, const std::vector<double>& values) {
    auto cells = out.array(arg);
    if (cells.size() != values.size()) return false;
    std::copy(values.begin(), values.end(), cells.begin());
    return true;
}

// A PV or TV flash given a vapour fraction of 0 or 1 (or beyond) asks for a
// state that has none: the phase-existence forms keep every phase at a
// fraction of the order of their product, 2.5e-7.
template <FlashSpec kSpec>
bool NoStateHasTheVapourFraction(const Inputs<double>& in) {
    return (kSpec == kPV || kSpec == kTV) && !(in[1] > 0.0 && in[1] < 1.0);
}

// A flash's outputs in the routines' order: the state variable the spec
// leaves free (T; P; T and VF for PH), the compositions, VF (TP), LF2 (three
// phases), the phase enthalpies.
template <FlashSpec kSpec, bool kThreePhase>
Int WriteFlash(Outputs<double>& out, const cf::FlashState& f) {
    int o = 0;
    if (kSpec == kPH || kSpec == kPV) out[o++] = f.T;
    if (kSpec == kTV) out[o++] = f.P;
    if (kSpec == kPH) out[o++] = f.VF;
    if (!PutArray(out, o++, f.y) || !PutArray(out, o++, f.x1) || (kThreePhase && !PutArray(out, o++, f.x2)))
        return kBadArguments;
    if (kSpec == kTP) out[o++] = f.VF;
    if (kThreePhase) out[o++] = f.LF2;
    out[o++] = f.HV;
    out[o++] = f.HL1;
    if (kThreePhase) out[o++] = f.HL2;
    return kSuccess;
}

template <FlashSpec kSpec, bool kThreePhase, bool kPolymer>
struct Flash {
    static Int Run(const Inputs<double>& in, Outputs<double>& out) {
        if (NoStateHasTheVapourFraction<kSpec>(in)) return kNoSuchState;
        const cf::Feed feed{in.array(2), in.components(), kPolymer ? cf::PolymerFactor(in[3], in[5]) : 1.0};
        return WriteFlash<kSpec, kThreePhase>(out, Solve(in[0], in[1], feed));
    }

private:
    static cf::FlashState Solve(double a, double b, const cf::Feed& f) {
        switch (kSpec) {
            case kTP: return cf::FlashTP(a, b, f, kThreePhase);
            case kPH: return cf::PastTheBound(cf::FlashTP(cf::TemperatureForEnthalpy(a, b, f, kThreePhase), a, f, kThreePhase), b, f.z, f.c);
            case kPV: return cf::FlashAt(cf::TemperatureForVapourFraction(a, b, f), a, b, f, kThreePhase);
            case kTV: return cf::FlashAt(a, cf::PressureForVapourFraction(a, b, f), b, f, kThreePhase);
        }
        return {};
    }
};

// The smoothed flash (closed_forms.h): the state the flash models' equation
// bases reach from the stand-in K-value and enthalpy routines, so that a
// model's procedure bases and its equation bases describe one system.
template <FlashSpec kSpec>
cf::FlashState SolveSplit(double a, double b, const cf::SplitFeed& feed) {
    switch (kSpec) {
        case kTP: return cf::SplitAt(a, b, feed);
        case kPH: return cf::SplitPH(a, b, feed);
        case kPV: return cf::SplitPV(a, b, feed);
        case kTV: return cf::SplitTV(a, b, feed);
    }
    return {};
}

// The two-phase flashes, plain and polymer (the vapour ratios times gp).
template <FlashSpec kSpec, bool kPolymer>
struct SmoothedFlash2 {
    static constexpr bool kKeepsAnswers = true;
    static Int Run(const Inputs<double>& in, Outputs<double>& out) {
        if (NoStateHasTheVapourFraction<kSpec>(in)) return kNoSuchState;
        const cf::SplitFeed feed{in.array(2), in.components(), kPolymer ? cf::PolymerFactor(in[3], in[5]) : 1.0};
        return WriteFlash<kSpec, false>(out, SolveSplit<kSpec>(in[0], in[1], feed));
    }
};

// The plain three-phase flashes. With RIGOR "DECANT" (the free-water flash
// model's) the second liquid is free water decanted as that model's equation
// basis has it; any other RIGOR takes the general three-phase split, which
// the polymer forms (no RIGOR argument) always take: a free-water model with
// polymer properties is checked by the checker and a converged solve, not by
// agreement with its equation basis.
template <FlashSpec kSpec>
struct PlainFlash3 {
    static constexpr bool kKeepsAnswers = true;
    static Int Run(const Inputs<double>& in, Outputs<double>& out) {
        if (NoStateHasTheVapourFraction<kSpec>(in)) return kNoSuchState;
        const std::string_view rigor = in.text(3);
        const bool decant = rigor.size() == 6 && std::equal(rigor.begin(), rigor.end(), "DECANT", [](char a, char b) {
                                return std::toupper(static_cast<unsigned char>(a)) == b;
                            });
        if (!decant) return Flash<kSpec, true, false>::Run(in, out);
        const cf::SplitFeed feed{in.array(2), in.components(), 1.0, true};
        return WriteFlash<kSpec, true>(out, SolveSplit<kSpec>(in[0], in[1], feed));
    }
};

template <FlashSpec kSpec> using Flash2 = SmoothedFlash2<kSpec, false>;
template <FlashSpec kSpec> using PolymerFlash2 = SmoothedFlash2<kSpec, true>;

// The three-phase split (phase_split.h): the key-component forms with the
// coefficient routine's locks, the polymer forms with gp and no locks.
template <FlashSpec kSpec, bool kPolymer>
struct Split3 {
    static constexpr bool kKeepsAnswers = true;
    static Int Run(const Inputs<double>& in, Outputs<double>& out) {
        if (NoStateHasTheVapourFraction<kSpec>(in)) return kNoSuchState;
        const auto z = in.array(2);
        cf::SplitOptions o;
        o.data = in.components();
        if (kPolymer) o.g = cf::PolymerFactor(in[3], in[5]);
        else o.lock1 = cf::kLiquid1Lock, o.lock2 = cf::kLiquid2Lock;
        return WriteFlash<kSpec, true>(out, Solve(in[0], in[1], z, o));
    }

private:
    static cf::FlashState Solve(double a, double b, std::span<const double> z, const cf::SplitOptions& o) {
        switch (kSpec) {
            case kTP: return cf::SplitAt(a, b, z, o);
            case kPH: return cf::SplitPH(a, b, z, o);
            case kPV: return cf::SplitPV(a, b, z, o);
            case kTV: return cf::SplitTV(a, b, z, o);
        }
        return {};
    }
};
template <FlashSpec kSpec> using KeyedFlash3 = Split3<kSpec, false>;
template <FlashSpec kSpec> using PolymerFlash3 = Split3<kSpec, true>;

// True species are the apparent ones: T; P; z[] -> the two-phase flash's
// y[] and x[] (the state the flash models reach), no solid (TRUE_S 0,
// TRUE_SF 0), its VF, ratio 1.
struct TrueComponentsE {
    static constexpr bool kKeepsAnswers = true;
    static Int Run(const Inputs<double>& in, Outputs<double>& out) {
        const cf::FlashState f = cf::SplitAt(in[0], in[1], cf::SplitFeed{in.array(2), in.components()});
        auto y = out.array(0), x = out.array(1);
        if (y.size() != f.y.size() || x.size() != f.x1.size()) return kBadArguments;
        std::copy(f.y.begin(), f.y.end(), y.begin());
        std::copy(f.x1.begin(), f.x1.end(), x.begin());
        for (double& s : out.array(2)) s = 0.0;
        out[3] = f.VF;
        out[4] = 0.0;
        return Set(out[5], 1.0);
    }
};

}  // namespace routines
