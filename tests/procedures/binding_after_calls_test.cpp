// Binding calls that reach a wrapper after it has started calling its
// routine are refused: the packing and copy-back reuse the binding's
// argument cursor, so such a call must not rebind an argument.
#include <vector>

#include "tests/procedures/solve_fixture.h"

namespace {

using namespace proctest;

// The local parameters of the three-phase flash: 23 inputs (reals, arrays,
// a damping integer, a method text and the key-component texts) and three
// outputs; it copies changed inputs back after every values call.
class BindingAfterCalls : public RoutineCalls {
protected:
    using P = KZProc_PFLASH3KC_PAR;
    P* NewFlash3KcPar() {
        std::vector<In> args;
        for (int i = 0; i < 20; ++i) {
            if (P::ArgDims(i)) args.push_back(Array(ValuedArray(m, "A" + std::to_string(i), {0.4, 0.6})));
            else args.push_back(Var(Valued(m, "S" + std::to_string(i), 1.0 + i)));
        }
        args.push_back(Int(1));
        KZ_VarParam& method = m.Text("LIQIDMETHOD");
        method.SetCurrentValue("FUG");
        args.push_back(Var(method));
        KZ_VarParam& key = m.Text("KEY");
        key.SetCurrentValue("WATER");
        args.push_back(Array({&key}));
        for (const char* name : {"DSID", "LOCK1", "LOCK2"}) args.push_back(Var(Valued(m, name, 0.0)));
        return NewBound<P>(args, &list);
    }
};

TEST_F(BindingAfterCalls, StrayBindingIsRefusedAndWritesNothingOutside) {
    Owned<P> owned(NewFlash3KcPar());
    P* proc = owned.get();
    ASSERT_NE(proc, nullptr);
    ASSERT_EQ(proc->Fault(), KZ_BindFault::None);

    std::vector<double> residuals(4, -777.0);
    std::int32_t at = 0;
    ASSERT_GE(proc->Residuals(residuals.data(), &at), 0);
    const std::int64_t slots = proc->m_inputValues;

    // After the call (and its copy-back) a constant arrives for argument 1.
    proc->AddRealArg(5.0);
    EXPECT_EQ(proc->Fault(), KZ_BindFault::TooManyArguments);
    EXPECT_EQ(proc->IsVariableArg(1), 1) << "argument 1 stays bound to its variable";
    EXPECT_EQ(proc->m_inputValues, slots) << "the input slots (and the cache layout) stay";

    // Whatever the wrapper then answers, its rows stay in their block.
    const std::size_t block = static_cast<std::size_t>(proc->m_outputCount) * (proc->m_activeInputs + 1);
    std::vector<double> rows(block + 1, -777.0);
    at = 0;
    proc->Jacobian(rows.data(), &at);
    EXPECT_EQ(at, static_cast<std::int32_t>(block));
    EXPECT_EQ(rows.back(), -777.0);
}

}  // namespace
