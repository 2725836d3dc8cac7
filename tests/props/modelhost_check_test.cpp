// The built model library as the host loads it: `modelhost check` passes for
// the sub-models over their options, with 0, 1 and 3 components, water
// present and absent, with and without segments.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/drive/library.h"
#include "host/modelhost/check.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"

namespace {

// What `modelhost check` reports for one configuration, without reloading
// the library: the drive's errors, the walks' differences, references the
// factory's object holds beyond its own and host blocks not returned.
std::vector<std::string> CheckDifferences(driver::FactoryFunction factory, const driver::DriveOptions& options) {
    host::clearLogs();
    const host::AllocStats before = host::allocStats();
    KZ_ModelType* model = factory();
    if (!model) return {"the factory returned no object"};
    const driver::DriveReport report = driver::Drive(*model, options);
    std::vector<std::string> differences = driver::CheckReport(report);
    for (const std::string& e : report.errors) differences.push_back("drive: " + e);
    if (const long refs = model->RefCount(); refs != 1)
        differences.push_back("the factory's object holds " + std::to_string(refs) + " references, not 1");
    model->Release();
    host::resetGlobals();
    if (std::string balance = driver::AllocationBalance(before, host::allocStats()); !balance.empty())
        differences.push_back(balance);
    return differences;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// The factory of a model type in a library loaded once for the whole test.
class LoadedLibrary {
public:
    LoadedLibrary() : m_library(driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, m_error)) {}
    driver::FactoryFunction Factory(const std::string& type) {
        return m_library ? m_library->Factory(type, m_error) : nullptr;
    }
    const std::string& Error() const { return m_error; }

private:
    std::string m_error;
    std::unique_ptr<driver::ModelLibrary> m_library;
};

TEST(ModelHostCheck, SubModelsOverTheirOptions) {
    LoadedLibrary library;
    // Absent: no component list given.
    const std::vector<std::optional<std::vector<std::string>>> componentLists = {
        std::nullopt, {{"WATER"}}, {{"A"}}, {{"WATER", "A", "B"}}, {{"A", "B", "C"}}};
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
        const driver::FactoryFunction factory = library.Factory(model.type);
        ASSERT_TRUE(factory) << library.Error();
        std::vector<const char*> flashBases = model.flashBases;
        if (flashBases.empty()) flashBases.push_back(nullptr);
        for (const auto& components : componentLists)
            for (const char* propMode : propModes)
                for (const char* polymer : polymerProps)
                    for (const char* flash : flashBases)
                        for (const char* segments : {"{}", "S1,S2"}) {
                            driver::DriveOptions options;
                            options.setComponents = components.has_value();
                            options.components = components.value_or(std::vector<std::string>{});
                            options.settings = {
                                {"PROPMODE", propMode}, {"POLYMERPROP", polymer}, {"SEGMENTS", segments}};
                            if (flash) options.settings.push_back({"FLASHBASIS", flash});
                            const std::vector<std::string> differences = CheckDifferences(factory, options);
                            ++runs;
                            EXPECT_TRUE(differences.empty())
                                << model.type << " " << options.components.size() << " component(s) " << propMode
                                << " " << polymer << " " << (flash ? flash : "-") << " " << segments << "\n"
                                << Lines(differences);
                        }
    }
    EXPECT_EQ(runs, 2 * 5 * 3 * 3 * 2 + 5 * 3 * 3 * 5 * 2);
}

// Every combination of the three-phase flash's options (each with a value
// outside its list, which takes the other arm of its test), with 0, 1 and 3
// components, key components and segments.
TEST(ModelHostCheck, ThreePhaseFlashOverEveryOptionCombination) {
    LoadedLibrary library;
    const driver::FactoryFunction factory = library.Factory("PROPS_FLASH3");
    ASSERT_TRUE(factory) << library.Error();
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
    struct Components {
        std::optional<std::vector<std::string>> list;  // absent: none given
        const char* keys;                              // null: KEYCOMPS not set
    };
    const Components componentLists[] = {{std::nullopt, nullptr}, {{{"A"}}, "A"}, {{{"A", "B", "C"}}, "C,A"}};
    std::vector<std::size_t> at(options.size(), 0);
    int runs = 0;
    for (bool more = true; more;) {
        for (const Components& components : componentLists) {
            driver::DriveOptions drive;
            drive.setComponents = components.list.has_value();
            drive.components = components.list.value_or(std::vector<std::string>{});
            if (components.keys) drive.settings.push_back({"KEYCOMPS", components.keys});
            for (std::size_t k = 0; k < options.size(); ++k)
                drive.settings.push_back({options[k].name, options[k].values[at[k]]});
            drive.settings.push_back({"SEGMENTS", runs % 2 ? "S1,S2" : "{}"});
            const std::vector<std::string> differences = CheckDifferences(factory, drive);
            ++runs;
            std::string combination;
            for (const driver::UserSetting& s : drive.settings) combination += " " + s.Text();
            EXPECT_TRUE(differences.empty()) << drive.components.size() << " component(s)" << combination << "\n"
                                             << Lines(differences);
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

TEST_P(FlashSweepTest, PassesOverEveryCombinationOfOptions) {
    LoadedLibrary library;
    const driver::FactoryFunction factory = library.Factory(GetParam().type);
    ASSERT_TRUE(factory) << library.Error();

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
                            ASSERT_TRUE(differences.empty()) << flash << " " << propMode << " " << polymer << " "
                                                             << eff << " " << damping << " " << segments.size()
                                                             << " segment(s)\n" << Lines(differences);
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
