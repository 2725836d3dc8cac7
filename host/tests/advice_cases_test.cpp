// Advice on the user's fixes, checked by following it: each run warns with
// the words its case gives (or, where the drive gives no ground for a
// verdict, gives none), and the run its warning advises is accepted and no
// longer draws that warning, solving where the advised run is square. And
// a road that cannot be driven leaves the options unchecked, never judged,
// and never changes the run's exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <sstream>

#include "host/drive/library.h"
#include "host/modelhost/cli.h"
#include "host/modelhost/fix_advice.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"
#include "host/tests/driver_helpers.h"

namespace {

using testing_helpers::Has;
using testing_helpers::Outcome;
using Args = std::vector<std::string>;

// The stream on `components` with T, P, the total flow and each
// component's flow (10 each) fixed: square on the default road.
Args Stream(const char* command, const Args& components, const Args& more) {
    std::string list;
    for (const std::string& c : components) list += (list.empty() ? "" : ",") + c;
    Args args{command, "ORVALEN", "--components", list, "--fix", "T=80", "--fix", "P=2",
              "--fix", "FR=" + std::to_string(10 * components.size())};
    for (const std::string& c : components) args.insert(args.end(), {"--fix", "FCR(" + c + ")=10"});
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// `args` without the option and value pairs given in `dropped`.
Args Without(Args args, const Args& dropped) {
    for (std::size_t i = 0; i + 1 < dropped.size(); i += 2)
        for (std::size_t j = 0; j + 1 < args.size(); ++j)
            if (args[j] == dropped[i] && args[j + 1] == dropped[i + 1]) {
                const auto at = args.begin() + static_cast<std::ptrdiff_t>(j);
                args.erase(at, at + 2);
                break;
            }
    return args;
}

Args Joined(Args args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

const Args kABC = {"A", "B", "C"};
const Args kAB = {"A", "B"};

Args Components(int n) {
    Args names;
    for (int i = 0; i < n; ++i) names.push_back("C" + std::to_string(i));
    return names;
}

// Any exit status.
constexpr int kAny = -1;

struct Case {
    const char* what;
    Args args;
    int status;                 // the run's own
    Args words;                 // all in one warning; none: no warning expected to hold them
    Args absent;                // nowhere on the error stream
    Args followed = {};         // the advised run; none where nothing is advised
    int followedStatus = 0;
    Args followedAbsent = {};   // nowhere on the advised run's error stream
};

// The stream on `components` (C1, C2, ...) at 30 C and 40 bar, 100 kmol/hr
// with every component's flow fixed: square on the default road.
Args Feed(int components, const Args& more) {
    std::string list;
    Args args{"solve", "ORVALEN", "--components", "", "--fix", "FR=100"};
    for (int i = 1; i <= components; ++i) {
        const std::string c = "C" + std::to_string(i);
        list += (i > 1 ? "," : "") + c;
        const double flow = i == 1 ? 100.0 - 2.0 * (components - 1) : 2.0;
        args.insert(args.end(), {"--fix", "FCR(" + c + ")=" + std::to_string(flow)});
    }
    args[3] = list;
    args.insert(args.end(), {"--fix", "T=30", "--fix", "P=40"});
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// README's first stream without its temperature: the model's own fix of T
// (FEEDSPEC=TP) then holds it at its default.
Args FirstStream(const Args& more) {
    return Joined({"solve", "ORVALEN", "--components", "A,B,C", "--fix", "FR=100", "--fix", "FCR(A)=20", "--fix",
                   "FCR(B)=30", "--fix", "FCR(C)=50"},
                  more);
}

// Fixed one too many: which of the user's fixes to drop, at any number of
// them, or which of the model's own fixes to free; each way out offered is
// followed and solves.
void AddOverSpecified(std::vector<Case>& cases) {
    const Args vfr = {"--fix", "VFR=0.5"};
    for (int n : {5, 6, 12})
        cases.push_back({"one fix too many among many: the fix to drop is named", Feed(n, vfr), driver::kExitUnsolved,
                         {"variable(s) fixed too many: you fixed", "FCR(C" + std::to_string(n) + ")",
                          ": drop the fix of VFR;"},
                         {"fix fewer", "more: drop"}, Feed(n, {}), 0, {"not square"}});
    const Args pressureEnthalpy = {"--fix", "P=40", "--fix", "H=-0.0146"};
    const Args wayOut = {"you fixed P, H, FCR(A), FCR(B), FCR(C): drop the fix of H, or free T (the model fixes it "
                         "at 25.0 C): --set T.SPEC=FREE;"};
    cases.push_back({"the model's own fix is the other way out", FirstStream(pressureEnthalpy), driver::kExitUnsolved, wayOut,
                     {}, FirstStream(Joined(pressureEnthalpy, {"--set", "T.SPEC=FREE"})), 0, {"not square"}});
    cases.push_back({"dropping the user's fix instead", FirstStream(pressureEnthalpy), driver::kExitUnsolved, wayOut, {},
                     FirstStream({"--fix", "P=40"}), 0, {"not square"}});
    cases.push_back({"a surplus equation over fixed values only: the user's fix is named to drop",
                     FirstStream({"--fix", "PFLASH2(1).T=50"}), driver::kExitUnsolved,
                     {"you fixed PFLASH2(1).T: drop that fix;",
                      "'KZ_Eqn23' hold no unknown, only the fixed values PFLASH2(1).T, T"},
                     {}, FirstStream({}), 0, {"not square"}});
    cases.push_back({"the same over the component flows", FirstStream({"--fix", "ZN(A)=0.2"}), driver::kExitUnsolved,
                     {": drop the fix of ZN(A);", "hold no unknown, only the fixed values"}, {}, FirstStream({}), 0,
                     {"not square"}});
    // The model's own fixes freed in place of dropping the user's.
    const Args vfrOnly = {"solve", "ORVALEN", "--components", "A,B,C", "--set", "FEEDSPEC=TP", "--fix", "VFR=0.5"};
    for (const char* freed : {"T", "P"})
        cases.push_back({"a fix on top of the road's: free what the road fixes", vfrOnly, driver::kExitUnsolved,
                         {"you fixed VFR: drop that fix, or free T (the model fixes it at 25.0 C): --set T.SPEC=FREE, "
                          "or free P (the model fixes it at 1.0 bar): --set P.SPEC=FREE;"},
                         {}, Joined(vfrOnly, {"--set", std::string(freed) + ".SPEC=FREE"}), 0, {"not square"}});
    const Args massFlow = {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "F=1000"};
    cases.push_back({"the flow in the other basis", massFlow, driver::kExitUnsolved,
                     {"you fixed F: drop that fix, or free FR (the model fixes it at 10.0 kmol/hr): --set FR.SPEC=FREE;"},
                     {}, Joined(massFlow, {"--set", "FR.SPEC=FREE"}), 0, {"not square"}});
    const Args lwe = {"solve", "PROPS_LWE", "--components", "WATER,A,B", "--fix", "T=60", "--fix", "P=2",
                      "--fix", "Z(WATER)=0.2", "--fix", "Z(A)=0.3", "--fix", "Z(B)=0.5"};
    cases.push_back({"a sub-model alone: only the drop whose solve converges is offered", Joined(lwe, {"--fix", "LF1=0.5"}),
                     driver::kExitUnsolved,
                     {": drop the fix of LF1; dropping the fix of Z(WATER), of Z(A), of Z(B), of T or of P squares "
                      "the count only"},
                     {}, lwe, 0, {"not square"}});
}

// The line of `err` (a warning, or the error that ends the run) that holds
// every word, or "".
std::string MessageWith(const std::string& err, const Args& words) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("modelhost: ", 0) == 0 &&
            std::all_of(words.begin(), words.end(), [&](const std::string& w) { return Has(line, w); }))
            return line;
    return {};
}

std::vector<Case> Cases() {
    const Args lf1 = {"--fix", "LF1=0.5"};
    const Args propMode = {"--set", "PFLASH2(1).PROPMODE=Local"};
    std::vector<Case> cases = {
        {"a setting of a member the other roads lack is left out of them, and the advice says to drop it",
         Stream("check", kABC, Joined(lf1, propMode)), 0,
         {"--fix LF1=0.5: LF1 is in no equation with VALIDPHASES=Vapor-Liquid",
          "Vapor-Liquid-FreeWater or Vapor-Liquid-Liquid (each without --set PFLASH2(1).PROPMODE=Local, which names "
          "nothing there; with --set T.SPEC=FREE in place of --fix T=80) puts LF1 in an equation"},
         {"no value of"},
         Without(Stream("solve", kABC,
                        Joined(lf1, {"--set", "VALIDPHASES=Vapor-Liquid-FreeWater", "--set", "T.SPEC=FREE"})),
                 {"--fix", "T=80"}),
         0, {"LF1 is in no equation"}},
        {"kept, that setting would be refused",
         Stream("check", kABC, Joined(Joined(lf1, propMode), {"--set", "VALIDPHASES=Vapor-Liquid-Liquid"})),
         driver::kExitBadInput, {}, {"warning"}},
        {"a drive that never settled gives no verdict on a fix",
         Stream("solve", kABC, {"--rounds", "1", "--set", "LF1.SPEC=FIXED"}), driver::kExitUnsolved, {},
         {"in no equation", "no value of"}},
        {"a fix on a component a long list's roads are not driven over is judged as at three",
         Stream("check", Components(12), {"--fix", "ZR(C9)=0.5"}), 0,
         {"--fix ZR(C9)=0.5: ZR(C9) is in no equation with COMPBASIS=Mole-Flow",
          "FCR(C0), FCR(C1), FCR(C10), FCR(C11), FCR(C2), FCR(C3), FCR(C4), FCR(C5) and 4 more are fixed in its place",
          "--set COMPBASIS=Mole-Frac puts ZR(C9) in an equation"},
         {},
         Stream("check", Components(12), {"--fix", "ZR(C9)=0.5", "--set", "COMPBASIS=Mole-Frac"}), 0,
         {"ZR(C9) is in no equation"}},
        {"the user's own VFR is replaced, and VF's value carried",
         Stream("solve", kABC, {"--fix", "VFR=0.3", "--fix", "VF=0.5"}), driver::kExitUnsolved,
         {"--set FEEDSPEC=PV --fix VFR=0.5 in place of --fix VFR=0.3 and --fix VF=0.5, without --fix T=80"},
         {},
         Without(Stream("solve", kABC, {"--set", "FEEDSPEC=PV", "--fix", "VFR=0.5"}), {"--fix", "T=80"}), 0,
         {"warning"}},
        {"VF fixed by its spec: the value it holds is carried",
         Stream("solve", kABC, {"--set", "VF=0.25", "--set", "VF.SPEC=FIXED"}), driver::kExitUnsolved,
         {"--set FEEDSPEC=PV --fix VFR=0.25 in place of --set VF.SPEC=FIXED, without --fix T=80"},
         {"VFR=FIXED"},
         Without(Stream("solve", kABC, {"--set", "VF=0.25", "--set", "FEEDSPEC=PV", "--fix", "VFR=0.25"}),
                 {"--fix", "T=80"}),
         0, {"warning"}},
        {"a value within the bound tolerance of the flash's bound is within it",
         {"solve", "ORVALEN", "--components", "A,B", "--fix", "P=500.0001"}, 0, {},
         {"no solution lies within the bounds"}},
        {"a value beyond that tolerance is not",
         {"solve", "ORVALEN", "--components", "A,B", "--fix", "P=500.01"}, kAny,
         {"--fix P=500.01: P = 500.01 bar is above PFLASH2(1).P's upper bound 500.0 bar"}, {}},
        {"fixes with the same advice share one line, wherever they stand",
         Stream("solve", kABC, {"--fix", "HL=1", "--fix", "FMR=1", "--fix", "HV=1"}), 0,
         {"--fix HL=1, --fix HV=1: HL and HV are in no equation on this road"}, {}},
        {"the flow's advice, followed in place of FR",
         Stream("solve", kABC, {"--fix", "HL=1", "--fix", "FMR=1", "--fix", "HV=1"}), 0,
         {"--fix FMR=1: FMR is in no equation with FLOWBASIS=Mole",
          "FR (Specified total molar flow) is fixed in its place",
          "--set FLOWBASIS=Mass puts FMR in an equation"},
         {},
         Without(Stream("solve", kABC, {"--set", "FLOWBASIS=Mass", "--fix", "FMR=1"}), {"--fix", "FR=30"}), 0,
         {"FMR is in no equation"}},
    };
    // Three hundred segments make each road's drive larger than the drives
    // together may be: the options are left unchecked, not judged.
    std::string segments = "Segments=S0";
    for (int i = 1; i < 300; ++i) segments += ",S" + std::to_string(i);
    cases.push_back({"roads too large to drive are not checked",
                     {"describe", "ORVALEN", "--components", "A,B,C", "--object", "IN_F", "--set",
                      "POLYMER_IN_STREAM=Yes", "--list-option", segments, "--set", "HL.SPEC=FIXED"},
                     0,
                     {"--set HL.SPEC=FIXED: HL is in no equation on this road", "whether another value of FLOWBASIS, "
                      "COMPBASIS, FEEDSPEC or VALIDPHASES puts it in one was not checked"},
                     {"no value of"}});
    // VF on a road of one phase is in no equation: the roads of two hold it.
    for (const char* phases : {"Vapor-Only", "Liquid-Only", "Liquid-FreeWater"}) {
        const std::string road = std::string("VALIDPHASES=") + phases;
        cases.push_back({"VF on a road of one phase", Stream("solve", kAB, {"--set", road, "--fix", "VF=0.5"}), 0,
                         {"--fix VF=0.5: VF is in no equation with " + road,
                          "--set VALIDPHASES=Vapor-Liquid, Vapor-Liquid-FreeWater or Vapor-Liquid-Liquid (each with "
                          "--set T.SPEC=FREE in place of --fix T=80) puts VF in an equation"},
                         {"FEEDSPEC=PV"},
                         Without(Stream("solve", kAB,
                                        {"--set", "VALIDPHASES=Vapor-Liquid", "--fix", "VF=0.5", "--set", "T.SPEC=FREE"}),
                                 {"--fix", "T=80"}),
                         0, {"VF is in no equation"}});
    }
    AddOverSpecified(cases);
    return cases;
}

// The roads' advice carries its whole run: the fix that the road frees to
// be square, the settings that name nothing there, whatever components the
// user's settings name; and a setting of a member the run's road lacks is
// told the roads that have it.
std::vector<Case> WholeRunCases() {
    const Args first = {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=80", "--fix", "P=2", "--fix",
                        "FR=100", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50"};
    const Args lf1 = {"--fix", "LF1=0.3"};
    const Args fixT = {"--fix", "T=80"};
    const Args six = {"A", "B", "C", "D", "E", "F"};
    const auto road = [](const char* phases) { return Args{"--set", std::string("VALIDPHASES=") + phases, "--set",
                                                           "T.SPEC=FREE"}; };
    const std::string freeT = "(each with --set T.SPEC=FREE in place of --fix T=80) puts LF1 in an equation";
    const Args unsquare = {"LF1 is in no equation", "not square", "structurally singular"};
    std::vector<Case> cases = {
        {"the first stream of the README gains no warning", first, 0, {}, {"warning"}},
        {"each road of a second liquid frees what LF1 takes the place of; no flash member is fixed in its place",
         Joined(first, lf1), 0,
         {"--fix LF1=0.3: LF1 is in no equation with VALIDPHASES=Vapor-Liquid, so its value changes nothing on this "
          "road; --set VALIDPHASES=Liquid-FreeWater (with --set FCR(A).SPEC=FREE in place of --fix FCR(A)=20) or "
          "Vapor-Liquid-FreeWater or Vapor-Liquid-Liquid " + freeT},
         {"fixed in its place", "EFF"},
         Without(Joined(first, Joined(lf1, road("Vapor-Liquid-FreeWater"))), fixT), 0, {"LF1 is in no equation"}},
        {"the three-phase road followed", Joined(first, lf1), 0, {freeT}, {},
         Without(Joined(first, Joined(lf1, road("Vapor-Liquid-Liquid"))), fixT), 0, {"LF1 is in no equation"}},
        // Without WATER the free water stays absent, LF1 stays 1: square, no state.
        {"the free-water liquid road followed", Joined(first, lf1), 0, {"in place of --fix FCR(A)=20"}, {},
         Joined(Without(Joined(first, lf1), {"--fix", "FCR(A)=20"}),
                {"--set", "VALIDPHASES=Liquid-FreeWater", "--set", "FCR(A).SPEC=FREE"}),
         driver::kExitUnsolved, unsquare},
        {"six components: the roads, driven over a few, free alike", Stream("check", six, lf1), 0,
         {"--fix LF1=0.3: LF1 is in no equation", "Vapor-Liquid-FreeWater or Vapor-Liquid-Liquid " + freeT},
         {"fixed in its place", "fix fewer"},
         Without(Stream("solve", six, Joined(lf1, road("Vapor-Liquid-FreeWater"))), fixT), 0,
         {"LF1 is in no equation"}},
        {"two fixes a road holds only over-specified by two: not offered", Stream("check", kABC, {"--fix", "LF1=0.3",
                                                                                             "--fix", "LF2=0.1"}),
         0,
         {"--fix LF1=0.3, --fix LF2=0.1: LF1 and LF2 are in no equation on this road",
          "VALIDPHASES=Liquid-FreeWater, Vapor-Liquid-FreeWater or Vapor-Liquid-Liquid puts them in an equation, but "
          "in a system that no one fix freed makes square"},
         {"--set VALIDPHASES"}},
        {"six components on the three-phase road: square", Stream("check", six, lf1), 0, {freeT}, {},
         Without(Stream("solve", six, Joined(lf1, road("Vapor-Liquid-Liquid"))), fixT), kAny, unsquare},
    };
    // A flash member's setting of a component past the first four (or
    // named 1, as the flash's element is) is left out where that flash is not.
    for (const char* last : {"E", "1"}) {
        const Args components = {"A", "B", "C", "D", last};
        const std::string eff = std::string("PFLASH2(1).EFF(") + last + ")=0.9";
        cases.push_back({"a flash member's setting of a component the probe would cut",
                         Stream("check", components, Joined(lf1, {"--set", eff})), 0,
                         {"Vapor-Liquid-FreeWater or Vapor-Liquid-Liquid (each without --set " + eff +
                          ", which names nothing there; with --set T.SPEC=FREE in place of --fix T=80) puts LF1 in an "
                          "equation"},
                         {},
                         Without(Stream("solve", components, Joined(lf1, road("Vapor-Liquid-FreeWater"))), fixT), 0,
                         {"LF1 is in no equation"}});
    }
    return cases;
}

void ExpectEachAdvisedRunWorks(const std::vector<Case>& cases) {
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = testing_helpers::CliOn(model.get(), c.args);
        if (c.status != kAny) {
            EXPECT_EQ(r.status, c.status) << r.err;
        }
        if (!c.words.empty()) {
            EXPECT_FALSE(MessageWith(r.err, c.words).empty()) << r.err;
        }
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(r.err, a)) << r.err;
        if (c.followed.empty()) continue;
        const Outcome followed = testing_helpers::CliOn(model.get(), c.followed);
        if (c.followedStatus != kAny) {
            EXPECT_EQ(followed.status, c.followedStatus) << followed.err;
        }
        for (const std::string& a : c.followedAbsent) EXPECT_FALSE(Has(followed.err, a)) << followed.err;
    }
}

TEST(AdviceCases, EachAdvisedRunWorks) { ExpectEachAdvisedRunWorks(Cases()); }

TEST(AdviceCases, EachAdvisedRoadCarriesItsWholeRun) { ExpectEachAdvisedRunWorks(WholeRunCases()); }

// A flash member fixed on a road without that flash is refused, told the
// roads that have it; followed, the run takes it.
TEST(AdviceCases, AMemberOfAnotherRoadIsToldItsRoads) {
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    // A member of a component the probe would cut is driven with it kept.
    const std::pair<Args, std::string> cases[] = {
        {kABC, "PFLASH3(1).T"}, {Components(6), "PFLASH3(1).T"}, {Components(6), "PFLASH3(1).X1(C5)"}};
    for (const auto& [components, member] : cases) {
        SCOPED_TRACE(member);
        const Args args = Stream("check", components, {"--fix", member + "=0.3"});
        const Outcome r = testing_helpers::CliOn(model.get(), args);
        EXPECT_EQ(r.status, driver::kExitBadInput);
        EXPECT_TRUE(Has(r.err, "array PFLASH3 of the model has no element PFLASH3(1)")) << r.err;
        EXPECT_TRUE(Has(r.err, "; " + member + " is there with --set VALIDPHASES=Vapor-Liquid-Liquid")) << r.err;
        const Outcome followed =
            testing_helpers::CliOn(model.get(), Joined(args, {"--set", "VALIDPHASES=Vapor-Liquid-Liquid"}));
        EXPECT_EQ(followed.status, 0) << followed.err;
        EXPECT_FALSE(Has(followed.err, "no element")) << followed.err;
    }
}

// The stream driven on its first road with HL fixed, which no equation
// holds, for the advice to be asked about.
class DrivenStream : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
        ASSERT_TRUE(library) << error;
        factory = library->Factory("ORVALEN", error);
        ASSERT_TRUE(factory) << error;
        options.setComponents = true;
        options.components = kAB;
        options.settings = {{"T", "80", true}, {"P", "2", true}, {"HL", "5", true}};
        model = factory();
        report = driver::Drive(*model, options);
        ASSERT_TRUE(report.ok() && report.settled);
    }
    void TearDown() override {
        if (model) model->Release();
        host::resetGlobals();
        host::clearLogs();
    }
    std::unique_ptr<driver::ModelLibrary> library;
    driver::FactoryFunction factory = nullptr;
    driver::DriveOptions options;
    KZ_ModelType* model = nullptr;
    driver::DriveReport report;
};

// Roads that cannot be driven (memory runs out, a drive fails) leave the
// options unchecked: the warning says so, and judges none.
TEST_F(DrivenStream, RoadsNotDrivenLeaveTheOptionsUnchecked) {
    const driver::Redrive failing = [](const driver::DriveOptions&) -> std::optional<driver::Road> {
        return std::nullopt;
    };
    const driver::Redrive exhausted = [](const driver::DriveOptions&) -> std::optional<driver::Road> {
        throw std::bad_alloc();
    };
    const driver::FixAdvice failed = driver::AdviseFixes(*model, report, options, failing);
    ASSERT_EQ(failed.warnings.size(), 1u);
    EXPECT_TRUE(Has(failed.warnings[0], "--fix HL=5: HL is in no equation on this road")) << failed.warnings[0];
    EXPECT_TRUE(Has(failed.warnings[0], "whether another value of FLOWBASIS, COMPBASIS, FEEDSPEC or VALIDPHASES puts "
                                        "it in one was not checked"))
        << failed.warnings[0];
    EXPECT_FALSE(Has(failed.warnings[0], "no value of")) << failed.warnings[0];
    const driver::FixAdvice out = driver::AdviseFixes(*model, report, options, exhausted);
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_TRUE(Has(out.warnings[0], "not checked")) << out.warnings[0];
}

// A road's drive leaves the host's logs as it found them, and memory
// running out in it is a road not driven.
TEST_F(DrivenStream, ARoadsDriveLeavesTheLogsAndSurvivesMemoryRunningOut) {
    const std::size_t assignments = host::assignmentLog().size(), declarations = host::declarationLog().size();
    const std::optional<driver::Road> road = driver::RoadOf(factory, options);
    ASSERT_TRUE(road);
    EXPECT_TRUE(road->fixed.count("HL"));
    EXPECT_FALSE(road->inEquation.count("HL"));
    EXPECT_EQ(host::assignmentLog().size(), assignments);
    EXPECT_EQ(host::declarationLog().size(), declarations);
    const driver::FactoryFunction exhausted = []() -> KZ_ModelType* { throw std::bad_alloc(); };
    EXPECT_FALSE(driver::RoadOf(exhausted, options));
}

}  // namespace
