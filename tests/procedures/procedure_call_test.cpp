// A procedure call as a model states it: counted by the counting walk,
// registered by the emitting walk, skipped in both when an element is missing.
#include <map>

#include "frame/procedure_call.h"
#include "tests/procedures/fixture.h"

namespace {

using frame::EquationWalk;
using frame::ProcArg;
using frame::ProcedureCall;
using proctest::HostModel;

// A vapour-like model's members: T, P, H, RHO, MW and Y over its component list.
class ProcedureCalls : public proctest::AllocBalance {
protected:
    HostModel h;
    proctest::Members m;
    KZ_VarParam &T = m.Real("T"), &P = m.Real("P"), &H = m.Real("H"), &RHO = m.Real("RHO"), &MW = m.Real("MW");
    std::map<std::string, KZ_VarParam*> Y;

    // The host lets go of what the model registered before the balance is read.
    void TearDown() override {
        h.model.StartPattern(nullptr);
        AllocBalance::TearDown();
    }

    void SetComponents(std::initializer_list<const char*> names, bool withY = true) {
        KZ_SetValue set;
        for (const char* n : names) {
            set.Add(n);
            if (withY) Y[n] = &m.Real(std::string("Y(") + n + ")");
        }
        h.model.ComponentList().attr(KZ_Attr::VALUE) = set;
    }
    ProcArg Ys() {
        return ProcArg::Array(h.model.ComponentList().fv(), [this](const char* c) -> const KZ_VarParam* {
            auto it = Y.find(c);
            return it == Y.end() ? nullptr : it->second;
        });
    }

    // The three rigorous calls of a vapour sub-model.
    void Rigorous(EquationWalk& walk) {
        ProcedureCall<KZProc_PENTH_MOL_VAP>(walk, "Rig_enth_mol_vap", 1, 101, {ProcArg::Var(&T), ProcArg::Var(&P), Ys(), ProcArg::Var(&H)});
        ProcedureCall<KZProc_PDENS_MOL_VAP>(walk, "Rig_dens_mol_vap", 1, 102, {ProcArg::Var(&T), ProcArg::Var(&P), Ys(), ProcArg::Var(&RHO)});
        ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_molweight", 2, 103, {Ys(), ProcArg::Var(&MW)});
    }

    int Count(KZ_ModelTypeEx* target = nullptr) {
        int count = 0;
        EquationWalk walk = EquationWalk::Counting(h.model, target, 10, count);
        Rigorous(walk);
        return count;
    }
    int Emit(const std::function<void(EquationWalk&)>& statements) {
        int counter = 0;
        EquationWalk walk = EquationWalk::Emitting(h.model, 10, h.p, h.q, counter);
        statements(walk);
        return counter;
    }
};

// Counting: one equation per output value, the non-zeros on the model, the
// group limits on the counting target, and no allocation at all.
TEST_F(ProcedureCalls, CountingWalk) {
    SetComponents({"A", "B", "C", "D"});
    const int n = 4;
    const auto before = host::allocStats();
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(h.model.m_nonZeroCount, 3 * n + 7);
    std::vector<int> groups;
    for (const KZ_StructureEntry& e : h.model.Structure()) groups.push_back(e.group);
    EXPECT_EQ(groups, (std::vector<int>{11, 11, 12}));
    EXPECT_EQ(host::allocStats().allocations, before.allocations);
}

// A containing extended model takes the group limits; the model keeps its non-zeros.
TEST_F(ProcedureCalls, CountingOnAContainer) {
    SetComponents({"A", "B"});
    KZ_GENERICMODEL container(false, nullptr);
    EXPECT_EQ(Count(&container), 3);
    EXPECT_EQ(container.Structure().size(), 3u);
    EXPECT_TRUE(h.model.Structure().empty());
    EXPECT_EQ(container.m_nonZeroCount, 0);
    EXPECT_EQ(h.model.m_nonZeroCount, 3 * 2 + 7);
}

// Emitting: the same calls registered with the model, each wrapper made with
// its class's mode and the model's component list, then released to the host.
TEST_F(ProcedureCalls, EmittingWalk) {
    SetComponents({"A", "B", "C"});
    EXPECT_EQ(Emit([&](EquationWalk& w) { Rigorous(w); }), 3);
    const auto eqs = h.ProcEquations();
    ASSERT_EQ(eqs.size(), 3u);
    EXPECT_EQ(eqs[0]->name, "Rig_enth_mol_vap");
    EXPECT_EQ(eqs[1]->name, "Rig_dens_mol_vap");
    EXPECT_EQ(eqs[2]->name, "Rig_molweight");
    EXPECT_EQ(eqs[2]->callSite, 103);
    EXPECT_EQ(eqs[2]->group, 12);
    ASSERT_EQ(h.model.ProcCalls().size(), 3u);
    for (KZ_ProcedureType* proc : h.model.ProcCalls()) {
        EXPECT_EQ(proc->Mode(), 0);
        EXPECT_FALSE(proc->CountingOnly());
        EXPECT_EQ(proc->ComponentListName(), &h.model.ComponentList());
        EXPECT_EQ(proc->RefCount(), 2);  // its equation and the call
    }
    EXPECT_EQ(eqs[0]->tokens.size(), 1u + 2u + 3u);
}

// Mode, call flag and constructor form come from the class's catalogue entry.
TEST_F(ProcedureCalls, ModeFlagAndListFollowTheClass) {
    SetComponents({"A"});
    KZ_VarParam &dsid = m.Real("DSID"), &lf = m.Real("LF"), &factor = m.Real("VFACTOR"), &z = m.Real("ZFACTOR");
    Emit([&](EquationWalk& w) {
        ProcedureCall<KZProc_PVAPOR_PAR>(w, "Loc_vapor_par", 1, 201, {ProcArg::Var(&T), ProcArg::Var(&P), Ys(), ProcArg::Var(&dsid)});
        ProcedureCall<KZProc_PPHASEFAC>(w, frame::EqnName(3), 2, 202, {ProcArg::Var(&lf), ProcArg::Var(&factor), ProcArg::Var(&z)});
    });
    const auto eqs = h.ProcEquations();
    ASSERT_EQ(eqs.size(), 2u);
    EXPECT_EQ(eqs[0]->flag, 1);
    EXPECT_EQ(eqs[0]->procedure->Mode(), 5);
    EXPECT_EQ(eqs[1]->flag, 0);
    EXPECT_EQ(eqs[1]->name, "KZ_Eqn3");
    EXPECT_EQ(eqs[1]->procedure->Mode(), 20);
    EXPECT_EQ(eqs[1]->procedure->ComponentListName(), nullptr);
}

// A missing element anywhere in the arguments skips the call in both walks.
TEST_F(ProcedureCalls, MissingElementSkipsTheCall) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::function<ProcArg()> temperature;
    } cases[] = {
        {"a component without its element", [&] { SetComponents({"A", "B"}); Y.erase("B"); }, [&] { return ProcArg::Var(&T); }},
        {"a missing scalar", [&] { SetComponents({"A"}); }, [] { return ProcArg::Var(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup();
        auto call = [&](EquationWalk& w) {
            ProcedureCall<KZProc_PENTH_MOL_VAP>(w, "Rig_enth_mol_vap", 1, 101, {c.temperature(), ProcArg::Var(&P), Ys(), ProcArg::Var(&H)});
        };
        int count = 0;
        EquationWalk counting = EquationWalk::Counting(h.model, nullptr, 10, count);
        call(counting);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(h.model.m_nonZeroCount, 0);
        EXPECT_TRUE(h.model.Structure().empty());
        const auto before = host::allocStats();
        EXPECT_EQ(Emit(call), 0);
        EXPECT_TRUE(h.model.Pattern().empty());
        EXPECT_EQ(host::allocStats().allocations, before.allocations);
    }
}

// An empty component list still counts and registers the molecular weight,
// with the output as its only operand.
TEST_F(ProcedureCalls, EmptyComponentList) {
    SetComponents({});
    int count = 0;
    EquationWalk counting = EquationWalk::Counting(h.model, nullptr, 10, count);
    ProcedureCall<KZProc_PMOLWEIGHT>(counting, "Rig_molweight", 2, 103, {Ys(), ProcArg::Var(&MW)});
    EXPECT_EQ(count, 1);
    EXPECT_EQ(h.model.m_nonZeroCount, 1);
    Emit([&](EquationWalk& w) { ProcedureCall<KZProc_PMOLWEIGHT>(w, "Rig_molweight", 2, 103, {Ys(), ProcArg::Var(&MW)}); });
    ASSERT_EQ(h.ProcEquations().size(), 1u);
    ASSERT_EQ(h.ProcEquations()[0]->tokens.size(), 1u);
    EXPECT_EQ(h.ProcEquations()[0]->tokens[0].var, &MW);
}

// Constants: integers, reals, texts and the loop's current element, one
// wrapper per element of the loop.
TEST_F(ProcedureCalls, ConstantsAndLoopElements) {
    SetComponents({"A", "B"});
    KZ_VarParam &eff = m.Real("EFF"), &lock = m.Real("LOCK"), &dsid = m.Real("DSID"), &resid = m.Real("RESID"),
                &x = m.Real("X"), &sg = m.Real("SG");
    Emit([&](EquationWalk& w) {
        for (KZ_StringSetIter it(h.model.ComponentList().fv()); it.Next();)
            ProcedureCall<KZProc_PYKXL>(w, "Equilibrium", 4, 301,
                                        {ProcArg::Var(Y[it.fv()]), ProcArg::Var(&x), ProcArg::Var(&eff), ProcArg::Real(0.0),
                                         ProcArg::Var(&T), ProcArg::Var(&P), ProcArg::Element(it.fv()),
                                         ProcArg::Var(&dsid), ProcArg::Int(2), ProcArg::Var(&resid)});
        ProcedureCall<KZProc_PYKXL>(w, "Equilibrium", 4, 301,
                                    {ProcArg::Var(&x), ProcArg::Var(&x), ProcArg::Var(&eff), ProcArg::Var(&lock),
                                     ProcArg::Var(&T), ProcArg::Var(&P), ProcArg::Element(nullptr),
                                     ProcArg::Var(&dsid), ProcArg::Int(2), ProcArg::Var(&resid)});
        ProcedureCall<KZProc_PPROPZ>(w, "Sg", 5, 302, {ProcArg::Str("SG"), Ys(), ProcArg::Var(&sg)});
    });
    const auto& calls = h.model.ProcCalls();
    ASSERT_EQ(calls.size(), 3u);
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        const auto* yk = static_cast<const KZProc_PYKXL*>(calls[i]);
        names.push_back(yk->m_consts[6].String());
        EXPECT_EQ(yk->m_consts[3].Real(), 0.0);
        EXPECT_EQ(yk->m_consts[8].Integer(), 2);
        EXPECT_EQ(yk->IsVariableArg(3), 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    EXPECT_STREQ(static_cast<const KZProc_PPROPZ*>(calls[2])->m_consts[0].String(), "SG");
}

// Without memory for the wrapper the call is left out; nothing is bound on null.
TEST_F(ProcedureCalls, WrapperWithoutMemoryIsLeftOut) {
    SetComponents({"A"});
    host::injectAllocFailure(0, 1);
    const int counter = Emit([&](EquationWalk& w) {
        ProcedureCall<KZProc_PMOLWEIGHT>(w, "Rig_molweight", 2, 103, {Ys(), ProcArg::Var(&MW)});
    });
    host::injectAllocFailure(0, 0);
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(h.model.Pattern().empty());
    EXPECT_EQ(host::allocStats().refused, 1u);
}

}  // namespace
