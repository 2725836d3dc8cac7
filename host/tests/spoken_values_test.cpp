// No value enters a run without a word: the defaults an option brings into
// the equations, component data drawn from the names' letters, the fixed
// values the solve used (JSON); too many fixes told in the user's own
// words; and the command line taking `--NAME=`, `--NAME ''` and `--` as a
// user expects. Each told case with the words it must hold, and where it
// advises a run, that run done and found to work.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/drive/library.h"
#include "host/drive/near_name.h"
#include "host/modelhost/cli.h"
#include "host/tests/driver_helpers.h"

namespace {

using testing_helpers::Has;
using testing_helpers::Outcome;

using Args = std::vector<std::string>;

Args Joined(Args args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The README's first stream, its feed by flows.
const Args kFeed = {"--fix", "FR=100", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50"};
Args FirstStream(const Args& more) {
    return Joined(Joined({"solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=80", "--fix", "P=2"}, kFeed), more);
}

const Args kPressureAndDew = {"--set", "FEEDSPEC=PV", "--fix", "P=50"};
const Args kSensorAtD1160 = {"--set", "SENSORACTIVE=Yes", "--set", "SSENSOR(1).PROPERTYLIST=ASTM D1160 Temperature"};
const Args kSensorValues = {"--fix", "SSENSOR(1).PROPPRESSURE=2", "--fix", "SSENSOR(1).PROPLVOLPCDIST=10"};

std::vector<std::string> WarningLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("modelhost: warning: ", 0) == 0) lines.push_back(line);
    return lines;
}

bool HoldsAll(const std::string& text, const std::vector<std::string>& words) {
    return std::all_of(words.begin(), words.end(), [&](const std::string& w) { return Has(text, w); });
}

class SpokenValues : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        s_library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error).release();
        ASSERT_NE(s_library, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete s_library;
        s_library = nullptr;
    }
    static Outcome Run(const Args& args) { return testing_helpers::CliOn(s_library, args); }
    static inline const driver::ModelLibrary* s_library = nullptr;
};

// Thirty components C1..C30 at 80 C and 2 bar, FR=100 and the flows of the
// first `given` fixed at 1 each; the rest of them, fixed at 2 each.
Args PartOfThirty(int given) {
    std::string list;
    for (int i = 1; i <= 30; ++i) list += (i > 1 ? ",C" : "C") + std::to_string(i);
    Args args = {"solve", "ORVALEN", "--components", list, "--fix", "T=80", "--fix", "P=2", "--fix", "FR=100"};
    for (int i = 1; i <= given; ++i) args.insert(args.end(), {"--fix", "FCR(C" + std::to_string(i) + ")=1"});
    return args;
}
Args RestOfThirty(int given) {
    Args args;
    for (int i = given + 1; i <= 30; ++i) args.insert(args.end(), {"--fix", "FCR(C" + std::to_string(i) + ")=2"});
    return args;
}

// Each case's words in one warning line and in one JSON warning; the other
// words in no warning line (one line per option). The run with the advised
// values added solves without a word.
TEST_F(SpokenValues, EveryDefaultAnOptionBringsInIsNamedWithTheOptionAndTheFix) {
    struct Case {
        Args args;
        std::vector<std::string> words;
        std::vector<std::string> absent;  // from that line
        Args advised;                     // empty: nothing to add
    };
    const Args sixComponents = {"solve", "ORVALEN", "--components", "C1,C2,C3,C4,C5,C6", "--set", "COMPBASIS=Mass-Frac",
                                "--fix", "T=80", "--fix", "P=2"};
    const Case cases[] = {
        {Joined({"solve", "ORVALEN", "--components", "A,B,C"}, Joined(kPressureAndDew, kFeed)),
         {"VFR = 1.0 (its default; FEEDSPEC=PV fixes it): --fix VFR=... to give it a value"},
         {"FCR", "SSENSOR"},
         {"--fix", "VFR=0.5"}},
        {FirstStream(kSensorAtD1160),
         {"SSENSOR(1).PROPPRESSURE = 1.0 bar and SSENSOR(1).PROPLVOLPCDIST = 50.0 % (their defaults; "
          "SENSORACTIVE=Yes fixes them): --fix 'SSENSOR(1).PROPPRESSURE=...', --fix 'SSENSOR(1).PROPLVOLPCDIST=...' "
          "to give them values"},
         {"PROPERTYLIST"},
         kSensorValues},
        {{"solve", "ORVALEN", "--components", "A,B,C", "--set", "FLOWBASIS=Mass", "--fix", "T=80", "--fix", "P=2"},
         {"FMR = 1000.0 kg/hr (its default; FLOWBASIS=Mass fixes it): --fix FMR=... to give it a value"},
         {"FCR"},
         {"--fix", "FMR=3420"}},
        // two options, a line each
        {Joined(Joined({"solve", "ORVALEN", "--components", "A,B,C"}, Joined(kPressureAndDew, kFeed)), kSensorAtD1160),
         {"VFR = 1.0 (its default; FEEDSPEC=PV fixes it)"},
         {"SSENSOR", "SENSORACTIVE"},
         Joined({"--fix", "VFR=0.5"}, kSensorValues)},
        {Joined(Joined({"solve", "ORVALEN", "--components", "A,B,C"}, Joined(kPressureAndDew, kFeed)), kSensorAtD1160),
         {"SSENSOR(1).PROPPRESSURE = 1.0 bar", "(their defaults; SENSORACTIVE=Yes fixes them)"},
         {"VFR", "FEEDSPEC"},
         Joined({"--fix", "VFR=0.5"}, kSensorValues)},
        // components beyond the few the other roads are driven over: each
        // named, and none the default road fixes
        {sixComponents,
         {"ZMR(C1) = 0.16666", "ZMR(C5) = 0.16666", "ZMR(C6) = 0.16666", "(their defaults; COMPBASIS=Mass-Frac fixes "
          "them)", "--fix 'ZMR(C6)=...' to give them values"},
         {"FCR"},
         {"--fix", "ZMR(C1)=0.1", "--fix", "ZMR(C2)=0.1", "--fix", "ZMR(C3)=0.2", "--fix", "ZMR(C4)=0.2", "--fix",
          "ZMR(C5)=0.2", "--fix", "ZMR(C6)=0.2"}},
        // the polymer past the first few components: the roads compared take it
        {{"describe", "ORVALEN", "--components", "C1,C2,C3,C4,C5,POL", "--list-option", "Polymer=POL",
          "--list-option", "Segments=S1,S2", "--set", "POLYMER_IN_STREAM=Yes"},
         {"SFRAC(S1) = 1.0 kmol/kmol and SFRAC(S2) = 1.0 kmol/kmol (their defaults; POLYMER_IN_STREAM=Yes fixes "
          "them): --fix 'SFRAC(S1)=...', --fix 'SFRAC(S2)=...' to give them values"},
         {},
         {"--set", "SFRAC(S1)=0.6", "--set", "SFRAC(S2)=0.4"}},
        // flows given for some components only, on the default basis as on
        // another: the others named with the defaults they keep
        {{"solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=80", "--fix", "P=2", "--fix", "FR=100", "--fix",
          "FCR(A)=20", "--fix", "FCR(B)=30"},
         {"FCR(C) = 10.0 kmol/hr (its default; you gave FCR(A) and FCR(B) only, and the model fixes it): --fix "
          "'FCR(C)=...' to give it a value"},
         {"FCR(A) =", "FCR(B) ="},
         {"--fix", "FCR(C)=50"}},
        {{"solve", "ORVALEN", "--components", "A,B,C", "--set", "COMPBASIS=Mass-Flow", "--fix", "T=80", "--fix", "P=2",
          "--fix", "FR=100", "--fix", "FMCR(A)=20", "--fix", "FMCR(B)=30"},
         {"FMCR(C) = 1000.0 kg/hr (its default; COMPBASIS=Mass-Flow fixes it)"},
         {"FMCR(A) =", "you gave"},
         {"--fix", "FMCR(C)=50"}},
        // without the total, the sum offered says what it holds
        {{"solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=80", "--fix", "P=2", "--fix", "FCR(A)=20", "--fix",
          "FCR(B)=30"},
         {"--set TOTFLOWSPEC=false to take their sum (60.0 kmol/hr, with FCR(C) at its default 10.0 kmol/hr)"},
         {},
         {"--fix", "FCR(C)=50", "--fix", "FR=100"}},
        // twenty of thirty given: the ten others named, each to type
        {PartOfThirty(20),
         {"FCR(C21) = 10.0 kmol/hr, FCR(C22) = 10.0 kmol/hr, ", " and 2 more (their defaults; you gave FCR(C1), ",
          " and 12 more only, and the model fixes them): --fix 'FCR(C21)=...', ",
          "--fix 'FCR(C30)=...' to give them values"},
         {"FCR(C20) ="},
         RestOfThirty(20)},
        // components the stand-in routines have no data for
        {{"describe", "ORVALEN", "--components", "METHANE,ETHANE,PROPANE,H2O"},
         {"METHANE, ETHANE, PROPANE and H2O have no set data: the stand-in routines draw theirs from the "
          "names' letters; host/routines/README.md lists those with data"},
         {},
         {}},
        {{"solve", "ORVALEN", "--components", "WATER,A,H2O,C12"},
         {"H2O has no set data: the stand-in routines draw its data from the name's letters; "
          "host/routines/README.md lists those with data"},
         {"WATER", "C12"},
         {}},
    };
    for (const Case& c : cases) {
        std::string given;
        for (const std::string& a : c.args) given += a + " ";
        SCOPED_TRACE(given);
        const Outcome r = Run(Joined(c.args, {"--json"}));
        const std::vector<std::string> lines = WarningLines(r.err);
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return HoldsAll(l, c.words); });
        ASSERT_NE(line, lines.end()) << r.err;
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(*line, a)) << *line;
        const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << r.out;
        const auto json = j["warnings"].get<std::vector<std::string>>();
        EXPECT_TRUE(std::any_of(json.begin(), json.end(), [&](const std::string& w) { return HoldsAll(w, c.words); }))
            << r.out;
        if (c.advised.empty()) continue;
        const Outcome followed = Run(Joined(c.args, c.advised));
        EXPECT_EQ(followed.status, 0) << followed.err;
        EXPECT_EQ(followed.err, "");
    }
}

// The model's own roads, and options whose defaults no equation uses, get
// no word: the plain run, options given at the model's own values, the
// three-phase road (its flashes' own parameters are no user's concern), the
// sensor on with its own property list (its pressure in no equation), a
// drive that did not settle.
TEST_F(SpokenValues, NoWordOnTheModelsOwnDefaults) {
    const Args runs[] = {
        FirstStream({}),
        FirstStream({"--set", "VALIDPHASES=Vapor-Liquid", "--set", "FLOWBASIS=Mole", "--set", "SENSORACTIVE=No"}),
        {"solve", "ORVALEN", "--components", "A,B,C", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--fix", "T=80",
         "--fix", "P=2"},
        {"check", "ORVALEN", "--components", "A,B,C", "--set", "SENSORACTIVE=Yes"},
    };
    for (const Args& args : runs) {
        SCOPED_TRACE(args[5]);
        const Outcome r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    // a drive that never settled has no road to compare
    const Outcome restless = Run(Joined({"solve", "ORVALEN", "--components", "A,B,C", "--rounds", "1"}, kPressureAndDew));
    EXPECT_EQ(restless.status, driver::kExitUnsolved);
    EXPECT_FALSE(Has(restless.err, "its default")) << restless.err;
}

// solve --json names every fixed value its equations used, with its unit
// and whether the user gave it: the default an option fixed among them.
TEST_F(SpokenValues, SolveJsonCarriesEveryFixedValueUsed) {
    const Outcome r = Run(Joined({"solve", "ORVALEN", "--components", "A,B,C", "--json"}, Joined(kPressureAndDew, kFeed)));
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    std::map<std::string, nlohmann::json> fixed;
    for (const nlohmann::json& f : j["fixedValues"]) fixed[f["name"]] = f;
    const nlohmann::json vfr = {{"name", "VFR"}, {"value", 1.0}, {"unit", ""}, {"givenByUser", false}};
    const nlohmann::json p = {{"name", "P"}, {"value", 50.0}, {"unit", "bar"}, {"givenByUser", true}};
    EXPECT_EQ(fixed["VFR"], vfr);
    EXPECT_EQ(fixed["P"], p);
    EXPECT_EQ(fixed["FCR(B)"]["givenByUser"], true);
    // only what an equation holds: the temperature is a result on this road
    EXPECT_EQ(fixed.count("T"), 0u);
}

// Too many fixed where the user's own fixes are the cause: those fixes
// first, and which to drop; the equations' internals after. The run
// without the fix to drop solves.
TEST_F(SpokenValues, TooManyFixesNamesTheUsersFixToDrop) {
    struct Case {
        Args args;
        std::string words;
        Args dropped;  // the advice followed
    };
    const Case cases[] = {
        {{"solve", "ORVALEN", "--components", "A,B,C", "--fix", "F=1000"},
         "(1 variable(s) fixed too many: you fixed F: drop that fix, or free FR (the model fixes it at 10.0 kmol/hr): "
         "--set FR.SPEC=FREE; the model fixes FR, and the equation(s) "
         "'KZ_Eqn70', 'KZ_Eqn102', 'KZ_Eqn114' hold them and compete for IN_F.AV, OUT_P.AV)",
         {"solve", "ORVALEN", "--components", "A,B,C"}},
        {FirstStream({"--fix", "F=1000"}), "you fixed FR, F: drop the fix of F; the equation(s) 'KZ_Eqn70'",
         FirstStream({})},
        {{"solve", "ORVALEN", "--components", "A,B,C", "--set", "FEEDSPEC=TP", "--fix", "VFR=0.5"},
         "you fixed VFR: drop that fix, or free T",  {"solve", "ORVALEN", "--components", "A,B,C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Outcome r = Run(c.args);
        EXPECT_EQ(r.status, driver::kExitUnsolved);
        EXPECT_TRUE(Has(r.err, c.words)) << r.err;
        const Outcome followed = Run(c.dropped);
        EXPECT_EQ(followed.status, 0) << followed.err;
    }
}

// `--NAME=` is `--NAME ''`; `--` ends the options, the type after it.
TEST_F(SpokenValues, EmptyValuesAndTheEndOfOptionsAreTakenAlike) {
    const std::pair<Args, Args> alike[] = {
        {{"describe", "ORVALEN", "--components=", "--object", "IN_F"},
         {"describe", "ORVALEN", "--components", "", "--object", "IN_F"}},
        {{"describe", "ORVALEN", "--object=", "--members"}, {"describe", "ORVALEN", "--object", "", "--members"}},
        {{"solve", "--", "ORVALEN"}, {"solve", "ORVALEN"}},
        {{"solve", "--components", "A,B", "--", "ORVALEN"}, {"solve", "ORVALEN", "--components", "A,B"}},
        {{"script", "--", "ORVALEN", "Reconcile"}, {"script", "ORVALEN", "Reconcile"}},
    };
    for (const auto& [given, meant] : alike) {
        SCOPED_TRACE(given.back());
        const Outcome a = Run(given), b = Run(meant);
        EXPECT_EQ(a.status, b.status) << a.err;
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.err, b.err);
    }
    EXPECT_TRUE(Has(Run({"describe", "ORVALEN", "--components="}).err, "--components: the list is empty"));
    const Outcome extra = Run({"solve", "ORVALEN", "--", "X"});
    EXPECT_EQ(extra.status, driver::kExitBadInput);
    EXPECT_EQ(extra.err, "modelhost: an argument not expected: X (--help for usage)\n");
    // after `--` an option's look is no option: a type named so is unknown
    EXPECT_TRUE(Has(Run({"solve", "--", "--json"}).err, "--JSON")) << Run({"solve", "--", "--json"}).err;
}

// Names are compared edit by edit only where their lengths allow a match:
// a long unknown name gets the near name the other rules find, or none.
TEST(NearNameOfLongNames, ComparedOnlyWhereAMatchIsPossible) {
    const std::string longName(130000, 'Q');
    const std::string near100 = std::string(99, 'A') + "B", given100 = std::string(99, 'A') + "C";
    const std::string near200 = std::string(199, 'A') + "B", given200 = std::string(199, 'A') + "C";
    struct Case {
        std::string given;
        std::vector<std::string> candidates;
        std::string near;
    };
    const Case cases[] = {
        {longName, {"T", "P", "VALIDPHASES"}, ""},
        {"TEMP" + longName, {"T", "TEMP"}, "TEMP"},  // the longest it begins with
        {given100, {near100, "T"}, near100},         // one edit in a hundred letters
        {given200, {near200, "T"}, ""},              // too long to compare edit by edit
        {"VALIDPHASE" + std::string(10, 'S'), {"VALIDPHASES"}, "VALIDPHASES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.substr(0, 20));
        EXPECT_EQ(driver::NearName(c.given, c.candidates), c.near);
    }
    const std::pair<std::pair<const char*, const char*>, std::size_t> distances[] = {
        {{"kitten", "SITTING"}, 3}, {{"CA", "AC"}, 1}, {{"ABCD", "BADC"}, 2}, {{"", "ABC"}, 3}, {{"A", ""}, 1}};
    for (const auto& [pair, edits] : distances) EXPECT_EQ(driver::EditDistance(pair.first, pair.second), edits);
}

}  // namespace
