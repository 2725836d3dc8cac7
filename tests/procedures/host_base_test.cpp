// The host's side of a procedure: constant values, value sizes, the stores
// it provides once the layout is known, the derivative store and outputs.
#include <cmath>
#include <limits>

#include "tests/procedures/fixture.h"

namespace {

// Each kind read through each accessor.
TEST(ConstProcValue, ReadsBackAndConverts) {
    struct Case {
        const char* what;
        std::function<void(ConstProcValue&)> assign;
        std::int64_t integer;
        double real;
        const char* text;
    } cases[] = {
        {"nothing", [](ConstProcValue&) {}, 0, 0.0, ""},
        {"an integer", [](ConstProcValue& v) { v = 2; }, 2, 2.0, ""},
        {"a real", [](ConstProcValue& v) { v = -2.75; }, -2, -2.75, ""},
        {"a huge real", [](ConstProcValue& v) { v = 1e300; }, 0, 1e300, ""},
        {"not a number", [](ConstProcValue& v) { v = std::numeric_limits<double>::quiet_NaN(); }, 0, NAN, ""},
        {"a text", [](ConstProcValue& v) { v = "WATER"; }, 0, 0.0, "WATER"},
        {"a null text", [](ConstProcValue& v) { v = static_cast<const char*>(nullptr); }, 0, 0.0, ""},
        {"a text, then a real", [](ConstProcValue& v) { v = "X"; v = 1.5; }, 1, 1.5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConstProcValue v;
        c.assign(v);
        EXPECT_EQ(v.Integer(), c.integer);
        EXPECT_TRUE(v.Real() == c.real || (std::isnan(v.Real()) && std::isnan(c.real))) << v.Real();
        EXPECT_STREQ(v.String(), c.text);
    }
}

TEST(ProcedureBase, ValueSizesAndNumbering) {
    for (int code : {2, 3, 4}) EXPECT_EQ(KZ_ProcedureType::TypeSize(code), 8) << code;
    EXPECT_EQ(KZ_ProcedureType::TypeSize(5), 40);
    KZProc_PCOPY1 proc(true, 0);
    EXPECT_EQ(proc.LanguageBaseIndex(), 1);
    EXPECT_TRUE(proc.IsFortran());
    EXPECT_EQ(proc.RefCount(), 1);
}

class HostStores : public proctest::AllocBalance {
protected:
    proctest::Members m;
};

// The host provides zeroed cells and room for every bound variable, and
// answers an output as a variable.
TEST_F(HostStores, FinalizeProvidesCellsAndRoom) {
    KZ_COMPONENTLISTNAME list;
    auto* proc = new KZProc_PKVALUES_WAT(false, 0, &list);
    const auto args = proctest::ArgsFor<KZProc_PKVALUES_WAT>(m, 2);
    for (int pass = 0; pass < 2; ++pass) {
        proctest::Bind(*proc, args);
        proc->EndArgs();
    }
    ASSERT_NE(proc->m_cells, nullptr);
    for (int i = 0; i < proc->TotalCells(); ++i) EXPECT_EQ(proc->m_cells[i].integer, 0) << i;
    EXPECT_EQ(proc->BoundVarCapacity(), 8);
    EXPECT_EQ(proc->m_outputCount, 2);
    EXPECT_EQ(proc->OutputVar(0), dynamic_cast<KZ_Variable*>(args[4].vars[0]));
    EXPECT_EQ(proc->OutputVar(1), dynamic_cast<KZ_Variable*>(args[5].vars[0]));
    EXPECT_EQ(proc->OutputVar(2), nullptr);
    EXPECT_EQ(proc->OutputVar(-1), nullptr);
    proc->Release();
}

// A class whose routine returns derivatives has the host set up a zeroed
// store of inputs x outputs when the layout closes; the hand-over puts them,
// negated, into a zeroed derivative cache and leaves the store as it was.
TEST_F(HostStores, DerivativeStore) {
    KZ_COMPONENTLISTNAME list;
    auto* proc = new KZProc_PKVALUES(false, 0, &list);
    const auto args = proctest::ArgsFor<KZProc_PKVALUES>(m, 3);
    proctest::Bind(*proc, args);
    proc->EndArgs();
    EXPECT_EQ(proc->HandleDerivativesCalls(), 1);
    ASSERT_EQ(proc->m_derivativeCount, (2 + 3 + 3) * 3);
    for (std::int64_t i = 0; i < proc->m_derivativeCount; ++i) EXPECT_EQ(proc->m_routineDerivatives[i], 0.0);
    proctest::Bind(*proc, args);
    proc->EndArgs();
    proc->m_routineDerivatives[4] = 2.5;
    EXPECT_EQ(proc->m_jacobianCache, nullptr);
    proc->NegateDerivatives();
    ASSERT_NE(proc->m_jacobianCache, nullptr);
    for (std::int64_t i = 0; i < proc->m_derivativeCount; ++i)
        EXPECT_EQ(proc->m_jacobianCache[i], i == 4 ? -2.5 : 0.0) << i;
    EXPECT_EQ(proc->m_routineDerivatives[4], 2.5);
    EXPECT_EQ(proc->HandleDerivativesCalls(), 2);
    proc->Release();

    // A class without them reaches the host's default, which does nothing.
    auto* plain = new KZProc_PPH(false, 0, &list);
    proctest::Bind(*plain, proctest::ArgsFor<KZProc_PPH>(m, 3));
    plain->EndArgs();
    EXPECT_EQ(plain->HandleDerivativesCalls(), 0);
    EXPECT_EQ(plain->m_routineDerivatives, nullptr);
    plain->Release();
}

}  // namespace
