// Toy models with known roots for the host's Newton solver.
//
// ROOTS (explicit equations only; components give W, fixed by the model):
//   Square:  sqr(X) - A            X = sqrt(A), X in [0, 10]
//   Product: Y * X - 1             Y = 1 / X
//   Total:   S - sum(W(c))         S = 1 (W = 1/n each)
//   Branch:  first branch Z + Y, second branch Z - 2 * Y, under a condition
//            chosen by CMODE: "SW" SW < 1.0; "X" X < 1.2; "Z" 0.0 < Z.
//
// PROCTOY (a procedure call whose wrapper is FakeProcedure):
//   Spec:    Q - 5.0
//   Fake[1]: Q = T^2 + P           (rows: 1, -2T, -1)
//   Fake[2]: R = T * P             (rows: 1, -P, -T)
//   P is fixed at 1 by the model, T in [0, 100]: T = 2, R = 2.
//
// TWINS (two equations that say the same thing, K a parameter):
//   Pair:    X + 3 Y - 4 K
//   Twin:    0.1 X + 0.3 Y - 0.4 K     (Pair over 10, rounded)
//   Every point on the line solves both; the Jacobian has no zero row and
//   its elimination leaves a pivot of rounding, not of 0.
// LINKTOY (an identity: its sub-model's V, an external link, is its own V):
//   Same:    SUBS(1).V - V         V less itself: an identity, no row
//   Value:   V - 3.0               V = 3
//   Again:   V - 4.0               with MODE "Twice": two rows hold V
//                                  alone, and no choice of fixes squares them
// Two faults for the pattern check, each in one output value:
//   HiddenInput:     Fake[2] computes R = T * P + Q, but its row and its
//                    operands leave Q out (a missing non-zero);
//   WrongDerivative: Fake[1]'s row gives -T for its derivative by T.
#pragma once
#include <algorithm>
#include <cmath>

#include "frame/skeleton.h"
#include "host/ruvuvu/procedure.h"
#include "host/tests/toy/toy_models.h"

namespace toy {

class KZ_ROOTS : public KZ_Generated<KZ_ROOTS, KZ_GENERICMODEL> {
public:
    explicit KZ_ROOTS(bool construct = true, KZ_Container* container = nullptr) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model ROOTS\tV12"; }
    template <class V>
    void VisitMembers(V&& v) {
        v(A, "A", "Square of X");
        v(SW, "SW", "Branch switch");
        v(CMODE, "CMODE", "What the condition tests");
        v(X, "X", nullptr);
        v(Y, "Y", nullptr);
        v(S, "S", nullptr);
        v(Z, "Z", nullptr);
        v(W, "W", nullptr);
    }
    void SizeArrays() { W.SetDim(ComponentList()); }
    void Assignments(frame::Assign& a) {
        a.Value(1, &A, 2.0);
        a.Value(2, &SW, 0.0);
        a.Value(3, &CMODE, "SW");
        a.Value(4, &X, 1.0);
        a.Lower(5, &X, 0.0);
        a.Upper(6, &X, 10.0);
        a.Value(7, &Y, 1.0);
        a.Value(8, &S, 0.0);
        a.Value(9, &Z, 0.0);
        const int n = ComponentList().v().SetSize();
        for (KZ_StringSetIter it(ComponentList().v()); it.Next();) {
            a.Value(10, W(it.v()), 1.0 / n);
            a.Spec(11, W(it.v()), KZ_SPEC_FIXED);
        }
    }
    void Equations(frame::EquationWalk& w) {
        w.Equation("Square", 1, {EOp_Minus, EOp_Sqr, &X, &A});
        w.Equation("Product", 1, {EOp_Minus, EOp_Times, &Y, &X, 1});
        w.Equation("Total", 2, {EOp_Minus, &S, frame::SumOver(w.value(ComponentList()), [&](const char* c) {
                                    return frame::Expr{W(c)};
                                })});
        w.Conditional(
            "KZ_If4", [&] { w.Equation("Branch", 3, {EOp_Plus, &Z, &Y}); }, Condition(w),
            [&] { w.Equation("Branch", 3, {EOp_Minus, &Z, EOp_Times, 2, &Y}); });
    }

    KZ_REALPARAMETER A{true}, SW{true};
    KZ_STRINGPARAMETER CMODE{true};
    KZ_REALVARIABLE X{true}, Y{true}, S{true}, Z{true};
    VarArray W;

private:
    frame::Expr Condition(frame::EquationWalk& w) {
        if (w.is(CMODE, "X")) return {EOp_Compare, &X, 1.2};
        if (w.is(CMODE, "Z")) return {EOp_Compare, 0.0, &Z};
        return {EOp_Compare, &SW, 1.0};
    }
};

class KZ_TWINS : public KZ_Generated<KZ_TWINS, KZ_GENERICMODEL> {
public:
    explicit KZ_TWINS(bool construct = true, KZ_Container* container = nullptr) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model TWINS\tV1"; }
    template <class V>
    void VisitMembers(V&& v) {
        v(K, "K", "Scale of the line");
        v(X, "X", nullptr);
        v(Y, "Y", nullptr);
    }
    void SizeArrays() {}
    void Assignments(frame::Assign& a) {
        a.Value(1, &K, 1.0);
        a.Value(2, &X, 1.0);
        a.Value(3, &Y, 1.0);
    }
    void Equations(frame::EquationWalk& w) {
        w.Equation("Pair", 1, {EOp_Minus, EOp_Plus, &X, EOp_Times, 3, &Y, EOp_Times, 4, &K});
        w.Equation("Twin", 1, {EOp_Minus, EOp_Plus, EOp_Times, 0.1, &X, EOp_Times, 0.3, &Y, EOp_Times, 0.4, &K});
    }

    KZ_REALPARAMETER K{true};
    KZ_REALVARIABLE X{true}, Y{true};
};

class KZ_LINKSUB : public KZ_Generated<KZ_LINKSUB, KZ_GENERICMODEL> {
public:
    KZ_LINKSUB(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model LINKSUB\tV1"; }
    template <class Visit>
    void VisitMembers(Visit&& v) {
        v(V, "V", nullptr);
    }
    void SizeArrays() {}
    void Assignments(frame::Assign&) {}
    void Equations(frame::EquationWalk&) {}

    External V;
};

class KZ_LINKTOY : public KZ_Generated<KZ_LINKTOY, KZ_GENERICMODEL> {
public:
    explicit KZ_LINKTOY(bool construct = true, KZ_Container* container = nullptr)
        : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model LINKTOY\tV1"; }
    template <class Visit>
    void VisitMembers(Visit&& v) {
        v(MODE, "MODE", "Once or Twice");
        v(V, "V", nullptr);
        v(KZ_SUBS_SET1, "KZ_SUBS_SET1", nullptr);
        v(SUBS, "SUBS", nullptr);
    }
    void SizeArrays() { SUBS.SetDim(KZ_SUBS_SET1); }
    void Assignments(frame::Assign& a) {
        a.Value(1, &MODE, "Once");
        a.Value(2, &V, 1.0);
        a.Value(3, &KZ_SUBS_SET1, KZ_IntSetValue(1, 1));
    }
    void Equations(frame::EquationWalk& w) {
        w.Equation("Same", 1, {EOp_Minus, SUBS(1) ? SUBS(1)->V.ptr() : nullptr, &V});
        w.Equation("Value", 1, {EOp_Minus, &V, 3.0});
        if (w.is(MODE, "Twice")) w.Equation("Again", 1, {EOp_Minus, &V, 4.0});
    }

    KZ_STRINGPARAMETER MODE{true};
    KZ_REALVARIABLE V{true};
    KZ_INTEGERSET KZ_SUBS_SET1;
    ModelArray<KZ_LINKSUB> SUBS;
};

// A procedure class of the host's base that evaluates two closed forms
// itself, laid out as a wrapper lays out its rows: one residual per output
// value; per output value a row of the output's coefficient 1 and then one
// entry per input that is a solver variable (T, P), fixed or not.
//
// DifferencedRow is no fault: Fake[1] is Q = P + 100 T^2 and its row the
// forward difference a wrapper takes when its routine gives no derivatives
// (step 1e-6, relative beyond |T| = 1), right within the difference's own
// truncation error, which is large beside the derivative near T = 0.
enum class ProcFault { None, HiddenInput, WrongDerivative, DifferencedRow };

class FakeProcedure : public KZ_ProcedureType_F {
public:
    // A status below 0 makes that operation fail (the running position
    // still advances, nothing is written).
    FakeProcedure(const KZ_VarParam& t, const KZ_VarParam& p, const KZ_VarParam& q, const KZ_VarParam& r,
                  int residualStatus, int jacobianStatus, ProcFault fault = ProcFault::None)
        : m_t(t), m_p(p), m_q(q), m_r(r), m_residualStatus(residualStatus), m_jacobianStatus(jacobianStatus),
          m_fault(fault) {
        m_outputCount = 2;
        m_outputValues = 2;
        m_activeInputs = 2;
    }
    const char* EntryPointName() const override { return "TW55IF_FAKE"; }
    const char* LibraryName() const override { return "fake"; }

    std::int32_t Residuals(double* r, std::int32_t* position) override {
        if (m_residualStatus >= 0) {
            r[*position] = m_q.Real() - FirstOutput(m_t.Real());
            const double hidden = m_fault == ProcFault::HiddenInput ? m_q.Real() : 0.0;
            r[*position + 1] = m_r.Real() - (m_t.Real() * m_p.Real() + hidden);
        }
        *position += 2;
        return m_residualStatus;
    }

    std::int32_t Jacobian(double* e, std::int32_t* position) override {
        if (m_jacobianStatus >= 0) {
            const double t = m_t.Real(), h = 1e-6 * std::max(std::fabs(t), 1.0);
            double dqdt = (m_fault == ProcFault::WrongDerivative ? -1.0 : -2.0) * t;
            if (m_fault == ProcFault::DifferencedRow) dqdt = -(FirstOutput(t + h) - FirstOutput(t)) / h;
            const double rows[6] = {1.0, dqdt, -1.0, 1.0, -m_p.Real(), -m_t.Real()};
            for (int i = 0; i < 6; ++i) e[*position + i] = rows[i];
        }
        *position += 6;
        return m_jacobianStatus;
    }

private:
    // Fake[1]'s closed form at T = t: T^2 + P (100 T^2 + P differenced).
    double FirstOutput(double t) const { return (m_fault == ProcFault::DifferencedRow ? 100.0 : 1.0) * t * t + m_p.Real(); }

    const KZ_VarParam &m_t, &m_p, &m_q, &m_r;
    int m_residualStatus, m_jacobianStatus;
    ProcFault m_fault;
};

class KZ_PROCTOY : public KZ_GENERICMODEL {
public:
    explicit KZ_PROCTOY(int residualStatus = 0, int jacobianStatus = 0, ProcFault fault = ProcFault::None)
        : KZ_GENERICMODEL(false, nullptr), m_residualStatus(residualStatus), m_jacobianStatus(jacobianStatus),
          m_fault(fault) {
        for (auto [var, name] : {std::pair{&T, "T"}, {&P, "P"}, {&Q, "Q"}, {&R, "R"}})
            var->AddProperty(this, name, nullptr, 0, false);
        P.SetCurrent(1.0);
        P.AssignAttr(KZ_Attr::SPEC, TWValue(KZ_SPEC_FIXED), kRankDefault, nullptr);
        T.AssignAttr(KZ_Attr::LOWER, TWValue(0.0), kRankDefault, nullptr);
        T.AssignAttr(KZ_Attr::UPPER, TWValue(100.0), kRankDefault, nullptr);
    }

    int SetUpEquations() override {
        m_base = m_stLastGroup;
        SetGroupLimits(m_base + 1);
        AddNonZero(Q);
        SetGroupLimits(m_base + 2);
        m_nonZeroCount += 6;
        return SetLocalEqnCount(3);
    }

    int JacPattern(std::int64_t*& p, std::int64_t*& q, KZ_EquationType** r) override {
        ResetExpressions();
        int counter = KZ_GENERICMODEL::JacPattern(p, q, r);
        AddEquation("Spec", counter, m_base + 1);
        AddOp(EOp_Minus, counter - 1);
        AddTerm(Q, p, q, counter - 1);
        AddTerm(5.0, counter - 1);
        auto* proc = new FakeProcedure(T, P, Q, R, m_residualStatus, m_jacobianStatus, m_fault);
        if (!proc) return counter;
        const KZ_VarParam* outputs[] = {&Q, &R};
        for (int k = 0; k < 2; ++k) {
            auto* eq = new KZ_ProcedureEquationType(proc, k + 1, 1, this, "Fake", counter, 0, k ? "[2]" : "[1]");
            if (!eq) break;
            AddEquation(eq, counter, m_base + 2);
            AddProcExpression(proc, k + 1, counter - 1, "Fake");
            for (const KZ_VarParam* v : {outputs[k], &static_cast<const KZ_VarParam&>(T),
                                         &static_cast<const KZ_VarParam&>(P)})
                AddTerm(*v, p, q, counter - 1);
        }
        AddProcCall(proc, m_base + 2);
        proc->Release();
        return counter;
    }

    KZ_REALVARIABLE T{true}, P{true}, Q{true}, R{true};

private:
    int m_residualStatus, m_jacobianStatus;
    ProcFault m_fault;
    int m_base = 0;
};

}  // namespace toy
