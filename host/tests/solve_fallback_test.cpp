// Where the solve with the reports in Newton's system is made after every
// run with them kept out failed: where a report was held at its bound, but
// not where the only reports held were a second liquid's K-values at their
// ceiling, where it won no state of the sweeps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/tests/solve_helpers.h"

namespace {

constexpr const char* kReportsIn = "with the reports in Newton's system";

struct FallbackCase {
    const char* what;
    std::vector<std::string> args;
    bool converges;
    bool madeWithTheReportsIn;
};

TEST(SolveFallback, TheReportsInAreTriedWhereTheyMayWin) {
    const FallbackCase cases[] = {
        // 1676 C from the defaults: the steps fail held at MWL1's floor,
        // liquid 2's K-values of the heavy components at their ceiling of
        // 1e30 where they stop; the reports in failed here too.
        {"hot, liquid 2's K-values at their ceiling",
         {"ORVALEN", "--components", "C,OUAR,C37,C32,PKI4,C26,PKFIQK,C44,B4,A86FA", "--set",
          "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "GLOBALPROPMODE=Rigorous", "--set", "FLASHBASIS=Procedure",
          "--fix", "T=1676.4251", "--fix", "P=1.70507", "--set", "COMPBASIS=Mass-Frac", "--fix", "FR=10", "--fix",
          "ZMR(C)=0.0021320781578922413", "--fix", "ZMR(OUAR)=0.018049453967113674", "--fix",
          "ZMR(C37)=0.28455113646639435", "--fix", "ZMR(C32)=0.046599370419092054", "--fix",
          "ZMR(PKI4)=0.018548591437648577", "--fix", "ZMR(C26)=0.20592600056714794", "--fix",
          "ZMR(PKFIQK)=0.010614857340797956", "--fix", "ZMR(C44)=0.39838676131114126", "--fix",
          "ZMR(B4)=0.008928233563285174", "--fix", "ZMR(A86FA)=0.006263516769486745", "--start", "defaults",
          "--json"},
         false,
         false},
        // -224 C from the defaults: every run with the reports kept out
        // failed, liquid 1's K-values held at their floor, and the reports
        // in converged; the steps the LU's pivots answered with thrown
        // traces, solved again at the matched scaling, now converge to that
        // answer in the first run. (The reports in still win where a floor
        // held them: FixedVapourFraction in solve_flash_test.cpp.)
        {"cold, liquid 1's K-values at their floor",
         {"ORVALEN", "--components", "C9,WATER,C8,C6,C10,WR7W0R,POL,TG", "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
          "--set", "GLOBALPROPMODE=Local", "--set", "FLASHBASIS=Equation", "--fix", "T=-224.1329", "--fix",
          "P=0.000144143", "--fix", "FR=10", "--fix", "FCR(C9)=0.0", "--fix", "FCR(WATER)=0.36966945532559836",
          "--fix", "FCR(C8)=1.9808028523773336", "--fix", "FCR(C6)=0.5895264030507446", "--fix",
          "FCR(C10)=1.8854044668373318", "--fix", "FCR(WR7W0R)=1.902983104138241", "--fix",
          "FCR(POL)=1.7506239238737775", "--fix", "FCR(TG)=1.520989794396974", "--set", "SENSORACTIVE=Yes", "--set",
          "SSENSOR(1).PROPERTYLIST=ASTM D86 Temperature,Critical Temperature,Dew Temperature,Heat Capacity,True "
          "Composition",
          "--fix", "SSENSOR(1).PROPLVOLPCDIST=14.786", "--fix", "SSENSOR(1).PROPPRESSURE=13.64145", "--start",
          "defaults", "--json"},
         true,
         false},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.what);
        const testing_helpers::Solved s = testing_helpers::SolveType(c.args);
        const nlohmann::json j = nlohmann::json::parse(s.outcome.out);
        EXPECT_EQ(j["converged"], c.converges) << s.outcome.out.substr(0, 600);
        ASSERT_TRUE(j["run"].is_string()) << s.outcome.out.substr(0, 600);
        const std::string run = j["run"];
        EXPECT_EQ(run.find(kReportsIn) != std::string::npos, c.madeWithTheReportsIn) << run;
    }
}

}  // namespace
