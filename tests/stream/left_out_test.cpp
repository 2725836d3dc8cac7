// What the walks leave out for missing elements, as modelhost shows it: the
// sum operands dropped on the roads where a sum loses terms (the assays and
// blends of a cut inlet, the polymer site attributes not selected, the
// sensor on its own), the links a skip names, and `check` showing both as
// records beside a clean verdict.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/modelhost/cli.h"
#include "host/ruvuvu/alloc.h"

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome Modelhost(const std::string& command, const std::string& type, const std::vector<std::string>& args) {
    std::vector<std::string> all{command, type, "--library", ORVALEN_LIBRARY_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::ostringstream out, err;
    const int status = driver::RunCli(all, out, err);
    return {status, out.str(), err.str()};
}

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kPolymerSites = {
    "--components", "A,B,C",          "--list-option", "Polymer=POL", "--list-option", "Segments=S1,S2",
    "--set",        "POLYMER_IN_STREAM=Yes", "--list-option", "SITES=2", "--set", "::ORVALENATTS=Yes"};

// One road where sums drop operands: the equation, how many of its
// instances stand with dropped operands, the operands each drops, and the
// elements each names.
struct Road {
    const char* name;
    const char* type;
    std::vector<std::string> args;
    const char* equation;
    std::size_t instances;
    int count;
    const char* missing;
};

const Road kRoads[] = {
    // The assay and blend names have no raw fractions while the inlet is
    // cut off: every composition is forced to 0 by empty sums.
    {"assays and blends of a cut inlet", "ORVALEN",
     {"--components", "A,B,C", "--connect", "IN_F", "--set", "PASSTHROUGH=Cut", "--set", "ASSAYBLEND=true", "--set",
      "ASSAYNAMES=X", "--set", "BLENDNAMES=Z", "--set", "COMPBASIS=Mole-Frac"},
     "KZ_Eqn126", 3, 2, "ZR(X), ZR(Z)"},
    // The second moments' site attribute is not selected: the divisor's
    // sum is empty.
    {"polymer sites without SSMOM", "ORVALEN",
     With(kPolymerSites, {"--list-option", "POLY-ATT=SZMOM,SSFLOW,STMOM", "--list-option", "CATA-ATT=SSMOM"}),
     "KZ_Eqn362", 1, 2, "IN_F.POLSITE(1,SSMOM), IN_F.POLSITE(2,SSMOM)"},
    // A connected inlet with no attribute selected: the site's segment flows
    // and all of them, six operands over four elements.
    {"polymer sites connected, no attributes", "ORVALEN", With(kPolymerSites, {"--connect", "IN_F"}), "KZ_Eqn284", 2,
     6, "IN_F.POLSITESEG(S1,1,SSFLOW)"},
    // On its own the sensor's molar weight sums over two unresolved links.
    {"sensor on its own", "STRMSENSOR", {"--components", "A,B,C", "--set", "CALCPHASEPROPS=Yes"}, "KZ_Eqn91", 1, 3,
     "MWC (unresolved link), Z (unresolved link)"},
};

TEST(LeftOut, DroppedSumOperandsAreOnRecordInEveryOutput) {
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        const Outcome json = Modelhost("describe", road.type, With(road.args, {"--json"}));
        ASSERT_EQ(json.status, 0) << json.err;
        const nlohmann::json top = nlohmann::json::parse(json.out)["models"][0];
        std::size_t instances = 0;
        for (const nlohmann::json& d : top["dropped"]) {
            if (d["equation"] != road.equation) continue;
            ++instances;
            EXPECT_EQ(d["count"], road.count) << d;
            EXPECT_NE(d["missing"].get<std::string>().find(road.missing), std::string::npos) << d;
            // The record's index is the instance's: an equation of that name.
            const int index = d["index"];
            bool found = false;
            for (const nlohmann::json& eq : top["equations"]) found = found || (eq["index"] == index && eq["name"] == road.equation);
            EXPECT_TRUE(found) << "no equation " << road.equation << " at index " << index;
        }
        EXPECT_EQ(instances, road.instances);

        const Outcome text = Modelhost("describe", road.type, road.args);
        ASSERT_EQ(text.status, 0) << text.err;
        const std::string line = "dropped " + std::to_string(road.count) + " sum operand(s) of #";
        std::size_t lines = 0;
        for (std::size_t at = text.out.find(line); at != std::string::npos; at = text.out.find(line, at + 1))
            lines += text.out.compare(text.out.find(' ', at + line.size()) + 1, std::string(road.equation).size(),
                                      road.equation) == 0;
        EXPECT_EQ(lines, road.instances) << text.out;

        // check shows the records and does not count them as differences.
        const Outcome check = Modelhost("check", road.type, road.args);
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_NE(check.out.find("left out: <top>: " + line), std::string::npos) << check.out;
        EXPECT_NE(check.out.find(" 0 difference(s); on record: "), std::string::npos) << check.out;
        EXPECT_NE(check.out.find(" with sum operands dropped\n"), std::string::npos) << check.out;
    }
}

// A skip names the link it read in vain, never a generic "unresolved link".
TEST(LeftOut, ASkipNamesItsUnresolvedLink) {
    const struct {
        const char* type;
        const char* line;
    } cases[] = {
        {"STRMSENSOR", "  skipped KZ_Eqn2: no TSTREAM (unresolved link)\n"},
        {"STRMSENSOR", "  skipped KZ_Eqn3: no Z (unresolved link)\n"},
        {"ASSAY", "  skipped KZ_Eqn1: no MWC (unresolved link)\n"},
        {"BLEND", "  skipped KZ_Eqn1: no MWC (unresolved link)\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = Modelhost("describe", c.type, {"--components", "A,B"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.type << "\n" << r.out;
        EXPECT_EQ(r.out.find("no an "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("did not name"), std::string::npos) << r.out;
    }
}

// On its own a composition model leaves each instance out at its unresolved
// link before building its sums: its work grows with the components, not
// with their square. Counted as host allocations of a describe, whose
// fixed share (loading, the globals) only lowers the ratio.
TEST(LeftOut, ACompositionAloneGrowsWithItsComponents) {
    auto allocations = [](const char* type, int n) {
        std::string names;
        for (int i = 0; i < n; ++i) names += (i ? ",C" : "C") + std::to_string(i);
        const host::AllocStats before = host::allocStats();
        const Outcome r = Modelhost("describe", type, {"--components", names});
        EXPECT_EQ(r.status, 0) << r.err;
        return static_cast<double>(host::allocStats().allocations - before.allocations);
    };
    for (const char* type : {"ASSAY", "BLEND"}) {
        const double small = allocations(type, 150), large = allocations(type, 600);
        EXPECT_LT(large, 5.0 * small) << type << ": " << small << " allocations at 150 components, " << large
                                      << " at 600";
    }
}

// A check with nothing left out keeps its one summary line as it was.
TEST(LeftOut, ACompleteRoadHasNoRecords) {
    const Outcome r = Modelhost("check", "ORVALEN", {"--components", "A,B,C"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("left out:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 0 difference(s)\n"), std::string::npos) << r.out;
}

// The variables of a connected port read as connected and matched; those of
// the model itself as neither; a stated value stands.
TEST(LeftOut, JsonShowsTheConnectionTheModelReads) {
    const Outcome r = Modelhost("describe", "ORVALEN",
                                {"--components", "A", "--connect", "IN_F", "--set", "IN_F.T.ISMATCHED=false", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json models = nlohmann::json::parse(r.out)["models"];
    auto member = [&](const std::string& path, const std::string& name) {
        for (const nlohmann::json& m : models)
            if (m["path"] == path)
                for (const nlohmann::json& v : m["members"])
                    if (v["name"] == name) return v["values"];
        return nlohmann::json();
    };
    const nlohmann::json inletF = member("IN_F", "F"), inletT = member("IN_F", "T"), own = member("", "T");
    EXPECT_EQ(inletF["isconnected"], true) << inletF;
    EXPECT_EQ(inletF["ismatched"], true) << inletF;
    EXPECT_EQ(inletT["isconnected"], true) << inletT;
    EXPECT_EQ(inletT["ismatched"], false) << inletT;
    EXPECT_EQ(own["isconnected"], false) << own;
    EXPECT_EQ(own["ismatched"], false) << own;
    EXPECT_EQ(member("", "VALIDPHASES")["isconnected"], nullptr) << "a parameter has no connection";
}

}  // namespace
