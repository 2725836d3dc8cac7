#include "host/solver/start.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/procedure.h"

namespace solver {
namespace {

using driver::ModelRecord;

// ---- the unknowns the start may write -------------------------------------------------

// Per unknown: whether its value is determined (by the fixed values along
// the rows settled so far, or by a flash's split), and whether the user gave
// it or the start leaves it alone (never written).
struct StartState {
    const NewtonSystem& system;
    double tolerance;
    std::unordered_map<const KZ_VarParam*, std::size_t> column;
    std::vector<bool> known, held;

    StartState(const NewtonSystem& s, double tol) : system(s), tolerance(tol) {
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

// The rows holding exactly one undetermined unknown that the user did not
// give, each unknown taken by its first such row.
std::vector<Settling> SettlingRows(const StartState& s, const std::vector<double>& jacobian,
                                   const std::vector<double>& r) {
    std::vector<Settling> rows;
    std::vector<bool> taken(s.system.Unknowns(), false);
    const Pattern& pattern = s.system.Structure();
    for (std::size_t row = 0; row < pattern.rows.size(); ++row) {
        std::optional<std::size_t> only;
        bool one = true;
        for (std::size_t c : pattern.rows[row]) {
            if (s.known[c]) continue;
            one = !only || *only == c;
            only = c;
            if (!one) break;
        }
        if (!one || !only || s.held[*only] || taken[*only]) continue;
        const double slope = s.system.Entries().At(jacobian, row, *only);
        if (slope == 0.0 || !std::isfinite(slope)) continue;
        taken[*only] = true;
        rows.push_back({row, *only, slope, r[row]});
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
    const NewtonSystem& system = s.system;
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
void Settle(StartState& s) {
    constexpr int kSweeps = 64;
    std::vector<double> r, jacobian;
    std::string error;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        if (!s.system.Residuals(r, error) || !s.system.Jacobian(jacobian, error)) return;
        if (!SettleRows(s, SettlingRows(s, jacobian, r))) return;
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

// The routine's inputs from the sub-model's members as they stand.
bool PackInputs(const KZ_ModelType& model, const FlashRoutine& f, const std::vector<std::string>& components,
                Cells& in) {
    for (const Bound& b : f.inputs) {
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

// A flash sub-model from its routine's split at its T, P and Z.
bool StartFlash(StartState& s, KZ_ModelType& model, const FlashRoutine& f) {
    const std::vector<std::string> components = model.ComponentList().fv().Members();
    Cells in;
    if (!PackInputs(model, f, components, in)) return false;
    Cells out = OutputCells(f, components.size());
    const std::optional<std::vector<double>> values = CallRoutine(f.library, f.entry, components, in, out);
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

// The liquid with free water is left where it stands, its unknowns not
// settled either: started from its split at the stream's T and P, the
// sensor's copy of it crawled at its energy balance where the defaults
// converge (the state of `SensorStates` in solve_start_test.cpp).
void HoldFreeWaterLiquids(StartState& s, const driver::DriveReport& report) {
    for (const ModelRecord& r : report.models) {
        if (!r.model->ContainerDerivesFrom("Model PROPS_LWE\tV12")) continue;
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

}  // namespace

std::vector<std::string> StartFromSplits(const driver::DriveReport& report, const NewtonSystem& system,
                                         double tolerance) {
    StartState s(system, tolerance);
    std::vector<std::string> started;
    bool anySplit = false;
    HoldFreeWaterLiquids(s, report);
    const std::vector<double> defaults = system.Values();
    Settle(s);
    for (const ModelRecord& r : report.models) {
        // A flash model solved alone starts from its split at the state the
        // user fixes, as a sub-model does at the state its links give.
        const FlashRoutine* f = RoutineOf(*r.model);
        if (!f) continue;
        // A run whose fixed values leave a flash's state open (the stream's
        // FEEDSPEC=PV finds T from a fixed vapour fraction) has no split to
        // start from: one at a guessed T contradicts the fixed values. It
        // starts from the defaults as before. (The sensor's flash takes its T
        // from the stream's flash, settled once that is started.)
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
        anySplit = true;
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
    // defaults. A run with no flash split known moves nothing.
    if (!anySplit) system.Set(defaults);
    return started;
}

}  // namespace solver
