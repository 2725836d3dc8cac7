// A long component list cut to the few the other roads are driven over:
// which components stay, which settings go with those left out, and which
// kept component's names stand for a left-out one's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/modelhost/probe.h"

namespace {

using Names = std::vector<std::string>;

struct Case {
    const char* what;
    Names components;
    std::vector<driver::UserSetting> settings;
    Names listOption;  // one list option's members, none when empty
    Names named;       // the paths the drives are about
    Names kept;        // the components the cut list holds
    Names settingsKept;
    std::vector<std::pair<std::string, std::string>> stands;  // a name, and its name on the cut list
    Names objectKeys = {};
    // The settings a road over the cut list told as left out, and those
    // that then go with them.
    std::pair<Names, Names> leftOut = {};
};

TEST(ComponentProbe, KeepsWhatTheRoadsNeedAndMapsTheRestOntoAKeptComponent) {
    const Names six = {"C1", "C2", "C3", "C4", "C5", "C6"};
    const Case cases[] = {
        {"a short list is not cut", {"A", "B", "C", "D"}, {{"ZMR(D)", "0.5", true}}, {}, {}, {"A", "B", "C", "D"},
         {"ZMR(D)"}, {{"ZMR(D)", "ZMR(D)"}}},
        {"the first few; a fix on one left out goes with it", six,
         {{"FCR(C1)", "1", true}, {"FCR(C6)", "1", true}}, {}, {}, {"C1", "C2", "C3", "C4"}, {"FCR(C1)"},
         {{"FCR(C6)", "FCR(C1)"}, {"FCR(c5)", "FCR(C1)"}, {"FCR(C2)", "FCR(C2)"}, {"T", "T"}}},
        {"WATER kept, and standing for none: its free-water phase gives it members of its own",
         {"WATER", "C1", "C2", "C3", "C4", "WATER2"}, {}, {}, {}, {"WATER", "C1", "C2", "C3"}, {},
         {{"X(C4)", "X(C1)"}, {"X(WATER2)", "X(C1)"}, {"X(WATER)", "X(WATER)"}}},
        {"WATER past the first few kept", {"C1", "C2", "C3", "C4", "C5", "water"}, {}, {}, {},
         {"C1", "C2", "C3", "C4", "water"}, {}, {{"X(C5)", "X(C1)"}, {"X(WATER)", "X(WATER)"}}},
        {"named by a setting's value, a list option and a path the drives are about",
         {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"},
         {{"KEYCOMP", "c5", false}, {"SSENSOR(1).Z(C7)", "1", false}}, {"C6"}, {"SSENSOR(1).Z('C7')"},
         {"C1", "C2", "C3", "C4", "C5", "C6", "C7"}, {"KEYCOMP", "SSENSOR(1).Z(C7)"},
         {{"SSENSOR(1).Z(C7)", "SSENSOR(1).Z(C7)"}, {"SSENSOR(1).Z(C8)", "SSENSOR(1).Z(C1)"}}},
        {"every key of a path mapped", six, {{"K(C1,C2)", "1", true}, {"K(C1,C6)", "1", true}}, {}, {},
         {"C1", "C2", "C3", "C4"}, {"K(C1,C2)"},
         {{"K(C5,C6)", "K(C1,C1)"}, {"SUB(C6).K(C2,'C6')", "SUB(C1).K(C2,C1)"}}},
        {"a setting of a shape no setting over the few has keeps its component, a flash member's alike", six,
         {{"FCR(C1)", "1", true}, {"PFLASH2(1).EFF(C6)", "0.9", false}}, {}, {}, {"C1", "C2", "C3", "C4", "C6"},
         {"FCR(C1)", "PFLASH2(1).EFF(C6)"}, {{"PFLASH2(1).EFF(C5)", "PFLASH2(1).EFF(C1)"}}},
        {"one component per shape; those of the shape left out go with the one a road leaves out", six,
         {{"PFLASH2(1).EFF(C5)", "0.9", false}, {"PFLASH2(1).EFF('c6')", "0.9", false}}, {}, {},
         {"C1", "C2", "C3", "C4", "C5"}, {"PFLASH2(1).EFF(C5)"}, {}, {},
         {{"--set PFLASH2(1).EFF(C5)=0.9"}, {"--set PFLASH2(1).EFF(C5)=0.9", "--set PFLASH2(1).EFF('c6')=0.9"}}},
        {"a component named as a model object's key is kept, never read as that key",
         {"A", "B", "C", "D", "E", "1"}, {{"T", "80", true}}, {}, {}, {"A", "B", "C", "D", "1"}, {"T"},
         {{"PFLASH2(1).X(E)", "PFLASH2(1).X(A)"}, {"PFLASH2(1).X(1)", "PFLASH2(1).X(1)"}}, {"1"}},
        {"a setting of an object element whose key is a component's name left out keeps it",
         {"A", "B", "C", "D", "E", "1"}, {{"PFLASH2(1).PROPMODE", "Local", false}}, {}, {},
         {"A", "B", "C", "D", "1"}, {"PFLASH2(1).PROPMODE"}, {{"PFLASH2(1).PROPMODE", "PFLASH2(1).PROPMODE"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver::DriveOptions options;
        options.setComponents = true;
        options.components = c.components;
        options.settings = c.settings;
        if (!c.listOption.empty()) options.listOptions.push_back({"POLYMER", c.listOption});
        const driver::ComponentProbe probe(options, c.named, c.objectKeys);
        const driver::DriveOptions cut = probe.Of(options);
        EXPECT_EQ(probe.Cut(), c.kept != c.components);
        EXPECT_EQ(cut.components, c.kept);
        Names paths;
        for (const driver::UserSetting& s : cut.settings) paths.push_back(s.path);
        EXPECT_EQ(paths, c.settingsKept);
        for (const auto& [name, stand] : c.stands) EXPECT_EQ(probe.Stand(name), stand) << name;
        EXPECT_EQ(probe.LeftOut(c.leftOut.first, options), c.leftOut.second);
    }
}

// Without a component list of the user's the model's own is driven: nothing
// to cut, however many settings name.
TEST(ComponentProbe, LeavesTheModelsOwnListAlone) {
    driver::DriveOptions options;
    options.components = {"C1", "C2", "C3", "C4", "C5", "C6"};
    options.settings = {{"FCR(C6)", "1", true}};
    const driver::ComponentProbe probe(options, {}, {});
    EXPECT_FALSE(probe.Cut());
    EXPECT_EQ(probe.Of(options).settings.size(), 1u);
    EXPECT_EQ(probe.Stand("FCR(C6)"), "FCR(C6)");
}

}  // namespace
