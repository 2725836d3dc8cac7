// The stream's polymer equations: both walks agree over a table of polymer
// configurations, the counts of the site and no-site roads follow the
// attribute selections, the moments reach the phase sub-model and the
// sensor, a missing attribute leaves its instances out on record, and a
// polymer feed solves to averages computed by hand from its fixed moments.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/modelhost/check.h"
#include "host/routines/closed_forms.h"
#include "host/solver/solve.h"
#include "stream/orvalen.h"
#include "tests/stream/fresh_model.h"

namespace {

// Every attribute name of the stream's global attribute families.
const std::vector<std::string> kAllPolymerAttributes = {
    "FRAGFLOW", "HTHFLOW", "LCB",     "LSMOM",   "SCB",      "SMOM",    "TMOM",   "ZMOM",   "CIS-FLOW",
    "LEFLOW",   "LSFLOW",  "SFLOW",   "TDBFLOW", "TRANSFLO", "XFLOW",   "ASSMOM", "ASTMOM", "DSSMOM",
    "DSTMOM",   "LSSMOM",  "LSTMOM",  "SATFLOW", "SLCB",     "SSCB",    "SSMOM",  "STMOM",  "SZMOM",
    "ASEFLOW",  "ASSFLOW", "DSEFLOW", "DSSFLOW", "LSEFLOW",  "LSSFLOW", "SSFLOW"};
const std::vector<std::string> kAllCatalystAttributes = {"CDSFLOW", "CPSFLOW", "CIONFLOW", "CISFLOW",
                                                         "CVSFLOW", "P0FLOW",  "PT0FLOW"};

// One polymer configuration of the stream.
struct Config {
    std::vector<std::string> segments = {"S1", "S2"};
    int sites = 0;
    std::vector<std::string> polyAtt = {"ZMOM", "SFLOW"};
    std::vector<std::string> cataAtt;
    bool catalyst = false;  // a catalyst component named CAT
    bool connected = false;
    bool sensor = false;
    bool derived = false;
    std::vector<std::pair<std::string, std::string>> settings;  // more user settings
    std::vector<std::pair<std::string, std::string>> fixes;
};

class PolymerStream : public testing::Test {
protected:
    driver::DriveReport Drive(const Config& c) {
        driver::DriveOptions o;
        o.setComponents = true;
        o.components = {"A", "POL"};
        if (c.catalyst) o.components.push_back("CAT");
        o.listOptions = {{"Polymer", {"POL"}}, {"Segments", c.segments}, {"POLY-ATT", c.polyAtt}};
        if (c.catalyst) o.listOptions.push_back({"Catalyst", {"CAT"}});
        if (c.sites > 0) o.listOptions.push_back({"SITES", {std::to_string(c.sites)}});
        if (!c.cataAtt.empty()) o.listOptions.push_back({"CATA-ATT", c.cataAtt});
        // The configuration's own settings stand over these.
        const std::pair<std::string, std::string> base[] = {{"POLYMER_IN_STREAM", "Yes"},
                                                            {"SENSORACTIVE", c.sensor ? "Yes" : "No"},
                                                            {"CATALYST_IN_STREAM", c.catalyst ? "Yes" : "No"},
                                                            {"::ORVALENATTS", c.derived ? "Yes" : "No"}};
        for (const auto& [path, value] : base) {
            bool given = false;
            for (const auto& s : c.settings) given = given || s.first == path;
            if (!given) o.settings.push_back({path, value});
        }
        for (const auto& [path, value] : c.settings) o.settings.push_back({path, value});
        for (const auto& [path, value] : c.fixes) o.settings.push_back({path, value, true});
        if (c.connected) o.connect = {"IN_F"};
        return driver::Drive(*m_stream, o);
    }

    // How many equations of each name the stream registered.
    std::map<std::string, int> Names() const {
        std::map<std::string, int> n;
        for (const KZ_EquationType* eq : m_stream->RegisteredEquations()) ++n[eq->name];
        return n;
    }
    // The equations named KZ_Eqn<first> to KZ_Eqn<last>.
    int CountBetween(int first, int last) const {
        int count = 0;
        for (const auto& [name, n] : Names()) {
            const int number = std::stoi(name.substr(6));
            if (number >= first && number <= last) count += n;
        }
        return count;
    }
    // The stream's equation names in order, those in [first, last] only.
    std::vector<int> Order(int first, int last) const {
        std::vector<int> order;
        for (const KZ_EquationType* eq : m_stream->RegisteredEquations()) {
            const int number = std::stoi(eq->name.substr(6));
            if (number >= first && number <= last) order.push_back(number);
        }
        return order;
    }
    std::vector<KZ_SkippedInstance> Skips() const { return *m_stream->SkippedInstances(); }
    // A new stream in a new flowsheet.
    void Restart() {
        m_fresh.reset();
        m_fresh = std::make_unique<streamtest::Fresh<KZ_ORVALEN>>();
        m_stream = &m_fresh->model();
    }

    std::unique_ptr<streamtest::Fresh<KZ_ORVALEN>> m_fresh = std::make_unique<streamtest::Fresh<KZ_ORVALEN>>();
    KZ_ORVALEN* m_stream = &m_fresh->model();
};

std::string Describe(const Config& c) {
    std::string text = "sites " + std::to_string(c.sites) + ", POLY-ATT";
    for (const std::string& a : c.polyAtt) text += " " + a;
    text += c.connected ? ", connected" : ", feed";
    text += c.sensor ? ", sensor" : "";
    text += c.derived ? ", derived" : "";
    text += c.catalyst ? ", catalyst" : "";
    for (const auto& [path, value] : c.settings) text += ", " + path + "=" + value;
    return text;
}

// The configurations of the sweep: attribute selections small and full,
// with and without sites, each with the inlet connected or not, the sensor
// on or off and derived attributes on or off; then single changes.
std::vector<Config> Sweep() {
    std::vector<Config> configs;
    const std::vector<std::string> smallSites = {"SZMOM", "SSFLOW"};
    for (int sites : {0, 2})
        for (bool full : {false, true})
            for (bool connected : {false, true})
                for (bool sensor : {false, true})
                    for (bool derived : {false, true}) {
                        Config c;
                        c.sites = sites;
                        c.catalyst = sites > 0;
                        c.polyAtt = full ? kAllPolymerAttributes : sites ? smallSites : c.polyAtt;
                        if (full) c.cataAtt = kAllCatalystAttributes;
                        c.connected = connected;
                        c.sensor = sensor;
                        c.derived = derived;
                        configs.push_back(c);
                    }
    auto with = [&](Config c, std::vector<std::pair<std::string, std::string>> settings) {
        c.settings = std::move(settings);
        return c;
    };
    Config full;
    full.polyAtt = kAllPolymerAttributes;
    full.cataAtt = kAllCatalystAttributes;
    full.derived = true;
    Config fullSites = full;
    fullSites.sites = 3;
    fullSites.catalyst = true;
    for (const char* phases : {"Vapor-Only", "Liquid-Only", "Liquid-FreeWater", "Vapor-Liquid",
                               "Vapor-Liquid-FreeWater", "Vapor-Liquid-Liquid", "Solid-Only", "vapor-liquid"}) {
        configs.push_back(with(full, {{"VALIDPHASES", phases}}));
        configs.push_back(with(fullSites, {{"VALIDPHASES", phases}, {"SENSORACTIVE", "Yes"}}));
    }
    for (Config c : {full, fullSites}) {
        c.settings = {{"::DISTRIBUTION", "On"}, {"::UPPER", "5"}, {"::NPTSMWD", "4"}};
        configs.push_back(c);
        c.connected = true;
        configs.push_back(c);
        c.segments = {"S1"};
        configs.push_back(c);
        c.segments = {};
        configs.push_back(c);
    }
    // A connected inlet whose upstream stream supplies no attributes.
    Config unmatched = full;
    unmatched.connected = true;
    configs.push_back(with(unmatched, {{"IN_F.POLSCALAR(ZMOM).ISMATCHED", "false"}, {"::DISTRIBUTION", "On"}}));
    Config unmatchedSites = fullSites;
    unmatchedSites.connected = true;
    configs.push_back(with(unmatchedSites, {{"IN_F.POLSITE(1,SZMOM).ISMATCHED", "false"}, {"::DISTRIBUTION", "On"}}));
    // Option texts in other letter cases, and texts outside their lists.
    configs.push_back(with(full, {{"POLYMER_IN_STREAM", "yes"}, {"::ORVALENATTS", "yes"}}));
    configs.push_back(with(full, {{"POLYMER_IN_STREAM", "Other"}}));
    configs.push_back(with(full, {{"POLYMER_IN_STREAM", "no"}}));
    // Sites beside a catalyst component, the catalyst option off.
    configs.push_back(with(fullSites, {{"CATALYST_IN_STREAM", "No"}}));
    return configs;
}

TEST_F(PolymerStream, WalksAgreeOverPolymerConfigurations) {
    int runs = 0;
    for (const Config& c : Sweep()) {
        Restart();
        const driver::DriveReport report = Drive(c);
        ASSERT_TRUE(report.ok() && report.settled) << Describe(c);
        const std::vector<std::string> differences = driver::CheckReport(report);
        EXPECT_TRUE(differences.empty()) << Describe(c) << "\n" << (differences.empty() ? "" : differences[0]);
        // Every attribute the roads read is selected: nothing is left out.
        for (const KZ_SkippedInstance& s : Skips())
            ADD_FAILURE() << Describe(c) << ": " << s.equation << " left out for " << s.missing;
        for (const KZ_DroppedOperands& d : *m_stream->DroppedOperands())
            ADD_FAILURE() << Describe(c) << ": " << d.equation << " dropped operands for " << d.missing;
        ++runs;
    }
    EXPECT_EQ(runs, 32 + 16 + 8 + 2 + 3 + 1);
}

Config Full(int sites, bool connected) {
    Config c;
    c.sites = sites;
    c.catalyst = sites > 0;
    c.polyAtt = kAllPolymerAttributes;
    c.cataAtt = kAllCatalystAttributes;
    c.connected = connected;
    c.derived = true;
    return c;
}

// Counts of whole blocks, by the rules of their guards and loops: n = 2
// segments, m sites, q = 1 catalyst component.
TEST_F(PolymerStream, BlockCountsFollowSegmentsSitesAndSelections) {
    Config small = Full(0, true);
    small.polyAtt = {"ZMOM", "SFLOW"};
    Config noSecondMoment = Full(0, false);
    noSecondMoment.polyAtt = {"ZMOM", "SFLOW", "LSFLOW"};
    const struct {
        const char* what;
        Config config;
        int first, last, count;
    } rows[] = {
        // Derived without sites: 17 records, three of them per segment.
        {"derived, no sites", Full(0, false), 320, 339, 17 + 3 * 2},
        {"derived, no sites, connected", Full(0, true), 320, 339, 17 + 3 * 2},
        // From the inlet without sites, every name selected: 264, 273, 274,
        // 278 to 282 per segment, eleven records once.
        {"inlet averages", Full(0, true), 264, 282, 11 + 8 * 2},
        // No optional name: 264 per segment, 265, 266.
        {"inlet averages, small", small, 264, 282, 2 + 2},
        // Derived by site: 14 + q + 2n + 9m + nm.
        {"derived by site", Full(2, false), 340, 366, 14 + 1 + 2 * 2 + 9 * 2 + 2 * 2},
        {"derived by site, three sites", Full(3, true), 340, 366, 14 + 1 + 2 * 2 + 9 * 3 + 2 * 3},
        // Derived site attributes: 7 + 25m + 6nm.
        {"site families", Full(2, false), 367, 404, 7 + 25 * 2 + 6 * 2 * 2},
        {"site families, three sites", Full(3, true), 367, 404, 7 + 25 * 3 + 6 * 2 * 3},
        // Live, aggregate, dissociated quantities of each site's pass: 21.
        {"site passes", Full(2, true), 292, 306, 2 * 21},
        {"site passes, unconnected", Full(2, false), 283, 318, 0},
        // Live sums: four per segment, then four; the catalyst's four, two per site.
        {"live sums and catalyst", Full(2, true), 307, 318, 4 * 2 + 4 + 2 + 2 * 2},
        // Feed without sites, all selected: 217, 219, 228 to 233 per segment,
        // eleven rows once, 222 left out for 220 and 221.
        {"feed without sites", Full(0, false), 215, 234, 11 + 8 * 2},
        {"feed without SMOM", noSecondMoment, 220, 222, 1},
        // Feed with sites: 236, 240, 256, 257 once, 237 per segment, fifteen
        // rows per site, seven per segment and site.
        {"feed with sites", Full(2, false), 235, 262, 4 + 2 + 15 * 2 + 7 * 2 * 2},
    };
    for (const auto& r : rows) {
        Restart();
        ASSERT_TRUE(driver::CheckReport(Drive(r.config)).empty()) << r.what;
        EXPECT_EQ(CountBetween(r.first, r.last), r.count) << r.what;
        EXPECT_TRUE(Skips().empty()) << r.what << ": " << Skips()[0].equation;
        EXPECT_TRUE(m_stream->DroppedOperands()->empty()) << r.what;
    }
}

// Each site's pass ends before the next begins; a feed's segment rows of a
// site come before that site's average segment weight; the live sums run
// segment by segment.
TEST_F(PolymerStream, SiteLoopsRunInTheirOrder) {
    ASSERT_TRUE(driver::CheckReport(Drive(Full(2, true))).empty());
    const std::vector<int> passes = Order(283, 306);
    ASSERT_EQ(passes.size(), 2u * (8 + 2 + 21));
    EXPECT_EQ(passes.front(), 283);
    EXPECT_EQ(passes[passes.size() / 2 - 1], 306);
    EXPECT_EQ(passes[passes.size() / 2], 283);
    EXPECT_EQ(Order(307, 314), (std::vector<int>{307, 308, 309, 310, 307, 308, 309, 310, 311, 312, 313, 314}));
    Restart();
    ASSERT_TRUE(driver::CheckReport(Drive(Full(2, false))).empty());
    EXPECT_EQ(Order(238, 239), (std::vector<int>{238, 238, 239, 238, 238, 239}));
    EXPECT_EQ(Order(247, 249), (std::vector<int>{247, 247, 248, 248, 247, 247, 248, 248, 249, 249}));
    EXPECT_EQ(Order(380, 382), (std::vector<int>{380, 381, 382, 380, 381, 382}));
}

// A tie of the moments: element's member minus the stream's.
void ExpectTie(const KZ_EquationType& eq, const KZ_VarParam* theirs, const KZ_VarParam* ours) {
    ASSERT_EQ(eq.tokens.size(), 3u) << eq.name;
    EXPECT_EQ(eq.tokens[0].op, EOp_Minus);
    EXPECT_EQ(eq.tokens[1].var, theirs) << eq.name;
    EXPECT_EQ(eq.tokens[2].var, ours) << eq.name;
}

// A feed hands its moments to the phase sub-model its VALIDPHASES chose,
// over the segments both hold, and to an active sensor.
TEST_F(PolymerStream, MomentsReachTheSubModelAndTheSensor) {
    Config c = Full(0, false);
    c.sensor = true;
    c.settings = {{"VALIDPHASES", "Vapor-Liquid"}};
    ASSERT_TRUE(driver::CheckReport(Drive(c)).empty());
    KZ_PROPS_FLASH2* flash = m_stream->PFLASH2(1);
    KZ_STRMSENSOR* sensor = m_stream->SSENSOR(1);
    ASSERT_TRUE(flash && sensor);
    std::vector<std::string> names;
    for (const KZ_EquationType* eq : m_stream->RegisteredEquations()) {
        if (eq->group - m_stream->m_groupBase != 209) continue;
        names.push_back(eq->name);
        const int n = std::stoi(eq->name.substr(6));
        const bool toSensor = n >= 423;
        const int k = n - (toSensor ? 423 : 414);
        KZ_ZMOM_MASS& zmomc = toSensor ? sensor->ZMOMC : flash->ZMOMC;
        KZ_SMOM_MASS& smomc = toSensor ? sensor->SMOMC : flash->SMOMC;
        KZ_ARRAY_S<KZ_SEG_MASS>& sflowc = toSensor ? sensor->SFLOWC : flash->SFLOWC;
        if (k == 0) ExpectTie(*eq, &zmomc, &m_stream->ZMOMC);
        if (k == 2) ExpectTie(*eq, &smomc, &m_stream->SMOMC);
        if (k == 1) {
            const char* g = names.size() % 2 ? "S2" : "S1";
            ExpectTie(*eq, sflowc(g), m_stream->SFLOWC(g));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"KZ_Eqn414", "KZ_Eqn415", "KZ_Eqn415", "KZ_Eqn416", "KZ_Eqn423",
                                               "KZ_Eqn424", "KZ_Eqn424", "KZ_Eqn425"}));

    // A connected inlet: no sub-model; the sensor's moments come from the
    // inlet, with or without sites.
    const struct {
        int sites;
        std::vector<std::string> polyAtt;
        std::vector<int> names;
    } connected[] = {{0, {"ZMOM", "SFLOW", "SMOM"}, {423, 424, 424, 425, 426, 427, 427, 428}},
                     {0, {"ZMOM", "SFLOW"}, {423, 424, 424, 425, 426, 427, 427, 429}},
                     {2, {"SZMOM", "SSFLOW", "SSMOM"}, {423, 424, 424, 425, 430, 431, 431, 432}},
                     {2, {"SZMOM", "SSFLOW"}, {423, 424, 424, 425, 430, 431, 431, 433}}};
    for (const auto& r : connected) {
        Restart();
        Config cc;
        cc.sites = r.sites;
        cc.polyAtt = r.polyAtt;
        cc.connected = true;
        cc.sensor = true;
        ASSERT_TRUE(driver::CheckReport(Drive(cc)).empty());
        EXPECT_EQ(Order(405, 433), r.names) << r.sites;
    }
    // Without the sensor a connected inlet hands nothing on.
    Restart();
    Config quiet;
    quiet.connected = true;
    ASSERT_TRUE(driver::CheckReport(Drive(quiet)).empty());
    EXPECT_TRUE(Order(405, 433).empty());
}

// A connected inlet that the upstream stream does not supply: its own
// attributes are zero, those of a stream without sites or those by site.
TEST_F(PolymerStream, UnmatchedInletAttributesAreZero) {
    Config c = Full(0, true);
    c.settings = {{"IN_F.POLSCALAR(ZMOM).ISMATCHED", "false"}};
    ASSERT_TRUE(driver::CheckReport(Drive(c)).empty());
    EXPECT_EQ(CountBetween(206, 206), 8);      // the eight scalar attributes
    EXPECT_EQ(CountBetween(207, 207), 2 * 7);  // two segments, seven segment attributes
    EXPECT_EQ(CountBetween(208, 213), 0);      // no distribution
    for (const KZ_EquationType* eq : m_stream->RegisteredEquations())
        if (eq->name == "KZ_Eqn206") {
            ASSERT_EQ(eq->tokens.size(), 2u);
            EXPECT_EQ(eq->tokens[0].op, EOp_Negate);
        }
    Restart();
    c = Full(2, true);
    c.settings = {{"IN_F.POLSITE(1,SZMOM).ISMATCHED", "false"}};
    ASSERT_TRUE(driver::CheckReport(Drive(c)).empty());
    EXPECT_EQ(CountBetween(206, 208), 0);
    EXPECT_EQ(CountBetween(209, 209), 2 * 12);
    EXPECT_EQ(CountBetween(210, 210), 2 * 2 * 7);
    EXPECT_EQ(CountBetween(211, 211), 2);
    EXPECT_EQ(CountBetween(212, 212), 2 * 5);
    // Matched, as a connected port's variables are by default: nothing zeroed.
    Restart();
    ASSERT_TRUE(driver::CheckReport(Drive(Full(2, true))).empty());
    EXPECT_EQ(CountBetween(206, 213), 0);
}

// A road with derived attributes and the sensor on, over a selection.
Config Selected(int sites, std::vector<std::string> polyAtt, bool connected) {
    Config c;
    c.sites = sites;
    c.polyAtt = std::move(polyAtt);
    c.connected = connected;
    c.derived = sites == 0;
    c.sensor = sites == 0;
    return c;
}

// An attribute a formula reads but the selection left out: the instance is
// left out of both walks and recorded with the element that is missing; a
// missing term of a sum only drops out of the sum.
TEST_F(PolymerStream, MissingAttributesLeaveTheirInstancesOutOnRecord) {
    const struct {
        const char* what;
        Config config;
        std::vector<std::pair<std::string, std::string>> skips;  // equation, a missing element it names
    } rows[] = {
        {"feed without ZMOM",
         Selected(0, {"SFLOW", "TMOM"}, false),
         {{"KZ_Eqn216", "IN_F.POLSCALAR(ZMOM)"},
          {"KZ_Eqn218", "POLSCALES(ZMOM)"},
          {"KZ_Eqn223", "IN_F.POLSCALAR(SMOM)"},
          {"KZ_Eqn320", "IN_F.POLSCALAR(ZMOM)"}}},
        {"connected without ZMOM",
         Selected(0, {"SFLOW", "SMOM"}, true),
         {{"KZ_Eqn206", "IN_F.POLSCALAR(ZMOM)"},
          {"KZ_Eqn207", "IN_F.POLSCALAR(ZMOM)"},
          {"KZ_Eqn266", "POLSCALES(ZMOM)"},
          {"KZ_Eqn320", "IN_F.POLSCALAR(ZMOM)"},
          {"KZ_Eqn426", "IN_F.POLSCALAR(ZMOM)"}}},
        {"connected sites without SZMOM",
         Selected(2, {"SSFLOW"}, true),
         {{"KZ_Eqn209", "IN_F.POLSITE(1,SZMOM)"},
          {"KZ_Eqn210", "IN_F.POLSITE(1,SZMOM)"},
          {"KZ_Eqn211", "IN_F.POLSITE(1,SZMOM)"},
          {"KZ_Eqn212", "IN_F.POLSITE(1,SZMOM)"}}},
    };
    for (const auto& r : rows) {
        Restart();
        ASSERT_TRUE(driver::CheckReport(Drive(r.config)).empty()) << r.what;
        const std::vector<KZ_SkippedInstance> skips = Skips();
        std::vector<std::string> names;
        for (const KZ_SkippedInstance& s : skips) names.push_back(s.equation);
        std::vector<std::string> expected;
        for (const auto& [equation, missing] : r.skips) {
            expected.push_back(equation);
            for (const KZ_SkippedInstance& s : skips)
                if (s.equation == equation) {
                    EXPECT_NE(s.missing.find(missing), std::string::npos) << s.missing;
                }
        }
        EXPECT_EQ(names, expected) << r.what;
    }
    // A feed with sites but without SSFLOW: the segment fractions' sums lose
    // every term and stay; the rows reading SSFLOW outside a sum are left out.
    Restart();
    Config c;
    c.sites = 1;
    c.polyAtt = {"SZMOM"};
    ASSERT_TRUE(driver::CheckReport(Drive(c)).empty());
    EXPECT_EQ(CountBetween(236, 236), 1);
    EXPECT_EQ(CountBetween(237, 238), 0);
    EXPECT_EQ(CountBetween(239, 239), 1);
}

double Solved(const solver::SolveResult& r, const std::string& name) {
    for (const solver::SolvedValue& v : r.values)
        if (v.name == name) return v.value;
    ADD_FAILURE() << name << " is no unknown";
    return NAN;
}

// A polymer feed without sites on the default road, its averages fixed,
// solves to the moments and averages those averages give: the segment
// weights from the property routine, MWSEG their mean by the segment
// fractions, MWN = DPN * MWSEG, MWW = DPW * MWSEG, PDI = DPW / DPN, and the
// flows of chains (ZMOM), segments (FMOM) and the second moment from the
// polymer mass flow, the inlet's polymer flow times its molar weight.
TEST_F(PolymerStream, AFeedSolvesToItsHandComputedAverages) {
    Config c;
    c.polyAtt = {"ZMOM", "SFLOW", "SMOM"};
    c.derived = true;
    const double dpn = 100.0, dpw = 250.0, s1 = 0.25, s2 = 0.75;
    c.fixes = {{"DPN", "100"}, {"DPW", "250"}, {"SFRAC(S1)", "0.25"}, {"SFRAC(S2)", "0.75"}};
    const driver::DriveReport report = Drive(c);
    ASSERT_TRUE(driver::CheckReport(report).empty());
    const solver::SolveResult r = solver::Solve(report);
    ASSERT_TRUE(r.ok()) << r.error;
    const double eps = m_stream->EPS.Real();
    const double mwseg = s1 * routines::closed::SegmentMolWeight(0) + s2 * routines::closed::SegmentMolWeight(1);
    const double rate = Solved(r, "IN_F.Z(POL)") * Solved(r, "IN_F.F") * Solved(r, "MWC(POL)");
    ASSERT_GT(rate, 0.0);
    auto expectClose = [&](const char* name, double expected) {
        EXPECT_NEAR(Solved(r, name), expected, 1e-9 * std::max(1.0, std::fabs(expected))) << name;
    };
    expectClose("MWSEG", mwseg);
    expectClose("RATE_POL", rate);
    expectClose("MWN", dpn * (mwseg + eps));
    expectClose("MWW", dpw * (mwseg + eps));
    expectClose("PDI", dpw / dpn);
    expectClose("ZMOM", (rate + eps) / (dpn * mwseg));
    expectClose("FMOM", (rate + eps) / mwseg);
    expectClose("SFLOW(S2)", (rate + eps) * s2 / mwseg);
    expectClose("SMOM", (rate + eps) * dpw / mwseg);
    // The chosen flash sub-model holds the stream's moments.
    expectClose("PFLASH2(1).ZMOMC", 1000.0 / (dpn * mwseg));
    const double zmomScale = m_stream->POLSCALES("ZMOM")->Real();
    expectClose("IN_F.POLSCALAR(ZMOM)", 1.0 / (zmomScale * dpn * mwseg));
    expectClose("OUT_P.POLSCALAR(ZMOM)", 1.0 / (zmomScale * dpn * mwseg));
    expectClose("ZMOMC", 1000.0 / (dpn * mwseg));
}

// A feed with two sites on the default road, each site's averages and
// fractions fixed: the site and composite moments and averages follow from
// them by hand. Site s holds the share SPFRAC(s) of the polymer mass, its
// chains SPFRAC(s) / (SDPN(s) * SMWSEG(s)) per unit of mass.
TEST_F(PolymerStream, AFeedWithSitesSolvesToItsHandComputedAverages) {
    Config c;
    c.sites = 2;
    c.polyAtt = {"SZMOM", "SSFLOW", "SSMOM"};
    c.derived = true;
    const double sdpn[] = {100.0, 400.0}, sdpw[] = {150.0, 1000.0}, spfrac[] = {0.4, 0.6};
    const double ssfrac[2][2] = {{0.5, 0.5}, {0.2, 0.8}};  // [site][segment]
    for (int j = 0; j < 2; ++j) {
        const std::string site = std::to_string(j + 1);
        c.fixes.push_back({"SDPN(" + site + ")", std::to_string(sdpn[j])});
        c.fixes.push_back({"SDPW(" + site + ")", std::to_string(sdpw[j])});
        c.fixes.push_back({"SPFRAC(" + site + ")", std::to_string(spfrac[j])});
        for (int g = 0; g < 2; ++g)
            c.fixes.push_back({"SSFRAC(S" + std::to_string(g + 1) + "," + site + ")", std::to_string(ssfrac[j][g])});
    }
    const driver::DriveReport report = Drive(c);
    ASSERT_TRUE(driver::CheckReport(report).empty());
    const solver::SolveResult r = solver::Solve(report);
    ASSERT_TRUE(r.ok()) << r.error;
    const double eps = m_stream->EPS.Real();
    const double zmomScale = m_stream->POLSCALES("SZMOM")->Real();
    const double flowScale = m_stream->POLSCALES("SSFLOW")->Real();
    const double mwsegs[] = {routines::closed::SegmentMolWeight(0), routines::closed::SegmentMolWeight(1)};
    const double rate = Solved(r, "RATE_POL");
    ASSERT_GT(rate, 0.0);
    auto expectClose = [&](const std::string& name, double expected) {
        EXPECT_NEAR(Solved(r, name), expected, 1e-8 * std::max(1.0, std::fabs(expected))) << name;
    };
    // The inlet's scaled sums: chains per site, segments per segment and site.
    double chains = 0.0, segments = 0.0, bySegment[2] = {0.0, 0.0}, zmom = 0.0, fmom = 0.0;
    for (int j = 0; j < 2; ++j) {
        const std::string site = std::to_string(j + 1);
        const double smwseg = ssfrac[j][0] * mwsegs[0] + ssfrac[j][1] * mwsegs[1];
        const double siteChains = spfrac[j] / (sdpn[j] * smwseg);
        chains += siteChains / zmomScale;
        double siteSegments = 0.0;
        for (int g = 0; g < 2; ++g) {
            const double held = ssfrac[j][g] * spfrac[j] / smwseg;
            bySegment[g] += held / flowScale;
            siteSegments += held;
        }
        segments += siteSegments / flowScale;
        zmom += (rate + eps) * siteChains;
        fmom += (rate + eps) * siteSegments;
        expectClose("SMWSEG(" + site + ")", smwseg);
        expectClose("SZMOM(" + site + ")", (rate + eps) * siteChains);
        expectClose("SMWN(" + site + ")", sdpn[j] * (smwseg + eps));
        expectClose("SMWW(" + site + ")", sdpw[j] * (smwseg + eps));
        expectClose("SPDI(" + site + ")", sdpw[j] / sdpn[j]);
    }
    expectClose("ZMOM", zmom);
    expectClose("FMOM", fmom);
    const double dpn = (segments * flowScale) / ((eps + chains) * zmomScale);
    expectClose("DPN", dpn);
    const double sfrac[] = {bySegment[0] / (eps + segments), bySegment[1] / (eps + segments)};
    expectClose("SFRAC(S1)", sfrac[0]);
    const double mwseg = sfrac[0] * mwsegs[0] + sfrac[1] * mwsegs[1];
    expectClose("MWSEG", mwseg);
    expectClose("MWN", dpn * (mwseg + eps));
}

}  // namespace
