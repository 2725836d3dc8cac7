// The stream's equations: one definition, walked by SetUpEquations to count
// and by JacPattern to emit. Blocks in walk order, each with its groups
// (offsets from the stream's group base):
//   1. links of the phase sub-model VALIDPHASES picks, inlet unconnected  127-195
//   2. pass-through: outlet equal to inlet, tear copies or cut           196
//   3. the stream equal to its outlet, molecular weights, mass density   197-204
//   4. the feed as given (inlet unconnected or cut: equations_feed.cpp)  205
//      or else the flows of a connected inlet                            206
//   5. the distribution grid                                             207
//   6. the catalyst-only stream, or the polymer attributes               208
//   7. the polymer moments handed on                                     209
// Every statement has its own name "KZ_Eqn<n>"; a statement inside loops
// emits all its instances under that name.
#include "frame/expression.h"
#include "frame/procedure_call.h"
#include "stream/equation_helpers.h"
#include "stream/orvalen.h"
#include "types/missing.h"

using frame::E;
using frame::Each;
using frame::Ex;
using frame::ProcedureCall;
using frame::Var;
using stream::FixedOrConnected;
using stream::Intersection;

namespace {

// A variable of a phase sub-model element by name, or the element of one of
// its component arrays; null when there is none.
const KZ_VarParam* ElementOperand(const KZ_ModelType& element, const char* name, const char* component = nullptr) {
    KZ_Containable* member = element.FindProperty(name);
    if (!component) return dynamic_cast<const KZ_VarParam*>(member);
    auto* array = dynamic_cast<KZ_BASE_S*>(member);
    auto* found = array ? dynamic_cast<const KZ_VarParam*>(array->Find(component)) : nullptr;
    if (array && !found) types::NoteMissedLookup(*array, component);
    return found;
}

// One link of a phase sub-model element to the stream: element member -
// scalar partner, or, per component of the element that is in the partner
// set, element member(i) - partner array(i).
using Composition = KZ_ARRAY_S<KZ_MOLEFRACTION>;
struct PhaseLink {
    const char* member;
    const KZ_VarParam* partner = nullptr;
    Composition* partnerArray = nullptr;
    const TWValue* partnerSet = nullptr;
};
PhaseLink Scalar(const char* member, const KZ_VarParam& partner) { return {member, &partner}; }
PhaseLink PerComponent(const char* member, Composition& partner, const TWValue& set) {
    return {member, nullptr, &partner, &set};
}

}  // namespace

void KZ_ORVALEN::Equations(frame::EquationWalk& walk) {
    PhaseModelLinks(walk);
    PassThrough(walk);
    OutletState(walk);
    if (!InletConnected(walk) || walk.is(PASSTHROUGH, "Cut")) {
        FeedEquations(walk);
    } else {
        ConnectedInletEquations(walk);
    }
    GridEquations(walk);
    if (walk.is(POLYMER_IN_STREAM, "No")) {
        CatalystOnlyEquations(walk);
    } else {
        PolymerAttributes(walk);
    }
    PolymerMoments(walk);
}

bool KZ_ORVALEN::InletConnected(frame::EquationWalk& walk) { return walk.value(IN_F.CONNECTED()).Logical(); }

// ---- 1. links to the phase sub-model (KZ_Eqn1-69, offset 126 + n) ----------------------

void KZ_ORVALEN::PhaseModelLinks(frame::EquationWalk& walk) {
    const TWValue& components = walk.value(ComponentList());
    const TWValue& inlet = walk.value(IN_F.ComponentList());
    const TWValue& liquid = walk.value(LCOMPS);
    const TWValue& vapour = walk.value(VCOMPS);
    const TWValue& liquid1 = walk.value(L1COMPS);
    const TWValue& liquid2 = walk.value(L2COMPS);
    // One list per array, in the order of KZ_PHASE_MODELS; statements are
    // numbered on through the lists.
    const std::vector<PhaseLink> links[] = {
        {Scalar("T", T), Scalar("P", P), PerComponent("Y", ZN, components), Scalar("H", H), Scalar("RHO", RHO)},
        {Scalar("T", T), Scalar("P", P), PerComponent("X", ZN, components), Scalar("H", H), Scalar("RHO", RHO)},
        {Scalar("T", T), Scalar("P", P), PerComponent("Z", IN_F.Z, inlet), PerComponent("X1", X1, liquid1),
         PerComponent("X2", X2, liquid2), Scalar("LF1", LF1), Scalar("LF2", LF2), Scalar("H", IN_F.H),
         Scalar("RHOL1", RHOL1), Scalar("RHOL2", RHOL2), Scalar("MWL1", MWL1), Scalar("MWL2", MWL2)},
        {Scalar("T", T), Scalar("P", P), PerComponent("Z", ZN, components), PerComponent("X", X, liquid),
         PerComponent("Y", Y, vapour), Scalar("VF", VF), Scalar("VFR", VFR), Scalar("LF", LF), Scalar("H", H),
         Scalar("RHOV", RHOV), Scalar("RHOL", RHOL), Scalar("MWV", MWV), Scalar("MWL", MWL)},
        {Scalar("T", T), Scalar("P", P), PerComponent("Z", IN_F.Z, inlet), PerComponent("X1", X1, liquid1),
         PerComponent("X2", X2, liquid2), PerComponent("Y", Y, vapour), Scalar("VF", VF), Scalar("VFR", VFR),
         Scalar("LF1", LF1), Scalar("LF2", LF2), Scalar("H", IN_F.H), Scalar("RHOV", RHOV), Scalar("RHOL1", RHOL1),
         Scalar("RHOL2", RHOL2), Scalar("MWV", MWV), Scalar("MWL1", MWL1), Scalar("MWL2", MWL2)},
        {Scalar("T", T), Scalar("P", P), PerComponent("Z", ZN, components), PerComponent("X1", X1, liquid1),
         PerComponent("X2", X2, liquid2), PerComponent("Y", Y, vapour), Scalar("VF", VF), Scalar("VFR", VFR),
         Scalar("LF1", LF1), Scalar("LF2", LF2), Scalar("H", H), Scalar("RHOV", RHOV), Scalar("RHOL1", RHOL1),
         Scalar("RHOL2", RHOL2), Scalar("MWV", MWV), Scalar("MWL1", MWL1), Scalar("MWL2", MWL2)},
    };
    // Each link tests its condition anew: the element is in use when
    // VALIDPHASES names its phases and nothing is connected to the inlet.
    int n = 1, block = 0;
    auto linkBlock = [&](KZ_BASE_I& array, const char* phases) {
        for (const PhaseLink& link : links[block]) {
            const int in = walk.is(VALIDPHASES, phases) && !InletConnected(walk) ? 1 : 0;
            const KZ_IntSetValue range(1, in);
            for (KZ_IntegerSetIter k(range); k.Next();) {
                auto* element = dynamic_cast<KZ_ModelType*>(array.Find(k.fv()));
                if (!element) {
                    types::NoteMissedLookup(array, k.fv());
                    walk.Skipped(n);
                    continue;
                }
                if (!link.partnerArray) {
                    walk.Equation(n, 126 + n, E(ElementOperand(*element, link.member)) - E(link.partner));
                    continue;
                }
                const KZ_SetValue domain = Intersection(walk.value(element->ComponentList()), *link.partnerSet);
                for (KZ_StringSetIter i(domain); i.Next();)
                    walk.Equation(n, 126 + n,
                                  E(ElementOperand(*element, link.member, i.String())) -
                                      E((*link.partnerArray)(i.String())));
            }
            ++n;
        }
        ++block;
    };
#define KZ_PHASE_LINKS(ARRAY, TYPE, PHASES) linkBlock(ARRAY, PHASES);
    KZ_PHASE_MODELS(KZ_PHASE_LINKS)
#undef KZ_PHASE_LINKS
}

// ---- 2. pass-through modes (KZ_Eqn70-93, offset 196) -------------------------------------

void KZ_ORVALEN::PassThrough(frame::EquationWalk& walk) {
    const TWValue& inlet = walk.value(IN_F.ComponentList());
    const TWValue& outlet = walk.value(OUT_P.ComponentList());
    if (walk.is(PASSTHROUGH, "Normal")) {
        // The outlet equals the inlet, variable by variable.
        walk.Equation(70, 196, Ex(OUT_P.AV) - IN_F.AV);
        walk.Equation(71, 196, Ex(OUT_P.F) - IN_F.F);
        walk.Equation(72, 196, Ex(OUT_P.T) - IN_F.T);
        walk.Equation(73, 196, Ex(OUT_P.P) - IN_F.P);
        const KZ_SetValue shared = Intersection(outlet, inlet);
        for (KZ_StringSetIter i(shared); i.Next();) walk.Equation(74, 196, E(OUT_P.Z(i.String())) - E(IN_F.Z(i.String())));
        walk.Equation(75, 196, Ex(OUT_P.H) - IN_F.H);
        walk.Equation(76, 196, Ex(OUT_P.V) - IN_F.V);
        return;
    }
    if (walk.is(PASSTHROUGH, "Tear_ForwardP") || walk.is(PASSTHROUGH, "Tear_ReverseP")) {
        // The same ties as copy routines, input first; the pressure is
        // copied backwards, outlet to inlet, in the reverse mode.
        ProcedureCall<KZProc_PCOPY1>(walk, 77, 196, 368660720, {Var(&IN_F.AV), Var(&OUT_P.AV)});
        ProcedureCall<KZProc_PCOPY1>(walk, 78, 196, 368667664, {Var(&IN_F.F), Var(&OUT_P.F)});
        ProcedureCall<KZProc_PCOPY1>(walk, 79, 196, 368663184, {Var(&IN_F.T), Var(&OUT_P.T)});
        ProcedureCall<KZProc_PCOPYZ>(walk, 80, 196, 368666656, {Each(inlet, IN_F.Z), Each(outlet, OUT_P.Z)});
        ProcedureCall<KZProc_PCOPY1>(walk, 81, 196, 368665424, {Var(&IN_F.H), Var(&OUT_P.H)});
        ProcedureCall<KZProc_PCOPY1>(walk, 82, 196, 368662960, {Var(&IN_F.V), Var(&OUT_P.V)});
        if (walk.is(PASSTHROUGH, "Tear_ForwardP")) {
            ProcedureCall<KZProc_PCOPY1>(walk, 83, 196, 368661056, {Var(&IN_F.P), Var(&OUT_P.P)});
        } else {
            ProcedureCall<KZProc_PCOPY1>(walk, 84, 196, 368667216, {Var(&OUT_P.P), Var(&IN_F.P)});
        }
        return;
    }
    // Cut (and any other value): each difference variable holds inlet -
    // outlet, and the outlet's AV is 1.
    walk.Equation(85, 196, Ex(AV_DIFF) + (Ex(OUT_P.AV) - IN_F.AV));
    walk.Equation(86, 196, -1.0 + Ex(OUT_P.AV));
    walk.Equation(87, 196, Ex(F_DIFF) + (Ex(OUT_P.F) - IN_F.F));
    walk.Equation(88, 196, Ex(T_DIFF) + (Ex(OUT_P.T) - IN_F.T));
    walk.Equation(89, 196, Ex(P_DIFF) + (Ex(OUT_P.P) - IN_F.P));
    KZ_SetValue shared = Intersection(walk.value(ComponentList()), outlet);
    shared *= inlet;
    for (KZ_StringSetIter it(shared); it.Next();) {
        const char* i = it.String();
        walk.Equation(90, 196, E(Z_DIFF(i)) + (E(OUT_P.Z(i)) - E(IN_F.Z(i))));
    }
    walk.Equation(91, 196, Ex(H_DIFF) + (Ex(OUT_P.H) - IN_F.H));
    walk.Equation(92, 196, Ex(V_DIFF) + (Ex(OUT_P.V) - IN_F.V));
    walk.Equation(93, 196, Ex(SLIP_DIFF) + (Ex(OUT_P.SLIP) - IN_F.SLIP));
}

// ---- 3. outlet state and molecular weights (KZ_Eqn94-101, offsets 197-204) -------------

void KZ_ORVALEN::OutletState(frame::EquationWalk& walk) {
    const TWValue& components = walk.value(ComponentList());
    walk.Equation(94, 197, Ex(F) - OUT_P.F);
    walk.Equation(95, 198, Ex(T) - OUT_P.T);
    walk.Equation(96, 199, Ex(P) - OUT_P.P);
    const KZ_SetValue shared = Intersection(components, walk.value(OUT_P.ComponentList()));
    for (KZ_StringSetIter i(shared); i.Next();) walk.Equation(97, 200, E(ZN(i.String())) - E(OUT_P.Z(i.String())));
    walk.Equation(98, 201, Ex(H) - OUT_P.H);
    ProcedureCall<KZProc_PMOLWEIGHTS>(walk, 99, 202, 368661840, {Each(components, MWC)});
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, 100, 203, 368664416, {Each(components, ZN), Var(&MW)});
    walk.Equation(101, 204, Ex(RHOM) - Ex(RHO) * MW);
}

// ---- 4b. a connected inlet (KZ_Eqn164-175, offset 206) -----------------------------------

void KZ_ORVALEN::ConnectedInletEquations(frame::EquationWalk& walk) {
    const TWValue& components = walk.value(ComponentList());
    for (KZ_StringSetIter it(components); it.Next();)
        walk.Equation(164, 206, E(FCN(it.String())) - Ex(F) * E(ZN(it.String())));
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.String();
        const Ex mixtureWeight = frame::Sum(components, [&](const char* j) { return E(ZN(j)) * E(MWC(j)); });
        walk.Equation(165, 206, E(ZMN(i)) * mixtureWeight - E(ZN(i)) * E(MWC(i)));
    }
    for (KZ_StringSetIter it(components); it.Next();)
        walk.Equation(166, 206, E(FMCN(it.String())) - E(FCN(it.String())) * E(MWC(it.String())));
    walk.Equation(167, 206, Ex(FM) - frame::Sum(components, [&](const char* i) { return E(FMCN(i)); }));
    walk.Equation(168, 206, Ex(F) - Ex(FV) * RHO);
    walk.Equation(169, 206, 1.0 - Ex(IN_F.V) * RHO);
    if (FixedOrConnected(FR)) {
        walk.Equation(170, 206, Ex(F) - Ex(FR) * IN_F.AV);
    } else {
        walk.Equation(171, 206, Ex(F) - FR);
    }
    if (FixedOrConnected(FMR)) {
        walk.Equation(172, 206, Ex(FM) - Ex(FMR) * IN_F.AV);
    } else {
        walk.Equation(173, 206, Ex(FM) - FMR);
    }
    OutletSlip(walk, 174, 175, 206);
}

// The outlet's SLIP follows a matched inlet SLIP, else it is 1.
void KZ_ORVALEN::OutletSlip(frame::EquationWalk& walk, int matched, int unmatched, int offset) {
    if (IN_F.SLIP.ISMATCHED().Logical()) {
        walk.Equation(matched, offset, Ex(OUT_P.SLIP) - IN_F.SLIP);
    } else {
        walk.Equation(unmatched, offset, -1.0 + Ex(OUT_P.SLIP));
    }
}

// ---- 5. the distribution grid (KZ_Eqn176-178, offset 207) --------------------------------

// Per grid point k: N(k) = k on a chain-length grid; otherwise k over the
// scaled grid value equals the inlet's segment flows (by site when the
// stream has sites).
void KZ_ORVALEN::GridEquations(frame::EquationWalk& walk) {
    const TWValue& segments = walk.value(SEGMENTS);
    const TWValue& sites = walk.value(SITES);
    for (KZ_IntegerSetIter k(walk.value(RSET)); k.Next();) {
        const Ex n = E(N(k.fv()));
        if (KZ_DISTTYPES* type = DISTTYPE.ptr(); type && walk.is(*type, "CLD")) {
            walk.Equation(176, 207, n - k);
        } else if (sites == KZ_SetValue(TWValue::kTypeSet)) {
            const Ex flows = frame::Sum(segments, [&](const char* s) { return E(IN_F.POLSEG(s, "SFLOW")); });
            walk.Equation(177, 207, flows - Ex(k) / (1e-05 + n * E(POLSCALES("SFLOW"))));
        } else {
            const Ex flows = frame::SumPairs(segments, sites,
                                             [&](const char* s, int j) { return E(IN_F.POLSITESEG(s, j, "SSFLOW")); });
            walk.Equation(178, 207, flows - Ex(k) / (1e-05 + n * E(POLSCALES("SSFLOW"))));
        }
    }
}

// ---- 6. the catalyst-only stream (KZ_Eqn179-198, offset 208) -----------------------------

namespace {

// A catalyst attribute tied to a specified quantity of the stream.
struct CatalystSpec {
    const char* attribute;
    const KZ_VarParam* scalar;        // a scalar attribute's quantity
    const KZ_BASE_I* perSite;         // or a site attribute's quantity, by site
};

const KZ_VarParam* SiteElement(const KZ_BASE_I& array, int site) {
    auto* found = dynamic_cast<const KZ_VarParam*>(array.Find(site));
    if (!found) types::NoteMissedLookup(array, site);
    return found;
}

}  // namespace

void KZ_ORVALEN::CatalystOnlyEquations(frame::EquationWalk& walk) {
    const TWValue& sites = walk.value(SITES);
    if (!walk.is(CATALYST_IN_STREAM, "Yes") || !(sites != KZ_SetValue(TWValue::kTypeSet))) return;
    const TWValue& catAtts = walk.value(CATATTS);
    const TWValue& catSiteAtts = walk.value(CATSITEATTS);

    // The outlet carries the inlet's catalyst attributes.
    const KZ_SetValue shared = stream::Intersection(walk.value(OUT_P.CATATTS), walk.value(IN_F.CATATTS));
    for (KZ_StringSetIter a(shared); a.Next();)
        walk.Equation(179, 208, E(OUT_P.CATSCALAR(a.String())) - E(IN_F.CATSCALAR(a.String())));
    const KZ_SetValue sharedSites = stream::Intersection(walk.value(OUT_P.SITES), walk.value(IN_F.SITES));
    for (KZ_IntegerSetIter j(sharedSites); j.Next();) {
        const KZ_SetValue sharedAtts =
            stream::Intersection(walk.value(OUT_P.CATSITEATTS), walk.value(IN_F.CATSITEATTS));
        for (KZ_StringSetIter a(sharedAtts); a.Next();)
            walk.Equation(180, 208, E(OUT_P.CATSITE(j.fv(), a.String())) - E(IN_F.CATSITE(j.fv(), a.String())));
    }

    // The site quantities per unit mass of catalyst, scaled as the port carries them.
    const CatalystSpec fractions[] = {{"CPSFLOW", &CPSFRAC, nullptr},
                                      {"CDSFLOW", &CDSFRAC, nullptr},
                                      {"CVSFLOW", nullptr, &CVSFRAC},
                                      {"CISFLOW", nullptr, &CISFRAC}};
    auto siteFractions = [&](int first) {
        int n = first;
        for (const CatalystSpec& c : fractions) {
            auto relation = [&](const KZ_VarParam* attribute, const KZ_VarParam* fraction) {
                walk.Equation(n, 208, E(attribute) - E(fraction) * MAX_SITES / E(POLSCALES(c.attribute)));
            };
            if (c.scalar && SetContains(c.attribute, catAtts))
                relation(IN_F.CATSCALAR(c.attribute), c.scalar);
            if (c.perSite && SetContains(c.attribute, catSiteAtts))
                for (KZ_IntegerSetIter j(sites); j.Next();)
                    relation(IN_F.CATSITE(j.fv(), c.attribute), SiteElement(*c.perSite, j.fv()));
            ++n;
        }
    };

    if (InletConnected(walk)) {
        // Inlet attributes that no connected stream supplies are zero.
        for (KZ_StringSetIter a(catAtts); a.Next();) {
            const KZ_POLATTRIBUTES* v = IN_F.CATSCALAR(a.String());
            if (!v || !v->ISMATCHED().Logical()) walk.Equation(181, 208, frame::Neg(E(v)));
        }
        for (KZ_IntegerSetIter j(sites); j.Next();)
            for (KZ_StringSetIter a(catSiteAtts); a.Next();) {
                const KZ_POLATTRIBUTES* v = IN_F.CATSITE(j.fv(), a.String());
                if (!v || !v->ISMATCHED().Logical()) walk.Equation(182, 208, frame::Neg(E(v)));
            }
    } else {
        siteFractions(183);
        const CatalystSpec initiators[] = {
            {"P0FLOW", nullptr, &P0FLOW}, {"PT0FLOW", nullptr, &PT0FLOW}, {"CIONFLOW", nullptr, &CIONFLOW}};
        int n = 187;
        for (const CatalystSpec& c : initiators) {
            if (SetContains(c.attribute, catSiteAtts))
                for (KZ_IntegerSetIter j(sites); j.Next();)
                    walk.Equation(n, 208, E(IN_F.CATSITE(j.fv(), c.attribute)) - 1e9 * E(SiteElement(*c.perSite, j.fv())));
            ++n;
        }
    }
    if (!walk.is(DERIVEDATTRIBUTES, "YES")) return;
    if (InletConnected(walk)) siteFractions(190);

    // The catalyst mass flow, and the site flows from the inlet's attributes.
    for (KZ_StringSetIter m(walk.value(CATALYST)); m.Next();)
        walk.Equation(194, 208, Ex(RATE_CAT) - E(IN_F.Z(m.String())) * IN_F.F * E(MWC(m.String())));
    const CatalystSpec flows[] = {{"CPSFLOW", &CPSFLOW, nullptr},
                                  {"CDSFLOW", &CDSFLOW, nullptr},
                                  {"CVSFLOW", nullptr, &CVSFLOW},
                                  {"CISFLOW", nullptr, &CISFLOW}};
    int n = 195;
    for (const CatalystSpec& c : flows) {
        auto relation = [&](const KZ_VarParam* flow, const KZ_VarParam* attribute) {
            walk.Equation(n, 208, E(flow) / E(POLSCALES(c.attribute)) / (Ex(RATE_CAT) + EPS) - E(attribute));
        };
        if (c.scalar && SetContains(c.attribute, catAtts)) relation(c.scalar, IN_F.CATSCALAR(c.attribute));
        if (c.perSite && SetContains(c.attribute, catSiteAtts))
            for (KZ_IntegerSetIter j(sites); j.Next();)
                relation(SiteElement(*c.perSite, j.fv()), IN_F.CATSITE(j.fv(), c.attribute));
        ++n;
    }
}
