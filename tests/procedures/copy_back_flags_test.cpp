// Copy-back flags of the parameter-set classes and what they do: after a
// values call, an input cell the routine changed goes back into its variable
// exactly when the class copies back and the input's flag is 1. The flags are
// written out here as the catalogue design gives them, not read from the
// catalogue.
#include <string>
#include <vector>

#include "tests/procedures/solve_fixture.h"

namespace {

using namespace proctest;

class CopyBackFlags : public RoutineCalls {
protected:
    void SetUp() override {
        RoutineCalls::SetUp();
        host::SetAlwaysCall(true);  // every request runs the routine
    }

    // Each input bound as the models bind it: reals as variables (arrays of
    // two), an integer as a constant, texts as variables the solver may
    // write; each output a real variable. vars[i] holds input i's variables.
    template <class P>
    P* Bound(std::vector<std::vector<KZ_VarParam*>>& vars) {
        std::vector<In> args;
        for (int i = 0; i < P::NumArgs(); ++i) {
            const std::string name = "A" + std::to_string(i);
            const int code = P::ArgType(i);
            std::vector<KZ_VarParam*> v;
            if (code == 2) {
                args.push_back(Int(0));
            } else {
                for (int e = 0; e < (P::ArgDims(i) ? 2 : 1); ++e) {
                    const std::string element = name + "(" + std::to_string(e) + ")";
                    KZ_VarParam& var = code == 5 ? m.Text(element) : Valued(m, element, P::ArgDims(i) ? 0.5 : 1.0 + i);
                    if (code == 5) var.SetCurrentValue("abc"), var.OverrideSolverVariable(1);
                    v.push_back(&var);
                }
                args.push_back(P::ArgDims(i) ? Array(v) : Var(*v.front()));
            }
            if (i < P::NumInputs()) vars.push_back(v);
        }
        return NewBound<P>(args, &list);
    }

    // For every input: the routine hands back a changed last element; it
    // reaches its variable (and the controller hears of it) only when the
    // class copies back and the flag is 1. The variable is put back after.
    template <class P>
    void Check(const std::vector<int>& flags, bool copiesBack) {
        SCOPED_TRACE(P::ClassName());
        ASSERT_EQ(P::NumInputs(), static_cast<int>(flags.size()));
        for (int i = 0; i < P::NumInputs(); ++i) EXPECT_EQ(P::InputPostset(i), flags[i] == 1) << "input " << i;
        EXPECT_EQ(P::PostsetInputs(), copiesBack);

        std::vector<std::vector<KZ_VarParam*>> vars;
        P* proc = Bound<P>(vars);
        ASSERT_NE(proc, nullptr);
        RecordingController controller;
        proc->SetUpdateController(&controller);
        routine_test::RoutineLibrary& lib = LibraryOf<P>();
        for (int i = 0; i < P::NumInputs(); ++i) {
            SCOPED_TRACE(testing::Message() << "input " << i);
            const bool text = P::ArgType(i) == 5;
            const long long element = vars[i].size() > 1 ? 1 : 0;
            if (text) lib.overwriteInputText(Entry<P>(), i, element, "HANDED");
            else lib.overwriteInput(Entry<P>(), i, element, 99.0 + i);
            controller.changed.clear();
            std::vector<double> residuals(static_cast<std::size_t>(proc->m_outputCount));
            std::int32_t at = 0;
            ASSERT_GE(proc->Residuals(residuals.data(), &at), 0);
            lib.overwriteInput(Entry<P>(), -1, 0, 0.0);
            lib.overwriteInputText(Entry<P>(), -1, 0, "");

            const bool expected = copiesBack && flags[i] == 1 && !vars[i].empty();
            if (vars[i].empty()) {
                EXPECT_TRUE(controller.changed.empty()) << "a constant has no variable";
                continue;
            }
            KZ_VarParam& target = *vars[i][static_cast<std::size_t>(element)];
            if (text) {
                EXPECT_EQ(std::string(target.String()), expected ? "HANDED" : "abc");
                target.SetCurrentValue("abc");
            } else {
                const double before = element ? 0.5 : 1.0 + i;
                EXPECT_EQ(target.Real(), expected ? 99.0 + i : before);
                target.SetCurrentValue(before);
            }
            ASSERT_EQ(controller.changed.size(), expected ? 1u : 0u);
            if (expected) {
                EXPECT_EQ(controller.changed[0].first, &target);
            }
        }
        proc->Release();
    }
};

TEST_F(CopyBackFlags, OnlyFlaggedInputsOfCopyingClassesAreWrittenBack) {
    Check<KZProc_PLWE_PAR>({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true);
    Check<KZProc_PFLASH2W_PAR>({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true);
    Check<KZProc_PFLASH2_PAR>({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, true);
    Check<KZProc_PFLASH3KC_PAR>({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1}, true);
    // Flagged inputs, but the classes keep the host's answer: nothing goes back.
    Check<KZProc_PLIQUID_PAR>({1, 1, 1}, false);
    Check<KZProc_PVAPOR_PAR>({1, 1, 1}, false);
}

}  // namespace
