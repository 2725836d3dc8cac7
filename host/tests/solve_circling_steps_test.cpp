// Steps that circle between two points, each taken from the other because
// one measure of the merit falls as the other rises (Newton::TradedBack): a
// stall, where they ran to the iteration limit in every try of a run.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/drive/library.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/model.h"
#include "host/ruvuvu/record.h"
#include "host/solver/solve.h"

namespace {

// A three-phase flash of 37 components at 1733 C and 5.6 bar, eleven of its
// K2 values beyond their ceiling 1e30. From the split its first run took
// one step and then circled between two points to the limit of 50, and the
// run without the rounding rule circled so in three tries with their
// hand-overs, 284 steps in all, before the run at the unknowns' own scale
// converged in 2; stalled, those runs end within a few steps each.
const std::pair<const char*, const char*> kFeed[] = {
    {"C54", "0.008017703493566411"}, {"OR", "2.582634745056601e-79"}, {"A3", "0.03282627359987193"},
    {"B", "0.02988798254384612"}, {"C13", "0.04939996352244549"}, {"ZEH9", "0.035015735343795505"},
    {"HKUBV", "0.044412824980361094"}, {"CAT", "0.0"}, {"C3", "0.03194186534352938"}, {"CR51", "0.046356287758685354"},
    {"C26", "0.006199778242427785"}, {"C33", "0.011595528775820431"}, {"C47", "0.05240762489359327"},
    {"L8S2", "0.009748468515588984"}, {"C21", "0.05124601000397973"}, {"SNKN", "0.015116814940982458"},
    {"F0V5", "1.1370550877314327e-252"}, {"POL", "0.06543716495262124"}, {"KM2IK", "0.0"}, {"C50", "0.0"},
    {"C16", "0.03897490771540351"}, {"C17", "0.00622620235863403"}, {"C43", "0.040058301378063925"},
    {"C56", "0.016020422370261203"}, {"C12", "0.04681345167820201"}, {"IE", "1.24480430774116e-261"},
    {"WATER", "0.005839616284542032"}, {"C46", "0.021088054657253094"}, {"A", "0.06002072889465024"},
    {"C34", "0.017653732325246998"}, {"C55", "0.03752666906953121"}, {"C44", "0.06246690003517862"}, {"R532", "0.0"},
    {"N22", "0.04721220972692231"}, {"C24", "0.04193317495260026"}, {"U5WX", "0.041835572777730354"},
    {"C22", "0.026720028864665017"}};

// A model of `type` driven with `options`, solved from `start` (within
// `maxIterations` where given).
solver::SolveResult SolveModel(const char* type, const driver::DriveOptions& options, solver::Start start,
                               std::optional<int> maxIterations = {}) {
    std::string error;
    const std::unique_ptr<driver::ModelLibrary> library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    const driver::FactoryFunction factory = library ? library->Factory(type, error) : nullptr;
    if (!factory) {
        ADD_FAILURE() << error;
        return {};
    }
    KZ_ModelType* model = factory();
    const driver::DriveReport report = driver::Drive(*model, options);
    solver::SolveResult result;
    if (report.ok() && report.settled) {
        solver::SolveOptions solveOptions;
        solveOptions.onlyStart = start;
        if (maxIterations) solveOptions.maxIterations = *maxIterations;
        result = solver::Solve(report, solveOptions);
        for (solver::SolvedValue& v : result.values) v.var = nullptr;  // the model's, released below
    } else {
        ADD_FAILURE() << type << " did not settle: " << (report.errors.empty() ? "" : report.errors.front());
    }
    model->Release();
    host::resetGlobals();
    host::clearLogs();
    return result;
}

// A three-phase flash of the feed `feed` (names and fractions) at T and P,
// on `basis` in `mode` (Rigorous on the Equation basis where not given),
// solved from `start`.
solver::SolveResult SolveFlash(const std::vector<std::pair<const char*, const char*>>& feed, const char* T,
                               const char* P, solver::Start start, std::optional<int> maxIterations = {},
                               const char* mode = "Rigorous", const char* basis = "Equation") {
    driver::DriveOptions options;
    options.setComponents = true;
    options.settings = {{"PROPMODE", mode}, {"FLASHBASIS", basis}, {"T", T, true}, {"P", P, true}};
    for (const auto& [name, z] : feed) {
        options.components.push_back(name);
        options.settings.push_back({std::string("Z(") + name + ")", z, true});
    }
    return SolveModel("PROPS_FLASH3", options, start, maxIterations);
}

TEST(CirclingSteps, AreAStallNotARunToTheLimit) {
    const solver::SolveResult result =
        SolveFlash({std::begin(kFeed), std::end(kFeed)}, "1733.3223", "5.56386", solver::Start::Split);
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_STREQ(result.run, "at the unknowns' own scale");
    EXPECT_EQ(result.iterations, 2);
    // The runs before it: one full run to the limit alone is 50 steps.
    EXPECT_LT(result.steps, 40) << "steps";
}

// Steps whose measures come back near, not to, where they stood go on: a
// three-phase flash of 10 components at 1530 C from the defaults, at the
// unknowns' own scale, took a pair of steps that left the measure beyond
// rounding at 6.2e-33 for 5.8e-33, and converged two steps later.
TEST(CirclingSteps, StepsThatComeBackNearWhereTheyStoodGoOn) {
    const solver::SolveResult result = SolveFlash(
        {{"C16", "0.14135766056133822"}, {"O09T8G", "0.19196827632293484"}, {"C1", "1.8525471191355078e-34"},
         {"C54", "0.0"}, {"C57", "0.46952394763596506"}, {"B", "0.07197799123072228"},
         {"E2SNZ9", "7.540344531941155e-180"}, {"BV3G", "1.582701227859928e-219"}, {"C8", "3.1547846973606704e-257"},
         {"BHDZ", "0.12517212424903956"}},
        "1530.3411", "0.15108", solver::Start::Defaults);
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_STREQ(result.run, "at the unknowns' own scale");
    EXPECT_EQ(result.iterations, 35);
}

// A two-liquid stream of water and C11 with both liquids locked, from the
// split: no step reduces in any run, and every hand-over gives up. The
// first run's failure stands, and it makes every try; a run after it is
// taken only where it converges, and it makes the tries its steps' own
// progress bounds, not those to the limit where only the hand-overs gave
// up, the bounded steps ending on their own: their hand-overs went on to the
// same failure, 19 steps more in each of four runs: 280 steps with them, 204
// without; each run in stages then ends at its first stage, which takes no
// step (30 steps more).
TEST(CirclingSteps, RunsAfterTheFirstMakeNoTryToTheLimit) {
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = {"WATER", "C11"};
    options.settings = {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"GLOBALPROPMODE", "Local"},
                        {"T", "264.2", true}, {"P", "41.4", true}, {"FR", "41", true},
                        {"FCR(WATER)", "20", true}, {"FCR(C11)", "20", true},
                        {"PFLASH3(1).LOCK1", "1"}, {"PFLASH3(1).LOCK2", "1"}};
    const solver::SolveResult result = SolveModel("ORVALEN", options, solver::Start::Split);
    EXPECT_EQ(result.outcome, solver::Outcome::NoStepReduces) << result.error;
    EXPECT_LT(result.steps, 240) << "steps";
}

// A two-liquid stream of 20 components at 577 C and 16 bar, on its mass
// flows, from the split: its first step takes the weighted norm of the
// residuals to the rounding, and from there each step is taken because one
// measure of that norm falls (all residuals, or those beyond their
// rounding) while the other rises, never to the same point twice. The
// runs before the one that answers went 50, 59 and 114 such steps; ended
// once neither the largest residual nor the norm halves in a window, they
// take a few each, and the run at the unknowns' own scale answers in 2 as
// before.
TEST(CirclingSteps, AtTheRoundingEndWithinAWindow) {
    const std::pair<const char*, const char*> flows[] = {
        {"C3", "285.809"},  {"C5", "275.392"},  {"C13", "154.765"}, {"C17", "433.653"}, {"C20", "22.654"},
        {"C22", "106.936"}, {"C23", "419.32"},  {"C26", "587.898"}, {"C27", "552.609"}, {"C29", "80.246"},
        {"C33", "325.745"}, {"C42", "33.924"},  {"C43", "170.293"}, {"C44", "366.738"}, {"C49", "208.494"},
        {"C53", "68.656"},  {"C55", "168.148"}, {"C56", "192.489"}, {"C57", "176.59"},  {"C58", "246.723"}};
    driver::DriveOptions options;
    options.setComponents = true;
    options.settings = {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"COMPBASIS", "Mass-Flow"},
                        {"T", "577.3310087515202", true}, {"P", "15.868236064754203", true}, {"FR", "100", true}};
    for (const auto& [name, flow] : flows) {
        options.components.push_back(name);
        options.settings.push_back({std::string("FMCR(") + name + ")", flow, true});
    }
    const solver::SolveResult result = SolveModel("ORVALEN", options, solver::Start::Split);
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_STREQ(result.run, "at the unknowns' own scale");
    EXPECT_EQ(result.iterations, 2);
    // One window of kNoProgressSteps per path, a handful of paths.
    EXPECT_LT(result.steps, 80) << "steps";
}

// Trades that never come back are a stall only where the merit lies below
// the tolerance, at the rounding: a three-phase flash of C26, C4, C39 and
// C45 at -239.8 C and 179 bar, Local on the smooth equations, from the
// defaults, traded at a merit of 7.5e-7 without halving from its 31st step
// on, and so stalled after 39 in every run; going on, its first run
// converges in 96, at 200 and at 2000, to the answer the split gives.
TEST(CirclingSteps, TradesAboveTheToleranceGoOn) {
    const std::vector<std::pair<const char*, const char*>> feed = {{"C26", "0.2820198493320807"},
                                                                   {"C4", "2.875224763486951e-12"},
                                                                   {"C39", "0.08842440283142806"},
                                                                   {"C45", "0.629555747833616"}};
    const solver::SolveResult split =
        SolveFlash(feed, "-239.7926", "179.364", solver::Start::Split, 200, "Local", "SmoothEquation");
    ASSERT_TRUE(split.ok()) << split.error;
    for (int limit : {200, 2000}) {
        const solver::SolveResult r =
            SolveFlash(feed, "-239.7926", "179.364", solver::Start::Defaults, limit, "Local", "SmoothEquation");
        ASSERT_TRUE(r.ok()) << limit << ": " << r.error;
        EXPECT_STREQ(r.run, "as it is");
        EXPECT_EQ(r.iterations, 96);
        ASSERT_EQ(r.values.size(), split.values.size());
        for (std::size_t i = 0; i < r.values.size(); ++i)
            EXPECT_NEAR(r.values[i].value, split.values[i].value, 1e-6 * std::max(1.0, std::fabs(split.values[i].value)))
                << r.values[i].name;
    }
}

}  // namespace
