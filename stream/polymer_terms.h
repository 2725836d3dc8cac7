// The shapes the stream's polymer and catalyst equations share, built once
// over one stream from its own EPS and POLSCALES (frame::Ex writes each
// formula as it reads). An inlet attribute a stands beside its scale
// POLSCALES(a); a ratio of two attributes carries the quotient of their
// scales.
#pragma once
#include <cstdint>

#include "frame/equation_walk.h"
#include "frame/expression.h"
#include "stream/orvalen.h"

namespace stream {

class PolymerTerms {
public:
    using Ex = frame::Ex;

    PolymerTerms(KZ_ORVALEN& s, frame::EquationWalk& walk) : m_s(s), m_walk(walk) {}

    // An equation of the attribute block (group offset 208) or of the
    // moments handed on (209).
    void Attribute(int equation, const Ex& residual) const { m_walk.Equation(equation, 208, residual); }
    void Moment(int equation, const Ex& residual) const { m_walk.Equation(equation, 209, residual); }

    // Membership of an attribute name in one of the stream's own sets.
    bool Has(KZ_VarParam& set, const char* name) const { return SetContains(name, m_walk.value(set)) != 0; }
    bool HasBoth(KZ_VarParam& set, const char* first, const char* second) const {
        return Has(set, first) && Has(set, second);
    }
    const TWValue& Segments() const { return m_walk.value(m_s.SEGMENTS); }
    const TWValue& Sites() const { return m_walk.value(m_s.SITES); }

    Ex Scale(const char* attribute) const { return frame::E(m_s.POLSCALES(attribute)); }
    Ex Eps() const { return m_s.EPS; }

    // The inlet's elements, and their sums over the stream's segments, sites
    // or both.
    Ex Scalar(const char* a) const { return frame::E(m_s.IN_F.POLSCALAR(a)); }
    Ex Seg(const char* g, const char* a) const { return frame::E(m_s.IN_F.POLSEG(g, a)); }
    Ex Site(int s, const char* a) const { return frame::E(m_s.IN_F.POLSITE(s, a)); }
    Ex SiteSeg(const char* g, int s, const char* a) const { return frame::E(m_s.IN_F.POLSITESEG(g, s, a)); }
    Ex SegSum(const char* a) const;
    Ex SiteSum(const char* a) const;
    Ex SiteSegSum(int s, const char* a) const;          // over the segments at site s
    Ex SegSiteSum(const char* g, const char* a) const;  // over the sites of segment g
    Ex PairSum(const char* a) const;                    // over every segment and site

    // (0.001 * V) - ((((0.001 * A) / (EPS + B)) * POLSCALES(a)) / POLSCALES(b)): an average as a ratio of moments.
    Ex Average(const Ex& v, const Ex& A, const Ex& B, const char* a, const char* b) const;
    // V - ((((1000.0 * A) / (EPS + B)) * POLSCALES(a)) / POLSCALES(b)): a branching frequency.
    Ex Frequency(const Ex& v, const Ex& A, const Ex& B, const char* a, const char* b) const;
    // V - (((A / (EPS + B)) * POLSCALES(a)) / POLSCALES(b)): a fraction of two attributes.
    Ex ScaledShare(const Ex& v, const Ex& A, const Ex& B, const char* a, const char* b) const;
    // V - (A / (EPS + B)): a share of one attribute's sum.
    Ex Share(const Ex& v, const Ex& A, const Ex& B) const { return v - (A / (Eps() + B)); }
    // ((X / (RATE + EPS)) / POLSCALES(a)) - inlet: the stream's flow of an attribute per unit of mass flow.
    Ex Link(const Ex& x, KZ_VarParam& rate, const char* a, const Ex& inlet) const {
        return ((x / (Ex(rate) + Eps())) / Scale(a)) - inlet;
    }
    // ((c * X) / (RATE_POL + EPS)) - inlet: the same with a fixed factor in place of the scale.
    Ex FactorLink(double c, const Ex& x, const Ex& inlet) const {
        return ((Ex(c) * x) / (Ex(m_s.RATE_POL) + Eps())) - inlet;
    }
    // ((0.001 * MW) / (SEGMENT_MW + EPS)) - (0.001 * DP): a molecular weight from a degree of polymerisation.
    Ex MolWeight(const Ex& mw, const Ex& segmentMw, const Ex& dp) const {
        return ((Ex(0.001) * mw) / (segmentMw + Eps())) - (Ex(0.001) * dp);
    }
    // (0.001 * (PDI * DPN)) - (0.001 * DPW).
    Ex Dispersity(const Ex& pdi, const Ex& dpn, const Ex& dpw) const {
        return (Ex(0.001) * (pdi * dpn)) - (Ex(0.001) * dpw);
    }

    // The segment molecular weights from the property routine (one
    // procedure equation per segment).
    void SegmentMolWeights(int equation, std::int32_t callSite) const;
    // MASS - ((IN_F.Z(c) * IN_F.F) * MWC(c)), once per component c of a set.
    void MassFlow(int equation, KZ_VarParam& mass, const TWValue& components) const;
    // The catalyst site fractions held by the inlet, equations first .. first + 3.
    void CatalystSiteFractions(int first) const;
    // The stream's ZMOMC, SFLOWC(g) and SMOMC tied to the inlet's attributes
    // without sites (the unscaled moments over 1000) and with sites (1000
    // times the scaled sums over the sites).
    Ex ZerothMoment() const;
    Ex SegmentFlow(const char* g) const;
    Ex SecondMoment() const;
    Ex ZerothMomentOfSites() const;
    Ex SegmentFlowOfSites(const char* g) const;
    Ex SecondMomentOfSites() const;

private:
    KZ_ORVALEN& m_s;
    frame::EquationWalk& m_walk;
};

}  // namespace stream
