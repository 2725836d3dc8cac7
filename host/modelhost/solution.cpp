#include "host/modelhost/solution.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <variant>
#include <cstdio>
#include <cstdlib>

#include "host/drive/expression.h"
#include "host/modelhost/print.h"

namespace driver {
namespace {

using Json = nlohmann::ordered_json;

// The numbers are given whole (they read back as the doubles the solve
// holds): a script compares them with its own, and with the message's.
Json UnknownJson(const solver::SolvedValue& v) {
    Json j;
    j["name"] = v.name;
    PutReal(j, "value", v.value);
    j["unit"] = v.var->Unit();
    PutValue(j, "lower", v.var->attr(KZ_Attr::LOWER));
    PutValue(j, "upper", v.var->attr(KZ_Attr::UPPER));
    return j;
}

// A fixed value an equation used: its value and unit, and whether the user
// gave it (by --fix or --set) or it is the model's.
Json FixedJson(const KZ_VarParam& v) {
    Json j;
    j["name"] = v.FullName();
    PutReal(j, "value", v.Real());
    j["unit"] = v.Unit();
    j["givenByUser"] = v.rank(KZ_Attr::VALUE) == kRankUser;
    return j;
}

// The run of the ladder and its try that answered, or on a failure the
// last that stopped, with the fallbacks it was made in: null where Newton
// never ran.
Json RunJson(const solver::SolveResult& result) {
    if (!result.run) return nullptr;
    return std::string(result.run) + (result.fallback.empty() ? "" : ", " + result.fallback);
}

// "the split", or "the defaults" and why, where the split was not the
// user's choice not to take.
std::string StartWords(const solver::SolveResult& result, const SolutionInfo& info) {
    const std::string words = std::string("the ") + solver::StartName(result.start);
    if (result.start == solver::Start::Split || info.onlyStart == solver::Start::Defaults) return words;
    if (result.newtonRun == 2) return words + " (Newton from the split did not converge)";
    return words + " (no flash of this road is at a fixed state, so no split applied)";
}

// A warning of one value a bound holds, as the solver words it: "K(C58)
// is held at its lower bound 1e-14, where its equation 'E[1_3]' of
// PFLASH2(1) gives 2.9e-16".
struct Held {
    std::string text, element, array, bound, equation, model, gives;
};

std::optional<Held> HeldOf(const std::string& warning) {
    static const std::regex form("(.*)\\(([^()]*)\\) is held at its (.*), where its equation '([^']*)'( of (.*))? gives (.*)");
    std::smatch m;
    if (!std::regex_match(warning, m, form)) return std::nullopt;
    const std::string array = m[1], key = m[2];
    const std::size_t dot = array.rfind('.');
    const std::string local = dot == std::string::npos ? array : array.substr(dot + 1);
    return Held{warning, local + "(" + key + ")", array, m[3], m[4], m[6], m[7]};
}

// "Loc_kvalues1" of "Loc_kvalues1[1_6]": the equation an instance is of.
std::string EquationOf(const std::string& instance) { return instance.substr(0, instance.find('[')); }

// The line for several values of one array held at one bound.
std::string HeldLine(const std::vector<Held>& held) {
    const Held& first = held.front();
    const bool oneEquation = std::all_of(held.begin(), held.end(), [&](const Held& h) {
        return EquationOf(h.equation) == EquationOf(first.equation);
    });
    const std::string of = first.model.empty() ? "" : " of " + first.model;
    std::string gives;
    for (std::size_t i = 0; i < held.size(); ++i)
        gives += (i == 0 ? "" : i + 1 == held.size() ? " and " : ", ") + held[i].element + " = " + held[i].gives +
                 (oneEquation ? "" : " ('" + held[i].equation + "')");
    return std::to_string(held.size()) + " values of " + first.array + " are held at their " + first.bound +
           ", where their equations" + (oneEquation ? " '" + EquationOf(first.equation) + "'" : "") + of + " give " +
           gives;
}

// Where an answer's largest residual lies above the tolerance: the
// equation it is the rounding of, and that equation's terms.
std::string AtRoundingWords(const solver::SolveResult& result) {
    if (!result.ok() || result.roundingRow.empty()) return {};
    return " at equation " + result.roundingRow + ", within the rounding of its terms of " +
           RoundedReal(result.roundingTerms, 3);
}

}  // namespace

std::vector<std::string> HeldTogether(const std::vector<std::string>& warnings) {
    // Each array at each bound, in the place of its first warning.
    std::vector<std::variant<std::string, std::vector<Held>>> told;
    std::map<std::pair<std::string, std::string>, std::size_t> at;
    for (const std::string& w : warnings) {
        const std::optional<Held> held = HeldOf(w);
        if (!held) {
            told.emplace_back(w);
            continue;
        }
        const auto key = std::make_pair(held->array, held->bound);
        const auto found = at.find(key);
        if (found == at.end()) {
            at.emplace(key, told.size());
            told.emplace_back(std::vector<Held>{*held});
        } else {
            std::get<std::vector<Held>>(told[found->second]).push_back(*held);
        }
    }
    std::vector<std::string> lines;
    for (const auto& t : told) {
        if (const auto* w = std::get_if<std::string>(&t)) {
            lines.push_back(*w);
            continue;
        }
        const auto& held = std::get<std::vector<Held>>(t);
        lines.push_back(held.size() > 1 ? HeldLine(held) : held.front().text);  // one alone as the solver told it
    }
    return lines;
}

void PrintSolution(std::ostream& out, const solver::SolveResult& result, const SolutionInfo& info) {
    out << "solve " << info.type << ": " << result.unknowns << " unknown(s), " << result.equations << " equation(s); ";
    if (result.unknowns == 0)
        out << "nothing to solve\n";
    else
        out << "converged after " << result.iterations << " iteration(s) from " << StartWords(result, info)
            << ", largest residual "
            << RoundedReal(result.residualNorm, 3) << AtRoundingWords(result) << "\n";
    for (const solver::SolvedValue& v : result.values) {
        const std::string unit = v.var->Unit();
        out << "  " << Printable(v.name) << " = " << RoundedReal(v.value, 12) << (unit.empty() ? "" : "  " + unit) << "\n";
    }
    if (result.unused.empty()) return;
    out << result.unused.size() << " free variable(s) in no equation, kept as they were";
    if (!info.listFree) {
        out << " (--list-free names them)\n";
        return;
    }
    for (std::size_t i = 0; i < result.unused.size(); ++i) out << (i ? ", " : ": ") << Printable(result.unused[i]);
    out << "\n";
}

Json SolutionJson(const solver::SolveResult& result, const SolutionInfo& info) {
    Json j;
    j["type"] = info.type;
    j["settled"] = info.settled;
    j["converged"] = result.ok();
    j["error"] = result.ok() ? Json(nullptr) : Json(result.error);
    j["unknownCount"] = result.unknowns;
    j["equationCount"] = result.equations;
    j["iterations"] = result.iterations;
    // No start where Newton never ran: the system refused before it, or the
    // assignments unsettled.
    j["start"] = result.newtonRun > 0 ? Json(solver::StartName(result.start)) : Json(nullptr);
    // How the solve ended by kind, and where: none where Newton never ran.
    j["outcome"] = solver::OutcomeName(result.outcome);
    j["run"] = RunJson(result);
    j["try"] = result.attempt ? Json(result.attempt) : Json(nullptr);
    // A system refused before Newton, assignments unsettled, or a starting
    // point that could not be evaluated: no residual was evaluated, and
    // none is given, rather than a 0 that reads as a perfect solve. A
    // Jacobian that could not be evaluated has its point's residual, which
    // its error names.
    const bool solved = result.ok() || (result.newtonRun > 0 && !result.largestAtEquation.empty());
    if (solved)
        PutReal(j, "largestResidual", result.residualNorm);
    else
        j["largestResidual"] = nullptr;
    // Where a converged solve's rounding noise peaks tells nothing, and
    // differs between LUs; but a largest residual above the tolerance is
    // one equation's rounding, and its terms say how large that is.
    const bool atRounding = result.ok() && !result.roundingRow.empty();
    j["largestResidualAt"] = (result.ok() && !atRounding) || !solved || result.largestAtEquation.empty()
                                 ? Json(nullptr)
                                 : Json{{"model", result.largestAtModel}, {"equation", result.largestAtEquation}};
    if (atRounding)
        PutReal(j, "largestResidualTerms", result.roundingTerms);
    else
        j["largestResidualTerms"] = nullptr;
    Json unknowns = Json::array();
    for (const solver::SolvedValue& v : result.values) unknowns.push_back(UnknownJson(v));
    j["unknowns"] = unknowns;
    Json fixed = Json::array();
    for (const KZ_VarParam* v : result.fixed) fixed.push_back(FixedJson(*v));
    j["fixedValues"] = fixed;
    j["freeInNoEquation"] = result.unused;
    j["warnings"] = info.warnings;
    return j;
}

}  // namespace driver
