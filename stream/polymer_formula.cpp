/*
 * Builds equations as flat token lists in prefix order and supplies the polymer formulas that
 * several attribute blocks share. Formula's operators join token lists, the sum helpers wrap a
 * list of terms in one token, and PolymerTerms combines both with the stream's elements and
 * scales. Some of its methods return a residual for the caller to number; others write their
 * equations to the walk themselves. Parentheses in the C++ expressions decide the emitted tree, so
 * regrouping a formula changes the output even where the algebra is equal.
 */
#include "stream/polymer_formula.h"

#include "frame/procedure_call.h"
#include "props/common.h"

namespace stream {

using frame::Expr;

Formula Formula::Apply(EOp op, const Formula& a) {
    Formula f;
    f.m_tokens.reserve(1 + a.m_tokens.size());
    f.m_tokens.push_back(op);
    f.m_tokens.insert(f.m_tokens.end(), a.m_tokens.begin(), a.m_tokens.end());
    return f;
}

// The second operand goes after the whole of the first, so (x - y) * 2 becomes Times, Minus, x, y,
// 2. Swapping the operands would reverse differences and quotients.
Formula Formula::Apply(EOp op, const Formula& a, const Formula& b) {
    Formula f = Apply(op, a);
    f.m_tokens.insert(f.m_tokens.end(), b.m_tokens.begin(), b.m_tokens.end());
    return f;
}

// The lambda returns its Expr by value because tokens() refers into a temporary Formula that ends
// with the call. SumInts and SumPairs depend on the same copy.
Formula Sum(const TWValue& set, const std::function<Formula(const char*)>& term) {
    return Formula::Of(frame::SumOver(set, [&](const char* k) -> Expr { return term(k).tokens(); }));
}

Formula SumInts(const TWValue& set, const std::function<Formula(int)>& term) {
    return Formula::Of(
        frame::SumOverInts(set, [&](const KZ_IntegerSetIter& m) -> Expr { return term(m.fv()).tokens(); }));
}

// One sum whose terms run over the inner set within each outer member: the
// inner sums' terms, each already rid of its missing elements, side by side.
Formula SumPairs(const TWValue& outer, const TWValue& inner, const std::function<Formula(const char*, int)>& term) {
    std::vector<Expr> terms;
    for (KZ_StringSetIter k(outer); k.Next();) {
        const char* member = k.fv();
        frame::Tok sum =
            frame::SumOverInts(inner, [&](const KZ_IntegerSetIter& m) -> Expr { return term(member, m.fv()).tokens(); });
        // Two outer members with three inner ones give one sum of six terms, not a sum of two
        // sums. An empty inner set adds nothing.
        for (Expr& t : sum.terms) terms.push_back(std::move(t));
    }
    return Formula::Of(frame::Tok(std::move(terms)));
}

Formula PolymerTerms::SegSum(const char* a) const {
    return Sum(Segments(), [&](const char* k) { return Seg(k, a); });
}

Formula PolymerTerms::SiteSum(const char* a) const {
    return SumInts(Sites(), [&](int m) { return Site(m, a); });
}

Formula PolymerTerms::SiteSegSum(int s, const char* a) const {
    return Sum(Segments(), [&](const char* k) { return SiteSeg(k, s, a); });
}

Formula PolymerTerms::SegSiteSum(const char* g, const char* a) const {
    return SumInts(Sites(), [&](int m) { return SiteSeg(g, m, a); });
}

Formula PolymerTerms::PairSum(const char* a) const {
    return SumPairs(Segments(), Sites(), [&](const char* k, int m) { return SiteSeg(k, m, a); });
}

Formula PolymerTerms::Average(const Formula& v, const Formula& A, const Formula& B, const char* a,
                              const char* b) const {
    // The common 0.001 scales the residual alone. With A 4 at scale 10 and B 2 at scale 0.01, v is
    // 4 / 2 * 10 / 0.01 = 2000. EPS joins B before the scales are applied.
    return (Formula(0.001) * v) - ((((Formula(0.001) * A) / (Eps() + B)) * Scale(a)) / Scale(b));
}

Formula PolymerTerms::Frequency(const Formula& v, const Formula& A, const Formula& B, const char* a,
                                const char* b) const {
    return v - ((((Formula(1000.0) * A) / (Eps() + B)) * Scale(a)) / Scale(b));
}

Formula PolymerTerms::ScaledShare(const Formula& v, const Formula& A, const Formula& B, const char* a,
                                  const char* b) const {
    return v - (((A / (Eps() + B)) * Scale(a)) / Scale(b));
}

void PolymerTerms::SegmentMolWeights(int equation, std::int32_t callSite) const {
    // Constructing the temporary is what makes the call. It bypasses Attribute, so the group
    // offset 208 is given here.
    frame::ProcedureCall<KZProc_PMOLWEIGHTS_SEG>(m_walk, equation, 208, callSite,
                                                 {props::Each(Segments(), m_s.MWSEGS)});
}

void PolymerTerms::MassFlow(int equation, KZ_VarParam& mass, const TWValue& components) const {
    for (KZ_StringSetIter c(components); c.Next();)
        Attribute(equation, Formula(&mass) - ((Formula(m_s.IN_F.Z(c.fv())) * &m_s.IN_F.F) * m_s.MWC(c.fv())));
}

void PolymerTerms::CatalystSiteFractions(int first) const {
    KZ_ORVALEN& s = m_s;
    auto held = [&](const char* a, const Formula& fraction) {
        return Formula(s.IN_F.CATSCALAR(a)) - ((fraction * &s.MAX_SITES) / Scale(a));
    };
    // Each attribute has a fixed offset from first, present or not. CPSFRAC 0.25 with MAX_SITES
    // 0.008 and scale 0.001 gives an inlet value of 2.
    if (Has(s.CATATTS, "CPSFLOW")) Attribute(first, held("CPSFLOW", &s.CPSFRAC));
    if (Has(s.CATATTS, "CDSFLOW")) Attribute(first + 1, held("CDSFLOW", &s.CDSFRAC));
    const struct {
        const char* attribute;
        KZ_ARRAY_I<KZ_CAT_FRACTION>& fraction;
    } perSite[] = {{"CVSFLOW", s.CVSFRAC}, {"CISFLOW", s.CISFRAC}};
    int equation = first + 2;
    for (const auto& row : perSite) {
        if (Has(s.CATSITEATTS, row.attribute))
            for (KZ_IntegerSetIter j(Sites()); j.Next();)
                Attribute(equation, Formula(s.IN_F.CATSITE(j.fv(), row.attribute)) -
                                        ((Formula(row.fraction(j.fv())) * &s.MAX_SITES) / Scale(row.attribute)));
        // Advances even when the attribute is absent, so CISFLOW stays at first + 3: 259 for a
        // feed, 318 in the derived block.
        ++equation;
    }
}

Formula PolymerTerms::ZerothMoment() const {
    // This residual is in units of the scaled attribute, whereas ZerothMomentOfSites is in units
    // of ZMOMC. Both state the same factor: ZMOMC 0.02 matches an unscaled moment of 0.00002.
    return ((Formula(0.001) * &m_s.ZMOMC) / Scale("ZMOM")) - Scalar("ZMOM");
}

Formula PolymerTerms::SegmentFlow(const char* g) const {
    return ((Formula(0.001) * m_s.SFLOWC(g)) / Scale("SFLOW")) - Seg(g, "SFLOW");
}

Formula PolymerTerms::SecondMoment() const { return (Formula(&m_s.SMOMC) / Scale("SMOM")) - Scalar("SMOM"); }

Formula PolymerTerms::ZerothMomentOfSites() const {
    return Formula(&m_s.ZMOMC) - (Formula(1000.0) * (SiteSum("SZMOM") * Scale("SZMOM")));
}

Formula PolymerTerms::SegmentFlowOfSites(const char* g) const {
    return Formula(m_s.SFLOWC(g)) - (Formula(1000.0) * (SegSiteSum(g, "SSFLOW") * Scale("SSFLOW")));
}

Formula PolymerTerms::SecondMomentOfSites() const {
    // SMOMC has no factor of 1000 here or in SecondMoment, so the two forms agree with each other.
    return Formula(&m_s.SMOMC) - (SiteSum("SSMOM") * Scale("SSMOM"));
}

}  // namespace stream
