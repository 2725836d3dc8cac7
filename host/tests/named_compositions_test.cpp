// Assays and blends as a user gives them: one name means one thing (a
// component, an assay and a blend never share one), a variable reached by
// two paths takes one value, and each message on them leads to a run that
// works when followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/drive/library.h"
#include "host/drive/near_name.h"
#include "host/modelhost/cli.h"
#include "host/tests/driver_helpers.h"

namespace {

using testing_helpers::Has;
using testing_helpers::Outcome;

class NamedCompositions : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        s_model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error).release();
        ASSERT_NE(s_model, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete s_model;
        s_model = nullptr;
    }
    // modelhost COMMAND ORVALEN ARGS...
    static Outcome Run(const std::string& command, const std::vector<std::string>& args) {
        std::vector<std::string> all{command, "ORVALEN"};
        all.insert(all.end(), args.begin(), args.end());
        return testing_helpers::CliOn(s_model, all);
    }
    static driver::ModelLibrary* s_model;
};
driver::ModelLibrary* NamedCompositions::s_model = nullptr;

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The double count: C3 given as a component and as an assay. Each
// variant is refused before anything is built, naming both lists and the
// name, whatever the command; renamed, the assay counts once.
TEST_F(NamedCompositions, ANameGivenTwoMeaningsIsRefused) {
    const std::vector<std::string> stream{"--components", "C1,C3,C5,C7", "--fix", "T=180", "--fix", "P=5", "--fix",
                                          "FR=100", "--set", "ASSAYBLEND=true"};
    const std::vector<std::string> assay{"--fix", "ASSAYS(C3).ZN(C3)=0.5", "--fix", "ASSAYS(C3).ZN(C5)=0.3",
                                         "--fix", "ASSAYS(C3).ZN(C7)=0.2"};
    const std::vector<std::string> flows{"--fix", "FCR(C1)=30", "--fix", "FCR(C3)=70"};
    struct Case {
        std::string command;
        std::vector<std::string> more;
        std::vector<std::string> named;  // what the refusal names
    };
    const std::vector<Case> cases{
        {"solve", Joined(Joined({"--set", "ASSAYNAMES=C3", "--set", "FEEDCOMPS=C1,C3"}, assay), flows),
         {"--components C1,C3,C5,C7 and --set ASSAYNAMES=C3 both name C3:", "give the assay C3 another name"}},
        {"describe", Joined({"--set", "ASSAYNAMES=C3", "--set", "FEEDCOMPS=C1,C3"}, {}),
         {"--components C1,C3,C5,C7 and --set ASSAYNAMES=C3 both name C3:"}},
        {"check", Joined(Joined({"--set", "ASSAYNAMES=C3", "--set", "FEEDCOMPS=C1,C3"}, assay), flows),
         {"--components C1,C3,C5,C7 and --set ASSAYNAMES=C3 both name C3:"}},
        {"solve",
         Joined({"--set", "BLENDNAMES=C5", "--set", "FEEDCOMPS=C1,C5", "--fix", "BLENDS(C5).ZN(C5)=1", "--fix",
                 "FCR(C1)=30", "--fix", "FCR(C5)=70"},
                {}),
         {"--components C1,C3,C5,C7 and --set BLENDNAMES=C5 both name C5:", "give the blend C5 another name"}},
        {"solve", Joined(Joined({"--set", "ASSAYNAMES=c3", "--set", "FEEDCOMPS=C1,c3"}, {}), flows),
         {"--set ASSAYNAMES=c3 both name C3 (as c3: letter case aside, one name)"}},
        {"solve",
         Joined(Joined({"--set", "ASSAYNAMES=C3", "--set", "FEEDCOMPS=C1,C3", "--set", "COMPBASIS=Mole-Frac", "--fix",
                        "ZR(C1)=0.3", "--fix", "ZR(C3)=0.7"},
                       assay),
                {}),
         {"--components C1,C3,C5,C7 and --set ASSAYNAMES=C3 both name C3:"}},
        {"solve",
         {"--set", "ASSAYNAMES=X", "--set", "BLENDNAMES=Y,X", "--set", "FEEDCOMPS=C1,X,Y", "--fix",
          "ASSAYS(X).ZN(C1)=1", "--fix", "BLENDS(X).ZN(C3)=1", "--fix", "FCR(C1)=30", "--fix", "FCR(X)=70"},
         {"--set ASSAYNAMES=X and --set BLENDNAMES=Y,X both name X:", "give the blend X another name"}},
    };
    for (const Case& c : cases) {
        // describe takes no --fix: its stream is the component list alone
        const std::vector<std::string> args =
            c.command == "describe" ? Joined({"--components", "C1,C3,C5,C7"}, c.more) : Joined(stream, c.more);
        SCOPED_TRACE(c.command + " " + testing::PrintToString(args));
        const Outcome r = Run(c.command, args);
        EXPECT_EQ(r.status, driver::kExitBadInput) << r.err;
        EXPECT_EQ(r.out, "");
        for (const std::string& n : c.named) EXPECT_TRUE(Has(r.err, n)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Renamed, the assay's 70 kmol/hr count once: 0.3 of C1 and 0.7 of the
    // assay's 0.5 / 0.3 / 0.2.
    const Outcome renamed = Run("solve", Joined(stream, {"--set", "ASSAYNAMES=CR", "--set", "FEEDCOMPS=C1,CR", "--fix",
                                                "ASSAYS(CR).ZN(C3)=0.5", "--fix", "ASSAYS(CR).ZN(C5)=0.3", "--fix",
                                                "ASSAYS(CR).ZN(C7)=0.2", "--fix", "FCR(C1)=30", "--fix",
                                                "FCR(CR)=70"}));
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    const auto solved = testing_helpers::SolvedValues(renamed.out);
    EXPECT_NEAR(solved.at("ZN(C1)"), 0.3, 1e-12);
    EXPECT_NEAR(solved.at("ZN(C3)"), 0.35, 1e-12);
    EXPECT_NEAR(solved.at("ZN(C5)"), 0.21, 1e-12);
    EXPECT_NEAR(solved.at("ZN(C7)"), 0.14, 1e-12);
}

// An assay's and a blend's VLSTDC(i) are links to the stream's own: two
// paths to one variable. Two values are refused naming both paths, in
// either order; equal values are one value, and the run is the one with
// either path alone.
TEST_F(NamedCompositions, AVariableReachedByTwoPathsTakesOneValue) {
    const std::vector<std::string> stream{
        "--components", "A,B,C", "--fix", "T=80", "--fix", "P=2", "--set", "ASSAYBLEND=true", "--set",
        "ASSAYNAMES=X", "--set", "BLENDNAMES=Z", "--set", "FEEDCOMPS=A,X,Z", "--fix", "ASSAYS(X).ZN(A)=0.2",
        "--fix", "ASSAYS(X).ZN(B)=0.3", "--fix", "ASSAYS(X).ZN(C)=0.5", "--fix", "BLENDS(Z).ZN(A)=0.1", "--fix",
        "BLENDS(Z).ZN(B)=0.1", "--fix", "BLENDS(Z).ZN(C)=0.8", "--set", "FLOWBASIS=StdVol", "--fix", "FVLSTDR=100",
        "--fix", "FCR(A)=40", "--fix", "FCR(X)=40", "--fix", "FCR(Z)=20"};
    const Outcome alone = Run("solve", Joined(stream, {"--fix", "VLSTDC(A)=0.04"}));
    ASSERT_EQ(alone.status, 0) << alone.err;
    const double f = testing_helpers::SolvedValues(alone.out).at("F");
    EXPECT_NEAR(f, 100.0 / 0.045, 1e-6);  // FCN 50/14/36 of 100 at 0.04, 0.05, 0.05 m3/kmol
    struct Case {
        std::vector<std::string> given;
        std::string refused;  // empty: taken as one value
    };
    const std::string both = "reach one variable once the links resolve; give it one value";
    const Case cases[] = {
        {{"--fix", "VLSTDC(A)=0.04", "--fix", "ASSAYS(X).VLSTDC(A)=0.07"},
         "--fix VLSTDC(A)=0.04 and --fix ASSAYS(X).VLSTDC(A)=0.07 both give VLSTDC(A): the paths VLSTDC(A) and "
         "ASSAYS(X).VLSTDC(A) " + both},
        {{"--fix", "ASSAYS(X).VLSTDC(A)=0.07", "--fix", "VLSTDC(A)=0.04"},
         "--fix ASSAYS(X).VLSTDC(A)=0.07 and --fix VLSTDC(A)=0.04 both give VLSTDC(A): the paths ASSAYS(X).VLSTDC(A) "
         "and VLSTDC(A) " + both},
        {{"--fix", "BLENDS(Z).VLSTDC(A)=0.07", "--fix", "assays(x).vlstdc( a )=0.04"},
         "both give VLSTDC(A): the paths BLENDS(Z).VLSTDC(A) and assays(x).vlstdc( a ) " + both},
        {{"--fix", "VLSTDC(A)=0.04", "--set", "ASSAYS(X).VLSTDC(A).SPEC=FREE"}, "both give VLSTDC(A).SPEC"},
        {{"--fix", "VLSTDC(A)=0.04", "--fix", "ASSAYS(X).VLSTDC(A)=0.04"}, ""},
        {{"--fix", "ASSAYS(X).VLSTDC(A)=4e-2", "--fix", "VLSTDC(A)=0.04", "--set", "BLENDS(Z).VLSTDC(A)=0.04"}, ""},
        {{"--fix", "BLENDS(Z).VLSTDC(A)=0.04"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        const Outcome r = Run("solve", Joined(stream, c.given));
        if (!c.refused.empty()) {
            EXPECT_EQ(r.status, driver::kExitBadInput) << r.err;
            EXPECT_TRUE(Has(r.err, c.refused)) << r.err;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, alone.out);
    }
}

// Over random lists of names (a few letters, in either case): a run is
// refused exactly where some name stands in two of the lists, compared
// without letter case, and driven otherwise.
TEST_F(NamedCompositions, AClashIsRefusedExactlyWhereTwoListsShareAName) {
    std::mt19937 random(7401);
    const std::vector<std::string> pool{"A", "b", "B", "C", "x", "X", "Y", "z"};
    const auto draw = [&](std::size_t most) {
        std::vector<std::string> names;
        for (std::size_t n = random() % (most + 1); names.size() < n;) {
            const std::string name = pool[random() % pool.size()];
            if (std::none_of(names.begin(), names.end(), [&](const std::string& m) {
                    return driver::Folded(m) == driver::Folded(name);
                }))
                names.push_back(name);
        }
        return names;
    };
    const auto text = [](const std::vector<std::string>& names) {
        std::string t;
        for (const std::string& n : names) t += (t.empty() ? "" : ",") + n;
        return t;
    };
    int refused = 0, driven = 0;
    for (int i = 0; i < 60; ++i) {
        std::vector<std::string> components = draw(3), assays = draw(2), blends = draw(2);
        if (components.empty()) components = {"A"};
        std::set<std::string> seen;
        bool clash = false;
        for (const auto* list : {&components, &assays, &blends}) {
            std::set<std::string> own;
            for (const std::string& n : *list) own.insert(driver::Folded(n));
            for (const std::string& n : own) clash = !seen.insert(n).second || clash;
        }
        const Outcome r = Run("describe", {"--components", text(components), "--set", "ASSAYNAMES=" + text(assays),
                                           "--set", "BLENDNAMES=" + text(blends), "--equations"});
        SCOPED_TRACE(text(components) + " / " + text(assays) + " / " + text(blends));
        EXPECT_EQ(r.status, clash ? driver::kExitBadInput : 0) << r.err;
        EXPECT_EQ(Has(r.err, "never share a name"), clash) << r.err;
        (clash ? refused : driven) += 1;
    }
    EXPECT_GT(refused, 10);
    EXPECT_GT(driven, 10);
}

// Over random values given by random paths to the one variable VLSTDC(A)
// (the stream's own, the assay's and the blend's links): refused exactly
// where two of the values differ as numbers, however written.
TEST_F(NamedCompositions, TwoPathsAreRefusedExactlyWhereTheirValuesDiffer) {
    std::mt19937 random(7402);
    const std::vector<std::string> paths{"VLSTDC(A)", "ASSAYS(X).VLSTDC(A)", "BLENDS(Z).VLSTDC(A)"};
    const std::vector<std::pair<std::string, double>> values{{"0.04", 0.04}, {"4e-2", 0.04}, {"0.07", 0.07}};
    int refused = 0, taken = 0;
    for (int i = 0; i < 40; ++i) {
        std::vector<std::string> args{"--components", "A,B,C", "--set", "ASSAYNAMES=X", "--set", "BLENDNAMES=Z",
                                      "--set", "FLOWBASIS=StdVol"};
        std::vector<std::string> order = paths;
        std::shuffle(order.begin(), order.end(), random);
        std::set<double> given;
        for (std::size_t k = 0, n = 2 + random() % 2; k < n; ++k) {
            const auto& [typed, value] = values[random() % values.size()];
            args.insert(args.end(), {"--fix", order[k] + "=" + typed});
            given.insert(value);
        }
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome r = Run("check", args);
        const bool two = given.size() > 1;
        EXPECT_EQ(r.status, two ? driver::kExitBadInput : 0) << r.err;
        EXPECT_EQ(Has(r.err, "reach one variable once the links resolve"), two) << r.err;
        (two ? refused : taken) += 1;
    }
    EXPECT_GT(refused, 5);
    EXPECT_GT(taken, 5);
}

// Each message on an assay or a blend, followed as it says: the cause
// first, then settings that, typed, give a run that converges.
TEST_F(NamedCompositions, EachMessageFollowedWorks) {
    const std::vector<std::string> stream{"--components", "A,B,C", "--fix", "T=80", "--fix", "P=2", "--set",
                                          "ASSAYBLEND=true", "--fix", "FR=100"};
    const std::vector<std::string> assay{"--set", "ASSAYNAMES=X", "--fix", "ASSAYS(X).ZN(A)=0.2", "--fix", "ASSAYS(X).ZN(B)=0.3", "--fix",
                                         "ASSAYS(X).ZN(C)=0.5"};
    const std::vector<std::string> mixed{"--set", "ASSAYNAMES=X", "--set", "FEEDCOMPS=A,X", "--fix", "FCR(A)=40", "--fix", "FCR(X)=60"};
    const auto withX = [&](const char* array, std::vector<std::string> more) {
        for (const auto& [key, value] : {std::pair{"A", "0.2"}, {"B", "0.3"}, {"C", "0.5"}})
            more.insert(more.end(), {"--fix", std::string("ASSAYS(X).") + array + "(" + key + ")=" + value});
        return more;
    };
    const std::vector<std::string> freed{"--set", "ASSAYS(X).ZN(A)=0.2", "--set", "ASSAYS(X).ZN(A).SPEC=FREE",
                                         "--set", "ASSAYS(X).ZN(B)=0.3", "--set", "ASSAYS(X).ZN(B).SPEC=FREE",
                                         "--set", "ASSAYS(X).ZN(C)=0.5", "--set", "ASSAYS(X).ZN(C).SPEC=FREE"};
    const std::vector<std::string> stdVol{"--set", "ASSAYNAMES=X", "--set", "COMPBASIS=StdVol-Frac", "--set", "FEEDCOMPS=A,X", "--fix",
                                          "ZVLSTDR(A)=0.4", "--fix", "ZVLSTDR(X)=0.6", "--fix", "VLSTDC(A)=0.04",
                                          "--fix", "VLSTDC(B)=0.06", "--fix", "VLSTDC(C)=0.09"};
    struct Case {
        std::vector<std::string> given;
        int status;
        std::string lead;  // the message's line on the error stream starts so
        std::vector<std::string> says;
        std::vector<std::string> followed;  // `given` as the message says
    };
    const std::string over = "are over the components (A, B, C) only: an assay or a blend names components, never "
                             "another assay or blend";
    const std::string ownZN = "ASSAYS(X).ZN, which the model fixes (warned above); to give ASSAYS(X) by its ";
    const Case cases[] = {
        // a blend keyed by an assay
        {Joined(assay, {"--set", "BLENDNAMES=Z", "--set", "FEEDCOMPS=A,X,Z", "--fix", "FCR(A)=40", "--fix", "FCR(X)=40",
                        "--fix", "FCR(Z)=20", "--fix", "BLENDS(Z).ZN(X)=0.6", "--fix", "BLENDS(Z).ZN(A)=0.4"}),
         driver::kExitBadInput, "modelhost: --fix BLENDS(Z).ZN(X)=0.6: array ZN of BLENDS(Z) has no element ZN(X)",
         {"; X is an assay of ASSAYNAMES, and the ZN of BLENDS(Z) " + over,
          "0.6 of X, by its ZN, is given over the components by --fix 'BLENDS(Z).ZN(A)=0.52' --fix "
          "'BLENDS(Z).ZN(B)=0.18' --fix 'BLENDS(Z).ZN(C)=0.3' in place of --fix BLENDS(Z).ZN(X)=0.6 and --fix "
          "BLENDS(Z).ZN(A)=0.4"},
         Joined(assay, {"--set", "BLENDNAMES=Z", "--set", "FEEDCOMPS=A,X,Z", "--fix", "FCR(A)=40", "--fix",
                        "FCR(X)=40", "--fix", "FCR(Z)=20", "--fix", "BLENDS(Z).ZN(A)=0.52", "--fix",
                        "BLENDS(Z).ZN(B)=0.18", "--fix", "BLENDS(Z).ZN(C)=0.3"})},
        // an assay by its mass fractions, and by its standard-volume ones
        {withX("ZMN", mixed), driver::kExitUnsolved,
         "modelhost: solve ORVALEN: ASSAYS(X).ZMN(A), ASSAYS(X).ZMN(B) and ASSAYS(X).ZMN(C) are computed from " + ownZN +
             "mass fractions, free the ZN they are computed from, started at the fractions given: --set "
             "'ASSAYS(X).ZN(A)=0.2' --set 'ASSAYS(X).ZN(A).SPEC=FREE' --set 'ASSAYS(X).ZN(B)=0.3'",
         {},
         Joined(withX("ZMN", mixed), freed)},
        {withX("ZVLSTDN", stdVol), driver::kExitUnsolved,
         "modelhost: solve ORVALEN: ASSAYS(X).ZVLSTDN(A), ASSAYS(X).ZVLSTDN(B) and ASSAYS(X).ZVLSTDN(C) are computed "
         "from " + ownZN + "standard-volume fractions, free the ZN",
         {},
         Joined(withX("ZVLSTDN", stdVol), freed)},
        // a negative fraction
        {Joined(mixed, {"--fix", "ASSAYS(X).ZN(A)=0.8", "--fix", "ASSAYS(X).ZN(B)=-0.3", "--fix", "ASSAYS(X).ZN(C)=0.5"}),
         driver::kExitUnsolved,
         "modelhost: solve ORVALEN: you fixed ASSAYS(X).ZN(B) = -0.3 kmol/kmol, below its bounds [0.0, 1.0] kmol/kmol "
         "(warned above): give it a value within its bounds; the solver reports: ",
         {},
         Joined(mixed, {"--fix", "ASSAYS(X).ZN(A)=0.8", "--fix", "ASSAYS(X).ZN(B)=0", "--fix", "ASSAYS(X).ZN(C)=0.2"})},
        // a member of FEEDCOMPS misspelt
        {{"--set", "ASSAYNAMES=CRUDE", "--fix", "ASSAYS(CRUDE).ZN(C)=1", "--set", "FEEDCOMPS=A,CRUDO"},
         driver::kExitBadInput,
         "modelhost: --set FEEDCOMPS=A,CRUDO: CRUDO is neither a component",
         {"or leave it out; did you mean CRUDE?\n"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        const Outcome r = Run("solve", Joined(stream, c.given));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has("\n" + r.err, "\n" + c.lead)) << r.err;  // a line of its own starts so
        for (const std::string& s : c.says) EXPECT_TRUE(Has(r.err, s)) << r.err;
        if (c.followed.empty()) continue;
        // Followed, from either start.
        for (const char* start : {"split", "defaults"}) {
            const Outcome after = Run("solve", Joined(Joined(stream, c.followed), {"--start", start}));
            EXPECT_EQ(after.status, 0) << start << ": " << after.err;
        }
    }
    // A value out of its bounds leads only a failure of the iterations: a
    // system refused before them has its own way out (the fix to drop).
    const Outcome result = Run("solve", {"--components", "A,B,C", "--fix", "Y(A)=5"});
    EXPECT_TRUE(Has(result.err, "\nmodelhost: solve ORVALEN: the system is not square")) << result.err;
    // The assay freed as told is the one its mass fractions give by hand:
    // ZN(i) in proportion to ZMN(i) / MW(i), with the stand-in weights of A,
    // B and C (16, 30, 44 kg/kmol).
    const Outcome freedRun = Run("solve", Joined(Joined(stream, withX("ZMN", mixed)), freed));
    ASSERT_EQ(freedRun.status, 0) << freedRun.err;
    const auto solved = testing_helpers::SolvedValues(freedRun.out);
    const double moles[] = {0.2 / 16, 0.3 / 30, 0.5 / 44}, total = moles[0] + moles[1] + moles[2];
    EXPECT_NEAR(solved.at("ASSAYS(X).ZN(A)"), moles[0] / total, 1e-11);
    EXPECT_NEAR(solved.at("ASSAYS(X).ZN(B)"), moles[1] / total, 1e-11);
    EXPECT_NEAR(solved.at("ASSAYS(X).ZN(C)"), moles[2] / total, 1e-11);
}

}  // namespace
