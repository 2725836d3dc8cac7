// The Orvalen stream: its declaration, the assignment rounds settling and
// both walks agreeing over a table of option configurations, the grid and
// its faults mended, values the row files cannot state (valid lists,
// RECORD), and its script answered through modelhost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "host/driver/check.h"
#include "host/driver/cli.h"
#include "host/driver/drive.h"
#include "host/driver/settings.h"
#include "host/ruvuvu/record.h"
#include "stream/orvalen.h"
#include "tests/props/props_driver.h"

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome Modelhost(std::vector<std::string> args) {
    args.insert(args.begin() + 2, {"--library", ORVALEN_LIBRARY_PATH});
    std::ostringstream out, err;
    const int status = driver::RunCli(args, out, err);
    return {status, out.str(), err.str()};
}

// One configuration of the stream's options, as modelhost arguments.
struct Configuration {
    const char* name;
    std::vector<std::string> args;
};

std::vector<std::string> With(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

const std::vector<std::string> kPolymer = {"--list-option", "Polymer=POL", "--list-option", "Segments=S1,S2",
                                           "--set", "POLYMER_IN_STREAM=Yes"};
const std::vector<std::string> kSites = {"--list-option", "SITES=2", "--list-option",
                                         "POLY-ATT=ZMOM,SFLOW,SZMOM,SSFLOW,LSSFLOW,LSEFLOW,SATFLOW",
                                         "--list-option", "CATA-ATT=CPSFLOW,CVSFLOW,P0FLOW"};

std::vector<Configuration> Configurations() {
    std::vector<Configuration> c;
    for (const char* phases : {"Vapor-Only", "Liquid-Only", "Liquid-FreeWater", "Vapor-Liquid", "Vapor-Liquid-FreeWater",
                               "Vapor-Liquid-Liquid", "Solid-Only"}) {
        c.push_back({phases, {"--set", std::string("VALIDPHASES=") + phases}});
        c.push_back({phases, {"--set", std::string("VALIDPHASES=") + phases, "--connect", "IN_F"}});
    }
    for (const char* flow : {"Mole", "Mass", "Volume", "StdVol"})
        for (const char* comp : {"Mass-Conc", "Mass-Flow", "Mass-Frac", "Mole-Conc", "Mole-Flow", "Mole-Frac",
                                 "StdVol-Flow", "StdVol-Frac"})
            c.push_back({"bases", {"--set", std::string("FLOWBASIS=") + flow, "--set", std::string("COMPBASIS=") + comp}});
    for (const char* spec : {" ", "PV", "PVm", "TP", "TV", "TVm"}) c.push_back({"feedspec", {"--set", std::string("FEEDSPEC=") + spec}});
    for (const char* pass : {"Normal", "Cut", "Tear_ForwardP", "Tear_ReverseP"}) {
        c.push_back({pass, {"--set", std::string("PASSTHROUGH=") + pass, "--connect", "IN_F", "--set", "PDRIVEN=true"}});
        c.push_back({pass, {"--set", std::string("PASSTHROUGH=") + pass, "--connect", "IN_F", "--connect", "OUT_P"}});
    }
    c.push_back({"sensor", {"--set", "SENSORACTIVE=Yes"}});
    c.push_back({"sensor connected", {"--set", "SENSORACTIVE=Yes", "--connect", "IN_F"}});
    c.push_back({"assays and blends", {"--set", "ASSAYBLEND=true", "--set", "FEEDCOMPS=A,B", "--set", "ASSAYNAMES=X,Y",
                                       "--set", "BLENDNAMES=Z", "--set", "COMPBASIS=StdVol-Frac"}});
    c.push_back({"polymer", kPolymer});
    c.push_back({"polymer connected", With(kPolymer, {"--connect", "IN_F"})});
    c.push_back({"polymer with sites", With(kPolymer, With(kSites, {"--set", "SENSORACTIVE=Yes"}))});
    c.push_back({"catalyst only", With(kSites, {"--set", "CATALYST_IN_STREAM=Yes", "--set", "::ORVALENATTS=Yes"})});
    for (const char* grid : {"MWD", "CLD"})
        c.push_back({"distribution", With(kPolymer, {"--set", "::DISTRIBUTION=On", "--set", std::string("::DISTTYPE=") + grid})});
    c.push_back({"small grid", With(kPolymer, {"--set", "::DISTRIBUTION=On", "--set", "::UPPER=5", "--set", "::NPTSMWD=9"})});
    c.push_back({"no grid bound", With(kPolymer, {"--set", "::DISTRIBUTION=On", "--set", "::UPPER=0"})});
    c.push_back({"derived attributes", With(kPolymer, {"--set", "::ORVALENATTS=Yes"})});
    return c;
}

TEST(OrvalenSweep, RoundsSettleAndWalksAgreeOverTheOptions) {
    int runs = 0;
    for (const Configuration& config : Configurations())
        for (const char* components : {"A,B,C", "A"}) {
            const Outcome r = Modelhost(With({"check", "ORVALEN", "--components", components}, config.args));
            ++runs;
            EXPECT_EQ(r.status, 0) << config.name << " " << components << "\n" << r.out << r.err;
            EXPECT_NE(r.out.find(" 0 difference(s)"), std::string::npos) << config.name << "\n" << r.out;
        }
    EXPECT_GT(runs, 100);
}

TEST(OrvalenSweep, AnEmptyComponentListSettles) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                  {"--set", "ASSAYBLEND=true", "--set", "FEEDCOMPS=A"},
                                                  kPolymer}) {
        const Outcome r = Modelhost(With({"check", "ORVALEN", "--components", ""}, args));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

TEST(OrvalenScript, ModelhostPrintsWhatTheHostGets) {
    const Outcome r = Modelhost({"script", "ORVALEN", "Reconcile"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("RECONCILE\n\nFunction RECONCILE\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("End Function \n"), std::string::npos);
    const Outcome type = Modelhost({"script", "ORVALEN", "molweight"});
    EXPECT_EQ(type.status, 0);
    EXPECT_EQ(type.out.rfind("molweight: variable type", 0), 0u) << type.out;
    const Outcome none = Modelhost({"script", "ORVALEN", "Nothing"});
    EXPECT_EQ(none.status, 1);
    // Another model type answers no script.
    EXPECT_EQ(Modelhost({"script", "BLEND", "Reconcile"}).status, 1);
}

// The stream driven in-process.
class Stream : public propstest::PropsTest {
protected:
    void SetUp() override {
        PropsTest::SetUp();
        m_stream = new KZ_ORVALEN(true, nullptr);
        m_stream->AddRef();
    }
    void TearDown() override {
        m_stream->Release();
        PropsTest::TearDown();
    }
    driver::DriveReport Drive(const std::vector<std::string>& components,
                              const std::vector<std::pair<std::string, std::string>>& settings = {}) {
        driver::DriveOptions options;
        options.setComponents = true;
        options.components = components;
        options.listOptions = {{"Segments", {"S1"}}};
        for (const auto& [path, value] : settings) options.settings.push_back({path, value});
        return driver::Drive(*m_stream, options);
    }
    std::vector<int> Grid() {
        std::vector<int> values;
        for (const std::string& m : m_stream->RSET.fv().Members()) values.push_back(std::stoi(m));
        return values;
    }
    KZ_ORVALEN* m_stream = nullptr;
};

TEST_F(Stream, DeclaresEveryMemberWithItselfAsOwner) {
    EXPECT_EQ(m_stream->Members().size(), 422u);
    for (const KZ_Containable* m : m_stream->Members()) EXPECT_EQ(m->Parent(), m_stream) << m->Name();
    EXPECT_EQ(m_stream->IN_F.Direction(), 4);
    EXPECT_EQ(m_stream->OUT_P.Direction(), 8);
    EXPECT_EQ(m_stream->IN_F.PortTypeMark(), 1);
    EXPECT_EQ(m_stream->OUT_P.PortTypeMark(), 1);
    EXPECT_EQ(m_stream->T.Direction(), 0);
    // Two members named EPS and two named MWW: one global, one its own each.
    int eps = 0, mww = 0;
    for (const KZ_Containable* m : m_stream->Members()) {
        eps += m->Name() == "EPS";
        mww += m->Name() == "MWW";
    }
    EXPECT_EQ(eps, 2);
    EXPECT_EQ(mww, 2);
    EXPECT_NE(static_cast<const void*>(&m_stream->EPS), static_cast<const void*>(m_stream->GLOBAL_EPS.ptr()));
    EXPECT_TRUE(m_stream->ContainerDerivesFrom("model orvalen\tv12"));
    EXPECT_FALSE(m_stream->ContainerDerivesFrom("Model ORVALEN"));
    EXPECT_TRUE(m_stream->ContainerDerivesFrom("Model GENERICSTREAM\tV12"));
}

TEST_F(Stream, AContainedStreamDeclaresWithItsContainer) {
    KZ_GENERICMODEL holder(false, nullptr);
    KZ_ORVALEN* inner = new KZ_ORVALEN(true, &holder);
    inner->AddRef();
    EXPECT_TRUE(inner->Members().empty());
    EXPECT_EQ(holder.Members().size(), 422u);
    inner->Release();
}

TEST_F(Stream, ValidSolventsAreTheComponentsAndMainVariablesAreRecorded) {
    Drive({"A", "B"});
    EXPECT_EQ(m_stream->SOLVENT.attr(KZ_Attr::VALID).Members(), (std::vector<std::string>{"A", "B"}));
    for (KZ_VarParam* v : std::initializer_list<KZ_VarParam*>{&m_stream->F, &m_stream->FM, &m_stream->T, &m_stream->P})
        EXPECT_TRUE(v->attr(KZ_Attr::RECORD).Logical()) << v->Name();
    EXPECT_FALSE(m_stream->FV.attr(KZ_Attr::RECORD).HasValue());
}

TEST_F(Stream, DefaultGridHasEightyNineValues) {
    Drive({"A"}, {{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}});
    const std::vector<int> grid = Grid();
    ASSERT_EQ(grid.size(), 89u);
    EXPECT_EQ(grid.front(), 1);
    EXPECT_EQ(grid.back(), 100000);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), 9), 0);
    EXPECT_EQ(m_stream->IN_F.W.Size(), 89u);
}

TEST_F(Stream, GridPointsBelowTen) {
    Drive({"A"}, {{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::UPPER", "5"}});
    EXPECT_EQ(m_stream->RARRAY(43)->fv().Integer(), 1);
    EXPECT_EQ(m_stream->RARRAY(44)->fv().Integer(), 2);
    EXPECT_EQ(m_stream->RARRAY(86)->fv().Integer(), 3);
    EXPECT_EQ(m_stream->RARRAY(87)->fv().Integer(), 4);
    const std::vector<int> grid = Grid();
    EXPECT_LE(grid.size(), 5u);
    EXPECT_EQ(grid.front(), 1);
}

// A bound below 1 has no logarithmic grid from 1: no point, no value 0 to
// divide by or take the logarithm of later.
TEST_F(Stream, NoGridBelowOne) {
    for (const char* upper : {"0", "-5"}) {
        Drive({"A"}, {{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::UPPER", upper}});
        EXPECT_TRUE(Grid().empty()) << upper;
        EXPECT_EQ(m_stream->RARRAY.Size(), 0u);
    }
}

// Each run builds its grid afresh: nothing of an earlier run or of another
// stream is left in RSET.
TEST_F(Stream, AGridKeepsNothingOfAnEarlierRun) {
    Drive({"A"}, {{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}});
    ASSERT_EQ(Grid().size(), 89u);
    KZ_ORVALEN* other = new KZ_ORVALEN(true, nullptr);
    other->AddRef();
    driver::DriveOptions options;
    options.settings = {{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::UPPER", "1000"}, {"::NPTSMWD", "3"}};
    driver::Drive(*other, options);
    EXPECT_EQ(other->RSET.fv().Members(), (std::vector<std::string>{"10", "100", "1000"}));
    other->Release();
    Drive({"A"}, {{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::UPPER", "100"}, {"::NPTSMWD", "100"}});
    for (int v : Grid()) EXPECT_LE(v, 100);
}

// With no component there is no even split: the first guesses over a
// FEEDINDEX the user filled are not divided by zero.
TEST_F(Stream, NoEvenSplitOverAnEmptyComponentList) {
    Drive({}, {{"ASSAYBLEND", "true"}, {"FEEDCOMPS", "X"}});
    EXPECT_EQ(m_stream->FEEDINDEX.fv().Members(), (std::vector<std::string>{"X"}));
    ASSERT_NE(m_stream->ZR("X"), nullptr);
    EXPECT_TRUE(std::isfinite(m_stream->ZR("X")->fv().Real()));
    for (const host::AssignmentRecord& a : host::assignmentLog())
        if (a.value.kind() == TWValue::Kind::Real) {
            EXPECT_TRUE(std::isfinite(a.value.Real())) << a.target;
        }
}

TEST(ValueToInteger, ReadsTheFirstMemberATextOrAnInteger) {
    KZ_SetValue texts;
    texts.Add("3");
    texts.Add("7");
    KZ_SetValue letters;
    letters.Add("4abc");
    const struct {
        TWValue value;
        int expected;
    } cases[] = {{texts, 3},          {KZ_IntSetValue(4, 4), 4}, {letters, 4},         {TWValue("12xy"), 12},
                 {TWValue(" -2"), -2}, {TWValue(5), 5},           {KZ_SetValue(8), 0},  {TWValue(2.5), 0},
                 {TWValue("abc"), 0}};
    for (const auto& c : cases) EXPECT_EQ(stream::ValueToInteger(c.value), c.expected) << c.value.Text();
}

}  // namespace
