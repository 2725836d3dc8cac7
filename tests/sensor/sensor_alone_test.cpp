// The stream sensor driven on its own, as `modelhost` drives it: its links
// find no stream, so every equation that reads one is left out of both
// walks alike, and the checker still finds the walks in agreement over the
// sensor's options.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/drive/library.h"
#include "host/modelhost/cli.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"
#include "sensor/sensor.h"
#include "tests/sensor/property_names.h"

namespace {

// The status is what the command line would return, 0 for a passing check; the two texts are kept
// so that a failure can show them.
struct Outcome {
    int status;
    std::string out, err;
};

// `modelhost check STRMSENSOR` on the library each test loads once.
Outcome Check(const driver::ModelLibrary& library, const std::vector<std::string>& options) {
    std::vector<std::string> args{"check", "STRMSENSOR", "--library", ORVALEN_LIBRARY_PATH};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    const int status = driver::RunCli(args, out, err, &library);
    return {status, out.str(), err.str()};
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The result may
// therefore be null, and each caller has to assert on it before use.
std::unique_ptr<driver::ModelLibrary> LoadLibrary() {
    std::string error;
    auto library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    EXPECT_TRUE(library) << error;
    return library;
}

// The eighteen property names the sensor knows, then all of them, then none.
std::vector<std::string> PropertyLists() {
    // The order matters: indices 0 to 17 are the single names, 18 is all of them, 19 the empty
    // list and 20 a name the sensor does not know. CheckPassesOverComponentLists picks the full
    // list by index 18, and the run count below relies on the total of 21.
    std::vector<std::string> names(std::begin(sensortest::kPropertyNames), std::end(sensortest::kPropertyNames));
    names.push_back(sensortest::AllProperties());
    names.push_back("{}");
    names.push_back("Not A Property");
    return names;
}

// Besides the named choices, the list holds a lower-case spelling of one of them and a value that
// is none of them, so both are driven too.
const char* const kValidPhases[] = {"Vapor-Only",   "Liquid-Only",         "Solid-Only",
                                    "Vapor-Liquid", "Liquid-FreeWater",    "Vapor-Liquid-FreeWater",
                                    "Vapor-Liquid-Liquid", "vapor-liquid", "Other"};
const char* const kPropPhases[] = {"Total", "Vapor", "Liquid", "1st liquid", "2nd liquid", "Other"};

// A dash for components leaves the option out altogether instead of passing an empty list.
// SEGMENTS is given even when polymer is off, so the check also covers segments that are set but
// not asked for.
std::vector<std::string> Options(const std::string& components, const std::string& list, const char* valid,
                                 const char* phase, const char* calc, const char* polymer) {
    std::vector<std::string> o;
    if (components != "-") o.insert(o.end(), {"--components", components});
    // Every element must be a std::string, since a braced list in a range-for needs one common
    // type and the first element already is one.
    for (const std::string& s : {"PROPERTYLIST=" + list, std::string("VALIDPHASES=") + valid,
                                 std::string("PROPPHASE=") + phase, std::string("CALCPHASEPROPS=") + calc,
                                 std::string("POLYMER_IN_STREAM=") + polymer, std::string("SEGMENTS=S1,S2")})
        o.insert(o.end(), {"--set", s});
    return o;
}

// Every property list with every phase choice, both CALCPHASEPROPS values
// and polymer on and off, over three components.
TEST(SensorAlone, CheckPassesOverPropertiesAndPhaseChoices) {
    const auto library = LoadLibrary();
    ASSERT_TRUE(library);
    int runs = 0;
    for (const std::string& list : PropertyLists())
        for (const char* valid : kValidPhases)
            for (const char* phase : kPropPhases)
                for (const char* calc : {"No", "Yes"})
                    for (const char* polymer : {"No", "Yes"}) {
                        // The same loaded library serves all 4536 runs; opening it each time would
                        // add that cost to every combination.
                        const Outcome r = Check(*library, Options("A,B,C", list, valid, phase, calc, polymer));
                        ++runs;
                        // Stops at the first combination that fails and names it, as one fault
                        // would usually repeat over many of the others.
                        ASSERT_EQ(r.status, 0) << list << " / " << valid << " / " << phase << " / " << calc << " / "
                                               << polymer << "\n" << r.out << r.err;
                    }
    // Ties the sweep to its full size, so shortening one of the lists cannot quietly reduce what
    // is covered.
    EXPECT_EQ(runs, 21 * 9 * 6 * 2 * 2);
}

// No, one and three components, water among them or not.
TEST(SensorAlone, CheckPassesOverComponentLists) {
    const auto library = LoadLibrary();
    ASSERT_TRUE(library);
    // Index 18 is the entry with all eighteen names; it moves if PropertyLists gains an entry
    // ahead of it.
    const std::string all = PropertyLists()[18];
    for (const char* components : {"-", "WATER", "A", "WATER,A,B", "A,B,C"})
        for (const char* valid : kValidPhases)
            for (const char* calc : {"No", "Yes"})
                for (const char* polymer : {"No", "Yes"})
                    for (const std::string& list : {all, std::string("{}")}) {
                        const Outcome r = Check(*library, Options(components, list, valid, "Total", calc, polymer));
                        ASSERT_EQ(r.status, 0) << components << " / " << valid << "\n" << r.out << r.err;
                    }
}

class SensorModel : public ::testing::Test {
protected:
    // Globals and logs are cleared before the sensor is built, because construction itself writes
    // to the declaration log that one of the tests counts.
    void SetUp() override {
        host::resetGlobals();
        host::clearLogs();
        // A null container makes the sensor the top model, so its links have no stream to resolve
        // to.
        m_sensor = new KZ_STRMSENSOR(true, nullptr);
        m_sensor->AddRef();
    }
    // The sensor is released before the globals are reset, the reverse of SetUp, so that it never
    // outlives the state it was built against.
    void TearDown() override {
        m_sensor->Release();
        host::resetGlobals();
        host::clearLogs();
    }
    // Drives the fixture's one sensor in place, so a second call in the same test would start from
    // the state left by the first.
    driver::DriveReport Drive(std::vector<driver::UserSetting> settings, std::vector<std::string> components = {"A", "B", "C"}) {
        driver::DriveOptions o;
        o.setComponents = true;
        o.components = std::move(components);
        o.settings = std::move(settings);
        return driver::Drive(*m_sensor, o);
    }
    int Members(const KZ_INTEGERSET& set) const { return set.fv().SetSize(); }
    KZ_STRMSENSOR* m_sensor = nullptr;
};

// Pins two opposite orders. The member list declares each index set just ahead of the array that
// uses it, while the class lays out the array first; members of a class are built in layout order
// and destroyed in reverse.
TEST_F(SensorModel, DeclaresItsMembersWithIndexSetsBeforeTheirArrays) {
    const auto& members = m_sensor->Members();
    ASSERT_EQ(members.size(), 118u);
    EXPECT_EQ(members.front()->Name(), "GLOBALTIMESCALER");
    EXPECT_EQ(members[105]->Name(), "SOLMODE");
    const char* tail[] = {"KZ_PVAP_SET1",     "PVAP",     "KZ_PLIQ_SET1",     "PLIQ",
                          "KZ_PLIQW_SET1",    "PLIQW",    "KZ_PFLASH2_SET1",  "PFLASH2",
                          "KZ_PFLASH2W_SET1", "PFLASH2W", "KZ_PFLASH3_SET1",  "PFLASH3"};
    // The 118 members are 106 that end with SOLMODE at index 105, then six pairs of set and array
    // at indices 106 to 117.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(members[106 + i]->Name(), tail[i]);
    // The class holds each array before its set (built first, destroyed last).
    EXPECT_LT(static_cast<const void*>(&m_sensor->PVAP), static_cast<const void*>(&m_sensor->KZ_PVAP_SET1));
    EXPECT_LT(static_cast<const void*>(&m_sensor->PFLASH3), static_cast<const void*>(&m_sensor->KZ_PFLASH3_SET1));
    EXPECT_EQ(m_sensor->m_container, nullptr);
    int owned = 0;
    // The log may also hold declarations with other owners, so just those owned by this sensor are
    // counted; each true comparison adds 1.
    for (const auto& d : host::declarationLog()) owned += d.owner == m_sensor;
    EXPECT_EQ(owned, 118);  // every member with the sensor itself as owner
}

TEST_F(SensorModel, AnsweringOperations) {
    EXPECT_STREQ(m_sensor->KZ_DefaultDESCRIPTION(), "Model STRMSENSOR\tV12");
    // The type name is compared without regard to case, but the tab before V12 is part of it: the
    // same text with a space there is refused on the next line.
    EXPECT_TRUE(m_sensor->ContainerDerivesFrom("model strmsensor\tv12"));
    EXPECT_FALSE(m_sensor->ContainerDerivesFrom("Model STRMSENSOR V12"));
    double values[2] = {1.5, 2.5};
    // Both calls return 0, and the check on values[0] shows that the caller's array is not written
    // to.
    EXPECT_EQ(m_sensor->Residuals(values, 0, 2), 0);
    EXPECT_EQ(m_sensor->Jacobian(values, 0, 2), 0);
    EXPECT_EQ(values[0], 1.5);
}

// DOFLASH follows the options assigned in the same call, and the index
// set of the array VALIDPHASES names follows DOFLASH in the second sweep.
TEST_F(SensorModel, DoFlashAndTheChosenSubModel) {
    // The cases separate the two ways to a flash. With CALCPHASEPROPS at No, Entropy asks for one
    // and pH does not; with Yes, even an empty property list gets one. Solid-Only turns DOFLASH on
    // but has no sub-model, so its set is null.
    struct Case {
        const char* valid;
        const char* calc;
        const char* list;
        bool doFlash;
        KZ_INTEGERSET KZ_STRMSENSOR::*set;  // the one set holding 1, or null
    } cases[] = {
        {"Vapor-Liquid", "No", "Entropy", true, &KZ_STRMSENSOR::KZ_PFLASH2_SET1},
        {"Vapor-Liquid", "No", "pH", false, nullptr},
        {"Vapor-Only", "Yes", "{}", true, &KZ_STRMSENSOR::KZ_PVAP_SET1},
        {"Liquid-Only", "yes", "{}", true, &KZ_STRMSENSOR::KZ_PLIQ_SET1},
        {"liquid-freewater", "No", "Dynamic Viscosity", true, &KZ_STRMSENSOR::KZ_PLIQW_SET1},
        {"Vapor-Liquid-FreeWater", "No", "Thermal Conductivity", true, &KZ_STRMSENSOR::KZ_PFLASH2W_SET1},
        {"Vapor-Liquid-Liquid", "No", "Heat Capacity,pH", true, &KZ_STRMSENSOR::KZ_PFLASH3_SET1},
        {"Solid-Only", "Yes", "Entropy", true, nullptr},
    };
    // All six sets are listed so that each case can check that the ones it did not choose stay
    // empty.
    KZ_INTEGERSET KZ_STRMSENSOR::*sets[] = {&KZ_STRMSENSOR::KZ_PVAP_SET1,     &KZ_STRMSENSOR::KZ_PLIQ_SET1,
                                            &KZ_STRMSENSOR::KZ_PLIQW_SET1,    &KZ_STRMSENSOR::KZ_PFLASH2_SET1,
                                            &KZ_STRMSENSOR::KZ_PFLASH2W_SET1, &KZ_STRMSENSOR::KZ_PFLASH3_SET1};
    for (const Case& c : cases) {
        // Each case needs a sensor untouched by the one before, so the fixture is torn down and
        // set up by hand. The pair has to stay in this order and complete, because gtest calls
        // TearDown once more on whatever sensor is left.
        TearDown();
        SetUp();
        const auto report = Drive({{"VALIDPHASES", c.valid}, {"CALCPHASEPROPS", c.calc}, {"PROPERTYLIST", c.list}});
        ASSERT_TRUE(report.ok() && report.settled) << c.valid;
        EXPECT_EQ(m_sensor->DOFLASH.fv().Logical(), c.doFlash) << c.valid << " " << c.list;
        // A chosen set holds one member and the others none, so selecting two sub-models at once
        // would fail as surely as selecting none.
        for (auto set : sets) EXPECT_EQ(Members(m_sensor->*set), set == c.set ? 1 : 0) << c.valid << " " << c.list;
    }
}

// The chosen sub-model exists and gets the polymer settings; a flash
// sub-model gets the flash basis the sensor needs.
TEST_F(SensorModel, HandsTheChosenSubModelItsSettings) {
    const auto report = Drive({{"VALIDPHASES", "Liquid-FreeWater"}, {"CALCPHASEPROPS", "Yes"},
                               {"POLYMER_IN_STREAM", "Yes"}, {"SEGMENTS", "S1,S2"}});
    ASSERT_TRUE(report.settled);
    // The array is indexed by its set, whose single member is 1, hence element 1. It exists only
    // because Liquid-FreeWater selected PLIQW.
    KZ_PROPS_LWE* element = m_sensor->PLIQW(1);
    ASSERT_NE(element, nullptr);
    // The comparison is case-sensitive: the option was set as Yes, and the sub-model must hold the
    // lower-case yes.
    EXPECT_STREQ(element->POLYMERPROP.fv().String(), "yes");
    EXPECT_EQ(element->SEGMENTS.fv().Members(), (std::vector<std::string>{"S1", "S2"}));
    // Sizes are unsigned, so a sum of zero means that each of these arrays is empty.
    EXPECT_EQ(m_sensor->PVAP.Size() + m_sensor->PLIQ.Size() + m_sensor->PFLASH2.Size(), 0u);
}

TEST_F(SensorModel, DefaultsBoundsAndSpecs) {
    // Four components are used in place of the fixture's three, so the fractions checked below are
    // 0.25, an equal share of four, and D exists as an element of FCCUM.
    Drive({}, {"A", "B", "C", "D"});
    EXPECT_EQ(m_sensor->TIMESCALER.fv().Real(), 3600.0);
    EXPECT_EQ(m_sensor->UOM.Integer(), 1);
    EXPECT_STREQ(m_sensor->CALCPHASEPROPS.fv().String(), "No");
    EXPECT_EQ(m_sensor->VALIDPROPERTIES.fv().SetSize(), 18);
    EXPECT_EQ(m_sensor->PROPPRESSURE.attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
    EXPECT_EQ(m_sensor->FCCUM("D")->attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_INITIAL);
    EXPECT_EQ(m_sensor->FVCUM.attr(KZ_Attr::UPPER).Real(), 1e20);
    EXPECT_EQ(m_sensor->FCUM.attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FREE);  // a value and a bound, no spec
    EXPECT_EQ(m_sensor->D86T.attr(KZ_Attr::UPPER).Real(), 1e37);
    EXPECT_EQ(m_sensor->KL2.attr(KZ_Attr::LOWER).Real(), -1.0);
    EXPECT_EQ(m_sensor->SL2.attr(KZ_Attr::LOWER).Real(), -10000.0);  // the entropies keep their type's bound
    EXPECT_EQ(m_sensor->ZPROPS("B")->fv().Real(), 0.25);
    EXPECT_EQ(m_sensor->TRUE_S("C")->fv().Real(), 0.25);
}

// On its own the sensor leaves out exactly the equations that read a link,
// and says which.
TEST_F(SensorModel, AloneItLeavesOutWhatReadsTheStream) {
    const auto report = Drive({{"VALIDPHASES", "Vapor-Only"}, {"CALCPHASEPROPS", "Yes"},
                               {"PROPERTYLIST", "pH,Cumulative flows,Entropy"}}, {"A"});
    // Leaving out equations does not count as an error, so the report must still be ok.
    ASSERT_TRUE(report.ok());
    std::vector<std::string> skipped;
    // The entries are skipped instances, not distinct equations, so another component list can
    // change the expected result.
    for (const KZ_SkippedInstance& s : *m_sensor->SkippedInstances()) skipped.push_back(s.equation);
    // The comparison covers order as well as content. The expected order is that of the walk and
    // not numerical: KZ_Eqn187 comes before KZ_Eqn185.
    EXPECT_EQ(skipped, (std::vector<std::string>{"KZ_Eqn3", "KZ_Eqn10", "KZ_Eqn11", "KZ_Eqn12", "KZ_Eqn118",
                                                 "KZ_Eqn169", "KZ_Eqn184", "KZ_Eqn187", "KZ_Eqn185", "KZ_Eqn188",
                                                 "KZ_Eqn186", "KZ_Eqn189"}));
}

}  // namespace
