// What modelhost tells a user who slipped: values and bounds in their unit,
// the near name of what was misspelled, the user's own fixes first when too
// many are fixed, advice that points to an invalid value before anything
// else, and warnings on physical mistakes the model would take in silence.
#include <gtest/gtest.h>

#include "host/driver/cli.h"
#include "host/driver/library.h"
#include "host/driver/near_name.h"
#include "host/tests/driver_helpers.h"

namespace {

using testing_helpers::Has;
using testing_helpers::Outcome;

TEST(NearName, SuggestsOnlyWhatIsNear) {
    struct Case {
        const char* given;
        std::vector<std::string> candidates;
        const char* near;  // "" when none is near enough
    };
    const Case cases[] = {
        {"VALIDPHASE", {"T", "VALIDPHASES", "VALIDPHASE2"}, "VALIDPHASES"},  // the first of a tie
        {"validphases", {"VALIDPHASES"}, ""},                               // a candidate itself
        {"VLAIDPHASES", {"VALIDPHASES"}, "VALIDPHASES"},                    // two letters swapped
        {"--component", {"--components", "--connect"}, "--components"},
        {"Vapor-Liqiud", {"Vapor-Only", "Vapor-Liquid"}, "Vapor-Liquid"},
        {"TEMP", {"P", "T", "TSTREAM"}, "T"},                                // the longest it begins with
        {"Viscosity", {"Dynamic Viscosity", "Entropy"}, "Dynamic Viscosity"},  // held whole by one
        {"Heat", {"Heat Capacity", "Low Heating Values"}, ""},               // held by two: no guess
        {"C", {"WATER", "A", "B"}, ""},                                      // one letter, all changed
        {"bogus", {"Vapor-Only", "Liquid-Only"}, ""},
        {"X", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(driver::NearName(c.given, c.candidates), c.near);
    }
    EXPECT_EQ(driver::EditDistance("kitten", "SITTING"), 3u);
}

// Each message of a slip, run on the stream: the exit status and the text
// its error stream must hold.
TEST(Messages, SayWhatTheUserMeantAndWhatTheModelMadeOfIt) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string contains;
    };
    const auto stream = [](const char* command, const char* components, std::initializer_list<std::string> more) {
        std::vector<std::string> args{command, "ORVALEN", "--components", components};
        args.insert(args.end(), more);
        return args;
    };
    const std::string notSquare = "modelhost: solve ORVALEN: the system is not square: ";
    const Case cases[] = {
        // values and bounds in the unit of the variable's type
        {stream("solve", "A,B", {"--fix", "P=2e5"}), driver::kExitUnsolved,
         "PFLASH2(1).P = 200000.0 bar, above its upper bound 500.0 bar by 2e+05; held at a bound: "},
        {stream("solve", "A,B", {"--fix", "P=600"}), driver::kExitUnsolved,
         "PFLASH2(1).P = 600.0 bar, above its upper bound 500.0 bar by 100"},
        {stream("solve", "A,B", {"--fix", "T=-400"}), driver::kExitUnsolved,
         "modelhost: warning: T is fixed at -400.0 C, outside its bounds [-246.0, 5000.0] C"},
        {stream("solve", "A,B", {"--set", "T.LOWER=500", "--set", "T.UPPER=1"}), driver::kExitBadInput,
         "the bounds of T are reversed: lower 500.0 C is above upper 1.0 C"},
        {stream("solve", "A", {}), 0, "modelhost: warning: Y(A) = 1.000000"},
        // a near name for a member, an option value, a list option, a command-line option
        {stream("solve", "A,B,C", {"--fix", "TEMP=60"}), driver::kExitBadInput,
         "modelhost: --fix TEMP=60: the model has no member TEMP; did you mean T?\n"},
        {stream("describe", "A,B,C", {"--set", "VALIDPHASE=Vapor-Liquid"}), driver::kExitBadInput,
         "the model has no member VALIDPHASE; did you mean VALIDPHASES?"},
        {stream("describe", "A,B,C", {"--set", "::ORVALENATT=Yes"}), driver::kExitBadInput,
         "the model has no global ORVALENATT; did you mean ORVALENATTS?"},
        {stream("describe", "A,B,C", {"--set", "VALIDPHASES=Vapor-Liqiud"}), 0,
         "passed on as given; did you mean Vapor-Liquid?\n"},
        {stream("describe", "A,B,C", {"--list-option", "Segment=S1"}), 0,
         "they read Polymer, Catalyst, Segments, SITES, POLY-ATT, CATA-ATT; did you mean Segments?\n"},
        {stream("describe", "A,B,C", {"--list-option", "Polymer=a,Bb"}), 0,
         "'Bb' is not in the component list: A, B, C; did you mean B?\n"},
        {{"solve", "ORVALEN", "--component", "A,B"}, driver::kExitBadInput,
         "arguments not expected: --component A,B; did you mean --components? (--help for usage)"},
        {{"describe", "ORVALEN", "--jsn", "--objects", "IN_F"}, driver::kExitBadInput,
         "; did you mean --json or --object? (--help for usage)"},
        // too many fixed: the user's own fixes lead
        {stream("solve", "A,B,C", {"--fix", "F=100", "--fix", "ZN(A)=0.2", "--fix", "ZN(B)=0.3", "--fix", "ZN(C)=0.5"}),
         driver::kExitUnsolved,
         notSquare + "75 unknown(s), 79 equation(s) (4 variable(s) fixed too many: you fixed F, ZN(A), ZN(B), ZN(C), "
                     "and the model fixes FR, FCR(A), FCR(B), FCR(C); the equation(s) "},
        {stream("solve", "A,B,C", {"--set", "FEEDSPEC=TP", "--fix", "VFR=0.5"}), driver::kExitUnsolved,
         "fixed too many: you fixed VFR, and the model fixes T, P"},
        // an invalid value: the advice points to it, not to more fixes
        {stream("solve", "A,B,C", {"--set", "VALIDPHASES=Vapor-Liqiud"}), driver::kExitUnsolved,
         notSquare + "40 unknown(s), 38 equation(s) (with VALIDPHASES=Vapor-Liqiud, outside its valid list (warned "
                     "above): correct that first, as what there is to fix follows from it)"},
        // physical mistakes the model takes in silence
        {stream("solve", "A,B,C", {"--set", "VALIDPHASES=Vapor-Liquid-FreeWater"}), 0,
         "modelhost: warning: PFLASH2W(1) computes a free-water phase, which only a component named WATER forms, "
         "and the component list (A, B, C) has none: that phase stays absent; list WATER in --components\n"},
        {{"describe", "PROPS_LWE", "--components", "A,B"}, 0,
         "warning: the model computes a free-water phase, which only a component named WATER forms"},
        {stream("describe", "A,POL,CAT", {"--list-option", "Polymer=POL", "--list-option", "Segments=S1,S2",
                                          "--list-option", "Catalyst=CAT", "--set", "CATALYST_IN_STREAM=Yes"}),
         0,
         "modelhost: warning: --list-option Polymer, Segments: POLYMER_IN_STREAM is No, so the model leaves them "
         "out; --set POLYMER_IN_STREAM=Yes takes them in\n"},
        {stream("solve", "A,B,C", {"--set", "COMPBASIS=Mole-Frac", "--fix", "ZR(A)=0.2", "--fix", "ZR(B)=0.3",
                                   "--fix", "ZR(C)=0.6"}),
         0, "modelhost: warning: the fixed ZR sum to 1.1, not 1: the stream normalises them, dividing each by that sum\n"},
        {stream("solve", "A,B,C", {"--set", "COMPBASIS=Mass-Frac", "--fix", "ZMR(A)=2", "--fix", "ZMR(B)=3",
                                   "--fix", "ZMR(C)=5"}),
         0, "the fixed ZMR sum to 10.0, not 1"},
    };
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    for (const Case& c : cases) {
        const Outcome r = testing_helpers::CliOn(model.get(), c.args);
        std::string given;
        for (const std::string& a : c.args) given += a + " ";
        SCOPED_TRACE(given);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.err, c.contains)) << r.err;
    }
}

// What needs no word gets none: a WATER component on the free-water road,
// the polymer taken in, fractions that sum to 1, a value in its list.
TEST(Messages, NoWarningWhereNothingIsAmiss) {
    const std::vector<std::vector<std::string>> runs = {
        {"solve", "ORVALEN", "--components", "WATER,A,B", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater"},
        {"describe", "ORVALEN", "--components", "A,POL", "--list-option", "Polymer=POL", "--list-option",
         "Segments=S1,S2", "--set", "POLYMER_IN_STREAM=Yes"},
        {"solve", "ORVALEN", "--components", "A,B,C", "--set", "COMPBASIS=Mole-Frac", "--fix", "ZR(A)=0.2", "--fix",
         "ZR(B)=0.3", "--fix", "ZR(C)=0.5"},
        // fractions that are not the feed: the stream does not normalise them
        {"describe", "ORVALEN", "--components", "A,B", "--set", "ZR(A)=3", "--set", "ZR(B)=3"},
        {"solve", "ORVALEN", "--components", "A,B,C", "--set", "VALIDPHASES=vapor-liquid"},
    };
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    for (const auto& args : runs) {
        const Outcome r = testing_helpers::CliOn(model.get(), args);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
