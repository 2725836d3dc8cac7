// The host's call-time services of a procedure: finding and loading the
// routine, judging a call, packing strings and arrays, and the settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "host/ruvuvu/procedure.h"
#include "host/ruvuvu/varparam.h"
#include "host/tests/routine_fixture.h"

namespace {

// A procedure whose routine is named by the test.
class NamedProc : public KZ_ProcedureType_F {
public:
    // Both pointers are kept as given, with no copy, so the strings must outlive the object. Null
    // is allowed and comes back from the overrides unchanged, which the null rows of
    // KnownNamesOnly rely on.
    NamedProc(const char* library, const char* entry) : m_library(library), m_entry(entry) {}
    const char* EntryPointName() const override { return m_entry; }
    const char* LibraryName() const override { return m_library; }
    using KZ_ProcedureType::CheckIFailAndOutputs;

private:
    const char* m_library;
    const char* m_entry;
};

// Known names load ignoring case, from the build's routine directory by
// default; anything else is refused without loading, and a refusal clears
// the record of the last call.
TEST(RoutineLoading, KnownNamesOnly) {
    const struct Case {
        const char* library;
        const char* entry;
        // Levels 1 and 2 load in the rows below; 0 and 3 are refused even though the library and
        // the entry point are both known.
        int level;
        int status;
    } cases[] = {
        {"hqx", "TW55IF_gpidlkx", 2, 0},
        {"HQX", "TW55IF_gpidlkx", 1, 0},
        {"duvuvirev", "TW55IF_gppldx", 1, 0},
        {"Tessary", "TW55IF_spphasef", 1, 0},
        {"tessary", "TW55IF_spcopy1", 1, 0},
        {"nosuch", "TW55IF_gpidlkx", 2, host::kProcUnknownLibrary},
        {"hqx.so", "TW55IF_gpidlkx", 2, host::kProcUnknownLibrary},
        {"../routines/hqx", "TW55IF_gpidlkx", 2, host::kProcUnknownLibrary},
        {"/tmp/hqx", "TW55IF_gpidlkx", 2, host::kProcUnknownLibrary},
        {"routines\\hqx", "TW55IF_gpidlkx", 2, host::kProcUnknownLibrary},
        {nullptr, "TW55IF_gpidlkx", 2, host::kProcUnknownLibrary},
        {"hqx", "TW55IF_nosuch", 2, host::kProcNoEntryPoint},
        {"hqx", "TW55CTL_Reset", 2, 0},  // exported, so found; the catalogue never names it
        {"hqx", nullptr, 2, host::kProcNoEntryPoint},
        {"hqx", "TW55IF_gpidlkx", 0, host::kProcBadLevel},
        {"hqx", "TW55IF_gpidlkx", 3, host::kProcBadLevel},
    };
    // The fixture's own lookup supplies the address that the host's lookup is compared with after
    // the loop.
    routine_test::RoutineLibrary hqx("hqx");
    ASSERT_TRUE(hqx.Loaded());
    for (const Case& c : cases) {
        // A std::string may not be built from a null pointer, so the null names are replaced for
        // the trace only; the procedure still gets the null.
        SCOPED_TRACE(std::string(c.library ? c.library : "(null)") + " " + (c.entry ? c.entry : "(null)"));
        NamedProc proc(c.library, c.entry);
        EXPECT_EQ(proc.EnsureCompatibleDLLLoaded(c.level), c.status);
        // The address is asked for after a refusal too: it must be null then, and non-null exactly
        // when the status is 0.
        const KZ_RoutineFn routine = proc.GetProcedureAddress(proc.m_function);
        EXPECT_EQ(routine != nullptr, c.status == 0);
        // This holds for the rows that load as well, since finding a routine is not yet a call of
        // it.
        EXPECT_TRUE(proc.LastCall(KZ_ProcedureType::NoCall));
        if (c.status < 0) {
            EXPECT_EQ(proc.LastFailure(), c.status);
        }
    }
    NamedProc proc("hqx", "TW55IF_gpidlkx");
    ASSERT_EQ(proc.EnsureCompatibleDLLLoaded(2), 0);
    EXPECT_EQ(proc.GetProcedureAddress(proc.m_function), hqx.Entry("TW55IF_gpidlkx"));
    EXPECT_EQ(proc.GetProcedureAddress(nullptr), nullptr);
}

// The routine directory is one setting: the environment variable when set,
// else the build's; a directory that is not absolute, or lacks the file,
// loads nothing.
TEST(RoutineLoading, OneConfiguredDirectory) {
    // Needs ORVALEN_ROUTINE_DIR to be unset or empty when the test starts, or to name the build's
    // directory itself.
    EXPECT_EQ(host::RoutineDirectory(), std::string(ORVALEN_ROUTINE_DIR));
    // The process id in the name keeps test runs going on at the same time from sharing the
    // directory.
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("orvalen-no-routines-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    // The first directory is absolute and exists, so only the missing file can fail it; the other
    // two are relative. All three end in the same status.
    for (const std::string& dir : {empty.string(), std::string("routines"), std::string("./routines")}) {
        SCOPED_TRACE(dir);
        routine_test::ScopedEnv env("ORVALEN_ROUTINE_DIR", dir.c_str());
        // Even a relative directory is reported just as it was set; the refusal comes only when a
        // library is to be loaded.
        EXPECT_EQ(host::RoutineDirectory(), dir);
        NamedProc proc("hqx", "TW55IF_gpidlkx");
        EXPECT_EQ(proc.EnsureCompatibleDLLLoaded(2), host::kProcLibraryMissing);
        EXPECT_EQ(proc.GetProcedureAddress(proc.m_function), nullptr);
    }
    std::filesystem::remove(empty);
    {
        // An empty value counts as no setting, so the build's directory is used again.
        routine_test::ScopedEnv env("ORVALEN_ROUTINE_DIR", "");
        EXPECT_EQ(host::RoutineDirectory(), std::string(ORVALEN_ROUTINE_DIR));
    }
    {
        // A trailing slash on the configured directory must not keep the library from being found.
        routine_test::ScopedEnv env("ORVALEN_ROUTINE_DIR", (std::string(ORVALEN_ROUTINE_DIR) + "/").c_str());
        NamedProc proc("hqx", "TW55IF_gpidlkx");
        EXPECT_EQ(proc.EnsureCompatibleDLLLoaded(2), 0);
    }
}

// A resolved routine is kept until the libraries are closed, then found again.
TEST(RoutineLoading, ResolvedAgainAfterClose) {
    routine_test::RoutineLibrary hqx("hqx");
    NamedProc proc("hqx", "TW55IF_gpidlkx");
    ASSERT_EQ(proc.EnsureCompatibleDLLLoaded(2), 0);
    // The generation tells a kept routine from one resolved again: it stays the same over a
    // repeated load and must grow once the libraries have been closed. The address could not show
    // this, as it may be the same both times.
    const std::uint64_t generation = proc.m_function->generation;
    EXPECT_EQ(proc.EnsureCompatibleDLLLoaded(2), 0);
    EXPECT_EQ(proc.m_function->generation, generation);
    // The procedure still holds its earlier resolution here, so the next load has to notice that
    // it is out of date instead of handing it on.
    host::CloseRoutineLibraries();
    ASSERT_EQ(proc.EnsureCompatibleDLLLoaded(2), 0);
    EXPECT_GT(proc.m_function->generation, generation);
    EXPECT_EQ(proc.GetProcedureAddress(proc.m_function), hqx.Entry("TW55IF_gpidlkx"));
}

// A procedure with two input cells and two output cells.
class Judged : public ::testing::Test {
protected:
    void SetUp() override {
        // The counts are set on both sides of FinalizeConstruction, so HandleDerivatives finds 2
        // and 2 whatever that call leaves in them.
        proc.m_outputValues = 2;
        proc.m_inputValues = 2;
        proc.FinalizeConstruction(2, 4);
        proc.m_outputValues = 2;
        proc.m_inputValues = 2;
        proc.HandleDerivatives(false);
        // These are assertions because the test writes cell 3 and derivative 1 directly; a fatal
        // failure in SetUp keeps the test body from running. The 4 derivatives are 2 outputs times
        // 2 inputs.
        ASSERT_NE(proc.m_cells, nullptr);
        ASSERT_EQ(proc.m_derivativeCount, 4);
    }
    NamedProc proc{"hqx", "TW55IF_gpidlkx"};
};

// Accepted calls become the record of the last call; a failure in IFAIL, or
// an output or derivative that is not finite, clears it.
TEST_F(Judged, IFailAndOutputs) {
    using T = KZ_ProcedureType;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // What is judged depends on the call type. A non-zero IFAIL of either sign fails a pre-call as
    // well as a values call; outputs count for the two values types but not for pre-calls and
    // post-calls; derivatives count only when the call asked for them.
    const struct Case {
        const char* what;
        std::int64_t ifail;
        T::CallType type;
        double output, derivative;
        std::int32_t status;
    } cases[] = {
        {"values", 0, T::ValuesCall, 1.5, 0.0, host::kProcAccepted},
        {"huge but finite", 0, T::ValuesCall, 1e308, 0.0, host::kProcAccepted},
        {"values and derivatives", 0, T::ValuesAndDerivativesCall, 1.5, 2.0, host::kProcAccepted},
        {"a failure flag", 3, T::ValuesCall, 1.5, 0.0, host::kProcRoutineFailed},
        {"a negative failure flag", -1, T::PreCall, 1.5, 0.0, host::kProcRoutineFailed},
        {"a NaN output", 0, T::ValuesCall, nan, 0.0, host::kProcBadOutputs},
        {"an infinite output", 0, T::ValuesAndDerivativesCall, -inf, 0.0, host::kProcBadOutputs},
        {"a NaN derivative", 0, T::ValuesAndDerivativesCall, 1.5, nan, host::kProcBadOutputs},
        {"a NaN derivative of a values call", 0, T::ValuesCall, 1.5, nan, host::kProcAccepted},
        {"outputs of a pre-call", 0, T::PreCall, nan, nan, host::kProcAccepted},
        {"outputs of a post-call", 0, T::PostCall, nan, 0.0, host::kProcAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from finite numbers and an accepted values call. Without the reset a NaN
        // from the row before would spoil this call, and without the accepted call a cleared
        // record could not be told from one never made.
        proc.m_cells[3].real = 0.0;
        proc.m_routineDerivatives[1] = 0.0;
        proc.CheckIFailAndOutputs(0, T::ValuesCall, false);
        ASSERT_TRUE(proc.LastCall(T::ValuesCall));
        proc.m_cells[3].real = c.output;
        proc.m_routineDerivatives[1] = c.derivative;
        // The counters run on over the rows, so each row is judged by how much they grow.
        const int failed = proc.FailedCalls(), reported = proc.ReportedFailures();
        EXPECT_EQ(proc.CheckIFailAndOutputs(c.ifail, c.type, true), c.status);
        // The flag is remembered whether or not the call was accepted.
        EXPECT_EQ(proc.LastIFail(), c.ifail);
        if (c.status >= 0) {
            EXPECT_TRUE(proc.LastCall(c.type));
            EXPECT_EQ(proc.FailedCalls(), failed);
        } else {
            EXPECT_TRUE(proc.LastCall(T::NoCall));
            EXPECT_EQ(proc.FailedCalls(), failed + 1);
            EXPECT_EQ(proc.ReportedFailures(), reported + 1);
            EXPECT_EQ(proc.LastFailure(), c.status);
        }
    }
    // Five rows of the table fail, each with reporting on: two by IFAIL, two by an output, one by
    // a derivative. This sixth failure is unreported, hence 5 reported and 6 failed. A new failing
    // row raises both totals.
    proc.CheckIFailAndOutputs(5, T::ValuesCall, false);
    EXPECT_EQ(proc.ReportedFailures(), 5) << "an unreported failure is counted, not reported";
    EXPECT_EQ(proc.FailedCalls(), 6);
}

// The setting is shared by all procedures in the process, so the test puts it back to false. The
// checks are not fatal, so that line is reached even when one of them fails.
TEST(ProcedureSettings, AlwaysCallIsTheHosts) {
    EXPECT_FALSE(KZ_ProcedureType::AlwaysCall());
    host::SetAlwaysCall(true);
    EXPECT_TRUE(KZ_ProcedureType::AlwaysCall());
    host::SetAlwaysCall(false);
    EXPECT_FALSE(KZ_ProcedureType::AlwaysCall());
}

// Cells between guard cells, for the packers.
class Packed : public ::testing::Test {
protected:
    // No test packs this value, so a cell that still holds it was not written.
    static constexpr std::int64_t kGuard = 0x5a5a5a5a5a5a5a5a;
    void SetUp() override {
        for (KZ_ArgCell& c : cells) c.integer = kGuard;
    }
    // Forty bytes are five cells of eight, so Field(1) covers cells 1 to 5. The length is given
    // outright because a packed field has no terminator.
    std::string Field(int first) const { return {reinterpret_cast<const char*>(&cells[first]), 40}; }
    NamedProc proc{"hqx", "TW55IF_gpidlkx"};
    // Room for two string fields, cells 1 to 5 and 6 to 10, with a guard cell at either end.
    KZ_ArgCell cells[12];
};

// A string field: blank padded, cut at 40 bytes, never written past; a
// null text is blanks; written (and the need flag set) only on a change.
TEST_F(Packed, StringFields) {
    const std::string forty(40, 'X');
    const struct Case {
        const char* what;
        const char* text;
        std::string field;
    } cases[] = {
        {"a short text", "ABC", "ABC" + std::string(37, ' ')},
        {"forty bytes", forty.c_str(), forty},
        {"more than forty", "0123456789012345678901234567890123456789TAIL", "0123456789012345678901234567890123456789"},
        {"leading blanks", "  A", "  A" + std::string(37, ' ')},
        {"an empty text", "", std::string(40, ' ')},
        {"a null text", nullptr, std::string(40, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fills the cells with the guard again, so the first pack meets guard bytes and not the
        // OTHER left by the row before.
        SetUp();
        proc.m_needCall = false;
        EXPECT_TRUE(proc.PackStr(&cells[1], c.text));
        EXPECT_EQ(Field(1), c.field);
        EXPECT_EQ(cells[0].integer, kGuard);
        // Cell 6 is the first past the field; the TAIL of the overlong text would land here if it
        // were not cut.
        EXPECT_EQ(cells[6].integer, kGuard);
        // Cleared by hand so that the false result below rests on the unchanged field and not on
        // the flag left by the first pack.
        proc.m_needCall = false;
        EXPECT_FALSE(proc.PackStr(&cells[1], c.text)) << "an unchanged field";
        EXPECT_TRUE(proc.PackStr(&cells[1], "OTHER"));
    }
}

// The array packers take one variable per element from the cursor.
TEST_F(Packed, ArraysCompareBeforeWrite) {
    KZ_REALVARIABLE a(true), b(true), c(true);
    KZ_INTEGERPARAMETER i(true), j(true);
    a.SetCurrentValue(1.5);
    b.SetCurrentValue(-0.0);
    c.SetCurrentValue(std::numeric_limits<double>::quiet_NaN());
    const KZ_Value minusOne(-1), seven(7);
    i.Assign(&minusOne);
    j.Assign(&seven);
    KZ_VarParam* vars[] = {&a, &b, &c, &i, &j};
    // One extent for each packer: the reals are given the 3, the integers the 2 through sizes + 1.
    const std::int64_t sizes[] = {3, 2};

    // Cells 1 and 2 already equal what a and b hold, so c alone makes the pack report a change.
    cells[1].real = 1.5;
    cells[2].real = 0.0;
    proc.m_varCursor = vars;
    proc.m_needCall = false;
    EXPECT_TRUE(proc.PackRealArray(&cells[1], 1, sizes)) << "a NaN is always a change";
    // The cursor moves on by all three elements, including the two whose cells were left as they
    // were.
    EXPECT_EQ(proc.m_varCursor, vars + 3);
    EXPECT_EQ(cells[1].real, 1.5);
    EXPECT_FALSE(std::signbit(cells[2].real)) << "-0.0 equals the 0.0 the cell holds";
    EXPECT_TRUE(std::isnan(cells[3].real));
    EXPECT_EQ(cells[4].integer, kGuard);

    // With the NaN gone the values can settle: this pack writes 2.0 and the next finds nothing to
    // do. A NaN is unequal even to itself, so it would never let the second pack return false.
    c.SetCurrentValue(2.0);
    proc.m_varCursor = vars;
    proc.m_needCall = false;
    EXPECT_TRUE(proc.PackRealArray(&cells[1], 1, sizes));
    // The packer moved the cursor, so it has to be rewound; otherwise the next pack would take i,
    // j and a pointer past the end of vars.
    proc.m_varCursor = vars;
    proc.m_needCall = false;
    EXPECT_FALSE(proc.PackRealArray(&cells[1], 1, sizes)) << "nothing changed";

    // As 64 bits this is 4294967295, not -1. A comparison of the low 32 bits alone would call it
    // unchanged and leave the wrong number in the cell. Cell 6 already holds its 7, so the change
    // reported comes from this cell.
    cells[5].integer = 0x00000000ffffffff;  // -1 in the low half only
    cells[6].integer = 7;
    proc.m_varCursor = vars + 3;
    proc.m_needCall = false;
    EXPECT_TRUE(proc.PackIntegerArray(&cells[5], 1, sizes + 1));
    EXPECT_EQ(cells[5].integer, -1);
    EXPECT_EQ(cells[6].integer, 7);
    EXPECT_EQ(proc.m_varCursor, vars + 5);
}

// A string array: one field per element, 40 bytes apart.
TEST_F(Packed, StringArrays) {
    KZ_STRINGPARAMETER a(true), b(true);
    const KZ_Value n2("N2"), water("WATER");
    a.Assign(&n2);
    b.Assign(&water);
    KZ_VarParam* vars[] = {&a, &b};
    const std::int64_t size = 2;
    proc.m_varCursor = vars;
    proc.m_needCall = false;
    EXPECT_TRUE(proc.PackStringArray(&cells[1], 1, &size));
    EXPECT_EQ(Field(1), "N2" + std::string(38, ' '));
    // The second field starts at cell 6, which is cell 1 plus 40 / 8.
    EXPECT_EQ(Field(6), "WATER" + std::string(35, ' '));
    EXPECT_EQ(cells[11].integer, kGuard);
    EXPECT_EQ(proc.m_varCursor, vars + 2);
}

// The variables' side: current values, default assignments and bounds.
TEST(VariablesAtSolveTime, DefaultAssignmentAndBounds) {
    KZ_REALVARIABLE v(true);
    EXPECT_TRUE(v.IsDefaultAssignment());
    EXPECT_EQ(v.KZ_UPPERValue(), 1e30);
    EXPECT_EQ(v.KZ_LOWERValue(), -1e30);
    // Setting a current value ends the default assignment just as Assign does further down.
    v.SetCurrentValue(2.0);
    EXPECT_FALSE(v.IsDefaultAssignment());
    EXPECT_EQ(v.Real(), 2.0);

    KZ_REALVARIABLE assigned(true);
    KZ_Value value(3.5, 0x3E000000u);
    EXPECT_EQ(assigned.Assign(&value), 0);
    EXPECT_FALSE(assigned.IsDefaultAssignment());
    // Replacing the number by a text leaves the value's second constructor argument in place, as
    // PassB shows.
    value.ResetValue("text");
    EXPECT_STREQ(value.String(), "text");
    EXPECT_EQ(value.PassB(), 0x3E000000u);

    KZ_STRINGPARAMETER s(true);
    // A string parameter answers with infinities, where the real variable above answers with the
    // finite 1e30 and -1e30.
    EXPECT_EQ(s.KZ_UPPERValue(), HUGE_VAL) << "no bound";
    EXPECT_EQ(s.KZ_LOWERValue(), -HUGE_VAL);
    s.SetCurrentValue("ABC");
    EXPECT_STREQ(s.String(), "ABC");
}

}  // namespace
