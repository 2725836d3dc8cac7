#include "host/solver/pattern_check.h"

#include <algorithm>
#include <cmath>

#include "host/drive/expression.h"
#include "host/solver/system.h"

namespace solver {
namespace {

using driver::FormatReal;

// The residuals at the points one unknown was moved to: at x + h and x - h
// where the bounds leave room on both sides, else at x + 2s and x + s on
// the side with room (s = h or -h).
struct Moved {
    double h = 0.0;
    bool central = true;
    std::vector<double> near, far;  // central: x + h, x - h; one-sided: x + s, x + 2s
};
class PatternChecker {
public:
    PatternChecker(NewtonSystem& system, const PatternCheckOptions& options)
        : m_system(system), m_options(options) {}

    PatternReport Run() {
        m_report.unknowns = m_system.Unknowns();
        m_report.equations = m_system.Equations();
        for (std::size_t row = 0; row < m_system.Equations(); ++row)
            m_report.procedureEquations += m_system.IsProcedureRow(row) ? 1 : 0;
        m_x = Inside(m_system.Values());
        m_system.At(m_x, [&] {
            std::string error;
            if (!m_system.Residuals(m_r, error, false))
                Fail("cannot evaluate the residuals at the start point: " + error);
            else if (!m_system.Jacobian(m_jacobian, error))
                Fail("cannot evaluate the Jacobian at the start point: " + error);
            else {
                RowScales();
                for (std::size_t j = 0; j < m_system.Unknowns(); ++j) CheckUnknown(j);
            }
        });
        m_report.configurationFailed = m_system.ConfigurationFailed();
        return std::move(m_report);
    }

private:
    void Fail(const std::string& what) { m_report.failures.push_back("pattern: " + what); }

    static double Size(double x) { return std::max(std::fabs(x), 1.0); }

    // Each row's largest term: |residual|, |derivative| * size of its unknown.
    void RowScales() {
        const CompressedColumns& e = m_system.Entries();
        m_scale.assign(m_system.Equations(), 0.0);
        for (std::size_t row = 0; row < m_r.size(); ++row) m_scale[row] = std::fabs(m_r[row]);
        for (std::size_t j = 0; j < m_system.Unknowns(); ++j)
            for (int s = e.columnStart[j]; s < e.columnStart[j + 1]; ++s) {
                double& scale = m_scale[static_cast<std::size_t>(e.rowIndex[static_cast<std::size_t>(s)])];
                scale = std::max(scale, std::fabs(m_jacobian[static_cast<std::size_t>(s)]) * Size(m_x[j]));
            }
    }

    std::vector<double> Inside(std::vector<double> x) const {
        for (std::size_t i = 0; i < x.size(); ++i) {
            const Unknown& u = m_system.UnknownAt(i);
            if (u.lower <= u.upper) x[i] = std::clamp(x[i], u.lower, u.upper);
        }
        return x;
    }

    // The residuals with unknown j at `value`; false (and a failure) when
    // they cannot be evaluated there.
    bool ResidualsWith(std::size_t j, double value, std::vector<double>& r) {
        std::vector<double> x(m_x);
        x[j] = value;
        std::string error;
        const bool ok = m_system.At(x, [&] { return m_system.Residuals(r, error, false); });
        if (!ok) Fail("cannot evaluate the residuals with " + m_system.UnknownName(j) + " = " + FormatReal(value) + ": " + error);
        return ok;
    }

    // Moves unknown j both ways where its bounds leave room, else twice to
    // the side that has room; false when it cannot move so or the residuals
    // cannot be evaluated.
    bool Move(std::size_t j, Moved& m) {
        const Unknown& u = m_system.UnknownAt(j);
        const double x = m_x[j];
        m.h = m_options.step * Size(x);
        const bool up = x + m.h <= u.upper, down = x - m.h >= u.lower;
        m.central = up && down;
        if (m.central) return ResidualsWith(j, x + m.h, m.near) && ResidualsWith(j, x - m.h, m.far);
        const double s = up ? m.h : -m.h;
        if (!(up ? x + 2.0 * s <= u.upper : x + 2.0 * s >= u.lower)) return false;
        return ResidualsWith(j, x + s, m.near) && ResidualsWith(j, x + 2.0 * s, m.far);
    }

    // The difference quotient of a row: central, or one-sided of second order.
    static double Quotient(const Moved& m, double at, double near, double far, bool up) {
        if (m.central) return (near - far) / (2.0 * m.h);
        return (up ? 1.0 : -1.0) * (-3.0 * at + 4.0 * near - far) / (2.0 * m.h);
    }

    // What a forward difference of the same step (the one a wrapper takes
    // when its routine gives no derivatives) may be off by from the
    // curvature: |f''| h / 2, f'' from the second difference of the
    // residuals, taken twice over for the curvature's own change over the
    // step. A wrong derivative is off by the size of the derivative, which
    // this does not reach unless the row is no closer to linear than that.
    static double ForwardDifferenceError(const Moved& m, double at, double near, double far) {
        const double second = m.central ? near - 2.0 * at + far : at - 2.0 * near + far;
        return std::fabs(second) / m.h;
    }

    void CheckUnknown(std::size_t j) {
        Moved m;
        if (!Move(j, m)) return;
        ++m_report.moved;
        const CompressedColumns& e = m_system.Entries();
        std::vector<long> slot(m_system.Equations(), -1);  // row -> the entry of (row, j)
        for (int s = e.columnStart[j]; s < e.columnStart[j + 1]; ++s)
            slot[static_cast<std::size_t>(e.rowIndex[static_cast<std::size_t>(s)])] = s;
        const bool up = m.central || m_x[j] + m.h <= m_system.UnknownAt(j).upper;
        for (std::size_t row = 0; row < m_system.Equations(); ++row) {
            const double at = m_r[row], near = m.near[row], far = m.far[row];
            if (slot[row] < 0) {
                if (near != at || far != at)
                    Fail("equation " + m_system.RowLabel(row) + " changes with " + m_system.UnknownName(j) +
                         ", which is not among its non-zeros (residual " + FormatReal(at) + ", moved " +
                         FormatReal(near != at ? near : far) + ")");
                continue;
            }
            if (!m_system.IsProcedureRow(row)) continue;
            const double quotient = Quotient(m, at, near, far, up);
            const double derivative = m_jacobian[static_cast<std::size_t>(slot[row])];
            const double allowed = m_options.tolerance * std::max(std::fabs(derivative), std::fabs(quotient)) +
                                   m_options.noise * m_scale[row] / Size(m_x[j]) +
                                   ForwardDifferenceError(m, at, near, far);
            if (!(std::fabs(derivative - quotient) <= allowed))
                Fail("procedure equation " + m_system.RowLabel(row) + ": its Jacobian row gives the derivative " +
                     FormatReal(derivative) + " with respect to " + m_system.UnknownName(j) +
                     ", the differences " + FormatReal(quotient));
        }
    }

    NewtonSystem& m_system;
    const PatternCheckOptions& m_options;
    std::vector<double> m_x, m_r, m_jacobian, m_scale;
    PatternReport m_report;
};

}  // namespace

PatternReport CheckPattern(const driver::DriveReport& report, const PatternCheckOptions& options) {
    Branches branches;
    std::string error;
    PatternReport failed;
    if (!ChooseBranches(report, branches, error)) {
        failed.failures.push_back("pattern: " + error);
        return failed;
    }
    NewtonSystem system;
    if (error = system.Build(report, branches); !error.empty()) {
        failed.failures.push_back("pattern: " + error);
        return failed;
    }
    return PatternChecker(system, options).Run();
}

}  // namespace solver
