#include "frame/equation_walk.h"

#include "frame/missing.h"

namespace frame {

// Set only for the length of one walk (MissLogScope puts back what was
// there), and the host runs one model operation at a time. Not
// thread_local: a thread-local block of a library the host unloads again is
// left behind in every thread, where the leak checker's scan of the
// thread's storage faults.
std::vector<std::string>*& ActiveMissLog() {
    static std::vector<std::string>* log = nullptr;
    return log;
}

namespace {

// A sum drops a missing term by design: its misses name no skip.
class SumTermMisses {
public:
    SumTermMisses() : m_mark(ActiveMissLog() ? ActiveMissLog()->size() : 0) {}
    ~SumTermMisses() {
        if (ActiveMissLog()) ActiveMissLog()->resize(m_mark);
    }

private:
    std::size_t m_mark;
};

// One term of a sum, kept unless it names a missing element.
void AddSumTerm(std::vector<Expr>& terms, const std::function<Expr()>& make) {
    SumTermMisses misses;
    Expr term = make();
    if (!HasMissing(term)) terms.push_back(std::move(term));
}

}  // namespace

bool HasMissing(const Expr& e) {
    for (const Tok& t : e)
        if (t.kind == Tok::Kind::Var && !t.var) return true;
    return false;
}

Tok SumOver(const TWValue& set, const std::function<Expr(const char*)>& f) {
    std::vector<Expr> terms;
    for (KZ_StringSetIter it(set); it.Next();) AddSumTerm(terms, [&] { return f(it.String()); });
    return Tok(std::move(terms));
}

Tok SumOverInts(const TWValue& set, const std::function<Expr(const KZ_IntegerSetIter&)>& f) {
    std::vector<Expr> terms;
    for (KZ_IntegerSetIter it(set); it.Next();) AddSumTerm(terms, [&] { return f(it); });
    return Tok(std::move(terms));
}

Tok SumOverPairs(const TWValue& outer, const TWValue& inner, const std::function<Expr(const char*, int)>& f) {
    std::vector<Expr> terms;
    for (KZ_StringSetIter a(outer); a.Next();)
        for (KZ_IntegerSetIter b(inner); b.Next();) AddSumTerm(terms, [&] { return f(a.String(), b.fv()); });
    return Tok(std::move(terms));
}

Expr SmoothMax(const Expr& a, const KZ_VarParam* tol) {
    Expr e{EOp_Times, 0.5, EOp_Plus};
    e.insert(e.end(), a.begin(), a.end());
    e.insert(e.end(), {EOp_Sqrt, EOp_Plus, EOp_Sqr});
    e.insert(e.end(), a.begin(), a.end());
    e.push_back(tol);
    return e;
}

EquationWalk EquationWalk::Counting(KZ_ModelTypeEx& model, KZ_ModelTypeEx* countingTarget, int groupBase,
                                    int& count) {
    EquationWalk w;
    w.m_counting = true;
    w.m_model = &model;
    w.m_target = countingTarget ? countingTarget : &model;
    w.m_groupBase = groupBase;
    w.m_count = &count;
    return w;
}

EquationWalk EquationWalk::Emitting(KZ_ModelTypeEx& model, int groupBase, std::int64_t*& p, std::int64_t*& q,
                                    int& counter) {
    EquationWalk w;
    w.m_counting = false;
    w.m_model = &model;
    w.m_target = &model;
    w.m_groupBase = groupBase;
    w.m_count = &counter;
    w.m_p = &p;
    w.m_q = &q;
    return w;
}

void EquationWalk::Skipped(const EqnName& name) {
    std::string missing;
    if (std::vector<std::string>* log = ActiveMissLog())
        for (const std::string& m : *log) missing += (missing.empty() ? "" : " ") + m;
    if (m_skips) m_skips->push_back({name.c_str(), missing.empty() ? "an unresolved link" : missing});
    ForgetMisses();
}

void EquationWalk::ForgetMisses() {
    if (std::vector<std::string>* log = ActiveMissLog()) log->clear();
}

void EquationWalk::Equation(const EqnName& name, int offset, const Expr& residual) {
    if (HasMissing(residual)) return Skipped(name);
    ForgetMisses();
    if (m_counting) {
        m_model->SetGroupLimits(group(offset));
        ++*m_count;
        CountOperands(residual);
        return;
    }
    m_model->AddEquation(name.c_str(), *m_count, group(offset));
    EmitTokens(residual, *m_count - 1);
}

void EquationWalk::CountOperands(const Expr& e) {
    for (const Tok& t : e) {
        switch (t.kind) {
        case Tok::Kind::Var: m_model->AddNonZero(*t.var); break;
        case Tok::Kind::Loop: m_model->AddNonZero(*t.loop); break;
        case Tok::Kind::Sum:
            for (const Expr& term : t.terms) CountOperands(term);
            break;
        default: break;
        }
    }
}

void EquationWalk::EmitTokens(const Expr& e, int index) {
    KZ_ModelExtensions& x = *m_model;
    for (const Tok& t : e) {
        switch (t.kind) {
        case Tok::Kind::Op: x.AddOp(t.op, index); break;
        case Tok::Kind::Real: x.AddTerm(t.real, index); break;
        case Tok::Kind::Int: x.AddTerm(t.integer, index); break;
        case Tok::Kind::Var: x.AddTerm(*t.var, *m_p, *m_q, index); break;
        case Tok::Kind::Loop: x.AddTerm(*t.loop, *m_p, *m_q, index); break;
        case Tok::Kind::Sum:
            x.AddOp(EOp_Sigma, index);
            for (const Expr& term : t.terms) EmitTokens(term, index);
            x.AddOp(EOp_EndList, index);
            break;
        }
    }
}

void EquationWalk::Conditional(const char* name, const std::function<void()>& first, const Expr& condition,
                               const std::function<void()>& second) {
    const int start = *m_count;
    first();
    m_model->AddConditional();
    if (!m_counting) {
        m_model->AddCondExpress(start, name, 1);
        // The cursors pass as for any operand; the host takes no pattern entry
        // inside a condition. A missing operand leaves the condition empty.
        if (!HasMissing(condition)) EmitTokens(condition, *m_count - 1);
        else Skipped(name);
        m_model->EndCondExpress(*m_count - 1);
    }
    *m_count = start;
    second();
    m_model->AddConditional();
}

}  // namespace frame
