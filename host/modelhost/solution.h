// What a solve found, as text or JSON: the verdict (converged or why not,
// iterations, the largest residual and its equation), every unknown with
// its value, unit and bounds, and the free variables no equation holds.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/solver/solve.h"

namespace driver {

struct SolutionInfo {
    std::string type;
    bool settled = true;   // false: the assignments did not settle, nothing was solved (the result says so)
    bool listFree = false; // text: name the free variables in no equation, not only count them
    std::optional<solver::Start> onlyStart;  // the one start the user asked for (--start), if any
    std::vector<std::string> warnings;  // every warning of the run, the solve's own included
};

// The solve's warnings with those of the elements of one array held at one
// bound told in one line, each value its equation gives still named: a
// flash's heavy K-values at 1e-14 were a line each, 64 of them at 50
// components with the sensor. Every other warning as it is, in its place.
std::vector<std::string> HeldTogether(const std::vector<std::string>& warnings);

// The text of a solved model (a failed solve is one line on the error stream).
void PrintSolution(std::ostream& out, const solver::SolveResult& result, const SolutionInfo& info);
// The same as JSON, for a failed solve too: `error` then says why.
nlohmann::ordered_json SolutionJson(const solver::SolveResult& result, const SolutionInfo& info);

}  // namespace driver
