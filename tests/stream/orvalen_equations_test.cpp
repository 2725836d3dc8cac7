// The stream's equations: both walks agree over the options of every block
// with 0, 1 and 3 components and leave nothing out; the statements each road
// emits, in order; a few token streams and procedure calls; the instances
// the missing-element rule leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/drive/library.h"
#include "host/modelhost/check.h"
#include "host/ruvuvu/alloc.h"
#include "stream/orvalen.h"
#include "tests/props/props_driver.h"
#include "tests/stream/fresh_model.h"

namespace {

using driver::UserSetting;
using streamtest::Fresh;

// One road through the walk: settings, connected ports, component-list options.
using ListOptions = std::vector<std::pair<std::string, std::vector<std::string>>>;
struct Road {
    Road(std::string n, std::vector<UserSetting> s, bool c = false, ListOptions l = {}, bool m = false,
         bool d = false)
        : name(std::move(n)),
          settings(std::move(s)),
          connected(c),
          listOptions(std::move(l)),
          mixesMissing(m),
          mixesDropped(d) {}
    std::string name;
    std::vector<UserSetting> settings;
    bool connected = false;
    ListOptions listOptions;
    // Assays mixed into a standard-volume basis of a connected inlet cut
    // off: its FEEDINDEX1 stays empty, so the raw values it indexes with
    // every component do not exist and each mixing equation is left out.
    bool mixesMissing = false;
    // The same on another basis: the raw values of the assay and blend
    // names do not exist, so the mixing sums drop them (the composition or
    // flow is the component's own alone).
    bool mixesDropped = false;
};

// Elements of the assay and blend names only: "ZR(OIL1), ZR(BL1)".
bool NamesOnlyMixed(const std::string& missing) {
    std::size_t elements = 0, mixed = 0;
    for (std::size_t at = 0; at < missing.size(); ++elements) {
        const std::size_t end = std::min(missing.find(", ", at), missing.size());
        const std::string element = missing.substr(at, end - at);
        for (const char* name : {"(OIL1)", "(BL1)", "(BL2)"})
            mixed += element.size() > std::strlen(name) && element.ends_with(name);
        at = end + 2;
    }
    return elements > 0 && mixed == elements;
}

driver::DriveOptions OptionsOf(const Road& road, const std::vector<std::string>& components) {
    driver::DriveOptions o;
    o.components = components;
    o.settings = road.settings;
    if (road.connected) o.connect = {"IN_F"};
    o.listOptions = road.listOptions;
    return o;
}

std::vector<std::string> SkippedOf(const KZ_ModelType& model) {
    std::vector<std::string> out;
    if (const auto* skips = model.SkippedInstances())
        for (const KZ_SkippedInstance& s : *skips) out.push_back(s.equation + ": " + s.missing);
    return out;
}

// "NAME #index: count: missing" for every instance that dropped sum operands.
std::vector<std::string> DroppedOf(const KZ_ModelType& model) {
    std::vector<std::string> out;
    if (const auto* dropped = model.DroppedOperands())
        for (const KZ_DroppedOperands& d : *dropped)
            out.push_back(d.equation + " #" + std::to_string(d.index) + ": " + std::to_string(d.count) + ": " + d.missing);
    return out;
}

// The statements the stream emitted, in order, a run of one statement as
// "NAME*count": procedure equations by their call's name.
std::string Statements(const KZ_ModelType& model) {
    std::string out, last;
    int run = 0;
    auto flush = [&] {
        if (run == 0) return;
        out += (out.empty() ? "" : " ") + last.substr(6) + (run > 1 ? "*" + std::to_string(run) : "");
    };
    for (const KZ_EquationType* e : model.RegisteredEquations()) {
        if (e->name == last) {
            ++run;
            continue;
        }
        flush();
        last = e->name;
        run = 1;
    }
    flush();
    return out;
}

const ListOptions kCatalyst = {
    {"Catalyst", {"CAT"}}, {"CATA-ATT", {"CPSFLOW", "CDSFLOW", "CVSFLOW", "CISFLOW", "P0FLOW", "PT0FLOW", "CIONFLOW"}}};
// The zeroth moments and segment flows every polymer feed reads, with and
// without sites.
const ListOptions kPolymer = {
    {"SEGMENTS", {"S1", "S2"}}, {"POLY-ATT", {"ZMOM", "SFLOW", "SZMOM", "SSFLOW"}}};

std::vector<Road> Roads() {
    std::vector<Road> roads;
    for (const char* phases : {"Vapor-Only", "Liquid-Only", "Liquid-FreeWater", "Vapor-Liquid", "Vapor-Liquid-FreeWater",
                               "Vapor-Liquid-Liquid", "Solid-Only"})
        for (const char* pass : {"Normal", "Tear_ForwardP", "Tear_ReverseP", "Cut"})
            for (bool connected : {false, true})
                roads.push_back({std::string(phases) + " " + pass,
                                 {{"VALIDPHASES", phases}, {"PASSTHROUGH", pass}},
                                 connected});
    const std::vector<UserSetting> assays = {{"ASSAYBLEND", "true"},
                                             {"ASSAYNAMES", "OIL1"},
                                             {"BLENDNAMES", "BL1,BL2"},
                                             {"FEEDCOMPS", "A,OIL1,BL1,BL2"}};
    for (const char* flow : {"Mole", "Mass", "Volume", "StdVol"})
        for (const char* comp : {"Mole-Frac", "Mass-Frac", "StdVol-Frac", "Mole-Flow", "Mass-Flow", "StdVol-Flow",
                                 "Mole-Conc", "Mass-Conc"})
            for (const char* totals : {"true", "false"})
                for (bool withAssays : {false, true})
                    for (bool cut : {false, true}) {
                        std::vector<UserSetting> s = {{"FLOWBASIS", flow}, {"COMPBASIS", comp}, {"TOTFLOWSPEC", totals}};
                        if (withAssays) s.insert(s.end(), assays.begin(), assays.end());
                        if (cut) s.push_back({"PASSTHROUGH", "Cut"});
                        const bool standardVolume = std::string(comp).rfind("StdVol", 0) == 0;
                        roads.push_back({std::string(flow) + " " + comp, s, cut, {}, cut && withAssays && standardVolume,
                                         cut && withAssays && !standardVolume});
                    }
    // The specified totals of a connected inlet, free, fixed or connected,
    // and its SLIP matched or not.
    for (const char* spec : {"FREE", "FIXED"})
        for (const char* connectedTotal : {"false", "true"})
            for (const char* matched : {"false", "true"})
                roads.push_back({"connected totals",
                                 {{"FR.SPEC", spec},
                                  {"FMR.SPEC", spec},
                                  {"FR.ISCONNECTED", connectedTotal},
                                  {"FMR.ISCONNECTED", connectedTotal},
                                  {"IN_F.SLIP.ISMATCHED", matched}},
                                 true});
    for (bool connected : {false, true})
        for (const char* derived : {"No", "YES"})
            for (bool sites : {false, true}) {
                auto options = kCatalyst;
                if (sites) options.push_back({"SITES", {"2"}});
                roads.push_back({"catalyst", {{"CATALYST_IN_STREAM", "Yes"}, {"::ORVALENATTS", derived}}, connected, options});
            }
    for (const char* type : {"CLD", "MWD"})
        for (bool sites : {false, true}) {
            auto options = kPolymer;
            if (sites) options.push_back({"SITES", {"2"}});
            roads.push_back({std::string("grid ") + type,
                             {{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::DISTTYPE", type}},
                             false,
                             options});
        }
    return roads;
}

// A stream made by the loaded library's factory, released with the
// flowsheet's globals (whose code is the library's) before the next.
class LibraryStream {
public:
    explicit LibraryStream(driver::FactoryFunction factory) : m_model(factory()) {}
    ~LibraryStream() {
        if (m_model) m_model->Release();
        host::resetGlobals();
        host::clearLogs();
    }
    LibraryStream(const LibraryStream&) = delete;
    LibraryStream& operator=(const LibraryStream&) = delete;
    KZ_ModelType* model() { return m_model; }

private:
    KZ_ModelType* m_model;
};

// Every road with 0, 1 and 3 components, as modelhost checks the library it
// loads (once here): the walks agree for every model object, every host
// allocation comes back, and the stream leaves no instance out. The
// catalyst CAT is one of the components wherever there are any.
TEST(StreamEquations, WalksAgreeOverEveryRoad) {
    std::string error;
    const std::unique_ptr<driver::ModelLibrary> library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_NE(library, nullptr) << error;
    const driver::FactoryFunction factory = library->Factory("ORVALEN", error);
    ASSERT_NE(factory, nullptr) << error;
    int runs = 0;
    for (const Road& road : Roads()) {
        const bool catalyst = road.name == "catalyst";
        const std::vector<std::vector<std::string>> lists =
            catalyst ? std::vector<std::vector<std::string>>{{"CAT"}, {"A", "B", "CAT"}}
                     : std::vector<std::vector<std::string>>{{}, {"A"}, {"A", "B", "C"}};
        for (const std::vector<std::string>& components : lists) {
            const std::string what = road.name + " / " + std::to_string(components.size());
            const host::AllocStats before = host::allocStats();
            {
                LibraryStream stream(factory);
                ASSERT_NE(stream.model(), nullptr);
                driver::DriveOptions options = OptionsOf(road, components);
                options.setComponents = true;
                const driver::DriveReport report = driver::Drive(*stream.model(), options);
                ASSERT_TRUE(report.ok() && report.settled) << what;
                const std::vector<std::string> differences = driver::CheckReport(report);
                EXPECT_TRUE(differences.empty()) << what << ": " << differences.front();
                const std::vector<std::string> skipped = SkippedOf(*stream.model());
                if (road.mixesMissing && !components.empty()) {
                    EXPECT_EQ(skipped.size(), components.size()) << what;
                    for (const std::string& s : skipped) {
                        const bool rawValue =
                            s.find(": ZVLSTD(") != std::string::npos || s.find(": FVLSTDC(") != std::string::npos;
                        EXPECT_TRUE(rawValue) << s;
                    }
                } else {
                    EXPECT_TRUE(skipped.empty()) << what << ": " << skipped.front();
                }
                if (road.mixesDropped) {
                    for (const KZ_DroppedOperands& d : *stream.model()->DroppedOperands())
                        EXPECT_TRUE(NamesOnlyMixed(d.missing)) << what << ": " << d.equation << ": " << d.missing;
                } else {
                    const std::vector<std::string> dropped = DroppedOf(*stream.model());
                    EXPECT_TRUE(dropped.empty()) << what << ": " << dropped.front();
                }
            }
            EXPECT_EQ(driver::AllocationBalance(before, host::allocStats()), "") << what;
            ++runs;
        }
    }
    EXPECT_EQ(runs, 3 * (56 + 4 * 8 * 2 * 2 * 2 + 8 + 4) + 2 * 8);
}

// What a road emits, statement by statement (procedure calls by their name,
// each output one equation).
TEST(StreamEquations, StatementsOfSomeRoads) {
    const std::vector<std::string> abc = {"A", "B", "C"};
    const struct {
        Road road;
        std::vector<std::string> components;
        const char* statements;
    } cases[] = {
        // The default road: the two-phase flash, a feed of component flows
        // normalised to the fixed total.
        {{"default", {}}, abc,
         "23 24 25*3 26*3 27*3 28 29 30 31 32 33 34 35 70 71 72 73 74*3 75 76 94 95 96 97*3 98 99*3 100 101 "
         "102 111 113 114 115 118*3 120*3 123*3 137*3 160 163"},
        // A vapour with a free total: 4 + n links, no mixture density, the
        // free total taken as it is.
        {{"vapour", {{"VALIDPHASES", "Vapor-Only"}, {"FR.SPEC", "FREE"}}}, {"A", "B"},
         "1 2 3*2 4 5 70 71 72 73 74*2 75 76 94 95 96 97*2 98 99*2 100 101 103 113 114 115 118*2 120*2 123*2 137*2 "
         "163"},
        // Cut: eight ties plus one per shared component, no procedure copy;
        // the cut leaves the specified total free.
        {{"cut", {{"VALIDPHASES", "Solid-Only"}, {"PASSTHROUGH", "cut"}}}, abc,
         "85 86 87 88 89 90*3 91 92 93 94 95 96 97*3 98 99*3 100 101 103 113 114 115 118*3 120*3 123*3 137*3 163"},
        // The tear copies; the pressure copied forwards, or backwards.
        {{"forward", {{"VALIDPHASES", "Solid-Only"}, {"PASSTHROUGH", "Tear_ForwardP"}}, true}, abc,
         "77 78 79 80*3 81 82 83 94 95 96 97*3 98 99*3 100 101 164*3 165*3 166*3 167 168 169 171 173 174"},
        {{"reverse", {{"VALIDPHASES", "Solid-Only"}, {"PASSTHROUGH", "TEAR_REVERSEP"}}, true}, abc,
         "77 78 79 80*3 81 82 84 94 95 96 97*3 98 99*3 100 101 164*3 165*3 166*3 167 168 169 171 173 174"},
        // A connected inlet: FR free and unconnected, FMR fixed, the inlet's
        // SLIP not matched.
        {{"connected", {{"VALIDPHASES", "Vapor-Liquid"}, {"FMR.SPEC", "FIXED"}, {"IN_F.SLIP.ISMATCHED", "false"}}, true},
         abc, "70 71 72 73 74*3 75 76 94 95 96 97*3 98 99*3 100 101 164*3 165*3 166*3 167 168 169 171 172 175"},
        // A connected inlet cut off: the feed equations with an empty
        // feed index, the outlet's SLIP from the matched inlet.
        {{"connected cut", {{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"PASSTHROUGH", "Cut"}, {"COMPBASIS", "Mole-Frac"}}, true},
         {"A"}, "85 86 87 88 89 90 91 92 93 94 95 96 97 98 99 100 101 103 112 113 114 115 118 121 123 160 161"},
        // Standard volumes with assays and blends: the mixing and
        // unscaled families with their total (so the specified total is
        // free), the volume links back to the stream.
        {{"assays", {{"VALIDPHASES", "Liquid-Only"}, {"FLOWBASIS", "StdVol"}, {"COMPBASIS", "StdVol-Flow"},
                     {"TOTFLOWSPEC", "false"}, {"ASSAYBLEND", "true"}, {"ASSAYNAMES", "OIL1"},
                     {"BLENDNAMES", "BL1"}, {"FEEDCOMPS", "A,OIL1,BL1"}}},
         {"A", "B"},
         "6 7 8*2 9 10 70 71 72 73 74*2 75 76 94 95 96 97*2 98 99*2 100 101 109 113 114 115 116 118*2 119*2 121*2 "
         "123*2 125*2 152*2 153*2 155 158*2 159*2 163"},
        // Concentrations on a volume basis, its total fixed.
        {{"concentrations", {{"VALIDPHASES", "Liquid-FreeWater"}, {"FLOWBASIS", "Volume"}, {"COMPBASIS", "Mass-Conc"}}},
         {"A", "B"},
         "11 12 13*2 14*2 15*2 16 17 18 19 20 21 22 70 71 72 73 74*2 75 76 94 95 96 97*2 98 99*2 100 101 106 110 113 "
         "114 115 117 118*2 121*2 123*2 157*2 163"},
    };
    for (const auto& c : cases) {
        Fresh<KZ_ORVALEN> stream;
        const driver::DriveReport report = stream.Drive(OptionsOf(c.road, c.components));
        ASSERT_TRUE(driver::CheckReport(report).empty()) << c.road.name;
        EXPECT_EQ(Statements(stream.model()), c.statements) << c.road.name;
    }
}

// The catalyst-only stream by connection and derived attributes, two sites.
TEST(StreamEquations, CatalystOnlyStatements) {
    const struct {
        bool connected;
        const char* derived;
        const char* statements;  // from KZ_Eqn179 on
    } cases[] = {
        {false, "No", "179*2 180*10 183 184 185*2 186*2 187*2 188*2 189*2"},
        {false, "YES", "179*2 180*10 183 184 185*2 186*2 187*2 188*2 189*2 194 195 196 197*2 198*2"},
        // A connected inlet whose attributes are all matched.
        {true, "No", "179*2 180*10"},
        {true, "YES", "179*2 180*10 190 191 192*2 193*2 194 195 196 197*2 198*2"},
    };
    for (const auto& c : cases) {
        auto options = kCatalyst;
        options.push_back({"SITES", {"2"}});
        Road road{"catalyst", {{"CATALYST_IN_STREAM", "Yes"}, {"::ORVALENATTS", c.derived}}, c.connected, options};
        Fresh<KZ_ORVALEN> stream;
        const driver::DriveReport report = stream.Drive(OptionsOf(road, {"A", "CAT"}));
        ASSERT_TRUE(driver::CheckReport(report).empty());
        const std::string all = Statements(stream.model());
        const std::size_t at = all.find("179");
        ASSERT_NE(at, std::string::npos) << all;
        EXPECT_EQ(all.substr(at), c.statements) << c.connected << " " << c.derived;
    }
    // Unmatched attributes of a connected inlet are zero; without sites
    // the branch emits nothing.
    {
        Road road{"catalyst", {{"CATALYST_IN_STREAM", "Yes"}, {"IN_F.CATSCALAR(CPSFLOW).ISMATCHED", "false"}}, true,
                  kCatalyst};
        road.listOptions.push_back({"SITES", {"1"}});
        Fresh<KZ_ORVALEN> stream;
        ASSERT_TRUE(driver::CheckReport(stream.Drive(OptionsOf(road, {"CAT"}))).empty());
        const std::string all = Statements(stream.model());
        EXPECT_EQ(all.substr(all.find("179")), "179*2 180*5 181");
        const KZ_EquationType* zero = stream.model().RegisteredEquations().back();
        EXPECT_EQ(propstest::Stream(*zero), "1 IN_F.CATSCALAR(CPSFLOW)");
    }
    Fresh<KZ_ORVALEN> stream;
    ASSERT_TRUE(driver::CheckReport(stream.Drive(OptionsOf({"catalyst", {{"CATALYST_IN_STREAM", "Yes"}}, false, kCatalyst},
                                                          {"CAT"})))
                    .empty());
    EXPECT_EQ(Statements(stream.model()).find("179"), std::string::npos);
}

const KZ_EquationType* FirstNamed(const KZ_ModelType& model, const std::string& name) {
    for (const KZ_EquationType* e : model.RegisteredEquations())
        if (e->name == name) return e;
    return nullptr;
}

// Token streams as the Parts give them: integer and real constants apart,
// sums with their end marks, loop indices as their own terms.
TEST(StreamEquations, TokenStreams) {
    Fresh<KZ_ORVALEN> stream;
    const driver::DriveReport report = stream.Drive(
        OptionsOf({"tokens", {{"ASSAYBLEND", "true"}, {"ASSAYNAMES", "OIL1"}, {"FEEDCOMPS", "A,OIL1"},
                              {"COMPBASIS", "Mole-Frac"}}},
                  {"A", "B"}));
    ASSERT_TRUE(driver::CheckReport(report).empty());
    const KZ_ModelType& s = stream.model();
    EXPECT_EQ(propstest::Stream(*FirstNamed(s, "KZ_Eqn111")), "20 1i 21 RHO 19 22 VF RHOV 22 20 1i VF RHOL");
    EXPECT_EQ(propstest::Stream(*FirstNamed(s, "KZ_Eqn113")), "20 1.0 21 IN_F.V RHO");
    EXPECT_EQ(propstest::Stream(*FirstNamed(s, "KZ_Eqn114")), "19 -1.0 OUT_P.AV");
    // B is no feed name: its own sum is empty, the assay and the (empty)
    // blend sums follow.
    const KZ_EquationType* mixB = nullptr;
    for (const KZ_EquationType* e : s.RegisteredEquations())
        if (e->name == "KZ_Eqn126" && propstest::Stream(*e).find("Z(B)") == 3) mixB = e;
    ASSERT_NE(mixB, nullptr);
    EXPECT_EQ(propstest::Stream(*mixB), "20 Z(B) 19 19 44 0 44 21 ZR(OIL1) ASSAYS(OIL1).ZN(B) 0 44 0");
    EXPECT_EQ(propstest::Stream(*FirstNamed(s, "KZ_Eqn160")),
              "20 21 VFMR 44 21 MWC(A) IN_F.Z(A) 21 MWC(B) IN_F.Z(B) 0 21 21 VFR MWV 44 IN_F.Z(A) IN_F.Z(B) 0");

    // The grid: N(k) - k with the grid point as a loop-index term, counted
    // as the iterator's non-zero.
    Fresh<KZ_ORVALEN> grid;
    const driver::DriveReport g = grid.Drive(OptionsOf(
        {"grid", {{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::DISTTYPE", "cld"}, {"::UPPER", "5"}}},
        {"A"}));
    ASSERT_TRUE(driver::CheckReport(g).empty());
    std::vector<int> points;
    for (const KZ_EquationType* e : grid.model().RegisteredEquations()) {
        if (e->name != "KZ_Eqn176") continue;
        ASSERT_EQ(e->tokens.size(), 3u);
        EXPECT_EQ(e->tokens[2].kind, KZ_Token::Kind::LoopIndex);
        points.push_back(e->tokens[2].integer);
        EXPECT_EQ(e->tokens[1].var->Name(), "N(" + std::to_string(e->tokens[2].integer) + ")");
    }
    std::vector<int> grid_set;
    for (const std::string& m : grid->RSET.fv().Members()) grid_set.push_back(std::stoi(m));
    EXPECT_FALSE(points.empty());
    EXPECT_EQ(points, grid_set);
}

// The procedure calls: class, call site, flag, and the output first among
// the operands; the reverse tear copies the outlet's pressure to the inlet.
TEST(StreamEquations, ProcedureCalls) {
    Fresh<KZ_ORVALEN> stream;
    const driver::DriveReport report = stream.Drive(
        OptionsOf({"tear", {{"PASSTHROUGH", "Tear_ReverseP"}}, true}, {"A", "B", "C"}));
    ASSERT_TRUE(driver::CheckReport(report).empty());
    const struct {
        const char* name;
        int callSite, flag, equations;
        const char* operands;  // of the first equation: output, then inputs
    } calls[] = {
        {"KZ_Eqn77", 368660720, 1, 1, "OUT_P.AV IN_F.AV"},
        {"KZ_Eqn80", 368666656, 1, 3, "OUT_P.Z(A) IN_F.Z(A) IN_F.Z(B) IN_F.Z(C)"},
        {"KZ_Eqn84", 368667216, 1, 1, "IN_F.P OUT_P.P"},
        {"KZ_Eqn99", 368661840, 1, 3, "MWC(A)"},
        {"KZ_Eqn100", 368664416, 0, 1, "MW ZN(A) ZN(B) ZN(C)"},
    };
    for (const auto& c : calls) {
        int count = 0;
        for (const KZ_EquationType* e : stream.model().RegisteredEquations()) {
            if (e->name != c.name) continue;
            ASSERT_TRUE(e->IsProcedureEquation());
            const auto* p = static_cast<const KZ_ProcedureEquationType*>(e);
            EXPECT_EQ(p->callSite, c.callSite) << c.name;
            EXPECT_EQ(p->flag, c.flag) << c.name;
            if (count++ == 0) {
                EXPECT_EQ(propstest::Stream(*e), c.operands) << c.name;
            }
        }
        EXPECT_EQ(count, c.equations) << c.name;
    }
    EXPECT_EQ(FirstNamed(stream.model(), "KZ_Eqn83"), nullptr);
}

// Elements the walk looks up in vain leave the instance out in both walks
// and are recorded; inside a sum only the term goes.
TEST(StreamEquations, MissingElementsAreLeftOutAndRecorded) {
    {
        // No "SFLOW" among the attributes: no scale for the grid's equation.
        Fresh<KZ_ORVALEN> stream;
        const driver::DriveReport report = stream.Drive(OptionsOf(
            {"grid", {{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::UPPER", "5"}}, false,
             {{"SEGMENTS", {"S1"}}}},
            {"A"}));
        ASSERT_TRUE(driver::CheckReport(report).empty());
        const std::vector<std::string> skipped = SkippedOf(stream.model());
        // The polymer feed's rows that read the segment flows or the zeroth
        // moment go the same way.
        int grid = 0;
        for (const std::string& s : skipped) {
            if (s.rfind("KZ_Eqn177:", 0) == 0) {
                // The segment flow its sum would have dropped is named too.
                EXPECT_EQ(s, "KZ_Eqn177: POLSCALES(SFLOW), IN_F.POLSEG(S1,SFLOW)");
                ++grid;
            } else {
                EXPECT_TRUE(s.find("(ZMOM)") != std::string::npos || s.find("SFLOW)") != std::string::npos) << s;
            }
        }
        EXPECT_GT(grid, 0);
        EXPECT_EQ(FirstNamed(stream.model(), "KZ_Eqn177"), nullptr);
    }
    {
        // A catalyst named by the component list's option that is no component.
        Fresh<KZ_ORVALEN> stream;
        auto options = kCatalyst;
        options.push_back({"SITES", {"1"}});
        const driver::DriveReport report = stream.Drive(
            OptionsOf({"catalyst", {{"CATALYST_IN_STREAM", "Yes"}, {"::ORVALENATTS", "YES"}}, false, options}, {"A"}));
        ASSERT_TRUE(driver::CheckReport(report).empty());
        const std::vector<std::string> skipped = SkippedOf(stream.model());
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].rfind("KZ_Eqn194: ", 0), 0u);
        EXPECT_NE(skipped[0].find("IN_F.Z(CAT)"), std::string::npos);
        EXPECT_NE(skipped[0].find("MWC(CAT)"), std::string::npos);
    }
    {
        // An assay name the feed index lacks: its term drops from the sums.
        Fresh<KZ_ORVALEN> stream;
        const driver::DriveReport report = stream.Drive(OptionsOf(
            {"assays", {{"ASSAYBLEND", "true"}, {"ASSAYNAMES", "OIL1"}, {"FEEDCOMPS", "A"}, {"COMPBASIS", "Mole-Frac"}}},
            {"A"}));
        ASSERT_TRUE(driver::CheckReport(report).empty());
        EXPECT_TRUE(SkippedOf(stream.model()).empty());
        const KZ_EquationType* mixing = FirstNamed(stream.model(), "KZ_Eqn126");
        EXPECT_EQ(propstest::Stream(*mixing), "20 Z(A) 19 19 44 ZR(A) 0 44 0 44 0");
        // It is on record at the instance that lost it.
        EXPECT_EQ(DroppedOf(stream.model()),
                  std::vector<std::string>{"KZ_Eqn126 #" + std::to_string(mixing->index) + ": 1: ZR(OIL1)"});
    }
}

}  // namespace
