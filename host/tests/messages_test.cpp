// What modelhost tells a user who slipped: values and bounds in their unit,
// the near name of what was misspelled, the user's own fixes first when too
// many are fixed, advice that points to an invalid value before anything
// else, and warnings on physical mistakes the model would take in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/drive/library.h"
#include "host/drive/near_name.h"
#include "host/modelhost/cli.h"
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
        {"PT", {" ", "PV", "PVm", "TP", "TV", "TVm"}, "TP"},                 // the same letters first
        {"mloe", {"Mass", "Mole"}, "Mole"},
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
         "no answer lies within the bounds: equation 'KZ_Eqn24' holds PFLASH2(1).P alone and is solved at "
         "PFLASH2(1).P = 200000.0 bar, above its upper bound 500.0 bar by 2e+05\n"},
        {stream("solve", "A,B", {"--fix", "P=600"}), driver::kExitUnsolved,
         "PFLASH2(1).P = 600.0 bar, above its upper bound 500.0 bar by 100"},
        {stream("solve", "A,B", {"--fix", "T=-400"}), driver::kExitUnsolved,
         "modelhost: warning: T is fixed at -400.0 C, outside its bounds [-246.0, 5000.0] C"},
        {stream("solve", "A,B", {"--set", "T.LOWER=500", "--set", "T.UPPER=1"}), driver::kExitBadInput,
         "the bounds of T are reversed: lower 500.0 C is above upper 1.0 C"},
        {stream("solve", "A", {}), 0, "modelhost: warning: Y(A) = 1.000000"},
        // a number with a unit: the unit the member takes, and the number alone where it is that one
        {stream("solve", "A,B", {"--fix", "T=30C"}), driver::kExitBadInput,
         "modelhost: --fix T=30C: T is a real variable and cannot hold '30C'; T is in C: give T=30\n"},
        {stream("describe", "A,B", {"--set", "P=2.5 Bar"}), driver::kExitBadInput, "; P is in bar: give P=2.5\n"},
        {stream("describe", "A,B", {"--set", "T.UPPER=1e3 degC"}), driver::kExitBadInput,
         "T.UPPER is a real bound and cannot hold '1e3 degC'; T.UPPER is in C: give T.UPPER=1e3\n"},
        {stream("solve", "A,B", {"--fix", "T=86F"}), driver::kExitBadInput,
         "cannot hold '86F'; T is in C: give the number alone, in C\n"},
        {stream("solve", "A,B", {"--fix", "T=30 40"}), driver::kExitBadInput, "and cannot hold '30 40'\n"},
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
        {stream("solve", "A", {"--start", "splt"}), driver::kExitBadInput,
         "modelhost: --start: must be split or defaults, not 'splt'; did you mean split? (--help for usage)\n"},
        {stream("solve", "A", {"--start", "Default"}), driver::kExitBadInput, "not 'Default'; did you mean defaults?"},
        // too many fixed: the user's own fixes lead; a feed given in the
        // computed members is given to the feed's own first
        {stream("solve", "A,B,C", {"--fix", "F=100", "--fix", "ZN(A)=0.2", "--fix", "ZN(B)=0.3", "--fix", "ZN(C)=0.5"}),
         driver::kExitUnsolved,
         "modelhost: solve ORVALEN: F, ZN(A), ZN(B) and ZN(C) are computed from the feed (warned above): give the "
         "feed's own those values: --fix FR=100 --set COMPBASIS=Mole-Frac --fix 'ZR(A)=0.2' --fix 'ZR(B)=0.3' --fix "
         "'ZR(C)=0.5' in place of --fix F=100, --fix ZN(A)=0.2, --fix ZN(B)=0.3 and --fix ZN(C)=0.5; the solver "
         "reports: the system is not square: 75 unknown(s), 79 equation(s) (4 variable(s) fixed too many: you fixed "
         "F, ZN(A), ZN(B), ZN(C): drop those fixes; the model fixes FR, FCR(A), FCR(B), FCR(C), and the equation(s) "},
        {stream("solve", "A,B,C", {"--set", "FEEDSPEC=TP", "--fix", "VFR=0.5"}), driver::kExitUnsolved,
         "fixed too many: you fixed VFR: drop that fix, or free T (the model fixes it at 25.0 C): --set T.SPEC=FREE, or "
         "free P (the model fixes it at 1.0 bar): --set P.SPEC=FREE; the model fixes T, P"},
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
        // an assay's own fractions, which the stream mixes in as they are
        {stream("solve", "A,B,C", {"--set", "ASSAYBLEND=true", "--set", "ASSAYNAMES=X", "--set", "FEEDCOMPS=C,X",
                                   "--set", "ASSAYS(X).ZN(A)=0.5", "--set", "ASSAYS(X).ZN(B)=0.6"}),
         0,
         "modelhost: warning: the fixed ASSAYS(X).ZN sum to 1.1, not 1: the model takes them as they are (it does "
         "not normalise them), so its share of the stream is that sum times the flow given of it; give mole "
         "fractions that sum to 1\n"},
        {stream("solve", "A,B,C", {"--set", "ASSAYBLEND=true", "--set", "BLENDNAMES=Y", "--set", "FEEDCOMPS=C,Y",
                                   "--set", "BLENDS(Y).ZN(A)=0.2", "--set", "BLENDS(Y).ZN(B)=0.6"}),
         0, "the fixed BLENDS(Y).ZN sum to 0.8, not 1: the model takes them as they are"},
        // a flash's own fractions are not normalised: summing to 0.9 or to
        // 1e-300 they are named, as the stream's feed fractions are, and
        // solved as they stand (at 1e-300 the phases' fractions sum to
        // 1e-300 too)
        {{"solve", "PROPS_FLASH2", "--components", "A,B,C", "--fix", "T=50", "--fix", "P=2", "--fix", "Z(A)=0.2",
          "--fix", "Z(B)=0.3", "--fix", "Z(C)=0.4"},
         0,
         "modelhost: warning: the fixed Z sum to 0.9, not 1: the model takes them as they are (it does not "
         "normalise them); give mole fractions that sum to 1\n"},
        {{"solve", "PROPS_FLASH2", "--components", "A,B,C", "--fix", "T=50", "--fix", "P=2", "--fix", "Z(A)=2e-301",
          "--fix", "Z(B)=3e-301", "--fix", "Z(C)=5e-301"},
         0, "modelhost: warning: the fixed Z sum to 1e-300, not 1"},
        // a feed whose total no one chose, and one of flows all 0
        {stream("solve", "A,B,C", {"--fix", "T=80", "--fix", "P=2", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30",
                                   "--fix", "FCR(C)=50"}),
         0,
         "modelhost: warning: the fixed FCR are ratios (TOTFLOWSPEC is true), and no total is given: the stream takes "
         "FR = 10.0 kmol/hr, its default; --fix FR=... to choose the total, or --set TOTFLOWSPEC=false to take their "
         "sum (100.0 kmol/hr)\n"},
        {stream("solve", "A,B,C", {"--set", "COMPBASIS=Mass-Flow", "--fix", "FMCR(A)=0.005", "--fix", "FMCR(B)=0.01",
                                   "--fix", "FMCR(C)=0.015"}),
         0, "the fixed FMCR are ratios (TOTFLOWSPEC is true), and no total is given: the stream takes FR = 10.0 kmol/hr"},
        {stream("solve", "A,B,C", {"--set", "FLOWBASIS=Mass", "--set", "COMPBASIS=Mass-Flow", "--fix", "FMCR(A)=1",
                                   "--fix", "FMCR(B)=1", "--fix", "FMCR(C)=1"}),
         0, "the stream takes FMR = 1000.0 kg/hr, its default; --fix FMR=... to choose the total, or --set "
            "TOTFLOWSPEC=false to take their sum (3.0 kg/hr)\n"},
        {stream("solve", "A,B,C", {"--fix", "T=80", "--fix", "P=2", "--fix", "FCR(A)=0", "--fix", "FCR(B)=0", "--fix",
                                   "FCR(C)=0"}),
         driver::kExitUnsolved,
         "modelhost: warning: the fixed FCR are all 0, which gives the stream no composition (their ratios are 0/0); "
         "an empty stream is a total of 0 with a composition: --fix FR=0 with the FCR at the components' ratios\n"},
        {stream("solve", "A,B,C", {"--set", "COMPBASIS=Mass-Flow", "--fix", "FMCR(A)=0", "--fix", "FMCR(B)=0",
                                   "--fix", "FMCR(C)=0"}),
         driver::kExitUnsolved, "the fixed FMCR are all 0, which gives the stream no composition"},
        {stream("solve", "A,B,C", {"--set", "TOTFLOWSPEC=false", "--fix", "FCR(A)=0", "--fix", "FCR(B)=0", "--fix",
                                   "FCR(C)=0"}),
         driver::kExitUnsolved,
         "--fix FR=0 with the FCR at the components' ratios, and TOTFLOWSPEC true (without --set TOTFLOWSPEC=false)\n"},
        {stream("solve", "A,B,C", {"--set", "COMPBASIS=Mole-Frac", "--fix", "ZR(A)=0", "--fix", "ZR(B)=0", "--fix",
                                   "ZR(C)=0"}),
         driver::kExitUnsolved,
         "modelhost: warning: the fixed ZR are all 0, which gives the stream no composition (their ratios and their "
         "sum are 0/0); an empty stream is a total of 0 with a composition: --fix FR=0 with the ZR at the components' "
         "fractions\n"},
        {stream("solve", "A,B,C", {"--set", "COMPBASIS=Mass-Frac", "--fix", "ZMR(A)=0", "--fix", "ZMR(B)=0", "--fix",
                                   "ZMR(C)=0"}),
         driver::kExitUnsolved, "the fixed ZMR are all 0"},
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
// the polymer taken in with its segment fractions given, fractions that sum
// to 1 (an assay's too), a value in its list, component flows with their
// total or taken as it, an empty stream given as a total of 0.
TEST(Messages, NoWarningWhereNothingIsAmiss) {
    const std::vector<std::vector<std::string>> runs = {
        {"solve", "ORVALEN", "--components", "WATER,A,B", "--set", "VALIDPHASES=Vapor-Liquid-FreeWater"},
        {"describe", "ORVALEN", "--components", "A,POL", "--list-option", "Polymer=POL", "--list-option",
         "Segments=S1,S2", "--set", "POLYMER_IN_STREAM=Yes", "--set", "SFRAC(S1)=0.5", "--set", "SFRAC(S2)=0.5"},
        {"solve", "ORVALEN", "--components", "A,B,C", "--set", "COMPBASIS=Mole-Frac", "--fix", "ZR(A)=0.2", "--fix",
         "ZR(B)=0.3", "--fix", "ZR(C)=0.5"},
        {"solve", "PROPS_FLASH2", "--components", "A,B,C", "--fix", "T=50", "--fix", "P=2", "--fix", "Z(A)=0.2",
         "--fix", "Z(B)=0.3", "--fix", "Z(C)=0.5"},
        // fractions that are not the feed: the stream does not normalise them
        {"describe", "ORVALEN", "--components", "A,B", "--set", "ZR(A)=3", "--set", "ZR(B)=3"},
        {"solve", "ORVALEN", "--components", "A,B,C", "--set", "VALIDPHASES=vapor-liquid"},
        // an assay whose fractions sum to 1, with every flow of the feed given
        {"solve", "ORVALEN", "--components", "A,B,C", "--set", "ASSAYBLEND=true", "--set", "ASSAYNAMES=X", "--set",
         "FEEDCOMPS=C,X", "--fix", "FR=100", "--fix", "FCR(C)=50", "--fix", "FCR(X)=50", "--set", "ASSAYS(X).ZN(A)=0.5",
         "--set", "ASSAYS(X).ZN(B)=0.5"},
        // component flows with their total, or taken as it (an empty stream given as the warning says)
        {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=80", "--fix", "P=2", "--fix", "FR=100", "--fix",
         "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50"},
        {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50",
         "--set", "TOTFLOWSPEC=false"},
        {"solve", "ORVALEN", "--components", "A,B,C", "--set", "COMPBASIS=Mole-Frac", "--fix", "FR=0", "--fix",
         "ZR(A)=0.2", "--fix", "ZR(B)=0.3", "--fix", "ZR(C)=0.5"},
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

// The README's first stream, to which each case below adds its slip.
std::vector<std::string> FirstStream(std::initializer_list<std::string> more, const char* command = "solve") {
    std::vector<std::string> args{command,   "ORVALEN",   "--components", "A,B,C",       "--fix",
                                  "T=80",    "--fix",     "P=2",          "--fix",       "FR=100",
                                  "--fix",   "FCR(A)=20", "--fix",        "FCR(B)=30",   "--fix",
                                  "FCR(C)=50"};
    args.insert(args.end(), more);
    return args;
}

// The warnings a run's JSON document carries (solve --json, describe --json).
std::vector<std::string> JsonWarnings(const Outcome& r) {
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    if (j.is_discarded() || !j.contains("warnings")) return {};
    return j["warnings"].get<std::vector<std::string>>();
}

// A fix that counts for nothing, a value the model computes, a value in
// another unit, a value with its letters swapped: each warned about after
// the drive, before any iteration, on the error stream and in the JSON
// document alike, with the words that tell what to do instead.
TEST(Messages, FixesThatCountForNothingOrMeanOtherwise) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> words;  // all in one warning
        std::vector<std::string> absent = {};  // in none
    };
    const Case cases[] = {
        {FirstStream({"--fix", "FMR=3460"}),
         {"--fix FMR=3460: FMR is in no equation with FLOWBASIS=Mole, so its value changes nothing on this road",
          "FR (Specified total molar flow) is fixed in its place", "--set FLOWBASIS=Mass puts FMR in an equation"}},
        {FirstStream({"--fix", "ZR(A)=0.9"}),
         {"ZR(A) is in no equation with COMPBASIS=Mole-Flow", "FCR(A), FCR(B) and FCR(C) are fixed in its place",
          "--set COMPBASIS=Mole-Frac puts ZR(A) in an equation"}},
        {FirstStream({"--fix", "ZMR(C)=0.5"}), {"ZMR(C) is in no equation", "--set COMPBASIS=Mass-Frac puts ZMR(C)"}},
        {FirstStream({"--fix", "FVR=4"}), {"FVR is in no equation", "--set FLOWBASIS=Volume puts FVR"}},
        {FirstStream({"--fix", "HL=5"}),
         {"--fix HL=5: HL is in no equation on this road, so its value changes nothing; no value of FLOWBASIS, "
          "COMPBASIS, FEEDSPEC or VALIDPHASES puts it in one"},
         {"--set"}},
        // the spec given by --set, on describe, which takes no --fix
        {{"describe", "ORVALEN", "--components", "A,B", "--object", "IN_F", "--set", "HL.SPEC=FIXED"},
         {"--set HL.SPEC=FIXED: HL is in no equation on this road"}},
        // fixes alike told together: the feed by flows on a road of fractions
        {FirstStream({"--set", "COMPBASIS=Mass-Frac", "--fix", "ZMR(A)=0.2", "--fix", "ZMR(B)=0.3", "--fix",
                      "ZMR(C)=0.5"}),
         {"--fix FCR(A)=20, --fix FCR(B)=30, --fix FCR(C)=50: FCR(A), FCR(B) and FCR(C) are in no equation with "
          "COMPBASIS=Mass-Frac, so their values change nothing on this road; ZMR(A), ZMR(B) and ZMR(C) are fixed in "
          "their place; --set COMPBASIS=Mole-Flow puts them in an equation"}},
        // a road of one phase has no vapour fraction: the roads of two do
        {{"solve", "ORVALEN", "--components", "A,B", "--set", "VALIDPHASES=Vapor-Only", "--set", "FEEDSPEC=PV",
          "--fix", "P=2", "--fix", "VFR=0.5"},
         {"VFR is in no equation with VALIDPHASES=Vapor-Only",
          "--set VALIDPHASES=Vapor-Liquid or Vapor-Liquid-Liquid puts VFR in an equation"}, {"FreeWater"}},
        // the stream computes VF, fixed beside T and P: the fix that works
        // frees T, and VFR (not VF on the flash's road) is not offered
        {FirstStream({"--fix", "VF=0.5"}),
         {"--fix VF=0.5: VF is a result here, fixed one too many; VFR, which FEEDSPEC may fix instead, is not VF on "
          "this road (its equation carries the phase factors); run it with --set T.SPEC=FREE in place of --fix T=80"},
         {"FEEDSPEC=PV"}},
        // VF beside VFR, which frees the state: the two fixes named first,
        // then the run that keeps VF
        {{"solve", "ORVALEN", "--components", "A,B,C", "--fix", "VFR=0.3", "--fix", "VF=0.5"},
         {"--fix VFR=0.3 and --fix VF=0.5: VFR and VF are held by the same equations, one fix too many between them, "
          "and the system is structurally singular; without --fix VFR=0.3, VF is a result here",
          "; without --fix VFR=0.3, run it with --set T.SPEC=FREE"}},
        // no state has VF = 0: freeing the state is told as squaring the count only
        {{"solve", "ORVALEN", "--components", "A,B", "--fix", "T=30", "--fix", "VF=0"},
         {"--fix VF=0: VF is a result here", "squares the count only: the solve it leaves does not converge"},
         {"VFR=0", "run it"}},
        // pascals for bars: the flash's narrower bound, and the value in Pa
        {{"solve", "ORVALEN", "--components", "A,B", "--fix", "P=1e6"},
         {"--fix P=1e6: P = 1e6 bar is above PFLASH2(1).P's upper bound 500.0 bar, and equation 'KZ_Eqn24' sets "
          "PFLASH2(1).P equal to P: no solution lies within the bounds; P is in bar: 1e6 Pa is 10.0 bar"}},
        {{"describe", "ORVALEN", "--components", "A,B", "--object", "IN_F", "--set", "P=600"},
         {"P = 600 bar is above PFLASH2(1).P's upper bound 500.0 bar", "600 Pa is 0.006 bar, 600 kPa is 6.0 bar"}},
        {FirstStream({"--set", "FEEDSPEC=PT"}), {"'PT' is not in the valid list", "did you mean TP?"}},
    };
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    const auto holdsAll = [](const std::string& text, const std::vector<std::string>& words) {
        return std::all_of(words.begin(), words.end(), [&](const std::string& w) { return Has(text, w); });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // the JSON document on standard output, the warnings on standard error too
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const Outcome r = testing_helpers::CliOn(model.get(), args);
        std::istringstream lines(r.err);
        std::string warned;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("modelhost: warning: ", 0) == 0 && holdsAll(line, c.words)) warned = line;
        EXPECT_FALSE(warned.empty()) << r.err;
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(warned, a)) << warned;
        // told before the solve ends, whatever its verdict
        EXPECT_LT(r.err.find(warned), r.err.find("modelhost: solve ")) << r.err;
        const std::vector<std::string> json = JsonWarnings(r);
        EXPECT_TRUE(std::any_of(json.begin(), json.end(), [&](const std::string& w) { return holdsAll(w, c.words); }))
            << r.err;
    }
}

// A failed solve after a value the model computes was fixed leads with the
// fix that works, in one sentence with what the solver met.
TEST(Messages, AFailedSolveLeadsWithTheFixThatWorks) {
    const Outcome r = testing_helpers::Cli(FirstStream({"--fix", "VF=0.5"}));
    EXPECT_EQ(r.status, driver::kExitUnsolved);
    EXPECT_TRUE(Has(r.err, "modelhost: solve ORVALEN: --fix VF=0.5: VF is a result here")) << r.err;
    EXPECT_TRUE(Has(r.err, "run it with --set T.SPEC=FREE in place of --fix T=80; the solver reports: the system is "
                           "not square: "))
        << r.err;
    // and the fix it gives solves, to the VF given
    const Outcome fixed = testing_helpers::Cli(
        {"solve", "ORVALEN", "--components", "A,B,C", "--set", "T.SPEC=FREE", "--fix", "VF=0.5", "--fix", "P=2",
         "--fix", "FR=100", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50"});
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_EQ(fixed.err, "");
    EXPECT_TRUE(Has(fixed.out, "PFLASH2(1).VF = 0.5  kmol/kmol")) << fixed.out;
    // VF no state reaches: no fix that works leads, the reason does
    const Outcome extreme = testing_helpers::Cli({"solve", "ORVALEN", "--components", "A,B", "--fix", "T=30", "--fix", "VF=0"});
    EXPECT_EQ(extreme.status, driver::kExitUnsolved);
    EXPECT_TRUE(Has(extreme.err, "modelhost: solve ORVALEN: VF is fixed at 0.0, and no state has a vapour fraction"))
        << extreme.err;
}

// A run the user's own fixes make structurally singular, VF beside VFR
// (which frees the state the model holds otherwise), leads with those fixes
// and the run that keeps VF, tried before it is offered; that run solves to
// the VF given.
TEST(Messages, FixesThatCompeteLeadTheSingularSystem) {
    const Outcome r = testing_helpers::Cli({"solve", "ORVALEN", "--components", "A,B,C", "--fix", "VFR=0.3", "--fix",
                                            "VF=0.5"});
    EXPECT_EQ(r.status, driver::kExitUnsolved);
    EXPECT_TRUE(Has(r.err, "modelhost: solve ORVALEN: --fix VFR=0.3 and --fix VF=0.5: VFR and VF are held by the same "
                           "equations, one fix too many between them, and the system is structurally singular (warned "
                           "above): without --fix VFR=0.3, run it with --set T.SPEC=FREE; the solver reports: the "
                           "system is structurally singular"))
        << r.err;
    const Outcome followed = testing_helpers::Cli(
        {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "VF=0.5", "--set", "T.SPEC=FREE"});
    EXPECT_EQ(followed.status, 0) << followed.err;
    EXPECT_EQ(followed.err, "");
    EXPECT_TRUE(Has(followed.out, "PFLASH2(1).VF = 0.5  kmol/kmol")) << followed.out;
}

// The fixes a user gives on the roads' own terms draw no word, and the
// model's own fixes never do: the README's first stream, each phase road
// with each feed choice and its natural fixes, the sensor on, the
// sub-models alone. A fix in no equation is told without changing the
// solve: the roads driven to find the option that holds it leave the run
// as it was.
TEST(Messages, NoWordOnTheRoadsOwnFixes) {
    struct Feed {
        const char* spec;
        std::vector<std::string> fixes;
    };
    const Feed feeds[] = {{" ", {"T=80", "P=2"}},         {"TP", {"T=80", "P=2"}},
                          {"PV", {"P=2", "VFR=0.5"}},     {"TV", {"T=80", "VFR=0.5"}},
                          {"PVm", {"P=2", "VFMR=0.5"}},   {"TVm", {"T=80", "VFMR=0.5"}}};
    const char* const roads[] = {"Vapor-Liquid", "Vapor-Liquid-Liquid", "Vapor-Liquid-FreeWater"};
    std::vector<std::vector<std::string>> runs;
    for (std::size_t i = 0; i < std::size(feeds); ++i) {
        std::vector<std::string> args{"describe", "ORVALEN", "--components", "WATER,A,B",
                                      "--object", "IN_F",    "--set",        std::string("VALIDPHASES=") + roads[i % 3],
                                      "--set",    std::string("FEEDSPEC=") + feeds[i].spec, "--set",
                                      i % 2 ? "SENSORACTIVE=Yes" : "SENSORACTIVE=No"};
        for (const std::string& f : feeds[i].fixes) args.insert(args.end(), {"--set", f, "--set", f.substr(0, f.find('=')) + ".SPEC=FIXED"});
        runs.push_back(args);
    }
    runs.push_back(FirstStream({}));
    runs.push_back(FirstStream({"--set", "SENSORACTIVE=Yes", "--set", "VALIDPHASES=Vapor-Liquid-Liquid"}, "check"));
    runs.push_back({"solve", "PROPS_FLASH2", "--components", "A,B", "--set", "FLASHBASIS=ProcedurePV", "--fix", "P=2",
                    "--fix", "VF=0.5", "--fix", "Z(A)=0.5", "--fix", "Z(B)=0.5"});
    runs.push_back({"solve", "PROPS_FLASH3", "--components", "WATER,A", "--fix", "T=80", "--fix", "P=2", "--fix",
                    "Z(WATER)=0.5", "--fix", "Z(A)=0.5"});
    runs.push_back({"solve", "PROPS_VAPOR", "--components", "A,B", "--fix", "T=80", "--fix", "P=2", "--fix",
                    "Y(A)=0.5", "--fix", "Y(B)=0.5"});
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    for (const auto& args : runs) {
        std::string given;
        for (const std::string& a : args) given += a + " ";
        SCOPED_TRACE(given);
        const Outcome r = testing_helpers::CliOn(model.get(), args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    const Outcome plain = testing_helpers::CliOn(model.get(), FirstStream({}));
    const Outcome told = testing_helpers::CliOn(model.get(), FirstStream({"--fix", "HL=5", "--fix", "FMR=1"}));
    EXPECT_TRUE(Has(told.err, "HL is in no equation")) << told.err;
    const auto solved = testing_helpers::SolvedValues(plain.out);
    EXPECT_EQ(solved.size(), 79u) << plain.out;
    EXPECT_EQ(testing_helpers::SolvedValues(told.out), solved);
}

// Assays and blends as a user gives them: one named but left out of the
// feed (ASSAYBLEND false, or its name not in FEEDCOMPS) is warned about
// with the options that take it in; a flow given of it is refused with the
// same words, naming FEEDCOMPS and ASSAYBLEND, never FEEDINDEX alone nor
// --components; a FEEDCOMPS member that names nothing is refused.
TEST(Messages, AssaysAndBlendsTheFeedLeavesOutAreSpokenOf) {
    struct Case {
        std::vector<std::string> more;  // on top of the stream of A, B, C at 80 C and 2 bar with the assay X
        int status;
        std::string contains;
        std::vector<std::string> followed;  // `more` as the warning says, which leaves no warning of it
    };
    const std::string x = "--set ASSAYNAMES=X: ";
    const std::string fcr = "modelhost: --fix FCR(X)=50: array FCR of the model has no element FCR(X): its keys come "
                            "from FEEDINDEX = ";
    const std::string source = " (FEEDCOMPS gives it where ASSAYBLEND is true, the component list where it is false)";
    const Case cases[] = {
        {{"--set", "FEEDCOMPS=A,X"}, 0,
         "modelhost: warning: " + x + "ASSAYBLEND is false, so the feed is the component list, FEEDCOMPS aside, and "
         "leaves X out (its composition is solved beside the stream, unused); --set ASSAYBLEND=true (with "
         "FEEDCOMPS=A,X as given) takes it in\n",
         {"--set", "FEEDCOMPS=A,X", "--set", "ASSAYBLEND=true"}},
        {{}, 0, x + "ASSAYBLEND is false, so the feed is the component list, FEEDCOMPS aside, and leaves X out (its "
                    "composition is solved beside the stream, unused); --set ASSAYBLEND=true --set FEEDCOMPS=A,B,C,X "
                    "takes it in\n",
         {"--set", "ASSAYBLEND=true", "--set", "FEEDCOMPS=A,B,C,X"}},
        {{"--set", "ASSAYBLEND=true", "--set", "FEEDCOMPS=A"}, 0,
         x + "FEEDCOMPS (A) holds no X, so the feed leaves it out (its composition is solved beside the stream, "
             "unused); --set FEEDCOMPS=A,X in place of --set FEEDCOMPS=A takes it in\n",
         {"--set", "ASSAYBLEND=true", "--set", "FEEDCOMPS=A,X"}},
        {{"--set", "ASSAYBLEND=true", "--set", "FEEDCOMPS=A,X", "--set", "BLENDNAMES=Z,W", "--set",
          "BLENDS(Z).ZN(C)=1", "--set", "BLENDS(W).ZN(C)=1"},
         0,
         "modelhost: warning: --set ASSAYNAMES=X --set BLENDNAMES=Z,W: FEEDCOMPS (A, X) holds no Z and W, so the "
         "feed leaves them out (their compositions are solved beside the stream, unused); --set FEEDCOMPS=A,X,Z,W "
         "in place of --set FEEDCOMPS=A,X takes them in\n",
         {"--set", "ASSAYBLEND=true", "--set", "FEEDCOMPS=A,X,Z,W", "--set", "BLENDNAMES=Z,W", "--set",
          "BLENDS(Z).ZN(C)=1", "--set", "BLENDS(W).ZN(C)=1"}},
        // a flow given of it, refused
        {{"--set", "FEEDCOMPS=A,X", "--fix", "FCR(X)=50"}, driver::kExitBadInput,
         fcr + "{A,B,C}" + source + "; X is a named composition: ASSAYBLEND is false, so the feed is the component "
               "list, FEEDCOMPS aside, and leaves X out; --set ASSAYBLEND=true (with FEEDCOMPS=A,X as given) takes it "
               "in\n",
         {}},
        {{"--set", "ASSAYBLEND=true", "--fix", "FCR(X)=50"}, driver::kExitBadInput,
         fcr + "{}" + source + "; X is a named composition: FEEDCOMPS (empty) holds no X, so the feed leaves it out; "
               "--set FEEDCOMPS=A,B,C,X takes it in\n",
         {}},
        // a member of FEEDCOMPS that names nothing
        {{"--set", "ASSAYBLEND=true", "--set", "FEEDCOMPS=A,X,Q"}, driver::kExitBadInput,
         "modelhost: --set FEEDCOMPS=A,X,Q: Q is neither a component (A, B, C) nor an assay of ASSAYNAMES (X) or a "
         "blend of BLENDNAMES (empty), so the feed would hold it as nothing: name it in --components, ASSAYNAMES or "
         "BLENDNAMES, or leave it out\n",
         {}},
    };
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    for (const Case& c : cases) {
        std::vector<std::string> args{"solve",           "ORVALEN",
                                      "--components",    "A,B,C",
                                      "--fix",           "T=80",
                                      "--fix",           "P=2",
                                      "--set",           "ASSAYNAMES=X",
                                      "--fix",           "ASSAYS(X).ZN(A)=0.2",
                                      "--fix",           "ASSAYS(X).ZN(B)=0.3",
                                      "--fix",           "ASSAYS(X).ZN(C)=0.5"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Outcome r = testing_helpers::CliOn(model.get(), args);
        std::string given;
        for (const std::string& a : c.more) given += a + " ";
        SCOPED_TRACE(given);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.err, c.contains)) << r.err;
        EXPECT_FALSE(Has(r.err, "X to --components")) << r.err;
        // Followed, the warning leaves none behind.
        if (c.followed.empty()) continue;
        std::vector<std::string> followed(args.begin(), args.end() - static_cast<std::ptrdiff_t>(c.more.size()));
        followed.insert(followed.end(), c.followed.begin(), c.followed.end());
        const Outcome after = testing_helpers::CliOn(model.get(), followed);
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_FALSE(Has(after.err, "leaves")) << after.err;
    }
}

// The assay, taken in as the warning says: 50 kmol/hr of A and 50
// of X (0.2 A, 0.3 B, 0.5 C) are 60 of A, 15 of B and 25 of C.
TEST(Messages, AnAssayTakenInCountsInTheFeed) {
    const Outcome r = testing_helpers::Cli(
        {"solve",  "ORVALEN", "--library", ORVALEN_LIBRARY_PATH, "--components", "A,B,C", "--fix", "T=80", "--fix",
         "P=2",    "--set",   "ASSAYNAMES=X", "--set", "FEEDCOMPS=A,X", "--set", "ASSAYBLEND=true", "--fix",
         "ASSAYS(X).ZN(A)=0.2", "--fix", "ASSAYS(X).ZN(B)=0.3", "--fix", "ASSAYS(X).ZN(C)=0.5", "--fix", "FR=100",
         "--fix",  "FCR(A)=50", "--fix", "FCR(X)=50"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto solved = testing_helpers::SolvedValues(r.out);
    EXPECT_NEAR(solved.at("ZN(A)"), 0.6, 1e-12);
    EXPECT_NEAR(solved.at("ZN(B)"), 0.15, 1e-12);
    EXPECT_NEAR(solved.at("ZN(C)"), 0.25, 1e-12);
}

// Told as a user would type or read it: a value the driver computes for
// the user to type, or a sum it tells, to 12 significant digits as the
// answers are (0.1 + 0.2 + 0.4 is 0.7000000000000001 in doubles); and
// fixes told alike in one line however many, each road tried once for all.
TEST(Messages, ValuesToTypeAndFixesToldAlike) {
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"solve", "ORVALEN"});
        return testing_helpers::CliOn(model.get(), args);
    };
    const Outcome flows = run({"--components", "A,B,C", "--fix", "FCN(A)=0.1", "--fix", "FCN(B)=0.2", "--fix",
                               "FCN(C)=0.4"});
    EXPECT_TRUE(Has(flows.err, "give the feed's own those values: --fix FR=0.7 --fix 'FCR(A)=0.1'")) << flows.err;
    const Outcome fractions = run({"--components", "A,B,C", "--set", "COMPBASIS=Mole-Frac", "--fix", "ZR(A)=0.1",
                                   "--fix", "ZR(B)=0.1", "--fix", "ZR(C)=0.69999934"});
    EXPECT_TRUE(Has(fractions.err, "the fixed ZR sum to 0.89999934, not 1")) << fractions.err;
    std::vector<std::string> many{"--components", "C1,C2,C3,C4,C5,C6,C7,C8,C9,C10"};
    for (int i = 1; i <= 10; ++i) many.insert(many.end(), {"--fix", "FMCR(C" + std::to_string(i) + ")=1"});
    const Outcome alike = run(many);
    EXPECT_EQ(alike.status, 0) << alike.err;
    std::size_t lines = 0;
    for (std::size_t at = alike.err.find("in no equation"); at != std::string::npos;
         at = alike.err.find("in no equation", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << alike.err;
    EXPECT_TRUE(Has(alike.err, "and 2 more are in no equation with COMPBASIS=Mole-Flow, so their values change "
                               "nothing on this road; --set COMPBASIS=Mass-Flow puts them in an equation\n"))
        << alike.err;
}

}  // namespace
