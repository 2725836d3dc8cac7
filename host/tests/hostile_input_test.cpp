// Inputs a hostile user tried, each with the exit status and the words the
// driver answers with: counts beyond what the host builds (a hang before),
// files that are no library or whose headers are corrupt (a block or a
// fault in the loader before), one member given two values, mistakes warned
// about, and the JSON document that carries every warning and stays numeric.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "host/driver/cli.h"
#include "host/driver/library.h"
#include "host/ruvuvu/procedure.h"
#include "host/tests/driver_helpers.h"
#include "host/tests/routine_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_helpers::Has;
using testing_helpers::Outcome;

// Scratch files of one test: a FIFO, a symbolic link loop and patched
// copies of the built libraries, each in a routine directory of its own
// where the procedures look for hqx.
class HostileFiles {
public:
    HostileFiles() : m_root(fs::temp_directory_path() / ("orvalen-hostile-" + std::to_string(::getpid()))) {
        fs::create_directories(m_root);
        ::mkfifo(Dir("fifo").append("hqx.so").c_str(), 0600);
        fs::create_symlink(Dir("loop") / "hqx.so", Dir("loop") / "hqx.so");
        const std::string hqx = std::string(ORVALEN_ROUTINE_DIR) + "/hqx.so";
        Patched(hqx, Dir("i386") / "hqx.so", 18, 3, 2);
        Patched(hqx, Dir("unloaded") / "hqx.so", 64, 0, 4);  // the first program header: the first loadable segment
        Patched(ORVALEN_LIBRARY_PATH, m_root / "phoff.so", 0x20, 0xffffffffffff0000, 8);
    }
    ~HostileFiles() { fs::remove_all(m_root); }
    fs::path Dir(const std::string& name) const {
        fs::create_directories(m_root / name);
        return m_root / name;
    }
    fs::path Root() const { return m_root; }

private:
    static void Patched(const fs::path& from, const fs::path& to, std::size_t at, std::uint64_t value, int width) {
        std::ifstream in(from, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
        std::ofstream(to, std::ios::binary) << bytes;
    }
    fs::path m_root;
};

// Every input of the hostile session that the driver now refuses, warns
// about or words differently, with its exit status and the words.
TEST(HostileInput, EachInputEndsInTimeWithItsStatusAndWords) {
    const HostileFiles files;
    const std::string fifo = (files.Dir("fifo") / "hqx.so").string();
    const std::vector<std::string> vapour = {"solve", "PROPS_VAPOR", "--components", "A,B",      "--fix", "T=80",
                                             "--fix", "P=3",         "--fix",        "Y(A)=0.4", "--fix", "Y(B)=0.6"};
    const std::string sitesRefused = "modelhost: the model asked for the integer set 1 to 2147483647 (2147483647 "
                                     "members); the host builds sets of at most 16777216 members\n";
    const std::string countWarning = "modelhost: warning: --list-option SITES=";
    const struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // what the error stream holds, in part
        std::optional<std::string> routineDir = std::nullopt;
    } cases[] = {
        // counts the host cannot build: refused at once, not a hang
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=2147483647"}, 2, sitesRefused},
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=2147483647x"}, 2, sitesRefused},
        {{"describe", "ORVALEN", "--components", "A", "--set", "::NPTSMWD=2147483647", "--set", "::DISTRIBUTION=On",
          "--set", "POLYMER_IN_STREAM=Yes"},
         2, sitesRefused},
        // files that are no library file
        {{"describe", "ORVALEN", "--library", fifo}, 2,
         "cannot load model library " + fifo +
             ": it is a FIFO (named pipe), not a library file: reading it would wait for a writer"},
        {{"describe", "ORVALEN", "--library", files.Root().string()}, 2,
         "cannot load model library " + files.Root().string() + ": it is a directory, not a library file"},
        {vapour, 2, "routine library hqx (" + fifo + "): does not load: it is a FIFO (named pipe)",
         files.Dir("fifo").string()},
        {vapour, 2,
         "routine library hqx (" + (files.Dir("loop") / "hqx.so").string() +
             "): does not load: it cannot be read: Too many levels of symbolic links",
         files.Dir("loop").string()},
        // corrupt headers, named before the loader sees them
        {vapour, 2, "): does not load: it is built for i386, this driver loads x86-64", files.Dir("i386").string()},
        {vapour, 2, "): does not load: the file is corrupt: segment 5 of its program headers (note, 36 bytes at address "
                    "568) lies in no loadable segment",
         files.Dir("unloaded").string()},
        {{"describe", "ORVALEN", "--library", (files.Root() / "phoff.so").string()}, 2,
         ": the file is corrupt: its program header table (504 bytes from byte 18446744073709486080) lies beyond the "
         "end of any file"},
        // one member, two values
        {{"check", "ORVALEN", "--components", "A", "--fix", "T=80", "--set", "T=90"}, 2,
         "modelhost: --set T=90 and --fix T=80 both give T: give it one value, once\n"},
        {{"check", "ORVALEN", "--components", "A", "--set", "T=80", "--set", "t.value=90"}, 2,
         "--set T=80 and --set t.value=90 both give t.value"},
        {{"check", "ORVALEN", "--components", "A", "--set", "T.SPEC=FREE", "--fix", "T=80"}, 2,
         "--set T.SPEC=FREE and --fix T=80 both give T.SPEC"},
        {{"describe", "ORVALEN", "--components", "A", "--set", "FEEDSPEC=TP", "--set", "FEEDSPEC=TP"}, 2,
         "--set FEEDSPEC=TP and --set FEEDSPEC=TP both give FEEDSPEC"},
        // counts that are no whole number: what the model reads
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=-1"}, 0,
         countWarning + "-1: a count is one whole number from 0; the model reads it as -1 (none)\n"},
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=abc"}, 0,
         countWarning + "abc: a count is one whole number from 0; the model reads it as 0 (none)\n"},
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=1e3"}, 0, "the model reads it as 1\n"},
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=1.5"}, 0, "the model reads it as 1\n"},
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=0x10"}, 0,
         "the model reads it as 0 (none)\n"},
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=2 3"}, 0, "the model reads it as 2\n"},
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=2,3"}, 0,
         "the model reads the first member, 2\n"},
        // list-option members outside their valid lists
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "POLY-ATT=ZMOM,BOGUS"}, 0,
         "modelhost: warning: --list-option POLY-ATT: 'BOGUS' is not in its valid list: FRAGFLOW, HTHFLOW, "},
        {{"describe", "ORVALEN", "--components", "A", "--list-option", "CATA-ATT=CPSFLOW,XX"}, 0,
         "modelhost: warning: --list-option CATA-ATT: 'XX' is not in its valid list: CDSFLOW, CPSFLOW, CIONFLOW, "
         "CISFLOW, CVSFLOW, P0FLOW, PT0FLOW; passed on as given\n"},
        // empty names and text that is not UTF-8
        {{"describe", "ORVALEN", "--object", ""}, 2,
         "modelhost: --object: the path is empty; <top> names the top object (--help for usage)\n"},
        {{"script", "ORVALEN", ""}, 2, "modelhost: NAME is empty: name the script (--help for usage)\n"},
        {{"describe", "ORVALEN", "--components", "A", "--set", "VALIDPHASES=Vapor\xff"}, 2,
         "VALIDPHASES: the text is not valid UTF-8 (byte 6)"},
        // the words of a failure
        {{"solve", "ORVALEN", "--components", ""}, 1,
         "modelhost: warning: --components: the list is empty; the model holds no component\n"},
        {{"solve", "ORVALEN", "--components", "A,B", "--set", "::T_MIN=1e308"}, 2,
         "the bounds of IN_F.T are reversed: lower 1e+308 C is above upper 9726.85 C; the lower bound is the value of "
         "::T_MIN (--set ::T_MIN=1e308)\n"},
        {{"solve", "ORVALEN", "--components", ""}, 1, "): largest residual 999.5 at equation "},
    };
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "--library") == args.end())
            args.insert(args.end(), {"--library", ORVALEN_LIBRARY_PATH});
        Outcome r;
        {
            host::CloseRoutineLibraries();
            std::optional<routine_test::ScopedEnv> env;
            if (c.routineDir) env.emplace("ORVALEN_ROUTINE_DIR", c.routineDir->c_str());
            r = testing_helpers::CliOn(model.get(), args);
            host::CloseRoutineLibraries();
        }
        SCOPED_TRACE(c.err);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    }
}

// Every warning of the run is in the JSON document, as the error stream
// has it; a residual that is not finite is null with a word beside it.
TEST(HostileInput, JsonCarriesEveryWarningAndStaysNumeric) {
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    const auto warningsOf = [](const std::string& err) {
        std::vector<std::string> lines;
        std::istringstream in(err);
        const std::string prefix = "modelhost: warning: ";
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        return lines;
    };
    const std::vector<std::string> library = {"--library", ORVALEN_LIBRARY_PATH, "--json"};
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), library.begin(), library.end());
        return testing_helpers::CliOn(model.get(), args);
    };
    // An input warning and the solve's own (fixed values beyond their bounds).
    const Outcome infinite = run({"solve", "ORVALEN", "--components", "A,B", "--set", "FEEDSPEC=bogus", "--set",
                                  "TOTFLOWSPEC=false", "--fix", "FCR(A)=1e308", "--fix", "FCR(B)=1e308"});
    EXPECT_EQ(infinite.status, driver::kExitUnsolved) << infinite.err;
    const nlohmann::json j = nlohmann::json::parse(infinite.out);
    const std::vector<std::string> warnings = warningsOf(infinite.err);
    ASSERT_EQ(warnings.size(), 3u) << infinite.err;
    EXPECT_TRUE(Has(warnings[0], "--set FEEDSPEC=bogus: 'bogus' is not in the valid list of FEEDSPEC")) << warnings[0];
    EXPECT_TRUE(Has(warnings[1], "FCR(A) is fixed at 1e+308 kmol/hr, outside its bounds")) << warnings[1];
    EXPECT_EQ(j["warnings"], warnings);
    EXPECT_TRUE(j["largestResidual"].is_null()) << j["largestResidual"];
    EXPECT_EQ(j["largestResidualNotFinite"], "inf");

    // describe --json: the warnings as well; a finite residual stays a number
    // with no word beside it.
    const Outcome described = run({"describe", "ORVALEN", "--components", "A", "--list-option", "SITES=abc", "--set",
                                   "POLYMER_IN_STREAM=Yes"});
    EXPECT_EQ(described.status, 0) << described.err;
    EXPECT_EQ(nlohmann::json::parse(described.out)["warnings"], warningsOf(described.err));
    ASSERT_EQ(warningsOf(described.err).size(), 1u) << described.err;
    const Outcome solved = run({"solve", "ORVALEN", "--components", "A,B"});
    const nlohmann::json s = nlohmann::json::parse(solved.out);
    EXPECT_TRUE(s["largestResidual"].is_number()) << solved.out;
    EXPECT_FALSE(s.contains("largestResidualNotFinite"));
    EXPECT_EQ(s["warnings"], nlohmann::json::array());
}

}  // namespace
