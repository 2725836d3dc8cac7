// The stream's polymer and catalyst equations, written as their formulas
// read. An operator puts its token before its operands' tokens, so the tree
// of a C++ expression over Formula is the emitted prefix tree: write every
// formula fully parenthesised. A null operand is an element that does not
// exist; the walk then leaves the instance out (a sum drops the term).
//
// The shapes that recur across the attribute blocks are built once, by
// PolymerTerms, from the stream's own EPS and POLSCALES: an inlet attribute
// a stands beside its scale POLSCALES(a), a ratio of two attributes carries
// the quotient of their scales.
#pragma once
#include <cstdint>
#include <functional>

#include "frame/equation_walk.h"
#include "stream/orvalen.h"

namespace stream {

class Formula {
public:
    Formula(const KZ_VarParam* operand) : m_tokens{frame::Tok(operand)} {}
    Formula(double constant) : m_tokens{frame::Tok(constant)} {}
    Formula(int constant) : m_tokens{frame::Tok(constant)} {}
    // Two member addresses subtracted by mistake would make a pointer
    // difference; it must not pass for an integer constant.
    Formula(long) = delete;
    Formula(long long) = delete;

    static Formula Of(frame::Tok token) {
        Formula f;
        f.m_tokens.push_back(std::move(token));
        return f;
    }
    static Formula Apply(EOp op, const Formula& a);
    static Formula Apply(EOp op, const Formula& a, const Formula& b);
    const frame::Expr& tokens() const { return m_tokens; }

private:
    Formula() = default;
    frame::Expr m_tokens;
};

inline Formula operator+(const Formula& a, const Formula& b) { return Formula::Apply(EOp_Plus, a, b); }
inline Formula operator-(const Formula& a, const Formula& b) { return Formula::Apply(EOp_Minus, a, b); }
inline Formula operator*(const Formula& a, const Formula& b) { return Formula::Apply(EOp_Times, a, b); }
inline Formula operator/(const Formula& a, const Formula& b) { return Formula::Apply(EOp_Divide, a, b); }
inline Formula Neg(const Formula& a) { return Formula::Apply(EOp_Negate, a); }

// SIGMA over a string set, an integer set, and over the pairs of a string
// set (outer) and an integer set (inner) in one sum.
Formula Sum(const TWValue& set, const std::function<Formula(const char*)>& term);
Formula SumInts(const TWValue& set, const std::function<Formula(int)>& term);
Formula SumPairs(const TWValue& outer, const TWValue& inner, const std::function<Formula(const char*, int)>& term);

// The shapes shared by the attribute blocks, over one stream.
class PolymerTerms {
public:
    PolymerTerms(KZ_ORVALEN& s, frame::EquationWalk& walk) : m_s(s), m_walk(walk) {}

    // An equation of the attribute block (group offset 208) or of the
    // moments handed on (209).
    void Attribute(int equation, const Formula& residual) const { m_walk.Equation(equation, 208, residual.tokens()); }
    void Moment(int equation, const Formula& residual) const { m_walk.Equation(equation, 209, residual.tokens()); }

    // Membership of an attribute name in one of the stream's own sets.
    bool Has(KZ_VarParam& set, const char* name) const { return SetContains(name, m_walk.value(set)) != 0; }
    bool HasBoth(KZ_VarParam& set, const char* first, const char* second) const {
        return Has(set, first) && Has(set, second);
    }
    const TWValue& Segments() const { return m_walk.value(m_s.SEGMENTS); }
    const TWValue& Sites() const { return m_walk.value(m_s.SITES); }

    Formula Scale(const char* attribute) const { return m_s.POLSCALES(attribute); }
    Formula Eps() const { return &m_s.EPS; }

    // The inlet's elements, and their sums over the stream's segments, sites
    // or both.
    Formula Scalar(const char* a) const { return m_s.IN_F.POLSCALAR(a); }
    Formula Seg(const char* g, const char* a) const { return m_s.IN_F.POLSEG(g, a); }
    Formula Site(int s, const char* a) const { return m_s.IN_F.POLSITE(s, a); }
    Formula SiteSeg(const char* g, int s, const char* a) const { return m_s.IN_F.POLSITESEG(g, s, a); }
    Formula SegSum(const char* a) const;
    Formula SiteSum(const char* a) const;
    Formula SiteSegSum(int s, const char* a) const;  // over the segments at site s
    Formula SegSiteSum(const char* g, const char* a) const;  // over the sites of segment g
    Formula PairSum(const char* a) const;            // over every segment and site

    // (0.001 * V) - ((((0.001 * A) / (EPS + B)) * POLSCALES(a)) / POLSCALES(b)): an average as a ratio of moments.
    Formula Average(const Formula& v, const Formula& A, const Formula& B, const char* a, const char* b) const;
    // V - ((((1000.0 * A) / (EPS + B)) * POLSCALES(a)) / POLSCALES(b)): a branching frequency.
    Formula Frequency(const Formula& v, const Formula& A, const Formula& B, const char* a, const char* b) const;
    // V - (((A / (EPS + B)) * POLSCALES(a)) / POLSCALES(b)): a fraction of two attributes.
    Formula ScaledShare(const Formula& v, const Formula& A, const Formula& B, const char* a, const char* b) const;
    // V - (A / (EPS + B)): a share of one attribute's sum.
    Formula Share(const Formula& v, const Formula& A, const Formula& B) const { return v - (A / (Eps() + B)); }
    // ((X / (RATE + EPS)) / POLSCALES(a)) - inlet: the stream's flow of an attribute per unit of mass flow.
    Formula Link(const Formula& x, KZ_VarParam& rate, const char* a, const Formula& inlet) const {
        return ((x / (Formula(&rate) + Eps())) / Scale(a)) - inlet;
    }
    // ((c * X) / (RATE_POL + EPS)) - inlet: the same with a fixed factor in place of the scale.
    Formula FactorLink(double c, const Formula& x, const Formula& inlet) const {
        return ((Formula(c) * x) / (Formula(&m_s.RATE_POL) + Eps())) - inlet;
    }
    // ((0.001 * MW) / (SEGMENT_MW + EPS)) - (0.001 * DP): a molecular weight from a degree of polymerisation.
    Formula MolWeight(const Formula& mw, const Formula& segmentMw, const Formula& dp) const {
        return ((Formula(0.001) * mw) / (segmentMw + Eps())) - (Formula(0.001) * dp);
    }
    // (0.001 * (PDI * DPN)) - (0.001 * DPW).
    Formula Dispersity(const Formula& pdi, const Formula& dpn, const Formula& dpw) const {
        return (Formula(0.001) * (pdi * dpn)) - (Formula(0.001) * dpw);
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
    Formula ZerothMoment() const;
    Formula SegmentFlow(const char* g) const;
    Formula SecondMoment() const;
    Formula ZerothMomentOfSites() const;
    Formula SegmentFlowOfSites(const char* g) const;
    Formula SecondMomentOfSites() const;

private:
    KZ_ORVALEN& m_s;
    frame::EquationWalk& m_walk;
};

}  // namespace stream
