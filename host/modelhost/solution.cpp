#include "host/modelhost/solution.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/drive/expression.h"
#include "host/modelhost/print.h"

namespace driver {
namespace {

using Json = nlohmann::ordered_json;

// A rounded number as JSON: the double the rounded text reads as, so both
// platforms print the same digits; not finite, as PutReal puts it.
void PutRounded(Json& j, const std::string& key, double value, int digits) {
    PutReal(j, key, std::isfinite(value) ? std::strtod(RoundedReal(value, digits).c_str(), nullptr) : value);
}

Json UnknownJson(const solver::SolvedValue& v) {
    Json j;
    j["name"] = v.name;
    PutRounded(j, "value", v.value, 12);
    j["unit"] = v.var->Unit();
    PutValue(j, "lower", v.var->attr(KZ_Attr::LOWER));
    PutValue(j, "upper", v.var->attr(KZ_Attr::UPPER));
    return j;
}

// A fixed value an equation used: its value and unit, and whether the user
// gave it (by --fix or --set) or it is the model's. The user's value is
// given whole, to read back as the double the user gave.
Json FixedJson(const KZ_VarParam& v) {
    Json j;
    j["name"] = v.FullName();
    const bool byUser = v.rank(KZ_Attr::VALUE) == kRankUser;
    if (byUser)
        PutReal(j, "value", v.Real());
    else
        PutRounded(j, "value", v.Real(), 12);
    j["unit"] = v.Unit();
    j["givenByUser"] = byUser;
    return j;
}

// "the split", or "the defaults" and why, where the split was not the
// user's choice not to take.
std::string StartWords(const solver::SolveResult& result, const SolutionInfo& info) {
    const std::string words = std::string("the ") + solver::StartName(result.start);
    if (result.start == solver::Start::Split || info.onlyStart == solver::Start::Defaults) return words;
    if (result.newtonRun == 2) return words + " (Newton from the split did not converge)";
    return words + " (no flash of this road is at a fixed state, so no split applied)";
}

}  // namespace

void PrintSolution(std::ostream& out, const solver::SolveResult& result, const SolutionInfo& info) {
    out << "solve " << info.type << ": " << result.unknowns << " unknown(s), " << result.equations << " equation(s); ";
    if (result.unknowns == 0)
        out << "nothing to solve\n";
    else
        out << "converged after " << result.iterations << " iteration(s) from " << StartWords(result, info)
            << ", largest residual "
            << RoundedReal(result.residualNorm, 3) << "\n";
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
    PutRounded(j, "largestResidual", result.residualNorm, 3);
    // Where a converged solve's rounding noise peaks tells nothing, and
    // differs between LUs.
    j["largestResidualAt"] = result.ok() || result.largestAtEquation.empty()
                                 ? Json(nullptr)
                                 : Json{{"model", result.largestAtModel}, {"equation", result.largestAtEquation}};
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
