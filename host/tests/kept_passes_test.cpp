// The passes a run keeps by their point (NewtonSystem::Remembering): a pass
// given again is the pass the model would have made there, to the last bit,
// whatever was asked before it, and is given without a call to the model.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/drive/library.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/model.h"
#include "host/ruvuvu/record.h"
#include "host/solver/system.h"
#include "host/tests/routine_fixture.h"

namespace {

// A local three-phase stream at its defaults: its liquid 2 reads the fit the
// latest residual pass made (host/routines/local_fits.h), so a derivative
// pass answers by what was asked before it.
class KeptPasses : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
        ASSERT_TRUE(library) << error;
        const driver::FactoryFunction factory = library->Factory("ORVALEN", error);
        ASSERT_TRUE(factory) << error;
        driver::DriveOptions options;
        options.setComponents = true;
        options.components = {"C2", "C11", "POL", "WATER", "C8"};
        options.settings = {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"GLOBALPROPMODE", "Local"},
                            {"T", "40", true},
                            {"P", "1.5", true},
                            {"FR", "10", true}};
        for (const char* name : {"C2", "C11", "POL", "WATER", "C8"})
            options.settings.push_back({std::string("FCR(") + name + ")", "2", true});
        model = factory();
        report = driver::Drive(*model, options);
        ASSERT_TRUE(report.ok() && report.settled);
        solver::Branches branches;
        ASSERT_TRUE(solver::ChooseBranches(report, branches, error)) << error;
        ASSERT_EQ(system->Build(report, branches), "");
        at[0] = system->Values();
        at[1] = at[0];
        for (double& v : at[1]) v *= 1.01;
    }
    void TearDown() override {
        system.reset();  // its procedures are the model's
        if (model) model->Release();
        host::resetGlobals();
        host::clearLogs();
    }

    // What each request of `asked` answered, and the calls of the local
    // three-phase fit they cost.
    struct Answers {
        std::vector<std::vector<double>> values;
        long long calls = 0;
    };
    enum class Pass { Residuals, Jacobian };
    struct Request {
        Pass pass;
        int at;
    };
    Answers Ask(const std::vector<Request>& asked) {
        const long long before = Calls();
        Answers answers;
        for (const Request& r : asked) {
            system->Set(at[r.at]);
            std::vector<double> values;
            std::string error;
            const bool ok =
                r.pass == Pass::Jacobian ? system->Jacobian(values, error) : system->Residuals(values, error);
            EXPECT_TRUE(ok) << error;
            answers.values.push_back(values);
        }
        answers.calls = Calls() - before;
        return answers;
    }
    long long Calls() const { return fits.callCount("TW55IF_gpl3pfkc", -1); }

    routine_test::RoutineLibrary fits{"DUVuviRev"};
    std::unique_ptr<driver::ModelLibrary> library;
    KZ_ModelType* model = nullptr;
    driver::DriveReport report;
    std::unique_ptr<solver::NewtonSystem> system = std::make_unique<solver::NewtonSystem>();
    std::vector<double> at[2];
};

// Bit for bit: == would take -0 for 0 and refuse a NaN its own.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The Jacobian at a point after its residuals were given again, once the
// residuals of another point were made: what the model gives after it made
// those residuals again; so at every request of a step's order.
TEST_F(KeptPasses, EveryPassAnswersAsTheModelWouldHaveMadeIt) {
    ASSERT_TRUE(fits.Loaded()) << fits.Path();
    using P = Pass;
    const std::vector<Request> asked = {
        {P::Residuals, 0}, {P::Residuals, 1}, {P::Residuals, 0}, {P::Jacobian, 0}, {P::Residuals, 1},
        {P::Jacobian, 1},  {P::Jacobian, 0},  {P::Residuals, 1}, {P::Residuals, 0}, {P::Jacobian, 0},
        {P::Jacobian, 1},  {P::Residuals, 1}, {P::Jacobian, 0},  {P::Residuals, 0}, {P::Jacobian, 0},
    };
    const Answers made = Ask(asked);
    ASSERT_GT(made.calls, 0);
    // The Jacobian at 0 after the residuals of 1 is not the one after those
    // of 0: the case is one where it matters what was asked before.
    ASSERT_FALSE(SameBits(made.values[3], made.values[6]));
    ASSERT_TRUE(SameBits(made.values[3], made.values[9]));
    Answers kept;
    {
        const solver::NewtonSystem::Remembering remembering(*system);
        kept = Ask(asked);
    }
    for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_TRUE(SameBits(kept.values[i], made.values[i])) << i;
    EXPECT_LT(kept.calls, made.calls);
    // Within no Remembering, every pass is made again.
    EXPECT_EQ(Ask(asked).calls, made.calls);
}

// Past its budget nothing more is kept: every pass is made, as asked.
TEST_F(KeptPasses, PastTheBudgetEveryPassIsMade) {
    ASSERT_TRUE(fits.Loaded()) << fits.Path();
    const std::vector<Request> asked = {
        {Pass::Residuals, 0}, {Pass::Jacobian, 0}, {Pass::Residuals, 1}, {Pass::Residuals, 0}, {Pass::Jacobian, 0}};
    const Answers made = Ask(asked);
    const solver::NewtonSystem::Remembering remembering(*system, {0, 0});
    const Answers kept = Ask(asked);
    EXPECT_EQ(kept.calls, made.calls);
    for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_TRUE(SameBits(kept.values[i], made.values[i])) << i;
}

}  // namespace
