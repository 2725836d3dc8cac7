#include "host/solver/start_feed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "host/ruvuvu/containers.h"
#include "host/solver/start_enthalpy.h"

namespace solver::start {

using driver::ModelRecord;

// ---- the feed's mole composition on every basis --------------------------------------

namespace {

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

}  // namespace

// Settles the rows, and again once the feed's mole fractions are written;
// answers whether they were.
bool SettleFeed(StartState& s, const driver::DriveReport& report) {
    Settle(s);
    if (!FeedMoleFractions(s, report)) return false;
    Settle(s);
    return true;
}

// ---- the open state variable from a fixed vapour fraction -------------------------

namespace {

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

}  // namespace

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

}  // namespace solver::start
