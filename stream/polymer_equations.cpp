// The polymer branch of the stream's attribute block (group offset 208) and
// the polymer moments it hands on (209). In the branch, in this order:
//   attributes both ports hold, carried from inlet to outlet
//   a connected inlet: its attributes zeroed when the upstream stream does
//     not supply them
//   a feed (inlet not connected): segment molecular weights, then the inlet's
//     attributes from the stream's averages and fractions, without sites or
//     by site with the catalyst's
//   DERIVEDATTRIBUTES "YES": the derived attributes (stream/polymer_derived.cpp)
#include "frame/expression.h"
#include "props/arrays.h"
#include "sensor/sensor.h"
#include "stream/equation_helpers.h"
#include "stream/orvalen.h"
#include "stream/polymer_terms.h"

using frame::E;
using frame::Ex;
using frame::Neg;
using stream::PolymerTerms;

namespace {

// An element that is not a KZ_Variable counts as unmatched, so UnmatchedInletAttributes goes on to
// write the zeroing equations for it too.
bool Matched(const KZ_VarParam& element) {
    const auto* variable = dynamic_cast<const KZ_Variable*>(&element);
    return variable && variable->ISMATCHED().Logical();
}

// The call sites of the two segment molecular-weight calls.
constexpr std::int32_t kFeedSegmentWeights = 370131792;     // 0x160FC350
constexpr std::int32_t kDerivedSegmentWeights = 370136160;  // 0x160FD460

}  // namespace

// The stream's own SITES decides between the equations without sites and those by site.
// UnmatchedInletAttributes uses the same test, although its loops then run over the inlet's SITES.
bool KZ_ORVALEN::NoSites(frame::EquationWalk& walk) { return walk.value(SITES) == KZ_SetValue(TWValue::kTypeSet); }

// A DISTRIBUTION that does not exist counts as off. The result gates equations 205, 208 and 213.
bool KZ_ORVALEN::DistributionOn(frame::EquationWalk& walk) {
    KZ_ONOFF* distribution = DISTRIBUTION.ptr();
    return distribution && walk.is(*distribution, "On");
}

// The polymer arm of the attribute block: the caller has found
// POLYMER_IN_STREAM other than "No".
void KZ_ORVALEN::PolymerAttributes(frame::EquationWalk& walk) {
    const PolymerTerms t(*this, walk);
    CarriedAttributes(walk, t);
    if (InletConnected(walk)) {
        UnmatchedInletAttributes(walk, t);
    } else {
        // Ties MWSEGS to the property routine; equations 215 and 239 then average it. The derived
        // block makes the same call as 263 for a connected inlet, so a given stream gets it at
        // most once. A second call on the feed path would constrain MWSEGS twice.
        t.SegmentMolWeights(214, kFeedSegmentWeights);
        if (NoSites(walk)) {
            FeedAttributesWithoutSites(walk, t);
        } else {
            FeedAttributesWithSites(walk, t);
            // This call takes the four numbers 256 to 259, and the initiator flows continue from
            // 260. The call with 315 below likewise ends at 318, just before the mass flow at 319.
            t.CatalystSiteFractions(256);
            FeedInitiatorFlows(walk, t);
        }
    }
    if (!walk.is(DERIVEDATTRIBUTES, "YES")) return;
    // A feed has already tied its averages to the inlet's attributes in equations 215 to 255, so
    // this step is kept for a connected inlet, where those equations were not written.
    if (InletConnected(walk)) {
        t.SegmentMolWeights(263, kDerivedSegmentWeights);
        if (NoSites(walk)) {
            InletAverages(walk, t);
        } else {
            for (KZ_IntegerSetIter j(walk.value(SITES)); j.Next();) InletSiteAverages(walk, t, j.fv());
            InletLiveSums(walk, t);
            t.CatalystSiteFractions(315);
        }
    }
    t.MassFlow(319, RATE_POL, walk.value(POLYMER));
    if (NoSites(walk)) {
        DerivedWithoutSites(walk, t);
    } else {
        DerivedBySite(walk, t);
        DerivedSiteFamilies(walk, t);
    }
}

// Each element both ports hold: the outlet's equals the inlet's.
void KZ_ORVALEN::CarriedAttributes(frame::EquationWalk& walk, const PolymerTerms& t) {
    // An iterator runs over a set it does not own: each intersection is held
    // for as long as its loop runs.
    auto common = [&](KZ_VarParam& out, KZ_VarParam& in) {
        // An element that one port alone holds gets no equation here: with outlet {A, B} and inlet
        // {B, C}, B is carried and A and C are left alone.
        return stream::Intersection(walk.value(out), walk.value(in));
    };
    auto carry = [&](int equation, KZ_VarParam* out, KZ_VarParam* in) { t.Attribute(equation, E(out) - E(in)); };
    const KZ_SetValue atts = common(OUT_P.ATTS, IN_F.ATTS);
    for (KZ_StringSetIter a(atts); a.Next();) carry(199, OUT_P.POLSCALAR(a.fv()), IN_F.POLSCALAR(a.fv()));
    // Held at method scope because the loop for equation 202 runs over the same segments again;
    // sites below is held likewise for equation 204.
    const KZ_SetValue segments = common(OUT_P.SEGMENTS, IN_F.SEGMENTS);
    for (KZ_StringSetIter g(segments); g.Next();) {
        const KZ_SetValue segAtts = common(OUT_P.SEGATTS, IN_F.SEGATTS);
        for (KZ_StringSetIter a(segAtts); a.Next();)
            carry(200, OUT_P.POLSEG(g.fv(), a.fv()), IN_F.POLSEG(g.fv(), a.fv()));
    }
    const KZ_SetValue sites = common(OUT_P.SITES, IN_F.SITES);
    for (KZ_IntegerSetIter s(sites); s.Next();) {
        const KZ_SetValue siteAtts = common(OUT_P.SITEATTS, IN_F.SITEATTS);
        for (KZ_StringSetIter a(siteAtts); a.Next();)
            carry(201, OUT_P.POLSITE(s.fv(), a.fv()), IN_F.POLSITE(s.fv(), a.fv()));
    }
    // One equation per segment, site and attribute: two common segments, three common sites and
    // four common attributes give 24 instances of 202.
    for (KZ_StringSetIter g(segments); g.Next();) {
        const KZ_SetValue segmentSites = common(OUT_P.SITES, IN_F.SITES);
        for (KZ_IntegerSetIter s(segmentSites); s.Next();) {
            const KZ_SetValue siteSegAtts = common(OUT_P.SITESEGATTS, IN_F.SITESEGATTS);
            for (KZ_StringSetIter a(siteSegAtts); a.Next();)
                carry(202, OUT_P.POLSITESEG(g.fv(), s.fv(), a.fv()), IN_F.POLSITESEG(g.fv(), s.fv(), a.fv()));
        }
    }
    const KZ_SetValue catAtts = common(OUT_P.CATATTS, IN_F.CATATTS);
    for (KZ_StringSetIter a(catAtts); a.Next();) carry(203, OUT_P.CATSCALAR(a.fv()), IN_F.CATSCALAR(a.fv()));
    for (KZ_IntegerSetIter s(sites); s.Next();) {
        const KZ_SetValue catSiteAtts = common(OUT_P.CATSITEATTS, IN_F.CATSITEATTS);
        for (KZ_StringSetIter a(catSiteAtts); a.Next();)
            carry(204, OUT_P.CATSITE(s.fv(), a.fv()), IN_F.CATSITE(s.fv(), a.fv()));
    }
    // Equation 205 has to stay last in this method, because this return leaves out whatever
    // follows it when the distribution is off.
    if (!DistributionOn(walk)) return;
    const KZ_SetValue points = common(OUT_P.RSET, IN_F.RSET);
    for (KZ_IntegerSetIter k(points); k.Next();) carry(205, OUT_P.W(k.fv()), IN_F.W(k.fv()));
}

// A connected inlet whose zeroth moment attribute ("ZMOM", or site 1's
// "SZMOM" with sites) no upstream variable matches: every attribute the
// upstream stream would supply is zero. Without that element the test
// cannot be made, and the zeroing equations are left out and recorded.
void KZ_ORVALEN::UnmatchedInletAttributes(frame::EquationWalk& walk, const PolymerTerms& t) {
    // The residual is the negated element alone, so it vanishes just when the element is zero.
    auto zero = [&](int equation, KZ_VarParam* element) { t.Attribute(equation, Neg(E(element))); };
    const TWValue& sites = walk.value(IN_F.SITES);
    const bool withSites = !NoSites(walk);
    // One element stands for the whole port: its match decides for the segments, sites, catalyst
    // attributes and distribution points together. The casts give both arms of the conditional the
    // same pointer type.
    KZ_VarParam* test = withSites ? static_cast<KZ_VarParam*>(IN_F.POLSITE(1, "SZMOM"))
                                  : static_cast<KZ_VarParam*>(IN_F.POLSCALAR("ZMOM"));
    if (!test) {
        // The numbers run from first to grid, and grid is the distribution's equation. With sites
        // and the distribution off, 209 to 212 are recorded and 213 is passed over; without sites
        // the range is 206 to 208.
        const int first = withSites ? 209 : 206, grid = withSites ? 213 : 208;
        for (int equation = first; equation <= grid; ++equation) {
            if (equation == grid && !DistributionOn(walk)) continue;
            // Misses are cleared and the lookup repeated for each number, so that every record
            // names the missing element. The lookup's result is dropped on purpose; it is made for
            // the miss it leaves behind.
            walk.ForgetMisses();
            if (withSites)
                IN_F.POLSITE(1, "SZMOM");
            else
                IN_F.POLSCALAR("ZMOM");
            walk.Skipped(equation);
        }
        return;
    }
    // A matched test element means the upstream stream supplies the attributes. Zeroing them as
    // well would contradict the values it sends.
    if (Matched(*test)) return;
    if (!withSites) {
        for (KZ_StringSetIter a(walk.value(IN_F.ATTS)); a.Next();) zero(206, IN_F.POLSCALAR(a.fv()));
        for (KZ_StringSetIter g(walk.value(IN_F.SEGMENTS)); g.Next();)
            for (KZ_StringSetIter a(walk.value(IN_F.SEGATTS)); a.Next();) zero(207, IN_F.POLSEG(g.fv(), a.fv()));
    } else {
        for (KZ_IntegerSetIter s(sites); s.Next();)
            for (KZ_StringSetIter a(walk.value(IN_F.SITEATTS)); a.Next();) zero(209, IN_F.POLSITE(s.fv(), a.fv()));
        for (KZ_StringSetIter g(walk.value(IN_F.SEGMENTS)); g.Next();)
            for (KZ_IntegerSetIter s(sites); s.Next();)
                for (KZ_StringSetIter a(walk.value(IN_F.SITESEGATTS)); a.Next();)
                    zero(210, IN_F.POLSITESEG(g.fv(), s.fv(), a.fv()));
        for (KZ_StringSetIter a(walk.value(IN_F.CATATTS)); a.Next();) zero(211, IN_F.CATSCALAR(a.fv()));
        for (KZ_IntegerSetIter s(sites); s.Next();)
            for (KZ_StringSetIter a(walk.value(IN_F.CATSITEATTS)); a.Next();) zero(212, IN_F.CATSITE(s.fv(), a.fv()));
    }
    // Both arms share this tail, and the number tells them apart: 213 with sites, 208 without.
    if (DistributionOn(walk))
        for (KZ_IntegerSetIter k(walk.value(IN_F.RSET)); k.Next();) zero(withSites ? 213 : 208, IN_F.W(k.fv()));
}

// A feed without sites: the inlet's attributes from the stream's averages,
// fractions and moments.
void KZ_ORVALEN::FeedAttributesWithoutSites(frame::EquationWalk& walk, const PolymerTerms& t) {
    const TWValue& segments = walk.value(SEGMENTS);
    // Looked up anew for each equation, so that a miss is named with the instance it skips.
    auto zmom = [&] { return t.Scalar("ZMOM"); };
    // These equations are residuals, not assignments, so an equation may use a quantity that a
    // later one ties down.
    t.Attribute(215, AverageSegmentWeight(walk));
    // Chains times segments per chain times mass per segment makes one unit of polymer mass. With
    // DPN 1000 and MWSEG 50, the scaled ZMOM must be 1 / 50000 = 0.00002.
    t.Attribute(216, Ex(1) - ((t.Scale("ZMOM") * DPN) * (E(&MWSEG) * zmom())));
    // Turns a mass fraction into a segment flow per unit of mass: SFRAC 0.4 with MWSEG 50 gives a
    // scaled SFLOW of 0.4 / 50 = 0.008.
    for (KZ_StringSetIter g(segments); g.Next();)
        t.Attribute(217, E(SFRAC(g.fv())) - ((t.Scale("SFLOW") * t.Seg(g.fv(), "SFLOW")) * MWSEG));
    t.Attribute(218, t.ZerothMoment());
    for (KZ_StringSetIter g(segments); g.Next();) t.Attribute(219, t.SegmentFlow(g.fv()));
    // The 0.001 on both sides of equation 220 shrinks the residual without moving its solution:
    // DPW 2000 with MWSEG 50 gives a scaled SMOM of 2000 / 50 = 40. Equation 221 then hands that
    // value to SMOMC, with no factor of 1000 as ZMOMC and SFLOWC have.
    if (t.Has(ATTS, "SMOM")) {
        t.Attribute(220, (Ex(0.001) * DPW) - (Ex(0.001) * ((t.Scalar("SMOM") * t.Scale("SMOM")) * MWSEG)));
        t.Attribute(221, t.SecondMoment());
    } else {
        // Without the attribute SMOMC still needs an equation, since PolymerMoments hands it on
        // whether or not SMOM exists.
        t.Attribute(222, Neg(SMOMC));
    }
    // Builds on the second moment of equation 220: a scaled SMOM of 40 and DPZ 3000 give a scaled
    // TMOM of 120000. The formula therefore reads the SMOM element as well as TMOM.
    if (t.Has(ATTS, "TMOM"))
        t.Attribute(223, (((E(&DPZ) * t.Scalar("SMOM")) * t.Scale("SMOM")) / t.Scale("TMOM")) - t.Scalar("TMOM"));
    const struct {
        int equation;
        const char* attribute;
        KZ_VarParam& frequency;
    } branching[] = {{224, "LCB", FLCB}, {225, "SCB", FSCB}};
    // The frequencies count branches per 1000 segments. FLCB 5 with MWSEG 50 gives a scaled LCB of
    // 5 / (1000 * 50) = 0.0001, which is 5 per 1000 of the 0.02 segments in a unit of mass. EPS in
    // the divisor guards against a zero MWSEG.
    for (const auto& b : branching)
        if (t.Has(ATTS, b.attribute))
            t.Attribute(b.equation, (E(&b.frequency) / (Ex(1000.0) * (t.Scale(b.attribute) * (E(&MWSEG) + t.Eps())))) -
                                        t.Scalar(b.attribute));
    if (t.Has(ATTS, "FRAGFLOW")) t.Attribute(226, InitiatorFragments(t));
    // Segment flow less chain flow counts the joins between segments, since a linear chain of n
    // segments has n - 1 of them. With SFLOWC summing to 20 and ZMOMC 0.02, HTHFRAC applies to
    // 19.98.
    if (t.Has(ATTS, "HTHFLOW"))
        t.Attribute(227,
                    t.Scalar("HTHFLOW") -
                        ((Ex(0.001) *
                          (E(&HTHFRAC) * (frame::Sum(segments, [&](const char* g) { return E(SFLOWC(g)); }) - ZMOMC))) /
                         t.Scale("HTHFLOW")));
    const struct {
        int equation;
        const char* attribute;
        KZ_ARRAY_S<KZ_MOLEFRACTION>& fraction;
    } isomers[] = {{228, "CIS-FLOW", CIS_FRAC}, {229, "TRANSFLO", TRANSFRA}};
    // Each isomer fraction is taken of the same segment's own flow. Equation 230 below differs:
    // its fraction multiplies the flow summed over all the segments.
    for (const auto& iso : isomers)
        if (t.Has(SEGATTS, iso.attribute))
            for (KZ_StringSetIter g(segments); g.Next();)
                t.Attribute(iso.equation,
                            t.Seg(g.fv(), iso.attribute) -
                                ((Ex(0.001) * (E(iso.fraction(g.fv())) * E(SFLOWC(g.fv())))) / t.Scale(iso.attribute)));
    if (t.Has(SEGATTS, "TDBFLOW"))
        for (KZ_StringSetIter g(segments); g.Next();)
            t.Attribute(230, t.Seg(g.fv(), "TDBFLOW") -
                                 ((Ex(0.001) * (E(TDBFRAC(g.fv())) *
                                                frame::Sum(segments, [&](const char* h) { return E(SFLOWC(h)); }))) /
                                  t.Scale("TDBFLOW")));
    if (t.Has(SEGATTS, "XFLOW"))
        for (KZ_StringSetIter g(segments); g.Next();) t.Attribute(231, CrossLinks(t, g.fv()));
    // LPFRAC times the scaled ZMOM gives the live chains. With 0.1 and 0.00002 that is 0.000002;
    // LDPN 500 makes 0.001 live segments, and LSFRAC 0.4 gives the segment 0.0004. The end-segment
    // equation leaves LDPN out because it counts ends, one per live chain.
    if (t.HasBoth(SEGATTS, "LSFLOW", "LEFLOW")) {
        for (KZ_StringSetIter g(segments); g.Next();)
            t.Attribute(232, t.Seg(g.fv(), "LSFLOW") -
                                 (((E(LSFRAC(g.fv())) * LDPN) * ((E(&LPFRAC) * zmom()) * t.Scale("ZMOM"))) /
                                  t.Scale("LSFLOW")));
        for (KZ_StringSetIter g(segments); g.Next();)
            t.Attribute(233, t.Seg(g.fv(), "LEFLOW") -
                                 (((E(LEFRAC(g.fv())) * LPFRAC) * (zmom() * t.Scale("ZMOM"))) / t.Scale("LEFLOW")));
    }
    // The live second moment is live chains times LDPN times LDPW: 0.000002 * 500 * 1000 = 1
    // before scaling.
    if (t.Has(ATTS, "LSMOM"))
        t.Attribute(
            234, t.Scalar("LSMOM") - (((E(&LDPN) * LPFRAC) * ((zmom() * t.Scale("ZMOM")) * LDPW)) / t.Scale("LSMOM")));
}

// MWSEG - SIGMA[g in SEGMENTS](E(MWSEGS(g)) * E(SFRAC(g))).
Ex KZ_ORVALEN::AverageSegmentWeight(frame::EquationWalk& walk) {
    return E(&MWSEG) - frame::Sum(walk.value(SEGMENTS), [&](const char* g) { return E(MWSEGS(g)) * E(SFRAC(g)); });
}

// IN_F.POLSCALAR("FRAGFLOW") - (FRAGFLOW / POLSCALES("FRAGFLOW")).
Ex KZ_ORVALEN::InitiatorFragments(const PolymerTerms& t) {
    return t.Scalar("FRAGFLOW") - (E(&FRAGFLOW) / t.Scale("FRAGFLOW"));
}

// IN_F.POLSEG(g,"XFLOW") - (E(XDENSITY(g)) / POLSCALES("XFLOW")).
Ex KZ_ORVALEN::CrossLinks(const PolymerTerms& t, const char* g) {
    return t.Seg(g, "XFLOW") - (E(XDENSITY(g)) / t.Scale("XFLOW"));
}

// A feed with sites: the inlet's site attributes from the stream's per-site
// averages and fractions, and the composite moments from their sums.
void KZ_ORVALEN::FeedAttributesWithSites(frame::EquationWalk& walk, const PolymerTerms& t) {
    const TWValue& segments = walk.value(SEGMENTS);
    const TWValue& sites = walk.value(SITES);
    auto zmom = [&](int s) { return t.Site(s, "SZMOM"); };
    // The site's share SPFRAC stands where equation 216 has 1. SPFRAC 0.3, SDPN 600 and SMWSEG 50
    // give a scaled SZMOM of 0.3 / 30000 = 0.00001.
    for (KZ_IntegerSetIter s(sites); s.Next();)
        t.Attribute(235,
                    E(SPFRAC(s.fv())) - ((E(SDPN(s.fv())) * E(SMWSEG(s.fv()))) * (zmom(s.fv()) * t.Scale("SZMOM"))));
    t.Attribute(236, t.ZerothMomentOfSites());
    for (KZ_StringSetIter g(segments); g.Next();) t.Attribute(237, t.SegmentFlowOfSites(g.fv()));
    for (KZ_IntegerSetIter s(sites); s.Next();) {
        const int j = s.fv();
        // SSFRAC is a fraction within the site, so SPFRAC turns it into a fraction of the whole
        // polymer: 0.4 * 0.3 = 0.12, and with SMWSEG 50 the scaled SSFLOW is 0.0024.
        for (KZ_StringSetIter g(segments); g.Next();)
            t.Attribute(238, (E(SSFRAC(g.fv(), j)) * E(SPFRAC(j))) -
                                 ((t.SiteSeg(g.fv(), j, "SSFLOW") * t.Scale("SSFLOW")) * E(SMWSEG(j))));
        t.Attribute(239,
                    E(SMWSEG(j)) - frame::Sum(segments, [&](const char* h) { return E(MWSEGS(h)) * E(SSFRAC(h, j)); }));
    }
    // Equation 240 sums the sites' moments into SMOMC, while 241 sets each site's own: SDPW 1200,
    // SPFRAC 0.3 and SMWSEG 50 give a scaled SSMOM of 7.2. Without the attribute, 242 holds SMOMC
    // at zero.
    if (t.Has(SITEATTS, "SSMOM")) {
        t.Attribute(240, t.SecondMomentOfSites());
        for (KZ_IntegerSetIter s(sites); s.Next();)
            t.Attribute(241, (Ex(0.001) * (E(SDPW(s.fv())) * E(SPFRAC(s.fv())))) -
                                 (Ex(0.001) * ((t.Site(s.fv(), "SSMOM") * t.Scale("SSMOM")) * E(SMWSEG(s.fv())))));
    } else {
        t.Attribute(242, Neg(SMOMC));
    }
    // The site's third moment follows from its second, so SPFRAC does not appear again: it is
    // already inside SSMOM through equation 241.
    if (t.Has(SITEATTS, "STMOM"))
        for (KZ_IntegerSetIter s(sites); s.Next();)
            t.Attribute(243, (((E(SDPZ(s.fv())) * t.Site(s.fv(), "SSMOM")) * t.Scale("SSMOM")) / t.Scale("STMOM")) -
                                 t.Site(s.fv(), "STMOM"));
    // ((V(s) * E(SPFRAC(s))) / (c * (POLSCALES(a) * (E(SMWSEG(s)) + EPS)))) - IN_F.POLSITE(s,a), c = 1000.0 for
    // the branching frequencies; the atactic fraction has no factor.
    auto perSite = [&](int equation, const char* a, auto& value, bool branching) {
        if (!t.Has(SITEATTS, a)) return;
        for (KZ_IntegerSetIter s(sites); s.Next();) {
            const int j = s.fv();
            // SMWSEG is the site's own average, not the composite MWSEG. SFLCB 5 with SPFRAC 0.3
            // and SMWSEG 50 gives a scaled SLCB of 1.5 / 50000 = 0.00003.
            const Ex scaled = t.Scale(a) * (E(SMWSEG(j)) + t.Eps());
            t.Attribute(equation,
                        ((E(value(j)) * E(SPFRAC(j))) / (branching ? Ex(1000.0) * scaled : scaled)) - t.Site(j, a));
        }
    };
    perSite(244, "SLCB", SFLCB, true);
    perSite(245, "SSCB", SFSCB, true);
    perSite(246, "SATFLOW", SATFRAC, false);
    FeedLivePolymer(walk, t);
    FeedAggregates(walk, t);
}

// Live polymer at each site: segment and end-segment flows per segment,
// then the live second moment.
void KZ_ORVALEN::FeedLivePolymer(frame::EquationWalk& walk, const PolymerTerms& t) {
    const TWValue& segments = walk.value(SEGMENTS);
    const TWValue& sites = walk.value(SITES);
    // Both attributes must be in the set, or neither equation is written. The numbers alternate by
    // site: all the segments' 247, then all their 248, then the next site.
    if (t.HasBoth(SITESEGATTS, "LSSFLOW", "LSEFLOW"))
        for (KZ_IntegerSetIter s(sites); s.Next();) {
            const int j = s.fv();
            for (KZ_StringSetIter g(segments); g.Next();)
                t.Attribute(247, t.SiteSeg(g.fv(), j, "LSSFLOW") -
                                     (((E(LSSFRAC(g.fv(), j)) * E(LSDPN(j))) *
                                       ((E(LSPFRAC(j)) * t.Site(j, "SZMOM")) * t.Scale("SZMOM"))) /
                                      t.Scale("LSSFLOW")));
            for (KZ_StringSetIter g(segments); g.Next();)
                t.Attribute(248, t.SiteSeg(g.fv(), j, "LSEFLOW") - (((E(LSEFRAC(g.fv(), j)) * E(LSPFRAC(j))) *
                                                                     (t.Site(j, "SZMOM") * t.Scale("SZMOM"))) /
                                                                    t.Scale("LSEFLOW")));
        }
    if (t.Has(SITEATTS, "LSSMOM"))
        for (KZ_IntegerSetIter s(sites); s.Next();) {
            const int j = s.fv();
            // The live chains at the site, LSPFRAC times the scaled SZMOM, are multiplied by both
            // live averages, as in equation 234.
            t.Attribute(249, t.Site(j, "LSSMOM") - (((E(LSDPN(j)) * E(LSPFRAC(j))) *
                                                     ((t.Site(j, "SZMOM") * t.Scale("SZMOM")) * E(LSDPW(j)))) /
                                                    t.Scale("LSSMOM")));
        }
}

// Aggregate and dissociated polymer at each site: the same three rows over
// their own arrays, with fixed factors where the live rows have scales.
void KZ_ORVALEN::FeedAggregates(frame::EquationWalk& walk, const PolymerTerms& t) {
    const TWValue& segments = walk.value(SEGMENTS);
    const TWValue& sites = walk.value(SITES);
    // The rows hold references, so they bind to the stream's own arrays and the equations name the
    // stream's elements. Each family takes three numbers from first: 250 to 252 and 253 to 255.
    const struct {
        int first;
        const char *segment, *end, *moment;
        KZ_ARRAY_SI<KZ_MOLEFRACTION>&segFrac, &endFrac;
        KZ_ARRAY_I<KZ_POSITIVE>&dpn, &dpw;
        KZ_ARRAY_I<KZ_MOLEFRACTION>& polymerFrac;
    } families[] = {{250, "ASSFLOW", "ASEFLOW", "ASSMOM", ASSFRAC, ASEFRAC, ASDPN, ASDPW, ASPFRAC},
                    {253, "DSSFLOW", "DSEFLOW", "DSSMOM", DSSFRAC, DSEFRAC, DSDPN, DSDPW, DSPFRAC}};
    for (const auto& f : families) {
        // SZMOM enters here without its scale, so a change in POLSCALES does not reach these
        // equations. The factors differ by row: 1000 for segments, 1000000 for ends and none for
        // the moment. An end fraction of 0.5, a polymer fraction of 0.01 and SZMOM 2 give 10000.
        if (t.HasBoth(SITESEGATTS, f.segment, f.end))
            for (KZ_IntegerSetIter s(sites); s.Next();) {
                const int j = s.fv();
                for (KZ_StringSetIter g(segments); g.Next();)
                    t.Attribute(f.first, t.SiteSeg(g.fv(), j, f.segment) -
                                             (Ex(1000.0) * ((E(f.segFrac(g.fv(), j)) * E(f.dpn(j))) *
                                                            (E(f.polymerFrac(j)) * t.Site(j, "SZMOM")))));
                for (KZ_StringSetIter g(segments); g.Next();)
                    t.Attribute(f.first + 1, t.SiteSeg(g.fv(), j, f.end) -
                                                 (Ex(1000000.0) * ((E(f.endFrac(g.fv(), j)) * E(f.polymerFrac(j))) *
                                                                   t.Site(j, "SZMOM"))));
            }
        if (t.Has(SITEATTS, f.moment))
            for (KZ_IntegerSetIter s(sites); s.Next();) {
                const int j = s.fv();
                t.Attribute(f.first + 2, t.Site(j, f.moment) - ((E(f.dpn(j)) * E(f.polymerFrac(j))) *
                                                                (t.Site(j, "SZMOM") * E(f.dpw(j)))));
            }
    }
}

// The initiator flows a feed with sites carries, per site.
void KZ_ORVALEN::FeedInitiatorFlows(frame::EquationWalk& walk, const PolymerTerms& t) {
    // The factor is fixed and the same for the three attributes, with no POLSCALES entry and no
    // division by mass flow: a flow of 0.000000002 becomes 2.
    const struct {
        int equation;
        const char* attribute;
        KZ_ARRAY_I<KZ_FLOW_MOL>& flow;
    } initiators[] = {{260, "P0FLOW", P0FLOW}, {261, "PT0FLOW", PT0FLOW}, {262, "CIONFLOW", CIONFLOW}};
    for (const auto& row : initiators)
        if (t.Has(CATSITEATTS, row.attribute))
            for (KZ_IntegerSetIter s(walk.value(SITES)); s.Next();)
                t.Attribute(row.equation,
                            E(IN_F.CATSITE(s.fv(), row.attribute)) - (Ex(1000000000.0) * E(row.flow(s.fv()))));
}

// ---- the moments handed on (group offset 209) ------------------------------------------

// The element's ZMOMC, SFLOWC over the segments both hold, and SMOMC equal
// the stream's. A missing element leaves the three out, recorded.
template <class Array>
void KZ_ORVALEN::HandMomentsTo(frame::EquationWalk& walk, const PolymerTerms& t, Array& array, int first) {
    // Element 1 stands for the whole array here; other elements get no equation from this method.
    auto* e = array(1);
    if (!e) {
        for (int equation = first; equation < first + 3; ++equation) {
            walk.ForgetMisses();
            array(1);  // names the missing element in each record
            walk.Skipped(equation);
        }
        return;
    }
    t.Moment(first, E(&e->ZMOMC) - ZMOMC);
    // A segment that the element alone holds gets no equation here. The intersection is kept in a
    // local because the iterator does not own its set.
    const KZ_SetValue segments = stream::Intersection(walk.value(e->SEGMENTS), walk.value(SEGMENTS));
    for (KZ_StringSetIter g(segments); g.Next();) t.Moment(first + 1, E(e->SFLOWC(g.fv())) - E(SFLOWC(g.fv())));
    t.Moment(first + 2, E(&e->SMOMC) - SMOMC);
}

// Works in two stages. A feed hands its moments to one phase array; then an active sensor receives
// them on feeds and connected inlets alike. A connected inlet with an active sensor also needs the
// stream's own moments tied to the inlet here.
void KZ_ORVALEN::PolymerMoments(frame::EquationWalk& walk) {
    if (!walk.is(POLYMER_IN_STREAM, "Yes")) return;
    const PolymerTerms t(*this, walk);
    // The first array whose phases VALIDPHASES names takes the moments of a
    // feed: equations 405 to 407 for the first array, three more per array.
    int first = 405;
    // Set even when the chosen array lacks its element, so a later array is not tried in its
    // place.
    bool handed = false;
// The increment stands outside the condition so that an array keeps its numbers whether or not
// earlier ones matched: the third array has 411 to 413. From 405 there is room for six arrays; a
// seventh would start at 423, the sensor's first number.
#define HAND_OVER(ARRAY, ELEMENT, PHASES)                                   \
    if (!handed && walk.is(VALIDPHASES, PHASES) && !InletConnected(walk)) { \
        HandMomentsTo(walk, t, ARRAY, first);                               \
        handed = true;                                                      \
    }                                                                       \
    first += 3;
    KZ_PHASE_MODELS(HAND_OVER)
#undef HAND_OVER
    if (!walk.is(SENSORACTIVE, "Yes")) return;
    HandMomentsTo(walk, t, SSENSOR, 423);
    // A feed has tied these moments already, in equations 218 to 222 or 236 to 242. Going on would
    // constrain ZMOMC, SFLOWC and SMOMC a second time.
    if (!InletConnected(walk)) return;
    const TWValue& segments = walk.value(SEGMENTS);
    if (NoSites(walk)) {
        t.Moment(426, t.ZerothMoment());
        for (KZ_StringSetIter g(segments); g.Next();) t.Moment(427, t.SegmentFlow(g.fv()));
        // Either branch gives SMOMC one equation, so the value handed to the sensor in 425 is
        // determined with or without the attribute.
        if (t.Has(ATTS, "SMOM"))
            t.Moment(428, t.SecondMoment());
        else
            t.Moment(429, Neg(SMOMC));
    } else {
        t.Moment(430, t.ZerothMomentOfSites());
        for (KZ_StringSetIter g(segments); g.Next();) t.Moment(431, t.SegmentFlowOfSites(g.fv()));
        if (t.Has(SITEATTS, "SSMOM"))
            t.Moment(432, t.SecondMomentOfSites());
        else
            t.Moment(433, Neg(SMOMC));
    }
}
