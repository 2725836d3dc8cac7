#include "host/modelhost/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <new>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "host/drive/expression.h"
#include "host/drive/library.h"
#include "host/drive/near_name.h"
#include "host/modelhost/advice.h"
#include "host/modelhost/arguments.h"
#include "host/modelhost/check.h"
#include "host/modelhost/feed_advice.h"
#include "host/modelhost/fix_advice.h"
#include "host/modelhost/print.h"
#include "host/modelhost/solution.h"
#include "host/modelhost/unspoken.h"
#include "host/modelhost/verdict.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"
#include "host/solver/pattern_check.h"
#include "host/solver/solve.h"

namespace driver {
namespace {

enum class Command { Describe, Check, Solve, Script };

struct Options {
    Command command = Command::Describe;
    std::string type;
    std::string components;
    bool hasComponents = false;
    std::vector<std::string> sets;
    std::vector<std::string> listOptions;
    std::vector<std::string> fixes;
    std::vector<std::string> connect;
    std::string scriptName;
    int scriptIndex = 0;
    bool json = false;
    bool listFree = false;  // solve: name the free variables in no equation
    DescribeFilter filter;  // describe: one object, only equations or only members
    bool pattern = false;
    solver::SolveOptions solve;
    std::string start;  // solve: "split" or "defaults", one start only; empty: the split, then the defaults
    std::string library = DefaultLibrary();
    int rounds = 50;
};

// Numeric options: what a value must be, in words, in place of the parser's
// range of doubles.
CLI::Validator WholeNumberFrom(long least) {
    const std::string want = "a whole number from " + std::to_string(least);
    return CLI::Validator(
        [least, want](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno == ERANGE || v < least || v > INT_MAX)
                return "must be " + want + " to " + std::to_string(INT_MAX) + ", not '" + text + "'";
            return {};
        },
        want);
}

// One word of `words` (in lower case), letter case ignored as in the
// model's option values; a word near the one given is named.
CLI::Validator OneOf(const std::vector<std::string>& words) {
    const std::string want = Listed(words, " or ");
    return CLI::Validator(
        [words, want](std::string& text) -> std::string {
            if (std::find(words.begin(), words.end(), Folded(text)) != words.end()) return {};
            return "must be " + want + ", not '" + text + "'" + DidYouMean(text, words);
        },
        want);
}

CLI::Validator PositiveReal() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(v) || !(v > 0))
                return "must be a finite number above 0, not '" + text + "'";
            if (v < DBL_MIN) return "must be at least 2.2250738585072014e-308 (the smallest normal double), not '" + text + "'";
            return {};
        },
        "a finite number above 0");
}

// An option that takes one value, or a flag: given again, it is refused
// after the parse (SingleGivenTwice) in words rather than by the parser.
CLI::Option* Single(CLI::Option* option) { return option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast); }

std::string SingleGivenTwice(const CLI::App& sub) {
    for (const CLI::Option* option : sub.get_options()) {
        if (option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeLast || option->count() < 2) continue;
        if (option->get_expected_max() == 0)
            return option->get_name() + " is a flag, given " + std::to_string(option->count()) +
                   " times: give it once";
        std::string hint = option->get_name() == "--components" ? "; a list is one value (A,B)" : "";
        return option->get_name() + " is given " + std::to_string(option->count()) + " times, but takes one value" +
               hint;
    }
    return {};
}

// An option that takes a value never takes the next option for it:
// `--components --json` is refused, not a component named --json. A value
// that starts with "--" or is a short option of the subcommand (-h) is
// taken for an option; a negative number, or any other text with one '-'
// first, is a value.
void RefuseOptionsAsValues(CLI::App& sub) {
    std::vector<std::string> shortNames;
    for (const CLI::Option* option : sub.get_options())
        for (const std::string& name : option->get_snames()) shortNames.push_back("-" + name);
    const CLI::Validator notAnOption(
        [shortNames](std::string& text) -> std::string {
            const bool option = text.rfind("--", 0) == 0 ||
                                std::find(shortNames.begin(), shortNames.end(), text) != shortNames.end();
            return option ? "needs a value; '" + text + "' is an option" : std::string();
        },
        "");
    // Ahead of the option's own check: what is missing is the value.
    for (CLI::Option* option : sub.get_options())
        if (option->get_type_size() != 0 && !option->get_lnames().empty()) option->transform(notAnOption);
}

void AddCommonOptions(CLI::App& sub, Options& o) {
    sub.add_option("TYPE", o.type, "model type by export prefix (ORVALEN, PROPS_VAPOR, ...)")->required();
    Single(sub.add_option("--components", o.components, "the component list, e.g. WATER,A"));
    sub.add_option("--list-option", o.listOptions, "a named option of the component list NAME=A,B (SEGMENTS=S1,S2)")
        ->allow_extra_args(false);
    sub.add_option("--set", o.sets, "a user value NAME=VALUE (T=30, PROPMODE=Local, PVAP(1).T=30, T.SPEC=FIXED)")
        ->allow_extra_args(false);
    sub.add_option("--connect", o.connect, "a port a stream is connected to (IN_F)")->allow_extra_args(false);
    Single(sub.add_option("--library", o.library, "the model library to load"))->capture_default_str();
    Single(sub.add_option("--rounds", o.rounds, "most rounds of assignments and sizing"))->capture_default_str()
        ->check(WholeNumberFrom(1));
}

// One line on the error stream, whatever the message holds.
void Report(std::ostream& err, const std::string& message) { err << "modelhost: " << Printable(message) << "\n"; }

// Whatever was built is released by the time this runs: the message has room.
int OutOfMemory(std::ostream& err, const std::string& stage) {
    Report(err, "out of memory while " + stage);
    return kExitOutOfMemory;
}

int Fail(std::ostream& err, const std::string& message) {
    Report(err, message);
    return kExitBadInput;
}

// A member that starts with a whole number beyond the host's integers
// (-2147483648 to 2147483647): a model reading a number from it would read
// none. Empty when there is none.
std::string NumberBeyondRange(const std::vector<std::string>& members) {
    for (const std::string& m : members) {
        const std::size_t start = m[0] == '+' || m[0] == '-' ? 1 : 0;
        if (m.find_first_not_of("0123456789", start) == start) continue;  // no digits first
        errno = 0;
        const long long v = std::strtoll(m.c_str(), nullptr, 10);
        if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
            return "'" + m + "' is a whole number beyond the host's integers (" + std::to_string(INT_MIN) + " to " +
                   std::to_string(INT_MAX) + ")";
    }
    return {};
}

// Each list option once, its members valid and distinct.
bool AddListOption(const std::string& text, DriveOptions& d, std::string& error) {
    UserSetting option;
    if (!ParseSetting(text, option, error, "--list-option")) return false;
    for (const auto& [name, members] : d.listOptions)
        if (TWValue::CompareCI(name.c_str(), option.path.c_str()) == 0) {
            error = "--list-option " + option.path + ": the option is given twice (" + name + " before); give its "
                    "members in one list";
            return false;
        }
    std::vector<std::string> members = SplitList(option.value);
    std::string fault = ListFault(members);
    if (fault.empty()) fault = NumberBeyondRange(members);
    if (!fault.empty()) {
        error = "--list-option " + option.path + ": " + fault;
        return false;
    }
    d.listOptions.emplace_back(option.path, std::move(members));
    return true;
}

// One member given two values (or one twice): which would stand depends on
// the order the driver applies them, so neither is taken. A --fix gives the
// member's spec as well.
std::string Conflict(const std::vector<UserSetting>& settings) {
    std::unordered_map<std::string, const UserSetting*> given;
    for (const UserSetting& s : settings) {
        std::vector<std::string> keys{SettingKey(s.path)};
        if (s.fix) keys.push_back(keys.front() + ".spec");
        for (const std::string& key : keys) {
            const auto [at, added] = given.emplace(key, &s);
            if (!added)
                return std::string(at->second->Option()) + " " + at->second->Text() + " and " + s.Option() + " " +
                       s.Text() + " both give " + (key == keys.front() ? s.path : s.path + ".SPEC") +
                       ": give it one value, once";
        }
    }
    return {};
}

bool BuildDriveOptions(const Options& o, DriveOptions& d, std::string& error) {
    d.maxRounds = o.rounds;
    d.setComponents = o.hasComponents;
    d.components = SplitList(o.components);
    if (std::string fault = ListFault(d.components); !fault.empty()) {
        error = "--components: " + fault;
        return false;
    }
    // Every component is a key of the component arrays: a name no path can
    // reach could be neither set nor fixed, and advice naming it would not work.
    for (const std::string& name : d.components)
        if (std::string fault = KeyFault(name); !fault.empty()) {
            error = "--components: '" + name + "' cannot be named in a member path (" + fault +
                    "): give names without quotes, '=' or ')'";
            return false;
        }
    d.connect = o.connect;
    if (std::string fault = ListFault(d.connect); !fault.empty()) {
        error = "--connect: " + fault;
        return false;
    }
    for (const std::string& s : o.listOptions)
        if (!AddListOption(s, d, error)) return false;
    for (const std::string& s : o.sets) {
        UserSetting setting;
        if (!ParseSetting(s, setting, error)) return false;
        d.settings.push_back(setting);
    }
    for (const std::string& s : o.fixes) {
        UserSetting setting;
        if (!ParseSetting(s, setting, error, "--fix")) return false;
        setting.fix = true;
        d.settings.push_back(setting);
    }
    error = Conflict(d.settings);
    return error.empty();
}

int Describe(Session& session, const DriveReport& report, const Options& o, const std::vector<std::string>& warnings,
             std::ostream& out, std::ostream& err) {
    const DescribeInfo info{o.type, o.library, o.filter, warnings};
    if (std::string unknown = UnknownObject(report, o.filter); !unknown.empty()) {
        session.Close();
        return Fail(err, unknown);
    }
    if (o.json)
        out << DescriptionJson(report, info).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    else
        PrintDescription(out, report, info);
    session.Close();
    if (report.settled) return 0;
    Report(err, NotSettled(report));
    return kExitDifferences;
}

long long EquationCount(const DriveReport& report) {
    long long equations = 0;
    for (const ModelRecord& r : report.models) equations += std::max(r.patternResult, 0);
    return equations;
}

int Check(Session& session, const DriveReport& report, const Options& o, const host::AllocStats& before,
          std::ostream& out, std::ostream& err) {
    std::vector<std::string> differences = CheckReport(report);
    const LeftOut leftOut = LeftOutReport(report);
    const std::vector<std::string> identities = IdentityReport(report);
    std::string patternLine;
    if (o.pattern && report.settled) {
        const solver::PatternReport pattern = solver::CheckPattern(report);
        if (pattern.configurationFailed) {
            session.Close();
            // The installation's fault, as for solve: bad input, not a difference.
            return Fail(err, "check " + o.type + ": " +
                                 (pattern.failures.empty() ? "a routine library cannot be used" : pattern.failures.front()));
        }
        for (const std::string& failure : pattern.failures) differences.push_back("<top>: " + failure);
        patternLine = "pattern " + o.type + ": " + std::to_string(pattern.moved) + " of " +
                      std::to_string(pattern.unknowns) + " unknown(s) moved over " +
                      std::to_string(pattern.equations) + " equation(s), " +
                      std::to_string(pattern.procedureEquations) + " of them procedure equation(s)\n";
    }
    const long long equations = EquationCount(report);
    if (const long refs = session.Model().RefCount(); refs != 1)
        differences.push_back("<top>: the factory's object holds " + std::to_string(refs) + " references, not 1");
    const std::size_t objects = report.models.size();
    session.Close();
    if (std::string balance = AllocationBalance(before, host::allocStats()); !balance.empty())
        differences.push_back("<top>: " + balance);
    for (const std::string& d : differences) out << "difference: " << Printable(d) << "\n";
    for (const std::string& l : leftOut.lines) out << "left out: " << Printable(l) << "\n";
    for (const std::string& l : identities) out << "identity: " << Printable(l) << "\n";
    out << patternLine;
    out << "check " << o.type << ": " << objects << " model object(s), " << equations << " equation(s), "
        << differences.size() << " difference(s)";
    if (!leftOut.lines.empty())
        out << "; on record: " << leftOut.skipped << " instance(s) skipped, " << leftOut.dropped
            << " with sum operands dropped";
    if (!identities.empty()) out << "; " << identities.size() << " identity(ies) set aside from the square count";
    out << "\n";
    return differences.empty() ? 0 : kExitDifferences;
}

// `lead` leads a failed solve's message where the user's fixes call for it.
int SolveModel(Session& session, const DriveReport& report, const Options& o, const DriveOptions& drive,
               std::vector<std::string> warnings, const std::string& lead, std::ostream& out, std::ostream& err) {
    solver::SolveResult result = SolveVerdict(session.Model(), report, drive, o.solve, lead);
    for (const std::string& w : result.warnings) Report(err, "warning: " + w);
    warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());
    const SolutionInfo info{o.type, report.settled, o.listFree, o.solve.onlyStart, std::move(warnings)};
    // Bad input is told on the error stream only; any other end of the
    // solve is a verdict a script can read.
    if (o.json && !result.badInput)
        out << SolutionJson(result, info).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    else if (result.ok())
        PrintSolution(out, result, info);
    session.Close();
    if (result.ok()) return 0;
    Report(err, report.settled ? "solve " + o.type + ": " + result.error : result.error);
    return result.badInput ? kExitBadInput : kExitUnsolved;
}

// What the host's script service gives for the model type's script NAME:
// the text as it is, or a message when the type answers nothing (bad input:
// a name or an index the type does not have).
int PrintScript(Session& session, const Options& o, std::ostream& out, std::ostream& err) {
    std::u16string name;
    for (unsigned char c : o.scriptName) name += static_cast<char16_t>(c);
    const unsigned short* text =
        session.Model().Script(reinterpret_cast<const unsigned short*>(name.c_str()), o.scriptIndex);
    if (!text) {
        session.Close();
        return Fail(err, o.type + " has no script " + o.scriptName + " at index " + std::to_string(o.scriptIndex));
    }
    std::string printed;
    for (const unsigned short* c = text; *c; ++c) printed += static_cast<char>(*c < 256 ? *c : '?');
    out << printed;
    session.Close();
    return 0;
}

// How large a run is, as the user sized it: the component count and each
// list option, a long one by its member count.
std::string RunSize(const DriveOptions& d) {
    std::string size = std::to_string(d.components.size()) + " component(s)";
    for (const auto& [name, members] : d.listOptions) {
        std::string given;
        for (const std::string& m : members) given += (given.empty() ? "" : ",") + m;
        size += ", " + name + "=" + (given.size() <= 40 ? given : std::to_string(members.size()) + " members");
    }
    return size;
}

// The model objects and equations a driven model holds.
std::string DrivenSize(const DriveReport& report) {
    return std::to_string(report.models.size()) + " model object(s), " + std::to_string(EquationCount(report)) +
           " equation(s)";
}

// `stage` says what the run is building, should memory run out.
int Run(Options& o, std::ostream& out, std::ostream& err, const ModelLibrary* loaded, std::string& stage) {
    std::transform(o.type.begin(), o.type.end(), o.type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (o.library.empty()) return Fail(err, "--library: the path is empty");
    // Loaded by its absolute path: a relative one is taken from the current
    // directory, never from the loader's search path. The description shows
    // it as given.
    std::string path = o.library;
    std::error_code failed;
    if (const auto absolute = std::filesystem::absolute(o.library, failed); !failed) path = absolute.string();
    DriveOptions drive;
    std::string error;
    if (!BuildDriveOptions(o, drive, error)) return Fail(err, error);
    host::clearLogs();
    const host::AllocStats before = host::allocStats();
    stage = "loading the model library " + path;
    std::unique_ptr<ModelLibrary> opened;
    if (!loaded || loaded->Path() != path) {
        opened = ModelLibrary::Open(path, error);
        if (!opened) return Fail(err, error);
        loaded = opened.get();
    }
    FactoryFunction factory = loaded->Factory(o.type, error);
    if (!factory) return Fail(err, error);
    KZ_ModelType* model = factory();
    if (!model) {
        host::resetGlobals();  // whatever it declared before failing; their code is in the library
        return Fail(err, "the factory " + FactorySymbol(o.type) + " of " + path + " returned no object");
    }
    Session session(std::move(opened), model);
    if (o.command == Command::Script) return PrintScript(session, o, out, err);
    if (std::string e = NameClash(session.Model(), drive); !e.empty()) return Fail(err, e);
    stage = "building the model objects of " + o.type + " for " + RunSize(drive);
    const DriveReport report = Drive(session.Model(), drive);
    const Redrive redrive = [&](const DriveOptions& other) { return RoadOf(factory, other); };
    if (!report.ok()) {
        for (const std::string& e : WithRoadsHavingThem(session.Model(), report, drive, redrive)) Report(err, e);
        return kExitBadInput;
    }
    // Where the drive did not settle, that is the first thing to tell.
    if (std::string e = report.settled ? FeedNamesFault(session.Model(), drive) : std::string(); !e.empty())
        return Fail(err, e);
    if (std::string e = FeedUnderflow(session.Model()); o.command == Command::Solve && !e.empty()) return Fail(err, e);
    // Every warning of the run goes to the error stream as it comes, and
    // into the JSON document whole.
    std::vector<std::string> warnings = InputWarnings(session.Model(), report, drive);
    const TrialSolve trial = [&](const DriveOptions& other) { return SolvesWith(factory, other, o.solve); };
    const FixAdvice fixes = AdviseFixes(session.Model(), report, drive, redrive, trial);
    warnings.insert(warnings.end(), fixes.warnings.begin(), fixes.warnings.end());
    for (const auto& told : {NamedFeedWarnings(session.Model(), drive), FeedWarnings(session.Model(), drive),
                             DefaultsBroughtIn(session.Model(), report, drive, redrive), ComponentsWithoutData(drive)})
        warnings.insert(warnings.end(), told.begin(), told.end());
    for (const std::string& w : warnings) Report(err, "warning: " + w);
    const std::string size = o.type + ": " + DrivenSize(report);
    o.solve.invalidValues = InvalidValues(session.Model(), drive);
    RoadFixes roadFixes(session.Model(), drive, redrive);
    o.solve.roadFixes = [&roadFixes](const KZ_VarParam& v) { return roadFixes(v); };
    switch (o.command) {
    case Command::Check: stage = "checking " + size; return Check(session, report, o, before, out, err);
    case Command::Solve: stage = "solving " + size; return SolveModel(session, report, o, drive, warnings, fixes.failureLead, out, err);
    default: stage = "describing " + size; return Describe(session, report, o, warnings, out, err);
    }
}


}  // namespace

std::string DefaultLibrary() { return ORVALEN_DEFAULT_LIBRARY; }

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunCli(args, out, err, nullptr);
}

namespace {

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const ModelLibrary* loaded, std::string& stage) {
    CLI::App app{"Drives a model type of a model library through the stand-in host.", "modelhost"};
    app.require_subcommand(1, 1);
    app.allow_extras();
    Options o;
    CLI::App* describe = app.add_subcommand("describe", "print what the model declares, holds and emits");
    CLI::App* check = app.add_subcommand(
        "check", "check that the equations the model announces (count, groups, variables) are the ones it writes, "
                 "and that it frees what it allocated; exit 1 on a difference");
    AddCommonOptions(*describe, o);
    describe->add_flag("--json", o.json, "print JSON");
    Single(describe->add_option("--object", o.filter.object, "show one model object by its path (<top>, IN_F, PFLASH2(1))"));
    CLI::Option* equations =
        describe->add_flag("--equations", o.filter.equationsOnly, "show the equations, not the members");
    describe->add_flag("--members", o.filter.membersOnly, "show the members, not the equations")->excludes(equations);
    AddCommonOptions(*check, o);
    check->add_flag("--pattern", o.pattern,
                    "also move each unknown and check that only the equations said to hold it change, by the "
                    "derivatives the procedures give");
    CLI::App* solve = app.add_subcommand("solve", "solve the model's equations by Newton's method and print the unknowns");
    AddCommonOptions(*solve, o);
    // The equations a check compares, and the unknowns --pattern moves,
    // follow what is fixed.
    for (CLI::App* sub : {check, solve})
        sub->add_option("--fix", o.fixes, "fix a real variable at a value as a user NAME=VALUE (T=30, Y(A)=0.5)")
            ->allow_extra_args(false);
    solve->add_flag("--json", o.json, "print the verdict, the unknowns and the free variables in no equation as JSON");
    solve->add_flag("--list-free", o.listFree, "name the free variables in no equation, not only count them");
    Single(solve->add_option("--max-iterations", o.solve.maxIterations, "most Newton iterations"))
        ->capture_default_str()
        ->check(WholeNumberFrom(0));
    Single(solve->add_option("--tolerance", o.solve.tolerance, "largest absolute residual accepted"))
        ->capture_default_str()
        ->check(PositiveReal());
    Single(solve->add_option("--start", o.start,
                             "start Newton only from the flashes' split (split) or only from the model's defaults "
                             "(defaults); without it, from the split and, where that fails, from the defaults"))
        ->check(OneOf({"split", "defaults"}));
    CLI::App* script = app.add_subcommand("script", "print the text the host's script service gives for a script");
    script->add_option("TYPE", o.type, "model type by export prefix (ORVALEN, ...)")->required();
    script->add_option("NAME", o.scriptName, "the script's name (Reconcile, a type's name)")->required();
    Single(script->add_option("--index", o.scriptIndex, "which entry of that name, from 0"))->capture_default_str()
        ->check(WholeNumberFrom(0));
    Single(script->add_option("--library", o.library, "the model library to load"))->capture_default_str();
    for (CLI::App* sub : {describe, check, solve, script}) {
        sub->allow_extras();
        RefuseOptionsAsValues(*sub);
    }
    const bool help = std::find(args.begin(), args.end(), "--help") != args.end() ||
                      std::find(args.begin(), args.end(), "-h") != args.end();
    if (std::string error = SubcommandError(args); !error.empty() && !help) return Fail(err, error);
    if (std::string error = FlagValueError(args, {describe, check, solve, script}); !error.empty())
        return Fail(err, error + " (--help for usage)");
    const std::vector<std::string> split = EmptyValuesSplit(args, ValuedOptions({describe, check, solve, script}));
    std::vector<std::string> reversed(split.rbegin(), split.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e, out, err);
        return Fail(err, ParserError(e));
    }
    CLI::App* chosen = check->parsed() ? check : solve->parsed() ? solve : script->parsed() ? script : describe;
    if (std::string error = ExtrasError(app, *chosen, {describe, check, solve, script}); !error.empty())
        return Fail(err, error);
    if (std::string error = SingleGivenTwice(*chosen); !error.empty()) return Fail(err, error + " (--help for usage)");
    // An empty type would find the export of the bare prefix: it names none.
    if (o.type.empty()) return Fail(err, "TYPE is required (--help for usage)");
    o.command = chosen == check    ? Command::Check
                : chosen == solve  ? Command::Solve
                : chosen == script ? Command::Script
                                   : Command::Describe;
    if (!o.start.empty()) o.solve.onlyStart = Folded(o.start) == "split" ? solver::Start::Split : solver::Start::Defaults;
    // The script command takes no component list.
    o.hasComponents = chosen != script && chosen->count("--components") > 0;
    if (chosen == describe && describe->count("--object") > 0 && o.filter.object.empty())
        return Fail(err, "--object: the path is empty; <top> names the top object (--help for usage)");
    if (chosen == script && o.scriptName.empty()) return Fail(err, "NAME is empty: name the script (--help for usage)");
    return Run(o, out, err, loaded, stage);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const ModelLibrary* loaded) {
    std::string stage = "reading the command line";
    try {
        return RunCommandLine(args, out, err, loaded, stage);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(err, stage);
    } catch (const std::length_error&) {  // a container asked for more than it can ever hold
        return OutOfMemory(err, stage);
    }
}

}  // namespace driver
