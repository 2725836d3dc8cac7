// modelhost end to end: loading a model library, finding factories, bad
// input with clear messages and exit codes, describe and check — on the toy
// library, and on every model type the built model library provides.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "host/driver/cli.h"
#include "host/driver/library.h"
#include "host/tests/driver_helpers.h"

namespace {

using testing_helpers::Cli;
using testing_helpers::Has;
using testing_helpers::Outcome;
using testing_helpers::Toy;

TEST(ModelHost, DescribesAToyModel) {
    Outcome r = Toy({"describe", "toy", "--components", "A,B", "--set", "MODE=Sub", "--set", "SUB(1).T=30"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "model type TOY from ")) << r.out;
    EXPECT_TRUE(Has(r.out, "3 model object(s)")) << r.out;
    EXPECT_TRUE(Has(r.out, "    #0 Balance  group 1: T - 2.0 * P\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "    T  real variable  \"Temperature\"  value 30.0")) << r.out;

    r = Toy({"describe", "TOY", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["type"], "TOY");
    EXPECT_EQ(j["settled"], true);
    EXPECT_EQ(j["models"][0]["equations"][0]["name"], "Balance");
}

// A procedure call as the row files pin it: class, mode, call site, flag and
// every bound argument with its constants; an explicit equation's tokens.
TEST(ModelHost, DescribeJsonShowsTokensAndProcedureCalls) {
    Outcome r = Cli({"describe", "PROPS_LIQUID", "--components", "A", "--set", "PROPMODE=Local", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    nlohmann::json enthalpy, density;
    for (const auto& eq : j["models"][0]["equations"]) {
        if (eq["name"] == "Loc_enth_mol_liq") enthalpy = eq;
        if (eq["name"] == "Loc_dens_mol_liq") density = eq;
    }
    ASSERT_TRUE(enthalpy.contains("call")) << r.out;
    EXPECT_EQ(enthalpy["call"]["class"], "KZProc_PENTH_MOL_LIQL");
    EXPECT_EQ(enthalpy["call"]["mode"], 0);
    EXPECT_EQ(enthalpy["call"]["callSite"], 355497744);
    EXPECT_EQ(enthalpy["call"]["flag"], 0);
    EXPECT_EQ(enthalpy["call"]["operands"], nlohmann::json::array({"T", "X(A)", "DSID", "int:1", "H"}));
    EXPECT_EQ(density["tokens"], nlohmann::json::array({"[20]", "[22]", "RHOM", "MW", "RHO"}));
    EXPECT_EQ(density["groupOffset"], 3);
    EXPECT_FALSE(density.contains("call"));
}

TEST(ModelHost, ChecksToyModels) {
    Outcome r = Toy({"check", "TOY", "--components", "A,B,C", "--set", "MODE=Sub"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "check TOY: 3 model object(s), 6 equation(s), 0 difference(s)\n")) << r.out;

    r = Toy({"check", "MISMATCH"});
    EXPECT_EQ(r.status, driver::kExitDifferences);
    EXPECT_TRUE(Has(r.out, "difference: <top>: equation 'E1' (index 0): SetUpEquations registered non-zeros [B, A, A]"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "1 difference(s)")) << r.out;
}

TEST(ModelHost, DescribesAModelThatDoesNotSettleButExitsNonZero) {
    Outcome r = Toy({"describe", "RESTLESS", "--rounds", "3"});
    EXPECT_EQ(r.status, driver::kExitDifferences);
    EXPECT_TRUE(Has(r.err, "modelhost: assignments and sizing did not settle after 3 rounds")) << r.err;
    EXPECT_TRUE(Has(r.out, "assignments did not settle after 3 round(s)")) << r.out;
    EXPECT_TRUE(Has(r.out, "    N  real variable  value 4.0")) << r.out;
}

// The LEAKY model keeps one host block; the test holds the library open so
// that it can have the block returned after the check.
TEST(ModelHost, CheckReportsHostBlocksNotReturned) {
    void* handle = dlopen(TOY_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(handle) << dlerror();
    Outcome r = Toy({"check", "LEAKY"});
    reinterpret_cast<void (*)()>(dlsym(handle, "TOYReturnLeaked"))();
    dlclose(handle);
    EXPECT_EQ(r.status, driver::kExitDifferences);
    EXPECT_TRUE(Has(r.out, "host allocations unbalanced after the model was released")) << r.out;
}

TEST(ModelHost, BadInputIsAClearErrorWithNonZeroExit) {
    struct Case {
        std::vector<std::string> args;
        bool toyLibrary;
        const char* message;
    };
    const Case cases[] = {
        {{"describe", "NOPE"}, true, "modelhost: unknown model type 'NOPE':"},
        {{"describe", "NULLTOY"}, true, "modelhost: the factory NULLTOYFactory of"},
        {{"describe", "TOY", "--library", "/nonexistent/model.so"}, false, "modelhost: cannot load model library"},
        {{"check", "TOY", "--library", "/etc/hostname"}, false, "modelhost: cannot load model library"},
        {{"describe", "TOY", "--set", "T=abc"}, true, "T is a real variable and cannot hold 'abc'"},
        {{"check", "TOY", "--set", "NOPE=1"}, true, "--set NOPE=1: the model has no member NOPE"},
        {{"describe", "TOY", "--set", "T"}, true, "--set T: expected NAME=VALUE"},
        {{"describe", "TOY", "--set", "=3"}, true, "--set =3: no name before '='"},
        {{"describe", "TOY", "--rounds", "0"}, true, "--rounds"},
        {{"check", "TOY", "--list-option", "SEGMENTS"}, true, "--list-option SEGMENTS: expected NAME=VALUE"},
        {{"describe"}, true, "TYPE is required"},
        {{}, false, "A subcommand is required"},
        {{"solvex", "TOY"}, false, "A subcommand is required"},
    };
    for (const Case& c : cases) {
        Outcome r = c.toyLibrary ? Toy(c.args) : Cli(c.args);
        EXPECT_EQ(r.status, driver::kExitBadInput) << c.message;
        EXPECT_TRUE(Has(r.err, c.message)) << "wanted: " << c.message << "\ngot: " << r.err;
    }
}

TEST(ModelHost, HelpIsNoError) {
    Outcome r = Cli({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Has(r.out, "describe")) << r.out;
}

TEST(ModelHost, ExportedFactoryNames) {
    EXPECT_EQ(driver::FactorySymbol("ORVALEN"), "Factory");
    EXPECT_EQ(driver::FactorySymbol("PROPS_LWE"), "PROPS_LWEFactory");
    EXPECT_EQ(driver::DefaultLibrary(), ORVALEN_LIBRARY_PATH);
}

// Every model type the built model library exports drives, describes and
// checks cleanly with default options and with a component list.
TEST(ModelHost, EveryProvidedTypeOfTheModelLibraryChecks) {
    std::string error;
    std::vector<std::string> types;
    if (auto library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error)) types = library->ProvidedTypes();
    if (types.empty()) GTEST_SKIP() << "the model library exports no model type yet " << error;
    for (const std::string& type : types) {
        for (const std::vector<std::string>& extra :
             {std::vector<std::string>{}, std::vector<std::string>{"--components", "WATER,A"},
              std::vector<std::string>{"--components", "A,B", "--list-option", "SEGMENTS=S1,S2"}}) {
            std::vector<std::string> args{"check", type};
            args.insert(args.end(), extra.begin(), extra.end());
            Outcome r = Cli(args);
            EXPECT_EQ(r.status, 0) << type << "\n" << r.out << r.err;
            args[0] = "describe";
            r = Cli(args);
            EXPECT_EQ(r.status, 0) << type << "\n" << r.err;
            EXPECT_TRUE(Has(r.out, "model type " + type)) << r.out;
        }
    }
}

}  // namespace
