// Inputs a hostile user tried, each with the exit status and the words the
// driver answers with: counts beyond what the host builds (a hang before),
// files that are no library or whose headers are corrupt (a block or a
// fault in the loader before), one member given two values, mistakes warned
// about, the JSON document that carries every warning and stays numeric,
// names no path can reach, control characters, and output that cannot be
// written (a full disk, a closed standard output).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>

#include "host/drive/library.h"
#include "host/modelhost/cli.h"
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
        std::string out = {};  // what standard output holds, in part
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
        // every spelling of one member is one member: blanks, quotes, letter case
        {{"check", "ORVALEN", "--components", "A", "--fix", "FCR(A)=1", "--fix", "FCR('A')=2"}, 2,
         "--fix FCR(A)=1 and --fix FCR('A')=2 both give FCR('A')"},
        {{"check", "ORVALEN", "--components", "A", "--fix", "FCR( a )=1", "--set", "fcr(\"A\").Value=2"}, 2,
         "--set fcr(\"A\").Value=2 and --fix FCR( a )=1 both give FCR( a )"},
        {{"check", "ORVALEN", "--components", "A", "--set", "PFLASH2(1).T=80", "--set", "pflash2( '1' ).t=90"}, 2,
         "both give pflash2( '1' ).t"},
        {{"check", "ORVALEN", "--components", "A", "--set", "FCR('A').SPEC=FREE", "--fix", "FCR(A)=1"}, 2,
         "--set FCR('A').SPEC=FREE and --fix FCR(A)=1 both give FCR(A).SPEC"},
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
        // a byte that starts no UTF-8 sequence is echoed escaped, wherever it is given
        {{"solve", "ORVALEN", "--start", "sp\xe9"}, 2,
         "modelhost: --start: must be split or defaults, not 'sp\\xe9' (--help for usage)\n"},
        {{"solve", "ORVALEN", "--tolerance", "1\xff"}, 2, "not '1\\xff'"},
        {{"describe", "ORVALEN", "--object", "IN\xa0" "F"}, 2,
         "modelhost: --object IN\\xa0F: the model has no object IN\\xa0F; its model objects are "},
        {{"describe", "OR\xff" "V"}, 2, "modelhost: unknown model type 'OR\\xffV': "},
        {{"sol\xf0" "ve", "ORVALEN"}, 2, "modelhost: unknown subcommand 'sol\\xf0ve': describe, check, solve or script\n"},
        {{"describe", "ORVALEN", "--set", "T\xc3=1"}, 2, "--set T\\xc3=1: the model has no member T\\xc3"},
        // the words of a failure
        {{"solve", "ORVALEN", "--components", ""}, 1,
         "modelhost: warning: --components: the list is empty; the model holds no component\n"},
        {{"solve", "ORVALEN", "--components", "A,B", "--set", "::T_MIN=1e308"}, 2,
         "the bounds of IN_F.T are reversed: lower 1e+308 C is above upper 9726.85 C; the lower bound is the value of "
         "::T_MIN (--set ::T_MIN=1e308)\n"},
        {{"solve", "ORVALEN", "--components", ""}, 1, "): largest residual 999.5 at equation "},
        // an option where a value belongs is refused, not taken as the value;
        // a value with one '-' first is a value
        {{"describe", "PROPS_VAPOR", "--components", "--json", "--members"}, 2,
         "modelhost: --components: needs a value; '--json' is an option (--help for usage)\n"},
        {{"check", "PROPS_VAPOR", "--set", "--fix", "T=80"}, 2, "--set: needs a value; '--fix' is an option"},
        {{"describe", "PROPS_VAPOR", "--object", "-h"}, 2, "--object: needs a value; '-h' is an option"},
        {{"describe", "PROPS_VAPOR", "--components", "-A,B"}, 0, "", std::nullopt, "component list {-A,B}"},
        {{"check", "PROPS_VAPOR", "--components", "A", "--fix", "T=-5"}, 0, "", std::nullopt,
         ", 0 difference(s)\n"},
        // component names no member path can reach, which advice would name
        {{"describe", "PROPS_VAPOR", "--components", "A=B"}, 2,
         "modelhost: --components: 'A=B' cannot be named in a member path (in Y(A=B)=VALUE the path ends at the first "
         "'='): give names without quotes, '=' or ')'\n"},
        {{"solve", "PROPS_VAPOR", "--components", "A\"B"}, 2,
         "'A\"B' cannot be named in a member path (Y(A\"B) is a malformed path: unbalanced parentheses or quotes)"},
        {{"describe", "PROPS_VAPOR", "--components", "A)B"}, 2, "(Y(A)B) is a malformed path: 'B' follows the closing"},
        {{"describe", "PROPS_VAPOR", "--components", "'A'"}, 2, "(Y('A') names the key 'A')"},
        {{"describe", "PROPS_VAPOR", "--components", "A(B,C.D,E F,G\"H\"I"}, 0, "", std::nullopt,
         "component list {A(B,C.D,E F,G\"H\"I}"},
        // a script the type does not have is bad input
        {{"script", "ORVALEN", "Bogus"}, 2, "modelhost: ORVALEN has no script Bogus at index 0\n"},
        {{"script", "ORVALEN", "Reconcile", "--index", "7"}, 2, "ORVALEN has no script Reconcile at index 7"},
        // C1 controls and the line and paragraph separators are escaped as
        // C0 controls are, in the output and in messages; a byte 0x9b that
        // starts no UTF-8 sequence is refused as a name
        {{"describe", "PROPS_VAPOR", "--components", "A\u0085B,C\u009bD,E\u2028F,G\u2029H,I\u00a0J"}, 0, "",
         std::nullopt, "  component list {A\\x85B,C\\x9bD,E\\u2028F,G\\u2029H,I\u00a0J}\n"},
        {{"describe", "ORVALEN", "--components", "A", "--set", "VALIDPHASES=Vapor\u0085\u2029"}, 0,
         "'Vapor\\x85\\u2029' is not in the valid list of VALIDPHASES"},
        {{"describe", "PROPS_VAPOR", "--components", "A\x9b"}, 2, "name 1 is not valid UTF-8 (byte 2)"},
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
        SCOPED_TRACE(c.err + c.out);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.err, c.err)) << r.err;
        EXPECT_TRUE(Has(r.out, c.out)) << r.out;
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

    // Control characters of every kind in names: JSON escapes what JSON
    // escapes and stays a document that reads back the names as given.
    const std::vector<std::string> names = {"A\u0085B", "C\u009b", "E\u2028F", "G\u2029", "H\x01"};
    const Outcome controls = run({"describe", "PROPS_VAPOR", "--members", "--components",
                                  names[0] + "," + names[1] + "," + names[2] + "," + names[3] + "," + names[4]});
    ASSERT_EQ(controls.status, 0) << controls.err;
    EXPECT_EQ(nlohmann::json::parse(controls.out)["models"][0]["componentList"], names);
}

// modelhost as a process, its standard output sent to /dev/full, to
// /dev/null or closed, and its standard error to /dev/full where asked.
enum class Output { Full, Null, Closed };
class DriverProcess {
public:
    DriverProcess(std::vector<std::string> args, Output out, bool errorFull) {
        args.insert(args.begin(), MODELHOST_PATH);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        m_child = ::fork();
        if (m_child == 0) {
            ::dup2(errorFull ? full : pipe[1], STDERR_FILENO);
            if (out == Output::Closed) ::close(STDOUT_FILENO);
            else ::dup2(out == Output::Full ? full : null, STDOUT_FILENO);
            ::close(pipe[0]);
            ::close(pipe[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipe[1]);
        ::close(full);
        ::close(null);
        m_err = pipe[0];
    }
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;
    // Waits for the driver to end: its exit status (-1 when it did not
    // exit) and what its standard error holds.
    std::pair<int, std::string> Ended() {
        std::string err;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_err, buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
        ::close(m_err);
        int status = 0;
        const bool exited = m_child > 0 && ::waitpid(m_child, &status, 0) == m_child && WIFEXITED(status);
        return {exited ? WEXITSTATUS(status) : -1, err};
    }

private:
    pid_t m_child = -1;
    int m_err = -1;
};

// Every subcommand whose output cannot be written (a full disk, a closed
// standard output) ends with exit status 3 and a line saying why, whatever
// the run itself came to; a run that writes nothing there loses nothing.
TEST(HostileInput, OutputThatCannotBeWrittenFailsTheRun) {
    const std::string full = "modelhost: error writing standard output: No space left on device\n";
    const std::string closed = "modelhost: error writing standard output: Bad file descriptor\n";
    const std::vector<std::string> describe = {"describe", "PROPS_VAPOR", "--components", "A,B"};
    const std::vector<std::string> solveJson = {"solve", "ORVALEN", "--components", "A,B,C", "--json"};
    // A verdict a script reads from the document: the run's own line, then the loss.
    const std::vector<std::string> unsolved = {"solve", "PROPS_VAPOR", "--components", "A,B", "--json"};
    const Outcome verdict = testing_helpers::Cli(unsolved);
    ASSERT_EQ(verdict.status, driver::kExitUnsolved) << verdict.err;
    const struct Case {
        std::vector<std::string> args;
        Output out;
        int status;
        std::string err;  // the whole of standard error
        bool errorFull = false;
    } cases[] = {
        {describe, Output::Full, 3, full},
        {describe, Output::Closed, 3, closed},
        {{"check", "PROPS_VAPOR", "--components", "A,B"}, Output::Closed, 3, closed},
        {solveJson, Output::Full, 3, full},
        {solveJson, Output::Closed, 3, closed},
        {unsolved, Output::Full, 3, verdict.err + full},
        {{"script", "ORVALEN", "Reconcile"}, Output::Closed, 3, closed},
        {{"--help"}, Output::Full, 3, full},
        {{"solve", "--help"}, Output::Closed, 3, closed},
        // standard error full as well: the line is lost, the status says so
        {describe, Output::Full, 3, "", true},
        // a warning lost on a full standard error fails the run too
        {{"describe", "PROPS_VAPOR", "--components", "A,B", "--set", "VALIDPHASES=Bogus"}, Output::Null, 3, "", true},
        // nothing lost: the run's own status
        {describe, Output::Null, 0, ""},
        {{"solve", "PROPS_VAPOR", "--tolerance", "0"}, Output::Closed, 2,
         "modelhost: --tolerance: must be a finite number above 0, not '0' (--help for usage)\n"},
    };
    // All at once: each is a process of its own.
    std::deque<DriverProcess> runs;
    for (const Case& c : cases) runs.emplace_back(c.args, c.out, c.errorFull);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        std::string command;
        for (const std::string& a : c.args) command += " " + a;
        SCOPED_TRACE(command + (c.out == Output::Full ? " >/dev/full" : c.out == Output::Closed ? " >&-" : " >/dev/null") +
                     (c.errorFull ? " 2>/dev/full" : ""));
        const auto [status, err] = runs[i].Ended();
        EXPECT_EQ(status, c.status) << err;
        EXPECT_EQ(err, c.err);
    }
}

}  // namespace
