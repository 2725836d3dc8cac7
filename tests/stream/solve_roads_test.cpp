// Every road of the stream through the host's solver, as docs/roads.md's table
// "Roads and what to fix" gives them: each phase-property sub-model in
// turn, with and without the sensor, the inlet connected and not, assays and
// blends, a polymer with segments, sites and catalyst. Each road checks
// clean; a road made square (with what its row fixes) solves, and its
// balances hold as they must whatever the routines compute; a road that
// cannot be square or cannot solve says why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <algorithm>
#include <map>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/modelhost/check.h"
#include "host/drive/settings.h"
#include "host/routines/closed_forms.h"
#include "host/solver/solve.h"
#include "props/lwe.h"
#include "tests/stream/fresh_model.h"
#include "tests/stream/stream_driver.h"
#include "tests/sensor/property_names.h"
#include "tests/stream/stream_roads.h"

namespace {

using streamtest::DrivenStream;
using streamtest::Road;

// A double as --fix takes it back unchanged.
std::string Exact(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

enum class Outcome { Solves, NotSquare, Fails };

// A solved stream's values by path, as --set names them.
class Values {
public:
    explicit Values(KZ_ORVALEN& stream) : m_stream(stream) {}
    double operator()(const std::string& path) const {
        const driver::SettingTarget t = driver::ResolvePath(m_stream, path);
        if (t.member == nullptr) {
            ADD_FAILURE() << path << ": " << t.missing;
            return NAN;
        }
        return t.member->Real();
    }

private:
    KZ_ORVALEN& m_stream;
};

struct SolveRoad {
    std::string name;
    Road road;
    Outcome outcome = Outcome::Solves;
    std::size_t unknowns = 0, equations = 0;  // of a system that is not square
    std::string message;                      // what a road that does not solve says
    // The components weigh what the stand-in routines give by position
    // (16 + 14 i): every road without a polymer.
    bool closedFormWeights = true;
    // The feed's composition is that of its fixed component flows FCR.
    bool feedFromComponentFlows = false;
    bool sensor = false;
    // Values derived by hand for this road.
    std::vector<std::pair<std::string, double>> expected;
    std::function<void(const Values&)> more;
    solver::SolveOptions options;
};

using Settings = std::vector<std::pair<std::string, std::string>>;

SolveRoad Make(const std::string& name, std::vector<std::string> components, Settings settings, Settings fixes = {},
               std::vector<std::string> connect = {}) {
    SolveRoad r;
    r.name = name;
    r.road.components = std::move(components);
    r.road.settings = std::move(settings);
    r.road.fixes = std::move(fixes);
    r.road.connect = std::move(connect);
    return r;
}

std::string PrintName(const ::testing::TestParamInfo<SolveRoad>& info) { return info.param.name; }
// A road in a failure message: its name, not its bytes.
void PrintTo(const SolveRoad& road, std::ostream* os) { *os << road.name; }

void ExpectClose(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

// The inlet's own variables, fixed as a connected inlet's are by the block
// upstream: 10 kmol/hr of 0.2 WATER, 0.3 A, 0.5 B at 25 C and 1 bar, with
// its enthalpy and molar volume.
Settings InletFixed() {
    return {{"IN_F.F", "10"},     {"IN_F.T", "25"},     {"IN_F.P", "1"},     {"IN_F.Z(WATER)", "0.2"},
            {"IN_F.Z(A)", "0.3"}, {"IN_F.Z(B)", "0.5"}, {"IN_F.H", "-0.01"}, {"IN_F.V", "0.05"},
            {"IN_F.AV", "1"},     {"IN_F.SLIP", "1"}};
}

std::vector<SolveRoad> PhaseRoads() {
    std::vector<SolveRoad> roads;
    const std::vector<std::string> water = {"WATER", "A", "B"};
    for (const auto& [name, value] : streamtest::kPhaseRoads) {
        const std::pair<std::string, std::string> valid{"VALIDPHASES", value};
        const bool solid = std::string(value) == "Solid-Only";
        // No phase-property sub-model holds the enthalpy and density of a
        // solid: the user gives both.
        const Settings solidFixes = solid ? Settings{{"H", "-0.01"}, {"RHO", "20"}} : Settings{};
        SolveRoad plain = Make(name, water, {valid}, solidFixes);
        plain.feedFromComponentFlows = true;
        roads.push_back(plain);

        SolveRoad sensor =
            Make(std::string(name) + "Sensor", water,
                 {valid, {"SENSORACTIVE", "Yes"}, {"SSENSOR(1).PROPERTYLIST", sensortest::AllProperties()}},
                 solidFixes);
        sensor.feedFromComponentFlows = true;
        sensor.sensor = true;
        roads.push_back(sensor);

        SolveRoad connected = Make(std::string(name) + "Connected", water, {valid}, InletFixed(), {"IN_F"});
        connected.expected = {{"F", 10.0},  {"ZN(WATER)", 0.2}, {"ZN(A)", 0.3}, {"ZN(B)", 0.5},
                              {"H", -0.01}, {"RHO", 20.0},      {"FCN(B)", 5.0}};
        roads.push_back(connected);
    }
    return roads;
}

// Free water without a WATER component: the free-water phase is absent, its
// mole fractions 0, and its phase factor solves a little above its upper
// bound 1, within the solver's bound tolerance. The summation equation gives
// L2FACTOR = L1FACTOR + sum X1 (+ VFACTOR + sum Y with a vapour) = 1 plus one
// phase-existence product for each phase, the absent one's included:
// 1 + 5e-7 with one liquid beside it, 1 + 7.5e-7 with a vapour too.
std::vector<SolveRoad> WithoutWaterRoads() {
    const double product = routines::closed::kPhaseFactorProduct;
    const std::vector<std::string> abc = {"A", "B", "C"};
    const auto absent = [&](const std::string& name, const char* phases, const std::string& model, int present) {
        SolveRoad road = Make(name, abc, {{"VALIDPHASES", phases}});
        road.feedFromComponentFlows = true;
        road.expected = {{model + ".L2FACTOR", 1.0 + (present + 1) * product},
                         {model + ".X2(A)", 0.0},
                         {model + ".X2(C)", 0.0}};
        road.more = [model, product](const Values& v) {
            ExpectClose(v(model + ".LF2") * v(model + ".L2FACTOR"), product, "LF2 * L2FACTOR");
        };
        return road;
    };
    SolveRoad liquid = absent("LiquidFreeWaterWithoutWater", "Liquid-FreeWater", "PLIQW(1)", 1);
    SolveRoad vapour = absent("VaporLiquidFreeWaterWithoutWater", "Vapor-Liquid-FreeWater", "PFLASH2W(1)", 2);
    // The bound lifted, the same point: the tolerance moves no solution.
    SolveRoad lifted = absent("LiquidFreeWaterWithoutWaterBoundLifted", "Liquid-FreeWater", "PLIQW(1)", 1);
    lifted.road.settings.push_back({"PLIQW(1).L2FACTOR.UPPER", "2"});
    SolveRoad threePhase = Make("VaporLiquidLiquidWithoutWater", abc, {{"VALIDPHASES", "Vapor-Liquid-Liquid"}});
    threePhase.feedFromComponentFlows = true;
    return {liquid, vapour, lifted, threePhase};
}

// Two assays and a blend given by standard-volume fractions, over
// components of three standard liquid volumes.
const Settings kAssayNames = {
    {"ASSAYBLEND", "true"}, {"FEEDCOMPS", "A,B,X,Y,Z"}, {"ASSAYNAMES", "X,Y"}, {"BLENDNAMES", "Z"}};
const std::map<std::string, std::map<std::string, double>> kCompositions = {
    {"ASSAYS(X)", {{"A", 0.2}, {"B", 0.3}, {"C", 0.5}}},
    {"ASSAYS(Y)", {{"A", 0.6}, {"B", 0.3}, {"C", 0.1}}},
    {"BLENDS(Z)", {{"A", 0.1}, {"B", 0.1}, {"C", 0.8}}}};
const std::map<std::string, double> kStandardVolumes = {{"A", 0.04}, {"B", 0.06}, {"C", 0.09}};
const std::map<std::string, double> kStandardVolumeFractions = {
    {"A", 0.1}, {"B", 0.1}, {"ASSAYS(X)", 0.4}, {"ASSAYS(Y)", 0.2}, {"BLENDS(Z)", 0.2}};

// "X" of "ASSAYS(X)": the name the feed knows it by.
std::string FeedName(const std::string& key) {
    const std::size_t open = key.find('(');
    return open == std::string::npos ? key : key.substr(open + 1, key.size() - open - 2);
}

streamtest::Road StandardVolumeFeed() {
    streamtest::Road road;
    road.settings = kAssayNames;
    road.settings.push_back({"COMPBASIS", "StdVol-Frac"});
    for (const auto& [model, zn] : kCompositions)
        for (const auto& [component, value] : zn)
            road.fixes.push_back({model + ".ZN(" + component + ")", Exact(value)});
    for (const auto& [component, value] : kStandardVolumes)
        road.fixes.push_back({"VLSTDC(" + component + ")", Exact(value)});
    for (const auto& [key, value] : kStandardVolumeFractions)
        road.fixes.push_back({"ZVLSTDR(" + FeedName(key) + ")", Exact(value)});
    return road;
}

// By hand: a share s of the standard volume of a component is s / VLSTDC
// of its kmol; of an assay or blend, s / (its kmol's standard volume, sum
// ZN(i) * VLSTDC(i)) of its kmol, each of which holds ZN(i) of component i.
// The kmol of each feed member, normalised: the mole fractions ZR of the
// same feed, and the stream's ZN.
std::map<std::string, double> StandardVolumeMoles() {
    std::map<std::string, double> moles;
    for (const auto& [key, share] : kStandardVolumeFractions) {
        const auto composition = kCompositions.find(key);
        if (composition == kCompositions.end()) {
            moles[key] = share / kStandardVolumes.at(key);
            continue;
        }
        double volume = 0.0;
        for (const auto& [component, zn] : composition->second) volume += zn * kStandardVolumes.at(component);
        moles[key] = share / volume;
    }
    return moles;
}

std::map<std::string, double> StandardVolumeMoleFractions() {
    std::map<std::string, double> of;
    double total = 0.0;
    for (const auto& [key, n] : StandardVolumeMoles()) {
        const auto composition = kCompositions.find(key);
        if (composition == kCompositions.end()) of[key] += n;
        else
            for (const auto& [component, zn] : composition->second) of[component] += n * zn;
    }
    for (const auto& [component, n] : of) total += n;
    for (auto& [component, n] : of) n /= total;
    return of;
}

std::vector<SolveRoad> AssayRoads() {
    const Settings options = {
        {"ASSAYBLEND", "true"}, {"FEEDCOMPS", "A,B,X,Y,Z"}, {"ASSAYNAMES", "X,Y"}, {"BLENDNAMES", "Z"}};
    Settings given = options;
    const std::pair<std::string, std::string> compositions[] = {
        {"ASSAYS(X).ZN(A)", "0.2"}, {"ASSAYS(X).ZN(B)", "0.3"}, {"ASSAYS(X).ZN(C)", "0.5"},
        {"ASSAYS(Y).ZN(A)", "0.6"}, {"ASSAYS(Y).ZN(B)", "0.3"}, {"ASSAYS(Y).ZN(C)", "0.1"},
        {"BLENDS(Z).ZN(A)", "0.1"}, {"BLENDS(Z).ZN(B)", "0.1"}, {"BLENDS(Z).ZN(C)", "0.8"}};
    given.insert(given.end(), std::begin(compositions), std::end(compositions));
    // 10 kmol/hr of each feed component: A and B as they are, the assays and
    // the blend by their compositions.
    SolveRoad moles = Make("AssaysAndBlends", {"A", "B", "C"}, given);
    const double fc[] = {10 + 10 * (0.2 + 0.6 + 0.1), 10 + 10 * (0.3 + 0.3 + 0.1), 10 * (0.5 + 0.1 + 0.8)};
    const double total = fc[0] + fc[1] + fc[2];
    moles.expected = {{"FC(A)", fc[0]},         {"FC(B)", fc[1]},         {"FC(C)", fc[2]},
                      {"ZN(A)", fc[0] / total}, {"ZN(B)", fc[1] / total}, {"ZN(C)", fc[2] / total}};
    // Left at their default 0, the assays' compositions give their mass
    // fractions a zero coefficient.
    SolveRoad empty = Make("AssaysAndBlendsWithoutCompositions", {"A", "B", "C"}, options);
    empty.outcome = Outcome::Fails;
    empty.message = "singular Jacobian: every derivative of equation 'KZ_Eqn1' of ASSAYS(X) is 0";
    // On a standard-volume basis the assays' and the blend's links to the
    // stream's standard volumes are identities (VLSTDC(A) - VLSTDC(A)), set
    // aside: the feed's standard volumes are the assays' and the blend's.
    SolveRoad standard = Make("AssaysAndBlendsStandardVolume", {"A", "B", "C"}, StandardVolumeFeed().settings,
                              StandardVolumeFeed().fixes);
    for (const auto& [component, zn] : StandardVolumeMoleFractions())
        standard.expected.push_back({"ZN(" + component + ")", zn});
    return {moles, empty, standard};
}

// A polymer with two segments, two sites and a catalyst, the derived
// attributes on: the site attributes of the polymer and the catalyst's.
SolveRoad PolymerRoad() {
    SolveRoad polymer = Make("PolymerSitesCatalyst", {"A", "POL", "CAT"},
                             {{"POLYMER_IN_STREAM", "Yes"}, {"CATALYST_IN_STREAM", "Yes"}, {"::ORVALENATTS", "Yes"}});
    polymer.road.listOptions = {{"Polymer", {"POL"}},
                                {"Catalyst", {"CAT"}},
                                {"Segments", {"S1", "S2"}},
                                {"SITES", {"2"}},
                                {"POLY-ATT", {"SZMOM", "SSFLOW", "SSMOM"}},
                                {"CATA-ATT", {"CPSFLOW", "CVSFLOW", "P0FLOW"}}};
    polymer.closedFormWeights = false;
    polymer.feedFromComponentFlows = true;
    // The polymer's mass flow is its share of the moles times its weight;
    // its chains and segments are those of its two sites together.
    polymer.more = [](const Values& v) {
        ExpectClose(v("RATE_POL"), v("ZN(POL)") * v("F") * v("MWC(POL)"), "RATE_POL");
        ExpectClose(v("ZMOM"), v("SZMOM(1)") + v("SZMOM(2)"), "ZMOM");
        for (const char* g : {"S1", "S2"})
            ExpectClose(v(std::string("SFLOW(") + g + ")"),
                        v(std::string("SSFLOW(") + g + ",1)") + v(std::string("SSFLOW(") + g + ",2)"), "SFLOW");
    };
    return polymer;
}

// The composite attributes besides the sites' (and the live and atactic
// ones): with sites the site rows
// take the place of the composite feed rows, so nothing ties the inlet's
// composite elements; given, they pass to the outlet as they are.
SolveRoad PolymerCompositeRoad() {
    SolveRoad polymer = PolymerRoad();
    polymer.name = "PolymerSitesCatalystComposite";
    for (auto& [option, values] : polymer.road.listOptions)
        if (option == "POLY-ATT") values = {"ZMOM", "SFLOW", "SZMOM", "SSFLOW", "LSSFLOW", "LSEFLOW", "SATFLOW"};
    polymer.road.fixes = {
        {"IN_F.POLSCALAR(ZMOM)", "0.01"}, {"IN_F.POLSEG(S1,SFLOW)", "1"}, {"IN_F.POLSEG(S2,SFLOW)", "2"}};
    polymer.expected = {
        {"OUT_P.POLSCALAR(ZMOM)", 0.01}, {"OUT_P.POLSEG(S1,SFLOW)", 1.0}, {"OUT_P.POLSEG(S2,SFLOW)", 2.0}};
    return polymer;
}

// Connected, the inlet brings the polymer's and the catalyst's attribute
// elements with its state: every one of them is fixed.
SolveRoad PolymerConnectedRoad() {
    SolveRoad polymer = PolymerRoad();
    polymer.name = "PolymerSitesCatalystConnected";
    polymer.road.connect = {"IN_F"};
    polymer.feedFromComponentFlows = false;
    polymer.road.fixes = {{"IN_F.F", "10"},       {"IN_F.T", "25"},       {"IN_F.P", "1"},     {"IN_F.Z(A)", "0.5"},
                          {"IN_F.Z(POL)", "0.3"}, {"IN_F.Z(CAT)", "0.2"}, {"IN_F.H", "-0.01"}, {"IN_F.V", "0.05"},
                          {"IN_F.AV", "1"},       {"IN_F.SLIP", "1"}};
    for (const char* element :
         {"POLSITE(1,SZMOM)", "POLSITE(1,SSMOM)", "POLSITE(2,SZMOM)", "POLSITE(2,SSMOM)", "POLSITESEG(S1,1,SSFLOW)",
          "POLSITESEG(S1,2,SSFLOW)", "POLSITESEG(S2,1,SSFLOW)", "POLSITESEG(S2,2,SSFLOW)", "CATSCALAR(CPSFLOW)",
          "CATSITE(1,CVSFLOW)", "CATSITE(1,P0FLOW)", "CATSITE(2,CVSFLOW)", "CATSITE(2,P0FLOW)"})
        polymer.road.fixes.push_back({std::string("IN_F.") + element, "1"});
    polymer.expected = {
        {"F", 10.0}, {"ZN(POL)", 0.3}, {"OUT_P.POLSITE(2,SZMOM)", 1.0}, {"OUT_P.CATSITE(2,P0FLOW)", 1.0}};
    return polymer;
}

std::vector<SolveRoad> Roads() {
    std::vector<SolveRoad> roads = PhaseRoads();
    for (auto&& more : {WithoutWaterRoads(), AssayRoads(),
                        std::vector<SolveRoad>{PolymerRoad(), PolymerCompositeRoad(), PolymerConnectedRoad()}})
        roads.insert(roads.end(), more.begin(), more.end());
    return roads;
}

// What holds on every solved road: the mass flow is the molar flow times
// the molar weight, the fractions sum to 1 and the component flows to the
// flow, the outlet carries the inlet's state, the molar volume is the
// inverse of the density; the cumulative flows of a steady state are 0.
void ExpectBalances(const SolveRoad& road, const std::vector<std::string>& components, const Values& v) {
    ExpectClose(v("FM"), v("F") * v("MW"), "FM = F * MW");
    double zn = 0.0, zmn = 0.0, fcn = 0.0, mw = 0.0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string c = "(" + components[i] + ")";
        zn += v("ZN" + c);
        zmn += v("ZMN" + c);
        fcn += v("FCN" + c);
        ExpectClose(v("ZMN" + c) * v("MW"), v("ZN" + c) * v("MWC" + c), "ZMN" + c);
        ExpectClose(v("OUT_P.Z" + c), v("IN_F.Z" + c), "OUT_P.Z" + c);
        ExpectClose(v("OUT_P.Z" + c), v("ZN" + c), "ZN" + c);
        if (road.closedFormWeights) {
            const double weight = routines::closed::ComponentNamed(components[i]).mw;  // by name, wherever listed
            ExpectClose(v("MWC" + c), weight, "MWC" + c);
            mw += v("ZN" + c) * weight;
        }
    }
    ExpectClose(zn, 1.0, "sum of ZN");
    ExpectClose(zmn, 1.0, "sum of ZMN");
    ExpectClose(fcn, v("F"), "sum of FCN");
    if (road.closedFormWeights) ExpectClose(v("MW"), mw, "MW");
    for (const char* s : {"F", "T", "P", "H", "V"})
        ExpectClose(v(std::string("OUT_P.") + s), v(std::string("IN_F.") + s), s);
    for (const char* s : {"F", "T", "P", "H"}) ExpectClose(v(s), v(std::string("IN_F.") + s), s);
    ExpectClose(v("IN_F.V") * v("RHO"), 1.0, "V * RHO");
    if (road.feedFromComponentFlows) {
        double fcr = 0.0;
        for (const std::string& c : components) fcr += v("FCR(" + c + ")");
        ExpectClose(v("F"), v("FR"), "F = FR");
        for (const std::string& c : components)
            ExpectClose(v("ZN(" + c + ")"), v("FCR(" + c + ")") / fcr, "ZN(" + c + ")");
    }
    if (road.sensor) {
        for (const std::string& c : components)
            for (const char* cum : {"FCCUM", "FMCCUM"})
                ExpectClose(v(std::string("SSENSOR(1).") + cum + "(" + c + ")"), 0.0, cum);
        for (const char* cum : {"FCUM", "FMCUM", "FVCUM"}) ExpectClose(v(std::string("SSENSOR(1).") + cum), 0.0, cum);
    }
    for (const auto& [path, want] : road.expected) ExpectClose(v(path), want, path);
    if (road.more) road.more(v);
}

class SolveOnRoad : public ::testing::TestWithParam<SolveRoad> {};

TEST_P(SolveOnRoad, ChecksCleanAndSolvesOrSaysWhy) {
    const SolveRoad& road = GetParam();
    DrivenStream stream(road.road);
    ASSERT_TRUE(stream.report.ok()) << stream.report.errors.front();
    ASSERT_TRUE(stream.report.settled);
    const std::vector<std::string> differences = driver::CheckReport(stream.report);
    ASSERT_TRUE(differences.empty()) << differences.front();

    const solver::SolveResult r = solver::Solve(stream.report, road.options);
    switch (road.outcome) {
        case Outcome::NotSquare:
            EXPECT_EQ(r.unknowns, road.unknowns);
            EXPECT_EQ(r.equations, road.equations);
            EXPECT_NE(r.error.find("the system is not square"), std::string::npos) << r.error;
            EXPECT_NE(r.error.find(road.message), std::string::npos) << r.error;
            return;
        case Outcome::Fails:
            EXPECT_EQ(r.unknowns, r.equations) << r.error;
            // Started from the flash's split, the residuals may meet the
            // tolerance at a point that is no solution for the same reason.
            EXPECT_TRUE(r.error.find("did not converge") != std::string::npos ||
                        r.error.find("no regular solution") != std::string::npos)
                << r.error;
            EXPECT_NE(r.error.find(road.message), std::string::npos) << r.error;
            return;
        case Outcome::Solves:
            break;
    }
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.unknowns, r.equations);
    EXPECT_LE(r.residualNorm, 1e-10);
    ExpectBalances(road, road.road.components, Values(*stream));
}

INSTANTIATE_TEST_SUITE_P(Roads, SolveOnRoad, ::testing::ValuesIn(Roads()), PrintName);

// The list in two further orders: WATER first, in the middle and last where
// the road has it (the first of these that is not the road's own order
// dropped), else turned by one and by two.
std::vector<std::vector<std::string>> OtherOrders(const std::vector<std::string>& list) {
    std::vector<std::vector<std::string>> orders;
    const auto water = std::find(list.begin(), list.end(), "WATER");
    if (water == list.end()) {
        for (std::size_t turn : {1u, 2u}) {
            std::vector<std::string> turned = list;
            std::rotate(turned.begin(), turned.begin() + static_cast<std::ptrdiff_t>(turn % list.size()), turned.end());
            orders.push_back(turned);
        }
        return orders;
    }
    std::vector<std::string> others = list;
    others.erase(others.begin() + (water - list.begin()));
    for (std::size_t at : {std::size_t(0), others.size() / 2, others.size()}) {
        std::vector<std::string> order = others;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), "WATER");
        if (order != list && orders.size() < 2) orders.push_back(order);
    }
    return orders;
}

std::map<std::string, double> SolvedByName(const Road& road, const solver::SolveOptions& options, std::string& error) {
    DrivenStream stream(road);
    const solver::SolveResult r = solver::Solve(stream.report, options);
    error = r.ok() ? "" : r.error;
    std::map<std::string, double> values;
    for (const solver::SolvedValue& v : r.values) values[v.name] = v.value;
    return values;
}

// 1e-9 of a value; 1e-6 of a phase factor. The factor of a phase that is all
// but absent is eps over a fraction of about 1e-7; on a procedure basis (the
// sensor's flash) the phase-existence routine alone holds it, with a slope
// of about eps / factor^2 there, so the solver's residual tolerance (1e-10)
// holds it only to some 1e-8 of itself, at worst 1e-4.
double Tolerance(const std::string& name) {
    return name.size() > 6 && name.compare(name.size() - 6, 6, "FACTOR") == 0 ? 1e-6 : 1e-9;
}

// A component's properties do not depend on where it stands in the list:
// every road that solves gives every variable the same value in the other
// orders, matched by name.
class SolveInAnyOrder : public ::testing::TestWithParam<SolveRoad> {};

TEST_P(SolveInAnyOrder, GivesTheSameValuesByName) {
    const SolveRoad& road = GetParam();
    std::string error;
    const std::map<std::string, double> first = SolvedByName(road.road, road.options, error);
    ASSERT_TRUE(error.empty()) << error;
    for (const std::vector<std::string>& order : OtherOrders(road.road.components)) {
        Road reordered = road.road;
        reordered.components = order;
        const std::map<std::string, double> other = SolvedByName(reordered, road.options, error);
        std::string listed;
        for (const std::string& c : order) listed += c + " ";
        ASSERT_TRUE(error.empty()) << listed << error;
        ASSERT_EQ(other.size(), first.size()) << listed;
        for (const auto& [name, value] : first) {
            const auto it = other.find(name);
            ASSERT_NE(it, other.end()) << listed << name;
            EXPECT_NEAR(it->second, value, Tolerance(name) * std::fabs(value) + 1e-14) << listed << name;
        }
    }
}

std::vector<SolveRoad> SolvingRoads() {
    std::vector<SolveRoad> solving;
    for (const SolveRoad& r : Roads())
        if (r.outcome == Outcome::Solves && r.road.components.size() > 1) solving.push_back(r);
    return solving;
}

INSTANTIATE_TEST_SUITE_P(Roads, SolveInAnyOrder, ::testing::ValuesIn(SolvingRoads()), PrintName);

// The assays and the blend given by standard-volume fractions are the same
// feed as the mole fractions worked out by hand from each one's standard
// volume: the two solves give the same ZN.
TEST(AssaysOnStandardVolumes, EqualTheirMoleFractionTwin) {
    streamtest::Road moles = StandardVolumeFeed();
    moles.settings.back() = {"COMPBASIS", "Mole-Frac"};
    std::erase_if(moles.fixes, [](const auto& f) { return f.first.rfind("ZVLSTDR(", 0) == 0; });
    for (const auto& [key, n] : StandardVolumeMoles()) moles.fixes.push_back({"ZR(" + FeedName(key) + ")", Exact(n)});
    std::string error;
    const std::map<std::string, double> volume = SolvedByName(StandardVolumeFeed(), {}, error);
    ASSERT_TRUE(error.empty()) << error;
    const std::map<std::string, double> mole = SolvedByName(moles, {}, error);
    ASSERT_TRUE(error.empty()) << error;
    for (const auto& [component, zn] : StandardVolumeMoleFractions()) {
        const std::string name = "ZN(" + component + ")";
        EXPECT_NEAR(volume.at(name), mole.at(name), 1e-10) << name;
        EXPECT_NEAR(volume.at(name), zn, 1e-10) << name;
    }
}

}  // namespace

namespace {

// The solves of `road` at each iteration limit of `limits`, from `start`
// where it is given.
std::vector<solver::SolveResult> SolvedAtLimits(const streamtest::Road& road, std::initializer_list<int> limits,
                                                std::optional<solver::Start> start = {}) {
    std::vector<solver::SolveResult> results;
    for (int most : limits) {
        streamtest::DrivenStream stream(road);
        EXPECT_TRUE(stream.report.ok());
        solver::SolveOptions options;
        options.maxIterations = most;
        options.onlyStart = start;
        results.push_back(solver::Solve(stream.report, options));
    }
    return results;
}

// A failed hand-over to the steps without bounds costs little whatever the
// iteration limit: the liquid with free water at 0.001 bar on its enthalpy
// basis converges along the same path of 438 iterations at limits of 500
// and 4000, and the steps tried on every path differ by a small factor (its
// three hand-overs each ran to what was left of the limit before). (At 400,
// below that count, the bounded steps are cut off and a later run converges
// in 138.)
TEST(SolveCost, AConvergingSolveCostsAboutTheSameAtAnyLimitAboveItsCount) {
    streamtest::Road road;
    road.components = {"C8", "WATER"};
    road.settings = {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"COMPBASIS", "Mole-Frac"}, {"T.SPEC", "FREE"}};
    road.fixes = {{"FR", "100"}, {"P", "0.001"}, {"H", "-0.036558477733"}, {"ZR(C8)", "0"}, {"ZR(WATER)", "1"}};
    const std::vector<solver::SolveResult> results = SolvedAtLimits(road, {500, 4000});
    for (const solver::SolveResult& r : results) {
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_LE(r.iterations, 500);
        EXPECT_GE(r.steps, r.iterations);
    }
    EXPECT_EQ(results[0].iterations, results[1].iterations);
    EXPECT_LE(results[1].steps, 2 * results[0].steps) << results[0].steps;
}

// A failing solve costs the same at any limit above the patience of its
// last try and the iterations its runs in stages may take: pure water on
// the free-water road at -200 C and 1e-3 bar, from the defaults, fails
// after 7 iterations at every limit, in 383 steps of the ladder's runs;
// with the last tries' steps going on to the limit, 448 steps at a limit
// of 200 and 2,248 at 2000, a failed hand-over costing its path nothing.
// The runs in stages add 562 steps at a limit of 200 and 765 from 256
// iterations on. (At -199 C, 1e-4 bar, where it took 1,370 steps at 200 and
// 10,370 at 2000 so, it now converges in the ladder's last run, and at
// 1e-3 bar with its held values taken within the bound tolerance.)
// Pure water on the free-water road at `t` C and `p` bar, solved from the
// defaults at each of `limits`.
std::vector<solver::SolveResult> ColdWaterAtLimits(const char* t, const char* p, std::initializer_list<int> limits) {
    streamtest::Road road;
    road.components = {"WATER"};
    road.settings = {{"VALIDPHASES", "Vapor-Liquid-FreeWater"}};
    road.fixes = {{"T", t}, {"P", p}};
    return SolvedAtLimits(road, limits, solver::Start::Defaults);
}

TEST(SolveCost, AFailingSolveCostsTheSameStepsAtAnyLimitAboveItsPatience) {
    const std::vector<solver::SolveResult> results = ColdWaterAtLimits("-200", "1e-3", {200, 600, 2000});
    for (const solver::SolveResult& r : results) {
        ASSERT_FALSE(r.ok()) << "converged in " << r.iterations;
        EXPECT_LT(r.iterations, 50) << r.error;
        EXPECT_EQ(r.iterations, results[0].iterations);
    }
    EXPECT_EQ(results[1].steps, results[2].steps);
    EXPECT_LE(results[2].steps, 1.5 * results[0].steps) << results[0].steps;
}

// The bounded steps of the tries to the limit give up too, after far more
// steps without progress than any try before them waited: pure water on the
// free-water road at -207.5 C and 3e-3 bar, from the defaults: its first
// run fails after 156 iterations at every limit, its bounded steps, their
// hand-overs spent, making no progress at a largest residual of 7.5e-7.
// Were they to go on to the limit, they would creep there (500 iterations
// and 2,417 steps of the ladder at a limit of 500, 504 and 2,438 at 2000),
// and where the first run ended, and all that follows from there, would
// hang on the limit. (The stages from where it ended converged in 62 more,
// 1,259 steps in all: more than the work a failure may add after its first
// run, they are no longer made to the end.)
TEST(SolveCost, ASolveWhoseBoundedStepsCreepCostsTheSameAtAnyHighLimit) {
    const std::vector<solver::SolveResult> results = ColdWaterAtLimits("-207.5", "3e-3", {500, 2000});
    for (const solver::SolveResult& r : results) {
        EXPECT_EQ(r.outcome, solver::Outcome::OutOfPatience) << r.error;
        EXPECT_EQ(r.iterations, 156);
    }
    EXPECT_EQ(results[0].steps, results[1].steps);
    EXPECT_LE(results[1].steps, 1500);
}

// What a failed first run is followed by (the tries to the limit of the
// runs after it, the runs in stages, the steps going on) shares one budget
// of work tied to that run's own, not what the iteration limit leaves each:
// four components on the three-phase stream at -242.6 C from the defaults,
// singular after one step, took 690 steps in stages at a limit of 2000 and
// fewer at 200 (each run in stages to what the limit left it); now the
// same few at any limit.
TEST(SolveCost, AFailureAddsTheSameWorkAtAnyLimit) {
    streamtest::Road road;
    road.components = {"C42", "C47", "POL", "C5"};
    road.settings = {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"GLOBALPROPMODE", "Local"},
                     {"FLASHBASIS", "SmoothEquation"}, {"COMPBASIS", "Mole-Frac"}};
    road.fixes = {{"FR", "10"},
                  {"T", "-242.5748"},
                  {"P", "0.00451463"},
                  {"ZR(C42)", "0.5140929188728646"},
                  {"ZR(C47)", "0.48590708112713543"},
                  {"ZR(POL)", "4.868294699457515e-129"},
                  {"ZR(C5)", "3.081649525554663e-170"}};
    const std::vector<solver::SolveResult> results = SolvedAtLimits(road, {200, 2000}, solver::Start::Defaults);
    for (const solver::SolveResult& r : results) {
        EXPECT_EQ(r.outcome, solver::Outcome::Singular) << r.error;
        EXPECT_EQ(r.iterations, 1);
    }
    EXPECT_EQ(results[0].steps, results[1].steps);
    EXPECT_LE(results[1].steps, 200);
}

// A hand-over is not made again where it would take the very steps it took:
// 14 components by mass flows on the two-liquid road at 2132 C and 0.076
// bar, from the defaults, failed after 8 iterations; bounded steps resumed
// after a failed hand-over stalled at once where it had started and handed
// over again from there, the same steps without the bounds to the same
// failure (637 steps tried in all, 222 of them such repeats).
TEST(SolveCost, AFailedHandOverIsNotMadeAgainFromWhereItStarted) {
    streamtest::Road road;
    road.components = {"T8K", "C31", "K0", "C11", "C41", "OJWK", "C40", "A", "CAT", "C", "C22", "A1PX", "MO90", "C48"};
    road.settings = {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"GLOBALPROPMODE", "Rigorous"},
                     {"FLASHBASIS", "SmoothEquation"}, {"COMPBASIS", "Mass-Flow"}};
    road.fixes = {{"T", "2132"}, {"P", "0.076"}, {"FR", "10"}};
    const char* flows[] = {"0.22956573374074968", "3.271353253541755",   "0.3222544624340169", "9.805899075261037e-09",
                           "0.7332728237688059",  "0.16344843459661124", "2.700528364064358",  "0.1840206682731543",
                           "0.3933470329702226",  "0.18233669780481218", "7.42109568295724e-09", "1.6057058255723692e-08",
                           "0.12537136872842344", "1.6945011267930383"};
    for (std::size_t i = 0; i < road.components.size(); ++i)
        road.fixes.push_back({"FMCR(" + road.components[i] + ")", flows[i]});
    const solver::SolveResult r = SolvedAtLimits(road, {50}, solver::Start::Defaults).front();
    // Every run before the last fails after 8 iterations; the last, each
    // trace at 0 sized by its rows, converges. The hand-overs repeated
    // would add their 222 steps to the climb's.
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_STREQ(r.run, "at the unknowns' own scale, traces at 0 sized by their rows");
    EXPECT_LE(r.steps, 637 - 222);
}

// An assay of 45 components by mass at 1500 C on the two-liquid road
// converges at the unknowns' own scale, after the runs before it fail from
// the split. Started a few ulps off the point the split's steps settle on
// (the split cut at its first step within 4 ulps), those runs circled at
// rounding to the iteration limit: about 500 steps, seven times the CPU
// of the same solve from the settled split, which fail in a few.
#if !defined(__SANITIZE_ADDRESS__)
TEST(SolveCost, AnAssayStartsFromTheSplitItsStepsSettleOn) {
    streamtest::Road road;
    road.components.clear();
    road.settings = {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"FLOWBASIS", "Mass"}, {"COMPBASIS", "Mass-Flow"}};
    double total = 0.0;
    for (int n = 1; n <= 45; ++n) {
        const std::string name = "C" + std::to_string(n);
        char flow[32];
        std::snprintf(flow, sizeof flow, "%.3f", 2000.0 * std::pow(0.93, n));
        road.components.push_back(name);
        road.fixes.push_back({"FMCR(" + name + ")", flow});
        total += std::strtod(flow, nullptr);
    }
    char sum[32];
    std::snprintf(sum, sizeof sum, "%.3f", total);
    road.fixes.insert(road.fixes.end(), {{"FMR", sum}, {"T", "1500"}, {"P", "20"}});
    streamtest::DrivenStream stream(road);
    ASSERT_TRUE(stream.report.ok());
    const solver::SolveResult result = solver::Solve(stream.report);
    ASSERT_TRUE(result.ok()) << result.error;
    const auto vf = std::find_if(result.values.begin(), result.values.end(),
                                 [](const solver::SolvedValue& v) { return v.name == "VF"; });
    ASSERT_NE(vf, result.values.end());
    EXPECT_NEAR(vf->value, 0.99392701709, 1e-11);
    EXPECT_LE(result.steps, 40);
}
#endif

// A converging solve takes the same steps at any limit above the count it
// needs: the liquid with free water at 0.36 bar on its enthalpy basis, from
// the defaults, hands over three times, and the bounded steps then circle
// at residuals of 1e28. Run to the limit, they came out after 495
// iterations, so the solve took 57 iterations (the rerun whose hand-over
// runs on) at limits of 57 to 494 and 495 from 495 up.
TEST(SolvePath, AConvergingSolveTakesTheSameStepsAtAnyLimitAboveItsCount) {
    const std::vector<driver::UserSetting> state = {{"FLASHBASIS", "ProcedurePH"},
                                                    {"P", "0.36", true},
                                                    {"H", "-0.03", true},
                                                    {"Z(C1)", "0.0049751243781094535", true},
                                                    {"Z(WATER)", "0.24875621890547267", true},
                                                    {"Z(C5)", "0.24875621890547267", true},
                                                    {"Z(A)", "0.49751243781094534", true}};
    const auto solve = [&](int most) {
        streamtest::Fresh<KZ_PROPS_LWE> model;
        const driver::DriveReport report = model.Drive({"C1", "WATER", "C5", "A"}, state);
        EXPECT_TRUE(driver::CheckReport(report).empty());
        solver::SolveOptions options;
        options.maxIterations = most;
        options.onlyStart = solver::Start::Defaults;
        return solver::Solve(report, options);
    };
    const solver::SolveResult far = solve(5000);
    ASSERT_TRUE(far.ok()) << far.error;
    for (int most : {far.iterations, far.iterations + 1, 100, 500}) {
        SCOPED_TRACE("--max-iterations " + std::to_string(most));
        const solver::SolveResult r = solve(most);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.iterations, far.iterations);
        ASSERT_EQ(r.values.size(), far.values.size());
        for (std::size_t i = 0; i < r.values.size(); ++i) EXPECT_EQ(r.values[i].value, far.values[i].value) << r.values[i].name;
    }
    const solver::SolveResult shortOfIt = solve(far.iterations - 1);
    EXPECT_FALSE(shortOfIt.ok()) << "converged after " << shortOfIt.iterations;
}

}  // namespace
