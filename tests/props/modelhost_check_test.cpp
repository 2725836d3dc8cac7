// The built model library as the host loads it: `modelhost check` passes for
// the sub-models over their options, with 0, 1 and 3 components, water
// present and absent, with and without segments.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/driver/check.h"
#include "host/driver/cli.h"
#include "host/driver/library.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome Check(const std::string& type, const std::vector<std::string>& options) {
    std::vector<std::string> args{"check", type, "--library", ORVALEN_LIBRARY_PATH};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    const int status = driver::RunCli(args, out, err);
    return {status, out.str(), err.str()};
}

std::vector<std::string> Set(const char* name, const char* value) {
    return {"--set", std::string(name) + "=" + value};
}

TEST(ModelHostCheck, SubModelsOverTheirOptions) {
    const std::vector<std::vector<std::string>> componentLists = {
        {}, {"--components", "WATER"}, {"--components", "A"}, {"--components", "WATER,A,B"}, {"--components", "A,B,C"}};
    const char* propModes[] = {"Rigorous", "Local", "Other"};
    const char* polymerProps[] = {"No", "yes", "Other"};
    struct Model {
        const char* type;
        std::vector<const char*> flashBases;  // empty: no flash basis
    } models[] = {{"PROPS_VAPOR", {}},
                  {"PROPS_LIQUID", {}},
                  {"PROPS_LWE", {"Equation", "Procedure", "SmoothEquation", "smoothequation", "Other"}}};
    int runs = 0;
    for (const Model& model : models) {
        std::vector<const char*> flashBases = model.flashBases;
        if (flashBases.empty()) flashBases.push_back(nullptr);
        for (const auto& components : componentLists)
            for (const char* propMode : propModes)
                for (const char* polymer : polymerProps)
                    for (const char* flash : flashBases)
                        for (const char* segments : {"{}", "S1,S2"}) {
                            std::vector<std::string> options = components;
                            for (const auto& s : {Set("PROPMODE", propMode), Set("POLYMERPROP", polymer),
                                                  Set("SEGMENTS", segments)})
                                options.insert(options.end(), s.begin(), s.end());
                            if (flash) {
                                const auto s = Set("FLASHBASIS", flash);
                                options.insert(options.end(), s.begin(), s.end());
                            }
                            const Outcome r = Check(model.type, options);
                            ++runs;
                            EXPECT_EQ(r.status, 0) << model.type << "\n" << r.out << r.err;
                            EXPECT_NE(r.out.find(" 0 difference(s)"), std::string::npos) << r.out;
                        }
    }
    EXPECT_EQ(runs, 2 * 5 * 3 * 3 * 2 + 5 * 3 * 3 * 5 * 2);
}

// Every combination of the three-phase flash's options (each with a value
// outside its list, which takes the other arm of its test), with 0, 1 and 3
// components, key components and segments.
TEST(ModelHostCheck, ThreePhaseFlashOverEveryOptionCombination) {
    struct Option {
        const char* name;
        std::vector<const char*> values;
    };
    const std::vector<Option> options = {
        {"FLASHBASIS",
         {"Equation", "SmoothEquation", "Procedure", "ProcedurePH", "procedurepv", "ProcedureTV", "Other"}},
        {"PROPMODE", {"Rigorous", "Local"}},
        {"POLYMERPROP", {"No", "Yes"}},
        {"LLSTABILITYCHECK", {"On", "Off"}},
        {"EFFTYPE", {"Vaporization", "Murphree"}},
        {"PROPDAMPING", {"Off", "On"}},
    };
    const std::vector<std::vector<std::string>> componentLists = {
        {}, {"--components", "A", "--set", "KEYCOMPS=A"}, {"--components", "A,B,C", "--set", "KEYCOMPS=C,A"}};
    std::vector<std::size_t> at(options.size(), 0);
    int runs = 0;
    for (bool more = true; more;) {
        for (const auto& components : componentLists) {
            std::vector<std::string> args = components;
            for (std::size_t k = 0; k < options.size(); ++k) {
                const auto s = Set(options[k].name, options[k].values[at[k]]);
                args.insert(args.end(), s.begin(), s.end());
            }
            const auto s = Set("SEGMENTS", runs % 2 ? "S1,S2" : "{}");
            args.insert(args.end(), s.begin(), s.end());
            const Outcome r = Check("PROPS_FLASH3", args);
            ++runs;
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_NE(r.out.find(" 0 difference(s)"), std::string::npos) << r.out;
        }
        // The next combination, the first option counting fastest.
        more = false;
        for (std::size_t k = 0; k < options.size() && !more; ++k) {
            if (++at[k] < options[k].values.size()) more = true;
            else at[k] = 0;
        }
    }
    EXPECT_EQ(runs, 7 * 2 * 2 * 2 * 2 * 2 * 3);
}


// The flash sub-models over every combination of their options: a table of
// configurations, one test per model and component list, every option value
// of the valid lists, letter case and a text outside the list. Each
// configuration goes through the checker of `modelhost check` on an object
// from the loaded library's factory; the library is loaded once per test.
struct FlashSweep {
    const char* type;
    std::vector<std::string> components;  // empty: no component list given
};

void PrintTo(const FlashSweep& s, std::ostream* os) {
    *os << s.type << " with " << s.components.size() << " component(s)";
}

class FlashSweepTest : public testing::TestWithParam<FlashSweep> {};

// What `modelhost check` reports for one configuration, without reloading the library.
std::vector<std::string> CheckDifferences(driver::FactoryFunction factory, const driver::DriveOptions& options) {
    host::clearLogs();
    const host::AllocStats before = host::allocStats();
    KZ_ModelType* model = factory();
    if (!model) return {"the factory returned no object"};
    const driver::DriveReport report = driver::Drive(*model, options);
    std::vector<std::string> differences = driver::CheckReport(report);
    for (const std::string& e : report.errors) differences.push_back("drive: " + e);
    model->Release();
    host::resetGlobals();
    if (std::string balance = driver::AllocationBalance(before, host::allocStats()); !balance.empty())
        differences.push_back(balance);
    return differences;
}

TEST_P(FlashSweepTest, PassesOverEveryCombinationOfOptions) {
    std::string error;
    const auto library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(library) << error;
    const driver::FactoryFunction factory = library->Factory(GetParam().type, error);
    ASSERT_TRUE(factory) << error;

    const char* flashBases[] = {"Equation",    "SmoothEquation", "smoothequation", "ProcedurePH", "ProcedurePV",
                                "ProcedureTV", "Procedure",      "Other"};
    const char* propModes[] = {"Rigorous", "Local", "Other"};
    const char* polymerProps[] = {"No", "yes", "Other"};
    const char* effTypes[] = {"Vaporization", "Murphree"};
    const char* dampings[] = {"Off", "On"};
    const std::vector<std::string> segmentSets[] = {{}, {"S1", "S2"}};
    int runs = 0;
    for (const char* flash : flashBases)
        for (const char* propMode : propModes)
            for (const char* polymer : polymerProps)
                for (const char* eff : effTypes)
                    for (const char* damping : dampings)
                        for (const auto& segments : segmentSets) {
                            driver::DriveOptions options;
                            options.setComponents = true;
                            options.components = GetParam().components;
                            options.listOptions = {{"SEGMENTS", segments}};
                            options.settings = {{"FLASHBASIS", flash},    {"PROPMODE", propMode},
                                                {"POLYMERPROP", polymer}, {"EFFTYPE", eff},
                                                {"PROPDAMPING", damping}};
                            const std::vector<std::string> differences = CheckDifferences(factory, options);
                            ++runs;
                            std::string text;
                            for (const std::string& d : differences) text += d + "\n";
                            ASSERT_TRUE(differences.empty()) << flash << " " << propMode << " " << polymer << " "
                                                             << eff << " " << damping << " " << segments.size()
                                                             << " segment(s)\n" << text;
                        }
    EXPECT_EQ(runs, 8 * 3 * 3 * 2 * 2 * 2);
}

const FlashSweep kFlashSweeps[] = {
    {"PROPS_FLASH2", {}},
    {"PROPS_FLASH2", {"A"}},
    {"PROPS_FLASH2", {"WATER"}},
    {"PROPS_FLASH2", {"A", "B", "C"}},
    {"PROPS_FLASH2", {"WATER", "A", "B"}},
    {"PROPS_FLASH2W", {}},
    {"PROPS_FLASH2W", {"A"}},
    {"PROPS_FLASH2W", {"WATER"}},
    {"PROPS_FLASH2W", {"A", "B", "C"}},
    {"PROPS_FLASH2W", {"WATER", "A", "B"}},
};

INSTANTIATE_TEST_SUITE_P(Flash, FlashSweepTest, testing::ValuesIn(kFlashSweeps),
                         [](const testing::TestParamInfo<FlashSweep>& info) {
                             std::string name = info.param.type;
                             if (info.param.components.empty()) name += "_none";
                             for (const std::string& c : info.param.components) name += "_" + c;
                             return name;
                         });

}  // namespace
