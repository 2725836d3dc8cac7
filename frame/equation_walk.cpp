#include "frame/equation_walk.h"

#include <unordered_set>

#include "types/missing.h"

namespace types {

// Set only for the length of one walk (MissLogScope puts back what was
// there), and the host runs one model operation at a time. Not
// thread_local: a thread-local block of a library the host unloads again is
// left behind in every thread, where the leak checker's scan of the
// thread's storage faults.
MissLog*& ActiveMissLog() {
    static MissLog* log = nullptr;
    return log;
}

}  // namespace types

namespace frame {

using types::ActiveMissLog;
using types::MissLog;

namespace {

// The operands the sums of an expression dropped, those of the sums inside
// kept terms included: how many, and the elements they named.
struct Dropped {
    int count = 0;
    std::vector<std::string> named;
};

void CollectDropped(const Expr& e, Dropped& out) {
    for (const Tok& t : e) {
        if (t.kind != Tok::Kind::Sum) continue;
        out.count += static_cast<int>(t.dropped.size());
        for (const std::vector<std::string>& operand : t.dropped) out.named.insert(out.named.end(), operand.begin(), operand.end());
        for (const Expr& term : t.terms) CollectDropped(term, out);
    }
}

Dropped DroppedIn(const Expr& e) {
    Dropped d;
    CollectDropped(e, d);
    return d;
}

// One term of a sum: the lookups that missed while it was built name it
// when the sum drops it (with what the sums inside it dropped); a kept
// term's misses were its own tests and are forgotten.
class SumTerm {
public:
    SumTerm() : m_mark(ActiveMissLog() ? ActiveMissLog()->misses.size() : 0) {}

    // True when the term stays in the sum; else its record goes to `dropped`.
    bool Kept(const Expr& term, std::vector<std::vector<std::string>>& dropped) const {
        const bool kept = !HasMissing(term);
        MissLog* log = ActiveMissLog();
        if (!kept) {
            std::vector<std::string> named;
            if (log) named.assign(log->misses.begin() + static_cast<std::ptrdiff_t>(m_mark), log->misses.end());
            const std::vector<std::string> inner = DroppedIn(term).named;
            named.insert(named.end(), inner.begin(), inner.end());
            dropped.push_back(std::move(named));
        }
        if (log) log->misses.resize(m_mark);
        return kept;
    }

private:
    std::size_t m_mark;
};

// One term of a sum, kept unless it names a missing element.
void AddSumTerm(Tok& sum, const std::function<Expr()>& make) {
    SumTerm record;
    Expr term = make();
    if (record.Kept(term, sum.dropped)) sum.terms.push_back(std::move(term));
}

// Each element once, in the order met, ", " between; the fallback when
// nothing was named.
std::string Listed(const std::vector<std::string>& elements) {
    std::unordered_set<std::string> seen;
    std::string text;
    for (const std::string& e : elements)
        if (seen.insert(e).second) text += (text.empty() ? "" : ", ") + e;
    return text.empty() ? "an element the model did not name" : text;
}

}  // namespace

bool HasMissing(const Expr& e) {
    for (const Tok& t : e)
        if (t.kind == Tok::Kind::Var && !t.var) return true;
    return false;
}

Tok SumOver(const TWValue& set, const std::function<Expr(const char*)>& f) {
    Tok sum(std::vector<Expr>{});
    for (KZ_StringSetIter it(set); it.Next();) AddSumTerm(sum, [&] { return f(it.String()); });
    return sum;
}

// Loop-index operands of e that name `from` name `to` instead, in nested sums too.
static void PointLoopAt(Expr& e, const KZ_IntegerSetIter* from, const KZ_IntegerSetIter* to) {
    for (Tok& t : e) {
        if (t.kind == Tok::Kind::Loop && t.loop == from) t.loop = to;
        for (Expr& term : t.terms) PointLoopAt(term, from, to);
    }
}

Tok SumOverInts(const TWValue& set, const std::function<Expr(const KZ_IntegerSetIter&)>& f) {
    Tok sum(std::vector<Expr>{});
    for (KZ_IntegerSetIter it(set); it.Next();) {
        SumTerm record;
        Expr term = f(it);
        if (!record.Kept(term, sum.dropped)) continue;
        // The loop moves on and ends before the sum is walked: the term gets
        // an iterator of its own, standing at its member.
        auto at = std::make_shared<const KZ_IntegerSetIter>(it);
        PointLoopAt(term, &it, at.get());
        sum.loops.push_back(std::move(at));
        sum.terms.push_back(std::move(term));
    }
    return sum;
}

Tok SumOverPairs(const TWValue& outer, const TWValue& inner, const std::function<Expr(const char*, int)>& f) {
    Tok sum(std::vector<Expr>{});
    for (KZ_StringSetIter a(outer); a.Next();)
        for (KZ_IntegerSetIter b(inner); b.Next();) AddSumTerm(sum, [&] { return f(a.String(), b.fv()); });
    return sum;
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

void EquationWalk::Skipped(const EqnName& name) { Skipped(name, Expr{}); }

void EquationWalk::Skipped(std::initializer_list<EqnName> names) {
    MissLog* log = ActiveMissLog();
    const std::vector<std::string> misses = log ? log->misses : std::vector<std::string>{};
    for (const EqnName& name : names) {
        if (log) log->misses = misses;
        Skipped(name);
    }
}

void EquationWalk::Skipped(const EqnName& name, const Expr& residual) {
    std::vector<std::string> missing;
    if (MissLog* log = ActiveMissLog()) missing = log->misses;
    const std::vector<std::string> inSums = DroppedIn(residual).named;
    missing.insert(missing.end(), inSums.begin(), inSums.end());
    if (m_skips) m_skips->push_back({name.c_str(), Listed(missing)});
    ForgetMisses();
}

void EquationWalk::ForgetMisses() {
    if (MissLog* log = ActiveMissLog()) log->misses.clear();
}

// After the instance is registered: its index is the counter's last.
void EquationWalk::RecordDropped(const EqnName& name, const Expr& residual) {
    const Dropped dropped = DroppedIn(residual);
    if (dropped.count == 0 || !m_dropped) return;
    m_dropped->push_back({name.c_str(), *m_count - 1, dropped.count, Listed(dropped.named)});
}

void EquationWalk::Equation(const EqnName& name, int offset, const Expr& residual) {
    if (HasMissing(residual)) return Skipped(name, residual);
    ForgetMisses();
    if (m_counting) {
        m_model->SetGroupLimits(group(offset));
        ++*m_count;
        CountOperands(residual);
    } else {
        m_model->AddEquation(name.c_str(), *m_count, group(offset));
        EmitTokens(residual, *m_count - 1);
    }
    RecordDropped(name, residual);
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
