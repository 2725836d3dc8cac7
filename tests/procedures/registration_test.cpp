// Counting a bound call's equations and non-zeros, and registering one
// procedure equation per output value with a host model.
#include "tests/procedures/fixture.h"

namespace {

using proctest::Arg;
using proctest::HostModel;
using proctest::Members;

class Registration : public proctest::AllocBalance {
protected:
    KZ_COMPONENTLISTNAME list;
    Members m;

    // A registering wrapper bound in both passes.
    template <class P>
    P* Bound(const std::vector<Arg>& args) {
        P* proc = proctest::NewProc<P>(false, &list);
        for (int pass = 0; pass < 2; ++pass) {
            proctest::Bind(*proc, args);
            proc->EndArgs();
        }
        return proc;
    }
};

std::vector<std::string> Qualifiers(const HostModel& h) {
    std::vector<std::string> out;
    for (const KZ_ProcedureEquationType* e : h.ProcEquations()) out.push_back(e->qualifier);
    return out;
}

std::vector<std::string> Operands(const KZ_EquationType& e) {
    std::vector<std::string> out;
    for (const KZ_Token& t : e.tokens) out.push_back(t.kind == KZ_Token::Kind::Variable ? t.text : "?");
    return out;
}

// Counting: group limits on the target, one equation per output value, and
// outputs x (active inputs + 1) non-zeros.
TEST_F(Registration, CountingTwoPhaseFlash) {
    struct Case {
        const char* what;
        int n;
        bool fixedTemperature;
    } cases[] = {{"all solver variables", 4, false}, {"a fixed temperature", 4, true}, {"no components", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto args = proctest::ArgsFor<KZProc_PFLASH>(m, c.n);
        if (c.fixedTemperature) args[0].vars[0]->OverrideSolverVariable(0);
        KZProc_PFLASH proc(true, 100, &list);
        proctest::Bind(proc, args);
        KZ_GENERICMODEL target(false, nullptr);
        int count = 10;
        const std::int64_t outputs = 2 * c.n + 3;
        const std::int64_t active = c.n + 2 - (c.fixedTemperature ? 1 : 0);
        EXPECT_EQ(proc.CountEquations(&target, 7, count), outputs * (active + 1));
        EXPECT_EQ(count, 10 + outputs);
        ASSERT_EQ(target.Structure().size(), 1u);
        EXPECT_EQ(target.Structure()[0].group, 7);
    }
}

// A call whose outputs are arrays over an empty set counts nothing but still
// sets its group limits; constant inputs bring no non-zero.
TEST_F(Registration, CountingEdgeShapes) {
    KZ_GENERICMODEL target(false, nullptr);
    int count = 0;
    KZProc_PMOLWEIGHTS empty(true, 0, &list);
    proctest::Bind(empty, proctest::ArgsFor<KZProc_PMOLWEIGHTS>(m, 0));
    EXPECT_EQ(empty.CountEquations(&target, 3, count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(target.Structure().size(), 1u);

    KZProc_PDENS_MASS_LIQL constants(true, 0);
    KZ_VarParam& t = m.Real("T");
    t.OverrideSolverVariable(0);
    constants.AddVariableArg(t);
    constants.AddVariableArg(m.Integer("DSID"));
    constants.AddIntegerArg(1);
    constants.AddVariableArg(m.Real("RHOM"));
    EXPECT_EQ(constants.CountEquations(&target, 3, count), 1);
    EXPECT_EQ(count, 1);

    // The structure form behaves as the model form.
    KZ_StructureTypeEx structure;
    EXPECT_EQ(constants.CountEquations(&structure, 4, count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(structure.Structure().size(), 1u);
}

// The vapour enthalpy call: one equation [1], number 1, operands the
// enthalpy, then T, P and the mole fractions in binding order.
TEST_F(Registration, VapourEnthalpyEquation) {
    HostModel h;
    KZ_VarParam &t = m.Real("T"), &p = m.Real("P"), &y1 = m.Real("Y(A)"), &y2 = m.Real("Y(B)"), &hv = m.Real("H");
    auto* proc = Bound<KZProc_PENTH_MOL_VAP>({{false, {&t}}, {false, {&p}}, {true, {&y1, &y2}}, {false, {&hv}}});
    int counter = 5;
    std::int64_t* start = h.p;
    proc->AddEquations(2, 355496000, h.p, h.q, counter, &h.model, "Rig_enth_mol_vap", 0);
    EXPECT_EQ(counter, 6);
    const auto eqs = h.ProcEquations();
    ASSERT_EQ(eqs.size(), 1u);
    const KZ_ProcedureEquationType& e = *eqs[0];
    EXPECT_EQ(e.name, "Rig_enth_mol_vap");
    EXPECT_EQ(e.qualifier, "[1]");
    EXPECT_EQ(e.number, 1);
    EXPECT_EQ(e.index, 5);
    EXPECT_EQ(e.group, 2);
    EXPECT_EQ(e.callSite, 355496000);
    EXPECT_EQ(e.flag, 0);
    EXPECT_EQ(e.owner, &h.model);
    EXPECT_EQ(e.procedure, proc);
    EXPECT_TRUE(e.expressionDeclared);
    EXPECT_EQ(Operands(e), (std::vector<std::string>{"H", "T", "P", "Y(A)", "Y(B)"}));
    EXPECT_EQ(h.p - start, 5);
    EXPECT_EQ(start[0], reinterpret_cast<std::intptr_t>(&hv));
    // The call comes last, with its group.
    ASSERT_FALSE(h.model.Pattern().empty());
    const KZ_PatternEntry& call = h.model.Pattern().back();
    EXPECT_EQ(call.kind, KZ_PatternEntry::Kind::ProcCall);
    EXPECT_EQ(call.proc, proc);
    EXPECT_EQ(call.group, 2);
    EXPECT_TRUE(h.model.ExpressionErrors().empty());
    proc->Release();
}

// Element numbers restart for every array output while equation numbers run on.
TEST_F(Registration, FlashQualifiersAndNumbers) {
    const int n = 3;
    HostModel h;
    auto* proc = Bound<KZProc_PFLASH>(proctest::ArgsFor<KZProc_PFLASH>(m, n));
    int counter = 0;
    proc->AddEquations(1, 9, h.p, h.q, counter, &h.model, "Flash", 0);
    EXPECT_EQ(Qualifiers(h), (std::vector<std::string>{"[1_1]", "[1_2]", "[1_3]", "[2_1]", "[2_2]", "[2_3]", "[3]",
                                                       "[4]", "[5]"}));
    const auto eqs = h.ProcEquations();
    for (std::size_t k = 0; k < eqs.size(); ++k) {
        EXPECT_EQ(eqs[k]->number, static_cast<int>(k) + 1);
        EXPECT_EQ(eqs[k]->index, static_cast<int>(k));
        // Each equation's first operand is its own output variable.
        EXPECT_EQ(eqs[k]->tokens.front().var, proc->m_boundVars[n + 2 + k]);
        EXPECT_EQ(eqs[k]->tokens.size(), static_cast<std::size_t>(n + 3));
    }
    EXPECT_EQ(counter, 2 * n + 3);
    proc->Release();
}

// For every class, the qualifiers follow its output shapes: [k] for a scalar
// output, [k_1] .. [k_n] for an array output, k counting outputs only.
TEST_F(Registration, QualifiersFollowOutputShapes) {
    constexpr int n = 2;
    procedures::ForEachProcedure([&]<class P>() {
        SCOPED_TRACE(P::ClassName());
        std::vector<std::string> want;
        for (int i = P::NumInputs(); i < P::NumArgs(); ++i) {
            const std::string k = std::to_string(i - P::NumInputs() + 1);
            if (P::ArgDims(i) == 0) want.push_back("[" + k + "]");
            else
                for (int e = 1; e <= n; ++e) want.push_back("[" + k + "_" + std::to_string(e) + "]");
        }
        HostModel h;
        auto* proc = Bound<P>(proctest::ArgsFor<P>(m, n));
        int counter = 0;
        proc->AddEquations(1, 1, h.p, h.q, counter, &h.model, P::ClassName(), P::kCallFlag);
        EXPECT_EQ(Qualifiers(h), want);
        EXPECT_EQ(counter, static_cast<int>(want.size()));
        for (const KZ_ProcedureEquationType* e : h.ProcEquations()) {
            EXPECT_EQ(e->flag, P::kCallFlag);
            EXPECT_EQ(e->name, P::ClassName());
        }
        EXPECT_TRUE(h.model.ExpressionErrors().empty());
        proc->Release();
    });
}

// Operands: the output variable, then only the inputs the solver solves for;
// a constant is never one, an input bound twice is one twice.
TEST_F(Registration, OperandsAreActiveInputsOnly) {
    HostModel h;
    KZ_VarParam &t = m.Real("T"), &dsid = m.Integer("DSID"), &hl = m.Real("HL"), &x = m.Real("X(A)");
    x.OverrideSolverVariable(0);
    auto* liq = new KZProc_PENTH_MOL_LIQL(false, 0);
    for (int pass = 0; pass < 2; ++pass) {
        liq->AddVariableArg(t);
        liq->BeginArrayArg();
        liq->AddDimension(2);
        liq->AddArrayElement(x);
        liq->AddArrayElement(t);
        liq->AddVariableArg(dsid);
        liq->AddIntegerArg(1);
        liq->AddVariableArg(hl);
        liq->EndArgs();
    }
    int counter = 0;
    liq->AddEquations(1, 1, h.p, h.q, counter, &h.model, "Loc_enth", 0);
    ASSERT_EQ(h.ProcEquations().size(), 1u);
    EXPECT_EQ(Operands(*h.ProcEquations()[0]), (std::vector<std::string>{"HL", "T", "T"}));
    liq->Release();
}

// An output array over an empty set gives no equation; when it is the only
// output the call is registered with a null procedure, and the creator's
// Release ends the wrapper.
TEST_F(Registration, EmptyOutputsRegisterANullCall) {
    HostModel h;
    auto* proc = Bound<KZProc_PMOLWEIGHTS>(proctest::ArgsFor<KZProc_PMOLWEIGHTS>(m, 0));
    int counter = 4;
    proc->AddEquations(6, 1, h.p, h.q, counter, &h.model, "Molweights", 1);
    EXPECT_EQ(counter, 4);
    EXPECT_TRUE(h.model.RegisteredEquations().empty());
    ASSERT_EQ(h.model.Pattern().size(), 1u);
    EXPECT_EQ(h.model.Pattern()[0].proc, nullptr);
    EXPECT_EQ(h.model.Pattern()[0].group, 6);
    EXPECT_EQ(proc->RefCount(), 1);
    const auto before = host::allocStats();
    proc->Release();
    EXPECT_EQ(host::allocStats().frees, before.frees + 3);  // wrapper, cells, bound variables
}

// The host keeps a registered wrapper alive past its creator's Release, for
// as long as its equations and the call registration refer to it.
TEST_F(Registration, ReleaseBalancesWithTheHost) {
    auto* h = new HostModel;
    auto* proc = Bound<KZProc_PKVALUES_WAT>(proctest::ArgsFor<KZProc_PKVALUES_WAT>(m, 3));
    int counter = 0;
    proc->AddEquations(1, 1, h->p, h->q, counter, &h->model, "Kwat", 0);
    proc->Release();
    EXPECT_EQ(proc->RefCount(), 3);  // two equations and the call
    EXPECT_STREQ(proc->EntryPointName(), "TW55IF_gpikvw");
    delete h;  // releases equations and call; the wrapper goes with them
}

// The structure form registers as the model form does.
TEST_F(Registration, StructureFormRegistersAsTheModelForm) {
    KZ_StructureTypeEx structure;
    std::vector<std::int64_t> buffer(64);
    std::int64_t *p = buffer.data(), *q = nullptr;
    structure.StartPattern(buffer.data() + buffer.size());
    auto* proc = Bound<KZProc_PCOPYZ>(proctest::ArgsFor<KZProc_PCOPYZ>(m, 2));
    int counter = 0;
    proc->AddEquations(3, 1, p, q, counter, &structure, "Copyz", 1);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(structure.ProcCalls().size(), 1u);
    proc->Release();
    structure.StartPattern(nullptr);
}

// Without memory for an equation object that equation is left out and the
// counter does not move for it; the others still register.
TEST_F(Registration, EquationWithoutMemoryIsLeftOut) {
    HostModel h;
    auto* proc = Bound<KZProc_PKVALUES_WAT>(proctest::ArgsFor<KZProc_PKVALUES_WAT>(m, 1));
    int counter = 0;
    host::injectAllocFailure(0, 1);
    proc->AddEquations(1, 1, h.p, h.q, counter, &h.model, "Kwat", 0);
    host::injectAllocFailure(0, 0);
    EXPECT_EQ(counter, 1);
    ASSERT_EQ(h.ProcEquations().size(), 1u);
    EXPECT_EQ(h.ProcEquations()[0]->qualifier, "[2]");
    EXPECT_EQ(h.ProcEquations()[0]->number, 2);
    proc->Release();
}

// Registration before the pointer pass is refused: m_boundVars holds nothing yet.
TEST_F(Registration, RegistrationNeedsThePointerPass) {
    HostModel h;
    auto* proc = proctest::NewProc<KZProc_PCOPY1>(false, &list);
    proctest::Bind(*proc, proctest::ArgsFor<KZProc_PCOPY1>(m, 1));
    int counter = 0;
    proc->AddEquations(1, 1, h.p, h.q, counter, &h.model, "Copy", 1);
    EXPECT_EQ(proc->Fault(), KZ_BindFault::NotBound);
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(h.model.Pattern().empty());
    proc->Release();
}

// The host rejects a procedure expression that names no procedure equation.
TEST_F(Registration, HostChecksProcedureExpressions) {
    HostModel h;
    int counter = 0;
    h.model.AddEquation("Plain", counter, 1);
    KZProc_PCOPY1 proc(true, 0);
    h.model.AddProcExpression(&proc, 1, 0, "Plain");
    h.model.AddProcExpression(&proc, 1, 3, "Nowhere");
    EXPECT_EQ(h.model.ExpressionErrors().size(), 3u);
}

}  // namespace
