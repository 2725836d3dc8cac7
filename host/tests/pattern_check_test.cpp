// The pattern check through `modelhost check --pattern` on the toy models:
// consistent toys pass; a procedure call whose residual depends on an
// unknown its row leaves out, and one whose row gives a wrong derivative,
// each fail with the equation and unknown named; the unknowns keep their
// values.
#include <gtest/gtest.h>

#include <string>

#include "host/tests/driver_helpers.h"
#include "tests/sensor/property_names.h"

namespace {

using testing_helpers::Cli;
using testing_helpers::Has;
using testing_helpers::Outcome;
using testing_helpers::Toy;

TEST(PatternCheck, ConsistentToysPass) {
    for (const char* type : {"TOY", "ROOTS", "PROCTOY"})
        for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--components", "A,B"}}) {
            std::vector<std::string> args{"check", type, "--pattern"};
            args.insert(args.end(), extra.begin(), extra.end());
            const Outcome r = Toy(args);
            EXPECT_EQ(r.status, 0) << type << "\n" << r.out << r.err;
            EXPECT_TRUE(Has(r.out, " 0 difference(s)")) << r.out;
        }
}

// The second branch of ROOTS' conditional block is checked when its
// condition picks it (X < 1.2 fails at X = 2).
TEST(PatternCheck, TheBranchTakenIsChecked) {
    const Outcome r = Toy({"check", "ROOTS", "--pattern", "--set", "CMODE=X", "--set", "X=2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(PatternCheck, AResidualThatChangesOutsideItsNonZerosFails) {
    const Outcome r = Toy({"check", "HIDDENTOY", "--pattern"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "difference: <top>: pattern: equation 'Fake[2]' changes with Q, which is not among its "
                           "non-zeros"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "1 difference(s)")) << r.out;
    // Without --pattern the walks still agree: only moving Q shows the fault.
    EXPECT_EQ(Toy({"check", "HIDDENTOY"}).status, 0);
}

TEST(PatternCheck, ARowDerivativeTheDifferencesContradictFails) {
    const Outcome r = Toy({"check", "SKEWTOY", "--pattern", "--set", "T=3"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string message =
        "difference: <top>: pattern: procedure equation 'Fake[1]': its Jacobian row gives the derivative -3.0 with "
        "respect to T, the differences ";
    const auto at = r.out.find(message);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(at + message.size())), -6.0, 1e-6) << r.out;
    EXPECT_TRUE(Has(r.out, "1 difference(s)")) << r.out;
}

// A row by forward differences is off by the difference's truncation error,
// here 100 h against a derivative of 200 T: 5e-4 of it at T = 0.001, half
// of it at 1e-6. The check takes them; at the same point it still tells a
// derivative off by half.
TEST(PatternCheck, ARowByForwardDifferencesPasses) {
    for (const char* t : {"0.001", "1e-6", "0.5", "40"}) {
        const Outcome r = Toy({"check", "DIFFTOY", "--pattern", "--set", std::string("T=") + t});
        EXPECT_EQ(r.status, 0) << t << "\n" << r.out << r.err;
        EXPECT_TRUE(Has(r.out, " 0 difference(s)")) << r.out;
    }
    const Outcome r = Toy({"check", "SKEWTOY", "--pattern", "--set", "T=0.001"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "its Jacobian row gives the derivative -0.001 with respect to T")) << r.out;
}

// The stream's wide roads, whose flash rows come from their wrappers'
// forward differences: water and many components over three phases with
// the sensor computing every property, and with free water on their own.
TEST(PatternCheck, WideRoadsOfTheStreamCheckClean) {
    std::string components = "WATER";
    for (int i = 1; i <= 30; ++i) {
        components += ",C" + std::to_string(i);
        if (i != 20 && i != 30) continue;
        for (const std::vector<std::string>& road :
             {std::vector<std::string>{"--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "SENSORACTIVE=Yes", "--set",
                                       "SSENSOR(1).PROPERTYLIST=" + sensortest::AllProperties()},
              std::vector<std::string>{"--set", "VALIDPHASES=Vapor-Liquid-FreeWater"}}) {
            std::vector<std::string> args{"check", "ORVALEN", "--pattern", "--components", components};
            args.insert(args.end(), road.begin(), road.end());
            const Outcome r = Cli(args);
            EXPECT_EQ(r.status, 0) << road[1] << " with " << i + 1 << " components\n" << r.out << r.err;
            EXPECT_TRUE(Has(r.out, " 0 difference(s)")) << r.out;
        }
    }
}

// At T = 0, its lower bound, the faulty derivative (-T) and the true one
// (-2T) agree: the check finds only what the point shows, and the one-sided
// differences there are exact enough to tell.
TEST(PatternCheck, ADerivativeRightAtThePointPasses) {
    const Outcome r = Toy({"check", "SKEWTOY", "--pattern", "--set", "T=0"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
