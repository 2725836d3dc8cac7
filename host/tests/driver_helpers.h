// Helpers shared by the driver's tests: token streams built by hand, and
// modelhost run in-process with its output and exit status.
#pragma once
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/drive/library.h"
#include "host/modelhost/cli.h"
#include "host/ruvuvu/model.h"

namespace testing_helpers {

inline KZ_Token Op(int code) {
    KZ_Token t(KZ_Token::Kind::Op);
    t.op = static_cast<EOp>(code);
    return t;
}
inline KZ_Token R(double v) {
    KZ_Token t(KZ_Token::Kind::Real);
    t.real = v;
    return t;
}
inline KZ_Token I(int v) {
    KZ_Token t(KZ_Token::Kind::Integer);
    t.integer = v;
    return t;
}
inline KZ_Token V(const KZ_VarParam& var) {
    KZ_Token t(KZ_Token::Kind::Variable);
    t.var = &var;
    t.text = var.FullName();
    return t;
}
inline KZ_Token Loop(int element) {
    KZ_Token t(KZ_Token::Kind::LoopIndex);
    t.integer = element;
    return t;
}

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome Cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = driver::RunCli(args, out, err);
    return {status, out.str(), err.str()};
}

// modelhost with a library the test loaded once (null: none): a run whose
// --library names it uses it instead of loading it again.
inline Outcome CliOn(const driver::ModelLibrary* loaded, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = driver::RunCli(args, out, err, loaded);
    return {status, out.str(), err.str()};
}

// modelhost on the toy model library.
inline Outcome Toy(std::vector<std::string> args) {
    args.push_back("--library");
    args.push_back(TOY_LIBRARY_PATH);
    return Cli(args);
}

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The unknowns a `modelhost solve` printed ("  NAME = VALUE  UNIT"), by name.
// Read as strtod reads them: a value just above the smallest normal double
// printed to 12 digits reads below it, which std::stod refuses as out of
// range.
inline std::map<std::string, double> SolvedValues(const std::string& out) {
    std::map<std::string, double> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find(" = ");
        if (line.rfind("  ", 0) != 0 || eq == std::string::npos) continue;
        const std::string text = line.substr(eq + 3);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end == text.c_str()) throw std::invalid_argument("no value in '" + line + "'");
        values[line.substr(2, eq - 2)] = value;
    }
    return values;
}

}  // namespace testing_helpers
