// The Orvalen stream through modelhost: the rounds settle and both walks
// agree over a table of option configurations, the description shows the
// chosen sub-model element, and the script is answered.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/modelhost/cli.h"

namespace {

// Runs the modelhost command line inside the test process and judges each run by its exit status
// and the text it captured. Option lists are put together from small argument vectors, and a table
// of them goes through the check command, once for each of two component lists. Further tests
// cover an empty component list, the describe command as text and as JSON, and the script command.
// The tests reach the command line through one fixture helper, which builds new arguments and new
// output streams for each run.
struct Outcome {
    int status;
    std::string out, err;
};

class StreamModelhost : public testing::Test {
protected:
    // modelhost COMMAND TYPE --library <the built library> ARGS...
    static Outcome Modelhost(const std::string& command, const std::string& type, const std::vector<std::string>& args) {
        std::vector<std::string> all{command, type, "--library", ORVALEN_LIBRARY_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::ostringstream out, err;
        const int status = driver::RunCli(all, out, err);
        return {status, out.str(), err.str()};
    }
};

// One configuration of the stream's options, as modelhost arguments.
struct Configuration {
    std::string name;
    std::vector<std::string> args;
};

// The base comes in by value, so appending leaves shared lists such as kPolymer unchanged. Order
// is kept: With(Set("FLOWBASIS", "Mass"), Set("COMPBASIS", "Mole-Frac")) gives --set,
// FLOWBASIS=Mass, --set, COMPBASIS=Mole-Frac.
std::vector<std::string> With(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

std::vector<std::string> Set(const std::string& name, const std::string& value) { return {"--set", name + "=" + value}; }

const std::vector<std::string> kPolymer = {"--list-option", "Polymer=POL", "--list-option", "Segments=S1,S2",
                                           "--set", "POLYMER_IN_STREAM=Yes"};
// These lists switch nothing on by themselves. A configuration that uses them adds
// POLYMER_IN_STREAM through kPolymer, or sets CATALYST_IN_STREAM itself.
const std::vector<std::string> kSites = {"--list-option", "SITES=2", "--list-option",
                                         "POLY-ATT=ZMOM,SFLOW,SZMOM,SSFLOW,LSSFLOW,LSEFLOW,SATFLOW",
                                         "--list-option", "CATA-ATT=CPSFLOW,CVSFLOW,P0FLOW"};
const char* const kValidPhases[] = {"Vapor-Only",   "Liquid-Only",          "Liquid-FreeWater",
                                    "Vapor-Liquid", "Vapor-Liquid-FreeWater", "Vapor-Liquid-Liquid",
                                    "Solid-Only"};

std::vector<Configuration> Configurations() {
    std::vector<Configuration> c;
    for (const char* phases : kValidPhases) {
        c.push_back({phases, Set("VALIDPHASES", phases)});
        c.push_back({std::string(phases) + " connected", With(Set("VALIDPHASES", phases), {"--connect", "IN_F"})});
        c.push_back({std::string(phases) + " polymer", With(Set("VALIDPHASES", phases), kPolymer)});
    }
    // The two bases are crossed in full, 4 by 8, so 32 configurations come from this loop.
    for (const char* flow : {"Mole", "Mass", "Volume", "StdVol"})
        for (const char* comp : {"Mass-Conc", "Mass-Flow", "Mass-Frac", "Mole-Conc", "Mole-Flow", "Mole-Frac",
                                 "StdVol-Flow", "StdVol-Frac"})
            c.push_back({std::string(flow) + " " + comp, With(Set("FLOWBASIS", flow), Set("COMPBASIS", comp))});
    for (const char* spec : {" ", "PV", "PVm", "TP", "TV", "TVm"})
        c.push_back({std::string("FEEDSPEC ") + spec, Set("FEEDSPEC", spec)});
    for (const char* pass : {"Normal", "Cut", "Tear_ForwardP", "Tear_ReverseP"}) {
        c.push_back({pass, With(Set("PASSTHROUGH", pass), With(Set("PDRIVEN", "true"), {"--connect", "IN_F"}))});
        c.push_back({pass, With(Set("PASSTHROUGH", pass), {"--connect", "IN_F", "--connect", "OUT_P"})});
        c.push_back({pass, Set("PASSTHROUGH", pass)});
    }
    for (const char* phases : kValidPhases)
        c.push_back({std::string("sensor ") + phases, With(Set("SENSORACTIVE", "Yes"), Set("VALIDPHASES", phases))});
    c.push_back({"sensor connected", With(Set("SENSORACTIVE", "Yes"), {"--connect", "IN_F"})});
    // FEEDCOMPS holds just A because the table is run with the components A,B,C and with A alone.
    // A feed member missing from either list would end in status 2, as the empty component list
    // test shows.
    c.push_back({"assays and blends", With(Set("ASSAYBLEND", "true"),
                                           With(Set("FEEDCOMPS", "A"), With(Set("ASSAYNAMES", "X,Y"),
                                                                            With(Set("BLENDNAMES", "Z"),
                                                                                 Set("COMPBASIS", "StdVol-Frac")))))});
    c.push_back({"polymer connected", With(kPolymer, {"--connect", "IN_F"})});
    c.push_back({"polymer with sites", With(kPolymer, With(kSites, Set("SENSORACTIVE", "Yes")))});
    c.push_back({"catalyst only", With(kSites, With(Set("CATALYST_IN_STREAM", "Yes"), Set("::ORVALENATTS", "Yes")))});
    // The :: prefix is used for names that belong to the global defaults; NPTSMWD, for one, is
    // pinned among them in the statements test.
    for (const char* grid : {"MWD", "CLD"})
        c.push_back({std::string("distribution ") + grid,
                     With(kPolymer, With(Set("::DISTRIBUTION", "On"), Set("::DISTTYPE", grid)))});
    c.push_back({"small grid", With(kPolymer, With(Set("::DISTRIBUTION", "On"),
                                                   With(Set("::UPPER", "5"), Set("::NPTSMWD", "9"))))});
    // A bound of zero or below must still settle with status 0 and no differences, like the rest
    // of the table.
    for (const char* upper : {"0", "-3"})
        c.push_back({std::string("grid bound ") + upper,
                     With(kPolymer, With(Set("::DISTRIBUTION", "On"), Set("::UPPER", upper)))});
    c.push_back({"derived attributes", With(kPolymer, Set("::ORVALENATTS", "Yes"))});
    return c;
}

TEST_F(StreamModelhost, RoundsSettleAndWalksAgreeOverTheOptions) {
    int runs = 0;
    for (const Configuration& config : Configurations())
        for (const char* components : {"A,B,C", "A"}) {
            const Outcome r = Modelhost("check", "ORVALEN", With({"--components", components}, config.args));
            ++runs;
            EXPECT_EQ(r.status, 0) << config.name << " " << components << "\n" << r.out << r.err;
            // The leading space matters: without it, "10 difference(s)" would match as well.
            EXPECT_NE(r.out.find(" 0 difference(s)"), std::string::npos) << config.name << "\n" << r.out;
        }
    // The table holds 89 configurations, and two component lists make 178 runs. The floor catches
    // a table that has shrunk badly or come out empty, since the loop would then pass without
    // checking anything.
    EXPECT_GT(runs, 150);
}

TEST_F(StreamModelhost, AnEmptyComponentListSettles) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, kPolymer}) {
        const Outcome r = Modelhost("check", "ORVALEN", With({"--components", ""}, args));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    // A feed member no component: the drive settles, and the driver then
    // refuses the name as naming nothing.
    const std::vector<std::string> feed = With(Set("ASSAYBLEND", "true"), Set("FEEDCOMPS", "A"));
    const Outcome fed = Modelhost("check", "ORVALEN", With({"--components", ""}, feed));
    EXPECT_EQ(fed.status, 2) << fed.out << fed.err;
    // The whole text is compared, so a change of wording in the driver's refusal has to be made
    // here too.
    EXPECT_EQ(fed.err,
              "modelhost: --set FEEDCOMPS=A: A is neither a component (none) nor an assay of ASSAYNAMES (empty) or a "
              "blend of BLENDNAMES (empty), so the feed would hold it as nothing: name it in --components, ASSAYNAMES "
              "or BLENDNAMES, or leave it out\n");
}

// The default road holds its vapour-liquid flash as PFLASH2(1), handed the
// stream's flash basis; a sensor appears when one is asked for.
TEST_F(StreamModelhost, DescribeShowsTheChosenSubModelElement) {
    const Outcome plain = Modelhost("describe", "ORVALEN", {"--components", "A,B,C"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The doubled backslash makes the test look for a backslash followed by the letter t, so the
    // description is expected to print the tab in the model's name escaped.
    EXPECT_NE(plain.out.find("== PFLASH2(1)  model  \"Model PROPS_FLASH2\\tV12\""), std::string::npos) << plain.out;
    // The absence is checked on the same plain run, so the SSENSOR(1) found below comes from
    // SENSORACTIVE=Yes.
    EXPECT_EQ(plain.out.find("== SSENSOR(1)"), std::string::npos);
    const Outcome sensor = Modelhost("describe", "ORVALEN", {"--components", "A,B,C", "--set", "SENSORACTIVE=Yes"});
    ASSERT_EQ(sensor.status, 0) << sensor.err;
    EXPECT_NE(sensor.out.find("== SSENSOR(1)  model  \"Model STRMSENSOR\\tV12\""), std::string::npos);
    const Outcome json = Modelhost("describe", "ORVALEN", {"--components", "A,B,C", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"PFLASH2(1)\""), std::string::npos);
}

TEST_F(StreamModelhost, ScriptPrintsWhatTheHostGets) {
    const Outcome r = Modelhost("script", "ORVALEN", {"Reconcile"});
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match just at the start, so a result of 0 means the output begins
    // with this text. The name is asked for as Reconcile and headed RECONCILE.
    EXPECT_EQ(r.out.rfind("RECONCILE\n\nFunction RECONCILE\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("End Function \n"), std::string::npos);
    // A name that is a variable type is answered with status 0 too, by a line saying so in place
    // of a script.
    const Outcome type = Modelhost("script", "ORVALEN", {"molweight"});
    EXPECT_EQ(type.status, 0);
    EXPECT_EQ(type.out.rfind("molweight: variable type", 0), 0u) << type.out;
    // A script the type does not have is bad input; another model type answers none.
    EXPECT_EQ(Modelhost("script", "ORVALEN", {"Nothing"}).status, 2);
    EXPECT_EQ(Modelhost("script", "BLEND", {"Reconcile"}).status, 2);
}

}  // namespace
