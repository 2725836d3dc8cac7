// modelhost end to end: loading a model library, finding factories, bad
// input with clear messages and exit codes, describe and check — on the toy
// library, and on every model type the built model library provides.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>

#include "host/drive/expression.h"
#include "host/drive/library.h"
#include "host/modelhost/cli.h"
#include "host/ruvuvu/procedure.h"
#include "host/tests/driver_helpers.h"
#include "host/tests/routine_fixture.h"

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
    EXPECT_EQ(r.err, "modelhost: assignments and sizing did not settle after 3 rounds; the last round changed N\n");
    EXPECT_TRUE(Has(r.out, "assignments did not settle after 3 round(s)")) << r.out;
    EXPECT_TRUE(Has(r.out, "    N  real variable  value 4.0")) << r.out;

    // The sensor's flash set emptied by the user: the model fills it again
    // every round, and the message names it.
    r = Cli({"check", "STRMSENSOR", "--components", "A,B,C", "--set", "KZ_PFLASH2_SET1=", "--set", "CALCPHASEPROPS=Yes"});
    EXPECT_EQ(r.status, driver::kExitDifferences);
    EXPECT_TRUE(Has(r.out, "difference: <top>: assignments and sizing did not settle after 50 rounds; the last round "
                           "changed KZ_PFLASH2_SET1\n"))
        << r.out;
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

// Bad input of every kind: exit status 2 and one line on the error stream,
// "modelhost:" first, saying what is wrong. Each library is loaded once for
// the whole table.
TEST(ModelHost, BadInputIsAClearErrorWithNonZeroExit) {
    enum class Library { None, Toy, Model };
    struct Case {
        std::vector<std::string> args;
        Library library;
        std::string message;
        const char* routineDir = nullptr;  // ORVALEN_ROUTINE_DIR for the run
    };
    namespace fs = std::filesystem;
    // A routine directory whose hqx file is another library: no such entry point.
    const fs::path wrong = fs::temp_directory_path() / ("orvalen-wrong-routines-" + std::to_string(::getpid()));
    fs::create_directories(wrong);
    fs::copy_file(fs::path(ORVALEN_ROUTINE_DIR) / "tessary.so", wrong / "hqx.so", fs::copy_options::overwrite_existing);
    // A model library and a routine library cut short.
    const fs::path cut = fs::temp_directory_path() / ("orvalen-cut-" + std::to_string(::getpid()));
    fs::create_directories(cut);
    const auto cutCopy = [](const fs::path& from, const fs::path& to, std::size_t length) {
        std::string head(length, '\0');
        std::ifstream(from, std::ios::binary).read(head.data(), static_cast<std::streamsize>(length));
        std::ofstream(to, std::ios::binary).write(head.data(), static_cast<std::streamsize>(length));
    };
    cutCopy(ORVALEN_LIBRARY_PATH, cut / "model.so", 100000);
    cutCopy(fs::path(ORVALEN_ROUTINE_DIR) / "hqx.so", cut / "hqx.so", 100000);
    const std::vector<std::string> vapour = {"solve",   "PROPS_VAPOR", "--components", "A,B",     "--fix",
                                             "T=80",    "--fix",       "P=3",          "--fix",   "Y(A)=0.4",
                                             "--fix",   "Y(B)=0.6"};
    const auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
        args.insert(args.end(), more);
        return args;
    };
    const Case cases[] = {
        // model types and factories
        {{"describe", "NOPE"}, Library::Toy, "unknown model type 'NOPE':"},
        {{"describe", "NULLTOY"}, Library::Toy, "the factory NULLTOYFactory of"},
        {{"describe", "DATATOY"}, Library::Toy, "exports DATATOYFactory, but not as a function: it is no factory"},
        // libraries
        {{"describe", "TOY", "--library", "/nonexistent/model.so"}, Library::None, "cannot load model library"},
        {{"check", "TOY", "--library", "/etc/hostname"}, Library::None, "cannot load model library"},
        {{"describe", "TOY", "--library", ""}, Library::None, "--library: the path is empty"},
        {{"describe", "TOY", "--library", "relative/model.so"}, Library::None,
         "cannot load model library " + (fs::current_path() / "relative/model.so").string() + ":"},
        // values
        {{"describe", "TOY", "--set", "T=abc"}, Library::Toy, "T is a real variable and cannot hold 'abc'"},
        {{"describe", "ORVALEN", "--set", "NSITES=2.5"}, Library::Model,
         "--set NSITES=2.5: NSITES is an integer parameter and cannot hold '2.5'"},
        {{"describe", "PROPS_VAPOR", "--set", "T=nan"}, Library::Model, "--set T=nan: T is a real variable and cannot hold 'nan'"},
        {{"describe", "PROPS_VAPOR", "--set", "T=inf"}, Library::Model, "--set T=inf: T is a real variable and cannot hold 'inf'"},
        {{"describe", "PROPS_VAPOR", "--set", "T=-1e400"}, Library::Model,
         "cannot hold '-1e400'; a real's magnitude is at most 1.7976931348623157e+308\n"},
        // below the smallest normal double the ratios of values are lost
        {{"solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=80", "--fix", "P=2", "--fix", "FR=100", "--fix",
          "FCR(A)=2e-323", "--fix", "FCR(B)=3e-323", "--fix", "FCR(C)=5e-323"},
         Library::Model,
         "modelhost: --fix FCR(A)=2e-323: FCR(A) is a real variable and cannot hold '2e-323'; a real is 0 or of "
         "magnitude at least 2.2250738585072014e-308, the smallest normal double (below it too few digits are left "
         "to keep the ratios of values)\n"},
        {{"describe", "ORVALEN", "--components", "A", "--set", "FR=-1e-310"}, Library::Model,
         "--set FR=-1e-310: FR is a real variable and cannot hold '-1e-310'; a real is 0 or of magnitude at least"},
        {{"describe", "ORVALEN", "--components", "A", "--set", "FR=1e-400"}, Library::Model,
         "cannot hold '1e-400'; a real is 0 or of magnitude at least"},  // underflows to 0
        {{"describe", "PROPS_VAPOR", "--set", "T.LOWER=2.2250738585072009e-308"}, Library::Model,
         "T.LOWER is a real bound and cannot hold '2.2250738585072009e-308'; a real is 0 or"},
        {{"solve", "TOY", "--tolerance", "1e-320"}, Library::Toy,
         "--tolerance: must be at least 2.2250738585072014e-308 (the smallest normal double), not '1e-320'"},
        {{"solve", "ORVALEN", "--components", "A", "--fix", "T=8\n0"}, Library::Model,
         "modelhost: --fix T=8\\n0: T is a real variable and cannot hold '8\\n0'\n"},
        {{"describe", "PROPS_VAPOR", "--set", "T.UPPER=nan"}, Library::Model, "T.UPPER is a real bound and cannot hold 'nan'"},
        {with(vapour, {"--fix", "H=nan"}), Library::Model, "--fix H=nan: H is a real variable and cannot hold 'nan'"},
        // attributes that do not apply
        {{"describe", "PROPS_VAPOR", "--set", "PROPMODE.UPPER=5"}, Library::Model,
         "--set PROPMODE.UPPER=5: PROPMODE is a string parameter and has no UPPER (only real variables and real "
         "parameters have one)"},
        {{"describe", "PROPS_VAPOR", "--set", "SEGMENTS.LOWER=1"}, Library::Model,
         "SEGMENTS is a string set and has no LOWER"},
        {{"describe", "PROPS_VAPOR", "--set", "T_MIN.SPEC=FIXED"}, Library::Model,
         "T_MIN is a real parameter and has no SPEC (only variables have one)"},
        {{"describe", "PROPS_VAPOR", "--set", "GLOBALPROPMODE.RECORD=true"}, Library::Model,
         "GLOBALPROPMODE is a string parameter and has no RECORD"},
        // paths
        {{"check", "TOY", "--set", "NOPE=1"}, Library::Toy, "--set NOPE=1: the model has no member NOPE"},
        {{"describe", "PROPS_VAPOR", "--components", "A", "--set", "Y(A)x=1"}, Library::Model,
         "--set Y(A)x=1: malformed member path 'Y(A)x': 'x' follows the closing parenthesis of Y(...)"},
        {{"describe", "PROPS_VAPOR", "--components", "A", "--set", "Y(A)(B)=1"}, Library::Model,
         "malformed member path 'Y(A)(B)'"},
        {{"describe", "PROPS_VAPOR", "--set", "T)=1"}, Library::Model, "malformed member path 'T)': ')' without '('"},
        {{"describe", "TOY", "--set", "T"}, Library::Toy, "--set T: expected NAME=VALUE"},
        // an element an option makes: which set holds its keys, and what fills it
        {{"describe", "ORVALEN", "--components", "A,B", "--set", "SSENSOR(1).PROPERTYLIST=Entropy"}, Library::Model,
         "array SSENSOR of the model has no element SSENSOR(1): its keys come from KZ_SSENSOR_SET1 = {} "
         "(SENSORACTIVE=Yes makes it {1})"},
        {{"solve", "ORVALEN", "--components", "A,B", "--fix", "PVAP(1).T=30"}, Library::Model,
         "its keys come from KZ_PVAP_SET1 = {} (VALIDPHASES picks which phase-property array gets the element 1"},
        {{"describe", "ORVALEN", "--components", "A,B", "--list-option", "Segments=S1", "--set", "SSFLOW(S1,2)=1"},
         Library::Model,
         "array SSFLOW of the model has no element SSFLOW(S1,2): its keys come from SEGMENTS = {S1} (--list-option "
         "Segments=... gives it) and SITES = {} (--list-option SITES=N makes it 1 to N)"},
        {{"check", "PROPS_VAPOR", "--components", "A", "--fix", "Y(B)=1"}, Library::Model,
         "--fix Y(B)=1: array Y of the model has no element Y(B): its keys come from the component list = {A}"},
        // a set of components the model keeps for itself: the key told as a component to add
        {{"check", "ORVALEN", "--components", "A,B,C", "--fix", "FCR(D)=3"}, Library::Model,
         "--fix FCR(D)=3: array FCR of the model has no element FCR(D): D is not a component of the list = {A,B,C}: "
         "add D to --components"},
        {{"check", "PROPS_VAPOR", "--fix", "T=abc"}, Library::Model, "--fix T=abc: T is a real variable and cannot hold 'abc'"},
        {{"describe", "TOY", "--set", "=3"}, Library::Toy, "--set =3: no name before '='"},
        {{"check", "TOY", "--list-option", "SEGMENTS"}, Library::Toy, "--list-option SEGMENTS: expected NAME=VALUE"},
        // component names
        {{"describe", "PROPS_VAPOR", "--components", "A,B,a"}, Library::Model,
         "--components: 'A' and 'a' differ only in letter case, which the host ignores"},
        {{"describe", "PROPS_VAPOR", "--components", "A", "--list-option", "SEGMENTS=S1,s1"}, Library::Model,
         "--list-option SEGMENTS: 'S1' and 's1' differ only in letter case"},
        // lists: every name once, each list option once, valid UTF-8
        {{"describe", "PROPS_VAPOR", "--components", "A,B,A"}, Library::Model, "--components: 'A' is given twice"},
        {{"describe", "ORVALEN", "--components", "A", "--set", "FEEDCOMPS=A,a"}, Library::Model,
         "--set FEEDCOMPS=A,a: 'A' and 'a' differ only in letter case"},
        {{"describe", "ORVALEN", "--set", "SITES=1,2,01"}, Library::Model, "--set SITES=1,2,01: '1' is given twice"},
        {{"describe", "ORVALEN", "--list-option", "SEGMENTS=S1,S2,S1"}, Library::Model,
         "--list-option SEGMENTS: 'S1' is given twice"},
        {{"describe", "ORVALEN", "--list-option", "Segments=S1", "--list-option", "segments=S2"}, Library::Model,
         "--list-option segments: the option is given twice (Segments before)"},
        {{"describe", "ORVALEN", "--connect", "IN_F", "--connect", "in_f"}, Library::Model,
         "--connect: 'IN_F' and 'in_f' differ only in letter case"},
        {{"describe", "PROPS_VAPOR", "--components", "\xff,\xfe", "--json"}, Library::Model,
         "--components: name 1 is not valid UTF-8 (byte 1)"},
        {{"describe", "PROPS_VAPOR", "--components", "A,B\xc0\x80"}, Library::Model,
         "--components: name 2 is not valid UTF-8 (byte 2)"},  // an overlong form
        {{"describe", "PROPS_VAPOR", "--components", "\xed\xa0\x80"}, Library::Model,
         "name 1 is not valid UTF-8 (byte 1)"},  // a surrogate
        {{"describe", "ORVALEN", "--list-option", "SEGMENTS=S1,S\xe2\x82"}, Library::Model,
         "--list-option SEGMENTS: name 2 is not valid UTF-8 (byte 2)"},  // cut short
        {{"describe", "ORVALEN", "--components", "A", "--set", "FEEDCOMPS=\xf5\x80\x80\x80"}, Library::Model,
         "name 1 is not valid UTF-8"},  // beyond U+10FFFF
        // numbers in a list option the model reads
        {{"describe", "ORVALEN", "--list-option", "SITES=4294967298"}, Library::Model,
         "--list-option SITES: '4294967298' is a whole number beyond the host's integers (-2147483648 to "
         "2147483647)"},
        {{"describe", "ORVALEN", "--list-option", "SITES=2147483648"}, Library::Model, "'2147483648' is a whole number"},
        {{"describe", "ORVALEN", "--list-option", "SITES=-2147483649x"}, Library::Model,
         "'-2147483649x' is a whole number beyond"},
        {{"describe", "ORVALEN", "--list-option", "SITES=99999999999999999999999"}, Library::Model,
         "'99999999999999999999999' is a whole number beyond"},
        // numeric options
        {{"describe", "TOY", "--rounds", "0"}, Library::Toy,
         "--rounds: must be a whole number from 1 to 2147483647, not '0'"},
        {{"describe", "TOY", "--rounds", "1.5"}, Library::Toy, "--rounds: must be a whole number from 1"},
        {{"solve", "TOY", "--max-iterations", "-1"}, Library::Toy,
         "--max-iterations: must be a whole number from 0 to 2147483647, not '-1'"},
        {{"solve", "TOY", "--tolerance", "nan"}, Library::Toy, "--tolerance: must be a finite number above 0, not 'nan'"},
        {{"solve", "TOY", "--tolerance", "0"}, Library::Toy, "--tolerance: must be a finite number above 0, not '0'"},
        {{"solve", "TOY", "--tolerance", "inf"}, Library::Toy, "not 'inf'"},
        // the command line
        {{"describe"}, Library::None, "TYPE is required"},
        {{}, Library::None, "a subcommand is required: describe, check, solve or script"},
        {{"solvex", "TOY"}, Library::None, "unknown subcommand 'solvex': describe, check, solve or script"},
        {{"describe", "TOY", "extra1", "extra2", "--bogus"}, Library::None,
         "arguments not expected: extra1 extra2 --bogus"},
        {{"describe", "TOY", "--json", "--bogus"}, Library::None, "an argument not expected: --bogus"},
        {{"describe", "TOY", "--json="}, Library::None,
         "modelhost: --json takes no value, and '' is not true or false: give --json alone (--help for usage)\n"},
        {{"solve", "TOY", "--list-free=maybe"}, Library::None,
         "--list-free takes no value, and 'maybe' is not true or false: give --list-free alone"},
        {{"solve", "TOY", "--tolerance", "--json"}, Library::None, "--tolerance: needs a value; '--json' is an option"},
        {{"solve", "TOY", "--max-iterations", "--json"}, Library::None,
         "--max-iterations: needs a value; '--json' is an option"},
        {{"solve", "TOY", "--library", "--json"}, Library::None, "--library: needs a value; '--json' is an option"},
        {{"describe", "TOY", "--object", "NOPE", "--json"}, Library::Toy,
         "--object NOPE: the model has no object NOPE; its model objects are <top>, IN_F"},
        {{"describe", "TOY", "--equations", "--members"}, Library::None, "--equations excludes --members"},
        {{"describe", ""}, Library::None, "TYPE is required"},
        {{"solve", ""}, Library::Model, "TYPE is required"},
        {{"describe", "PROPS_VAPOR", "--components", "A", "--components", "B"}, Library::Model,
         "--components is given 2 times, but takes one value; a list is one value (A,B)"},
        {{"check", "TOY", "--rounds", "3", "--rounds", "4"}, Library::Toy, "--rounds is given 2 times, but takes one value"},
        {{"solve", "TOY", "--json", "--json"}, Library::None, "--json is a flag, given 2 times: give it once"},
        {{"describe", "TOY", "--members", "--members", "--members"}, Library::None,
         "--members is a flag, given 3 times: give it once"},
        {{"script", "ORVALEN", "Reconcile", "--index", "abc"}, Library::Model,
         "--index: must be a whole number from 0 to 2147483647, not 'abc'"},
        {{"script", "ORVALEN", "Reconcile", "--index", "99999999999"}, Library::Model,
         "--index: must be a whole number from 0 to 2147483647, not '99999999999'"},
        // the routine libraries
        {vapour, Library::Model,
         "procedure call 'Rig_enth_mol_vap': routine library hqx: the routine directory 'relative/routines' "
         "(ORVALEN_ROUTINE_DIR) is not an absolute directory",
         "relative/routines"},
        {vapour, Library::Model,
         "routine library hqx (/nonexistent/routines/hqx.so): not found in the routine directory "
         "'/nonexistent/routines' (ORVALEN_ROUTINE_DIR)",
         "/nonexistent/routines"},
        {vapour, Library::Model,
         "routine library hqx (" + (wrong / "hqx.so").string() + "): no entry point TW55IF_", wrong.c_str()},
        {{"check", "ORVALEN", "--components", "A,B", "--pattern"}, Library::Model,
         "check ORVALEN: pattern: cannot evaluate the residuals at the start point: procedure call ",
         "/nonexistent/routines"},
        {{"check", "PROPS_VAPOR", "--components", "A,B", "--pattern"}, Library::Model,
         "): no entry point TW55IF_", wrong.c_str()},
        {vapour, Library::Model,
         "routine library hqx (" + (cut / "hqx.so").string() + "): does not load: the file is cut short: ",
         cut.c_str()},
        {{"describe", "ORVALEN", "--components", "A", "--library", (cut / "model.so").string()}, Library::None,
         "cannot load model library " + (cut / "model.so").string() + ": the file is cut short: "},
    };
    std::string error;
    const auto toy = driver::ModelLibrary::Open(TOY_LIBRARY_PATH, error);
    ASSERT_TRUE(toy) << error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        const driver::ModelLibrary* loaded = c.library == Library::Model ? model.get() : nullptr;
        if (c.library == Library::Toy) {
            args.insert(args.end(), {"--library", TOY_LIBRARY_PATH});
            loaded = toy.get();
        }
        Outcome r;
        {
            // Routines are found afresh in the directory given, and again after it.
            host::CloseRoutineLibraries();
            std::optional<routine_test::ScopedEnv> env;
            if (c.routineDir) env.emplace("ORVALEN_ROUTINE_DIR", c.routineDir);
            r = testing_helpers::CliOn(loaded, args);
            host::CloseRoutineLibraries();
        }
        EXPECT_EQ(r.status, driver::kExitBadInput) << c.message << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, c.message)) << "wanted: " << c.message << "\ngot: " << r.err;
        EXPECT_EQ(r.err.rfind("modelhost: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    fs::remove_all(wrong);
    fs::remove_all(cut);
}

// Arguments the subcommand does not take: another subcommand's options are
// named once each with what to give instead, however often they are given,
// and a long list of other arguments is not echoed whole.
TEST(ModelHost, ArgumentsNotExpectedSayWhatToGiveInstead) {
    std::vector<std::string> manyFixes = {"describe", "ORVALEN", "--components", "A"};
    std::vector<std::string> manyExtras = {"check", "ORVALEN"};
    for (int i = 1; i <= 300; ++i) {
        manyFixes.insert(manyFixes.end(), {"--fix", "FCR(C" + std::to_string(i) + ")=1"});
        manyExtras.push_back("x" + std::to_string(i));
    }
    const struct Case {
        std::vector<std::string> args;
        std::string err;  // the whole line after "modelhost: ", before " (--help for usage)"
    } cases[] = {
        {{"describe", "ORVALEN", "--components", "A", "--fix", "T=3"},
         "--fix is an option of check and solve only, not of describe; describe takes --set T=3 --set "
         "T.SPEC=FIXED"},
        {manyFixes,
         "--fix is an option of check and solve only, not of describe (given 300 times); describe takes --set "
         "FCR(C1)=1 --set FCR(C1).SPEC=FIXED"},
        {{"describe", "ORVALEN", "--fix=T=3", "--fix"},
         "--fix is an option of check and solve only, not of describe (given 2 times); describe takes --set T=3 "
         "--set T.SPEC=FIXED"},
        {{"describe", "ORVALEN", "--fix"},
         "--fix is an option of check and solve only, not of describe; describe takes --set NAME=VALUE --set "
         "NAME.SPEC=FIXED"},
        {{"check", "ORVALEN", "--start", "split", "--list-free", "--tolerance", "1e-8", "--start", "defaults"},
         "--start is an option of solve only, not of check (given 2 times); check does not solve; --list-free is an "
         "option of solve only, not of check; check does not solve; --tolerance is an option of solve only, not of "
         "check; check does not solve"},
        {{"check", "ORVALEN", "--json"}, "--json is an option of describe and solve only, not of check"},
        {{"script", "ORVALEN", "Reconcile", "--components", "A"},
         "--components is an option of describe, check and solve only, not of script"},
        {{"solve", "ORVALEN", "--object", "IN_F", "extra", "--jsn"},
         "--object is an option of describe only, not of solve; arguments not expected: extra --jsn; did you mean "
         "--json?"},
        {manyExtras, "arguments not expected: x1 x2 x3 x4 x5 x6 x7 x8 and 292 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        const Outcome r = testing_helpers::CliOn(nullptr, c.args);
        EXPECT_EQ(r.status, driver::kExitBadInput);
        EXPECT_EQ(r.err, "modelhost: " + c.err + " (--help for usage)\n");
    }
}

// The text line names the start a solve came from and, where it is the
// defaults though the split was tried, why; JSON names no start where
// Newton never ran, and gives the user's fixed values whole.
TEST(ModelHost, SolveNamesItsStartAndWhy) {
    // At a fixed vapour fraction the flash starts from its split at the T
    // that fraction gives, at VFR = 1 too (a trace of liquid of about 5e-4),
    // and at a fixed enthalpy from its split at the T that enthalpy gives.
    const std::vector<std::string> vapourFraction = {
        "solve", "ORVALEN", "--components", "A,B,C", "--set", "FEEDSPEC=PV", "--fix", "P=2", "--fix", "VFR=0.5",
        "--fix", "FR=100", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50"};
    const std::vector<std::string> allVapour = {
        "solve", "ORVALEN", "--components", "A,B,C", "--set", "FEEDSPEC=PV", "--fix", "P=2", "--fix", "VFR=1",
        "--fix", "FR=100", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50"};
    const std::vector<std::string> atEnthalpy = {
        "solve", "ORVALEN", "--components", "A,B,C", "--set", "T.SPEC=FREE", "--fix", "H=-0.00245184927089",
        "--fix", "P=2", "--fix", "FR=100", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50"};
    // The liquids' locks given their defaults as start values, which the
    // split start keeps: Newton from there does not converge, from the
    // defaults it does in 10 iterations.
    const std::vector<std::string> twoLiquids = {"solve", "ORVALEN", "--components", "WATER,C11", "--set",
                                                 "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "GLOBALPROPMODE=Local",
                                                 "--fix", "T=264.2", "--fix", "P=41.4", "--fix", "FR=41", "--fix",
                                                 "FCR(WATER)=20", "--fix", "FCR(C11)=20", "--set",
                                                 "PFLASH3(1).LOCK1=1", "--set", "PFLASH3(1).LOCK2=1"};
    const std::vector<std::string> plain = {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=80", "--fix",
                                            "P=2", "--fix", "FR=100", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30",
                                            "--fix", "FCR(C)=50"};
    const auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
        args.insert(args.end(), more);
        return args;
    };
    const std::string noSplit = "from the defaults (no flash of this road is at a fixed state, so no split applied), ";
    const struct Case {
        std::vector<std::string> args;
        std::string start;  // in the text line, after the iterations
    } cases[] = {
        {vapourFraction, "from the split, "},
        {allVapour, "from the split, "},
        {atEnthalpy, "from the split, "},
        {with(atEnthalpy, {"--start", "defaults"}), "from the defaults, "},
        {with(allVapour, {"--start", "defaults"}), "from the defaults, "},
        {twoLiquids, "from the defaults (Newton from the split did not converge), "},
        {with(plain, {"--start", "Split"}), "from the split, "},
        {with(plain, {"--start", "DEFAULTS"}), "from the defaults, "},
    };
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[3] + " " + c.args.back());
        const Outcome r = testing_helpers::CliOn(model.get(), c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out.substr(0, r.out.find('\n')), " iteration(s) " + c.start + "largest residual ")) << r.out;
    }

    // Refused before Newton (not square): no start. Solved: the user's value
    // as given, to the last digit, beside the model's own rounded.
    Outcome r = testing_helpers::CliOn(model.get(), with(vapourFraction, {"--fix", "T=80", "--json"}));
    EXPECT_EQ(r.status, driver::kExitUnsolved) << r.err;
    EXPECT_TRUE(Has(r.err, "the system is not square")) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_TRUE(j.contains("start"));
    EXPECT_TRUE(j["start"].is_null()) << j["start"];
    std::vector<std::string> precise = plain;
    precise[5] = "T=80.12345678901234";
    r = testing_helpers::CliOn(model.get(), with(precise, {"--json"}));
    ASSERT_EQ(r.status, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["start"], "split");
    ASSERT_EQ(j["fixedValues"][0]["name"], "T") << j["fixedValues"];
    EXPECT_EQ(j["fixedValues"][0]["value"].get<double>(), 80.12345678901234);
    const auto flashT = std::find_if(j["unknowns"].begin(), j["unknowns"].end(),
                                     [](const nlohmann::json& u) { return u["name"] == "PFLASH2(1).T"; });
    ASSERT_NE(flashT, j["unknowns"].end()) << r.out;
    EXPECT_EQ((*flashT)["value"].get<double>(), 80.12345678901234) << *flashT;  // an equation sets it equal to T
}

// JSON names how the solve ended by kind, and where: the run of the ladder
// and its try that answered, or on a failure the last that stopped, with
// the fallback it was made in (none where Newton never ran); the kind
// agrees with the message. A solve refused before Newton; one converged at
// once; one cut short by the iteration limit, whose later runs were made
// and stopped too; one whose runs all fail, the last try of the last run
// named; and the same state answered from the defaults after the split
// failed; and a liquid with free water given H from the defaults answered
// in stages from where its first run ended.
TEST(ModelHost, JsonNamesTheOutcomeAndTheRunAndTryThatAnswered) {
    const std::vector<std::string> plain = {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=80", "--fix",
                                            "P=2", "--fix", "FR=100", "--fix", "FCR(A)=20", "--fix", "FCR(B)=30",
                                            "--fix", "FCR(C)=50", "--json"};
    const std::vector<std::string> twoLiquids = {
        "solve", "ORVALEN", "--components", "WATER,C11", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set",
        "GLOBALPROPMODE=Local", "--fix", "T=264.2", "--fix", "P=41.4", "--fix", "FR=41", "--fix", "FCR(WATER)=20",
        "--fix", "FCR(C11)=20", "--set", "PFLASH3(1).LOCK1=1", "--set", "PFLASH3(1).LOCK2=1", "--json"};
    const auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
        args.insert(args.end(), more);
        return args;
    };
    const struct Case {
        std::vector<std::string> args;
        std::string outcome;
        const char* run;      // null: JSON's null
        const char* attempt;  // the same
        std::string said;     // what the message says of that kind
    } cases[] = {
        {with(plain, {"--fix", "VFR=0.5"}), "refused", nullptr, nullptr, "the system is not square"},
        {plain, "converged", "as it is", "both give up soon", ""},
        {with(plain, {"--start", "defaults", "--max-iterations", "3"}), "iteration limit",
         "in stages from the start", "both give up soon",
         "did not converge after 3 iteration(s) (the iteration limit, its steps still reducing the residuals: a "
         "higher --max-iterations may reach an answer)"},
        {with(twoLiquids, {"--start", "split"}), "no step reduces", "in stages from the start", "both give up soon",
         "(no damped Newton step reduces the residuals"},
        {twoLiquids, "converged", "as it is, from the defaults", "both give up soon", ""},
        {{"solve", "PROPS_LWE", "--components", "WATER,C2", "--set", "FLASHBASIS=ProcedurePH", "--set",
          "PROPMODE=Local", "--fix", "P=0.37651", "--fix", "H=-0.04509822162615835", "--fix",
          "Z(WATER)=0.5495479188972612", "--fix", "Z(C2)=0.4504520811027389", "--start", "defaults",
          "--max-iterations", "200", "--json"},
         "converged",
         "in stages from where the first run ended",
         "both give up soon",
         ""},
    };
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    const auto named = [](const char* name) { return name ? nlohmann::json(name) : nlohmann::json(nullptr); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        const Outcome r = testing_helpers::CliOn(model.get(), c.args);
        const nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(r.status, c.outcome == "converged" ? 0 : driver::kExitUnsolved) << r.err;
        EXPECT_EQ(j["outcome"], c.outcome) << j["error"];
        EXPECT_EQ(j["run"], named(c.run));
        EXPECT_EQ(j["try"], named(c.attempt));
        if (c.said.empty()) EXPECT_TRUE(j["error"].is_null()) << j["error"];
        else EXPECT_TRUE(Has(j["error"].get<std::string>(), c.said)) << j["error"];
    }
}

// The numbers of solve --json are the doubles the solve holds, and the
// message's and the text's are the same numbers rounded: a failure's
// largest residual as its message gives it (4 digits; the JSON's rounded
// to 3 once read 2980.0 beside "largest residual 2975.0"), an answer's
// residual and values as the text prints them. Where nothing was solved
// there is no residual: a refused system's is null, not a 0 that reads as
// a perfect solve.
TEST(ModelHost, JsonNumbersAreTheSolvesAndTheMessagesRoundThem) {
    const std::vector<std::string> feed = {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "FR=100",
                                           "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50"};
    const auto with = [&](const std::vector<std::string>& more, bool json) {
        std::vector<std::string> args = feed;
        args.insert(args.end(), more.begin(), more.end());
        if (json) args.push_back("--json");
        return args;
    };
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    const std::regex residual("largest residual ([-+0-9.e]+)");
    for (const std::initializer_list<std::string> failing :
         {std::initializer_list<std::string>{"--start", "defaults", "--fix", "T=3000", "--fix", "P=2",
                                             "--max-iterations", "1"},
          {"--start", "defaults", "--fix", "T=80", "--fix", "P=2", "--max-iterations", "3"},
          {"--fix", "T=80", "--fix", "P=2", "--set", "PFLASH2(1).HV.UPPER=-1"}}) {
        const Outcome r = testing_helpers::CliOn(model.get(), with(failing, true));
        ASSERT_EQ(r.status, driver::kExitUnsolved) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        std::smatch m;
        const std::string said = j["error"].get<std::string>();
        ASSERT_TRUE(std::regex_search(said, m, residual)) << said;
        SCOPED_TRACE(said);
        EXPECT_EQ(driver::RoundedReal(j["largestResidual"].get<double>(), 4), m[1].str());
        EXPECT_GT(j["largestResidual"].get<double>(), 1e-10);
    }

    const Outcome text = testing_helpers::CliOn(model.get(), with({"--fix", "T=80", "--fix", "P=2"}, false));
    const Outcome json = testing_helpers::CliOn(model.get(), with({"--fix", "T=80", "--fix", "P=2"}, true));
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text.out, m, residual)) << text.out;
    EXPECT_EQ(driver::RoundedReal(j["largestResidual"].get<double>(), 3), m[1].str());
    const std::map<std::string, double> printed = testing_helpers::SolvedValues(text.out);
    ASSERT_EQ(printed.size(), j["unknowns"].size());
    std::size_t finer = 0;  // values the text's 12 digits do not hold whole
    for (const nlohmann::json& u : j["unknowns"]) {
        const double value = u["value"].get<double>();
        EXPECT_EQ(std::strtod(driver::RoundedReal(value, 12).c_str(), nullptr), printed.at(u["name"])) << u;
        if (value != printed.at(u["name"])) ++finer;
    }
    EXPECT_GT(finer, 0u) << "every value JSON gives is the text's 12 digits";

    // Refused, and a pressure link beyond its sub-model's bound (pascals
    // for bars), which leaves no answer within the bounds: no Newton run.
    // The fixes held by value: a list inside a pair would not outlive the
    // braces that made it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> unsolvedCases = {
        {{"--fix", "T=80", "--fix", "P=2", "--fix", "VFR=0.5"}, "refused"},
        {{"--fix", "T=80", "--fix", "P=2e5"}, "no answer within the bounds"}};
    for (const auto& [fixes, outcome] : unsolvedCases) {
        const Outcome unsolved = testing_helpers::CliOn(model.get(), with(fixes, true));
        ASSERT_EQ(unsolved.status, driver::kExitUnsolved) << unsolved.err;
        const nlohmann::json r = nlohmann::json::parse(unsolved.out);
        EXPECT_EQ(r["outcome"], outcome);
        EXPECT_TRUE(r["largestResidual"].is_null()) << r["largestResidual"];
    }
}

// Values at the edge of what is valid are taken: the smallest normal real,
// and component names holding control characters, which the text output
// escapes.
TEST(ModelHost, EdgeValuesAreTakenAndPrintedOnOneLine) {
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    Outcome r = testing_helpers::CliOn(model.get(), {"describe", "PROPS_VAPOR", "--set", "DSID=-2.2250738585072014e-308"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "    DSID  real variable  value -2.2250738585072014e-308  ")) << r.out;

    r = testing_helpers::CliOn(model.get(), {"describe", "PROPS_VAPOR", "--components", "A\nB\tC,D\x01"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "  component list {A\\nB\\tC,D\\x01}\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "\n      Y(A\\nB\\tC)  real variable  ")) << r.out;
    EXPECT_TRUE(Has(r.out, "proc KZProc_PMOLWEIGHT(MW, Y(A\\nB\\tC), Y(D\\x01))\n")) << r.out;

    r = testing_helpers::CliOn(model.get(), {"describe", "PROPS_VAPOR", "--components", "A\nB", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["models"][0]["componentList"], nlohmann::json::array({"A\nB"}));

    // Names in UTF-8 of two, three and four bytes stay apart.
    r = testing_helpers::CliOn(model.get(), {"describe", "PROPS_VAPOR", "--components", "\u00c4,\u00e4,\u20ac,\U0001d11e", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["models"][0]["componentList"],
              nlohmann::json::array({"\u00c4", "\u00e4", "\u20ac", "\U0001d11e"}));

    r = testing_helpers::CliOn(model.get(), {"describe", "PROPS_VAPOR", "--set", "Y(A\n)=1"});
    EXPECT_EQ(r.status, driver::kExitBadInput);
    EXPECT_EQ(r.err, "modelhost: --set Y(A\\n)=1: array Y of the model has no element Y(A\\n): its keys come from "
                     "the component list = {} (--components gives it)\n");
}

// Mistakes the model takes but cannot mean as given: the model gets the
// value as given and the exit status is the run's own, with one warning line
// per mistake on standard error naming what is valid. A case difference is
// no mistake: the host's comparisons ignore it.
TEST(ModelHost, MistakesAreWarnedAboutNamingWhatIsValid) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string warning;  // empty: no warning at all
        std::string message = {};  // in the run's own message after the warnings
    };
    const std::string phases =
        "the valid list of VALIDPHASES: Liquid-FreeWater, Liquid-Only, Solid-Only, Vapor-Liquid, "
        "Vapor-Liquid-FreeWater, Vapor-Liquid-Liquid, Vapor-Only; passed on as given";
    const std::vector<std::string> stream = {"ORVALEN", "--components", "WATER,A,B"};
    const auto run = [&](const char* command, std::initializer_list<std::string> more) {
        std::vector<std::string> args{command};
        args.insert(args.end(), stream.begin(), stream.end());
        args.insert(args.end(), more);
        return args;
    };
    const Case cases[] = {
        // values outside their option's valid list; the solve then fails on its own
        {run("solve", {"--set", "VALIDPHASES=Vapor-Only "}), driver::kExitUnsolved,
         "--set VALIDPHASES=Vapor-Only : 'Vapor-Only ' is not in " + phases + "; did you mean Vapor-Only?"},
        {run("describe", {"--set", "VALIDPHASES=bogus"}), 0, "--set VALIDPHASES=bogus: 'bogus' is not in " + phases},
        {run("solve", {"--set", "VALIDPHASES=vapor-only"}), 0, ""},
        {run("check", {"--set", "SOLVENT=C"}), 0,
         "--set SOLVENT=C: 'C' is not in the valid list of SOLVENT: WATER, A, B; passed on as given"},
        {run("check", {"--set", "SOLVENT=water"}), 0, ""},
        // a property list names what the sensor computes
        {run("check", {"--set", "SENSORACTIVE=Yes", "--set", "SSENSOR(1).PROPERTYLIST=Viscosity,Entropy,pH,Density"}),
         0,
         "--set SSENSOR(1).PROPERTYLIST=Viscosity,Entropy,pH,Density: 'Viscosity', 'Density' are not in the valid "
         "list of SSENSOR(1).PROPERTYLIST: ASTM D1160 Temperature, ASTM D86 Temperature, Cetane Number, "
         "Critical Pressure, Critical Temperature, Cumulative flows, Dew Temperature, Dynamic Viscosity, Entropy, "
         "Heat Capacity, Low Heating Values, pH, Reid Vapor Pressure, Specific Gravity (60/60 F), Thermal "
         "Conductivity, True Composition, Vapor Pressure, Watson UOP K-factor; passed on as given; did you mean "
         "Dynamic Viscosity?"},
        {run("check", {"--set", "SENSORACTIVE=Yes", "--set", "SSENSOR(1).PROPERTYLIST=entropy,PH"}), 0, ""},
        // component-list options: names the models read, members that are components
        {run("check", {"--list-option", "Polymr=A"}), 0,
         "--list-option Polymr: no model object reads an option of that name; they read Polymer, Catalyst, "
         "Segments, SITES, POLY-ATT, CATA-ATT; did you mean Polymer?"},
        {run("solve", {"--list-option", "Polymer=PE,A"}), 0,
         "--list-option Polymer: 'PE' is not in the component list: WATER, A, B\nmodelhost: warning: --list-option "
         "Polymer: POLYMER_IN_STREAM is No, so the model leaves them out; --set POLYMER_IN_STREAM=Yes takes them in"},
        {run("check", {"--list-option", "catalyst=a", "--list-option", "segments=PE", "--set", "polymer_in_stream=yes",
                       "--set", "Catalyst_In_Stream=YES", "--set", "sfrac(pe)=1"}),
         0, ""},
        {{"check", "PROPS_VAPOR", "--list-option", "POLYMER=A"}, 0,
         "--list-option POLYMER: no model object reads an option of that name; they read SEGMENTS"},
        // pascals for bars: the stop names the bound of the phase sub-model's
        // pressure that the stream's cannot reach, before any step
        {run("solve", {"--fix", "P=2e5"}), driver::kExitUnsolved,
         "--fix P=2e5: P = 2e5 bar is above PFLASH2(1).P's upper bound 500.0 bar, and equation 'KZ_Eqn24' sets "
         "PFLASH2(1).P equal to P: no solution lies within the bounds; P is in bar: 2e5 Pa is 2.0 bar",
         "no answer lies within the bounds: equation 'KZ_Eqn24' holds PFLASH2(1).P alone and is solved at "
         "PFLASH2(1).P = 200000.0 bar, above its upper bound 500.0 bar by 2e+05"},
    };
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    for (const Case& c : cases) {
        const Outcome r = testing_helpers::CliOn(model.get(), c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string warning = c.warning.empty() ? "" : "modelhost: warning: " + c.warning + "\n";
        const std::size_t own = r.err.find("modelhost: solve");
        EXPECT_EQ(r.err.substr(0, own), warning);
        const std::string message = own == std::string::npos ? "" : r.err.substr(own);
        EXPECT_TRUE(Has(message, c.message)) << r.err;
    }
    // The value reaches the model as given.
    const Outcome r = testing_helpers::CliOn(model.get(), run("describe", {"--set", "VALIDPHASES=bogus"}));
    EXPECT_TRUE(Has(r.out, "VALIDPHASES  string parameter  \"Valid phases\"  value \"bogus\"")) << r.out;
}

// check takes --fix as solve does: what is fixed is no unknown of the
// pattern check, and the equations compared are those of the fixed model.
TEST(ModelHost, CheckTakesFixedValues) {
    const std::vector<std::string> vapour = {"check", "PROPS_VAPOR", "--components", "A,B", "--pattern"};
    const auto moved = [](const Outcome& r) {
        const std::size_t at = r.out.find("pattern PROPS_VAPOR: ");
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    Outcome free = Cli(vapour);
    std::vector<std::string> args = vapour;
    args.insert(args.end(), {"--fix", "T=80", "--fix", "P=3"});
    Outcome fixed = Cli(args);
    ASSERT_EQ(free.status, 0) << free.out << free.err;
    ASSERT_EQ(fixed.status, 0) << fixed.out << fixed.err;
    EXPECT_TRUE(Has(moved(free), " of 7 unknown(s) moved")) << free.out;
    EXPECT_TRUE(Has(moved(fixed), " of 5 unknown(s) moved")) << fixed.out;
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
    const auto library = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    if (library) types = library->ProvidedTypes();
    if (types.empty()) GTEST_SKIP() << "the model library exports no model type yet " << error;
    for (const std::string& type : types) {
        for (const std::vector<std::string>& extra :
             {std::vector<std::string>{}, std::vector<std::string>{"--components", "WATER,A"},
              std::vector<std::string>{"--components", "A,B", "--list-option", "SEGMENTS=S1,S2"}}) {
            std::vector<std::string> args{"check", type};
            args.insert(args.end(), extra.begin(), extra.end());
            Outcome r = testing_helpers::CliOn(library.get(), args);
            EXPECT_EQ(r.status, 0) << type << "\n" << r.out << r.err;
            args[0] = "describe";
            r = testing_helpers::CliOn(library.get(), args);
            EXPECT_EQ(r.status, 0) << type << "\n" << r.err;
            EXPECT_TRUE(Has(r.out, "model type " + type)) << r.out;
        }
    }
}

}  // namespace

// A solve that a bound stops leads with that bound: the unknown, the bound
// and the value the data give it; where the solve without the bounds
// converges, that value is where it converges, which the same state with
// the bound lifted confirms. Where a reason the state has no answer leads
// (an enthalpy out of T's range), the bound leads the solver's own words.
TEST(ModelHost, AFailureABoundHoldsLeadsWithTheBound) {
    struct Case {
        std::vector<std::string> args;  // the failing solve
        const char* lead;               // its first words, up to the value
        const char* rest;               // what follows the value
        std::string lifted;             // the argument that drops the bound
        std::vector<std::string> liftedBy;  // ... and what replaces it
    };
    const std::vector<std::string> stream = {"ORVALEN", "--components", "A,B,C", "--fix", "P=2", "--fix", "FR=100",
                                             "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50",
                                             "--set", "T.SPEC=FREE", "--fix", "H=-0.0165"};
    const std::vector<std::string> flash = {"PROPS_FLASH2", "--components", "A,B", "--fix", "T=50", "--fix", "P=1",
                                            "--fix", "Z(A)=0.5", "--fix", "Z(B)=0.5"};
    const auto on = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
        args.insert(args.end(), more);
        return args;
    };
    const std::string toy = TOY_LIBRARY_PATH;
    const Case cases[] = {
        {{"ROOTS", "--set", "A=400", "--library", toy}, "X would be ", ", above its upper bound 10.0; did not converge",
         "A=400", {"A=400", "--set", "X.UPPER=100"}},
        {{"ROOTS", "--set", "A=0.25", "--set", "X.LOWER=1", "--library", toy}, "X would be ",
         ", below its lower bound 1.0; did not converge", "X.LOWER=1", {"X.LOWER=0"}},
        // H of the stream at 25 C: T's bounds tightened on either side of it
        {on(stream, {"--set", "T.LOWER=100"}), "the solver reports: T would be ",
         " C, below its lower bound 100.0 C; did not converge", "T.LOWER=100", {"T.LOWER=-200"}},
        {on(stream, {"--set", "T.UPPER=0"}), "the solver reports: T would be ",
         " C, above its upper bound 0.0 C; did not converge", "T.UPPER=0", {"T.UPPER=1000"}},
        // a flash whose vapour ratio and vapour composition lie above bounds set below them
        {on(flash, {"--set", "VFR.UPPER=1.5"}), "VFR would be ",
         " kmol/kmol, above its upper bound 1.5 kmol/kmol; did not converge", "VFR.UPPER=1.5", {"VFR.UPPER=100"}},
        {on(flash, {"--set", "Y(A).UPPER=0.3"}), "Y(A) would be ",
         " kmol/kmol, above its upper bound 0.3 kmol/kmol; did not converge", "Y(A).UPPER=0.3", {"Y(A).UPPER=1"}},
    };
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    for (const Case& c : cases) {
        std::vector<std::string> args{"solve"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.lifted);
        const Outcome failed = testing_helpers::CliOn(model.get(), args);
        EXPECT_EQ(failed.status, driver::kExitUnsolved) << failed.err;
        const std::string prefix = "modelhost: solve ";
        const std::size_t own = failed.err.find(": ", failed.err.find(prefix) + prefix.size()) + 2;
        const std::size_t lead = failed.err.find(c.lead);
        // The lead is the message's first words, or the solver's where a reason leads.
        ASSERT_TRUE(lead == own || (lead != std::string::npos && Has(c.lead, "the solver reports"))) << failed.err;
        const std::size_t at = lead + std::string(c.lead).size(), end = failed.err.find(c.rest, at);
        ASSERT_NE(end, std::string::npos) << failed.err;
        const double named = std::stod(failed.err.substr(at, end - at));
        // The same state with the bound lifted converges where the lead said.
        std::vector<std::string> lifted;
        for (const std::string& a : args) {
            if (a != c.lifted) lifted.push_back(a);
            else lifted.insert(lifted.end(), c.liftedBy.begin(), c.liftedBy.end());
        }
        const Outcome solved = testing_helpers::CliOn(model.get(), lifted);
        ASSERT_EQ(solved.status, 0) << solved.err;
        const std::string variable = std::string(c.lead).substr(std::string(c.lead).find(": ") == std::string::npos
                                                                    ? 0
                                                                    : std::string(c.lead).find(": ") + 2);
        const auto values = testing_helpers::SolvedValues(solved.out);
        const auto found = values.find(variable.substr(0, variable.find(' ')));
        ASSERT_NE(found, values.end()) << solved.out;
        EXPECT_NEAR(named, found->second, 1e-5 * std::fabs(found->second)) << failed.err;
    }
}

// Where the solve without the bounds fails too, the lead names an unknown
// held at a bound and the value its own equation gives it there: one the
// steps' own list of unknowns held at a bound names with the same bound,
// and a value beyond that bound. H below every H within T's bounds holds
// the stream's T and its flash's T at their lower bounds.
TEST(ModelHost, AStallHeldAtABoundLeadsWithTheHeldUnknown) {
    const std::vector<std::string> args = {"solve", "ORVALEN", "--components", "A,B,C", "--fix", "P=2", "--fix", "FR=100",
                                           "--fix", "FCR(A)=20", "--fix", "FCR(B)=30", "--fix", "FCR(C)=50",
                                           "--set", "T.SPEC=FREE", "--fix", "H=-0.05"};
    const Outcome failed = Cli(args);
    EXPECT_EQ(failed.status, driver::kExitUnsolved) << failed.err;
    const std::string reports = "; the solver reports: ";
    const std::size_t at = failed.err.find(reports);
    ASSERT_NE(at, std::string::npos) << failed.err;
    const std::string own = failed.err.substr(at + reports.size());
    const std::size_t held = own.find(" is held at its lower bound ");
    ASSERT_NE(held, std::string::npos) << own;
    const std::string name = own.substr(0, held);
    const std::size_t boundAt = held + std::string(" is held at its lower bound ").size();
    const std::string bound = own.substr(boundAt, own.find(", where ", boundAt) - boundAt);
    EXPECT_TRUE(Has(own, "held at a bound: " + name + " (lower " + bound + ")") ||
                Has(own, ", " + name + " (lower " + bound + ")"))
        << own;
    const std::size_t gives = own.find(" gives ", boundAt);
    ASSERT_NE(gives, std::string::npos) << own;
    EXPECT_LT(std::stod(own.substr(gives + 7)), std::stod(bound)) << own;
    EXPECT_LT(held, own.find("did not converge")) << own;
}
