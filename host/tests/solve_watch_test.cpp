// A full step taken on watch whose damped steps halve the merit, where
// counted as steps without progress they give the watch up short of the
// answer (Newton::Watched, the last run of the ladder).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "host/tests/solve_helpers.h"

namespace {

// Two-liquid streams of 50 components at 2132 C and 0.076 bar, Rigorous on
// the Equation basis: all vapour, both liquids at the smoothing's floor.
// From the defaults every run but the last gave its watches up, the
// damped steps that halved the merit counted, and failed; from the split
// they converge in one iteration.
struct WatchCase {
    // Shown in the failure trace, since both cases run inside one test.
    const char* what;
    const char* basis;  // the key the feed is fixed by
    // Component and value pairs, kept as text so the command line carries the digits just as
    // written here. Their order is also the order of the component list.
    std::vector<std::pair<const char*, const char*>> feed;
};

// Both starts get the same arguments but for the last one, so any difference between two solves of
// a case comes from the start alone.
std::vector<std::string> Command(const WatchCase& c, const char* start) {
    std::string names;
    // The comma goes before each name but the first, giving "N7NN,C17,Z9OGQ" with none leading or
    // trailing.
    for (const auto& [name, value] : c.feed) names += (names.empty() ? "" : ",") + std::string(name);
    // FR=10 is fixed beside a complete feed. The fifty FCR flows add up to about 10 and the ZR
    // fractions to about 1, so changing one value needs another changed to keep the sum.
    std::vector<std::string> args = {"ORVALEN", "--components", names, "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
                                     "--set", "GLOBALPROPMODE=Rigorous", "--set", "FLASHBASIS=Equation",
                                     "--fix", "T=2132.0", "--fix", "P=0.076", "--fix", "FR=10"};
    // Compared as a std::string because == on two char pointers would compare addresses, not
    // letters. The FCR case sets no COMPBASIS and stays on the default.
    if (std::string(c.basis) == "ZR") args.insert(args.end(), {"--set", "COMPBASIS=Mole-Frac"});
    // One fix per component, such as ZR(C17)=0.043327632361596036. Components at 0.0 are fixed
    // too, so none is left at a default.
    for (const auto& [name, value] : c.feed)
        args.insert(args.end(), {"--fix", std::string(c.basis) + "(" + name + ")=" + value});
    args.insert(args.end(), {"--json", "--start", start});
    return args;
}

// The solve of `c` from `start`: its outcome as printed, and its unknowns.
struct Answer {
    nlohmann::json printed;
    // Keyed by name, so two answers compare whatever order they were printed in.
    std::map<std::string, double> unknowns;
};

Answer Solve(const WatchCase& c, const char* start) {
    const testing_helpers::Solved s = testing_helpers::SolveType(Command(c, start));
    // Output that is not JSON throws here, before any expectation on the answer is reached.
    Answer a{nlohmann::json::parse(s.outcome.out), {}};
    for (const nlohmann::json& u : a.printed["unknowns"]) a.unknowns[u["name"]] = u["value"];
    return a;
}

// The start from the split serves as the reference: the start from the defaults must reach the
// same answer, and must do so through the ladder's last run.
TEST(WatchedSteps, GoOnWhileTheyHalveTheMerit) {
    const std::vector<WatchCase> cases = {
        {"mole fractions", "ZR",
         {
        {"N7NN", "0.031184662071154716"}, {"C17", "0.043327632361596036"}, {"Z9OGQ", "0.018653042489088837"},
        {"C13", "0.02222286956023819"}, {"C4", "0.012811293818642995"}, {"C10", "0.026840822820497233"},
        {"C35", "0.04302198236647994"}, {"C57", "0.02977131334814002"}, {"C23", "0.026090887846903405"},
        {"C37", "0.030983606681732768"}, {"IN", "0.019756070509645673"}, {"TT41Z", "0.016833033480902572"},
        {"COC4", "0.0"}, {"IJL", "0.04226868689244197"}, {"C7", "0.00512759953878557"},
        {"WATER", "0.026435382627065313"}, {"C53", "0.0193218893809322"}, {"C5", "0.035095978095078466"},
        {"C44", "0.0316393035475487"}, {"C18", "0.03648855450565979"}, {"C26", "0.03242739444050453"},
        {"C25", "0.004065738035190562"}, {"C40", "0.04046370479271726"}, {"MNTDBO", "0.004787609037080273"},
        {"JWZX1", "0.03350712012611105"}, {"A", "0.019349255994221704"}, {"XAA5SA", "0.01576862801187537"},
        {"C14", "0.014905516788282558"}, {"C59", "0.022381191438938887"}, {"C32", "0.009007022649963125"},
        {"C8", "0.0"}, {"C39", "0.03758706909815739"}, {"C21", "0.0060994589290626336"},
        {"C19", "0.014012736637788244"}, {"NR", "1.2265133913813778e-08"}, {"EG", "2.44913178914999e-08"},
        {"BF1", "0.0"}, {"YLNTH", "0.019968913867218482"}, {"BUAJ", "2.1616110628293737e-10"},
        {"B", "0.004276878791887645"}, {"YYGGNV", "0.04328499401377776"}, {"M68", "4.217495783336328e-09"},
        {"MUPHWV", "0.03525828193938571"}, {"GEAN0", "2.2313476261947534e-09"}, {"C55", "0.03235822935673096"},
        {"YSO", "0.0029824230633557986"}, {"C38", "0.0302492893678588"}, {"BRQZP", "0.01821602622720455"},
        {"DNNLB", "0.03703214374557335"}, {"GBK", "0.004135718283122788"}}},
        {"component flows", "FCR",
         {
        {"UCHOTL", "0.0"}, {"C25", "0.23198882840484852"}, {"TQ", "0.32789237414760497"},
        {"C39", "0.21003875346907772"}, {"OMC", "0.3695887220991332"}, {"TU", "0.07452959024428661"},
        {"LXFWN", "0.40629800141904787"}, {"ZP", "0.2874056648259763"}, {"C19", "0.410027484670513"},
        {"SKXX", "0.17897269062441562"}, {"HYC", "0.11612227742436096"}, {"S9X", "0.4375497261832223"},
        {"C34", "0.2013783330746496"}, {"B7", "0.38435171336775864"}, {"C47", "0.3091449640499132"},
        {"NUO", "0.13729133289826756"}, {"C1", "0.02696968549670637"}, {"PC", "0.29949865193652647"},
        {"C56", "0.4081949731349754"}, {"C", "0.027693580039715338"}, {"C9", "0.057112129046913235"}, {"C26", "0.0"},
        {"C49", "0.14292351342935283"}, {"C24", "0.3450256973224"}, {"C14", "0.1393427394300847"},
        {"CAT", "0.21640926200108151"}, {"C4", "0.141725608825723"}, {"C41", "0.27828203539736784"},
        {"C23", "3.0375340555644397e-07"}, {"DC8", "0.09519679037744838"}, {"C46", "0.44368716154660215"},
        {"Q4FZOP", "0.030360345618961226"}, {"EK", "0.0893743056721891"}, {"EU9UZ", "0.26109380362497425"},
        {"C28", "0.27670255060972493"}, {"K3", "0.033182045765270944"}, {"C21", "0.338244509727028"},
        {"A", "0.38397014254162054"}, {"WATER", "0.1532937917182659"}, {"N563U", "0.22072294473366932"},
        {"JMP5", "0.0"}, {"C17", "0.2733084274111142"}, {"C13", "0.21012131367152093"},
        {"TKVGB6", "0.09977261394086688"}, {"WKIYA2", "0.1677586601639648"}, {"C3", "0.09772739690095997"},
        {"C11", "0.06915402099765543"}, {"AF4", "0.3454469663844649"}, {"T8", "0.21577652786832313"},
        {"C27", "0.029347044008046996"}}},
    };
    // A failed ASSERT leaves the whole test, so the second case is not tried once the first has
    // failed that way.
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer fromDefaults = Solve(c, "defaults");
        ASSERT_EQ(fromDefaults.printed["converged"], true) << fromDefaults.printed["error"];
        // Convergence alone is not enough: if an earlier run came to solve this feed, the test
        // would pass without exercising the watch. The text must match the run's printed name.
        EXPECT_NE(fromDefaults.printed["run"].get<std::string>().find("the watch kept while it halves the merit"),
                  std::string::npos)
            << fromDefaults.printed["run"];
        // The split's answer, all vapour, agrees unknown by unknown.
        const Answer fromSplit = Solve(c, "split");
        ASSERT_EQ(fromSplit.printed["converged"], true) << fromSplit.printed["error"];
        EXPECT_NEAR(fromSplit.unknowns.at("VF"), 1.0, 1e-5);
        // The loop below walks only the split's names. Equal sizes, with at() throwing on a
        // missing name, make the two sets of names the same.
        ASSERT_EQ(fromDefaults.unknowns.size(), fromSplit.unknowns.size());
        // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-8 for a
        // fraction of 0.02, about 2.1e-5 for a value of 2132. Without the floor of 1, an unknown
        // at zero would have to match exactly.
        for (const auto& [name, value] : fromSplit.unknowns)
            EXPECT_NEAR(fromDefaults.unknowns.at(name), value, 1e-8 * std::fmax(1.0, std::fabs(value))) << name;
    }
}

}  // namespace
