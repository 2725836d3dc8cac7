// Small model classes for the host's tests, written on the library's
// skeleton: a model with options, a component array, a global, a
// conditional block, a port and an array of sub-models whose element links
// the containing model's pressure.
#pragma once
#include "frame/skeleton.h"

namespace toy {

// Real variables over a string set.
class VarArray : public KZ_BASE_S {
public:
    KZ_Type* NewElement() override { return new KZ_REALVARIABLE(true); }
    // Gives null when Find has nothing for the key or the element is of another type, so callers
    // must be ready for a null pointer.
    KZ_REALVARIABLE* operator()(const char* key) const { return dynamic_cast<KZ_REALVARIABLE*>(Find(key)); }
};

// Model elements over an integer set.
template <class T>
class ModelArray : public KZ_BASE_I {
public:
    // Elements start with no container, just as the library's factories create their top-level
    // models.
    KZ_Type* NewElement() override { return new T(true, nullptr); }
    T* operator()(int i) const { return dynamic_cast<T*>(Find(i)); }
};

// Typed access to a global through its link: ptr() asks for the link afresh on each call and gives
// null if that is no real parameter.
class Global : public KZ_GlobalBase {
public:
    KZ_Type* NewGlobal() override { return new KZ_REALPARAMETER(true); }
    KZ_REALPARAMETER* ptr() const { return dynamic_cast<KZ_REALPARAMETER*>(GlobalLink()); }
};

// Typed access to a link to an outside variable or parameter; ptr() gives null while nothing of
// that kind is linked.
class External : public KZ_ExternalBase {
public:
    KZ_VarParam* ptr() { return dynamic_cast<KZ_VarParam*>(ExternalLink()); }
};

class KZ_TOYPORT : public KZ_Generated<KZ_TOYPORT, KZ_GENERICPORT> {
public:
    KZ_TOYPORT(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        // Called from the constructor body because only here, after the base and the member
        // initialisers have run, do the members exist.
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Port TOYPORT\tV12"; }
    template <class V>
    void VisitMembers(V&& v) {
        v(FLOW, "FLOW", "Flow");
    }
    void Assignments(frame::Assign& a) { a.Value(1, &FLOW, 2.0); }

    KZ_REALVARIABLE FLOW{true};
};

class KZ_TOYSUB : public KZ_Generated<KZ_TOYSUB, KZ_GENERICMODEL> {
public:
    KZ_TOYSUB(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model TOYSUB\tV12"; }
    template <class V>
    void VisitMembers(V&& v) {
        v(T, "T", "Temperature");
        v(P, "P", nullptr);
        v(MODE, "MODE", "Own option");
    }
    void Assignments(frame::Assign& a) {
        a.Value(1, &T, 10.0);
        // The containing TOY assigns the same option from its own statement 8, so an element of
        // SUB has two sources for it.
        a.Value(2, &MODE, "Own");
    }
    // Skipped in both walks when the sub-model stands alone (P unresolved).
    void Equations(frame::EquationWalk& w) { w.Equation("Link", 2, {EOp_Minus, &T, P.ptr()}); }

    KZ_REALVARIABLE T{true};
    External P;
    KZ_STRINGPARAMETER MODE{true};
};

// MODE decides the structure: it selects the contents of KZ_SUB_SET1, which in turn dimensions
// SUB. The equations are token lists in prefix order, each operator ahead of its operands.
class KZ_TOY : public KZ_Generated<KZ_TOY, KZ_GENERICMODEL> {
public:
    KZ_TOY(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model TOY\tV12"; }
    template <class V>
    void VisitMembers(V&& v) {
        v(MODE, "MODE", "Option");
        v(T, "T", "Temperature");
        v(P, "P", "Pressure");
        v(X, "X", "Mole fractions");
        v(F, "F", nullptr);
        v(FCUM, "FCUM", nullptr);
        v(SOLMODE, "SOLMODE", nullptr);
        v(TOL, "TOL", "Smoothing tolerance");
        v(G, "G", "Shared");
        v(IN_F, "IN_F", "Inlet", 4);
        v(KZ_SUB_SET1, "KZ_SUB_SET1", nullptr);
        v(SUB, "SUB", nullptr);
    }
    void SizeArrays() {
        X.SetDim(ComponentList());
        SUB.SetDim(KZ_SUB_SET1);
    }
    // The order matters: MODE gets its value before it is read to choose the set, and the set is
    // assigned before SUB(1) is looked up.
    void Assignments(frame::Assign& a) {
        a.Value(1, G.ptr(), 3.0);
        a.Value(2, &MODE, "Plain");
        a.Valid(3, &MODE, KZ_StrSetValue("Plain\"Sub\""));
        a.Value(4, &T, 25.0);
        a.Value(5, &P, 1.0);
        a.Value(6, &TOL, 1e-4);
        // CompareCI gives 0 for texts equal but for case, so "SUB" selects the sub-model too,
        // while the default "Plain" does not.
        const bool sub = TWValue::CompareCI("Sub", MODE.v().String()) == 0;
        // The range 1 to 1 holds the single member 1; the range 1 to 0 is empty.
        a.Value(7, &KZ_SUB_SET1, sub ? KZ_IntSetValue(1, 1) : KZ_IntSetValue(1, 0));
        // Without an element 1 the target is a null pointer, which also keeps MODE from being
        // reached through null.
        a.Value(8, SUB(1) ? &SUB(1)->MODE : nullptr, "FromParent");
        // The division happens only inside the loop, so an empty list never divides by zero; four
        // components get 0.25 each.
        const int n = ComponentList().v().SetSize();
        for (KZ_StringSetIter it(ComponentList().v()); it.Next();) a.Value(9, X(it.v()), 1.0 / n);
    }
    void Equations(frame::EquationWalk& w) {
        // Reads as T - 2 * P; the values assigned above, 25 and 1, give 23.
        w.Equation("Balance", 1, {EOp_Minus, &T, EOp_Times, 2.0, &P});
        frame::Tok sum = frame::SumOver(w.value(ComponentList()), [&](const char* c) -> frame::Expr { return {X(c)}; });
        w.Equation(2, 1, {EOp_Minus, sum, 1});
        // Left incomplete on purpose: the minus still lacks its second operand, which the tokens
        // appended below supply.
        frame::Expr smooth{EOp_Minus, &F};
        const frame::Expr max = frame::SmoothMax({EOp_Minus, &T, &P}, &TOL);
        smooth.insert(smooth.end(), max.begin(), max.end());
        w.Equation("Smooth", 2, smooth);
        // The condition compares |SOLMODE - 1| with 1e-05: SOLMODE 1 gives 0, SOLMODE 0 gives 1.
        // Both branches register under the same numbers, one with FCUM' + FCUM, the other with
        // 3600 * FCUM' - F.
        w.Conditional(
            "KZ_If4", [&] { w.Equation(4, 3, {EOp_Plus, &FCUM.DERIVATIVE(), &FCUM}); },
            {EOp_Compare, EOp_Abs, EOp_Plus, -1.0, &SOLMODE, 1e-05},
            [&] { w.Equation(4, 3, {EOp_Minus, EOp_Times, &FCUM.DERIVATIVE(), 3600, &F}); });
        // Reads as P - T / G, so the equation reaches outside the model through the global's link.
        w.Equation("Global", 3, {EOp_Minus, &P, EOp_Divide, &T, G.ptr()});
    }

    KZ_STRINGPARAMETER MODE{true};
    KZ_REALVARIABLE T{true}, P{true};
    VarArray X;
    KZ_REALVARIABLE F{true}, FCUM{true}, SOLMODE{true};
    KZ_REALPARAMETER TOL{true};
    Global G;
    KZ_TOYPORT IN_F{true, nullptr};
    KZ_INTEGERSET KZ_SUB_SET1;
    ModelArray<KZ_TOYSUB> SUB;
};

}  // namespace toy
