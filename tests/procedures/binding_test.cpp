// Binding a call's arguments: the cell layout, the dimension store, the
// counts, the bound variables and constants, and the calls refused outside
// the binding contract.
#include <cstring>

#include "tests/procedures/fixture.h"

namespace {

using proctest::Arg;
using proctest::Members;

// Wrappers built with false as their first constructor argument are made on the heap and given up
// through Release; those built with true only count, live on the stack and get no Release. The
// component list sits in the fixture because a wrapper keeps its address, so it has to outlive the
// wrapper under test.
class Binding : public proctest::AllocBalance {
protected:
    KZ_COMPONENTLISTNAME list;
    Members m;

    // n real variables named base(1) .. base(n).
    std::vector<KZ_VarParam*> Reals(const std::string& base, int n) {
        // The names count from 1, and n = 0 gives an empty vector, which the case without
        // components in ConductivityLayout relies on.
        std::vector<KZ_VarParam*> out;
        for (int i = 1; i <= n; ++i) out.push_back(&m.Real(base + "(" + std::to_string(i) + ")"));
        return out;
    }
};

// Binds one array argument in the order the contract demands: open the argument, give its size,
// then hand over the elements. The size comes from the vector, so the two agree within one pass;
// tests that need a disagreement make the calls by hand or pass another vector in the second pass.
// An empty vector still announces size 0.
void BindArray(KZ_DynamicProcExtensions& proc, const std::vector<KZ_VarParam*>& elements) {
    proc.BeginArrayArg();
    proc.AddDimension(static_cast<int>(elements.size()));
    for (KZ_VarParam* v : elements) proc.AddArrayElement(*v);
}

// The stored offsets are one-based, while CellOffset(i) answers zero-based: an argument that
// starts in the very first cell has 1 here and 0 there.
template <class P>
std::vector<std::int64_t> Offsets(const P& proc) {
    return std::vector<std::int64_t>(std::begin(proc.m_cellOffset), std::end(proc.m_cellOffset));
}

// Copies the variable store over its full capacity, not just the slots that were filled, so
// comparing the result with an expected list checks the size of the store as well as its order.
template <class P>
std::vector<KZ_VarParam*> Stored(const P& proc) {
    // A wrapper that only counts has no store, and neither has one whose host had no memory for
    // it.
    if (!proc.m_boundVars) return {};
    return std::vector<KZ_VarParam*>(proc.m_boundVars, proc.m_boundVars + proc.BoundVarCapacity());
}

// Every class, bound in both passes with members of the declared kinds and
// arrays of three elements: offsets, totals and counts as the catalogue
// implies, variables stored inputs first, the host told once, the class's
// mode, list and derivative hook reached.
TEST_F(Binding, EveryClassLaysOutAsItsCatalogueEntryImplies) {
    constexpr int n = 3;
    int classes = 0;
    // The lambda takes the class as an explicit template parameter, and the trace puts its name on
    // any failure, which would otherwise look alike for all classes.
    procedures::ForEachProcedure([&]<class P>() {
        SCOPED_TRACE(P::ClassName());
        ++classes;
        const proctest::Layout want = proctest::ExpectedLayout<P>(n);
        const std::vector<Arg> args = proctest::ArgsFor<P>(m, n);
        P* proc = proctest::NewProc<P>(false, &list);
        // The assertion returns from the lambda only, so a class that cannot be created fails here
        // while the remaining ones are still checked and counted.
        ASSERT_NE(proc, nullptr);
        EXPECT_EQ(proc->Mode(), P::kMode);
        EXPECT_FALSE(proc->CountingOnly());
        EXPECT_EQ(proc->ComponentListName(), P::kTakesComponentList ? &list : nullptr);

        // First pass: it lays out the cells and counts. The running counts must be read before
        // EndArgs, because EndArgs sets them back for the second pass.
        proctest::Bind(*proc, args);
        EXPECT_EQ(proc->m_inputValues, want.inputValues);
        EXPECT_EQ(proc->m_outputValues, want.outputValues);
        EXPECT_EQ(proc->m_activeInputs, want.activeInputs);
        proc->EndArgs();
        EXPECT_EQ(proc->FinalizeCalls(), 1);
        EXPECT_EQ(proc->InputCells(), want.inputCells);
        EXPECT_EQ(proc->TotalCells(), want.totalCells);
        // The output total survives EndArgs in m_outputCount, which is the count the solve-time
        // requests go by.
        EXPECT_EQ(proc->m_outputCount, want.outputValues);
        EXPECT_EQ(proc->HandleDerivativesCalls(), P::kDerivatives ? 1 : 0);
        // The rewind is what makes a second pass possible: without it the input count would come
        // out doubled and the first argument would be taken for one past the last.
        EXPECT_EQ(proc->m_inputValues, 0);
        EXPECT_EQ(proc->m_argIndex, -1);

        // Second pass, with the very same arguments: it stores the variables in the room that was
        // sized from the first pass, so the sequence must not differ.
        proctest::Bind(*proc, args);
        proc->EndArgs();
        EXPECT_EQ(proc->Fault(), KZ_BindFault::None) << KZ_BindFaultText(proc->Fault());
        std::vector<std::int64_t> offsets;
        // The expected cells are zero-based and the wrapper's store is one-based, hence the added
        // 1.
        for (std::int64_t cell : want.firstCell) offsets.push_back(cell + 1);
        EXPECT_EQ(Offsets(*proc), offsets);
        for (int i = 0; i < P::NumArgs(); ++i) EXPECT_EQ(proc->CellOffset(i), want.firstCell[i]) << i;
        EXPECT_EQ(proc->m_cellCursor, want.totalCells);
        EXPECT_EQ(proc->m_dimsCursor, KZ_ProcCatalogue<P>::kDimensions);
        // After the second pass the argument index is not rewound but stays on the last argument,
        // so a further binding call finds no argument left to take.
        EXPECT_EQ(proc->m_argIndex, P::NumArgs() - 1);
        EXPECT_EQ(proc->m_inputValues, want.inputValues);
        EXPECT_EQ(proc->m_inputVarCount, want.inputValues);
        EXPECT_EQ(proc->m_outputValues, want.outputValues);
        EXPECT_EQ(proc->m_activeInputs, want.activeInputs);
        EXPECT_EQ(Stored(*proc), proctest::Flat(args));
        for (int i = 0; i < KZ_ProcCatalogue<P>::kDimensions; ++i) EXPECT_EQ(proc->m_dims[i], n);
        proc->Release();
    });
    // Pins the number of classes visited, so that one dropped from the enumeration cannot go
    // unnoticed. Adding a class means raising this number.
    EXPECT_EQ(classes, 87);
}

// The counting use: one pass, no EndArgs; the host is never asked to finish.
TEST_F(Binding, CountingPassLeavesTheCountsAndStoresNothing) {
    // Taken before the wrapper is constructed, so a host allocation made by the constructor or by
    // the binding would show in the comparison at the end.
    const auto before = host::allocStats();
    KZProc_PFLASH proc(true, 100, &list);
    proctest::Bind(proc, proctest::ArgsFor<KZProc_PFLASH>(m, 4));
    EXPECT_TRUE(proc.CountingOnly());
    EXPECT_EQ(proc.FinalizeCalls(), 0);
    EXPECT_EQ(proc.m_boundVars, nullptr);
    // With four components the two output arrays and three scalars give 2 * 4 + 3 = 11 output
    // values; the two scalar inputs and the composition give 2 + 4 = 6 active inputs.
    EXPECT_EQ(proc.m_outputValues, 11);
    EXPECT_EQ(proc.m_activeInputs, 6);
    EXPECT_EQ(host::allocStats().allocations, before.allocations);
}

TEST_F(Binding, FreshWrapperState) {
    KZProc_PFLASH3KC_PAR proc(true, 25, &list);
    EXPECT_EQ(proc.m_argIndex, -1);
    EXPECT_TRUE(proc.LayoutPass());
    EXPECT_TRUE(proc.m_calledSinceJacobian);
    EXPECT_EQ(proc.m_outputDims, 0);
    EXPECT_EQ(proc.m_cellCursor, 0);
    EXPECT_EQ(proc.m_dimsCursor, 0);
    EXPECT_EQ(proc.m_baseOutputs, nullptr);
    EXPECT_FALSE(proc.m_baseFlag);
    // One check for four counters; it relies on none of them being negative, since opposite signs
    // could cancel out.
    EXPECT_EQ(proc.m_inputValues + proc.m_outputValues + proc.m_activeInputs + proc.m_inputVarCount, 0);
    // The list is stored before SetMode runs.
    EXPECT_EQ(proc.ListAtSetMode(), &list);
    EXPECT_EQ(proc.SetModeCalls(), 1);
    KZProc_PPHASEFAC plain(true, 20);
    EXPECT_EQ(plain.ComponentListName(), nullptr);
    EXPECT_EQ(plain.Mode(), 20);
}

// T, P, a composition of n components and K; with 4 components the host gets
// 6 input cells and 7 in all.
TEST_F(Binding, ConductivityLayout) {
    // Offsets are one-based. With n = 5 the array starts at 3 and fills cells 3 to 7, so the
    // output lands on 8. With n = 0 the array takes no cell, so it and the output share offset 3,
    // leaving two input cells and three in all.
    struct Case {
        int n;
        std::vector<std::int64_t> offsets;
        int inputCells, totalCells;
    } cases[] = {{4, {1, 2, 3, 7}, 6, 7}, {5, {1, 2, 3, 8}, 7, 8}, {0, {1, 2, 3, 3}, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        KZ_VarParam &t = m.Real("T"), &p = m.Real("P"), &k = m.Real("K");
        const auto z = Reals("ZPROPS", c.n);
        // Takes one composition element out of the solver's hands, so that the active inputs
        // differ from the input values below. With n = 0 there is no element to fix.
        if (!z.empty()) z.front()->OverrideSolverVariable(0);  // a fixed input is no solver variable
        auto* proc = new KZProc_PCOND_LIQ(false, 0, &list);
        // The same calls run twice: the first round lays out the cells, the second stores the
        // variables, and EndArgs closes each round.
        for (int pass = 0; pass < 2; ++pass) {
            proc->AddVariableArg(t);
            proc->AddVariableArg(p);
            BindArray(*proc, z);
            proc->AddVariableArg(k);
            proc->EndArgs();
        }
        EXPECT_EQ(Offsets(*proc), c.offsets);
        EXPECT_EQ(proc->InputCells(), c.inputCells);
        EXPECT_EQ(proc->TotalCells(), c.totalCells);
        EXPECT_EQ(proc->m_dims[0], c.n);
        EXPECT_EQ(proc->m_outputDims, 1);
        // The fixed element is still a bound variable and an input value; it is missing only from
        // the active inputs. For n = 4 that makes 6 variables, 6 values and 2 + 3 = 5 active
        // inputs.
        EXPECT_EQ(proc->m_inputVarCount, 2 + c.n);
        EXPECT_EQ(proc->m_inputValues, 2 + c.n);
        EXPECT_EQ(proc->m_outputValues, 1);
        EXPECT_EQ(proc->m_activeInputs, 2 + std::max(c.n - 1, 0));
        std::vector<KZ_VarParam*> order{&t, &p};
        order.insert(order.end(), z.begin(), z.end());
        order.push_back(&k);
        EXPECT_EQ(Stored(*proc), order);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(proc->IsVariableArg(i), 1);
        proc->Release();
    }
}

// A string constant takes five cells and counts as an input value only.
TEST_F(Binding, NamedPropertyLayoutWithAStringConstant) {
    // For n = 4 the text fills cells 1 to 5, the array 6 to 9 and the output cell 10, which gives
    // 5 + 4 = 9 input cells and 10 in all.
    struct Case {
        int n;
        std::vector<std::int64_t> offsets;
        int inputCells, totalCells;
    } cases[] = {{4, {1, 6, 10}, 9, 10}, {5, {1, 6, 11}, 10, 11}, {3, {1, 6, 9}, 8, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        KZ_VarParam& sg = m.Real("SG");
        const auto z = Reals("ZPROPS", c.n);
        auto* proc = new KZProc_PPROPZ(false, 0, &list);
        for (int pass = 0; pass < 2; ++pass) {
            proc->AddStringArg("SG");
            BindArray(*proc, z);
            proc->AddVariableArg(sg);
            proc->EndArgs();
        }
        EXPECT_EQ(Offsets(*proc), c.offsets);
        EXPECT_EQ(proc->InputCells(), c.inputCells);
        EXPECT_EQ(proc->TotalCells(), c.totalCells);
        EXPECT_EQ(proc->IsVariableArg(0), 0);
        EXPECT_EQ(proc->IsVariableArg(1), 1);
        EXPECT_EQ(proc->IsVariableArg(2), 1);
        // Values and cells are different counts: the text is one input value although it fills
        // five cells, and it adds nothing to the variables or the active inputs.
        EXPECT_EQ(proc->m_inputValues, c.n + 1);
        EXPECT_EQ(proc->m_inputVarCount, c.n);
        EXPECT_EQ(proc->m_activeInputs, c.n);
        EXPECT_EQ(proc->m_outputValues, 1);
        // A constant is kept under its argument's index, outside the variable store. That is why
        // the expected order below starts with the array elements and has no gap for argument 0.
        EXPECT_STREQ(proc->m_consts[0].String(), "SG");
        std::vector<KZ_VarParam*> order = z;
        order.push_back(&sg);
        EXPECT_EQ(Stored(*proc), order);
        proc->Release();
    }
}

// Two output arrays over the component list, then three scalars: 3n + 5 cells.
TEST_F(Binding, TwoPhaseFlashLayout) {
    const int n = 4;
    auto* proc = new KZProc_PFLASH(false, 100, &list);
    const auto args = proctest::ArgsFor<KZProc_PFLASH>(m, n);
    for (int pass = 0; pass < 2; ++pass) {
        proctest::Bind(*proc, args);
        proc->EndArgs();
    }
    // With n = 4 this reads 1, 2, 3, 7, 11, 15, 16, 17: two scalars, the composition in cells 3 to
    // 6, the output arrays in 7 to 10 and 11 to 14, then the three scalar outputs.
    EXPECT_EQ(Offsets(*proc), (std::vector<std::int64_t>{1, 2, 3, n + 3, 2 * n + 3, 3 * n + 3, 3 * n + 4, 3 * n + 5}));
    EXPECT_EQ(proc->TotalCells(), 3 * n + 5);
    EXPECT_EQ(proc->InputCells(), n + 2);
    EXPECT_EQ((std::vector<std::int64_t>(proc->m_dims, proc->m_dims + 3)), (std::vector<std::int64_t>{n, n, n}));
    // An index into the dimension store: the composition uses entry 0, so the sizes of the outputs
    // begin at entry 1.
    EXPECT_EQ(proc->m_outputDims, 1);
    EXPECT_EQ(proc->m_outputValues, 2 * n + 3);
    proc->Release();
}

// Where the first output's sizes begin, and what the host is told, for the
// telling shapes: no inputs, no arrays, no output array, a string array.
TEST_F(Binding, TellingShapes) {
    // The class appears in no parameter and cannot be deduced, so the calls below name it through
    // operator(). The three numbers after n are the index of the first output size, the input
    // cells and the total cells.
    auto check = [&]<class P>(int n, int outputDims, int inputCells, int totalCells) {
        SCOPED_TRACE(P::ClassName());
        P* proc = proctest::NewProc<P>(false, &list);
        const auto args = proctest::ArgsFor<P>(m, n);
        for (int pass = 0; pass < 2; ++pass) {
            proctest::Bind(*proc, args);
            proc->EndArgs();
        }
        EXPECT_EQ(proc->m_outputDims, outputDims);
        EXPECT_EQ(proc->InputCells(), inputCells);
        EXPECT_EQ(proc->TotalCells(), totalCells);
        proc->Release();
    };
    // Without inputs the output starts at the very first cell, so the host is told of no input
    // cells and one cell in all.
    check.operator()<KZProc_PSOLMODE>(3, 0, 0, 1);
    check.operator()<KZProc_PMOLWEIGHTS>(6, 0, 0, 6);
    check.operator()<KZProc_PCOPY1>(3, 0, 1, 2);
    // Two input arrays of three and two more cells make 2 * 3 + 2 = 8 input cells. Both sizes
    // belong to inputs, so the index for outputs is 2 although no output array follows.
    check.operator()<KZProc_PKVALUES_WAT>(3, 2, 8, 10);
    // T, P, Z, RIGOR, LIQIDMETHOD, KEYCOMPSA of 3: 1 + 1 + 3 + 5 + 5 + 15.
    check.operator()<KZProc_PFLASH3KC>(3, 2, 30, 30 + 3 * 3 + 5);
}

// In the pointer pass and after it EndArgs changes nothing; sizes given in
// the pointer pass are not looked at.
TEST_F(Binding, PointerPassLeavesTheLayout) {
    const auto z = Reals("Z", 3);
    KZ_VarParam& mw = m.Real("MW");
    auto* proc = new KZProc_PMOLWEIGHT(false, 0, &list);
    BindArray(*proc, z);
    proc->AddVariableArg(mw);
    proc->EndArgs();
    proc->BeginArrayArg();
    // The layout pass gave 3. A size of 99 raises no fault here and leaves the stored 3 alone, so
    // the three elements still complete the argument.
    proc->AddDimension(99);
    for (KZ_VarParam* v : z) proc->AddArrayElement(*v);
    proc->AddVariableArg(mw);
    proc->EndArgs();
    // A further EndArgs after both passes are closed: the host must not be asked to finish a
    // second time, so its count below stays at 1.
    proc->EndArgs();
    EXPECT_EQ(proc->m_dims[0], 3);
    EXPECT_EQ(proc->m_dimsCursor, 1);
    // Three elements and one output make four cells, counted once although the arguments were
    // bound twice.
    EXPECT_EQ(proc->m_cellCursor, 4);
    EXPECT_EQ(proc->FinalizeCalls(), 1);
    EXPECT_EQ(proc->m_inputValues, 3);
    EXPECT_EQ(proc->m_outputValues, 1);
    EXPECT_EQ(proc->Fault(), KZ_BindFault::None);
    proc->Release();
}

// Constants: stored at their argument, counted as input values, never bound
// variables nor active inputs.
TEST_F(Binding, ConstantsAreHeldAndCounted) {
    const auto y = Reals("Y", 2), x = Reals("X", 2), eff = Reals("EFF", 2), resid = Reals("RESID", 2);
    KZ_VarParam &t = m.Real("T"), &p = m.Real("P"), &phases = m.Text("VALIDPHASES"), &lock = m.Real("LOCK1");
    // Both wrappers get the same arguments except the fourth, which is either a constant or a
    // variable. Any difference in their counts therefore comes from that one argument.
    auto bind = [&](KZProc_PYKX& proc, bool lockConstant) {
        BindArray(proc, y);
        BindArray(proc, x);
        BindArray(proc, eff);
        if (lockConstant) proc.AddRealArg(0.0);
        else proc.AddVariableArg(lock);
        proc.AddVariableArg(t);
        proc.AddVariableArg(p);
        proc.AddVariableArg(phases);
        BindArray(proc, resid);
    };
    KZProc_PYKX withConstant(true, 0, &list), withVariable(true, 0, &list);
    bind(withConstant, true);
    bind(withVariable, false);
    EXPECT_EQ(withConstant.IsVariableArg(3), 0);
    EXPECT_EQ(withVariable.IsVariableArg(3), 1);
    EXPECT_EQ(withConstant.m_consts[3].Real(), 0.0);
    EXPECT_EQ(withConstant.m_consts[3].kind(), ConstProcValue::Kind::Real);
    // A constant counts as an input value just as a variable does, so the totals agree; only the
    // count of variables is one lower.
    EXPECT_EQ(withConstant.m_inputValues, withVariable.m_inputValues);
    EXPECT_EQ(withConstant.m_inputVarCount + 1, withVariable.m_inputVarCount);
    // The string parameter is no solver variable; the lock variable is.
    EXPECT_EQ(withConstant.m_activeInputs, 8);
    EXPECT_EQ(withVariable.m_activeInputs, 9);

    KZ_VarParam &dsid = m.Real("DSID"), &rhom = m.Real("RHOM");
    KZProc_PDENS_MASS_LIQL dens(true, 0);
    dens.AddVariableArg(t);
    dens.AddVariableArg(dsid);
    dens.AddIntegerArg(2);
    dens.AddVariableArg(rhom);
    EXPECT_EQ(dens.m_consts[2].Integer(), 2);
    // Two variables and the constant 2 give three input values but only two input variables.
    EXPECT_EQ(dens.m_inputValues, 3);
    EXPECT_EQ(dens.m_inputVarCount, 2);
}

// One wrapper per component, each given the member its loop iterator stands
// at; the iterator is neither moved nor remembered.
TEST_F(Binding, SetIteratorConstantsTakeTheCurrentMember) {
    // A double quote ends each member in the set's text, so this is a set of three names.
    KZ_StrSetValue components("A\"B\"C\"");
    std::vector<std::string> names;
    int visits = 0;
    // A new iterator stands before its first member, so Next has to run before the iterator can be
    // bound; an iterator bound earlier is refused with NotAtMember.
    for (KZ_StringSetIter it(components); it.Next();) {
        ++visits;
        KZProc_PYKXL proc(true, 0, &list);
        // Fills arguments 0 to 5 so that the iterator's member becomes the constant of argument 6.
        for (int i = 0; i < 6; ++i) proc.AddVariableArg(m.Real("S" + std::to_string(i)));
        proc.AddStringSetArg(it);
        names.push_back(proc.m_consts[6].String());
    }
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));

    KZ_IntSetValue ints(1, 5);
    KZ_IntegerSetIter it(ints);
    // Three steps from before the first member of 1 to 5 reach 3. Binding must leave the iterator
    // there, which the last check reads back.
    for (int i = 0; i < 3; ++i) it.Next();
    KZProc_PDENS_MASS_LIQL proc(true, 0);
    proc.AddVariableArg(m.Real("T"));
    proc.AddVariableArg(m.Real("DSID"));
    proc.AddIntegerSetArg(it);
    EXPECT_EQ(proc.m_consts[2].Integer(), 3);
    EXPECT_EQ(it.fv(), 3);
}

// A constant's text is copied: the caller's buffer may change or die.
TEST_F(Binding, ConstantTextIsCopied) {
    const std::string longName(70, 'N');
    char shortText[8] = "SG";
    char longText[80];
    std::strcpy(longText, longName.c_str());
    auto* proc = new KZProc_PPROPZ(false, 0, &list);
    proc->AddStringArg(shortText);
    std::strcpy(shortText, "XX");
    EXPECT_STREQ(proc->m_consts[0].String(), "SG");
    // Assigns to the constant directly, without going through AddStringArg, to check that the copy
    // is made by the constant itself and for a longer text too.
    proc->m_consts[0] = longText;
    // Overwrites the name together with its terminator, so a constant that had merely kept the
    // pointer would no longer read back 70 times N.
    std::memset(longText, 'Z', sizeof longText - 1);
    EXPECT_EQ(std::string(proc->m_consts[0].String()), longName);
    // A null text is held as an empty string, so String() can be read without a null check.
    proc->m_consts[0] = static_cast<const char*>(nullptr);
    EXPECT_STREQ(proc->m_consts[0].String(), "");
    proc->Release();
}

// Calls outside the binding contract are refused: the wrapper records why,
// changes nothing more, and counts and registers nothing afterwards.
TEST_F(Binding, CallsOutsideTheContractAreRefused) {
    KZ_VarParam &a = m.Real("a"), &b = m.Real("b"), &c = m.Real("c");
    // The first set has no members, so even after Next its iterator stands at none; the second has
    // a member that its iterator has not reached yet.
    KZ_StrSetValue none(nullptr), one("A\"");
    struct Case {
        const char* what;
        std::function<void(KZ_DynamicProcExtensions&)> calls;
        KZ_BindFault fault;
    } cases[] = {
        {"a third argument", [&](auto& w) { w.AddVariableArg(a); w.AddVariableArg(b); w.AddVariableArg(c); },
         KZ_BindFault::TooManyArguments},
        {"a constant output", [&](auto& w) { w.AddVariableArg(a); w.AddRealArg(1.0); }, KZ_BindFault::ConstantForOutput},
        {"a size before any argument", [&](auto& w) { w.AddDimension(2); }, KZ_BindFault::NoArgument},
        {"an element before any argument", [&](auto& w) { w.AddArrayElement(a); }, KZ_BindFault::NoArgument},
        {"a size for a scalar", [&](auto& w) { w.AddVariableArg(a); w.AddDimension(1); }, KZ_BindFault::ExtraDimension},
        {"EndArgs before the last argument", [&](auto& w) { w.AddVariableArg(a); w.EndArgs(); },
         KZ_BindFault::BindingIncomplete},
        {"an iterator before its first member", [&](auto& w) { w.AddStringSetArg(KZ_StringSetIter(one)); },
         KZ_BindFault::NotAtMember},
        {"an iterator over nothing", [&](auto& w) { KZ_StringSetIter it(none); it.Next(); w.AddIntegerSetArg(it); },
         KZ_BindFault::NotAtMember},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The cases count on this class having one scalar input and one scalar output: a third
        // variable is one too many, and a constant in second place would stand for an output. A
        // new wrapper per case keeps one refusal from hiding the next.
        KZProc_PCOPY1 proc(true, 0);
        k.calls(proc);
        EXPECT_EQ(proc.Fault(), k.fault) << KZ_BindFaultText(proc.Fault());
        // A refused third argument must not push the index past the last argument, which is 1.
        EXPECT_LE(proc.m_argIndex, 1);
        int count = 0;
        KZ_GENERICMODEL model(false, nullptr);
        // Counting on a refused wrapper answers 0 and leaves both the caller's count and the
        // model's structure as they were.
        EXPECT_EQ(proc.CountEquations(&model, 1, count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(model.Structure().empty());
    }
}

// The array rules, on a composition input: sizes and elements as declared.
TEST_F(Binding, ArrayCallsOutsideTheContractAreRefused) {
    KZ_VarParam &a = m.Real("a"), &b = m.Real("b"), &mw = m.Real("MW");
    // The class takes one array with a single size, then a scalar output. The last field is the
    // number of sizes accepted before the refusal: 1 when a second size is refused, 0 when a
    // negative first size is.
    struct Case {
        const char* what;
        std::function<void(KZProc_PMOLWEIGHT&)> calls;
        KZ_BindFault fault;
        int dimsCursor;
    } cases[] = {
        {"a scalar variable", [&](auto& w) { w.AddVariableArg(a); }, KZ_BindFault::ScalarForArray, 0},
        {"a constant", [&](auto& w) { w.AddRealArg(0.0); }, KZ_BindFault::ScalarForArray, 0},
        {"a second size", [&](auto& w) { w.BeginArrayArg(); w.AddDimension(1); w.AddDimension(1); },
         KZ_BindFault::ExtraDimension, 1},
        {"a negative size", [&](auto& w) { w.BeginArrayArg(); w.AddDimension(-1); }, KZ_BindFault::BadSize, 0},
        {"an element before the size", [&](auto& w) { w.BeginArrayArg(); w.AddArrayElement(a); },
         KZ_BindFault::ElementBeforeSizes, 0},
        {"an element too many",
         [&](auto& w) { w.BeginArrayArg(); w.AddDimension(1); w.AddArrayElement(a); w.AddArrayElement(b); },
         KZ_BindFault::ExtraElement, 1},
        {"the output before the last element",
         [&](auto& w) { w.BeginArrayArg(); w.AddDimension(2); w.AddArrayElement(a); w.AddVariableArg(mw); },
         KZ_BindFault::ArgumentIncomplete, 1},
        {"counting a half-bound call",
         [&](auto& w) { int n = 0; w.BeginArrayArg(); w.CountEquations(static_cast<KZ_ModelTypeEx*>(nullptr), 1, n); },
         KZ_BindFault::BindingIncomplete, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        KZProc_PMOLWEIGHT proc(true, 0, &list);
        k.calls(proc);
        EXPECT_EQ(proc.Fault(), k.fault) << KZ_BindFaultText(proc.Fault());
        EXPECT_EQ(proc.m_dimsCursor, k.dimsCursor);
        // At most one element is bound before the refusal in these cases, so a refused element
        // must not have been counted.
        EXPECT_LE(proc.m_inputVarCount, 1);
        // Nothing binds after a refusal.
        proc.AddVariableArg(mw);
        EXPECT_EQ(proc.m_outputValues, 0);
    }
}

// A size that would overflow the layout is refused before any cell moves.
TEST_F(Binding, OversizedArrayIsRefused) {
    KZProc_PFLASH3KC proc(true, 100, &list);
    // Binds the five arguments before the key components, so that the size below is given to an
    // array of texts, whose elements take five cells each.
    for (int i = 0; i < 2; ++i) proc.AddVariableArg(m.Real("s"));
    BindArray(proc, Reals("Z", 1));
    proc.AddVariableArg(m.Text("RIGOR"));
    proc.AddVariableArg(m.Text("LIQIDMETHOD"));
    // Stands at 1 + 1 + 1 + 5 + 5 = 13 here, with one component.
    const std::int32_t cursor = proc.m_cellCursor;
    proc.BeginArrayArg();
    // The size itself, 1073741823, fits in 32 bits, but at five cells an element it comes to
    // 5368709115 cells, beyond what the 32-bit cursor can hold.
    proc.AddDimension(0x7fffffff / 2);
    EXPECT_EQ(proc.Fault(), KZ_BindFault::BadSize);
    EXPECT_EQ(proc.m_cellCursor, cursor);
}

// A pointer pass that differs from the layout pass never writes past the
// room the host gave, and the wrapper then registers nothing.
TEST_F(Binding, PointerPassThatDiffersIsRefused) {
    // The layout pass below always binds a text constant, one element and the output. Sizes are
    // ignored in the second pass, so a second element is extra even though 2 was announced, and a
    // missing element shows only when the next argument arrives.
    KZ_VarParam &a = m.Real("a"), &b = m.Real("b"), &mw = m.Real("MW");
    struct Case {
        const char* what;
        std::function<void(KZProc_PPROPZ&)> second;
        KZ_BindFault fault;
    } cases[] = {
        {"a variable where a constant was",
         [&](auto& w) { w.AddVariableArg(a); BindArray(w, {&b}); w.AddVariableArg(mw); }, KZ_BindFault::PassMismatch},
        {"more elements",
         [&](auto& w) { w.AddStringArg("SG"); BindArray(w, {&a, &b}); w.AddVariableArg(mw); },
         KZ_BindFault::ExtraElement},
        {"fewer elements",
         [&](auto& w) { w.AddStringArg("SG"); BindArray(w, {}); w.AddVariableArg(mw); w.EndArgs(); },
         KZ_BindFault::ArgumentIncomplete},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto* proc = new KZProc_PPROPZ(false, 0, &list);
        proc->AddStringArg("SG");
        BindArray(*proc, {&a});
        proc->AddVariableArg(mw);
        proc->EndArgs();
        k.second(*proc);
        EXPECT_EQ(proc->Fault(), k.fault) << KZ_BindFaultText(proc->Fault());
        proctest::HostModel h;
        int counter = 0;
        // The refused wrapper must neither advance the equation counter nor register an equation,
        // since its variable store may be only partly filled.
        proc->AddEquations(1, 7, h.p, h.q, counter, &h.model, "Call", 0);
        EXPECT_EQ(counter, 0);
        EXPECT_TRUE(h.model.RegisteredEquations().empty());
        proc->Release();
    }
    // The string scalar refuses an array binding: ArgDims 0 makes it a scalar.
    KZProc_PPROPZ scalar(true, 0, &list);
    // No size is given in between: an argument without dimensions takes its single element at
    // once, and being a text it moves the cursor by five cells.
    scalar.BeginArrayArg();
    scalar.AddArrayElement(m.Text("NAME"));
    EXPECT_EQ(scalar.Fault(), KZ_BindFault::None);
    EXPECT_EQ(scalar.m_cellCursor, 5);
}

// Without memory for the host's stores the pointer pass stores nothing.
TEST_F(Binding, HostWithoutMemoryGetsNoStores) {
    KZ_VarParam &in = m.Real("in"), &out = m.Real("out");
    auto* proc = new KZProc_PCOPY1(false, 0);
    ASSERT_NE(proc, nullptr);
    proc->AddVariableArg(in);
    proc->AddVariableArg(out);
    // The failure is switched on around EndArgs alone, where the host makes its stores, and
    // switched off right after so that later allocations succeed.
    host::injectAllocFailure(0, 2);
    proc->EndArgs();
    host::injectAllocFailure(0, 0);
    EXPECT_EQ(proc->BoundVarCapacity(), 0);
    // The first variable of the pointer pass finds no slot, so it is refused just like a pass that
    // differs from its layout, rather than written through a null store.
    proc->AddVariableArg(in);
    EXPECT_EQ(proc->Fault(), KZ_BindFault::PassMismatch);
    EXPECT_EQ(proc->OutputVar(0), nullptr);
    proc->Release();
}

// The host base answers the solve-time requests it cannot serve with a
// failure, never a silent success.
TEST_F(Binding, HostBaseDoesNotEvaluate) {
    KZProc_PCOPY1 proc(true, 0);
    double r[1] = {42.0};
    std::int32_t at = 0;
    // A failing request must leave the caller's buffer and position untouched, so both are given
    // known values first and checked after the two calls.
    EXPECT_LT(proc.Residuals(r, &at), 0);
    EXPECT_LT(proc.Jacobian(r, &at), 0);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(r[0], 42.0);
    // Unlike the two requests above, a pre-call answers 0 here and not a negative status.
    EXPECT_EQ(proc.Precall(true), 0);
}

}  // namespace
