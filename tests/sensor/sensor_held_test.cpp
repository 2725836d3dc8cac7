// The stream sensor inside a containing model that provides what its links
// name: every equation of every block is emitted (nothing is left out for a
// missing element), the walks agree over the sensor's options, and with the
// stream's state fixed the sensor solves to the stand-in routines' closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/modelhost/check.h"
#include "host/drive/notation.h"
#include "host/drive/walks.h"
#include "host/drive/walks.h"
#include "host/solver/solve.h"
#include "host/routines/closed_forms.h"
#include "tests/sensor/holder.h"
#include "tests/sensor/property_names.h"

namespace {

using sensortest::Held;

const std::string kAllProperties = sensortest::AllProperties();

// EveryBlockEmittedAndTheWalksAgree multiplies by a literal 7 for this list, so adding or removing
// a phase here means changing that factor as well.
const char* const kAllPhases[] = {"Vapor-Only",   "Liquid-Only",            "Liquid-FreeWater",   "Vapor-Liquid",
                                  "Vapor-Liquid-FreeWater", "Vapor-Liquid-Liquid", "Solid-Only"};

// Builds the option set shared by the tests below; each path is rooted at SSENSOR(1), the sensor
// inside the holder. SEGMENTS is fixed to two names whatever the polymer argument says, and
// PolymerAttributesOverCommonSegments relies on there being two.
std::vector<driver::UserSetting> SensorSettings(const std::string& list, const char* valid, const char* phase,
                                                const char* calc, const char* polymer) {
    return {{"SSENSOR(1).PROPERTYLIST", list},      {"SSENSOR(1).VALIDPHASES", valid},
            {"SSENSOR(1).PROPPHASE", phase},        {"SSENSOR(1).CALCPHASEPROPS", calc},
            {"SSENSOR(1).POLYMER_IN_STREAM", polymer}, {"SSENSOR(1).SEGMENTS", "S1,S2"}};
}

// The walks agree, and with the stream present nothing is left out: no
// instance and no sum operand.
TEST(SensorHeld, EveryBlockEmittedAndTheWalksAgree) {
    // Raised only after a combination has passed its fatal checks, so the final comparison also
    // catches a loop that silently ran fewer times.
    int runs = 0;
    // The first element is spelled out as a vector because the element type of the braced list is
    // deduced from it; the bare braces after it then convert to that type. It also covers the road
    // with no components.
    for (const std::vector<std::string>& components :
         {std::vector<std::string>{}, {"WATER"}, {"A"}, {"WATER", "A", "B"}})
        for (const char* valid : kAllPhases)
            for (const char* phase : {"Total", "Vapor", "Liquid", "1st liquid", "2nd liquid"})
                for (const char* calc : {"No", "Yes"})
                    for (const char* polymer : {"No", "Yes"})
                        for (const std::string& list : {kAllProperties, std::string("{}")}) {
                            // A new holder for each combination keeps one road's options out of
                            // the next. It is declared before the report and so is destroyed after
                            // it.
                            Held held;
                            const driver::DriveReport report =
                                held.Drive(components, SensorSettings(list, valid, phase, calc, polymer));
                            // A failed ASSERT returns from the test body, so the first broken road
                            // ends the whole sweep, while the EXPECT on the skipped lines lets the
                            // remaining roads run.
                            ASSERT_TRUE(report.ok() && report.settled);
                            const std::vector<std::string> differences = driver::CheckReport(report);
                            ASSERT_TRUE(differences.empty()) << valid << " / " << phase << " / " << differences.front();
                            ASSERT_NE(held.sensor(), nullptr);
                            const std::vector<std::string> skipped = driver::LeftOutLines(*held.sensor());
                            // The streamed message is evaluated only when the check fails, which
                            // means skipped has an element by then; calling front() on an empty
                            // vector would be undefined.
                            EXPECT_TRUE(skipped.empty()) << valid << " / " << phase << ": " << skipped.front();
                            ++runs;
                        }
    // The factors follow the loops from the outside in: 4 component lists, 7 valid phases, 5
    // property phases, then two values each for calc, polymer and list, 1120 roads in all.
    EXPECT_EQ(runs, 4 * 7 * 5 * 2 * 2 * 2);
}

// Counts the Parts give for a few roads, the sensor's own equations.
TEST(SensorHeld, CountsOfSomeRoads) {
    // The expected count is written as a sum of equation families so that a mismatch can be traced
    // to one of them. For cumulative flows with N components it is 1 + N + 2N + 4: 14 for A, B, C
    // and 5 with no components, where just the parts independent of N remain.
    struct Road {
        const char* list;
        const char* valid;
        const char* phase;
        const char* calc;
        std::vector<std::string> components;
        int equations;
    } roads[] = {
        {"{}", "Vapor-Liquid", "Total", "No", {"A", "B", "C"}, 1 + 3},       // T, then ZPROPS per component
        {"Cumulative flows", "Solid-Only", "Vapor", "No", {"A", "B", "C"}, 1 + 3 + 2 * 3 + 4},
        {"Cumulative flows", "Solid-Only", "Vapor", "No", {}, 1 + 4},
        {"True Composition", "Solid-Only", "Vapor", "No", {"A", "B"}, 1 + 2 + (3 * 2 + 3) + 4 + 4 * 2},
        {"Low Heating Values", "Solid-Only", "Total", "No", {"A"}, 1 + 1 + 2},
        // Vapor-Only with phase properties: T, ZPROPS = Z, the vapour links (5 + N), RHOM.
        {"{}", "Vapor-Only", "Total", "Yes", {"A", "B"}, 1 + 2 + 5 + 2 + 1},
        // Liquid with free water: T, ZPROPS, links 11 + 3N, mixture 5.
        {"{}", "Liquid-FreeWater", "Liquid", "Yes", {"A", "B", "C"}, 1 + 3 + 11 + 9 + 5},
    };
    for (const Road& r : roads) {
        Held held;
        const driver::DriveReport report = held.Drive(r.components, SensorSettings(r.list, r.valid, r.phase, r.calc, "No"));
        ASSERT_TRUE(driver::CheckReport(report).empty());
        // Compares the sensor's own counter, so equations of the holder around it do not enter the
        // number.
        EXPECT_EQ(held.sensor()->m_localEqnCount, r.equations) << r.list << " / " << r.valid;
    }
}

// Each of the sensor's 67 procedure call sites passes an identifier of its
// own, the same on every road that reaches it.
TEST(SensorHeld, EachCallSiteHasItsOwnIdentifier) {
    // Gathers, per procedure name, the identifiers seen over 7 * 3 * 2 = 42 roads. A set absorbs
    // repeats, so a size of 1 means that each road reaching the call passed the same identifier.
    std::map<std::string, std::set<int>> sitesByName;
    for (const char* valid : kAllPhases)
        for (const char* phase : {"Total", "Vapor", "Liquid"})
            for (const char* polymer : {"No", "Yes"}) {
                Held held;
                const driver::DriveReport report =
                    held.Drive({"A", "B"}, SensorSettings(kAllProperties, valid, phase, "Yes", polymer));
                ASSERT_TRUE(driver::CheckReport(report).empty()) << valid << " / " << phase;
                // The report holds records for more than one model, so the sensor's is picked by
                // its path; the iterator must be checked against end() before it is used below.
                const auto sensor = std::find_if(report.models.begin(), report.models.end(),
                                                 [](const driver::ModelRecord& r) { return r.path == "SSENSOR(1)"; });
                ASSERT_NE(sensor, report.models.end());
                for (const driver::PatternItem& item : driver::PatternItems(*sensor->model))
                    if (item.kind == driver::PatternItem::Kind::Procedure) {
                        // The sensor's own group base goes in with its model, so both must come
                        // from the same record.
                        const driver::CallText call = driver::DescribeCall(item, *sensor->model, sensor->groupBase);
                        sitesByName[call.name].insert(call.callSite);
                    }
            }
    // Merging the identifiers of all names exposes sharing: if two of 67 names passed the same
    // one, this set would hold 66 entries and the last comparison would fail.
    std::set<int> sites;
    for (const auto& [name, nameSites] : sitesByName) {
        EXPECT_EQ(nameSites.size(), 1u) << name << " passes more than one identifier";
        sites.insert(nameSites.begin(), nameSites.end());
    }
    EXPECT_EQ(sitesByName.size(), 67u);
    EXPECT_EQ(sites.size(), sitesByName.size()) << "two call sites share an identifier";
}

// Polymer attributes reach the liquid sub-model over the common segments.
TEST(SensorHeld, PolymerAttributesOverCommonSegments) {
    Held held;
    auto settings = SensorSettings("{}", "Liquid-Only", "Total", "Yes", "Yes");
    const driver::DriveReport report = held.Drive({"A"}, settings);
    ASSERT_TRUE(driver::CheckReport(report).empty());
    int segmentLinks = 0;
    // The comparison yields a bool that adds 0 or 1, so this counts the instances registered under
    // that equation name; two are expected, one for each of S1 and S2.
    for (const KZ_EquationType* eq : held.sensor()->RegisteredEquations()) segmentLinks += eq->name == "KZ_Eqn193";
    EXPECT_EQ(segmentLinks, 2);
}

}  // namespace

namespace {

namespace cf = routines::closed;
// The order must stay that of the fraction vectors {0.2, 0.3, 0.5} in the tests and of the ZN
// values in FixedState, since these are handed to the closed forms side by side.
const std::vector<cf::Component> kABC = cf::ComponentsNamed(std::vector<std::string>{"A", "B", "C"});

// Finds a solved value by its full path. A fatal ASSERT cannot be used in a function that returns
// a value, so a missing name records a failure and returns NAN, which then fails the caller's
// comparison too, because no comparison with NAN holds.
double Solved(const solver::SolveResult& r, const std::string& name) {
    for (const solver::SolvedValue& v : r.values)
        if (v.name == name) return v.value;
    ADD_FAILURE() << name << " is no unknown";
    return NAN;
}

// The tolerance is relative above a magnitude of 1 and absolute below it: an expected 3000 allows
// 3e-6, an expected 0.02 allows 1e-9. This keeps values near zero from demanding an impossibly
// small error.
void ExpectClose(double solved, double expected, const char* what) {
    EXPECT_NEAR(solved, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

// The stream's pressure and composition fixed, and the sub-model's
// temperature: the sensor's properties are the closed forms at that state.
std::vector<driver::UserSetting> FixedState(const char* valid, const char* list) {
    std::vector<driver::UserSetting> s = SensorSettings(list, valid, "Total", "Yes", "No");
    // The 80 and 3 here are repeated as T and P in the solving tests, and the fractions as z;
    // changing one side alone makes the closed forms describe another state.
    s.push_back({"SSENSOR(1).TFLASH", "80", true});
    s.push_back({"P", "3", true});
    const char* z[][2] = {{"ZN(A)", "0.2"}, {"ZN(B)", "0.3"}, {"ZN(C)", "0.5"}};
    for (const auto& [path, value] : z) s.push_back({path, value, true});
    return s;
}

TEST(SensorHeld, SolvesAVapourToTheClosedForms) {
    Held held;
    const driver::DriveReport report =
        held.Drive({"A", "B", "C"}, FixedState("Vapor-Only", "Heat Capacity,Dynamic Viscosity,Thermal Conductivity,Entropy"));
    ASSERT_TRUE(driver::CheckReport(report).empty());
    const solver::SolveResult r = solver::Solve(report);
    ASSERT_TRUE(r.ok()) << r.error;
    const double T = 80.0, P = 3.0;
    const std::vector<double> z = {0.2, 0.3, 0.5};
    ExpectClose(Solved(r, "SSENSOR(1).MW"), cf::MixtureMolWeight<double>(z, kABC), "MW");
    ExpectClose(Solved(r, "SSENSOR(1).RHO"), cf::VapourDensity<double>(T, P), "RHO");
    // The mass density is expected to be the molar density times the mixture's molar weight, so it
    // ties together the two values checked just before.
    ExpectClose(Solved(r, "SSENSOR(1).RHOM"), cf::VapourDensity<double>(T, P) * cf::MixtureMolWeight<double>(z, kABC), "RHOM");
    // H carries no sensor prefix: it is read from the containing model, which shows that the
    // sensor's result reaches the stream.
    ExpectClose(Solved(r, "H"), cf::VapourEnthalpy<double>(T, z, kABC), "the stream's enthalpy");
    ExpectClose(Solved(r, "SSENSOR(1).VISC"), cf::VapourViscosity<double>(T, z, kABC), "VISC");
    ExpectClose(Solved(r, "SSENSOR(1).K"), cf::VapourConductivity<double>(T, z, kABC), "K");
    ExpectClose(Solved(r, "SSENSOR(1).CP"), cf::MixtureHeatCapacity<double>(z, kABC), "CP");
    ExpectClose(Solved(r, "SSENSOR(1).S"), cf::VapourEntropy<double>(T, P, z, kABC), "S");
}

TEST(SensorHeld, SolvesALiquidToTheClosedForms) {
    Held held;
    const driver::DriveReport report =
        held.Drive({"A", "B", "C"}, FixedState("Liquid-Only", "Dynamic Viscosity,Thermal Conductivity,Entropy"));
    ASSERT_TRUE(driver::CheckReport(report).empty());
    const solver::SolveResult r = solver::Solve(report);
    ASSERT_TRUE(r.ok()) << r.error;
    const double T = 80.0;
    const std::vector<double> z = {0.2, 0.3, 0.5};
    // The liquid forms take temperature and composition but no pressure, unlike the vapour density
    // and entropy, hence no P in this test.
    ExpectClose(Solved(r, "SSENSOR(1).RHO"), cf::LiquidDensity<double>(T, z, kABC), "RHO");
    ExpectClose(Solved(r, "H"), cf::LiquidEnthalpy<double>(T, z, kABC), "the stream's enthalpy");
    ExpectClose(Solved(r, "SSENSOR(1).VISC"), cf::LiquidViscosity<double>(T, z, kABC), "VISC");
    ExpectClose(Solved(r, "SSENSOR(1).K"), cf::LiquidConductivity<double>(T, z, kABC), "K");
    ExpectClose(Solved(r, "SSENSOR(1).S"), cf::LiquidEntropy<double>(T, z, kABC), "S");
}

// The cumulative flows at steady state: the solution mode answers 1, the
// condition picks the first branch, time derivatives stay 0, so every
// cumulative amount is 0.
TEST(SensorHeld, SteadyStateCumulativeFlows) {
    Held held;
    std::vector<driver::UserSetting> s = SensorSettings("Cumulative flows", "Solid-Only", "Total", "No", "No");
    // The flows are fixed at a nonzero value, so the zero totals expected below cannot be put down
    // to an empty stream.
    for (const char* path : {"F", "FV", "T", "P", "MWC(A)", "MWC(B)"}) s.push_back({path, "2", true});
    for (const char* path : {"ZN(A)", "ZN(B)"}) s.push_back({path, "0.5", true});
    const driver::DriveReport report = held.Drive({"A", "B"}, s);
    ASSERT_TRUE(driver::CheckReport(report).empty());
    const solver::SolveResult r = solver::Solve(report);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(Solved(r, "SSENSOR(1).SOLMODE"), cf::kSolutionMode);
    // Compared exactly rather than through ExpectClose, since the expected amounts are a plain 0
    // and not a computed figure.
    for (const char* amount : {"SSENSOR(1).FCCUM(A)", "SSENSOR(1).FMCCUM(B)", "SSENSOR(1).FVCUM", "SSENSOR(1).FCUM",
                               "SSENSOR(1).FMCUM"})
        EXPECT_EQ(Solved(r, amount), 0.0) << amount;
    for (const solver::SolvedValue& v : r.values) EXPECT_EQ(v.name.find('$'), std::string::npos) << v.name;
}

}  // namespace

#include "tests/rows/rows.h"

namespace {

// The rows of tests/sensor/contained.rows, each road driven on the holder.
TEST(SensorHeld, ContainedRows) {
    const rows::File file = rows::ParseFile(ORVALEN_SOURCE_DIR "/tests/sensor/contained.rows");
    // Parse errors are recorded without stopping, so roads that were read are still driven; an
    // empty list is fatal, because the loop would otherwise pass without testing anything.
    for (const std::string& e : file.errors) ADD_FAILURE() << e;
    ASSERT_FALSE(file.roads.empty());
    for (const rows::Road& road : file.roads) {
        std::vector<driver::UserSetting> settings;
        for (const std::string& s : road.settings) {
            driver::UserSetting setting;
            std::string error;
            ASSERT_TRUE(driver::ParseSetting(s, setting, error)) << error;
            settings.push_back(setting);
        }
        Held held;
        const driver::DriveReport report = held.Drive(road.components, settings);
        // A report may fail here merely for not having settled, with no error text, so the message
        // checks for an empty list before taking its front.
        ASSERT_TRUE(report.ok() && report.settled) << road.name << ": " << (report.errors.empty() ? "" : report.errors.front());
        // An outcome has three cases: not ok fails the test, ok with a message is printed as a
        // known gap without failing, and ok with no message stays silent.
        for (const rows::Outcome& o : rows::CheckRoad(file, road, report)) {
            if (!o.ok) ADD_FAILURE() << o.message;
            else if (!o.message.empty()) std::cout << "[ known gap ] " << o.message << "\n";
        }
    }
}

}  // namespace
