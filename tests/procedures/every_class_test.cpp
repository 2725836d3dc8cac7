// Every procedure class against its stand-in routine: the routine calls a
// first Jacobian costs, its answer to a pre-call request, and Jacobian rows
// that agree with the host's own central differences of Residuals.
#include <cmath>
#include <string>
#include <string_view>

#include "procedures/solve/steps.h"
#include "tests/procedures/solve_fixture.h"

namespace {

using namespace proctest;

constexpr int kElements = 3;

// Tolerance of a Jacobian entry J against the host's central difference D
// (relative steps s = 1e-5, error of order s^2):
// - analytic rows are exact: |J - D| <= 1e-6 (1 + |D|);
// - the wrapper's forward differences (step h, 1e-6 relative beyond 1) err
//   by h/2 times the second derivative, which the host estimates from the
//   same residuals as (up - 2 mid + down) / s^2:
//   |J - D| <= 1e-6 + 1e-5 |D| + |h| |second|.
constexpr double kAbsolute = 1e-6;
constexpr double kAnalyticRelative = 1e-6;
constexpr double kDifferencedRelative = 1e-5;

// Input values that keep every routine smooth: a scalar real by its
// position, an enthalpy or vapour fraction where a flash is specified by
// one, a composition for arrays, integer option 1, and texts every string
// input accepts (a stream property code, key component names).
double ScalarValue(std::string_view cls, int i) {
    const bool flash = cls.starts_with("KZProc_PFLASH") && !cls.ends_with("_PAR");
    if (flash && i == 1 && cls.find("PH") != std::string_view::npos) return -0.005;
    if (flash && i == 1 && (cls.find("PV") != std::string_view::npos || cls.find("TV") != std::string_view::npos))
        return 0.4;
    constexpr double kByPosition[] = {80.0, 2.0, 0.5, 0.3, 80.0, 2.0, 0.4, 1.2};
    return i < 8 ? kByPosition[i] : 0.5;
}

template <class P>
std::vector<In> ArgumentsOf(Members& m) {
    const std::vector<double> composition = {0.2, 0.3, 0.5};
    std::vector<In> args;
    for (int i = 0; i < P::NumArgs(); ++i) {
        const std::string name = "A" + std::to_string(i);
        const bool array = P::ArgDims(i) != 0;
        const bool output = i >= P::NumInputs();
        switch (P::ArgType(i)) {
        case 2: {
            KZ_VarParam& v = m.Integer(name);
            const KZ_Value one(1);
            v.Assign(&one);
            args.push_back(Var(v));
            break;
        }
        case 5:
            if (array) {
                std::vector<KZ_VarParam*> texts;
                for (const char* t : {"0", "A", "B"}) {
                    texts.push_back(&m.Text(name));
                    texts.back()->SetCurrentValue(t);
                }
                args.push_back(Array(texts));
            } else {
                KZ_VarParam& text = m.Text(name);
                // A property code, or the component a per-component residual names.
                text.SetCurrentValue(std::string_view(P::ClassName()).find("PYKX") != std::string_view::npos ? "B" : "D1160T");
                args.push_back(Var(text));
            }
            break;
        default:
            if (array) args.push_back(Array(ValuedArray(m, name, output ? std::vector<double>(kElements, 0.5) : composition)));
            else args.push_back(Var(Valued(m, name, output ? 0.5 : ScalarValue(P::ClassName(), i))));
            break;
        }
    }
    return args;
}

class EveryClass : public RoutineCalls {
protected:
    template <class P>
    void Check() {
        Members local;
        const Owned<P> owned(NewBound<P>(ArgumentsOf<P>(local), &list));
        P* proc = owned.get();
        ASSERT_NE(proc, nullptr);
        const std::int32_t n = proc->m_outputCount, width = proc->m_activeInputs + 1;
        const long long before = Calls<P>();
        std::vector<double> rows(static_cast<std::size_t>(n * width) + 1, -777.0);
        std::int32_t position = 0;
        const std::int32_t status = proc->Jacobian(rows.data(), &position);
        ASSERT_GE(status, 0) << proc->LastFailure();
        EXPECT_EQ(position, n * width);
        EXPECT_EQ(rows.back(), -777.0);
        const bool analytic = P::ReturnsDerivatives();
        EXPECT_EQ(Calls<P>() - before, analytic ? 1 : 1 + proc->m_activeInputs);
        EXPECT_EQ(Calls<P>(4) > 0, analytic);

        // Only the parameter-set classes answer the host's pre-call request.
        const std::int32_t pre = static_cast<KZ_ProcedureType*>(proc)->Precall(true);
        EXPECT_EQ(pre, P::kPrePostCalls ? host::kProcAccepted : 0);
        EXPECT_EQ(Calls<P>(1), P::kPrePostCalls ? 1 : 0);

        const Differences reference = HostDifferences(*proc);
        for (std::int32_t row = 0; row < n; ++row) {
            EXPECT_EQ(rows[row * width], 1.0);
            for (std::int32_t c = 1; c < width; ++c) {
                const std::size_t at = static_cast<std::size_t>(row * width + c);
                const double j = rows[at], d = reference.first[at];
                const double tolerance = analytic ? kAbsolute + kAnalyticRelative * std::fabs(d)
                                                  : kAbsolute + kDifferencedRelative * std::fabs(d) + reference.truncation[at];
                EXPECT_LE(std::fabs(j - d), tolerance) << "row " << row << " column " << c << ": " << j << " against " << d;
            }
        }
    }

    struct Differences {
        std::vector<double> first;       // d residual / d input, central
        std::vector<double> truncation;  // |wrapper's step| x |second derivative|
    };

    // Both row-major like the Jacobian block, the leading column left 0.
    static Differences HostDifferences(KZ_ProcedureType& proc) {
        const std::int32_t n = proc.m_outputCount, width = proc.m_activeInputs + 1;
        Differences out{std::vector<double>(static_cast<std::size_t>(n * width), 0.0),
                        std::vector<double>(static_cast<std::size_t>(n * width), 0.0)};
        const std::vector<double> mid = ResidualsAt(proc);
        std::int32_t column = 1;
        for (std::int32_t v = 0; v < proc.m_inputVarCount; ++v) {
            KZ_VarParam& var = *proc.m_boundVars[v];
            if (!var.IsSolverVariable()) continue;
            const double x = var.Real(), s = 1e-5 * std::max(1.0, std::fabs(x));
            const double h = procedures::StepWithinBounds(x, var.KZ_LOWERValue(), var.KZ_UPPERValue()).h;
            var.SetCurrentValue(x + s);
            const std::vector<double> up = ResidualsAt(proc);
            var.SetCurrentValue(x - s);
            const std::vector<double> down = ResidualsAt(proc);
            var.SetCurrentValue(x);
            for (std::int32_t row = 0; row < n; ++row) {
                const std::size_t at = static_cast<std::size_t>(row * width + column);
                out.first[at] = (up[row] - down[row]) / (2 * s);
                out.truncation[at] = std::fabs(h) * std::fabs(up[row] - 2 * mid[row] + down[row]) / (s * s);
            }
            ++column;
        }
        return out;
    }

    static std::vector<double> ResidualsAt(KZ_ProcedureType& proc) {
        std::vector<double> r(static_cast<std::size_t>(proc.m_outputCount));
        std::int32_t position = 0;
        EXPECT_GE(proc.Residuals(r.data(), &position), 0);
        return r;
    }
};

TEST_F(EveryClass, JacobianRowsAgreeWithDifferencesOfResiduals) {
    int checked = 0;
    procedures::ForEachProcedure([&]<class P>() {
        SCOPED_TRACE(P::ClassName());
        Check<P>();
        ++checked;
    });
    EXPECT_EQ(checked, procedures::kProcedureCount);
}

}  // namespace
