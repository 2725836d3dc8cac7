// What the check before Newton costs (NoAnswerWithinTheBounds): the root of
// each equation that holds one unknown alone is sought on that equation,
// so the check makes no more routine calls than one pass of the residuals
// and one of the Jacobian, however many such equations the system holds.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/drive/library.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/model.h"
#include "host/ruvuvu/record.h"
#include "host/solver/diagnosis.h"
#include "host/solver/system.h"
#include "host/tests/routine_fixture.h"

namespace {

// A three-phase stream of 20 components given its component flows by mass,
// as a refinery gives an assay.
class CheckBeforeNewton : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
        ASSERT_TRUE(library) << error;
        const driver::FactoryFunction factory = library->Factory("ORVALEN", error);
        ASSERT_TRUE(factory) << error;
        driver::DriveOptions options;
        options.setComponents = true;
        options.settings = {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"COMPBASIS", "Mass-Flow"},
                            {"T", "577", true}, {"P", "15.9", true}, {"FR", "100", true}};
        for (int i = 1; i <= 20; ++i) {
            const std::string name = "C" + std::to_string(3 * i);
            options.components.push_back(name);
            options.settings.push_back({"FMCR(" + name + ")", std::to_string(10 * i), true});
        }
        model = factory();
        report = driver::Drive(*model, options);
        ASSERT_TRUE(report.ok() && report.settled);
        solver::Branches branches;
        ASSERT_TRUE(solver::ChooseBranches(report, branches, error)) << error;
        ASSERT_EQ(system->Build(report, branches), "");
        system->FindReports();
    }
    void TearDown() override {
        system.reset();  // its procedures are the model's
        if (model) model->Release();
        host::resetGlobals();
        host::clearLogs();
    }

    // The K-value routine's calls so far: every pass of the residuals and of
    // the Jacobian calls it.
    long long Calls() const { return routines.callCount("TW55IF_gpid0kx", -1); }

    // The equations the check seeks a root of: explicit, affine in the one
    // unknown they hold.
    std::size_t Checked() const {
        std::size_t checked = 0;
        for (std::size_t row = 0; row < system->Equations(); ++row) {
            const std::vector<std::size_t>& columns = system->Structure().rows[row];
            checked += columns.size() == 1 && system->AffineIn(row, columns[0]) ? 1 : 0;
        }
        return checked;
    }

    routine_test::RoutineLibrary routines{"hqx"};
    std::unique_ptr<driver::ModelLibrary> library;
    KZ_ModelType* model = nullptr;
    driver::DriveReport report;
    std::unique_ptr<solver::NewtonSystem> system = std::make_unique<solver::NewtonSystem>();
};

// Sought by passes of the whole system, each such equation's root cost a
// pass of the residuals, one of the Jacobian and another of the residuals:
// three passes per equation where the state's Newton step makes two.
TEST_F(CheckBeforeNewton, CostsAtMostOnePassOfTheResidualsAndOneOfTheJacobian) {
    ASSERT_TRUE(routines.Loaded()) << routines.Path();
    ASSERT_GE(Checked(), 5u);
    const std::vector<double> start = system->Values();
    long long before = Calls();
    std::vector<double> r, values;
    std::string error;
    ASSERT_TRUE(system->Residuals(r, error)) << error;
    ASSERT_TRUE(system->Jacobian(values, error)) << error;
    const long long onePassOfEach = Calls() - before;
    ASSERT_GT(onePassOfEach, 0);
    before = Calls();
    EXPECT_EQ(solver::newton::NoAnswerWithinTheBounds(*system, 1e-10), "");
    EXPECT_LE(Calls() - before, onePassOfEach);
    EXPECT_EQ(system->Values(), start);
}

}  // namespace
