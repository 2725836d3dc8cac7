// The built model library as the host loads it: `modelhost check` passes for
// the three sub-models over their options, with 0, 1 and 3 components, water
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

}  // namespace
