// Packing a procedure's inputs into its argument cells: scalars, arrays,
// strings, constants and integer parameters, compare before write, the
// cursors packing leaves, and output presets.
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/procedures/solve_fixture.h"

namespace {

using namespace proctest;

// Shared ground for the packing tests. Each test binds a wrapper to members of m, packs it, then
// reads its cells, cursors and need flag directly. The base class compares host allocations with
// frees at teardown, so a wrapper left without its Release fails the test even when every packed
// value is right.
class Packing : public AllocBalance {
protected:
    // Copies a fixed 40 bytes, the five 8-byte cells of one string argument, without looking for a
    // terminator. Padding therefore takes part in the comparison, and a stray null byte shows up
    // as a mismatch.
    std::string Field(const KZ_ArgCell* cells, std::int64_t first) const {
        return {reinterpret_cast<const char*>(cells + first), 40};
    }
    Members m;
    KZ_COMPONENTLISTNAME list;
};

// Scalars and an array into consecutive cells; an unchanged repack changes
// nothing, a changed value or a NaN sets the need flag, -0.0 on 0.0 does not.
TEST_F(Packing, RealScalarsAndArray) {
    KZ_VarParam& T = Valued(m, "T", 80.0);
    KZ_VarParam& P = Valued(m, "P", 0.0);
    auto z = ValuedArray(m, "Z", {0.2, 0.3, 0.5});
    auto* proc = NewBound<KZProc_PCOND_LIQ>({Var(T), Var(P), Array(z), Var(m.Real("K"))}, &list);
    // Cleared first, so that the flag seen afterwards can only come from this pack, whose nonzero
    // inputs differ from the zeroed cells.
    proc->m_needCall = false;
    proc->PackInputs();
    EXPECT_TRUE(proc->m_needCall);
    const double expected[] = {80.0, 0.0, 0.2, 0.3, 0.5};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(proc->m_cells[c].real, expected[c]) << c;
    // The cursors count different things: three input arguments (T, P, Z), one array among them,
    // and five bound variables, 1 + 1 + 3.
    EXPECT_EQ(proc->m_argIndex, 3);
    EXPECT_EQ(proc->m_dimsCursor, 1);
    EXPECT_EQ(proc->m_varCursor, proc->m_boundVars + 5) << "at the first output variable";

    // The rows depend on their order, since each value is compared with what the previous row left
    // in the cell of P. The second 2.0 counts as a change only because a NaN was packed just
    // before it.
    const struct Case {
        const char* what;
        double value;
        bool changed;
    } cases[] = {
        {"the same value", 0.0, false},
        {"-0.0 on 0.0", -0.0, false},
        {"another value", 2.0, true},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), true},
        {"not a number again", std::numeric_limits<double>::quiet_NaN(), true},
        {"back to a number", 2.0, true},
        {"unchanged", 2.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        P.SetCurrentValue(c.value);
        proc->m_needCall = false;
        proc->PackInputs();
        EXPECT_EQ(proc->m_needCall, c.changed);
        // NaN equals nothing, itself included, so this check would fail on a correct cell. The
        // same property makes every repack of a NaN raise the need flag.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(proc->m_cells[1].real, c.value);
        }
        // The equality check above cannot tell -0.0 from 0.0. The sign bit shows that the -0.0 row
        // left the stored 0.0 alone instead of writing over it.
        EXPECT_FALSE(std::signbit(proc->m_cells[1].real)) << "a zero keeps the cell's sign";
        EXPECT_EQ(proc->m_cells[0].real, 80.0);
    }
    proc->m_needCall = true;
    proc->PackInputs();
    EXPECT_TRUE(proc->m_needCall) << "packing never clears the flag";
    proc->Release();
}

// Constants take their argument's cells, no bound variable, and one input
// value; an array before and a scalar after a constant keep their variables.
TEST_F(Packing, ConstantsBetweenVariables) {
    auto z = ValuedArray(m, "Z", {0.1, 0.2, 0.3, 0.4});
    KZ_VarParam& pct = Valued(m, "PCT", 50.0);
    auto* proc = NewBound<KZProc_PPROPZPCT>({Text("D86T"), Array(z), Var(pct), Var(m.Real("OUT"))}, &list);
    // The constant text counts as one input value but not as a variable: 1 + 4 + 1 values against
    // 4 + 1 variables.
    EXPECT_EQ(proc->m_inputValues, 6);
    EXPECT_EQ(proc->m_inputVarCount, 5);
    proc->PackInputs();
    EXPECT_EQ(Field(proc->m_cells, 0), "D86T" + std::string(36, ' '));
    // The text fills cells 0 to 4, so the array starts at cell 5 and PCT lands in cell 9.
    for (int e = 0; e < 4; ++e) EXPECT_EQ(proc->m_cells[5 + e].real, z[e]->Real());
    EXPECT_EQ(proc->m_cells[9].real, 50.0);
    EXPECT_EQ(proc->m_varCursor, proc->m_boundVars + 5);
    proc->Release();

    // An integer constant, and the cell the routine overwrote: the 64-bit
    // comparison rewrites it.
    auto* dens = NewBound<KZProc_PDENS_MASS_LIQL>(
        {Var(Valued(m, "T2", 30.0)), Var(Valued(m, "DSID", 1.0)), Int(-1), Var(m.Real("RHO"))}, nullptr);
    dens->PackInputs();
    EXPECT_EQ(dens->ConstInteger(2), -1);
    EXPECT_EQ(dens->m_cells[2].integer, -1) << "sign-extended to all 64 bits";
    const struct Case {
        std::int64_t cell;
        bool changed;
    } cells[] = {{-1, false}, {0x00000000ffffffff, true}, {0x7fffffffffffffff, true}, {0, true}};
    // Both 0x00000000ffffffff and 0x7fffffffffffffff have the same low 32 bits as -1, so a
    // comparison of only the low half would miss them and leave the wrong integer in the cell.
    for (const Case& c : cells) {
        dens->m_cells[2].integer = c.cell;
        dens->m_needCall = false;
        dens->PackInputs();
        EXPECT_EQ(dens->m_needCall, c.changed) << c.cell;
        EXPECT_EQ(dens->m_cells[2].integer, -1);
    }
    dens->Release();
}

// The constant store is numbered by argument; a member taken from a set
// iterator stays after the iterator has moved on.
TEST_F(Packing, ConstantStoreByArgument) {
    KZ_SetValue components;
    components.Add("N2");
    components.Add("WATER");
    KZ_StringSetIter it(components);
    ASSERT_TRUE(it.Next());
    std::vector<In> args;
    for (int i = 0; i < 3; ++i) args.push_back(Var(Valued(m, "A" + std::to_string(i), 0.5)));
    args.push_back(Real(0.0));
    args.push_back(Var(Valued(m, "T", 80.0)));
    args.push_back(Var(Valued(m, "P", 2.0)));
    args.push_back(Member(it));
    args.push_back(Var(Valued(m, "DSID", 1.0)));
    args.push_back(Int(2));
    args.push_back(Var(m.Real("R")));
    auto* proc = NewBound<KZProc_PYKXL>(args, &list);
    // Moves the iterator to its end after binding. If the constant still followed the iterator,
    // the checks for N2 below would no longer hold.
    while (it.Next()) {
    }
    EXPECT_EQ(proc->ConstReal(3), 0.0);
    EXPECT_STREQ(proc->ConstString(6), "N2");
    EXPECT_EQ(proc->ConstInteger(8), 2);
    proc->PackInputs();
    EXPECT_EQ(Field(proc->m_cells, proc->CellOffset(6)), "N2" + std::string(38, ' '));
    EXPECT_EQ(proc->m_cells[proc->CellOffset(8)].integer, 2);
    // Argument 6 is a string over cells 6 to 10, which puts argument 7 in cell 11 and argument 8
    // in cell 12.
    EXPECT_EQ(proc->m_cells[proc->CellOffset(7)].real, 1.0) << "the variable after the string constant";
    // Six of the nine inputs are variables: A0 to A2, T, P and DSID. Constants must not advance
    // this cursor, or later arguments would read the wrong variable.
    EXPECT_EQ(proc->m_varCursor, proc->m_boundVars + 6);
    proc->m_needCall = false;
    proc->PackInputs();
    EXPECT_FALSE(proc->m_needCall) << "constants still in their cells change nothing";
    proc->Release();
}

// An integer parameter bound as a variable: its 32-bit value widened.
TEST_F(Packing, IntegerParameterInput) {
    KZ_VarParam& uom = m.Integer("UOM");
    const KZ_Value minusOne(-1);
    uom.Assign(&minusOne);
    auto z = ValuedArray(m, "Z", {0.5, 0.5});
    auto* proc = NewBound<KZProc_PCRIT_PRESS>({Array(z), Var(uom), Var(m.Real("PC"))}, &list);
    proc->PackInputs();
    EXPECT_EQ(proc->m_cells[2].integer, -1);
    // Keeps the low 32 bits of -1 but clears the upper half, so only a comparison of the widened
    // value notices the difference.
    proc->m_cells[2].integer = 0x00000000ffffffff;
    proc->m_needCall = false;
    proc->PackInputs();
    EXPECT_TRUE(proc->m_needCall);
    EXPECT_EQ(proc->m_cells[2].integer, -1);
    proc->Release();
}

// String scalars and a string array: 40-byte fields, five cells apart,
// blank padded, cut at 40 bytes.
TEST_F(Packing, StringInputs) {
    KZ_VarParam& rigor = m.Text("RIGOR");
    KZ_VarParam& method = m.Text("METHOD");
    std::vector<KZ_VarParam*> keys = {&m.Text("K0"), &m.Text("K1")};
    // Exactly fills a field, leaving no room for a blank or a terminator. Writing one more byte
    // would spill into the cells of METHOD, which follow directly.
    const std::string forty(40, 'Q');
    rigor.SetCurrentValue(forty.c_str());
    method.SetCurrentValue("0123456789012345678901234567890123456789-cut");
    keys[0]->SetCurrentValue("0");
    keys[1]->SetCurrentValue("WATER");
    std::vector<In> args = {Var(Valued(m, "T", 80.0)), Var(Valued(m, "P", 2.0)),
                            Array(ValuedArray(m, "Z", {0.5, 0.5})), Var(rigor), Var(method), Array(keys)};
    for (int o = 0; o < 8; ++o) args.push_back(KZProc_PFLASH3KC::ArgDims(6 + o) ? Array(ValuedArray(m, "O", {0, 0})) : Var(m.Real("S")));
    auto* proc = NewBound<KZProc_PFLASH3KC>(args, &list);
    proc->PackInputs();
    // T, P and the two elements of Z take cells 0 to 3. RIGOR then starts at 4, METHOD at 9, the
    // two keys at 14 and 19, and the outputs at 24.
    EXPECT_EQ(proc->CellOffset(3), 4);
    EXPECT_EQ(proc->CellOffset(4), 9);
    EXPECT_EQ(Field(proc->m_cells, 4), forty);
    EXPECT_EQ(Field(proc->m_cells, 9), "0123456789012345678901234567890123456789");
    EXPECT_EQ(Field(proc->m_cells, 14), "0" + std::string(39, ' '));
    EXPECT_EQ(Field(proc->m_cells, 19), "WATER" + std::string(35, ' '));
    EXPECT_EQ(proc->CellOffset(6), 24);
    EXPECT_EQ(proc->m_dimsCursor, 2);
    // A string counts as one variable however many cells it takes: T, P, two of Z, RIGOR, METHOD
    // and two keys make eight.
    EXPECT_EQ(proc->m_varCursor, proc->m_boundVars + 8);

    proc->m_needCall = false;
    proc->PackInputs();
    EXPECT_FALSE(proc->m_needCall);
    // Only the case differs and the length is the same, so the flag shows that texts are compared
    // exactly.
    keys[1]->SetCurrentValue("water");
    proc->PackInputs();
    EXPECT_TRUE(proc->m_needCall);
    method.SetCurrentValue("");
    proc->PackInputs();
    // All 40 digits of the earlier text must be gone; padding that stopped short would leave some
    // of them in the field.
    EXPECT_EQ(Field(proc->m_cells, 9), std::string(40, ' '));
    proc->Release();
}

// Output presets continue from the first output variable, array outputs
// first as bound; a class without inputs starts at cell 0.
TEST_F(Packing, OutputPresets) {
    std::vector<In> args = {Var(Valued(m, "T", 80.0)), Var(Valued(m, "P", 2.0)), Array(ValuedArray(m, "Z", {0.2, 0.8}))};
    args.push_back(Array(ValuedArray(m, "Y", {1.0, 2.0})));
    args.push_back(Array(ValuedArray(m, "X", {3.0, 4.0})));
    for (double v : {5.0, 6.0, std::numeric_limits<double>::quiet_NaN()}) args.push_back(Var(Valued(m, "S", v)));
    auto* proc = NewBound<KZProc_PFLASH>(args, &list);
    proc->PackInputs();
    // Has to follow PackInputs, because it carries on from the variable cursor that packing left
    // at the first output, here after four input variables.
    proc->PresetOutputValues();
    const std::int64_t first = proc->CellOffset(3);
    EXPECT_EQ(first, 4);
    // Cells 4 to 9 hold 1 to 6: Y gives 1 and 2, X gives 3 and 4, and the first two scalars give 5
    // and 6. The NaN follows in cell 10.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(proc->m_cells[first + k].real, k + 1.0) << k;
    EXPECT_TRUE(std::isnan(proc->m_cells[first + 6].real)) << "copied as it is";
    EXPECT_EQ(proc->m_varCursor, proc->m_boundVars + 11);
    proc->Release();

    auto* none = NewBound<KZProc_PSOLMODE>({Var(Valued(m, "MODE", 3.0))}, &list);
    none->m_needCall = false;
    none->PackInputs();
    // With no inputs there is nothing to compare, so packing alone does not ask for a call, and
    // the cursors stay at the start for the preset that follows.
    EXPECT_FALSE(none->m_needCall);
    EXPECT_EQ(none->m_argIndex, 0);
    EXPECT_EQ(none->m_dimsCursor, 0);
    EXPECT_EQ(none->m_varCursor, none->m_boundVars);
    none->PresetOutputValues();
    EXPECT_EQ(none->m_cells[0].real, 3.0);
    none->Release();
}

}  // namespace
