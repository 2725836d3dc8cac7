#include "host/solver/overspec.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "host/drive/expression.h"
#include "host/ruvuvu/containers.h"

namespace solver {
namespace {

using driver::DriveReport;
using driver::ModelRecord;

std::string Joined(const std::vector<std::string>& names, const char* last, std::size_t most) {
    const std::size_t shown = std::min(names.size(), most);
    std::string s;
    for (std::size_t i = 0; i < shown; ++i)
        s += (i == 0 ? "" : i + 1 == shown && shown == names.size() ? last : ", ") + names[i];
    if (names.size() > shown) s += " and " + std::to_string(names.size() - shown) + " more";
    return s;
}

// Every name, for a list of names the user is to type.
std::string Every(const std::vector<std::string>& names, const char* last = ", ") {
    return Joined(names, last, names.size());
}

std::vector<std::string> NamesOf(const std::vector<const KZ_VarParam*>& vars, const std::string& prefix = {}) {
    std::vector<std::string> names;
    for (const KZ_VarParam* v : vars) names.push_back(prefix + v->FullName());
    return names;
}

// A name as typed on a command line: quoted where the shell would read its
// parentheses.
std::string Typed(const std::string& text) {
    return text.find_first_of("()") == std::string::npos ? text : "'" + text + "'";
}

// The fixed values the rows hold, each once, those the user fixed apart
// from the model's: what a user fixes fewer of, or frees, to give the rows
// their unknowns back.
struct HeldFixed {
    std::vector<const KZ_VarParam*> users, models;
};
HeldFixed FixedIn(const NewtonSystem& system, const std::vector<std::size_t>& rows) {
    std::unordered_set<const KZ_VarParam*> seen;  // the rows of many components share the same fixed values
    HeldFixed held;
    for (std::size_t r : rows)
        for (const KZ_VarParam* v : system.FixedIn(r))
            if (seen.insert(v).second) (v->rank(KZ_Attr::SPEC) == kRankUser ? held.users : held.models).push_back(v);
    return held;
}

// Per variable, the rows that would hold it were it an unknown.
ExtraColumns RowsHolding(const NewtonSystem& system, const std::vector<const KZ_VarParam*>& vars) {
    std::unordered_map<const KZ_VarParam*, std::size_t> index;
    for (std::size_t i = 0; i < vars.size(); ++i) index.emplace(vars[i], i);
    ExtraColumns rows(vars.size());
    for (std::size_t r = 0; r < system.Equations(); ++r)
        for (const KZ_VarParam* v : system.FixedIn(r))
            if (const auto at = index.find(v); at != index.end()) rows[at->second].push_back(r);
    return rows;
}

// The variables of `vars` that, freed alone, leave a regular square system
// (fixed one too many, the rank of every unknown matched).
std::vector<const KZ_VarParam*> EachSquaring(const NewtonSystem& system, const Structure& s,
                                             const std::vector<const KZ_VarParam*>& vars) {
    if (system.Equations() != system.Unknowns() + 1 || s.rank != system.Unknowns()) return {};
    const std::vector<bool> raises = EachRaisesRank(s, RowsHolding(system, vars));
    std::vector<const KZ_VarParam*> squaring;
    for (std::size_t i = 0; i < vars.size(); ++i)
        if (raises[i]) squaring.push_back(vars[i]);
    return squaring;
}

// Every variable of the report's models as it stands, value and spec, put
// back on leaving: a trial solve writes them.
class ModelsKept {
public:
    explicit ModelsKept(const DriveReport& report) {
        for (const ModelRecord& r : report.models)
            for (KZ_Containable* m : r.model->Members()) {
                Keep(m);
                if (auto* array = dynamic_cast<KZ_Matrix*>(m))
                    for (const KZ_Matrix::Element& e : array->Elements()) Keep(e.object);
            }
    }
    ~ModelsKept() {
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
            auto& [v, value, spec] = *it;
            v->v() = value;
            v->attr(KZ_Attr::SPEC) = spec;
        }
    }
    ModelsKept(const ModelsKept&) = delete;
    ModelsKept& operator=(const ModelsKept&) = delete;

private:
    void Keep(KZ_Containable* c) {
        if (auto* v = dynamic_cast<KZ_VarParam*>(c)) m_kept.emplace_back(v, v->fv(), v->attr(KZ_Attr::SPEC));
    }
    std::vector<std::tuple<KZ_VarParam*, TWValue, TWValue>> m_kept;
};

// Whether the model solves with `v` freed, from where it stands, within the
// iteration limit of each start; the model left as it was.
bool ConvergesFreed(const DriveReport& report, const KZ_VarParam& v, const SolveOptions& options) {
    const ModelsKept kept(report);
    const_cast<KZ_VarParam&>(v).attr(KZ_Attr::SPEC) = TWValue(KZ_SPEC_FREE);
    SolveOptions trial = options;
    trial.trialSolvesUpTo = 0;  // a trial's own advice is never asked for
    trial.onStep = nullptr;
    return Solve(report, trial).ok();
}

// Ways out, each freeing one variable: those whose solve converges, and
// those that square the count only. Without trial solves, all converge as
// far as anyone knows.
struct Tried {
    std::vector<const KZ_VarParam*> converge, countOnly;
};
Tried Try(const NewtonSystem& system, const DriveReport& report, const SolveOptions& options,
          const std::vector<const KZ_VarParam*>& squaring) {
    if (system.Equations() > options.trialSolvesUpTo) return {squaring, {}};
    Tried tried;
    for (const KZ_VarParam* v : squaring)
        (ConvergesFreed(report, *v, options) ? tried.converge : tried.countOnly).push_back(v);
    return tried;
}

// "drop the fix of H or of P", "drop the fixes of F and G"; "drop that
// fix" or "drop those fixes" where they are all the user's fixes named.
std::string DropWords(const std::vector<const KZ_VarParam*>& vars, bool together, const HeldFixed& held) {
    if ((together || vars.size() == 1) && vars.size() == held.users.size())
        return vars.size() == 1 ? "drop that fix" : "drop those fixes";
    if (vars.size() > 1 && together) return "drop the fixes of " + Every(NamesOf(vars), " and ");
    return "drop the fix " + Every(NamesOf(vars, "of "), " or ");
}

// "free T (the model fixes it at 25.0 C): --set T.SPEC=FREE", each.
std::string FreeWords(const std::vector<const KZ_VarParam*>& vars) {
    std::vector<std::string> each;
    for (const KZ_VarParam* v : vars)
        each.push_back("free " + v->FullName() + " (the model fixes it at " +
                       driver::InUnit(driver::FormatReal(v->Real()), *v) + "): --set " +
                       Typed(v->FullName() + ".SPEC=FREE"));
    return Every(each, ", or ");
}

// The model's own fixes beside the user's: in a model object holding one
// of the user's fixes, a value of the state the user describes (T beside
// P and H), not of a sub-model's make-up (a flash's efficiencies).
std::vector<const KZ_VarParam*> BesideUsers(const HeldFixed& held) {
    std::vector<const KZ_VarParam*> beside;
    std::copy_if(held.models.begin(), held.models.end(), std::back_inserter(beside), [&](const KZ_VarParam* m) {
        return std::any_of(held.users.begin(), held.users.end(),
                           [&](const KZ_VarParam* u) { return u->Parent() == m->Parent(); });
    });
    return beside;
}

// What squares the count with the user's fixes: which of them to drop
// (one being too many, each that alone does; more, the earliest set that
// together does; those the road does not fix first), or, one being too
// many, which of the model's fixes beside them to free; empty where
// neither squares the system.
std::string WaysOut(const NewtonSystem& system, const DriveReport& report, const Structure& s, const HeldFixed& held,
                    const SolveOptions& options) {
    const std::size_t over = system.Equations() - system.Unknowns();
    const auto onTop = [&](const KZ_VarParam* v) { return options.roadFixes && !options.roadFixes(*v); };
    if (over > 1) {
        if (s.rank != system.Unknowns()) return {};
        std::vector<const KZ_VarParam*> order = held.users, set;
        std::stable_partition(order.begin(), order.end(), onTop);
        for (std::size_t i : RaisingTogether(system.Structure(), s, RowsHolding(system, order), over))
            set.push_back(order[i]);
        return set.empty() ? std::string() : DropWords(set, true, held);
    }
    const Tried drops = Try(system, report, options, EachSquaring(system, s, held.users));
    const Tried frees = Try(system, report, options, EachSquaring(system, s, BesideUsers(held)));
    if (drops.converge.empty() && frees.converge.empty()) {
        if (drops.countOnly.empty()) return {};
        return DropWords(drops.countOnly, false, held) + " (each squares the count, but the solve it leaves did not converge)";
    }
    std::vector<const KZ_VarParam*> first;
    std::copy_if(drops.converge.begin(), drops.converge.end(), std::back_inserter(first), onTop);
    std::vector<std::string> ways;
    if (!drops.converge.empty()) ways.push_back(DropWords(first.empty() ? drops.converge : first, false, held));
    if (!frees.converge.empty()) ways.push_back(FreeWords(frees.converge));
    std::string words = Every(ways, ", or ");
    if (!drops.countOnly.empty())
        words += "; dropping the fix " + Every(NamesOf(drops.countOnly, "of "), " or ") +
                 " squares the count only: the solve it leaves does not converge";
    return words;
}

// ": you fixed F; drop the fix of F; the model fixes G, and the equation(s)
// E hold them and compete for X" for the over-determined part, the user's
// own fixes first (without any, "the equation(s) E compete for X; the fixed
// values they hold are G: ..."; or "hold no unknown, only the fixed values
// F, G"), empty when the structure names none.
std::string OverDetermined(const NewtonSystem& system, const DriveReport& report, const Structure& s,
                           const SolveOptions& options) {
    if (s.overRows.empty()) return {};
    const auto column = [&](std::size_t c) { return system.UnknownName(c); };
    const HeldFixed held = FixedIn(system, s.overRows);
    const std::vector<std::string> users = NamesOf(held.users), models = NamesOf(held.models);
    const std::string rows = "the equation(s) " + RowNames(system, s.overRows);
    std::string holding;
    if (s.overColumns.empty()) {
        std::vector<std::string> all = users;
        all.insert(all.end(), models.begin(), models.end());
        holding = rows + " hold no unknown" + (all.empty() ? "" : ", only the fixed values " + Listed(all));
    } else {
        holding = rows + (users.empty() ? "" : " hold them and") + " compete for " + Names(s.overColumns, column);
    }
    if (users.empty() && models.empty()) return ": " + holding;
    if (users.empty())
        return ": " + holding + "; the fixed values they hold are " + Every(models) +
               ": free some of them (--set NAME.SPEC=FREE) or fix fewer";
    const std::string lead = ": you fixed " + Every(users);
    const std::string modelFixes = models.empty() ? "" : "the model fixes " + Listed(models) + ", and ";
    if (const std::string ways = WaysOut(system, report, s, held, options); !ways.empty())
        return lead + ": " + ways + "; " + modelFixes + holding;
    return lead + (models.empty() ? "" : ", and the model fixes " + Every(models)) + "; " + holding +
           ": drop some of your fixes" + (models.empty() ? "" : ", or free some of the model's (--set NAME.SPEC=FREE)");
}

}  // namespace

std::string Listed(const std::vector<std::string>& names) { return Listed(names, kMostNames); }
std::string Listed(const std::vector<std::string>& names, std::size_t most) { return Joined(names, ", ", most); }

std::string RowNames(const NewtonSystem& system, const std::vector<std::size_t>& rows) {
    std::vector<std::pair<std::string, std::size_t>> counted;
    for (std::size_t r : rows) {
        const std::string& label = system.RowLabel(r);
        auto it = std::find_if(counted.begin(), counted.end(), [&](const auto& c) { return c.first == label; });
        if (it == counted.end()) counted.push_back({label, 1});
        else ++it->second;
    }
    std::vector<std::string> names;
    for (const auto& [label, count] : counted)
        names.push_back(label + (count > 1 ? " (" + std::to_string(count) + " instances)" : ""));
    return Listed(names);
}

std::string OverDetermined(const NewtonSystem& system, const Structure& s) {
    if (s.overRows.empty()) return {};
    const auto column = [&](std::size_t c) { return system.UnknownName(c); };
    return "over-determined: equation(s) " + RowNames(system, s.overRows) +
           (s.overColumns.empty() ? " hold no unknown"
                                  : " compete for the unknown(s) " + Names(s.overColumns, column) + " (" +
                                        std::to_string(s.overRows.size()) + " equation(s), " +
                                        std::to_string(s.overColumns.size()) + " unknown(s))");
}

std::string UnderDetermined(const NewtonSystem& system, const Structure& s) {
    if (s.underColumns.empty()) return {};
    const auto column = [&](std::size_t c) { return system.UnknownName(c); };
    return "under-determined: unknown(s) " + Names(s.underColumns, column) +
           (s.underRows.empty() ? " occur in no equation left for them"
                                : " are not determined by the equation(s) " + RowNames(system, s.underRows) + " (" +
                                      std::to_string(s.underColumns.size()) + " unknown(s), " +
                                      std::to_string(s.underRows.size()) + " equation(s))");
}

std::string NoSquareForm(const NewtonSystem& system) {
    const std::vector<const KZ_VarParam*>& fixed = system.FixedOperands();
    const Structure every = Analyse(WithEvery(system.Structure(), RowsHolding(system, fixed)));
    if (every.overRows.empty()) return {};
    const auto column = [&](std::size_t c) {
        return c < system.Unknowns() ? system.UnknownName(c) : fixed[c - system.Unknowns()]->FullName();
    };
    const std::string rows = "the equation(s) " + RowNames(system, every.overRows);
    return "no choice of what to fix makes this system square: " + rows +
           (every.overColumns.empty()
                ? " hold no variable, fixed or not"
                : " hold only " + Names(every.overColumns, column) + ", fixed or not (" +
                      std::to_string(every.overRows.size()) + " equation(s) for " +
                      std::to_string(every.overColumns.size()) + " variable(s))");
}

std::string NotSquareCounts(const NewtonSystem& system) {
    return "the system is not square: " + std::to_string(system.Unknowns()) + " unknown(s), " +
           std::to_string(system.Equations()) + " equation(s)";
}

// The counts, what would square them and where: the unknowns the equations
// leave free (a fix of as many of them squares the system) or the
// equations left without an unknown of their own (each holds a value fixed
// too many), from the structure's under- or over-determined part; and the
// equations that hold no unknown at all (one over fixed values only: an
// identity, X - X, is no row of the system).
std::string NotSquare(const NewtonSystem& system, const DriveReport& report, const SolveOptions& options) {
    const std::size_t unknowns = system.Unknowns(), equations = system.Equations();
    const Structure s = Analyse(system.Structure());
    const auto column = [&](std::size_t c) { return system.UnknownName(c); };
    std::string error = NotSquareCounts(system);
    const std::vector<std::string>& invalidValues = options.invalidValues;
    if (!invalidValues.empty())
        return error + " (with " + Every(invalidValues) +
               (invalidValues.size() == 1 ? ", outside its valid list" : ", outside their valid lists") +
               " (warned above): correct that first, as what there is to fix follows from it)";
    if (unknowns > equations)
        error += " (fix " + std::to_string(unknowns - equations) + " more variable(s) with --fix" +
                 (s.underColumns.empty() ? ")"
                                         : ", among the " + std::to_string(s.underColumns.size()) +
                                               " unknown(s) the equations leave free: " +
                                               Names(s.underColumns, column) + ")");
    else
        error += " (" + std::to_string(equations - unknowns) + " variable(s) fixed too many" +
                 OverDetermined(system, report, s, options) + ")";
    std::vector<std::size_t> empty;
    for (std::size_t r = 0; r < equations; ++r)  // those the over-determined part has not named
        if (system.Structure().rows[r].empty() &&
            (unknowns > equations || std::find(s.overRows.begin(), s.overRows.end(), r) == s.overRows.end()))
            empty.push_back(r);
    if (!empty.empty()) error += "; equation(s) " + RowNames(system, empty) + " hold no unknown";
    return error;
}

}  // namespace solver
