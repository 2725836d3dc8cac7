#include "host/solver/start_flash.h"

#include <algorithm>
#include <cmath>

#include "host/ruvuvu/containers.h"

namespace solver::start {
namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

// Room for the outputs: one cell per real, one per component of an array.
Cells OutputCells(const FlashRoutine& f, std::size_t components) {
    Cells out;
    for (const Bound& b : f.outputs) out.Reals(std::vector<double>(b.kind == Arg::Real ? 1 : components, 0.0), b.kind != Arg::Real);
    return out;
}

}  // namespace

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

}  // namespace solver::start
