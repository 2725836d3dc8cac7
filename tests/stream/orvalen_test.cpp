// The Orvalen stream driven in-process: its declaration, the sub-model
// elements its options call for and what it hands them, the links of its
// sensor, assays and blends, values the row files cannot state (valid
// lists, RECORD), and the faults mended in its assignments (the grid, an
// empty component list, a site count below 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "stream/values.h"
#include "tests/stream/stream_driver.h"

namespace {

using streamtest::DrivenStream;
using streamtest::Road;
using Stream = streamtest::StreamTest;

Road Settings(std::vector<std::pair<std::string, std::string>> settings, std::vector<std::string> components = {"A"}) {
    Road road;
    road.components = std::move(components);
    road.settings = std::move(settings);
    return road;
}

std::vector<int> Grid(DrivenStream& stream) {
    std::vector<int> values;
    for (const std::string& m : stream->RSET.fv().Members()) values.push_back(std::stoi(m));
    return values;
}

// The place of a member in the declaration order, from 1; 0 when absent.
int Place(const KZ_ORVALEN& stream, const KZ_Containable* member) {
    const auto& members = stream.Members();
    const auto it = std::find(members.begin(), members.end(), member);
    return it == members.end() ? 0 : static_cast<int>(it - members.begin()) + 1;
}

TEST_F(Stream, DeclaresEveryMemberWithItselfAsOwner) {
    DrivenStream stream(Road{});
    EXPECT_EQ(stream->Members().size(), 422u);
    for (const KZ_Containable* m : stream->Members()) EXPECT_EQ(m->Parent(), &*stream) << m->Name();
    EXPECT_EQ(stream->IN_F.Direction(), 4);
    EXPECT_EQ(stream->OUT_P.Direction(), 8);
    EXPECT_EQ(stream->IN_F.PortTypeMark(), 1);
    EXPECT_EQ(stream->OUT_P.PortTypeMark(), 1);
    EXPECT_EQ(stream->T.Direction(), 0);
    // Two members named EPS and two named MWW: one global, one its own each.
    int eps = 0, mww = 0;
    for (const KZ_Containable* m : stream->Members()) {
        eps += m->Name() == "EPS";
        mww += m->Name() == "MWW";
    }
    EXPECT_EQ(eps, 2);
    EXPECT_EQ(mww, 2);
    EXPECT_NE(static_cast<const void*>(&stream->EPS), static_cast<const void*>(stream->GLOBAL_EPS.ptr()));
    EXPECT_TRUE(stream->ContainerDerivesFrom("model orvalen\tv12"));
    EXPECT_FALSE(stream->ContainerDerivesFrom("Model ORVALEN"));
    EXPECT_TRUE(stream->ContainerDerivesFrom("Model GENERICSTREAM\tV12"));
}

// Places from the member tables: the globals first, the ports at 156 and
// 157, each index set just before its array, the stream's own EPS and MWW
// far from the globals of those names.
TEST_F(Stream, DeclarationOrderPinnedAtItsLandmarks) {
    DrivenStream stream(Road{});
    const KZ_ORVALEN& s = *stream;
    const struct {
        const KZ_Containable* member;
        int place;
    } pinned[] = {{&stream->KZ_TIMEUNIT, 1},     {&stream->GLOBAL_EPS, 47},     {&stream->GLOBAL_MWW, 88},
                  {&stream->ZMOM_SCALE, 155},    {&stream->IN_F, 156},          {&stream->OUT_P, 157},
                  {&stream->VALIDPHASES, 158},   {&stream->KZ_PVAP_SET1, 245},  {&stream->PVAP, 246},
                  {&stream->KZ_PFLASH3_SET1, 255}, {&stream->PFLASH3, 256},     {&stream->ASSAYS, 257},
                  {&stream->BLENDS, 258},        {&stream->KZ_SSENSOR_SET1, 259}, {&stream->SSENSOR, 260},
                  {&stream->EPS, 261},           {&stream->MWW, 320},           {&stream->MAX_SITES, 415},
                  {&stream->RSET, 419},          {&stream->KZ_RARRAY_SET1, 420}, {&stream->RARRAY, 421},
                  {&stream->N, 422}};
    for (const auto& p : pinned) EXPECT_EQ(Place(s, p.member), p.place) << p.member->Name();
    // Kinds as the host sees them.
    EXPECT_STREQ(stream->KZ_PVAP_SET1.KindName(), "set");
    EXPECT_STREQ(stream->GLOBAL_EPS.KindName(), stream->KZ_TIMEUNIT.KindName());
    EXPECT_STRNE(stream->EPS.KindName(), stream->GLOBAL_EPS.KindName());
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
    DrivenStream stream(Settings({}, {"A", "B"}));
    EXPECT_EQ(stream->SOLVENT.attr(KZ_Attr::VALID).Members(), (std::vector<std::string>{"A", "B"}));
    for (KZ_VarParam* v : std::initializer_list<KZ_VarParam*>{&stream->F, &stream->FM, &stream->T, &stream->P})
        EXPECT_TRUE(v->attr(KZ_Attr::RECORD).Logical()) << v->Name();
    EXPECT_FALSE(stream->FV.attr(KZ_Attr::RECORD).HasValue());
}

// ---- dimensions ----------------------------------------------------------------------

// Every array follows its sets as the assignments leave them: a road and
// the sizes it gives a selection of arrays (by name).
TEST_F(Stream, ArraysFollowTheirSets) {
    Road connected;
    connected.connect = {"IN_F"};
    Road sites;
    sites.listOptions = {{"Segments", {"S1", "S2"}}, {"SITES", {"2"}},
                         {"POLY-ATT", {"SSFLOW", "LSSFLOW", "ASSFLOW", "SZMOM"}}, {"CATA-ATT", {"CVSFLOW"}}};
    Road noSites = sites;
    noSites.listOptions[1] = {"SITES", {"0"}};
    Road noSiteSegments = sites;
    noSiteSegments.listOptions[2] = {"POLY-ATT", {"SZMOM"}};
    const struct {
        const char* name;
        Road road;
        std::vector<std::pair<const char*, std::size_t>> sizes;
    } cases[] = {
        {"defaults", Road{},
         {{"PVAP", 0}, {"PLIQ", 0}, {"PLIQW", 0}, {"PFLASH2", 1}, {"PFLASH2W", 0}, {"PFLASH3", 0}, {"SSENSOR", 0},
          {"RARRAY", 0}, {"ZR", 3}, {"FCR", 3}, {"ZVLSTD", 0}, {"C", 0}, {"Z", 3}, {"ZN", 3}, {"Y", 3}, {"X", 3},
          {"X1", 0}, {"X2", 0}, {"MWC", 3}, {"Z_DIFF", 3}, {"ASSAYS", 0}, {"BLENDS", 0}, {"SITES", 0}}},
        {"connected inlet", connected,
         {{"PFLASH2", 0}, {"ZR", 0}, {"FVLSTDCR", 0}, {"ZVLSTDN", 0}, {"Y", 0}, {"X", 0}, {"ZN", 3}, {"FCN", 3}}},
        {"no components", Road{{}, {}, {}, {}, {}},
         {{"ZR", 0}, {"Z", 0}, {"ZN", 0}, {"MWC", 0}, {"VLSTDC", 0}, {"Y", 0}, {"PFLASH2", 1}}},
        {"concentrations", Settings({{"COMPBASIS", "Mole-Conc"}}, {"A", "B"}),
         {{"C", 2}, {"CM", 2}, {"ZVLSTD", 2}, {"FVLSTDCN", 2}}},
        {"solid only", Settings({{"VALIDPHASES", "Solid-Only"}}),
         {{"PFLASH2", 0}, {"Y", 0}, {"X", 0}, {"X1", 0}, {"X2", 0}}},
        {"two liquids", Settings({{"VALIDPHASES", "Vapor-Liquid-Liquid"}}),
         {{"PFLASH3", 1}, {"Y", 1}, {"X", 0}, {"X1", 1}, {"X2", 1}}},
        {"free water", Settings({{"VALIDPHASES", "Liquid-FreeWater"}}),
         {{"PLIQW", 1}, {"Y", 0}, {"X", 0}, {"X1", 1}, {"X2", 1}}},
        {"assays, blends, sensor", Settings({{"ASSAYNAMES", "X,Y"}, {"BLENDNAMES", "Z"}, {"SENSORACTIVE", "Yes"}}),
         {{"ASSAYS", 2}, {"BLENDS", 1}, {"SSENSOR", 1}}},
        {"sites", sites,
         {{"SITES", 2}, {"SZMOM", 2}, {"SSFLOW", 4}, {"POLSITE", 2}, {"POLSITESEG", 12}, {"CATSITE", 2},
          {"CVSFRAC", 2}, {"POLSCALES", 5}, {"SFRAC", 2}}},
        {"no sites", noSites,
         {{"SITES", 0}, {"SZMOM", 0}, {"SSFLOW", 0}, {"POLSITE", 0}, {"POLSITESEG", 0}, {"CATSITE", 0},
          {"SPFRAC", 0}, {"SFRAC", 2}}},
        {"no site-segment attributes", noSiteSegments, {{"POLSITESEG", 0}, {"POLSITE", 2}, {"ASSFLOW", 4}}},
    };
    for (const auto& c : cases) {
        DrivenStream stream(c.road);
        ASSERT_TRUE(stream.report.settled) << c.name;
        for (const auto& [array, size] : c.sizes) {
            KZ_Containable* member = stream->FindProperty(array);
            if (auto* set = dynamic_cast<KZ_Set*>(member)) {
                EXPECT_EQ(set->fv().Members().size(), size) << c.name << ": " << array;
                continue;
            }
            auto* matrix = dynamic_cast<KZ_Matrix*>(member);
            ASSERT_NE(matrix, nullptr) << array;
            EXPECT_EQ(matrix->Size(), size) << c.name << ": " << array;
        }
    }
}

// ---- sub-model elements --------------------------------------------------------------

// Which of the six phase sub-model arrays holds an element, by name, or ""
// when none does (and never more than one).
std::string PhaseModelInUse(DrivenStream& stream) {
    std::string used;
    int count = 0;
#define PHASE_MODEL(ARRAY, ELEMENT, PHASES)         \
    if (stream->ARRAY.Size() > 0) {                 \
        used = #ARRAY;                              \
        count += static_cast<int>(stream->ARRAY.Size()); \
        EXPECT_NE(stream->ARRAY(1), nullptr);       \
    }
    KZ_PHASE_MODELS(PHASE_MODEL)
#undef PHASE_MODEL
    EXPECT_LE(count, 1);
    return used;
}

// Each VALIDPHASES value its own element, handed the flash basis and, for
// a polymer stream, the polymer flag and the segments; none for a connected
// inlet or "Solid-Only".
TEST_F(Stream, EachValidPhasesValueItsOwnSubModelElement) {
    const struct {
        const char* phases;
        const char* array;  // "" for none
        bool flashBasis;    // the element has a flash basis to be handed
    } cases[] = {{"Vapor-Only", "PVAP", false},          {"Liquid-Only", "PLIQ", false},
                 {"Liquid-FreeWater", "PLIQW", true},    {"Vapor-Liquid", "PFLASH2", true},
                 {"vapor-liquid", "PFLASH2", true},      {"Vapor-Liquid-FreeWater", "PFLASH2W", true},
                 {"Vapor-Liquid-Liquid", "PFLASH3", true}, {"Solid-Only", "", false}};
    for (const auto& c : cases)
        for (bool connected : {false, true}) {
            Road road = Settings({{"VALIDPHASES", c.phases}, {"POLYMER_IN_STREAM", "Yes"},
                                  {"::GLOBALFLASHBASIS", "Procedure"}});
            road.listOptions = {{"Segments", {"S1", "S2"}}};
            if (connected) road.connect = {"IN_F"};
            DrivenStream stream(road);
            const std::string expected = connected ? "" : c.array;
            ASSERT_EQ(PhaseModelInUse(stream), expected) << c.phases << (connected ? " connected" : "");
            if (expected.empty()) continue;
            auto* element = dynamic_cast<KZ_Container*>(
                dynamic_cast<KZ_BASE_I*>(stream->FindProperty(c.array))->Find(1));
            ASSERT_NE(element, nullptr);
            auto* polymer = dynamic_cast<KZ_VarParam*>(element->FindProperty("POLYMERPROP"));
            auto* segments = dynamic_cast<KZ_VarParam*>(element->FindProperty("SEGMENTS"));
            ASSERT_TRUE(polymer && segments) << c.phases;
            EXPECT_STREQ(polymer->fv().String(), "yes") << c.phases;
            EXPECT_EQ(segments->fv().Members(), (std::vector<std::string>{"S1", "S2"})) << c.phases;
            auto* basis = dynamic_cast<KZ_VarParam*>(element->FindProperty("FLASHBASIS"));
            EXPECT_EQ(basis != nullptr, c.flashBasis) << c.phases;
            if (basis) {
                EXPECT_STREQ(basis->fv().String(), "Procedure") << c.phases;
            }
        }
}

// The sensor element exists exactly when SENSORACTIVE is "Yes", connected
// inlet or not; its TSTREAM and Z find the stream's T and ZN through the
// map, its other links the stream's members of their names.
TEST_F(Stream, TheSensorLinksToTheStreamThroughItsMap) {
    for (const char* active : {"No", "Yes", "yes"}) {
        DrivenStream stream(Settings({{"SENSORACTIVE", active}, {"VALIDPHASES", "Liquid-Only"}}));
        const bool on = std::string(active) != "No";
        ASSERT_EQ(stream->SSENSOR.Size(), on ? 1u : 0u) << active;
        if (!on) continue;
        KZ_STRMSENSOR* sensor = stream->SSENSOR(1);
        ASSERT_NE(sensor, nullptr);
        EXPECT_EQ(sensor->TSTREAM.ptr(), &stream->T);
        EXPECT_EQ(sensor->Z.ptr(), &stream->ZN);
        EXPECT_EQ(sensor->F.ptr(), &stream->F);
        EXPECT_EQ(sensor->FV.ptr(), &stream->FV);
        EXPECT_EQ(sensor->H.ptr(), &stream->H);
        EXPECT_EQ(sensor->MWC.ptr(), &stream->MWC);
        EXPECT_EQ(sensor->P.ptr(), &stream->P);
        EXPECT_STREQ(sensor->VALIDPHASES.fv().String(), "Liquid-Only");
        // The sensor picked its own sub-model from the phase handed to it.
        EXPECT_TRUE(sensor->m_skips.empty());
        EXPECT_TRUE(sensor->m_dropped.empty());
    }
}

// One assay or blend element per name, each linked to the stream's bases,
// molar weights and standard liquid volumes.
TEST_F(Stream, AssaysAndBlendsAreElementsOverTheirNames) {
    DrivenStream stream(Settings({{"ASSAYNAMES", "X,Y"}, {"BLENDNAMES", "Z"}}, {"A", "B"}));
    ASSERT_EQ(stream->ASSAYS.Size(), 2u);
    ASSERT_EQ(stream->BLENDS.Size(), 1u);
    const struct {
        stream::Composition<KZ_ASSAY>* assay;
        stream::Composition<KZ_BLEND>* blend;
    } elements[] = {{stream->ASSAYS("X"), nullptr}, {stream->ASSAYS("Y"), nullptr}, {nullptr, stream->BLENDS("Z")}};
    auto linked = [&](auto* e) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->COMPBASIS.ptr(), &stream->COMPBASIS);
        EXPECT_EQ(e->FLOWBASIS.ptr(), &stream->FLOWBASIS);
        EXPECT_EQ(e->MWC.ptr(), &stream->MWC);
        EXPECT_EQ(e->VLSTDC.ptr(), &stream->VLSTDC);
        EXPECT_EQ(e->ZN.Size(), 2u);
    };
    for (const auto& e : elements) {
        if (e.assay) linked(e.assay);
        if (e.blend) linked(e.blend);
    }
    EXPECT_EQ(stream->ASSAYS("W"), nullptr);
}

// A variable of the stream by name, or an element of one of its string-indexed
// arrays written NAME(INDEX); null when there is none.
KZ_VarParam* Variable(KZ_ORVALEN& stream, const std::string& name) {
    const std::size_t open = name.find('(');
    if (open == std::string::npos) return dynamic_cast<KZ_VarParam*>(stream.FindProperty(name.c_str()));
    auto* array = dynamic_cast<KZ_BASE_S*>(stream.FindProperty(name.substr(0, open).c_str()));
    const std::string index = name.substr(open + 1, name.size() - open - 2);
    return array ? dynamic_cast<KZ_VarParam*>(array->Find(index.c_str())) : nullptr;
}

// ---- option texts ----------------------------------------------------------------------

// Option texts compare ignoring case, whether tested against one text or
// against a list of them: each road sets one option in another case and
// finds the spec its proper spelling gives.
TEST_F(Stream, OptionTextsMatchInAnyCase) {
    const struct {
        Road road;
        const char* variable;
        KZ_SpecType spec;
    } cases[] = {
        {Settings({{"FEEDSPEC", "pv"}}), "VFR", KZ_SPEC_FIXED},
        {Settings({{"FEEDSPEC", "pv"}}), "T", KZ_SPEC_FREE},
        {Settings({{"FEEDSPEC", "TVM"}}), "VFMR", KZ_SPEC_FIXED},
        {Settings({{"FEEDSPEC", "TVM"}}), "P", KZ_SPEC_FREE},
        {Settings({{"COMPBASIS", "mass-flow"}, {"TOTFLOWSPEC", "false"}}), "FR", KZ_SPEC_FREE},
        {Settings({{"COMPBASIS", "MOLE-FRAC"}}), "ZR(A)", KZ_SPEC_FIXED},
        {Settings({{"FLOWBASIS", "stdvol"}}), "VLSTDC(A)", KZ_SPEC_FIXED},
        {Settings({{"FLOWBASIS", "stdvol"}}), "FVLSTDR", KZ_SPEC_FIXED},
        {Settings({{"PASSTHROUGH", "cut"}}), "FR", KZ_SPEC_FREE},
        {Settings({{"PASSTHROUGH", "cut"}}), "T", KZ_SPEC_FIXED},
    };
    for (const auto& c : cases) {
        DrivenStream stream(c.road);
        KZ_VarParam* v = Variable(*stream, c.variable);
        ASSERT_NE(v, nullptr) << c.variable;
        EXPECT_EQ(v->SPEC().fv().Spec(), c.spec) << c.road.settings.front().second << ": " << c.variable;
    }
}

// ---- the distribution grid -----------------------------------------------------------

TEST_F(Stream, DefaultGridHasEightyNineValues) {
    DrivenStream stream(Settings({{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}}));
    const std::vector<int> grid = Grid(stream);
    ASSERT_EQ(grid.size(), 89u);
    EXPECT_EQ(grid.front(), 1);
    EXPECT_EQ(grid.back(), 100000);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), 9), 0);
    EXPECT_EQ(stream->RARRAY.Size(), 100u);
    EXPECT_EQ(stream->N.Size(), 89u);
    EXPECT_EQ(stream->IN_F.W.Size(), 89u);
}

TEST_F(Stream, GridPointsBelowTen) {
    DrivenStream stream(Settings({{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::UPPER", "5"}}));
    const struct {
        int point, value;
    } points[] = {{1, 1}, {43, 1}, {44, 2}, {68, 2}, {69, 3}, {86, 3}, {87, 4}, {99, 4}};
    for (const auto& p : points) {
        ASSERT_NE(stream->RARRAY(p.point), nullptr);
        EXPECT_EQ(stream->RARRAY(p.point)->fv().Integer(), p.value) << p.point;
    }
    const std::vector<int> grid = Grid(stream);
    EXPECT_LE(grid.size(), 5u);
    EXPECT_EQ(grid.front(), 1);
}

// UPPER 0 has the logarithm minus infinity: every point of the grid is 0,
// RSET is {0} and the distribution has its one point N(0) (its equation
// N(0) - 0 with the cumulative distribution). A negative bound has no
// logarithm: no point, and no NaN turned into an integer.
TEST_F(Stream, GridAtAnUpperOfZeroAndBelow) {
    for (const char* nptsmwd : {"1", "7"}) {
        DrivenStream zero(Settings({{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::DISTTYPE", "CLD"},
                                    {"::UPPER", "0"}, {"::NPTSMWD", nptsmwd}}));
        const int points = std::stoi(nptsmwd);
        ASSERT_EQ(zero->RARRAY.Size(), static_cast<std::size_t>(points));
        for (int i = 1; i <= points; ++i) {
            ASSERT_NE(zero->RARRAY(i), nullptr) << i;
            EXPECT_EQ(zero->RARRAY(i)->fv().Integer(), 0) << i;
        }
        EXPECT_EQ(Grid(zero), std::vector<int>{0}) << nptsmwd;
        EXPECT_EQ(zero->N.Size(), 1u);
        EXPECT_NE(zero->N(0), nullptr);
        EXPECT_EQ(zero->IN_F.W.Size(), 1u);
        EXPECT_NE(zero->IN_F.W(0), nullptr);
    }
    for (const char* upper : {"-1", "-5"}) {
        DrivenStream negative(
            Settings({{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::UPPER", upper}}));
        EXPECT_TRUE(Grid(negative).empty()) << upper;
        EXPECT_EQ(negative->RARRAY.Size(), 0u);
        EXPECT_EQ(negative->N.Size(), 0u);
        EXPECT_TRUE(negative->KZ_RARRAY_SET1.fv().Members().empty());
    }
}

// Each run builds its grid afresh: nothing of an earlier run or of another
// stream is left in RSET.
TEST_F(Stream, AGridKeepsNothingOfAnEarlierRun) {
    DrivenStream first(Settings({{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}}));
    ASSERT_EQ(Grid(first).size(), 89u);
    {
        KZ_ORVALEN* other = new KZ_ORVALEN(true, nullptr);
        other->AddRef();
        driver::DriveOptions options;
        options.settings = {{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::UPPER", "1000"},
                            {"::NPTSMWD", "3"}};
        driver::Drive(*other, options);
        EXPECT_EQ(other->RSET.fv().Members(), (std::vector<std::string>{"10", "100", "1000"}));
        // The first stream's grid, built before, is its own.
        EXPECT_EQ(Grid(first).size(), 89u);
        other->Release();
    }
    DrivenStream smaller(
        Settings({{"POLYMER_IN_STREAM", "Yes"}, {"::DISTRIBUTION", "On"}, {"::UPPER", "100"}, {"::NPTSMWD", "100"}}));
    for (int v : Grid(smaller)) EXPECT_LE(v, 100);
}

// ---- mended faults -------------------------------------------------------------------

bool AllFinite(const std::vector<host::AssignmentRecord>& log, std::string& bad) {
    for (const host::AssignmentRecord& a : log)
        if (a.value.kind() == TWValue::Kind::Real && !std::isfinite(a.value.Real())) {
            bad = a.target;
            return false;
        }
    return true;
}

// With no component there is no even split: the first guesses over a
// FEEDINDEX the user filled are not divided by zero.
TEST_F(Stream, NoEvenSplitOverAnEmptyComponentList) {
    DrivenStream stream(Settings({{"ASSAYBLEND", "true"}, {"FEEDCOMPS", "X"}}, {}));
    EXPECT_EQ(stream->FEEDINDEX.fv().Members(), (std::vector<std::string>{"X"}));
    ASSERT_NE(stream->ZR("X"), nullptr);
    EXPECT_TRUE(std::isfinite(stream->ZR("X")->fv().Real()));
    std::string bad;
    EXPECT_TRUE(AllFinite(host::assignmentLog(), bad)) << bad;
}

// A site count below 1 beside sites the user gave spreads no polymer over
// them rather than dividing by the count; a count of 2 spreads it evenly.
TEST_F(Stream, SpreadOverSitesOnlyForACountOfOneOrMore) {
    const struct {
        const char* nsites;
        bool spread;
    } cases[] = {{"0", false}, {"-1", false}, {"2", true}};
    for (const auto& c : cases) {
        DrivenStream stream(Settings({{"SITES", "1,2"}, {"NSITES", c.nsites}}));
        ASSERT_EQ(stream->SPFRAC.Size(), 2u) << c.nsites;
        std::string bad;
        EXPECT_TRUE(AllFinite(host::assignmentLog(), bad)) << bad;
        std::set<std::string> spread;  // every round assigns again
        for (const host::AssignmentRecord& a : stream.OwnAssignments())
            if (a.statement == 359) {
                spread.insert(a.target);
                EXPECT_EQ(a.value.Real(), 0.5) << a.target;
            }
        EXPECT_EQ(spread.size(), c.spread ? 2u : 0u) << c.nsites;
    }
}

// A text beyond the range of int is no number, as a text without digits;
// the edges of the range read as they stand.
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
                 {TWValue("abc"), 0},
                 {TWValue("2147483647"), 2147483647},
                 {TWValue("-2147483648"), -2147483647 - 1},
                 {TWValue("+0042"), 42},
                 {TWValue("2147483648"), 0},
                 {TWValue("-2147483649"), 0},
                 {TWValue("4294967298"), 0},
                 {TWValue("99999999999999999999999x"), 0},
                 {TWValue("-"), 0}};
    for (const auto& c : cases) EXPECT_EQ(stream::ValueToInteger(c.value), c.expected) << c.value.Text();
}

}  // namespace
