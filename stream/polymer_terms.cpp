/*
 * Builds the residual expressions that tie a stream's polymer and catalyst quantities to the
 * attributes its inlet carries. The sum helpers fold inlet elements over the stream's segment and
 * site sets, and the ratio and moment builders combine such terms with the attribute scales. Those
 * return an expression and leave registration to the caller, while the void methods register their
 * equations on the walk themselves. Each formula is a difference that is zero when the equation
 * holds.
 */
#include "stream/polymer_terms.h"

#include "frame/procedure_call.h"

namespace stream {

using frame::E;
using frame::Ex;
using frame::Sum;
using frame::SumInts;
using frame::SumPairs;

Ex PolymerTerms::SegSum(const char* a) const {
    return Sum(Segments(), [&](const char* k) { return Seg(k, a); });
}

// The set iterator is reduced to its plain integer by fv(), so the site enters as an element index
// and not as a loop term of the expression.
Ex PolymerTerms::SiteSum(const char* a) const {
    return SumInts(Sites(), [&](const KZ_IntegerSetIter& m) { return Site(m.fv(), a); });
}

Ex PolymerTerms::SiteSegSum(int s, const char* a) const {
    return Sum(Segments(), [&](const char* k) { return SiteSeg(k, s, a); });
}

Ex PolymerTerms::SegSiteSum(const char* g, const char* a) const {
    return SumInts(Sites(), [&](const KZ_IntegerSetIter& m) { return SiteSeg(g, m.fv(), a); });
}

Ex PolymerTerms::PairSum(const char* a) const {
    return SumPairs(Segments(), Sites(), [&](const char* k, int m) { return SiteSeg(k, m, a); });
}

// Eps() keeps the quotient finite when B is zero. The value and A both carry the factor 0.001, so
// the root is unchanged by it and only the size of the residual shrinks.
Ex PolymerTerms::Average(const Ex& v, const Ex& A, const Ex& B, const char* a, const char* b) const {
    return (Ex(0.001) * v) - ((((Ex(0.001) * A) / (Eps() + B)) * Scale(a)) / Scale(b));
}

Ex PolymerTerms::Frequency(const Ex& v, const Ex& A, const Ex& B, const char* a, const char* b) const {
    return v - ((((Ex(1000.0) * A) / (Eps() + B)) * Scale(a)) / Scale(b));
}

Ex PolymerTerms::ScaledShare(const Ex& v, const Ex& A, const Ex& B, const char* a, const char* b) const {
    return v - (((A / (Eps() + B)) * Scale(a)) / Scale(b));
}

void PolymerTerms::SegmentMolWeights(int equation, std::int32_t callSite) const {
    frame::ProcedureCall<KZProc_PMOLWEIGHTS_SEG>(m_walk, equation, 208, callSite,
                                                 {frame::Each(Segments(), m_s.MWSEGS)});
}

void PolymerTerms::MassFlow(int equation, KZ_VarParam& mass, const TWValue& components) const {
    // Every component registers under the same equation number; the element chosen by c tells them
    // apart.
    for (KZ_StringSetIter c(components); c.Next();)
        Attribute(equation, Ex(mass) - ((E(m_s.IN_F.Z(c.fv())) * m_s.IN_F.F) * E(m_s.MWC(c.fv()))));
}

void PolymerTerms::CatalystSiteFractions(int first) const {
    KZ_ORVALEN& s = m_s;
    // Zero when the inlet attribute times its scale equals the fraction times MAX_SITES.
    auto held = [&](const char* a, const Ex& fraction) {
        return E(s.IN_F.CATSCALAR(a)) - ((fraction * s.MAX_SITES) / Scale(a));
    };
    if (Has(s.CATATTS, "CPSFLOW")) Attribute(first, held("CPSFLOW", s.CPSFRAC));
    if (Has(s.CATATTS, "CDSFLOW")) Attribute(first + 1, held("CDSFLOW", s.CDSFRAC));
    const struct {
        const char* attribute;
        KZ_ARRAY_I<KZ_CAT_FRACTION>& fraction;
    } perSite[] = {{"CVSFLOW", s.CVSFRAC}, {"CISFLOW", s.CISFRAC}};
    int equation = first + 2;
    for (const auto& row : perSite) {
        if (Has(s.CATSITEATTS, row.attribute))
            for (KZ_IntegerSetIter j(Sites()); j.Next();)
                Attribute(equation, E(s.IN_F.CATSITE(j.fv(), row.attribute)) -
                                        ((E(row.fraction(j.fv())) * s.MAX_SITES) / Scale(row.attribute)));
        // Advances even when the attribute is absent, so numbers stay fixed: with first = 10,
        // CISFLOW is 13 whether or not CVSFLOW was present at 12.
        ++equation;
    }
}

Ex PolymerTerms::ZerothMoment() const { return ((Ex(0.001) * m_s.ZMOMC) / Scale("ZMOM")) - Scalar("ZMOM"); }

Ex PolymerTerms::SegmentFlow(const char* g) const {
    return ((Ex(0.001) * E(m_s.SFLOWC(g))) / Scale("SFLOW")) - Seg(g, "SFLOW");
}

Ex PolymerTerms::SecondMoment() const { return (E(&m_s.SMOMC) / Scale("SMOM")) - Scalar("SMOM"); }

// Runs opposite to ZerothMoment: with a scale of 10 and a site sum of 0.5, ZMOMC is 1000 * 0.5 *
// 10 = 5000, and ZerothMoment turns 5000 back into 0.5.
Ex PolymerTerms::ZerothMomentOfSites() const {
    return E(&m_s.ZMOMC) - (Ex(1000.0) * (SiteSum("SZMOM") * Scale("SZMOM")));
}

Ex PolymerTerms::SegmentFlowOfSites(const char* g) const {
    return E(m_s.SFLOWC(g)) - (Ex(1000.0) * (SegSiteSum(g, "SSFLOW") * Scale("SSFLOW")));
}

Ex PolymerTerms::SecondMomentOfSites() const { return E(&m_s.SMOMC) - (SiteSum("SSMOM") * Scale("SSMOM")); }

}  // namespace stream
