// The feed as given (group offset 205): the user's specified totals and
// compositions turned into the stream's flows and fractions, in four
// stretches:
//   a. the total flow on the flow basis, the mixture density, the inlet's
//      molar volume, the outlet's AV and the mass flow      (KZ_Eqn102-115)
//   b. the totals on the other bases, the fractions and the component
//      flows                                                (KZ_Eqn116-125)
//   c. the composition on the composition basis, mixing in assays and
//      blends                                               (KZ_Eqn126-157)
//   d. the assay and blend standard volumes, the mass vapour fraction and
//      the outlet's SLIP                                    (KZ_Eqn158-163)
#include <functional>

#include "frame/expression.h"
#include "stream/equation_helpers.h"
#include "stream/orvalen.h"

using frame::E;
using frame::Ex;
using frame::Sum;
using stream::FixedOrConnected;
using stream::Intersection;
using stream::OneOf;

namespace {

constexpr int kFeed = 205;

// The element of an array by name, null when it has none.
using Elements = std::function<const KZ_VarParam*(const char*)>;
template <class A>
Elements Of(A& array) {
    return [&array](const char* i) -> const KZ_VarParam* { return array(i); };
}

// Which composition array of an assay or blend a basis mixes in.
enum class Member { ZN, ZMN, ZVLSTDN };
template <class C>
const KZ_VarParam* MemberOf(C* composition, Member m, const char* i) {
    if (!composition) return nullptr;
    switch (m) {
    case Member::ZN: return composition->ZN(i);
    case Member::ZMN: return composition->ZMN(i);
    case Member::ZVLSTDN: return composition->ZVLSTDN(i);
    }
    return nullptr;
}

// How a basis turns its raw values into the result.
enum class Shape {
    Fraction,  // normalised: N(i) * sum(R) = R(i)
    ToTotal,   // normalised to the total: N(i) * sum(R) = R(i) * |T|
    Unscaled,  // taken as they are, the total their sum
};

}  // namespace

void KZ_ORVALEN::FeedEquations(frame::EquationWalk& walk) {
    FeedTotalAndDensity(walk);
    FeedConversions(walk);
    FeedCompositionBasis(walk);
    FeedVolumesAndSlip(walk);
}

// ---- a. total flow and mixture density ------------------------------------------------

void KZ_ORVALEN::FeedTotalAndDensity(frame::EquationWalk& walk) {
    // The first basis that FLOWBASIS names gives one equation: a fixed or
    // connected specified total, scaled by the inlet's AV, or a free one.
    const struct {
        const char* basis;
        KZ_Variable& specified;
        KZ_VarParam& total;
        int first;
    } totals[] = {{"Mole", FR, F, 102}, {"Mass", FMR, FM, 104}, {"Volume", FVR, FV, 106}, {"StdVol", FVLSTDR, FVLSTD, 108}};
    for (const auto& row : totals) {
        if (!walk.is(FLOWBASIS, row.basis)) continue;
        if (FixedOrConnected(row.specified)) {
            walk.Equation(row.first, kFeed, Ex(row.specified) * IN_F.AV - row.total);
        } else {
            walk.Equation(row.first + 1, kFeed, Ex(row.specified) - row.total);
        }
        break;
    }

    // 1 = RHO times the sum over the phases of fraction / molar density.
    if (walk.is(VALIDPHASES, "Liquid-FreeWater")) {
        walk.Equation(110, kFeed, 1 - Ex(RHO) * (Ex(LF1) / RHOL1 + (1 - Ex(LF1)) / RHOL2));
    } else if (walk.is(VALIDPHASES, "Vapor-Liquid")) {
        walk.Equation(111, kFeed, 1 - Ex(RHO) * (Ex(VF) / RHOV + (1 - Ex(VF)) / RHOL));
    } else if (walk.is(VALIDPHASES, "Vapor-Liquid-FreeWater") || walk.is(VALIDPHASES, "Vapor-Liquid-Liquid")) {
        walk.Equation(112, kFeed, 1 - Ex(RHO) * (Ex(VF) / RHOV + Ex(LF1) / RHOL1 + (1 - Ex(VF) - LF1) / RHOL2));
    }

    walk.Equation(113, kFeed, 1.0 - Ex(IN_F.V) * RHO);
    walk.Equation(114, kFeed, -1.0 + Ex(OUT_P.AV));
    walk.Equation(115, kFeed, Ex(FM) - Ex(F) * MW);
}

// ---- b. basis conversions and component flows -----------------------------------------

bool KZ_ORVALEN::StandardVolumeBasis(frame::EquationWalk& walk) {
    return walk.is(FLOWBASIS, "StdVol") || OneOf(walk.value(COMPBASIS), "StdVol-Flow\"StdVol-Frac\"");
}

bool KZ_ORVALEN::WithoutAssays(frame::EquationWalk& walk, const char* compBasis) {
    return walk.is(COMPBASIS, compBasis) && !walk.value(ASSAYBLEND).Logical();
}

void KZ_ORVALEN::FeedConversions(frame::EquationWalk& walk) {
    const TWValue& components = walk.value(ComponentList());
    const TWValue& feedIndex = walk.value(FEEDINDEX);
    const TWValue& feedIndex1 = walk.value(FEEDINDEX1);
    // The mixture's molar standard liquid volume, and the sum of the mole fractions.
    auto molarStdVolume = [&] { return Sum(components, [&](const char* j) { return E(ZN(j)) * E(VLSTDC(j)); }); };

    if (StandardVolumeBasis(walk)) walk.Equation(116, kFeed, Ex(FVLSTD) - Ex(F) * molarStdVolume());
    if (walk.is(FLOWBASIS, "Volume") || OneOf(walk.value(COMPBASIS), "Mass-Conc\"Mole-Conc\""))
        walk.Equation(117, kFeed, Ex(FV) * RHO - F);
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.String();
        walk.Equation(118, kFeed, E(ZMN(i)) * MW - E(ZN(i)) * E(MWC(i)));
    }
    if (StandardVolumeBasis(walk)) {
        const KZ_SetValue domain = Intersection(feedIndex1, components);
        for (KZ_StringSetIter it(domain); it.Next();) {
            const char* i = it.String();
            const Ex moleSum = Sum(components, [&](const char* j) { return E(ZN(j)); });
            walk.Equation(119, kFeed, E(ZVLSTDN(i)) * molarStdVolume() - moleSum * E(ZN(i)) * E(VLSTDC(i)));
        }
    }

    if (WithoutAssays(walk, "Mole-Flow")) {
        const KZ_SetValue domain = Intersection(feedIndex, components);
        for (KZ_StringSetIter it(domain); it.Next();) {
            const char* i = it.String();
            walk.Equation(120, kFeed, E(FCR(i)) - Sum(feedIndex, [&](const char* j) { return E(FCR(j)); }) * E(ZN(i)));
        }
    } else {
        for (KZ_StringSetIter it(components); it.Next();)
            walk.Equation(121, kFeed, E(FCN(it.String())) - Ex(F) * E(ZN(it.String())));
    }

    if (WithoutAssays(walk, "Mass-Flow")) {
        // The inlet's mole fractions from the specified mass flows, as each
        // component's moles against their sum, in the form the mole flows
        // take. Divided by the sum plus a guard of 1e-05 kmol/hr, fractions
        // of a feed of 0.03 kg/hr summed to 0.77: the guard has no scale that
        // is small beside every feed. All flows 0 leave the fractions
        // undetermined, and the solver says so.
        const KZ_SetValue domain = Intersection(Intersection(walk.value(IN_F.ComponentList()), feedIndex), components);
        for (KZ_StringSetIter it(domain); it.Next();) {
            const char* i = it.String();
            const KZ_SetValue specified = Intersection(feedIndex, components);
            const Ex moles = Sum(specified, [&](const char* j) { return E(FMCR(j)) / E(MWC(j)); });
            walk.Equation(122, kFeed, E(FMCR(i)) / E(MWC(i)) - moles * E(IN_F.Z(i)));
        }
    } else {
        for (KZ_StringSetIter it(components); it.Next();)
            walk.Equation(123, kFeed, E(FMCN(it.String())) - Ex(FM) * E(ZMN(it.String())));
    }

    if (!StandardVolumeBasis(walk)) return;
    if (WithoutAssays(walk, "StdVol-Flow")) {
        const KZ_SetValue domain = Intersection(feedIndex, feedIndex1);
        for (KZ_StringSetIter it(domain); it.Next();) {
            const char* i = it.String();
            walk.Equation(124, kFeed,
                          E(FVLSTDCR(i)) - Sum(feedIndex, [&](const char* j) { return E(FVLSTDCR(j)); }) * E(ZVLSTDN(i)));
        }
    } else {
        for (KZ_StringSetIter it(feedIndex1); it.Next();)
            walk.Equation(125, kFeed, E(FVLSTDCN(it.String())) - Ex(FVLSTD) * E(ZVLSTDN(it.String())));
    }
}

// ---- c. the composition basis -----------------------------------------------------------

void KZ_ORVALEN::FeedCompositionBasis(frame::EquationWalk& walk) {
    const TWValue& components = walk.value(ComponentList());
    const TWValue& feedIndex = walk.value(FEEDINDEX);
    const TWValue& feedIndex1 = walk.value(FEEDINDEX1);
    const TWValue& assays = walk.value(ASSAYNAMES);
    const TWValue& blends = walk.value(BLENDNAMES);

    // One row per branch, in the order COMPBASIS is tested: raw values R
    // over D, specified values S over FEEDINDEX, result N over D, the member
    // of each assay and blend mixed in, and the total. The branch's
    // statements are numbered from `first`: mixing, normalising (both with
    // ASSAYBLEND), from the specified values (without), then the total.
    enum class Flows { Any, Normalised, AsGiven };
    const struct Branch {
        const char* basis;
        Flows totflowspec;
        Elements raw, specified, result;
        Member mixed;
        const KZ_VarParam* total;
        const TWValue& domain;
        int first;
    } branches[] = {
        {"Mole-Frac", Flows::Any, Of(Z), Of(ZR), Of(ZN), Member::ZN, nullptr, components, 126},
        {"Mass-Frac", Flows::Any, Of(ZM), Of(ZMR), Of(ZMN), Member::ZMN, nullptr, components, 129},
        {"StdVol-Frac", Flows::Any, Of(ZVLSTD), Of(ZVLSTDR), Of(ZVLSTDN), Member::ZVLSTDN, nullptr, feedIndex1, 132},
        {"Mole-Flow", Flows::Normalised, Of(FC), Of(FCR), Of(FCN), Member::ZN, &F, components, 135},
        {"Mole-Flow", Flows::AsGiven, Of(FC), Of(FCR), Of(FCN), Member::ZN, &F, components, 138},
        {"Mass-Flow", Flows::Normalised, Of(FMC), Of(FMCR), Of(FMCN), Member::ZMN, &FM, components, 142},
        {"Mass-Flow", Flows::AsGiven, Of(FMC), Of(FMCR), Of(FMCN), Member::ZMN, &FM, components, 145},
        {"StdVol-Flow", Flows::Normalised, Of(FVLSTDC), Of(FVLSTDCR), Of(FVLSTDCN), Member::ZVLSTDN, &FVLSTD,
         feedIndex1, 149},
        {"StdVol-Flow", Flows::AsGiven, Of(FVLSTDC), Of(FVLSTDCR), Of(FVLSTDCN), Member::ZVLSTDN, &FVLSTD,
         feedIndex1, 152},
    };
    const Branch* branch = nullptr;
    for (const Branch& b : branches) {
        if (!walk.is(COMPBASIS, b.basis)) continue;
        if (b.totflowspec == Flows::Any || walk.value(TOTFLOWSPEC).Logical() == (b.totflowspec == Flows::Normalised)) {
            branch = &b;
            break;
        }
    }
    if (!branch) {
        // The concentration bases give the component flows.
        const KZ_SetValue domain = Intersection(feedIndex1, components);
        if (walk.is(COMPBASIS, "Mole-Conc")) {
            for (KZ_StringSetIter it(domain); it.Next();)
                walk.Equation(156, kFeed, E(C(it.String())) * FV - E(FCN(it.String())));
        } else if (walk.is(COMPBASIS, "Mass-Conc")) {
            for (KZ_StringSetIter it(domain); it.Next();)
                walk.Equation(157, kFeed, E(CM(it.String())) * FV - E(FMCN(it.String())));
        }
        return;
    }

    const Branch& b = *branch;
    const Shape shape = !b.total ? Shape::Fraction : b.totflowspec == Flows::Normalised ? Shape::ToTotal : Shape::Unscaled;
    // N(i) * sum over the set of the values, against the value of i (times
    // |T| when normalised to the total).
    auto normalised = [&](int n, const TWValue& set, const Elements& values, const char* i) {
        const Ex sum = Sum(set, [&](const char* j) { return E(values(j)); });
        const Ex share = shape == Shape::ToTotal ? E(values(i)) * frame::Abs(Ex(*b.total)) : E(values(i));
        walk.Equation(n, kFeed, E(b.result(i)) * sum - share);
    };
    if (walk.value(ASSAYBLEND).Logical()) {
        // The raw value of each component: its own specified value, if it
        // has one, plus the assays' and blends' shares.
        for (KZ_StringSetIter it(components); it.Next();) {
            const char* i = it.String();
            KZ_StrSetValue own(nullptr);
            own += i;
            own *= feedIndex;
            const Ex mixed = Sum(own, [&](const char* j) { return E(b.specified(j)); }) +
                             Sum(assays, [&](const char* a) { return E(b.specified(a)) * E(MemberOf(ASSAYS(a), b.mixed, i)); }) +
                             Sum(blends, [&](const char* x) { return E(b.specified(x)) * E(MemberOf(BLENDS(x), b.mixed, i)); });
            walk.Equation(b.first, kFeed, E(b.raw(i)) - mixed);
        }
        for (KZ_StringSetIter it(b.domain); it.Next();) {
            const char* i = it.String();
            if (shape == Shape::Unscaled) {
                walk.Equation(b.first + 1, kFeed, E(b.result(i)) - E(b.raw(i)));
            } else {
                normalised(b.first + 1, b.domain, b.raw, i);
            }
        }
    } else {
        const KZ_SetValue domain = Intersection(b.domain, feedIndex);
        for (KZ_StringSetIter it(domain); it.Next();) {
            const char* i = it.String();
            if (shape == Shape::Unscaled) {
                walk.Equation(b.first + 2, kFeed, E(b.result(i)) - E(b.specified(i)));
            } else {
                normalised(b.first + 2, feedIndex, b.specified, i);
            }
        }
    }
    if (shape == Shape::Unscaled)
        walk.Equation(b.first + 3, kFeed, Ex(*b.total) - Sum(b.domain, [&](const char* j) { return E(b.result(j)); }));
}

// ---- d. assay and blend volumes, mass vapour fraction, outlet SLIP -----------------------

void KZ_ORVALEN::FeedVolumesAndSlip(frame::EquationWalk& walk) {
    const TWValue& components = walk.value(ComponentList());
    if (walk.value(ASSAYBLEND).Logical() && StandardVolumeBasis(walk)) {
        // Each assay's and blend's standard volumes are the stream's own
        // (its link designates the stream's VLSTDC).
        auto linked = [&](auto* composition, const char* i) -> const KZ_VarParam* {
            if (!composition) return nullptr;
            KZ_ARRAY_S<KZ_VOL_MOL_LIQ>* volumes = composition->VLSTDC.ptr();
            return volumes ? (*volumes)(i) : nullptr;
        };
        for (KZ_StringSetIter a(walk.value(ASSAYNAMES)); a.Next();)
            for (KZ_StringSetIter i(components); i.Next();)
                walk.Equation(158, kFeed, E(linked(ASSAYS(a.String()), i.String())) - E(VLSTDC(i.String())));
        for (KZ_StringSetIter b(walk.value(BLENDNAMES)); b.Next();)
            for (KZ_StringSetIter i(components); i.Next();)
                walk.Equation(159, kFeed, E(linked(BLENDS(b.String()), i.String())) - E(VLSTDC(i.String())));
    }

    if (OneOf(walk.value(VALIDPHASES), "Vapor-Liquid\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\"")) {
        // The mass vapour fraction from the molar one.
        const TWValue& inlet = walk.value(IN_F.ComponentList());
        const KZ_SetValue shared = Intersection(components, inlet);
        const Ex inletWeight = Sum(shared, [&](const char* j) { return E(MWC(j)) * E(IN_F.Z(j)); });
        const Ex inletFractions = Sum(inlet, [&](const char* j) { return E(IN_F.Z(j)); });
        walk.Equation(160, kFeed, Ex(VFMR) * inletWeight - Ex(VFR) * MWV * inletFractions);
    }

    if (InletConnected(walk)) {
        OutletSlip(walk, 161, 162, kFeed);
    } else {
        walk.Equation(163, kFeed, -1.0 + Ex(OUT_P.SLIP));
    }
}
