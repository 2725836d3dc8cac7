// The stream solved through the stand-in host: its Jacobian agrees with
// differences of its residuals, the default road converges, and its outlet
// state agrees with the two-phase flash sub-model solved alone at the same
// feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/modelhost/check.h"
#include "host/solver/solve.h"
#include "host/solver/system.h"
#include "props/flash2.h"
#include "stream/orvalen.h"
#include "tests/stream/fresh_model.h"

namespace {

using streamtest::Fresh;

// Every Jacobian entry against a central difference of the residuals.
std::vector<std::string> JacobianDisagreements(solver::NewtonSystem& system) {
    std::vector<std::string> out;
    std::string error;
    std::vector<double> values;
    if (!system.Jacobian(values, error)) return {error};
    const solver::CompressedColumns& entries = system.Entries();
    const std::vector<double> x = system.Values();
    for (std::size_t c = 0; c < system.Unknowns(); ++c) {
        const double h = 1e-6 * std::max(1.0, std::fabs(x[c]));
        std::vector<double> up(x), down(x), rUp, rDown;
        up[c] += h;
        down[c] -= h;
        system.At(up, [&] { return system.Residuals(rUp, error); });
        system.At(down, [&] { return system.Residuals(rDown, error); });
        std::vector<double> column(system.Equations(), 0.0);
        for (int k = entries.columnStart[c]; k < entries.columnStart[c + 1]; ++k)
            column[static_cast<std::size_t>(entries.rowIndex[k])] = values[static_cast<std::size_t>(k)];
        for (std::size_t r = 0; r < column.size(); ++r) {
            const double difference = (rUp[r] - rDown[r]) / (2 * h);
            if (std::fabs(difference - column[r]) > 1e-5 * std::max(1.0, std::fabs(difference)))
                out.push_back(system.RowLabel(r) + " by " + system.UnknownName(c) + ": " + std::to_string(column[r]) +
                              " given, " + std::to_string(difference) + " by differences");
        }
    }
    return out;
}

TEST(StreamSolve, JacobianAgreesWithDifferencesOnTheDefaultRoad) {
    Fresh<KZ_ORVALEN> stream;
    const driver::DriveReport report = stream.Drive({"A", "B", "C"});
    ASSERT_TRUE(driver::CheckReport(report).empty());
    solver::NewtonSystem system;
    ASSERT_EQ(system.Build(report, {}), "");
    const std::vector<std::string> wrong = JacobianDisagreements(system);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " entries, first: " << wrong.front();
}

double Solved(const solver::SolveResult& r, const std::string& name) {
    for (const solver::SolvedValue& v : r.values)
        if (v.name == name) return v.value;
    ADD_FAILURE() << name << " is no unknown";
    return NAN;
}

// The default road: a two-phase feed of 10 kmol/hr with every component
// flow given (10 each), at 25 C and 1 bar. Its phase split and properties
// are those of the two-phase flash solved alone at that state, and the
// outlet carries them.
TEST(StreamSolve, DefaultRoadAgreesWithTheFlashSolvedAlone) {
    Fresh<KZ_ORVALEN> stream;
    const driver::DriveReport report = stream.Drive({"A", "B", "C"});
    ASSERT_TRUE(driver::CheckReport(report).empty());
    const solver::SolveResult s = solver::Solve(report);
    ASSERT_TRUE(s.ok()) << s.error;

    Fresh<KZ_PROPS_FLASH2> flash;
    const double third = 1.0 / 3.0;
    const driver::DriveReport alone = flash.Drive(
        {"A", "B", "C"}, {{"T", "25", true}, {"P", "1", true}, {"Z(A)", "0.3333333333333333", true},
                          {"Z(B)", "0.3333333333333333", true}, {"Z(C)", "0.3333333333333333", true}});
    const solver::SolveResult f = solver::Solve(alone);
    ASSERT_TRUE(f.ok()) << f.error;

    auto close = [](double a, double b, const std::string& what) {
        EXPECT_NEAR(a, b, 1e-9 * std::max(1.0, std::fabs(b))) << what;
    };
    for (const char* name : {"VF", "LF", "H", "RHOV", "RHOL", "MWV", "MWL"})
        close(Solved(s, name), Solved(f, name), name);
    for (const char* i : {"A", "B", "C"}) {
        close(Solved(s, std::string("X(") + i + ")"), Solved(f, std::string("X(") + i + ")"), "X");
        close(Solved(s, std::string("Y(") + i + ")"), Solved(f, std::string("Y(") + i + ")"), "Y");
        close(Solved(s, std::string("ZN(") + i + ")"), third, "ZN");
        close(Solved(s, std::string("OUT_P.Z(") + i + ")"), third, "OUT_P.Z");
    }
    close(Solved(s, "OUT_P.F"), 10.0, "OUT_P.F");
    close(Solved(s, "OUT_P.H"), Solved(f, "H"), "OUT_P.H");
    close(Solved(s, "OUT_P.T"), 25.0, "OUT_P.T");
    // The mixture density of the two phases and the inlet's molar volume.
    const double vf = Solved(f, "VF");
    const double rho = 1.0 / (vf / Solved(f, "RHOV") + (1.0 - vf) / Solved(f, "RHOL"));
    close(Solved(s, "RHO"), rho, "RHO");
    close(Solved(s, "IN_F.V"), 1.0 / rho, "IN_F.V");
    // The mass vapour fraction from the molar one.
    close(Solved(s, "VFMR") * Solved(s, "MW"), Solved(s, "VFR") * Solved(f, "MWV"), "VFMR");
}

}  // namespace

namespace {

// Assays on a standard-volume basis tie each assay's standard volumes to the
// stream's own through the assay's link to them: identities, one variable
// on both sides, which hold nothing. The solve sets them aside (no row of
// the system, none left without an unknown), check names them, and the
// road solves.
TEST(StreamSolve, AssayVolumeLinksAreIdentitiesSetAside) {
    streamtest::Fresh<KZ_ORVALEN> stream;
    const driver::DriveReport report = stream.Drive(
        {"A", "B"}, {{"ASSAYBLEND", "true"}, {"ASSAYNAMES", "OIL1"}, {"FEEDCOMPS", "A,B,OIL1"},
                     {"COMPBASIS", "StdVol-Frac"}, {"ASSAYS(OIL1).ZN(A)", "0.5"}, {"ASSAYS(OIL1).ZN(B)", "0.5"}});
    ASSERT_TRUE(driver::CheckReport(report).empty());
    const std::vector<std::string> identities = driver::IdentityReport(report);
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_NE(identities[0].find("'KZ_Eqn158': VLSTDC(A) - VLSTDC(A), one variable on both sides"), std::string::npos)
        << identities[0];
    solver::Branches branches;
    std::string error;
    ASSERT_TRUE(solver::ChooseBranches(report, branches, error)) << error;
    solver::NewtonSystem system;
    ASSERT_EQ(system.Build(report, branches), "");
    for (std::size_t row = 0; row < system.Equations(); ++row) EXPECT_NE(system.RowEquation(row), "KZ_Eqn158");
    const solver::SolveResult r = solver::Solve(report);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.unknowns, r.equations);
}

}  // namespace
