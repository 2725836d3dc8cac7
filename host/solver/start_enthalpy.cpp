#include "host/solver/start_enthalpy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/drive/expression.h"
#include "host/ruvuvu/containers.h"

namespace solver::start {

using driver::FormatReal;
using driver::InUnit;
using driver::ModelRecord;

// ---- a temperature from a fixed enthalpy -------------------------------------------------

namespace {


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

}  // namespace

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

namespace {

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
// A feed of water alone leaves liquid 1 no other component, not 0 / 0 of
// each: that gave its enthalpy no number, and no T was found for an H.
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
    for (std::size_t i = 0; i < z.size(); ++i) w.x1[i] = i == water ? dissolved : w.lf1 > 0.0 ? z[i] / w.lf1 : 0.0;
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

}  // namespace

// ---- the sub-models whose T their fixed H gives ------------------------------------------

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

std::optional<FoundTemperature> TemperatureOfFixedEnthalpy(const StartState& s, KZ_ModelType& model) {
    const std::optional<GivenEnthalpy> g = EnthalpyGivesT(s, model);
    if (!g) return std::nullopt;
    const Reach reach = SearchTemperature(s.system, *g, g->T->lower, g->T->upper);
    if (!reach.T) return std::nullopt;
    return FoundTemperature{g->T->var, *reach.T};
}

namespace {

// Every unknown member of a sub-model, its arrays' elements among them.
template <class F>
void ForEachMember(KZ_ModelType& model, F f) {
    for (KZ_Containable* m : model.Members()) {
        f(dynamic_cast<KZ_VarParam*>(m));
        if (auto* array = dynamic_cast<KZ_Matrix*>(m))
            for (const KZ_Matrix::Element& e : array->Elements()) f(dynamic_cast<KZ_VarParam*>(e.object));
    }
}

// Whether a phase of the split is present below the reach of the smooth
// existence forms, which move the fractions by up to about 5e-4 at a phase
// boundary: their answer may hold it absent. Water with a trace of 5e-7 at
// 150 C splits sharply into liquid 1 at 6.4e-7, which the smooth forms hold
// absent at 9.6e-7 with its factor 0.26; from the sharp split the Local
// solve ran to the iteration limit at the fit of liquid 1, and from the
// defaults converges.
bool AtTheEdge(const WaterSplit& w) {
    constexpr double kSmoothReach = 1e-3;
    return (w.lf1 > 0.0 && w.lf1 < kSmoothReach) || (w.lf2 > 0.0 && w.lf2 < kSmoothReach);
}

// The liquid with free water left at its defaults but for its T, written
// where it is an unknown, and KLW at that T and the defaults' liquid 1. A
// cold liquid's defaults put it at 25 C and KLW at 1: its steps carried T
// down by a tenth of the way each, KLW far behind (water with a trace of a
// ketone at -251.6 C, KLW 2e29 there: 36 steps to reach its T, 61 to
// converge; 30 from its T and KLW). Nothing else is settled from the
// defaults' liquid 1: a Local liquid's fit settled so from it took three
// times the steps of its defaults, or failed, where the trace lay at the
// edge of its phase in warm water.
bool StartAtItsTemperature(StartState& s, KZ_ModelType& model, const FreeWaterRoutines& r, KZ_VarParam* t,
                           double T) {
    KZ_VarParam* klw = Scalar(model, "KLW");
    const KZ_VarParam* eff = Scalar(model, "EFF");
    if (!klw || !eff) return false;
    s.Write(t, T);
    const std::optional<double> k = CallProperty(model, r.klw, model.ComponentList().fv().Members());
    if (!k) return false;
    s.Release(klw);
    s.Write(klw, *k * eff->Real());
    return true;
}

// The liquid with free water from its split at temperature `T`, its phase
// factors and properties settled after it as a flash's are; where the split
// lies at the edge of a phase's existence (AtTheEdge), unless `atTheEdge`,
// or puts all of the feed in the free water, from its defaults at `T`
// (StartAtItsTemperature). Liquid 1 exactly absent left the Jacobian
// singular at the split (its fractions' rows competing for one unknown),
// and pure water given its H at -32 C, started at 25 C instead, took its
// Rigorous steps past 460 C, where KLW falls to 1 and the liquids are alike,
// to the iteration limit; from its defaults at its T it converges in 25.
FreeWaterStart StartFreeWaterAt(StartState& s, KZ_ModelType& model, const FreeWaterRoutines& r, KZ_VarParam* t,
                                double T, bool atTheEdge) {
    const std::optional<WaterSplit> w = s.system.Kept([&] { return FreeWaterSplitAt(model, r, T); });
    if (!w) return FreeWaterStart::None;
    if ((!atTheEdge && AtTheEdge(*w)) || !(w->lf1 > 0.0))
        return StartAtItsTemperature(s, model, r, t, T) ? FreeWaterStart::AtItsState : FreeWaterStart::None;
    ForEachMember(model, [&](const KZ_VarParam* v) { s.Release(v); });
    const std::vector<std::string> components = model.ComponentList().fv().Members();
    s.Write(t, T);
    s.Write(Scalar(model, "LF1"), w->lf1);
    s.Write(Scalar(model, "LF2"), w->lf2);
    const std::vector<KZ_VarParam*> x1 = OverComponents(model, "X1", components), x2 = OverComponents(model, "X2", components);
    for (std::size_t i = 0; i < components.size(); ++i) {
        s.Write(x1[i], w->x1[i]);
        s.Write(x2[i], w->x2[i]);
    }
    s.split = true;
    GuessFactors(s, model, {kLiquid1, kLiquid2});
    Settle(s);
    return FreeWaterStart::FromItsSplit;
}

}  // namespace

// The liquid with free water from its split at the temperature its fixed
// H gives (it has no flash routine, and no procedure call of its own
// answers its T from H): as the stream's flash on the basis given H starts.
bool StartFreeWaterFromEnthalpy(StartState& s, KZ_ModelType& model) {
    const FreeWaterRoutines* r = FreeWaterRoutinesOf(model);
    const std::optional<FoundTemperature> t = r ? TemperatureOfFixedEnthalpy(s, model) : std::nullopt;
    return t && StartFreeWaterAt(s, model, *r, t->T, t->value, true) == FreeWaterStart::FromItsSplit;
}

// The liquid with free water whose T, P and Z the fixed values determine
// (the stream's, by its links) from its split there, or at the edge of a
// phase's existence from its defaults there.
FreeWaterStart StartFreeWaterAtItsState(StartState& s, KZ_ModelType& model) {
    const FreeWaterRoutines* r = FreeWaterRoutinesOf(model);
    if (!r || EnthalpyGivesT(s, model) || !StateDetermined(s, model)) return FreeWaterStart::None;
    KZ_VarParam* t = Scalar(model, "T");
    const FreeWaterStart started = StartFreeWaterAt(s, model, *r, t, t->Real(), false);
    s.freeWaterAtState = s.freeWaterAtState || started == FreeWaterStart::FromItsSplit;
    return started;
}

// The liquid with free water is left out of the start but for its T, P, Z
// and H, which its links settle: it starts from its split there
// (StartFreeWaterAtItsState), or at the T its fixed H gives
// (StartFreeWaterFromEnthalpy), else from its defaults. The sensor's copy
// is given the stream's H, its T free: once the stream's liquid is
// started, its link settles the copy's H, and the copy starts at the T
// that gives. Held with its H, the copy began at its defaults' 25 C, and
// at cold states the solve ran to the iteration limit at the copy's KLW
// row (3e21 at -244 C) where the stream alone converges.
void HoldFreeWaterLiquids(StartState& s, const driver::DriveReport& report) {
    for (const ModelRecord& r : report.models) {
        if (!FreeWaterRoutinesOf(*r.model) || EnthalpyGivesT(s, *r.model)) continue;
        ForEachMember(*r.model, [&](const KZ_VarParam* v) { s.Hold(v); });
        s.Release(Scalar(*r.model, "T"));
        s.Release(Scalar(*r.model, "P"));
        s.Release(Scalar(*r.model, "H"));
        for (const KZ_VarParam* z : OverComponents(*r.model, "Z", r.model->ComponentList().fv().Members())) s.Release(z);
    }
}

// Whether the fixed values determine a flash's T, P and Z.
bool StateDetermined(const StartState& s, KZ_ModelType& model) {
    const std::vector<KZ_VarParam*> z = OverComponents(model, "Z", model.ComponentList().fv().Members());
    return !z.empty() && s.Determined(Scalar(model, "T")) && s.Determined(Scalar(model, "P")) &&
           std::all_of(z.begin(), z.end(), [&](const KZ_VarParam* v) { return s.Determined(v); });
}

}  // namespace solver::start
