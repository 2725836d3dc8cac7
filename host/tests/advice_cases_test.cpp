// Advice on the user's fixes, checked by following it: each run warns with
// the words its case gives (or, where the drive gives no ground for a
// verdict, gives none), and the run its warning advises is accepted and no
// longer draws that warning, solving where the advised run is square. And
// a road that cannot be driven leaves the options unchecked, never judged,
// and never changes the run's exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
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
    Args followedOut = {};      // on the advised run's standard output: the values the user meant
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

// A vapour fraction fixed on every road of the stream's phases, and its
// advice followed: VF (or VFR) comes out as the user gave it. A road of
// one phase holds it in no equation and is told the roads that do; a road
// of two or three phases holds it one too many beside T and P, and T is
// freed for it, never VFR (which carries the phase factors) fixed in its
// place; so square, the fix is not warned against.
void AddVapourFractionOnEveryRoad(std::vector<Case>& cases) {
    const Args base = {"solve", "ORVALEN", "--components", "WATER,A,B", "--fix", "P=5", "--fix", "FR=100",
                       "--fix", "FCR(WATER)=20", "--fix", "FCR(A)=30", "--fix", "FCR(B)=50", "--fix", "T=80"};
    const Args fixT = {"--fix", "T=80"}, freeT = {"--set", "T.SPEC=FREE"};
    const auto phases = [](const std::string& road) { return Args{"--set", "VALIDPHASES=" + road}; };
    const std::pair<const char*, const char*> twoOrMore[] = {
        {"Vapor-Liquid", "PFLASH2(1)"}, {"Vapor-Liquid-FreeWater", "PFLASH2W(1)"}, {"Vapor-Liquid-Liquid", "PFLASH3(1)"}};
    for (const char* fraction : {"VF", "VFR"})
        for (const char* one : {"Vapor-Only", "Liquid-Only", "Liquid-FreeWater"})
            for (const auto& [road, flash] : twoOrMore) {
                const Args given = {"--fix", std::string(fraction) + "=0.3"};
                const Args args = Joined(base, Joined(phases(one), given));
                cases.push_back({"a vapour fraction on a road of one phase, followed to a road that holds it", args, 0,
                                 {"--fix " + std::string(fraction) + "=0.3: " + fraction +
                                  " is in no equation with VALIDPHASES=" + one,
                                  "--set VALIDPHASES=Vapor-Liquid, Vapor-Liquid-FreeWater or Vapor-Liquid-Liquid "
                                  "(each with --set T.SPEC=FREE in place of --fix T=80) puts " + std::string(fraction) +
                                  " in an equation"},
                                 {"not tried", "count only"},
                                 Without(Joined(base, Joined(phases(road), Joined(given, freeT))), fixT), 0,
                                 {"warning"},
                                 {std::string(flash) + "." + fraction + " = 0.3  kmol/kmol"}});
            }
    for (const auto& [road, flash] : twoOrMore) {
        const Args vf = {"--fix", "VF=0.3"};
        cases.push_back({"VF beside T and P: T is freed for it, not VFR fixed in its place",
                         Joined(base, Joined(phases(road), vf)), driver::kExitUnsolved,
                         {"--fix VF=0.3: VF is a result here, fixed one too many; VFR, which FEEDSPEC may fix instead, "
                          "is not VF on this road",
                          "; run it with --set T.SPEC=FREE in place of --fix T=80"},
                         {"FEEDSPEC=PV", "not tried"},
                         Without(Joined(base, Joined(phases(road), Joined(vf, freeT))), fixT), 0,
                         {"warning"},
                         {std::string(flash) + ".VF = 0.3  kmol/kmol"}});
        // P not given: the model's default P is freed, not the user's T.
        const Args noP = Without(Joined(base, Joined(phases(road), vf)), {"--fix", "P=5"});
        cases.push_back({"VF beside T and the model's default P: P is freed, T kept", noP, driver::kExitUnsolved,
                         {"--fix VF=0.3: VF is a result here", "; run it with --set P.SPEC=FREE"},
                         {"T.SPEC=FREE", "FEEDSPEC=PV"},
                         Joined(noP, {"--set", "P.SPEC=FREE"}), 0, {"warning"},
                         {std::string(flash) + ".VF = 0.3  kmol/kmol", std::string(flash) + ".T = 80.0  C"}});
    }
}

std::vector<Case> Cases() {
    const Args lf1 = {"--fix", "LF1=0.3"};
    const Args propMode = {"--set", "PFLASH2(1).PROPMODE=Local"};
    std::vector<Case> cases = {
        {"a setting of a member the other roads lack is left out of them, and the advice says to drop it",
         Stream("check", kABC, Joined(lf1, propMode)), 0,
         {"--fix LF1=0.3: LF1 is in no equation with VALIDPHASES=Vapor-Liquid",
          "--set VALIDPHASES=Vapor-Liquid-Liquid (without --set PFLASH2(1).PROPMODE=Local, which names nothing there; "
          "with --set T.SPEC=FREE in place of --fix T=80) puts LF1 in an equation"},
         {"no value of", "FreeWater"},
         Without(Stream("solve", kABC,
                        Joined(lf1, {"--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "T.SPEC=FREE"})),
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
        {"VF beside the user's own VFR: VFR, which is not VF here, is not offered in its place",
         Stream("solve", kABC, {"--fix", "VFR=0.3", "--fix", "VF=0.5"}), driver::kExitUnsolved, {},
         {"FEEDSPEC=PV", "--fix VFR=0.5"}},
        {"VF fixed by its spec: the state is freed for it, and the value it holds comes out",
         Stream("solve", kABC, {"--set", "VF=0.25", "--set", "VF.SPEC=FIXED"}), driver::kExitUnsolved,
         {"--set VF.SPEC=FIXED: VF is a result here, fixed one too many",
          "run it with --set T.SPEC=FREE in place of --fix T=80"},
         {"FEEDSPEC=PV", "VFR=FIXED"},
         Without(Stream("solve", kABC, {"--set", "VF=0.25", "--set", "VF.SPEC=FIXED", "--set", "T.SPEC=FREE"}),
                 {"--fix", "T=80"}),
         0, {"warning"}, {"PFLASH2(1).VF = 0.25  kmol/kmol"}},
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
                          "--set VALIDPHASES=Vapor-Liquid or Vapor-Liquid-Liquid (each with --set T.SPEC=FREE in "
                          "place of --fix T=80) puts VF in an equation"},
                         {"FEEDSPEC=PV", "Vapor-Liquid-FreeWater or", "squares the count only"},
                         Without(Stream("solve", kAB,
                                        {"--set", "VALIDPHASES=Vapor-Liquid", "--fix", "VF=0.5", "--set", "T.SPEC=FREE"}),
                                 {"--fix", "T=80"}),
                         0, {"VF is in no equation"}});
    }
    AddOverSpecified(cases);
    AddVapourFractionOnEveryRoad(cases);
    return cases;
}

// The roads' advice carries its whole run: the fix that the road frees to
// be square, the settings that name nothing there, whatever components the
// user's settings name; and a setting of a member the run's road lacks is
// told the roads that have it.
std::vector<Case> WholeRunCases() {
    const Args first = {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=80", "--fix", "P=2", "--fix",
                        "FR=100", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50"};
    const Args lf1 = {"--fix", "LF1=0.3"}, lf1p = {"--fix", "LF1=0.1"};
    const Args fixT = {"--fix", "T=80"};
    const Args six = {"A", "B", "C", "D", "E", "F"};
    const auto road = [](const char* phases) { return Args{"--set", std::string("VALIDPHASES=") + phases, "--set",
                                                           "T.SPEC=FREE"}; };
    const std::string freeT = "(with --set T.SPEC=FREE in place of --fix T=80) puts LF1 in an equation";
    const Args unsquare = {"LF1 is in no equation", "not square", "structurally singular"};
    // The feed first and P before T: T is freed all the same (P would
    // converge too).
    const Args stateLast = {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "FR=100", "--fix", "FCR(A)=20",
                            "--fix", "FCR(B)=30", "--fix", "FCR(C)=50", "--fix", "P=2", "--fix", "T=80"};
    const Args water = {"solve", "ORVALEN", "--components", "A,B,WATER", "--fix", "FR=100", "--fix", "FCR(A)=20",
                        "--fix", "FCR(B)=30", "--fix", "FCR(WATER)=50", "--fix", "T=80", "--fix", "P=2", "--fix",
                        "LF1=0.3"};
    const auto freed = [](const char* phases, const char* state) {
        return Args{"--set", std::string("VALIDPHASES=") + phases, "--set", std::string(state) + ".SPEC=FREE"};
    };
    std::vector<Case> cases = {
        {"the first stream of the README gains no warning", first, 0, {}, {"warning"}},
        {"a second liquid's fraction frees T on the road of two liquids; no free water forms without WATER",
         Joined(first, lf1), 0,
         {"--fix LF1=0.3: LF1 is in no equation with VALIDPHASES=Vapor-Liquid, so its value changes nothing on this "
          "road; --set VALIDPHASES=Vapor-Liquid-Liquid " + freeT},
         {"fixed in its place", "EFF", "FreeWater", "FCR(A).SPEC", "count only"},
         Without(Joined(first, Joined(lf1, road("Vapor-Liquid-Liquid"))), fixT), 0, {"LF1 is in no equation"},
         {"T = 82.1"}},
        {"the state is freed, T first, whatever the order of the options", Joined(stateLast, lf1), 0,
         {"; --set VALIDPHASES=Vapor-Liquid-Liquid " + freeT},
         {"FCR(A).SPEC", "FreeWater"},
         Without(Joined(stateLast, Joined(lf1, road("Vapor-Liquid-Liquid"))), fixT), 0, {"LF1 is in no equation"},
         {"T = 82.1"}},
        // With WATER each road is solved before it is offered: T freed
        // converges on the free-water road only; on the liquid with free
        // water and on the road of two liquids neither T nor P does.
        {"with WATER: the free-water road frees T", water, 0,
         {"--set VALIDPHASES=Vapor-Liquid-FreeWater (with --set T.SPEC=FREE in place of --fix T=80) puts LF1 in an "
          "equation; --set VALIDPHASES=Liquid-FreeWater or Vapor-Liquid-Liquid (each with --set T.SPEC=FREE in place "
          "of --fix T=80) squares the count only: the solve it leaves does not converge"},
         {"FCR(A).SPEC"},
         Joined(Without(water, fixT), freed("Vapor-Liquid-FreeWater", "T")), 0, {"LF1 is in no equation"}},
        {"with WATER: a road told as squaring the count only does not converge with T", water, 0,
         {"squares the count only"}, {},
         Joined(Without(water, fixT), freed("Vapor-Liquid-Liquid", "T")), driver::kExitUnsolved, {"not square"}},
        {"nor the liquid with free water", water, 0, {"squares the count only"}, {},
         Joined(Without(water, fixT), freed("Liquid-FreeWater", "T")), driver::kExitUnsolved, {"not square"}},
        // Six components at LF1=0.1: T freed does not converge there, P does.
        {"six components: the roads, driven over a few, free P where T does not converge", Stream("check", six, lf1p),
         0,
         {"--fix LF1=0.1: LF1 is in no equation", "--set VALIDPHASES=Vapor-Liquid-Liquid (with --set P.SPEC=FREE in "
          "place of --fix P=2) puts LF1 in an equation"},
         {"fixed in its place", "fix fewer", "FreeWater", "count only"},
         Joined(Without(Stream("solve", six, lf1p), {"--fix", "P=2"}), freed("Vapor-Liquid-Liquid", "P")), 0,
         {"LF1 is in no equation"}},
        {"six components at LF1=0.3: neither converges, the road is told so", Stream("check", six, lf1), 0,
         {"no value of FLOWBASIS, COMPBASIS or FEEDSPEC puts it in one; --set VALIDPHASES=Vapor-Liquid-Liquid " 
          "(with --set T.SPEC=FREE in place of --fix T=80) squares the count only: the solve it leaves does not "
          "converge"},
         {"puts LF1 in an equation"},
         Without(Stream("solve", six, Joined(lf1, road("Vapor-Liquid-Liquid"))), fixT), driver::kExitUnsolved,
         {"not square"}},
        {"T not given: the model's default T is freed, not the P the user gave",
         FirstStream({"--fix", "P=2", "--fix", "LF1=0.513066996377"}), 0,
         {"--set VALIDPHASES=Vapor-Liquid-Liquid (with --set T.SPEC=FREE) puts LF1 in an equation"},
         {"P.SPEC=FREE", "not tried"},
         FirstStream({"--fix", "P=2", "--fix", "LF1=0.513066996377", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set",
                      "T.SPEC=FREE"}),
         0, {"warning"}, {"T = 80.0  C"}},
        {"a run too large to try the road on: offered told as not tried, with its size", Stream("check", Components(50), lf1),
         0,
         {"--set VALIDPHASES=Vapor-Liquid-Liquid (with --set T.SPEC=FREE in place of --fix T=80; not tried at this "
          "size: a road is solved before it is offered only up to 1500 variables, and this run has 1514) puts LF1 in "
          "an equation"},
         {"count only"}},
        {"two fixes a road holds only over-specified by two: not offered", Stream("check", kABC, {"--fix", "LF1=0.3",
                                                                                             "--fix", "LF2=0.1"}),
         0,
         {"--fix LF1=0.3, --fix LF2=0.1: LF1 and LF2 are in no equation on this road",
          "VALIDPHASES=Vapor-Liquid-Liquid puts them in an equation, but in a system that no one fix freed makes "
          "square"},
         {"--set VALIDPHASES", "FreeWater"}},
    };
    // A flash member's setting of a component past the first four (or
    // named 1, as the flash's element is) is left out where that flash is
    // not. At LF1=0.1 the road frees P over E, T over 1: as each converges.
    for (const auto& [last, state] : {std::pair{"E", "P"}, std::pair{"1", "T"}}) {
        const Args components = {"A", "B", "C", "D", last};
        const std::string eff = std::string("PFLASH2(1).EFF(") + last + ")=0.9";
        const std::string fix = std::string(state) == "T" ? "T=80" : "P=2";
        cases.push_back({"a flash member's setting of a component the probe would cut",
                         Stream("check", components, Joined(lf1p, {"--set", eff})), 0,
                         {"--set VALIDPHASES=Vapor-Liquid-Liquid (without --set " + eff +
                          ", which names nothing there; with --set " + state + ".SPEC=FREE in place of --fix " + fix +
                          ") puts LF1 in an equation"},
                         {"count only"},
                         Joined(Without(Stream("solve", components, lf1p), {"--fix", fix}),
                                freed("Vapor-Liquid-Liquid", state)),
                         0, {"LF1 is in no equation"}});
    }
    return cases;
}

void ExpectEachAdvisedRunWorks(const std::vector<Case>& cases) {
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    // Rows that follow several ways out of one run share its outcome.
    std::map<Args, Outcome> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = runs.find(c.args);
        if (run == runs.end()) run = runs.emplace(c.args, testing_helpers::CliOn(model.get(), c.args)).first;
        const Outcome& r = run->second;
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
        for (const std::string& w : c.followedOut) EXPECT_TRUE(Has(followed.out, w)) << followed.out;
    }
}

TEST(AdviceCases, EachAdvisedRunWorks) { ExpectEachAdvisedRunWorks(Cases()); }

TEST(AdviceCases, EachAdvisedRoadCarriesItsWholeRun) { ExpectEachAdvisedRunWorks(WholeRunCases()); }

// The options a warning tells the user to type between `from` and `to`,
// as the shell splits them (single quotes taken off).
Args Typed(const std::string& line, const std::string& from, const std::string& to) {
    const std::size_t begin = line.find(from);
    if (begin == std::string::npos) return {};
    const std::size_t end = line.find(to, begin + from.size());
    std::istringstream words(line.substr(begin + from.size(), end - begin - from.size()));
    Args typed;
    for (std::string w; words >> w;) {
        std::erase(w, '\'');
        typed.push_back(w);
    }
    return typed;
}

// Values fixed in the members the stream computes from its feed: the
// advice gives them to the feed's own, and its options, typed as told in
// place of those fixes, solve the feed the user gave, not the default one.
TEST(AdviceCases, AFeedGivenInTheComputedMembersIsGivenToTheFeedsOwn) {
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    struct FeedCase {
        const char* what;
        Args components, given, more;
        std::string typed;  // what the advice tells to type
        Args meant;         // on the advised run's standard output
    };
    const auto fixes = [](const Args& pairs) {
        Args args;
        for (const std::string& p : pairs) args.insert(args.end(), {"--fix", p});
        return args;
    };
    const Args four = {"C1", "C2", "C3", "C4"};
    const FeedCase cases[] = {
        {"a total with component flows", four, fixes({"F=10", "FCN(C1)=1", "FCN(C2)=2", "FCN(C3)=3", "FCN(C4)=4"}),
         fixes({"T=80", "P=2"}), "--fix FR=10 --fix 'FCR(C1)=1' --fix 'FCR(C2)=2' --fix 'FCR(C3)=3' --fix 'FCR(C4)=4'",
         {"F = 10.0  kmol/hr", "FCN(C1) = 1.0  kmol/hr", "FCN(C4) = 4.0  kmol/hr"}},
        {"component flows alone carry their sum as the total", kABC, fixes({"FCN(A)=20", "FCN(B)=30", "FCN(C)=50"}),
         {}, "--fix FR=100.0 --fix 'FCR(A)=20' --fix 'FCR(B)=30' --fix 'FCR(C)=50'",
         {"F = 100.0  kmol/hr", "FCN(A) = 20.0  kmol/hr", "FCN(C) = 50.0  kmol/hr"}},
        {"a total with fractions", kABC, fixes({"F=100", "ZN(A)=0.2", "ZN(B)=0.3", "ZN(C)=0.5"}), {},
         "--fix FR=100 --set COMPBASIS=Mole-Frac --fix 'ZR(A)=0.2' --fix 'ZR(B)=0.3' --fix 'ZR(C)=0.5'",
         {"F = 100.0  kmol/hr", "ZN(A) = 0.2  kmol/kmol", "ZN(C) = 0.5  kmol/kmol"}},
        {"mass flows on the mass bases", kABC, fixes({"FM=3000", "FMCN(A)=500", "FMCN(B)=1000", "FMCN(C)=1500"}),
         {},
         "--set FLOWBASIS=Mass --fix FMR=3000 --set COMPBASIS=Mass-Flow --fix 'FMCR(A)=500' --fix 'FMCR(B)=1000' "
         "--fix 'FMCR(C)=1500'",
         {"FM = 3000.0  kg/hr", "FMCN(A) = 500.0  kg/hr", "FMCN(C) = 1500.0  kg/hr"}},
        {"mass fractions with a mass total", kABC, fixes({"ZMN(A)=0.2", "ZMN(B)=0.3", "ZMN(C)=0.5", "FM=1000"}), {},
         "--set FLOWBASIS=Mass --fix FMR=1000 --set COMPBASIS=Mass-Frac --fix 'ZMR(A)=0.2' --fix 'ZMR(B)=0.3' --fix "
         "'ZMR(C)=0.5'",
         {"FM = 1000.0  kg/hr", "ZMN(A) = 0.2  kg/kg", "ZMN(C) = 0.5  kg/kg"}},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string list;
        for (const std::string& n : c.components) list += (list.empty() ? "" : ",") + n;
        const Args base = Joined({"solve", "ORVALEN", "--components", list}, c.more);
        const Outcome r = testing_helpers::CliOn(model.get(), Joined(base, c.given));
        EXPECT_EQ(r.status, driver::kExitUnsolved) << r.err;
        const std::string told = MessageWith(r.err, {"warning: ", "computed from the stream's feed"});
        ASSERT_FALSE(told.empty()) << r.err;
        EXPECT_TRUE(Has(told, ": " + c.typed + " in place of ")) << told;
        // The failure leads with the same advice, the solver's words after it.
        const std::string failed = MessageWith(r.err, {"modelhost: solve ORVALEN: ", "; the solver reports: "});
        EXPECT_TRUE(Has(failed, c.typed)) << r.err;
        const Args typed = Typed(told, "those values: ", " in place of ");
        const Outcome followed = testing_helpers::CliOn(model.get(), Joined(base, typed));
        EXPECT_EQ(followed.status, 0) << followed.err;
        EXPECT_FALSE(Has(followed.err, "warning")) << followed.err;
        for (const std::string& w : c.meant) EXPECT_TRUE(Has(followed.out, w)) << followed.out;
    }
    // (A total on another basis than the flows, F with FMCN(i), is offered
    // two ways: ComponentFlowsAgainstTheirTotalKeepWhatEachWaySays.)
    // Where the user gave the feed's own, or freed it, the computed member
    // is not the feed: no such advice.
    for (const Args& more : {Args{"--fix", "F=1000"}, Args{"--set", "FR.SPEC=FREE", "--fix", "F=50"}}) {
        const Outcome r = testing_helpers::CliOn(model.get(), FirstStream(more));
        EXPECT_FALSE(Has(r.err, "computed from the stream's feed")) << r.err;
    }
}

// A value the solve printed ("  FCN(A) = 20.0  kmol/hr"); NaN where absent.
double Printed(const std::string& out, const std::string& name) {
    const std::string key = "  " + name + " = ";
    const std::size_t at = out.find(key);
    return at == std::string::npos ? std::nan("") : std::strtod(out.c_str() + at + key.size(), nullptr);
}

// Each way a warning offers, in order: the options typed (between the
// colon that leads each "--" and the " in place of " after it) and the
// option and value pairs they replace ("--fix F=120, ... and --fix
// FCN(C)=50", up to "; or " or the line's end).
struct WayOffered {
    Args typed, replaced;
};
std::vector<WayOffered> WaysOffered(const std::string& line) {
    std::vector<WayOffered> ways;
    const std::string placeOf = " in place of ";
    for (std::size_t end = line.find(placeOf); end != std::string::npos; end = line.find(placeOf, end + 1)) {
        const std::size_t begin = line.rfind(": --", end);
        if (begin == std::string::npos) break;
        WayOffered way{Typed(line.substr(begin, end - begin + placeOf.size()), ": ", placeOf), {}};
        const std::size_t from = end + placeOf.size(), to = line.find("; or ", from);
        std::string list = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
        for (const std::string sep : {", ", " and "})
            for (std::size_t at; (at = list.find(sep)) != std::string::npos;) list.replace(at, sep.size(), " ");
        std::istringstream words(list);
        for (std::string w; words >> w;) way.replaced.push_back(w);
        ways.push_back(way);
    }
    return ways;
}

// Component flows given with a total they do not sum to, or for some
// components only, are ratios of the feed's own total: the advice says
// what the flows not given take and where the total and the flows
// disagree, and each way it offers, typed as told, gives the values it
// says it keeps.
TEST(AdviceCases, ComponentFlowsAgainstTheirTotalKeepWhatEachWaySays) {
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    using Values = std::vector<std::pair<std::string, double>>;
    struct Way {
        std::string keeps;  // what the advice says of it
        Values out;         // what comes out, followed
    };
    struct FlowCase {
        const char* what;
        Args given;
        Args words;  // in the warning
        std::vector<Way> ways;
        std::string followedWarning = {};  // the one warning a followed way draws, where it says so itself
    };
    const auto fixes = [](const Args& pairs) {
        Args args;
        for (const std::string& p : pairs) args.insert(args.end(), {"--fix", p});
        return args;
    };
    const Values asGiven = {{"F", 100}, {"FCN(A)", 20}, {"FCN(B)", 30}, {"FCN(C)", 50}};
    const FlowCase cases[] = {
        {"a total the flows do not sum to", fixes({"F=120", "FCN(A)=20", "FCN(B)=30", "FCN(C)=50"}),
         {"the flows sum to 100.0 kmol/hr, not F = 120.0 kmol/hr", "the flows and the total cannot both hold"},
         {{"to keep the flows given (F = 100.0 kmol/hr): ", asGiven},
          {"to keep F = 120.0 kmol/hr, the flows scaled to FCN(A) = 24.0, FCN(B) = 36.0 and FCN(C) = 60.0 kmol/hr: ",
           {{"F", 120}, {"FCN(A)", 24}, {"FCN(B)", 36}, {"FCN(C)", 60}}}}},
        {"the user's own total against flows", Joined({"--fix", "FR=120"}, fixes({"FCN(A)=20", "FCN(B)=30", "FCN(C)=50"})),
         {"the flows sum to 100.0 kmol/hr, not FR = 120.0 kmol/hr"},
         {{"to keep the flows given (F = 100.0 kmol/hr): ", asGiven},
          {"to keep FR = 120.0 kmol/hr, the flows scaled to", {{"F", 120}, {"FCN(A)", 24}, {"FCN(C)", 60}}}}},
        {"mass flows against a mass total", fixes({"FM=2000", "FMCN(A)=500", "FMCN(B)=1000", "FMCN(C)=1500"}),
         {"the flows sum to 3000.0 kg/hr, not FM = 2000.0 kg/hr"},
         {{"to keep the flows given (FM = 3000.0 kg/hr): ", {{"FM", 3000}, {"FMCN(A)", 500}, {"FMCN(C)", 1500}}},
          {"to keep FM = 2000.0 kg/hr, the flows scaled to FMCN(A) = 333.333, FMCN(B) = 666.667 and FMCN(C) = 1000.0",
           {{"FM", 2000}, {"FMCN(A)", 2000.0 / 6}, {"FMCN(C)", 1000}}}}},
        {"mass flows against a molar total", fixes({"F=50", "FMCN(A)=20", "FMCN(B)=30", "FMCN(C)=50"}),
         {"F = 50.0 kmol/hr is on another basis than the flows (FLOWBASIS=Mole, COMPBASIS=Mass-Flow)"},
         {{"to keep the flows given (FM = 100.0 kg/hr): ", {{"FM", 100}, {"FMCN(A)", 20}, {"FMCN(C)", 50}}},
          {"to keep F = 50.0 kmol/hr, the flows' ratios kept: ", {{"F", 50}}}}},
        {"flows for some components, the rest of the total to the others", fixes({"F=100", "FCN(A)=20", "FCN(B)=30"}),
         {"no flow is given for one component", "at its default (FCR(C) = 10.0) the flows would come out FCN(A) = "
          "33.3333, FCN(B) = 50.0 and FCN(C) = 16.6667 kmol/hr; given the rest of F (50.0 kmol/hr) instead, the values "
          "given are kept"},
         {{"those values: ", asGiven}}},
        {"the rest shared as the others' defaults are", fixes({"F=100", "FCN(A)=40"}),
         {"no flow is given for 2 components", "given the rest of F (60.0 kmol/hr, shared as their defaults are)"},
         {{"those values: ", {{"F", 100}, {"FCN(A)", 40}, {"FCN(B)", 30}, {"FCN(C)", 30}}}}},
        {"flows for some components without a total", fixes({"FCN(A)=20", "FCN(B)=30"}),
         {"at its default (FCR(C) = 10.0) and with their sum as the total, the values given are kept"},
         {{"those values: ", {{"F", 60}, {"FCN(A)", 20}, {"FCN(B)", 30}, {"FCN(C)", 10}}}}},
        {"flows for some components beyond the total", fixes({"F=40", "FCN(A)=20", "FCN(B)=30"}),
         {"at its default (FCR(C) = 10.0); the flows sum to 60.0 kmol/hr, not F = 40.0 kmol/hr"},
         {{"to keep the flows given (F = 60.0 kmol/hr): ", {{"F", 60}, {"FCN(A)", 20}, {"FCN(B)", 30}, {"FCN(C)", 10}}},
          {"to keep F = 40.0 kmol/hr, the flows scaled to", {{"F", 40}, {"FCN(A)", 40.0 / 3}, {"FCN(C)", 20.0 / 3}}}}},
        {"a total the flows sum to", fixes({"F=100", "FCN(A)=20", "FCN(B)=30", "FCN(C)=50"}), {}, {{"those values: ", asGiven}}},
        {"fractions for some components, the rest of 1 to the others", fixes({"F=100", "ZN(A)=0.2", "ZN(B)=0.3"}),
         {"no fraction is given for one component", "at its default (ZR(C) = 0.333333) the fractions would come out "
          "ZN(A) = 0.24, ZN(B) = 0.36 and ZN(C) = 0.4 kmol/kmol; given the rest of 1 (0.5 kmol/kmol) instead"},
         {{"those values: ", {{"F", 100}, {"ZN(A)", 0.2}, {"ZN(B)", 0.3}, {"ZN(C)", 0.5}}}}},
        {"fractions that do not sum to 1", fixes({"F=100", "ZN(A)=0.2", "ZN(B)=0.3", "ZN(C)=0.3"}),
         {"the fractions sum to 0.8, not 1: the stream divides each by that sum, to ZN(A) = 0.25, ZN(B) = 0.375 and "
          "ZN(C) = 0.375 kmol/kmol"},
         {{"those values: ", {{"F", 100}, {"ZN(A)", 0.25}, {"ZN(C)", 0.375}}}},
         "the fixed ZR sum to 0.8, not 1"},
    };
    const Args base = {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=80", "--fix", "P=2"};
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = testing_helpers::CliOn(model.get(), Joined(base, c.given));
        EXPECT_EQ(r.status, driver::kExitUnsolved) << r.err;
        const std::string told = MessageWith(r.err, {"warning: ", "computed from the stream's feed"});
        ASSERT_FALSE(told.empty()) << r.err;
        for (const std::string& w : c.words) EXPECT_TRUE(Has(told, w)) << told;
        EXPECT_EQ(Has(told, "the flows and the total cannot both hold"), c.ways.size() > 1) << told;
        const std::vector<WayOffered> ways = WaysOffered(told);
        ASSERT_EQ(ways.size(), c.ways.size()) << told;
        for (std::size_t i = 0; i < ways.size(); ++i) {
            SCOPED_TRACE(c.ways[i].keeps);
            EXPECT_TRUE(Has(told, c.ways[i].keeps)) << told;
            // Followed literally: the user's run, what the way replaces taken out and what it types put in.
            const Args run = Joined(Without(Joined(base, c.given), ways[i].replaced), ways[i].typed);
            const Outcome followed = testing_helpers::CliOn(model.get(), run);
            EXPECT_EQ(followed.status, 0) << followed.err;
            const std::size_t warned = followed.err.find("warning");
            EXPECT_EQ(warned == std::string::npos, c.followedWarning.empty()) << followed.err;
            EXPECT_EQ(followed.err.find("warning", warned + 1), std::string::npos) << followed.err;
            EXPECT_TRUE(c.followedWarning.empty() || Has(followed.err, c.followedWarning)) << followed.err;
            for (const auto& [name, value] : c.ways[i].out)
                EXPECT_NEAR(Printed(followed.out, name), value, 1e-6 * value) << name << "\n" << followed.out;
        }
    }
}

// Names that carry numbers are listed in the numbers' order, as a reader
// counts them, wherever the advice lists them.
TEST(AdviceCases, NamesAreListedInTheirNumbersOrder) {
    std::vector<std::string> names = {"FCR(C10)", "FR", "FCR(C2)", "FCR(C100)", "FCR(C1)", "FCR(C02)", "X9", "X10a"};
    std::sort(names.begin(), names.end(), driver::NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"FCR(C1)", "FCR(C2)", "FCR(C02)", "FCR(C10)", "FCR(C100)", "FR", "X9",
                                               "X10a"}));
    EXPECT_FALSE(driver::NaturalLess("FCR(C2)", "FCR(C2)"));
    EXPECT_TRUE(driver::NaturalLess("C", "C1"));
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    Args args = {"solve", "ORVALEN", "--components", "", "--fix", "T=30", "--fix", "P=40", "--fix", "F=24"};
    for (int i = 1; i <= 12; ++i) {
        args[3] += (i > 1 ? ",C" : "C") + std::to_string(i);
        args.insert(args.end(), {"--fix", "FCN(C" + std::to_string(i) + ")=2"});
    }
    const Outcome r = testing_helpers::CliOn(model.get(), args);
    EXPECT_TRUE(Has(r.err, "which the model fixes at its default (FR, FCR(C1), FCR(C2), FCR(C3), FCR(C4)")) << r.err;
}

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

// A road is offered as it fared when solved before it was offered: each
// verdict of the trial solve reads apart, and one not made says why.
TEST(AdviceCases, ARoadOfferedSaysWhetherItWasTried) {
    std::string error;
    const auto library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(library) << error;
    const driver::FactoryFunction factory = library->Factory("ORVALEN", error);
    ASSERT_TRUE(factory) << error;
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = kABC;
    options.settings = {{"T", "80", true}, {"P", "2", true}, {"FR", "30", true}, {"FCR(A)", "10", true},
                        {"FCR(B)", "10", true}, {"FCR(C)", "10", true}, {"LF1", "0.3", true}};
    const driver::Redrive redrive = [&](const driver::DriveOptions& other) { return driver::RoadOf(factory, other); };
    const std::string road = "--set VALIDPHASES=Vapor-Liquid-Liquid (with --set T.SPEC=FREE in place of --fix T=80";
    struct Verdict {
        const char* what;
        driver::TrialSolve trial;
        std::string words;
    };
    const Verdict verdicts[] = {
        {"solved", [](const driver::DriveOptions&) { return std::optional<bool>(true); }, road + ") puts LF1 in"},
        {"not converging", [](const driver::DriveOptions&) { return std::optional<bool>(false); },
         road + ") squares the count only: the solve it leaves does not converge"},
        {"its drive failed", [](const driver::DriveOptions&) { return std::optional<bool>(); },
         road + "; not tried: its drive failed) puts LF1 in"},
        {"no trial given", {}, road + "; not tried: no solve was asked for) puts LF1 in"},
    };
    std::vector<std::string> told;
    for (const Verdict& v : verdicts) {
        SCOPED_TRACE(v.what);
        KZ_ModelType* model = factory();
        const driver::DriveReport report = driver::Drive(*model, options);
        ASSERT_TRUE(report.ok() && report.settled);
        const driver::FixAdvice advice = driver::AdviseFixes(*model, report, options, redrive, v.trial);
        model->Release();
        ASSERT_EQ(advice.warnings.size(), 1u);
        EXPECT_TRUE(Has(advice.warnings[0], v.words)) << advice.warnings[0];
        EXPECT_EQ(std::count(told.begin(), told.end(), advice.warnings[0]), 0) << advice.warnings[0];
        told.push_back(advice.warnings[0]);
    }
    host::resetGlobals();
    host::clearLogs();
}

}  // namespace
