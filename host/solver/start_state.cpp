#include "host/solver/start_state.h"

#include <optional>

namespace solver::start {
namespace {

// One row that holds one undetermined unknown, and Newton's slope for it.
struct Settling {
    std::size_t row, column;
    double slope, first;
};

// The one undetermined unknown of `row`, if it holds exactly one; with
// `aside` set, an undetermined unknown whose derivative there is exactly 0
// does not count.
std::optional<std::size_t> LoneUnknown(const StartState& s, const std::vector<double>& jacobian, std::size_t row,
                                       bool aside) {
    std::optional<std::size_t> only;
    for (std::size_t c : s.system.Structure().rows[row]) {
        if (s.known[c] || (aside && s.system.Entries().At(jacobian, row, c) == 0.0)) continue;
        if (only && *only != c) return std::nullopt;
        only = c;
    }
    return only;
}

// Whether `row` is the routine's row that answers unknown `column`.
bool Answers(const StartState& s, std::size_t row, std::size_t column) {
    const auto it = s.column.find(s.system.OutputOf(row));
    return it != s.column.end() && it->second == column;
}

// Once a split is written, the unknowns a routine answers whose own row
// would settle them: those are settled by that row alone. Another row that
// holds one of them as its only undetermined unknown would fit it to that
// row's own residual: the three-phase flash's liquid lock, answered by the
// coefficient routine, was fitted so to the first component's equilibrium
// at the split (0.03 where the routine gives 0), and the other components'
// rows then began 0.035 off, from which Rigorous Newton stalled.
std::vector<bool> OwnRowSettles(const StartState& s, const std::vector<double>& jacobian) {
    std::vector<bool> reserved(s.system.Unknowns(), false);
    if (!s.split) return reserved;
    for (std::size_t row = 0; row < s.system.Equations(); ++row) {
        const std::optional<std::size_t> only = LoneUnknown(s, jacobian, row, true);
        if (only && Answers(s, row, *only)) reserved[*only] = true;
    }
    return reserved;
}

// The rows holding exactly one undetermined unknown that the user did not
// give, each unknown taken by its first such row (a routine's answer by its
// own row, OwnRowSettles). With `unused` set, an undetermined unknown whose
// derivative in a row is exactly 0 does not count there; such rows come
// after the others, so an unknown some row determines alone is taken by
// that row.
std::vector<Settling> SettlingRows(const StartState& s, const std::vector<double>& jacobian,
                                   const std::vector<double>& r, bool unused) {
    std::vector<Settling> rows;
    std::vector<bool> taken(s.system.Unknowns(), false);
    const std::vector<bool> reserved = OwnRowSettles(s, jacobian);
    for (const bool aside : {false, true}) {
        if (aside && !unused) break;
        for (std::size_t row = 0; row < s.system.Equations(); ++row) {
            const std::optional<std::size_t> only = LoneUnknown(s, jacobian, row, aside);
            if (!only || s.held[*only] || taken[*only]) continue;
            if (reserved[*only] && !Answers(s, row, *only)) continue;
            const double slope = s.system.Entries().At(jacobian, row, *only);
            if (slope == 0.0 || !std::isfinite(slope)) continue;
            taken[*only] = true;
            rows.push_back({row, *only, slope, r[row]});
        }
    }
    return rows;
}

// Newton's method on each of `rows` alone for its unknown (the slope of the
// first point; a row linear in it is settled by one step), all at once,
// since none holds another's unknown. A row settled to the tolerance within
// its unknown's bounds determines it; another keeps its unknown's value.
// Where a routine fails at the point the moves reach (a row elsewhere whose
// inputs now meet the defaults of what is not yet settled), the rows are
// tried again in halves, so one move that no routine can evaluate keeps no
// other from settling. Answers whether a row settled.
bool SettleRows(StartState& s, const std::vector<Settling>& rows) {
    constexpr int kSteps = 8;
    NewtonSystem& system = s.system;
    std::vector<double> r;
    std::string error;
    if (rows.empty() || !system.AllResiduals(r, error)) return false;
    const std::vector<double> start = system.Values();
    std::vector<double> x = start;
    bool evaluated = true;
    for (int step = 0; step < kSteps && evaluated; ++step) {
        for (const Settling& t : rows) x[t.column] -= r[t.row] / t.slope;
        system.Set(x);
        evaluated = system.AllResiduals(r, error);
    }
    if (!evaluated) {
        system.Set(start);
        if (rows.size() == 1) return false;
        const auto half = rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2);
        const bool first = SettleRows(s, {rows.begin(), half});
        return SettleRows(s, {half, rows.end()}) || first;
    }
    bool any = false;
    for (const Settling& t : rows) {
        const Unknown& u = system.UnknownAt(t.column);
        const double slack = 1e-6 * std::max(1.0, std::max(std::fabs(u.lower), std::fabs(u.upper)));
        const bool settled = std::isfinite(x[t.column]) &&
                             std::fabs(r[t.row]) <= std::max(s.tolerance, 1e-9 * std::fabs(t.first)) &&
                             x[t.column] >= u.lower - slack && x[t.column] <= u.upper + slack;
        if (settled) s.known[t.column] = any = true;
        else x[t.column] = start[t.column];
    }
    system.Set(x);
    return any;
}

}  // namespace

// Settles the rows that hold one undetermined unknown, again while rows
// settle: what one row determines may leave the next with one unknown.
// Once a split is written, a row also settles its one unknown beside
// undetermined ones it does not use there (their derivatives exactly 0):
// the three-phase flash's coefficient routine in `Local` mode is given the
// K-values and properties its fit gives and answers the fit and the locks
// from the liquids' compositions alone, and that cycle left the fit, the
// locks, the K-values and the properties at their defaults, the locks at 1
// putting the equilibrium rows at 1e22. Not before a split: at the
// defaults a derivative may be 0 by chance, and a row so settled would
// count as determined by values that are not.
// The reports' rows are read as they are (NewtonSystem::AllResiduals): kept
// out of Newton's system, a report's row reads 0 at any value, and the start
// took the report as settled at its default, where its guesses read it. A
// one-component feed makes an absent liquid's composition a report (no row
// moves by a fraction that is its phase's whole), and the phase factors
// guessed from the default 1 came out 0 where the split gives 1: pure water
// far above its dew point at 1.5e-5 bar on the Procedure basis then stalled
// short of the factors' bound, 7.2e-7 off at `Required_VF`.
void Settle(StartState& s) {
    constexpr int kSweeps = 64;
    std::vector<double> r, jacobian;
    std::string error;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        if (!s.system.AllResiduals(r, error) || !s.system.AllDerivatives(jacobian, error)) return;
        if (SettleRows(s, SettlingRows(s, jacobian, r, false))) continue;
        if (!s.split || !SettleRows(s, SettlingRows(s, jacobian, r, true))) return;
    }
}

// ---- members of a sub-model ------------------------------------------------------------

namespace {

// A member by name, through a link or a global to what it names.
KZ_Containable* MemberNamed(const KZ_ModelType& model, const char* name) {
    KZ_Containable* m = model.FindProperty(name);
    if (auto* global = dynamic_cast<KZ_GlobalBase*>(m)) return global->GlobalLink();
    if (auto* external = dynamic_cast<KZ_ExternalBase*>(m)) return external->ExternalLink();
    return m;
}

}  // namespace

KZ_VarParam* Scalar(const KZ_ModelType& model, const char* name) {
    return dynamic_cast<KZ_VarParam*>(MemberNamed(model, name));
}
// An array's element of a component, or null.
KZ_VarParam* Element(const KZ_ModelType& model, const char* array, const std::string& component) {
    const auto* a = dynamic_cast<const KZ_Matrix*>(MemberNamed(model, array));
    return a ? dynamic_cast<KZ_VarParam*>(a->FindKey({component})) : nullptr;
}
// Every element of an array, in order.
std::vector<KZ_VarParam*> Elements(const KZ_ModelType& model, const char* array) {
    std::vector<KZ_VarParam*> out;
    if (const auto* a = dynamic_cast<const KZ_Matrix*>(MemberNamed(model, array)))
        for (const KZ_Matrix::Element& e : a->Elements())
            if (auto* v = dynamic_cast<KZ_VarParam*>(e.object)) out.push_back(v);
    return out;
}
bool Is(const KZ_VarParam* v, const char* text) {
    return v && v->fv().kind() == TWValue::Kind::String && TWValue::CompareCI(v->String(), text) == 0;
}

}  // namespace solver::start
