// The pattern check (`modelhost check --pattern`) over every road of the
// stream and of each sub-model driven alone: moving each unknown at the
// start point changes only residuals whose emitted non-zeros hold it, and
// the procedure rows agree with the differences. One road per test, the
// library loaded once per test.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/modelhost/cli.h"
#include "tests/sensor/property_names.h"
#include "tests/stream/stream_roads.h"

namespace {

// A name for the test, the model type handed to the check, and the command-line options that
// follow the common ones.
struct PatternRoad {
    std::string name, type;
    std::vector<std::string> args;
};

// The name becomes part of the test's name, so googletest needs it unique within the suite and
// made only of letters, digits and underscores.
std::string PrintName(const ::testing::TestParamInfo<PatternRoad>& info) { return info.param.name; }

// Shared by the feed and the connected polymer roads. The list options name members of the
// component list, so POL, CAT, S1 and S2 must stay in both places.
const std::vector<std::string> kPolymer = {
    "--components", "POL,CAT,S1,S2,A", "--list-option", "Polymer=POL", "--list-option", "Catalyst=CAT",
    "--list-option", "Segments=S1,S2", "--list-option", "SITES=2", "--list-option",
    "POLY-ATT=ZMOM,SFLOW,SZMOM,SSFLOW,LSSFLOW,LSEFLOW,SATFLOW", "--list-option", "CATA-ATT=CPSFLOW,CVSFLOW,P0FLOW",
    "--set", "POLYMER_IN_STREAM=Yes", "--set", "CATALYST_IN_STREAM=Yes", "--set", "::ORVALENATTS=Yes"};

// Each phase entry gives four roads; the rest add 34: two polymer, one assay and blend, six plain
// sub-models, 24 flash bases and one with other options.
std::vector<PatternRoad> Roads() {
    std::vector<PatternRoad> roads;
    for (const auto& [name, value] : streamtest::kPhaseRoads) {
        const std::string valid = std::string("VALIDPHASES=") + value;
        roads.push_back({std::string(name), "ORVALEN", {"--components", "WATER,A,B", "--set", valid}});
        roads.push_back({std::string(name) + "Connected", "ORVALEN",
                         {"--components", "A,B,C", "--set", valid, "--connect", "IN_F"}});
        // SSENSOR(1) exists only while SENSORACTIVE is Yes, so the setting on its property list
        // depends on the one before it.
        roads.push_back({std::string(name) + "Sensor", "ORVALEN",
                         {"--components", "WATER,A,B", "--set", valid, "--set", "SENSORACTIVE=Yes", "--set",
                          std::string("SSENSOR(1).PROPERTYLIST=") + sensortest::AllProperties()}});
        // The sensor is itself the driven model here, so its property list is set without the
        // SSENSOR(1) prefix.
        roads.push_back({std::string(name) + "SensorAlone", "STRMSENSOR",
                         {"--components", "WATER,A,B", "--set", valid, "--set", "CALCPHASEPROPS=Yes", "--set",
                          std::string("PROPERTYLIST=") + sensortest::AllProperties()}});
    }
    roads.push_back({"PolymerSitesCatalyst", "ORVALEN", kPolymer});
    std::vector<std::string> connected = kPolymer;
    connected.insert(connected.end(), {"--connect", "IN_F"});
    roads.push_back({"PolymerSitesCatalystConnected", "ORVALEN", connected});
    roads.push_back({"AssaysAndBlends", "ORVALEN",
                     {"--components", "A,B,C", "--set", "ASSAYBLEND=true", "--set", "FEEDCOMPS=A", "--set",
                      "ASSAYNAMES=X,Y", "--set", "BLENDNAMES=Z", "--set", "COMPBASIS=StdVol-Frac"}});
    for (const char* type : {"PROPS_VAPOR", "PROPS_LIQUID", "PROPS_LWE", "PROPS_FLASH2", "PROPS_FLASH2W", "PROPS_FLASH3"})
        roads.push_back({type, type, {"--components", "WATER,A,B", "--set", "SEGMENTS=S1,S2"}});
    // Six bases over four types give 24 roads. The joined name, such as PROPS_LWE_Equation, keeps
    // them apart from the plain type names above.
    for (const char* basis : {"Equation", "SmoothEquation", "Procedure", "ProcedurePH", "ProcedurePV", "ProcedureTV"})
        for (const char* type : {"PROPS_LWE", "PROPS_FLASH2", "PROPS_FLASH2W", "PROPS_FLASH3"})
            roads.push_back({std::string(type) + "_" + basis, type,
                             {"--components", "A,B,C", "--set", std::string("FLASHBASIS=") + basis, "--set",
                              "PROPMODE=Local", "--set", "POLYMERPROP=Yes", "--set", "SEGMENTS=S1,S2"}});
    roads.push_back({"PROPS_FLASH3_Options", "PROPS_FLASH3",
                     {"--components", "A,B,C", "--set", "KEYCOMPS=C,A", "--set", "LLSTABILITYCHECK=Off", "--set",
                      "EFFTYPE=Murphree", "--set", "PROPDAMPING=On"}});
    return roads;
}

class PatternOnRoad : public ::testing::TestWithParam<PatternRoad> {};

TEST_P(PatternOnRoad, EveryDependenceIsEmittedAndTheRowsAgree) {
    const PatternRoad& road = GetParam();
    std::vector<std::string> args{"check", road.type, "--pattern", "--library", ORVALEN_LIBRARY_PATH};
    args.insert(args.end(), road.args.begin(), road.args.end());
    std::ostringstream out, err;
    EXPECT_EQ(driver::RunCli(args, out, err), 0) << out.str() << err.str();
    // The leading space matters: without it, a report of 10 difference(s) would also match.
    EXPECT_NE(out.str().find(" 0 difference(s)"), std::string::npos) << out.str();
    // The check moved unknowns over equations with procedure calls among them.
    const std::string line = "pattern " + road.type + ": ";
    // The position becomes a pointer offset below, so a missing line has to end the test here.
    const auto at = out.str().find(line);
    ASSERT_NE(at, std::string::npos) << out.str();
    std::size_t moved = 0, unknowns = 0, equations = 0, procedures = 0;
    // A line reading 12 of 12 unknown(s) moved over 9 equation(s), 4 of them fills the four counts
    // in that order. The result 4 proves that all were read; it does not vouch for text after the
    // last number.
    ASSERT_EQ(std::sscanf(out.str().c_str() + at + line.size(),
                          "%zu of %zu unknown(s) moved over %zu equation(s), %zu of them", &moved, &unknowns,
                          &equations, &procedures),
              4)
        << out.str();
    // Zero of zero would satisfy the equality below, so an empty model has to fail here.
    EXPECT_GT(unknowns, 0u) << out.str();
    EXPECT_EQ(moved, unknowns) << out.str();
    EXPECT_GT(equations, 0u) << out.str();
    // With no procedure call among the equations, the agreement of the procedure rows would be
    // claimed without being tested.
    EXPECT_GT(procedures, 0u) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Roads, PatternOnRoad, ::testing::ValuesIn(Roads()), PrintName);

}  // namespace
