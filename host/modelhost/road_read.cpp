// The road of a driven model read from its report: the fixed values its
// equations hold, what the model fixes, and its system's squareness.
#include "host/modelhost/fix_advice_parts.h"

#include <algorithm>
#include "host/solver/structure.h"
#include "host/solver/system.h"

namespace driver::fixes {

// The road's system as the solve would build it at the values driven: a
// fixed value held by the equations left without an unknown of their own
// gives them one when freed, and no other does (an augmenting path of the
// matching reaches its column only through those rows).
std::optional<Road::Squareness> SquarenessOf(const DriveReport& report) {
    solver::Branches branches;
    std::string error;
    solver::NewtonSystem system;
    if (!solver::ChooseBranches(report, branches, error) || !system.Build(report, branches).empty())
        return std::nullopt;
    const solver::Structure s = solver::Analyse(system.Structure());
    Road::Squareness q;
    q.square = system.Unknowns() == system.Equations() && s.Regular();
    const bool countSquare = system.Unknowns() == system.Equations();
    if (!(countSquare && !q.square) && (system.Equations() != system.Unknowns() + 1 || s.rank != system.Unknowns()))
        return q;
    std::vector<std::string>& held = countSquare ? q.competing : q.freeing;
    for (std::size_t r : s.overRows)
        for (const KZ_VarParam* v : system.FixedIn(r))
            if (std::string name = v->FullName(); std::find(held.begin(), held.end(), name) == held.end())
                held.push_back(std::move(name));
    return q;
}

}  // namespace driver::fixes

namespace driver {

using namespace fixes;

std::unordered_set<const KZ_VarParam*> InEquation(const DriveReport& report) {
    std::unordered_set<const KZ_VarParam*> held;
    for (const ModelRecord& r : report.models)
        for (const KZ_EquationType* eq : r.model->RegisteredEquations())
            for (const KZ_Token& t : eq->tokens)
                if (t.kind == KZ_Token::Kind::Variable && t.var) held.insert(t.var);
    return held;
}

Road ReadRoad(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options) {
    Road road;
    std::set<std::string> userFixed;
    for (const UserFix& f : UserFixes(top, options)) userFixed.insert(f.name);
    // By the variables themselves: only the fixed ones are named.
    const std::unordered_set<const KZ_VarParam*> held = InEquation(report);
    for (const ModelRecord& r : report.models)
        ForEachVariable(*r.model, [&](const KZ_VarParam& v) {
            ++road.variables;
            if (!IsFixed(v)) return;
            std::string name = v.FullName();
            if (held.count(&v)) road.inEquation.insert(name);
            if (!userFixed.count(name)) road.modelFixed.insert(name);
            road.fixed.insert(std::move(name));
        });
    return road;
}

}  // namespace driver
