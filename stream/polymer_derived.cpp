// The derived polymer attributes (DERIVEDATTRIBUTES "YES", group offset
// 208): first, for a connected inlet, the averages and fractions read from
// the inlet's attributes, without sites or site by site; then, for every
// inlet, the polymer mass flow and the stream's attribute flows tied to the
// inlet's, with the molecular weights and dispersities they give.
#include "frame/expression.h"
#include "stream/equation_helpers.h"
#include "stream/orvalen.h"
#include "stream/polymer_terms.h"

using frame::E;
using frame::Ex;
using stream::PolymerTerms;

// ---- a connected inlet without sites ---------------------------------------------------

void KZ_ORVALEN::InletAverages(frame::EquationWalk& walk, const PolymerTerms& t) {
    // Each equation below is written as a residual, left side minus right side, under a fixed
    // number that the loops repeat for each segment. The tests on ATTS and SEGATTS drop an
    // equation when the attribute it is built on is not in the set.
    const TWValue& segments = walk.value(SEGMENTS);
    const Ex flow = t.SegSum("SFLOW");
    // Segment flow and total are the same attribute, so its scale cancels in the ratio and no
    // Scale factor is needed. Flows of 30 and 70 give fractions of 0.3 and 0.7.
    for (KZ_StringSetIter i(segments); i.Next();) t.Attribute(264, E(SFRAC(i.fv())) - (t.Seg(i.fv(), "SFLOW") / flow));
    t.Attribute(265, AverageSegmentWeight(walk));
    // DPN, DPW and DPZ are built on successive pairs of moments: SFLOW with ZMOM, SMOM with SFLOW,
    // TMOM with SMOM. The two names must follow the same order as the two values, since the
    // attributes in a pair can carry different scales.
    t.Attribute(266, t.Average(DPN, flow, t.Scalar("ZMOM"), "SFLOW", "ZMOM"));
    if (t.Has(ATTS, "SMOM")) t.Attribute(267, t.Average(DPW, t.Scalar("SMOM"), flow, "SMOM", "SFLOW"));
    if (t.Has(ATTS, "TMOM")) t.Attribute(268, t.Average(DPZ, t.Scalar("TMOM"), t.Scalar("SMOM"), "TMOM", "SMOM"));
    if (t.Has(ATTS, "LCB")) t.Attribute(269, t.Frequency(FLCB, t.Scalar("LCB"), flow, "LCB", "SFLOW"));
    if (t.Has(ATTS, "SCB")) t.Attribute(270, t.Frequency(FSCB, t.Scalar("SCB"), flow, "SCB", "SFLOW"));
    // Both sums are formed ahead of the test because the LSMOM equation after the block uses live
    // as well.
    const Ex live = t.SegSum("LSFLOW");
    const Ex ends = t.SegSum("LEFLOW");
    if (t.HasBoth(SEGATTS, "LSFLOW", "LEFLOW")) {
        t.Attribute(271, t.Average(LDPN, live, ends, "LSFLOW", "LEFLOW"));
        // LPFRAC relates two different attributes, whose scales need not cancel, so it goes
        // through ScaledShare with both names. The segment fractions that follow compare an
        // attribute with its own sum and use the plain Share.
        t.Attribute(272, t.ScaledShare(LPFRAC, ends, t.Scalar("ZMOM"), "LEFLOW", "ZMOM"));
        for (KZ_StringSetIter i(segments); i.Next();)
            t.Attribute(273, t.Share(E(LSFRAC(i.fv())), t.Seg(i.fv(), "LSFLOW"), live));
        for (KZ_StringSetIter i(segments); i.Next();)
            t.Attribute(274, t.Share(E(LEFRAC(i.fv())), t.Seg(i.fv(), "LEFLOW"), ends));
    }
    if (t.Has(ATTS, "LSMOM")) t.Attribute(275, t.Average(LDPW, t.Scalar("LSMOM"), live, "LSMOM", "LSFLOW"));
    if (t.Has(ATTS, "FRAGFLOW")) t.Attribute(276, InitiatorFragments(t));
    // SFLOW and ZMOM must each be multiplied by their own scale before they can be subtracted;
    // dividing by the HTHFLOW scale then returns to that attribute's units. With SFLOW 5 at scale
    // 100, ZMOM 2 at scale 10, HTHFRAC 0.5 and an HTHFLOW scale of 10, the result is 0.5 * (500 -
    // 20) / 10 = 24. Solving for the flow also avoids dividing by a difference that may be zero.
    if (t.Has(ATTS, "HTHFLOW"))
        t.Attribute(277, t.Scalar("HTHFLOW") -
                             ((E(&HTHFRAC) * ((flow * t.Scale("SFLOW")) - (t.Scalar("ZMOM") * t.Scale("ZMOM")))) /
                              t.Scale("HTHFLOW")));
    // The fraction member is a reference, so each row works on the block's own array and not on a
    // copy. The attribute name serves for the presence test, the inlet value and the scale alike.
    const struct {
        int equation;
        const char* attribute;
        KZ_ARRAY_S<KZ_MOLEFRACTION>& fraction;
    } isomers[] = {{278, "CIS-FLOW", CIS_FRAC}, {279, "TRANSFLO", TRANSFRA}};
    // The fraction is taken of the same segment's flow. With a segment flow of 200 after scaling
    // and a fraction of 0.3, the isomer flow is 60 before it is divided by its own scale.
    for (const auto& iso : isomers)
        if (t.Has(SEGATTS, iso.attribute))
            for (KZ_StringSetIter i(segments); i.Next();)
                t.Attribute(iso.equation, t.Seg(i.fv(), iso.attribute) -
                                              (((E(iso.fraction(i.fv())) * t.Seg(i.fv(), "SFLOW")) * t.Scale("SFLOW")) /
                                               t.Scale(iso.attribute)));
    // Unlike the isomer fractions above, TDBFRAC multiplies the total flow of all segments, so its
    // basis is the whole polymer and not segment i.
    if (t.Has(SEGATTS, "TDBFLOW"))
        for (KZ_StringSetIter i(segments); i.Next();)
            t.Attribute(280, t.Seg(i.fv(), "TDBFLOW") -
                                 (((E(TDBFRAC(i.fv())) * flow) * t.Scale("SFLOW")) / t.Scale("TDBFLOW")));
    // The isomer fractions close to 1, written -1.0 + X.
    if (t.Has(SEGATTS, "TRANSFLO") && t.Has(SEGATTS, "CIS-FLOW") && t.Has(SEGATTS, "XFLOW"))
        for (KZ_StringSetIter i(segments); i.Next();) {
            // The vinyl fraction is what remains of 1 after the cis, trans and cross-link parts.
            // This is why all three attributes must be present before the equation is written.
            const char* g = i.fv();
            // XDENSITY is divided by the segment flow and then by its scale, which amounts to
            // dividing by the unscaled flow. Eps() is added to the scaled flow, before the scale
            // is applied. If that term comes to 0.05, with 0.4 cis and 0.35 trans, the vinyl
            // fraction is 0.2.
            t.Attribute(281, Ex(-1.0) + (E(VINYLFRA(g)) +
                                         ((E(CIS_FRAC(g)) + E(TRANSFRA(g))) +
                                          ((E(XDENSITY(g)) / (t.Eps() + t.Seg(g, "SFLOW"))) / t.Scale("SFLOW")))));
        }
    // This needs XFLOW alone, so it has its own test and is still written when the cis or trans
    // attribute is absent.
    if (t.Has(SEGATTS, "XFLOW"))
        for (KZ_StringSetIter i(segments); i.Next();) t.Attribute(282, CrossLinks(t, i.fv()));
}

// ---- a connected inlet with sites --------------------------------------------------------

// One pass of the site loop, for site j.
void KZ_ORVALEN::InletSiteAverages(frame::EquationWalk& walk, const PolymerTerms& t, int j) {
    // Everything here belongs to site j: flow is the sum over the segments at that site. The sums
    // over all the sites are formed in InletLiveSums, DerivedBySite and DerivedSiteFamilies.
    const TWValue& segments = walk.value(SEGMENTS);
    const Ex flow = t.SiteSegSum(j, "SSFLOW");
    t.Attribute(283, t.Average(E(SDPN(j)), flow, t.Site(j, "SZMOM"), "SSFLOW", "SZMOM"));
    // PairSum runs over every segment and site pair, so this is the site's share of the whole
    // polymer. Sites carrying 60 and 40 get 0.6 and 0.4, apart from the small effect of Eps().
    t.Attribute(284, E(SPFRAC(j)) - (flow / (t.Eps() + t.PairSum("SSFLOW"))));
    // These fractions are relative to site j's own flow, so they add up to 1 within a site and not
    // across sites.
    for (KZ_StringSetIter i(segments); i.Next();)
        t.Attribute(285, t.Share(E(SSFRAC(i.fv(), j)), t.SiteSeg(i.fv(), j, "SSFLOW"), flow));
    if (t.Has(SITEATTS, "SSMOM")) t.Attribute(286, t.Average(E(SDPW(j)), t.Site(j, "SSMOM"), flow, "SSMOM", "SSFLOW"));
    if (t.Has(SITEATTS, "STMOM"))
        t.Attribute(287, t.Average(E(SDPZ(j)), t.Site(j, "STMOM"), t.Site(j, "SSMOM"), "STMOM", "SSMOM"));
    if (t.Has(SITEATTS, "SLCB")) t.Attribute(288, t.Frequency(E(SFLCB(j)), t.Site(j, "SLCB"), flow, "SLCB", "SSFLOW"));
    if (t.Has(SITEATTS, "SSCB")) t.Attribute(289, t.Frequency(E(SFSCB(j)), t.Site(j, "SSCB"), flow, "SSCB", "SSFLOW"));
    if (t.Has(SITEATTS, "SATFLOW"))
        t.Attribute(290, t.ScaledShare(E(SATFRAC(j)), t.Site(j, "SATFLOW"), flow, "SATFLOW", "SSFLOW"));
    // live is also needed by the LSSMOM equation below, which has its own test, so the sums stay
    // outside the block.
    const Ex live = t.SiteSegSum(j, "LSSFLOW");
    const Ex ends = t.SiteSegSum(j, "LSEFLOW");
    if (t.HasBoth(SITESEGATTS, "LSSFLOW", "LSEFLOW")) {
        t.Attribute(291, t.Average(E(LSDPN(j)), live, ends, "LSSFLOW", "LSEFLOW"));
        t.Attribute(292, t.ScaledShare(E(LSPFRAC(j)), ends, t.Site(j, "SZMOM"), "LSEFLOW", "SZMOM"));
        // These two loops run over SEGMENTS intersected with itself.
        const KZ_SetValue both = stream::Intersection(segments, segments);
        for (KZ_StringSetIter i(both); i.Next();)
            t.Attribute(293, t.Share(E(LSSFRAC(i.fv(), j)), t.SiteSeg(i.fv(), j, "LSSFLOW"), live));
        // A set intersected with itself keeps the same members, so both loops visit each segment.
        // Holding the result in a named local keeps it alive for the whole loop.
        const KZ_SetValue again = stream::Intersection(segments, segments);
        for (KZ_StringSetIter i(again); i.Next();)
            t.Attribute(294, t.Share(E(LSEFRAC(i.fv(), j)), t.SiteSeg(i.fv(), j, "LSEFLOW"), ends));
    }
    if (t.Has(SITEATTS, "LSSMOM"))
        t.Attribute(295, t.Average(E(LSDPW(j)), t.Site(j, "LSSMOM"), live, "LSSMOM", "LSSFLOW"));
    // Rows are filled by position, and neighbouring members such as dpn and dpw share a type, so
    // swapping two of them would still compile. Each family takes five consecutive numbers from
    // first: 296 to 300 and 301 to 305.
    const struct {
        int first;
        const char *segment, *end, *moment;
        KZ_ARRAY_I<KZ_POSITIVE>&dpn, &dpw;
        KZ_ARRAY_I<KZ_MOLEFRACTION>& polymerFrac;
        KZ_ARRAY_SI<KZ_MOLEFRACTION>&segFrac, &endFrac;
    } families[] = {{296, "ASSFLOW", "ASEFLOW", "ASSMOM", ASDPN, ASDPW, ASPFRAC, ASSFRAC, ASEFRAC},
                    {301, "DSSFLOW", "DSEFLOW", "DSSMOM", DSDPN, DSDPW, DSPFRAC, DSSFRAC, DSEFRAC}};
    for (const auto& f : families) {
        // Both sums are taken before the test because the moment equation at the end of the loop
        // divides by segs under a test of its own.
        const Ex segs = t.SiteSegSum(j, f.segment);
        const Ex endSegs = t.SiteSegSum(j, f.end);
        if (t.HasBoth(SITESEGATTS, f.segment, f.end)) {
            // Solved for dpn, this gives about 1000 times segs over endSegs: sums of 2 and 4 give
            // 500. The literals here and in the next equation lie one rounding step away from 1
            // and 1e-06, so replacing them with the round values would change the last digits.
            t.Attribute(f.first, (Ex(0.001) * E(f.dpn(j))) - ((Ex(0.9999999999999999) * segs) / (t.Eps() + endSegs)));
            t.Attribute(f.first + 1, E(f.polymerFrac(j)) -
                                         ((Ex(1.0000000000000002e-06) * endSegs) / (t.Eps() + t.Site(j, "SZMOM"))));
            for (KZ_StringSetIter i(segments); i.Next();)
                t.Attribute(f.first + 2, t.Share(E(f.segFrac(i.fv(), j)), t.SiteSeg(i.fv(), j, f.segment), segs));
            for (KZ_StringSetIter i(segments); i.Next();)
                t.Attribute(f.first + 3, t.Share(E(f.endFrac(i.fv(), j)), t.SiteSeg(i.fv(), j, f.end), endSegs));
        }
        // The same 0.001 factor applies to dpw: a moment of 6 over a segment sum of 2 gives 3000.
        // The number is fixed at first + 4 even when the four equations before it are skipped.
        if (t.Has(SITEATTS, f.moment))
            t.Attribute(f.first + 4, (Ex(0.001) * E(f.dpw(j))) - (t.Site(j, f.moment) / (t.Eps() + segs)));
    }
    // The site's segment weight is the average of MWSEGS weighted by the site's own fractions from
    // equation 285. Weights of 28 and 42 with fractions 0.75 and 0.25 give 31.5. No attribute test
    // applies, so it is written for each site.
    t.Attribute(306,
                E(SMWSEG(j)) - frame::Sum(segments, [&](const char* k) { return E(MWSEGS(k)) * E(SSFRAC(k, j)); }));
}

// After the site loop: the composite live quantities summed over the sites.
void KZ_ORVALEN::InletLiveSums(frame::EquationWalk& walk, const PolymerTerms& t) {
    // Every equation here rests on both attributes, so nothing is written unless both are present.
    if (!t.HasBoth(SITESEGATTS, "LSSFLOW", "LSEFLOW")) return;
    const TWValue& segments = walk.value(SEGMENTS);
    const TWValue& sites = walk.value(SITES);
    const Ex live = t.PairSum("LSSFLOW");
    const Ex ends = t.PairSum("LSEFLOW");
    for (KZ_StringSetIter s(segments); s.Next();) {
        const char* i = s.fv();
        // Equations 307 and 308 add up the block's own site variables, not the inlet's attributes.
        // Those variables are tied to the inlet in DerivedSiteFamilies.
        t.Attribute(307, E(LEFLOW(i)) - frame::SumInts(sites, [&](const KZ_IntegerSetIter& mIt) {
                             const int m = mIt.fv();
                             return E(LSEFLOW(i, m));
                         }));
        t.Attribute(308, E(LSFLOW(i)) - frame::SumInts(sites, [&](const KZ_IntegerSetIter& mIt) {
                             const int m = mIt.fv();
                             return E(LSSFLOW(i, m));
                         }));
        // The numerator is one segment summed over the sites, and the divisor covers all pairs.
        // LSFRAC, LEFRAC, LDPN and LPFRAC are the same variables that InletAverages determines in
        // 271 to 274 when there are no sites.
        t.Attribute(309, t.Share(E(LSFRAC(i)), t.SegSiteSum(i, "LSSFLOW"), live));
        t.Attribute(310, t.Share(E(LEFRAC(i)), t.SegSiteSum(i, "LSEFLOW"), ends));
    }
    // These totals add the per-segment sums of 307 and 308, so they cover every segment and site
    // pair once. End flows go to LZMOM and segment flows to LFMOM.
    t.Attribute(311, E(&LZMOM) - frame::Sum(segments, [&](const char* k) { return E(LEFLOW(k)); }));
    t.Attribute(312, E(&LFMOM) - frame::Sum(segments, [&](const char* k) { return E(LSFLOW(k)); }));
    t.Attribute(313, t.Average(LDPN, live, ends, "LSSFLOW", "LSEFLOW"));
    t.Attribute(314, t.ScaledShare(LPFRAC, ends, t.SiteSum("SZMOM"), "LSEFLOW", "SZMOM"));
}

// ---- every inlet, without sites ---------------------------------------------------------

void KZ_ORVALEN::DerivedWithoutSites(frame::EquationWalk& walk, const PolymerTerms& t) {
    const TWValue& segments = walk.value(SEGMENTS);
    // The name picks the inlet attribute and is also handed to Link, so value and name cannot get
    // out of step. RATE_POL, the polymer mass flow, connects the attribute with the stream's flow.
    auto link = [&](int equation, KZ_VarParam& flow, const char* a) {
        t.Attribute(equation, t.Link(flow, RATE_POL, a, t.Scalar(a)));
    };
    auto linkPerSegment = [&](int equation, KZ_ARRAY_S<KZ_FLOW_MOL>& flows, const char* a) {
        for (KZ_StringSetIter g(segments); g.Next();)
            t.Attribute(equation, t.Link(E(flows(g.fv())), RATE_POL, a, t.Seg(g.fv(), a)));
    };
    // Totals are formed from the block's own segment flows, which keeps them consistent with the
    // parts even though the parts are linked one at a time.
    auto total = [&](int equation, KZ_VarParam& sum, KZ_ARRAY_S<KZ_FLOW_MOL>& parts) {
        t.Attribute(equation, E(&sum) - frame::Sum(segments, [&](const char* g) { return E(parts(g)); }));
    };
    link(320, ZMOM, "ZMOM");
    linkPerSegment(321, SFLOW, "SFLOW");
    total(322, FMOM, SFLOW);
    t.Attribute(323, t.MolWeight(MWN, MWSEG, DPN));
    // This is the same test that guards DPW's equation 267 in InletAverages, so the dispersity and
    // weight that use DPW appear together with it. TMOM and DPZ are paired in the same way.
    if (t.Has(ATTS, "SMOM")) {
        link(324, SMOM, "SMOM");
        t.Attribute(325, t.Dispersity(PDI, DPN, DPW));
        t.Attribute(326, t.MolWeight(MWW, MWSEG, DPW));
    }
    if (t.Has(ATTS, "TMOM")) {
        link(327, TMOM, "TMOM");
        t.Attribute(328, t.MolWeight(MWZ, MWSEG, DPZ));
    }
    if (t.Has(ATTS, "LCB")) link(329, LCB, "LCB");
    if (t.Has(ATTS, "SCB")) link(330, SCB, "SCB");
    if (t.Has(ATTS, "LSMOM")) {
        link(331, LSMOM, "LSMOM");
        t.Attribute(332, t.MolWeight(LMWW, LMWSEG, LDPW));
        t.Attribute(333, t.Dispersity(LPDI, LDPN, LDPW));
    }
    if (t.HasBoth(SEGATTS, "LEFLOW", "LSFLOW")) {
        // The live segment weight is weighted by the live fractions LSFRAC, not by SFRAC, since
        // the live segments can have another composition than the whole polymer.
        t.Attribute(334, E(&LMWSEG) - frame::Sum(segments, [&](const char* g) { return E(LSFRAC(g)) * E(MWSEGS(g)); }));
        linkPerSegment(335, LEFLOW, "LEFLOW");
        total(336, LZMOM, LEFLOW);
        linkPerSegment(337, LSFLOW, "LSFLOW");
        total(338, LFMOM, LSFLOW);
        t.Attribute(339, t.MolWeight(LMWN, LMWSEG, LDPN));
    }
}

// ---- every inlet, by site ---------------------------------------------------------------

void KZ_ORVALEN::DerivedBySite(frame::EquationWalk& walk, const PolymerTerms& t) {
    const TWValue& segments = walk.value(SEGMENTS);
    const TWValue& sites = walk.value(SITES);
    auto linkPerSite = [&](int equation, KZ_ARRAY_I<KZ_FLOW_MOL>& flows, const char* a) {
        for (KZ_IntegerSetIter s(sites); s.Next();)
            t.Attribute(equation, t.Link(E(flows(s.fv())), RATE_POL, a, t.Site(s.fv(), a)));
    };
    auto total = [&](int equation, KZ_VarParam& sum, KZ_ARRAY_I<KZ_FLOW_MOL>& parts) {
        t.Attribute(equation, E(&sum) - frame::SumInts(sites, [&](const KZ_IntegerSetIter& sIt) {
                                  const int s = sIt.fv();
                                  return E(parts(s));
                              }));
    };
    // Calls residual once for each site and files all the results under one equation number.
    auto perSite = [&](int equation, auto&& residual) {
        for (KZ_IntegerSetIter s(sites); s.Next();) t.Attribute(equation, residual(s.fv()));
    };
    const Ex flow = t.PairSum("SSFLOW");
    // Sets up RATE_CAT from the catalyst component. The catalyst site states at the end of
    // DerivedSiteFamilies are linked through this rate.
    t.MassFlow(340, RATE_CAT, walk.value(CATALYST));
    linkPerSite(341, SZMOM, "SZMOM");
    // With sites, the inlet is linked site by site and ZMOM is their sum; without sites, ZMOM is
    // linked to the inlet directly.
    total(342, ZMOM, SZMOM);
    for (KZ_StringSetIter g(segments); g.Next();)
        for (KZ_IntegerSetIter s(sites); s.Next();)
            t.Attribute(343,
                        t.Link(E(SSFLOW(g.fv(), s.fv())), RATE_POL, "SSFLOW", t.SiteSeg(g.fv(), s.fv(), "SSFLOW")));
    // SFLOW sums the pairs over sites, SFMOM sums them over segments, and FMOM adds up SFMOM. If
    // one segment has 10 and 20 at two sites and another has 30 and 40, SFLOW is 30 and 70, SFMOM
    // is 40 and 60, and FMOM is 100.
    for (KZ_StringSetIter g(segments); g.Next();)
        t.Attribute(344, E(SFLOW(g.fv())) - frame::SumInts(sites, [&](const KZ_IntegerSetIter& sIt) {
                             const int s = sIt.fv();
                             return E(SSFLOW(g.fv(), s));
                         }));
    perSite(345,
            [&](int s) { return E(SFMOM(s)) - frame::Sum(segments, [&](const char* g) { return E(SSFLOW(g, s)); }); });
    total(346, FMOM, SFMOM);
    // Equations 347, 348 and 350 determine the same whole-polymer variables as 264 to 266 in
    // InletAverages, but from sums over the sites.
    t.Attribute(347, AverageSegmentWeight(walk));
    t.Attribute(348, t.Average(DPN, flow, t.SiteSum("SZMOM"), "SSFLOW", "SZMOM"));
    t.Attribute(349, t.MolWeight(MWN, MWSEG, DPN));
    for (KZ_StringSetIter g(segments); g.Next();)
        t.Attribute(350, E(SFRAC(g.fv())) - (t.SegSiteSum(g.fv(), "SSFLOW") / (t.Eps() + flow)));
    perSite(351, [&](int s) { return t.MolWeight(E(SMWN(s)), E(SMWSEG(s)), E(SDPN(s))); });
    if (t.Has(SITEATTS, "SSMOM")) {
        linkPerSite(352, SSMOM, "SSMOM");
        perSite(353, [&](int s) { return t.Dispersity(E(SPDI(s)), E(SDPN(s)), E(SDPW(s))); });
        perSite(354, [&](int s) { return t.MolWeight(E(SMWW(s)), E(SMWSEG(s)), E(SDPW(s))); });
        total(355, SMOM, SSMOM);
        // The overall average is built from summed moments, not from the site averages. With
        // moments 200 and 900 over flows 10 and 30, scales aside, the sites average 20 and 30, but
        // the whole gives 1100 / 40 = 27.5 and not 25.
        t.Attribute(356, t.Average(DPW, t.SiteSum("SSMOM"), flow, "SSMOM", "SSFLOW"));
        t.Attribute(357, t.MolWeight(MWW, MWSEG, DPW));
        t.Attribute(358, t.Dispersity(PDI, DPN, DPW));
    }
    if (t.Has(SITEATTS, "STMOM")) {
        linkPerSite(359, STMOM, "STMOM");
        perSite(360, [&](int s) { return t.MolWeight(E(SMWZ(s)), E(SMWSEG(s)), E(SDPZ(s))); });
        total(361, TMOM, STMOM);
        t.Attribute(362, t.Average(DPZ, t.SiteSum("STMOM"), t.SiteSum("SSMOM"), "STMOM", "SSMOM"));
        t.Attribute(363, t.MolWeight(MWZ, MWSEG, DPZ));
    }
    if (t.Has(SITEATTS, "SLCB")) {
        linkPerSite(364, SLCB, "SLCB");
        total(365, LCB, SLCB);
        t.Attribute(366, t.Frequency(FLCB, t.SiteSum("SLCB"), flow, "SLCB", "SSFLOW"));
    }
}

// Branching, atactic segments, the live, aggregate and dissociated polymer
// by site, and the catalyst's site states.
void KZ_ORVALEN::DerivedSiteFamilies(frame::EquationWalk& walk, const PolymerTerms& t) {
    const TWValue& segments = walk.value(SEGMENTS);
    const TWValue& sites = walk.value(SITES);
    auto perSite = [&](int equation, auto&& residual) {
        for (KZ_IntegerSetIter s(sites); s.Next();) t.Attribute(equation, residual(s.fv()));
    };
    auto siteTotal = [&](int equation, KZ_VarParam& sum, KZ_ARRAY_I<KZ_FLOW_MOL>& parts) {
        t.Attribute(equation, E(&sum) - frame::SumInts(sites, [&](const KZ_IntegerSetIter& sIt) {
                                  const int s = sIt.fv();
                                  return E(parts(s));
                              }));
    };
    const Ex flow = t.PairSum("SSFLOW");
    if (t.Has(SITEATTS, "SSCB")) {
        perSite(367, [&](int s) { return t.Link(E(SSCB(s)), RATE_POL, "SSCB", t.Site(s, "SSCB")); });
        siteTotal(368, SCB, SSCB);
        t.Attribute(369, t.Frequency(FSCB, t.SiteSum("SSCB"), flow, "SSCB", "SSFLOW"));
    }
    if (t.Has(SITEATTS, "SATFLOW")) {
        perSite(370, [&](int s) { return t.Link(E(SATFLOW(s)), RATE_POL, "SATFLOW", t.Site(s, "SATFLOW")); });
        siteTotal(371, ATFLOW, SATFLOW);
        t.Attribute(372, t.ScaledShare(ATFRAC, t.SiteSum("SATFLOW"), flow, "SATFLOW", "SSFLOW"));
    }
    // One family of polymer by site: LS (live), AS (aggregate), DS (dissociated).
    struct Family {
        // momentGroup and flowGroup are the first equation numbers of the two groups a family
        // writes, each group under its own test.
        int momentGroup, flowGroup;
        const char *moment, *segment, *end;
        KZ_ARRAY_I<KZ_FLOW_MOL>& secondMoment;
        KZ_ARRAY_I<KZ_POSITIVE>&pdi, &dpn, &dpw;
        KZ_ARRAY_I<KZ_MOLWEIGHT>&mwn, &mww, &mwseg;
        KZ_ARRAY_I<KZ_FLOW_MOL>&zmom, &fmom;
        KZ_ARRAY_SI<KZ_FLOW_MOL>&endFlow, &segFlow;
        KZ_ARRAY_SI<KZ_MOLEFRACTION>& segFrac;
    };
    // The numbers leave room for four moment equations in the live row and three in the others,
    // then six flow equations in each: 373 to 376 and 377 to 382, 383 to 385 and 386 to 391, 392
    // to 394 and 395 to 400. Rows are filled by position, so the order must match the struct.
    const Family families[] = {{373, 377, "LSSMOM", "LSSFLOW", "LSEFLOW", LSSMOM, LSPDI, LSDPN, LSDPW, LSMWN, LSMWW,
                                LSMWSEG, LSZMOM, LSFMOM, LSEFLOW, LSSFLOW, LSSFRAC},
                               {383, 386, "ASSMOM", "ASSFLOW", "ASEFLOW", ASSMOM, ASPDI, ASDPN, ASDPW, ASMWN, ASMWW,
                                ASMWSEG, ASZMOM, ASFMOM, ASEFLOW, ASSFLOW, ASSFRAC},
                               {392, 395, "DSSMOM", "DSSFLOW", "DSEFLOW", DSSMOM, DSPDI, DSDPN, DSDPW, DSMWN, DSMWW,
                                DSMWSEG, DSZMOM, DSFMOM, DSEFLOW, DSSFLOW, DSSFRAC}};
    // The live row is recognised by its address, so it must stay first in the table and f must
    // stay a reference; a copy would never match.
    for (const Family& f : families) {
        // The live polymer's attributes are scaled; the others carry fixed factors.
        const bool live = &f == &families[0];
        auto siteLink = [&](const Ex& x, int s) {
            return live ? t.Link(x, RATE_POL, f.moment, t.Site(s, f.moment))
                        : t.FactorLink(1000.0, x, t.Site(s, f.moment));
        };
        // The factor counts for the aggregate and dissociated families and is ignored for the live
        // one, which uses the attribute's scale through Link.
        auto segmentLink = [&](const Ex& x, const char* g, int s, const char* a, double factor) {
            return live ? t.Link(x, RATE_POL, a, t.SiteSeg(g, s, a)) : t.FactorLink(factor, x, t.SiteSeg(g, s, a));
        };
        // The number advances after each step, not after each site. The live family has an extra
        // step for the LSMOM total, so its dispersity is 375, while the aggregate one is 384.
        int equation = f.momentGroup;
        if (t.Has(SITEATTS, f.moment) && t.Has(SITESEGATTS, f.segment) && t.Has(SITESEGATTS, f.end)) {
            perSite(equation++, [&](int s) { return siteLink(E(f.secondMoment(s)), s); });
            if (live) siteTotal(equation++, LSMOM, f.secondMoment);
            perSite(equation++, [&](int s) { return t.Dispersity(E(f.pdi(s)), E(f.dpn(s)), E(f.dpw(s))); });
            perSite(equation++, [&](int s) { return t.MolWeight(E(f.mww(s)), E(f.mwseg(s)), E(f.dpw(s))); });
        }
        // Restarting from flowGroup keeps these numbers fixed whether or not the moment group was
        // written.
        equation = f.flowGroup;
        // Skips the rest of this family alone; the next family and the catalyst equations are
        // still handled.
        if (!(t.Has(SITESEGATTS, f.end) && t.Has(SITESEGATTS, f.segment))) continue;
        // The mwseg used here gets its own equation at equation + 5, and dpn comes from
        // InletSiteAverages for a connected inlet.
        perSite(equation, [&](int s) { return t.MolWeight(E(f.mwn(s)), E(f.mwseg(s)), E(f.dpn(s))); });
        for (KZ_StringSetIter g(segments); g.Next();)
            for (KZ_IntegerSetIter s(sites); s.Next();)
                t.Attribute(equation + 1,
                            segmentLink(E(f.endFlow(g.fv(), s.fv())), g.fv(), s.fv(), f.end, 1000000000.0));
        for (KZ_StringSetIter g(segments); g.Next();)
            for (KZ_IntegerSetIter s(sites); s.Next();)
                t.Attribute(equation + 2,
                            segmentLink(E(f.segFlow(g.fv(), s.fv())), g.fv(), s.fv(), f.segment, 1000000.0));
        for (KZ_IntegerSetIter s(sites); s.Next();) {
            // Copying the site number lets the three sums below hold it fixed while they run over
            // the segments. End flows add up to zmom and segment flows to fmom.
            const int j = s.fv();
            t.Attribute(equation + 3,
                        E(f.zmom(j)) - frame::Sum(segments, [&](const char* g) { return E(f.endFlow(g, j)); }));
            t.Attribute(equation + 4,
                        E(f.fmom(j)) - frame::Sum(segments, [&](const char* g) { return E(f.segFlow(g, j)); }));
            t.Attribute(equation + 5, E(f.mwseg(j)) - frame::Sum(segments, [&](const char* g) {
                                          return E(f.segFrac(g, j)) * E(MWSEGS(g));
                                      }));
        }
    }
    // The catalyst's site states per unit of catalyst mass flow.
    auto catalystLink = [&](const Ex& x, const char* a, KZ_VarParam* inlet) {
        // Uses RATE_CAT where the polymer links use RATE_POL.
        return t.Link(x, RATE_CAT, a, E(inlet));
    };
    // These two are single values for the whole catalyst and are looked up in CATATTS. CVSFLOW and
    // CISFLOW below vary by site, so they are looked up in CATSITEATTS and written once per site.
    if (t.Has(CATATTS, "CPSFLOW")) t.Attribute(401, catalystLink(CPSFLOW, "CPSFLOW", IN_F.CATSCALAR("CPSFLOW")));
    if (t.Has(CATATTS, "CDSFLOW")) t.Attribute(402, catalystLink(CDSFLOW, "CDSFLOW", IN_F.CATSCALAR("CDSFLOW")));
    if (t.Has(CATSITEATTS, "CVSFLOW"))
        perSite(403, [&](int s) { return catalystLink(E(CVSFLOW(s)), "CVSFLOW", IN_F.CATSITE(s, "CVSFLOW")); });
    if (t.Has(CATSITEATTS, "CISFLOW"))
        perSite(404, [&](int s) { return catalystLink(E(CISFLOW(s)), "CISFLOW", IN_F.CATSITE(s, "CISFLOW")); });
}
