// The built model library as the host loads it: `modelhost check` passes for
// the sub-models over their options, with 0, 1 and 3 components, water
// present and absent, with and without segments.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/driver/cli.h"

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

}  // namespace
