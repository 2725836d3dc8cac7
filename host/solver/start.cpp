#include "host/solver/start.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include "host/drive/expression.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/procedure.h"

namespace solver {
namespace {

using driver::FormatReal;
using driver::InUnit;
using driver::ModelRecord;

// ---- the unknowns the start may write -------------------------------------------------

// Per unknown: whether its value is determined (by the fixed values along
// the rows settled so far, or by a flash's split), and whether the user gave
// it or the start leaves it alone (never written).
struct StartState {
    NewtonSystem& system;
    double tolerance;
    std::unordered_map<const KZ_VarParam*, std::size_t> column;
    std::vector<bool> known, held;
    // Whether a flash's split is written: from then on a row also settles
    // an unknown beside others it does not use (SettlingRows).
    bool split = false;

    StartState(NewtonSystem& s, double tol) : system(s), tolerance(tol) {
        for (std::size_t i = 0; i < s.Unknowns(); ++i) {
            const KZ_VarParam* v = s.UnknownAt(i).var;
            column[v] = i;
            held.push_back(v->rank(KZ_Attr::VALUE) == kRankUser);
        }
        known.assign(s.Unknowns(), false);
    }
    // Writes an unknown the user did not give and counts it determined.
    void Write(KZ_VarParam* v, double value) {
        const auto it = v ? column.find(v) : column.end();
        if (it == column.end() || held[it->second] || !std::isfinite(value)) return;
        v->SetCurrentValue(value);
        known[it->second] = true;
    }
    // The same, left undetermined: a value the rows settle better.
    void Guess(KZ_VarParam* v, double value) {
        const auto it = v ? column.find(v) : column.end();
        if (it == column.end() || held[it->second] || !std::isfinite(value)) return;
        v->SetCurrentValue(value);
    }
    // Keeps an unknown out of the start, as a user's value is.
    void Hold(const KZ_VarParam* v) {
        const auto it = v ? column.find(v) : column.end();
        if (it != column.end()) held[it->second] = true;
    }
    bool Known(const KZ_VarParam* v) const {
        const auto it = v ? column.find(v) : column.end();
        return it != column.end() && known[it->second];
    }
    // Fixed, or known: the value the solution has.
    bool Determined(const KZ_VarParam* v) const { return v && (!column.count(v) || Known(v)); }
};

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
    if (rows.empty() || !system.Residuals(r, error)) return false;
    const std::vector<double> start = system.Values();
    std::vector<double> x = start;
    bool evaluated = true;
    for (int step = 0; step < kSteps && evaluated; ++step) {
        for (const Settling& t : rows) x[t.column] -= r[t.row] / t.slope;
        system.Set(x);
        evaluated = system.Residuals(r, error);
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
void Settle(StartState& s) {
    constexpr int kSweeps = 64;
    std::vector<double> r, jacobian;
    std::string error;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        if (!s.system.Residuals(r, error) || !s.system.Jacobian(jacobian, error)) return;
        if (SettleRows(s, SettlingRows(s, jacobian, r, false))) continue;
        if (!s.split || !SettleRows(s, SettlingRows(s, jacobian, r, true))) return;
    }
}

// ---- members of a sub-model ------------------------------------------------------------

// A member by name, through a link or a global to what it names.
KZ_Containable* MemberNamed(const KZ_ModelType& model, const char* name) {
    KZ_Containable* m = model.FindProperty(name);
    if (auto* global = dynamic_cast<KZ_GlobalBase*>(m)) return global->GlobalLink();
    if (auto* external = dynamic_cast<KZ_ExternalBase*>(m)) return external->ExternalLink();
    return m;
}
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

// ---- a routine called as the procedures call it ---------------------------------------

// The host's handle on one routine: found in its library as a procedure
// finds it (the routine directory, the known library names).
class RoutineHandle final : public KZ_ProcedureType_F {
public:
    RoutineHandle(const char* library, const char* entry) : m_library(library), m_entry(entry) {}
    const char* EntryPointName() const override { return m_entry; }
    const char* LibraryName() const override { return m_library; }
    KZ_RoutineFn Load() { return EnsureCompatibleDLLLoaded(2) == 0 ? GetProcedureAddress(m_function) : nullptr; }

private:
    const char* m_library;
    const char* m_entry;
};

// The cells of one side of a call: values, one offset per argument (from
// 1), one size per array argument, and the count of values.
struct Cells {
    std::vector<KZ_ArgCell> cells;
    std::vector<std::int64_t> offsets, sizes;
    std::int64_t values = 0;

    void Reals(const std::vector<double>& v, bool array) {
        offsets.push_back(static_cast<std::int64_t>(cells.size()) + 1);
        if (array) sizes.push_back(static_cast<std::int64_t>(v.size()));
        for (double d : v) cells.push_back(KZ_ArgCell{d});
        values += static_cast<std::int64_t>(v.size());
    }
    void Texts(const std::vector<std::string>& v, bool array) {
        constexpr std::size_t kFieldCells = 5;  // a 40-byte text field
        offsets.push_back(static_cast<std::int64_t>(cells.size()) + 1);
        if (array) sizes.push_back(static_cast<std::int64_t>(v.size()));
        for (const std::string& t : v) {
            KZ_ArgCell field[kFieldCells];
            char* bytes = field[0].text;
            std::memset(bytes, ' ', sizeof field);
            std::memcpy(bytes, t.data(), std::min(t.size(), sizeof field));
            cells.insert(cells.end(), field, field + kFieldCells);
        }
        values += static_cast<std::int64_t>(v.size());
    }
};

// Calls the routine at the values `in` under the component list; the
// output values in order, or nothing when it cannot be called or fails.
std::optional<std::vector<double>> CallRoutine(const char* library, const char* entry,
                                               const std::vector<std::string>& components, Cells& in, Cells& out) {
    RoutineHandle handle(library, entry);
    const KZ_RoutineFn routine = handle.Load();
    if (!routine) return std::nullopt;
    std::int64_t ifail = 0, state = 0, integer = 0, type = KZ_ProcedureType::ValuesCall;
    double reals[1] = {0.0};
    const host::ComponentNames& list = host::ComponentNamesEntry(components, nullptr);
    host::UseComponentsForCalls(list);
    routine(&in.cells.data()->real, in.sizes.data(), &out.cells.data()->real, out.sizes.data(), in.offsets.data(),
            out.offsets.data(), &ifail, &state, reals, &integer, nullptr, &out.values, &in.values, &type);
    host::UseSimulationComponentsForCalls(&list);
    std::vector<double> values;
    for (const KZ_ArgCell& c : out.cells) values.push_back(c.real);
    if (ifail != 0 || !std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    return values;
}

// ---- the flash sub-models and their routines -------------------------------------------

// An argument of a flash routine, bound to a member of the sub-model: a
// real, its array over the component list, or all its elements (real or text).
enum class Arg { Real, Components, Reals, Text, Texts };
struct Bound {
    const char* member;
    Arg kind;
};

// One phase of a flash sub-model: its fraction, its existence factor, its
// composition, its enthalpy.
struct Phase {
    const char* fraction;
    const char* factor;
    const char* composition;
    const char* enthalpy;
};

// A flash sub-model type and the routine of its T-P flash (the decanting
// one for free water); liquid 1 (`rest`) takes the fraction the others
// leave. `polymer`: the row for POLYMERPROP other than "No".
struct FlashRoutine {
    const char* type;
    bool polymer;
    const char* library;
    const char* entry;
    std::initializer_list<Bound> inputs, outputs;
    std::initializer_list<Phase> phases;
    const char* rest;
};

constexpr Phase kVapour{"VF", "VFACTOR", "Y", "HV"};
constexpr Phase kLiquid1{"LF1", "L1FACTOR", "X1", "HL1"};
constexpr Phase kLiquid2{"LF2", "L2FACTOR", "X2", "HL2"};
constexpr Bound kT{"T", Arg::Real}, kP{"P", Arg::Real}, kZ{"Z", Arg::Components};
constexpr Bound kPolymerTail[] = {{"ZMOMC", Arg::Real}, {"SFLOWC", Arg::Reals}, {"SMOMC", Arg::Real}};
#define ORVALEN_OUT3 {"Y", Arg::Components}, {"X1", Arg::Components}, {"X2", Arg::Components}, {"VF", Arg::Real}, \
                     {"LF2", Arg::Real}, {"HV", Arg::Real}, {"HL1", Arg::Real}, {"HL2", Arg::Real}

const FlashRoutine kFlashRoutines[] = {
    {"Model PROPS_FLASH2\tV12", false, "hqx", "TW55IF_gpi2fe", {kT, kP, kZ},
     {{"Y", Arg::Components}, {"X", Arg::Components}, {"VF", Arg::Real}, {"HV", Arg::Real}, {"HL", Arg::Real}},
     {kVapour, {"LF", "LFACTOR", "X", "HL"}}, "LF"},
    {"Model PROPS_FLASH2\tV12", true, "hqx", "TW55IF_gpipfl2", {kT, kP, kZ, kPolymerTail[0], kPolymerTail[1], kPolymerTail[2]},
     {{"Y", Arg::Components}, {"X", Arg::Components}, {"VF", Arg::Real}, {"HV", Arg::Real}, {"HL", Arg::Real}},
     {kVapour, {"LF", "LFACTOR", "X", "HL"}}, "LF"},
    {"Model PROPS_FLASH2W\tV12", false, "hqx", "TW55IF_gpi3fh", {kT, kP, kZ, {"RIGOR", Arg::Text}},
     {ORVALEN_OUT3}, {kVapour, kLiquid1, kLiquid2}, "LF1"},
    {"Model PROPS_FLASH3\tV12", false, "hqx", "TW55IF_gpi3fhkc",
     {kT, kP, kZ, {"RIGOR", Arg::Text}, {"LIQIDMETHOD", Arg::Text}, {"KEYCOMPSA", Arg::Texts}},
     {ORVALEN_OUT3}, {kVapour, kLiquid1, kLiquid2}, "LF1"},
    {"Model PROPS_FLASH3\tV12", true, "hqx", "TW55IF_gpipfl3", {kT, kP, kZ, kPolymerTail[0], kPolymerTail[1], kPolymerTail[2]},
     {ORVALEN_OUT3}, {kVapour, kLiquid1, kLiquid2}, "LF1"},
};
#undef ORVALEN_OUT3

const FlashRoutine* RoutineOf(KZ_ModelType& model) {
    const bool polymer = !Is(Scalar(model, "POLYMERPROP"), "No");
    for (const FlashRoutine& f : kFlashRoutines)
        if (f.polymer == polymer && model.ContainerDerivesFrom(f.type)) return &f;
    return nullptr;
}

std::vector<double> Values(const std::vector<KZ_VarParam*>& vars) {
    std::vector<double> out;
    for (const KZ_VarParam* v : vars) out.push_back(v ? v->Real() : 0.0);
    return out;
}

// A component array's elements in the order of the component list.
std::vector<KZ_VarParam*> OverComponents(const KZ_ModelType& model, const char* array,
                                         const std::vector<std::string>& components) {
    std::vector<KZ_VarParam*> out;
    for (const std::string& c : components) out.push_back(Element(model, array, c));
    return out;
}

// A routine's inputs from the sub-model's members as they stand.
bool PackInputs(const KZ_ModelType& model, std::initializer_list<Bound> inputs,
                const std::vector<std::string>& components, Cells& in) {
    for (const Bound& b : inputs) {
        switch (b.kind) {
        case Arg::Real: {
            const KZ_VarParam* v = Scalar(model, b.member);
            if (!v) return false;
            in.Reals({v->Real()}, false);
            break;
        }
        case Arg::Components: {
            const std::vector<KZ_VarParam*> vars = OverComponents(model, b.member, components);
            if (std::find(vars.begin(), vars.end(), nullptr) != vars.end()) return false;
            in.Reals(Values(vars), true);
            break;
        }
        case Arg::Reals: in.Reals(Values(Elements(model, b.member)), true); break;
        case Arg::Text: {
            const KZ_VarParam* v = Scalar(model, b.member);
            in.Texts({v ? v->String() : ""}, false);
            break;
        }
        case Arg::Texts: {
            std::vector<std::string> texts;
            for (const KZ_VarParam* v : Elements(model, b.member)) texts.push_back(v->String());
            in.Texts(texts, true);
            break;
        }
        }
    }
    return true;
}

// Room for the outputs: one cell per real, one per component of an array.
Cells OutputCells(const FlashRoutine& f, std::size_t components) {
    Cells out;
    for (const Bound& b : f.outputs) out.Reals(std::vector<double>(b.kind == Arg::Real ? 1 : components, 0.0), b.kind != Arg::Real);
    return out;
}

// The phase factors the sum conditions give at the split: every phase's
// factor plus its composition's sum is the same, the fullest phase's factor
// 0. Left to be settled by the existence rows; a factor already settled
// keeps its value.
void GuessFactors(StartState& s, KZ_ModelType& model, std::initializer_list<Phase> phases) {
    const std::vector<std::string> components = model.ComponentList().fv().Members();
    std::vector<double> sums;
    for (const Phase& p : phases) {
        double sum = 0.0;
        for (KZ_VarParam* v : OverComponents(model, p.composition, components)) sum += v ? v->Real() : 0.0;
        sums.push_back(sum);
    }
    const double fullest = *std::max_element(sums.begin(), sums.end());
    std::size_t k = 0;
    for (const Phase& p : phases) {
        KZ_VarParam* factor = Scalar(model, p.factor);
        if (!s.Known(factor)) s.Guess(factor, fullest - sums[k]);
        ++k;
    }
}

// The flash's enthalpy as its phases' enthalpies weighted by their
// fractions, where no row has settled it; answers whether it was written.
// A basis given H (ProcedurePH: T from H) has no row that settles it from
// T: its flash call answers T, and from the default H a temperature far
// from the one the split was made at, where Newton could not step.
bool CarryEnthalpy(StartState& s, KZ_ModelType& model, std::initializer_list<Phase> phases) {
    KZ_VarParam* h = Scalar(model, "H");
    if (!h || s.Determined(h)) return false;
    double sum = 0.0;
    for (const Phase& p : phases) {
        const KZ_VarParam* fraction = Scalar(model, p.fraction);
        const KZ_VarParam* enthalpy = Scalar(model, p.enthalpy);
        if (!fraction || !enthalpy) return false;
        sum += fraction->Real() * enthalpy->Real();
    }
    s.Write(h, sum);
    return s.Known(h);
}

// The outputs of a flash sub-model's routine at its T, P and Z as they stand.
std::optional<std::vector<double>> FlashOutputs(KZ_ModelType& model, const FlashRoutine& f) {
    const std::vector<std::string> components = model.ComponentList().fv().Members();
    Cells in;
    if (!PackInputs(model, f.inputs, components, in)) return std::nullopt;
    Cells out = OutputCells(f, components.size());
    return CallRoutine(f.library, f.entry, components, in, out);
}

// The enthalpy of a flash routine's split: its phases' enthalpies weighted
// by their fractions, liquid 1 taking the fraction the others leave.
double SplitEnthalpy(const FlashRoutine& f, const std::vector<double>& values, std::size_t components) {
    std::unordered_map<std::string, double> reals;
    std::size_t at = 0;
    for (const Bound& b : f.outputs) {
        if (b.kind == Arg::Real) reals[b.member] = values[at];
        at += b.kind == Arg::Real ? 1 : components;
    }
    double others = 0.0, h = 0.0;
    for (const Phase& p : f.phases)
        if (std::strcmp(p.fraction, f.rest) != 0) others += reals[p.fraction];
    reals[f.rest] = 1.0 - others;
    for (const Phase& p : f.phases) h += reals[p.fraction] * reals[p.enthalpy];
    return h;
}

// A flash sub-model from its routine's split at its T, P and Z.
bool StartFlash(StartState& s, KZ_ModelType& model, const FlashRoutine& f) {
    const std::vector<std::string> components = model.ComponentList().fv().Members();
    const std::optional<std::vector<double>> values = FlashOutputs(model, f);
    if (!values) return false;
    std::size_t at = 0;
    double others = 0.0;  // the fractions of the phases besides liquid 1
    for (const Bound& b : f.outputs) {
        if (b.kind == Arg::Real) {
            const double v = (*values)[at++];
            s.Write(Scalar(model, b.member), v);
            if (std::strcmp(b.member, "VF") == 0 || std::strcmp(b.member, "LF2") == 0) others += v;
            continue;
        }
        for (KZ_VarParam* v : OverComponents(model, b.member, components)) s.Write(v, (*values)[at++]);
    }
    s.Write(Scalar(model, f.rest), 1.0 - others);
    return true;
}

// ---- a temperature from a fixed enthalpy -------------------------------------------------

// H at a temperature as a sub-model's routines give it; nothing where they fail.
using EnthalpyAt = std::function<std::optional<double>(double)>;

// What a search of T's bounds for the fixed H found: the temperature that
// gives it, or H's range over the temperatures evaluated and where it lies.
struct Reach {
    std::optional<double> T;
    bool outside = false;  // H lies outside the range, H evaluated at both bounds
    double lowest = 0.0, highest = 0.0, atLowest = 0.0, atHighest = 0.0;
};

// Bisects [a, b], across which H - h changes sign (ga: its value at a), to
// rounding of T; nothing where the routines fail on the way. To the last
// digits: a flash started there meets its rows at once, and a T 3e-9 off
// the answer was the answer.
std::optional<double> Bisect(double a, double ga, double b, double h, const EnthalpyAt& enthalpy) {
    constexpr int kMostBisections = 200;
    for (int i = 0; i < kMostBisections; ++i) {
        const double m = 0.5 * (a + b);
        if (m <= std::min(a, b) || m >= std::max(a, b)) break;
        const std::optional<double> H = enthalpy(m);
        if (!H) return std::nullopt;
        if ((*H - h <= 0.0) == (ga <= 0.0)) a = m, ga = *H - h;
        else b = m;
    }
    return 0.5 * (a + b);
}

// The temperature within [lower, upper] whose H is h: H on a grid over the
// bounds brackets it, and bisection finds it. H rises with T in every
// phase, but a grid keeps a dip (a phase appearing) from hiding the bracket.
Reach TemperatureFor(double h, double lower, double upper, const EnthalpyAt& enthalpy) {
    constexpr int kPoints = 41;
    Reach reach;
    if (!std::isfinite(lower) || !std::isfinite(upper) || !(lower < upper)) return reach;
    std::optional<std::pair<double, double>> last;  // T and H - h at the last point evaluated
    bool ends = true;
    for (int i = 0; i < kPoints; ++i) {
        const double T = i + 1 == kPoints ? upper : lower + (upper - lower) * i / (kPoints - 1);
        const std::optional<double> H = enthalpy(T);
        if (!H) {
            ends = ends && i != 0 && i + 1 != kPoints;
            continue;
        }
        if (!last || *H < reach.lowest) reach.lowest = *H, reach.atLowest = T;
        if (!last || *H > reach.highest) reach.highest = *H, reach.atHighest = T;
        if (last && (*H - h <= 0.0) != (last->second <= 0.0)) {
            reach.T = Bisect(last->first, last->second, T, h, enthalpy);
            return reach;
        }
        last = {T, *H - h};
    }
    reach.outside = ends && last && (h < reach.lowest || h > reach.highest);
    return reach;
}

// "no temperature within the bounds [-246, 5000] C of T gives H = 50
// GJ/kmol: over them H ranges from ... at T = ... to ... at T = ..., 49.6
// above that range", T and H those named, within bounds [lower, upper].
std::string OutOfReach(const KZ_VarParam& T, double lower, double upper, const KZ_VarParam& H, const Reach& r) {
    const auto enthalpy = [&](double v) { return InUnit(driver::RoundedReal(v, 6), H); };
    const auto at = [&](double v, double where) {
        return enthalpy(v) + " at " + T.FullName() + " = " + InUnit(FormatReal(where), T);
    };
    const double h = H.Real();
    const bool below = h < r.lowest;
    return "no temperature within the bounds " + InUnit("[" + FormatReal(lower) + ", " + FormatReal(upper) + "]", T) +
           " of " + T.FullName() + " gives " + H.FullName() + " = " + enthalpy(h) + ": over them it ranges from " +
           at(r.lowest, r.atLowest) + " to " + at(r.highest, r.atHighest) + ", " +
           driver::RoundedReal(below ? r.lowest - h : h - r.highest, 3) + (below ? " below" : " above") +
           " that range";
}

// ---- the liquid with free water ---------------------------------------------------------

// One routine of a single real output, its inputs bound to the sub-model.
struct PropertyRoutine {
    const char* entry;
    std::initializer_list<Bound> inputs;
};

// The routines that give the liquid with free water its split and enthalpy
// at a temperature: the water's distribution KLW between the free water and
// liquid 1, liquid 1's enthalpy (the polymer forms with POLYMERPROP other
// than "No"), and the free water's enthalpy.
struct FreeWaterRoutines {
    bool polymer;
    PropertyRoutine klw, liquidEnthalpy;
};
constexpr Bound kX1{"X1", Arg::Components};
const FreeWaterRoutines kFreeWaterRoutines[] = {
    {false, {"TW55IF_gpiklw", {kT, kP, kX1}}, {"TW55IF_gpidlhx", {kT, kP, kX1}}},
    {true, {"TW55IF_gpipklw", {kT, kP, kX1, kPolymerTail[0], kPolymerTail[1], kPolymerTail[2]}},
     {"TW55IF_gpipenth", {kT, kP, kX1, kPolymerTail[0], kPolymerTail[1], kPolymerTail[2]}}},
};
const PropertyRoutine kWaterEnthalpy{"TW55IF_gpidlhw", {kT, kP}};

std::optional<double> CallProperty(const KZ_ModelType& model, const PropertyRoutine& r,
                                   const std::vector<std::string>& components) {
    Cells in, out;
    if (!PackInputs(model, r.inputs, components, in)) return std::nullopt;
    out.Reals({0.0}, false);
    const std::optional<std::vector<double>> values = CallRoutine("hqx", r.entry, components, in, out);
    return values ? std::optional<double>(values->front()) : std::nullopt;
}

// The split of the liquid with free water at `k` = KLW EFF, the water's
// ratio between the phases: liquid 1 takes the water it dissolves (1 / k)
// and the free water the rest, where there is more; else liquid 1 is all.
struct WaterSplit {
    double lf1 = 1.0, lf2 = 0.0, h = 0.0;
    std::vector<double> x1, x2;
};
WaterSplit SplitFor(const std::vector<double>& z, std::size_t water, double k) {
    WaterSplit w{1.0, 0.0, 0.0, z, std::vector<double>(z.size(), 0.0)};
    if (water >= z.size() || !(k > 1.0)) {
        if (water < z.size()) w.x2[water] = k * z[water];
        return w;
    }
    const double dissolved = 1.0 / k;
    if (!(z[water] > dissolved)) {
        w.x2[water] = k * z[water];
        return w;
    }
    w.lf2 = (z[water] - dissolved) / (1.0 - dissolved);
    w.lf1 = 1.0 - w.lf2;
    for (std::size_t i = 0; i < z.size(); ++i) w.x1[i] = i == water ? dissolved : z[i] / w.lf1;
    w.x2[water] = 1.0;
    return w;
}

// The liquid with free water at temperature T: KLW at liquid 1's
// composition, the split that gives, again until KLW stands, and the
// enthalpy of the split. Writes T and X1 to the sub-model as it goes.
std::optional<WaterSplit> FreeWaterSplitAt(KZ_ModelType& model, const FreeWaterRoutines& r, double T) {
    constexpr int kMostPasses = 20;
    const std::vector<std::string> components = model.ComponentList().fv().Members();
    const std::vector<KZ_VarParam*> x1 = OverComponents(model, "X1", components);
    const std::vector<double> z = Values(OverComponents(model, "Z", components));
    const KZ_VarParam* id = Scalar(model, "WATERID");
    const KZ_VarParam* eff = Scalar(model, "EFF");
    KZ_VarParam* t = Scalar(model, "T");
    if (!t || !eff || std::find(x1.begin(), x1.end(), nullptr) != x1.end()) return std::nullopt;
    std::size_t water = 0;
    while (water < components.size() && !(id && TWValue::CompareCI(components[water].c_str(), id->String()) == 0))
        ++water;
    t->SetCurrentValue(T);
    WaterSplit w = SplitFor(z, water, 0.0);
    double k = 0.0;
    for (int pass = 0; pass < kMostPasses; ++pass) {
        for (std::size_t i = 0; i < x1.size(); ++i) x1[i]->SetCurrentValue(w.x1[i]);
        const std::optional<double> klw = CallProperty(model, r.klw, components);
        if (!klw) return std::nullopt;
        const double next = *klw * eff->Real();
        w = SplitFor(z, water, next);
        if (std::fabs(next - k) <= 1e-12 * std::fabs(next)) break;
        k = next;
    }
    for (std::size_t i = 0; i < x1.size(); ++i) x1[i]->SetCurrentValue(w.x1[i]);
    const std::optional<double> hl1 = CallProperty(model, r.liquidEnthalpy, components);
    const std::optional<double> hl2 = CallProperty(model, kWaterEnthalpy, components);
    if (!hl1 || !hl2) return std::nullopt;
    w.h = w.lf1 * *hl1 + w.lf2 * *hl2;
    return w;
}

const FreeWaterRoutines* FreeWaterRoutinesOf(KZ_ModelType& model) {
    if (!model.ContainerDerivesFrom("Model PROPS_LWE\tV12")) return nullptr;
    const bool polymer = !Is(Scalar(model, "POLYMERPROP"), "No");
    for (const FreeWaterRoutines& r : kFreeWaterRoutines)
        if (r.polymer == polymer) return &r;
    return nullptr;
}

// ---- the sub-models whose T their fixed H gives ------------------------------------------

// A sub-model whose T is an unknown not yet determined while its H, P and Z
// are: its T, its H, and H at a temperature as its routines give it (the
// flash routine's split, the free water's); `own`: the routines are those
// its rows call (rigorous properties), so H's range over T's bounds is the
// model's own.
struct GivenEnthalpy {
    const Unknown* T;
    const KZ_VarParam* H;
    EnthalpyAt enthalpyAt;
    bool own;
};
std::optional<GivenEnthalpy> EnthalpyGivesT(const StartState& s, KZ_ModelType& model) {
    KZ_VarParam* t = Scalar(model, "T");
    const KZ_VarParam* h = Scalar(model, "H");
    const std::vector<KZ_VarParam*> z = OverComponents(model, "Z", model.ComponentList().fv().Members());
    const auto column = t ? s.column.find(t) : s.column.end();
    if (column == s.column.end() || s.known[column->second] || !s.Determined(h) ||
        !s.Determined(Scalar(model, "P")) || z.empty() ||
        !std::all_of(z.begin(), z.end(), [&](const KZ_VarParam* v) { return s.Determined(v); }))
        return std::nullopt;
    const bool own = Is(Scalar(model, "PROPMODE"), "Rigorous");
    const Unknown* unknown = &s.system.UnknownAt(column->second);
    if (const FlashRoutine* f = RoutineOf(model)) {
        const std::size_t components = z.size();
        return GivenEnthalpy{unknown, h, [&model, f, t, components](double T) -> std::optional<double> {
            t->SetCurrentValue(T);
            const std::optional<std::vector<double>> values = FlashOutputs(model, *f);
            return values ? std::optional<double>(SplitEnthalpy(*f, *values, components)) : std::nullopt;
        }, own};
    }
    // The search writes liquid 1's composition as it goes: only unknowns,
    // which it leaves as they stood.
    const std::vector<KZ_VarParam*> x1 = OverComponents(model, "X1", model.ComponentList().fv().Members());
    const bool x1Unknown = std::all_of(x1.begin(), x1.end(), [&](const KZ_VarParam* v) { return s.column.count(v); });
    if (const FreeWaterRoutines* r = FreeWaterRoutinesOf(model); r && x1Unknown)
        return GivenEnthalpy{unknown, h, [&model, r](double T) -> std::optional<double> {
            const std::optional<WaterSplit> w = FreeWaterSplitAt(model, *r, T);
            return w ? std::optional<double>(w->h) : std::nullopt;
        }, own};
    return std::nullopt;
}

// Searches [lower, upper] for the sub-model's fixed H; the unknowns are
// left as they stood.
Reach SearchTemperature(NewtonSystem& system, const GivenEnthalpy& g, double lower, double upper) {
    return system.Kept([&] { return TemperatureFor(g.H->Real(), lower, upper, g.enthalpyAt); });
}

// A sub-model's T (EnthalpyGivesT) and the temperature within its bounds
// at which its routines give its fixed H; nothing where none does.
struct FoundTemperature {
    KZ_VarParam* T;
    double value;
};
std::optional<FoundTemperature> TemperatureOfFixedEnthalpy(const StartState& s, KZ_ModelType& model) {
    const std::optional<GivenEnthalpy> g = EnthalpyGivesT(s, model);
    if (!g) return std::nullopt;
    const Reach reach = SearchTemperature(s.system, *g, g->T->lower, g->T->upper);
    if (!reach.T) return std::nullopt;
    return FoundTemperature{g->T->var, *reach.T};
}

// The liquid with free water from its split at the temperature its fixed
// H gives (it has no flash routine, and no procedure call of its own
// answers its T from H): as the stream's flash on the basis given H starts.
bool StartFreeWaterFromEnthalpy(StartState& s, KZ_ModelType& model) {
    const FreeWaterRoutines* r = FreeWaterRoutinesOf(model);
    const std::optional<FoundTemperature> t = r ? TemperatureOfFixedEnthalpy(s, model) : std::nullopt;
    if (!t) return false;
    const std::optional<WaterSplit> w = s.system.Kept([&] { return FreeWaterSplitAt(model, *r, t->value); });
    if (!w) return false;
    const std::vector<std::string> components = model.ComponentList().fv().Members();
    s.Write(t->T, t->value);
    s.Write(Scalar(model, "LF1"), w->lf1);
    s.Write(Scalar(model, "LF2"), w->lf2);
    const std::vector<KZ_VarParam*> x1 = OverComponents(model, "X1", components), x2 = OverComponents(model, "X2", components);
    for (std::size_t i = 0; i < components.size(); ++i) {
        s.Write(x1[i], w->x1[i]);
        s.Write(x2[i], w->x2[i]);
    }
    GuessFactors(s, model, {kLiquid1, kLiquid2});
    Settle(s);
    return true;
}

// The liquid with free water is left where it stands, its unknowns not
// settled either: started from its split at the stream's T and P, the
// sensor's copy of it crawled at its energy balance where the defaults
// converge (the state of `SensorStates` in solve_start_test.cpp).
// One whose fixed H gives its T starts from its split there
// (StartFreeWaterFromEnthalpy).
void HoldFreeWaterLiquids(StartState& s, const driver::DriveReport& report) {
    for (const ModelRecord& r : report.models) {
        if (!FreeWaterRoutinesOf(*r.model) || EnthalpyGivesT(s, *r.model)) continue;
        for (KZ_Containable* m : r.model->Members()) {
            s.Hold(dynamic_cast<KZ_VarParam*>(m));
            if (auto* array = dynamic_cast<KZ_Matrix*>(m))
                for (const KZ_Matrix::Element& e : array->Elements()) s.Hold(dynamic_cast<KZ_VarParam*>(e.object));
        }
    }
}

// Whether the fixed values determine a flash's T, P and Z.
bool StateDetermined(const StartState& s, KZ_ModelType& model) {
    const std::vector<KZ_VarParam*> z = OverComponents(model, "Z", model.ComponentList().fv().Members());
    return !z.empty() && s.Determined(Scalar(model, "T")) && s.Determined(Scalar(model, "P")) &&
           std::all_of(z.begin(), z.end(), [&](const KZ_VarParam* v) { return s.Determined(v); });
}

// ---- the feed's mole composition on every basis --------------------------------------

// An array proportional to the feed's composition on some basis, and what
// turns each element into moles (each component's molar weight, its
// standard liquid volume, or nothing): mass and standard-volume fractions,
// component flows on every basis, concentrations (per m3 of the stream, so
// their ratios are those of the flows whatever the density).
struct FeedShares {
    const char* shares;
    const char* perMole;
};
constexpr FeedShares kFeedShares[] = {
    {"FCN", nullptr}, {"ZMN", "MWC"}, {"FMCN", "MWC"}, {"ZVLSTDN", "VLSTDC"}, {"FVLSTDCN", "VLSTDC"},
    {"C", nullptr},   {"CM", "MWC"},  {"FC", nullptr}, {"FMC", "MWC"},        {"FVLSTDC", "VLSTDC"},
};

// The mole fractions an array of shares gives where the fixed values
// determine it and each component's divisor: share / divisor, normalised.
// Nothing where an element is not determined, negative or not finite, or
// the shares are all 0.
std::optional<std::vector<double>> MoleFractionsFrom(const StartState& s, const KZ_ModelType& model,
                                                     const FeedShares& f, const std::vector<std::string>& components) {
    std::vector<double> z;
    double sum = 0.0;
    for (const std::string& c : components) {
        const KZ_VarParam* share = Element(model, f.shares, c);
        const KZ_VarParam* divisor = f.perMole ? Element(model, f.perMole, c) : nullptr;
        if (!s.Determined(share) || (f.perMole && !s.Determined(divisor))) return std::nullopt;
        const double moles = share->Real() / (divisor ? divisor->Real() : 1.0);
        if (!std::isfinite(moles) || moles < 0.0) return std::nullopt;
        z.push_back(moles);
        sum += moles;
    }
    if (!(sum > 0.0) || !std::isfinite(sum)) return std::nullopt;
    for (double& v : z) v /= sum;
    return z;
}

// Where the rows leave a model's mole fractions ZN open while the feed it
// is given on determines them (by mass, by standard volume, by
// concentration, the rows between holding the mixture's molar weight or
// standard volume beside each fraction), they are written: the mass
// fractions and the molar weights, each row holding two unknowns, left the
// flashes at no fixed state, and a feed the mole basis solved at once from
// its split did not converge from the defaults. Answers whether one was
// written.
bool FeedMoleFractions(StartState& s, const driver::DriveReport& report) {
    bool written = false;
    for (const ModelRecord& r : report.models) {
        const std::vector<std::string> components = r.model->ComponentList().fv().Members();
        const std::vector<KZ_VarParam*> zn = OverComponents(*r.model, "ZN", components);
        if (zn.empty() || std::find(zn.begin(), zn.end(), nullptr) != zn.end() ||
            std::all_of(zn.begin(), zn.end(), [&](const KZ_VarParam* v) { return s.Determined(v); }))
            continue;
        for (const FeedShares& f : kFeedShares) {
            const std::optional<std::vector<double>> z = MoleFractionsFrom(s, *r.model, f, components);
            if (!z) continue;
            for (std::size_t i = 0; i < zn.size(); ++i) s.Write(zn[i], (*z)[i]);
            written = true;
            break;
        }
    }
    return written;
}

// Settles the rows, and again once the feed's mole fractions are written;
// answers whether they were.
bool SettleFeed(StartState& s, const driver::DriveReport& report) {
    Settle(s);
    if (!FeedMoleFractions(s, report)) return false;
    Settle(s);
    return true;
}

// ---- the open state variable from a fixed vapour fraction -------------------------

// The vapour fraction the flash's rows give a fixed VFR: VFR = VF - VFACTOR
// + LFACTOR with each phase's fraction times its factor 2.5e-7, so VFR = VF -
// c / VF + c / (1 - VF), which rises from -inf to inf over (0, 1). VFR = 1
// (or 0) is VF = 1 (or 0) less a trace of about sqrt(c) = 5e-4: searched for
// at 1 itself, the split lay beyond the dew point, where VF hardly moves with
// T and the Procedure basis's Jacobian had no pivot for T.
double FractionOfRequired(double vfr) {
    constexpr double c = 2.5e-7;
    double a = 0.0, b = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (a + b);
        if (m <= a || m >= b) break;
        (m - c / m + c / (1.0 - m) < vfr ? a : b) = m;
    }
    return 0.5 * (a + b);
}

// Where the fixed values leave one of a flash's T and P open and give its
// VFR (the stream's FEEDSPEC=PV or TV: its fixed VFR, carried to the
// flash's), that one is found first: the value within its bounds at which
// the flash routine's split has the vapour fraction that VFR gives, by
// bisection (VF rises with T and falls with P; P on a logarithmic scale).
// From the defaults' 25 C a feed whose fraction lies at 286 C took a first
// step to 9600 C, where the Jacobian had no pivot for T. True where it was
// written; nothing moves where the routine's vapour fraction at the bounds
// does not bracket it.
bool OpenStateFromVapourFraction(StartState& s, KZ_ModelType& model, const FlashRoutine& f) {
    KZ_VarParam* T = Scalar(model, "T");
    KZ_VarParam* P = Scalar(model, "P");
    const KZ_VarParam* vfr = Scalar(model, "VFR");
    const std::vector<std::string> components = model.ComponentList().fv().Members();
    const std::vector<KZ_VarParam*> z = OverComponents(model, "Z", components);
    if (!T || !P || !vfr || !s.Determined(vfr) || !std::isfinite(vfr->Real()) || z.empty() ||
        !std::all_of(z.begin(), z.end(), [&](const KZ_VarParam* v) { return s.Determined(v); }) ||
        s.Determined(T) == s.Determined(P))
        return false;
    const bool byT = !s.Determined(T);
    KZ_VarParam* open = byT ? T : P;
    const Unknown& u = s.system.UnknownAt(s.column.at(open));
    if (!(u.lower < u.upper) || (!byT && !(u.lower > 0.0))) return false;
    std::size_t vf = 0;
    for (const Bound& b : f.outputs) {
        if (std::strcmp(b.member, "VF") == 0) break;
        vf += b.kind == Arg::Real ? 1 : components.size();
    }
    const double target = FractionOfRequired(vfr->Real());
    // The routine's VF at x less the target, rising along the search.
    const auto rising = [&](double x) -> std::optional<double> {
        open->SetCurrentValue(byT ? x : std::exp(x));
        const std::optional<std::vector<double>> out = FlashOutputs(model, f);
        if (!out || vf >= out->size() || !std::isfinite((*out)[vf])) return std::nullopt;
        return byT ? (*out)[vf] - target : target - (*out)[vf];
    };
    const std::optional<double> found = s.system.Kept([&]() -> std::optional<double> {
        double a = byT ? u.lower : std::log(u.lower), b = byT ? u.upper : std::log(u.upper);
        const std::optional<double> ga = rising(a), gb = rising(b);
        if (!(ga && gb && *ga < 0.0 && *gb > 0.0)) return std::nullopt;
        constexpr int kMostBisections = 100;
        for (int i = 0; i < kMostBisections && b - a > 1e-12 * std::max(1.0, std::fabs(a)); ++i) {
            const double m = 0.5 * (a + b);
            const std::optional<double> g = rising(m);
            if (!g) break;
            (*g < 0.0 ? a : b) = m;
        }
        return byT ? 0.5 * (a + b) : std::exp(0.5 * (a + b));
    });
    if (!found) return false;
    s.Write(open, *found);
    return s.Known(open);
}

// Where the fixed values leave a flash's T open and give its H (a PH
// flash), T is found first: the temperature within its bounds at which
// the flash routine's split has that H (TemperatureOfFixedEnthalpy). The
// local forms' enthalpies are fitted to the routine's, so it serves them
// too. From the defaults' 25 C a 42-component three-phase flash in `Local`
// mode given H at 314 C met no pivot for X1(WATER) after three steps. True
// where it was written.
bool OpenTemperatureFromEnthalpy(StartState& s, KZ_ModelType& model) {
    const std::optional<FoundTemperature> t = TemperatureOfFixedEnthalpy(s, model);
    if (!t) return false;
    s.Write(t->T, t->value);
    return s.Known(t->T);
}

}  // namespace

std::vector<std::string> StartFromSplits(const driver::DriveReport& report, NewtonSystem& system,
                                         double tolerance) {
    StartState s(system, tolerance);
    std::vector<std::string> started;
    bool anySplit = false;
    HoldFreeWaterLiquids(s, report);
    const std::vector<double> defaults = system.Values();
    const bool feed = SettleFeed(s, report);
    for (const ModelRecord& r : report.models) {
        if (!StartFreeWaterFromEnthalpy(s, *r.model)) continue;
        started.push_back(r.path.empty() ? "<top>" : r.path);
        anySplit = true;
    }
    for (const ModelRecord& r : report.models) {
        // A flash model solved alone starts from its split at the state the
        // user fixes, as a sub-model does at the state its links give.
        const FlashRoutine* f = RoutineOf(*r.model);
        if (!f) continue;
        // A run whose fixed values leave a flash's state open has no split
        // to start from (one at a guessed T contradicts the fixed values)
        // but where they give its vapour fraction, which gives the open T
        // or P, or its enthalpy, which gives the open T; else it starts
        // from the defaults as before. (The sensor's
        // flash takes its T from the stream's flash, settled once that is
        // started.)
        if (!StateDetermined(s, *r.model) &&
            (OpenStateFromVapourFraction(s, *r.model, *f) || OpenTemperatureFromEnthalpy(s, *r.model)))
            Settle(s);
        if (!StateDetermined(s, *r.model)) {
            system.Set(defaults);
            return {};
        }
        // A split already known (a procedure basis's own flash call at known
        // inputs, a sensor's flash linked to the stream's) stands.
        const KZ_VarParam* fraction = Scalar(*r.model, f->phases.begin()->fraction);
        if (!fraction || !s.column.count(fraction)) continue;
        bool split = s.Known(fraction);
        if (!split && StartFlash(s, *r.model, *f)) {
            started.push_back(r.path.empty() ? "<top>" : r.path);
            split = true;
        }
        if (!split) continue;
        anySplit = s.split = true;
        GuessFactors(s, *r.model, f->phases);
        Settle(s);
        if (CarryEnthalpy(s, *r.model, f->phases)) Settle(s);
    }
    // Without a flash to start, the settled rows stand where they gave a
    // flash its split (a procedure basis's own flash call at the state the
    // fixed values give): from the defaults Newton wandered where the
    // sensor's added rows could leave it stalled. Those rows alone may meet
    // the tolerance where the equations do not determine the unknowns:
    // Newton refuses such a point, and the solve runs again from the
    // defaults. A run with no flash split known moves nothing, but for the
    // feed's mole fractions written from another basis and the rows they
    // settle: a road with no flash (one phase) by mass fraction started
    // from the default composition, its mixture's molar weight driven to
    // its bound, where the same feed by mole fraction converged.
    if (!anySplit && !feed) system.Set(defaults);
    return started;
}

// The model solved has the T and H the user frees and fixes: where they
// are a sub-model's by its links (a stream's, tied to its flash's), the
// search keeps within the bounds of both Ts, and the message names the
// user's.
namespace {

// EnthalpyOutOfReach, the model left where the feed settled.
std::string OutOfReachOfTheFeed(const driver::DriveReport& report, NewtonSystem& system, double tolerance) {
    StartState s(system, tolerance);
    SettleFeed(s, report);
    const auto record = std::find_if(report.models.begin(), report.models.end(),
                                     [](const ModelRecord& r) { return r.path.empty(); });
    KZ_ModelType* top = record == report.models.end() ? nullptr : record->model;
    KZ_VarParam* topT = top ? Scalar(*top, "T") : nullptr;
    const KZ_VarParam* topH = top ? Scalar(*top, "H") : nullptr;
    const auto column = topT ? s.column.find(topT) : s.column.end();
    std::string found;
    for (const ModelRecord& r : report.models) {
        const std::optional<GivenEnthalpy> g = EnthalpyGivesT(s, *r.model);
        if (!g || !g->own) continue;
        double lower = g->T->lower, upper = g->T->upper;
        const bool user = column != s.column.end() && topH && s.Determined(topH) && topH->Real() == g->H->Real();
        if (user) {
            lower = std::max(lower, system.UnknownAt(column->second).lower);
            upper = std::min(upper, system.UnknownAt(column->second).upper);
        }
        const Reach reach = SearchTemperature(system, *g, lower, upper);
        if (!reach.outside) continue;
        found = "; " + OutOfReach(user ? *topT : *g->T->var, lower, upper, user ? *topH : *g->H, reach);
        break;
    }
    return found;
}

}  // namespace

std::string EnthalpyOutOfReach(const driver::DriveReport& report, NewtonSystem& system, double tolerance) {
    return system.Kept([&] { return OutOfReachOfTheFeed(report, system, tolerance); });
}

}  // namespace solver
