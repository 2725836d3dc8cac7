// What a script reads from modelhost: `solve --json` for every end of a
// solve, the free variables in no equation counted or named, and describe
// narrowed to one model object, to its equations or to its members.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "host/drive/expression.h"
#include "host/drive/library.h"
#include "host/modelhost/cli.h"
#include "host/solver/ladder.h"
#include "host/solver/solve.h"
#include "host/tests/driver_helpers.h"

namespace {

using nlohmann::json;
using testing_helpers::Has;
using testing_helpers::Outcome;
using testing_helpers::SolvedValues;
using testing_helpers::Toy;

json Parsed(const Outcome& r) {
    try {
        return json::parse(r.out);
    } catch (const json::exception& e) {
        ADD_FAILURE() << "not JSON (" << e.what() << "):\n" << r.out << r.err;
        return json::object();
    }
}

const json* Unknown(const json& solution, const std::string& name) {
    for (const json& u : solution["unknowns"])
        if (u["name"] == name) return &u;
    return nullptr;
}

// Every end of a solve that is no bad input prints one JSON document with
// its verdict; the exit status and the message on the error stream stay
// what the text output has.
TEST(SolveJson, EveryVerdictIsOneDocument) {
    struct Case {
        std::vector<std::string> args;
        int status;
        bool settled;
        std::size_t unknowns, equations;
        const char* error;           // part of the error, null when converged
        const char* largestAt;       // the equation of the largest residual, null when none is named
        const char* stderrContains;  // "" when the error stream stays empty
        bool solved = true;          // false: nothing was solved, and no residual is given
    };
    const Case cases[] = {
        {{"ROOTS", "--components", "A,B", "--set", "SW=5", "--set", "A=4", "--fix", "S=1", "--set", "W(A).SPEC=FREE"},
         0, true, 4, 4, nullptr, nullptr, ""},
        {{"TOYSUB"}, 0, true, 0, 0, nullptr, nullptr, ""},
        {{"ROOTS", "--set", "A=-1"}, driver::kExitUnsolved, true, 4, 4,
         "singular Jacobian: every derivative of equation 'Square' is 0", "Square", "did not converge"},
        {{"ROOTS", "--set", "A=400"}, driver::kExitUnsolved, true, 4, 4, "held at a bound: X (upper 10.0)", "Square",
         "held at a bound"},
        {{"ROOTS", "--fix", "X=1"}, driver::kExitUnsolved, true, 3, 4, "the system is not square", nullptr,
         "not square", false},
        {{"RESTLESS", "--rounds", "2"}, driver::kExitUnsolved, false, 0, 0,
         "assignments and sizing did not settle after 2 rounds", nullptr, "did not settle", false},
        // Its routine answers at no point: no residual was evaluated.
        {{"UNEVALTOY"}, driver::kExitUnsolved, true, 3, 3, "cannot evaluate the starting point", nullptr,
         "cannot evaluate", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"solve"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("--json");
        const Outcome r = Toy(args);
        SCOPED_TRACE(c.args.front() + (c.error ? std::string(": ") + c.error : ""));
        EXPECT_EQ(r.status, c.status) << r.err;
        const json j = Parsed(r);
        EXPECT_EQ(j["settled"], c.settled);
        EXPECT_EQ(j["converged"], c.error == nullptr);
        EXPECT_EQ(j["unknownCount"], c.unknowns);
        EXPECT_EQ(j["equationCount"], c.equations);
        EXPECT_EQ(j["unknowns"].size(), c.unknowns);
        if (c.error) {
            EXPECT_TRUE(Has(j["error"].get<std::string>(), c.error)) << j["error"];
            EXPECT_TRUE(Has(r.err, j["error"].get<std::string>())) << r.err;
        } else {
            EXPECT_TRUE(j["error"].is_null()) << j["error"];
        }
        if (c.largestAt)
            EXPECT_EQ(j["largestResidualAt"], (json{{"model", ""}, {"equation", c.largestAt}}));
        else
            EXPECT_TRUE(j["largestResidualAt"].is_null()) << j["largestResidualAt"];
        EXPECT_TRUE(*c.stderrContains ? Has(r.err, c.stderrContains) : r.err.empty()) << r.err;
        EXPECT_EQ(j["largestResidual"].is_number(), c.solved) << j["largestResidual"];
        EXPECT_EQ(j["largestResidual"].is_null(), !c.solved) << j["largestResidual"];
    }
}

// The JSON holds what the text holds: the same unknowns in the same order
// with the same values, each with its unit and bounds, the free variables
// in no equation apart, the iterations and the warnings.
TEST(SolveJson, AgreesWithTheTextAndGivesUnitsAndBounds) {
    const std::vector<std::string> args = {"solve", "PROCTOY", "--set", "P.UPPER=0.5", "--set", "T.UPPER=50"};
    const Outcome text = Toy(args);
    std::vector<std::string> withJson = args;
    withJson.push_back("--json");
    const Outcome r = Toy(withJson);
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, text.err);  // the warning, on the error stream as before
    const json j = Parsed(r);
    std::vector<std::string> order;
    for (const json& u : j["unknowns"]) order.push_back(u["name"]);
    EXPECT_EQ(order, (std::vector<std::string>{"T", "Q", "R"}));
    for (const auto& [name, value] : SolvedValues(text.out)) {
        const json* u = Unknown(j, name);
        ASSERT_TRUE(u) << name;
        // The text prints 12 digits of the value JSON gives whole.
        EXPECT_EQ(std::strtod(driver::RoundedReal((*u)["value"].get<double>(), 12).c_str(), nullptr), value) << name;
    }
    const json* t = Unknown(j, "T");
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)["lower"], 0.0);
    EXPECT_EQ((*t)["upper"], 50.0);  // the user's bound, not the model's 100
    EXPECT_TRUE(Has(text.out, "converged after " + std::to_string(j["iterations"].get<int>()) + " iteration(s)"))
        << text.out;
    ASSERT_EQ(j["warnings"].size(), 1u);
    EXPECT_TRUE(Has(j["warnings"][0].get<std::string>(), "P is fixed at 1.0, outside its bounds")) << j["warnings"];
    EXPECT_TRUE(j["largestResidualAt"].is_null());
    EXPECT_LE(j["largestResidual"].get<double>(), 1e-10);

    // Units, and a residual that stays where the model's sub-model put it.
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    Outcome stream = testing_helpers::CliOn(
        model.get(), {"solve", "PROPS_VAPOR", "--components", "A,B", "--fix", "T=80", "--fix", "P=3", "--fix",
                      "Y(A)=0.4", "--fix", "Y(B)=0.6", "--json"});
    ASSERT_EQ(stream.status, 0) << stream.err;
    const json vapour = Parsed(stream);
    const json* h = Unknown(vapour, "H");
    ASSERT_TRUE(h) << stream.out;
    EXPECT_EQ((*h)["unit"], "GJ/kmol");
    EXPECT_EQ(vapour["freeInNoEquation"], (json::array({"DSID", "ZMOMC", "SMOMC"})));

    // A bound of the flash sub-model that its solution lies beyond stalls
    // the solve: the JSON names the equation and the object the message names.
    stream = testing_helpers::CliOn(
        model.get(), {"solve", "ORVALEN", "--components", "A,B,C", "--set", "PFLASH2(1).HV.UPPER=-1", "--json"});
    EXPECT_EQ(stream.status, driver::kExitUnsolved) << stream.err;
    const json stalled = Parsed(stream);
    EXPECT_FALSE(stalled["converged"].get<bool>());
    ASSERT_TRUE(stalled["largestResidualAt"].is_object()) << stream.out;
    EXPECT_EQ(stalled["largestResidualAt"]["model"], "PFLASH2(1)");
    const std::string at = "'" + stalled["largestResidualAt"]["equation"].get<std::string>() + "' of PFLASH2(1)";
    EXPECT_TRUE(Has(stalled["error"].get<std::string>(), at)) << stalled["error"] << "\n" << at;
    EXPECT_EQ(stalled["unknowns"].size(), stalled["unknownCount"].get<std::size_t>());
}

// The keys the README's "JSON to a script" names in its table of keys
// (headed `| key |`), in its order: each row's first cell, one or more
// `key`s.
std::vector<std::string> ReadmeJsonKeys() {
    std::ifstream in(README_PATH);
    std::vector<std::string> keys;
    bool inSection = false, inTable = false;
    static const std::regex row("^\\| (`[A-Za-z]+`(, `[A-Za-z]+`)*) \\|"), key("`([A-Za-z]+)`");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) == 0) inSection = line == "### JSON to a script";
        inTable = inSection && (line.rfind("| key |", 0) == 0 || (inTable && line.rfind("|", 0) == 0));
        std::smatch m;
        if (!inTable || !std::regex_search(line, m, row)) continue;
        const std::string cell = m[1];
        for (auto k = std::sregex_iterator(cell.begin(), cell.end(), key); k != std::sregex_iterator(); ++k)
            keys.push_back((*k)[1]);
    }
    return keys;
}

// The top-level keys of a document, in the order it gives them.
std::vector<std::string> KeysOf(const Outcome& r) {
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    return keys;
}

// The README names every top-level key solve --json writes, in the order it
// writes them, and no other: the keys of a run whose residual is not
// finite (which holds them all), and those of every other end of a solve.
TEST(SolveJson, TheReadmeNamesEveryKeyItWrites) {
    const std::vector<std::string> named = ReadmeJsonKeys();
    ASSERT_FALSE(named.empty()) << "no key table under \"### JSON to a script\" in " << README_PATH;
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    const Outcome infinite = testing_helpers::CliOn(
        model.get(), {"solve", "ORVALEN", "--components", "A,B", "--set", "TOTFLOWSPEC=false", "--fix",
                      "FCR(A)=1e308", "--fix", "FCR(B)=1e308", "--json"});
    ASSERT_TRUE(Parsed(infinite).contains("largestResidualNotFinite")) << infinite.out;
    EXPECT_EQ(named, KeysOf(infinite));
    const std::vector<std::vector<std::string>> others = {
        {"solve", "ROOTS", "--components", "A,B", "--set", "SW=5", "--set", "A=4", "--fix", "S=1", "--set",
         "W(A).SPEC=FREE", "--json"},
        {"solve", "ROOTS", "--set", "A=-1", "--json"},
        {"solve", "ROOTS", "--fix", "X=1", "--json"},
        {"solve", "RESTLESS", "--rounds", "2", "--json"}};
    for (const std::vector<std::string>& args : others) {
        SCOPED_TRACE(args[1] + " " + args[2]);
        for (const std::string& k : KeysOf(Toy(args)))
            EXPECT_NE(std::find(named.begin(), named.end(), k), named.end()) << k;
    }
}

// The README's section "JSON to a script", its lines joined by single
// spaces, so that a name wrapped across lines reads whole.
std::string ReadmeJsonSection() {
    std::ifstream in(README_PATH);
    std::string section, line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0) inSection = line == "### JSON to a script";
        if (inSection) section += line + "\n";
    }
    return std::regex_replace(section, std::regex("\\s*\n\\s*"), " ");
}

// Every outcome a solve can end with is a row of the README's table of
// outcomes, and every run and try the ladder names is in its list, read
// from the code's own lists so that the two cannot drift apart. A stall at
// a bound always hands over and never ends a solve; a routine library that
// cannot be used is bad input, with no JSON.
TEST(SolveJson, TheReadmeNamesEveryOutcomeRunAndTry) {
    const std::string readme = ReadmeJsonSection();
    ASSERT_FALSE(readme.empty()) << "no section \"### JSON to a script\" in " << README_PATH;
    int kinds = 0;
    for (int k = 0;; ++k) {
        const auto outcome = static_cast<solver::Outcome>(k);
        const std::string name = solver::OutcomeName(outcome);
        if (name == "unknown") break;
        ++kinds;
        if (outcome == solver::Outcome::StalledAtBound || outcome == solver::Outcome::ConfigurationFailed) continue;
        EXPECT_TRUE(Has(readme, "| `" + name + "` |")) << name;
    }
    EXPECT_GT(kinds, 10);
    for (const std::vector<const char*>& names : {solver::newton::RunNames(), solver::newton::TryNames()}) {
        ASSERT_FALSE(names.empty());
        for (const char* name : names) EXPECT_TRUE(Has(readme, "`" + std::string(name) + "`")) << name;
    }
}

// Bad input is one line on the error stream and nothing on the output, as
// in text: a script tells it by the exit status.
TEST(SolveJson, BadInputPrintsNoDocument) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"solve", "ROOTS", "--set", "X.LOWER=5", "--set", "X.UPPER=1", "--json"},
          std::vector<std::string>{"solve", "ROOTS", "--fix", "NOPE=1", "--json"}}) {
        const Outcome r = Toy(args);
        EXPECT_EQ(r.status, driver::kExitBadInput) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// The text counts the free variables in no equation; --list-free names
// them, the same the JSON lists. The stream's default road has a hundred.
TEST(SolveText, FreeVariablesAreCountedAndNamedOnRequest) {
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    const std::vector<std::string> vapour = {"solve", "PROPS_VAPOR", "--components", "A,B", "--fix", "T=80",
                                             "--fix", "P=3", "--fix", "Y(A)=0.4", "--fix", "Y(B)=0.6"};
    const std::vector<std::string> stream = {"solve", "ORVALEN", "--components", "A,B,C"};
    for (const std::vector<std::string>& base : {vapour, stream}) {
        auto run = [&](const char* option) {
            std::vector<std::string> args = base;
            if (option) args.push_back(option);
            const Outcome r = testing_helpers::CliOn(model.get(), args);
            EXPECT_EQ(r.status, 0) << r.err;
            return r;
        };
        const Outcome counted = run(nullptr), named = run("--list-free"), js = run("--json");
        const json listed = Parsed(js)["freeInNoEquation"];
        ASSERT_FALSE(listed.empty()) << js.out;
        const std::string head =
            std::to_string(listed.size()) + " free variable(s) in no equation, kept as they were";
        EXPECT_TRUE(Has(counted.out, "\n" + head + " (--list-free names them)\n")) << counted.out;
        EXPECT_FALSE(Has(counted.out, listed[0].get<std::string>() + ",")) << counted.out;
        // The named line, split at its commas, is the JSON's list.
        const auto at = named.out.find("\n" + head + ": ");
        ASSERT_NE(at, std::string::npos) << named.out;
        std::istringstream names(named.out.substr(at + head.size() + 3));
        json fromText = json::array();
        std::string line, name;
        std::getline(names, line);
        std::istringstream items(line);
        while (std::getline(items, name, ',')) fromText.push_back(name.substr(name.front() == ' ' ? 1 : 0));
        EXPECT_EQ(fromText, listed);
        // Both texts give the same unknowns.
        EXPECT_EQ(SolvedValues(counted.out), SolvedValues(named.out));
    }
}

// describe narrowed: one model object by its path (letter case aside), its
// members or its equations; the globals belong to no object and show only
// when every object shows with its members. Text and JSON alike.
TEST(DescribeFilter, OneObjectAndOnlyEquationsOrMembers) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> objects;
        bool members, equations, globals;
    };
    const std::vector<std::string> all = {"<top>", "IN_F", "SUB(1)"};
    const Case cases[] = {
        {{}, all, true, true, true},
        {{"--object", "sub(1)"}, {"SUB(1)"}, true, true, false},
        {{"--equations"}, all, false, true, false},
        {{"--members"}, all, true, false, true},
        {{"--object", "<top>", "--members"}, {"<top>"}, true, false, false},
        {{"--object", "IN_F", "--equations"}, {"IN_F"}, false, true, false},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& o : c.options) label += o + " ";
        SCOPED_TRACE(label);
        std::vector<std::string> args = {"describe", "TOY", "--set", "MODE=Sub"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome text = Toy(args);
        ASSERT_EQ(text.status, 0) << text.err;
        std::vector<std::string> headed;
        std::istringstream lines(text.out);
        int membersLines = 0, equationsLines = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("== ", 0) == 0 && line != "== globals") headed.push_back(line.substr(3, line.find("  ") - 3));
            membersLines += line == "  members:";
            equationsLines += line.rfind("  equations: ", 0) == 0;
        }
        EXPECT_EQ(headed, c.objects);
        const int shown = static_cast<int>(c.objects.size());
        EXPECT_EQ(membersLines, c.members ? shown : 0);
        EXPECT_EQ(equationsLines, c.equations ? shown : 0);
        EXPECT_EQ(Has(text.out, "\n== globals\n"), c.globals) << text.out;

        args.push_back("--json");
        const Outcome js = Toy(args);
        ASSERT_EQ(js.status, 0) << js.err;
        const json j = Parsed(js);
        std::vector<std::string> paths;
        for (const json& m : j["models"]) {
            paths.push_back(m["path"] == "" ? "<top>" : m["path"].get<std::string>());
            EXPECT_EQ(m.contains("members"), c.members);
            EXPECT_EQ(m.contains("equations"), c.equations);
        }
        EXPECT_EQ(paths, c.objects);
        EXPECT_EQ(j.contains("globals"), c.globals);
    }
}

// A procedure equation in text names its wrapper class, the one the JSON's
// call gives, and the JSON's form reads the same.
TEST(DescribeText, ProcedureEquationsNameTheirWrapperClass) {
    std::string error;
    const auto model = driver::ModelLibrary::Open(ORVALEN_LIBRARY_PATH, error);
    ASSERT_TRUE(model) << error;
    const std::vector<std::string> args = {"describe", "PROPS_LIQUID", "--components", "A,B", "--set", "PROPMODE=Local",
                                           "--equations"};
    const Outcome text = testing_helpers::CliOn(model.get(), args);
    ASSERT_EQ(text.status, 0) << text.err;
    std::vector<std::string> withJson = args;
    withJson.push_back("--json");
    const json j = Parsed(testing_helpers::CliOn(model.get(), withJson));
    int procedures = 0;
    for (const json& eq : j["models"][0]["equations"]) {
        if (!eq["procedure"].get<bool>()) continue;
        ++procedures;
        std::string operands;
        for (const json& o : eq["nonZeros"]) operands += (operands.empty() ? "" : ", ") + o.get<std::string>();
        const std::string form = "proc " + eq["call"]["class"].get<std::string>() + "(" + operands + ")";
        EXPECT_EQ(eq["form"], form);
        const std::string name = eq["name"].get<std::string>() + eq["qualifier"].get<std::string>();
        EXPECT_TRUE(Has(text.out, " " + name + "  group " + std::to_string(eq["group"].get<int>()) + ": " + form + "\n"))
            << form << "\n" << text.out;
    }
    EXPECT_EQ(procedures, 4) << text.out;
    EXPECT_TRUE(Has(text.out, ": proc KZProc_PENTH_MOL_LIQL(H, T, X(A), X(B), DSID)\n")) << text.out;
}

}  // namespace
