#include "host/routines/local_fits.h"

#include <cmath>
#include <deque>

namespace routines {

namespace {

struct Kept {
    double dsid;
    double secondLiquid;
    double secondLock;
    long long pass;  // the residual pass that made it
};

// The second liquids of the latest fits, newest last; as many as a
// difference pass over a large model makes.
constexpr std::size_t kFitsKept = 4096;

std::deque<Kept>& KeptFits() {
    static std::deque<Kept> kept;
    return kept;
}

// False in a derivative pass: its fits are not kept.
bool g_keeping = true;
long long g_pass = 0;

double ReferenceMassDensity(std::span<const double> x, closed::Data data) {
    return closed::LiquidMassDensity(closed::kTRef, x, data);
}

// The fit kept under dsid, or the latest; none when nothing is kept.
const Kept* KeptFit(double dsid) {
    const std::deque<Kept>& kept = KeptFits();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (it->dsid == dsid) return &*it;
    return kept.empty() ? nullptr : &kept.back();
}

}  // namespace

void BeginPass(Pass pass) {
    g_keeping = pass != Pass::Derivative;
    if (pass == Pass::Residual) ++g_pass;
}

bool HoldsFits() { return !KeptFits().empty(); }

double FitLocalModel(std::span<const double> x1, const SecondLiquid* second, closed::Data data) {
    const double dsid = ReferenceMassDensity(x1, data);
    if (!second || !g_keeping) return dsid;
    std::deque<Kept>& kept = KeptFits();
    if (!kept.empty() && kept.back().pass != g_pass) kept.clear();  // an earlier pass's
    if (kept.size() == kFitsKept) kept.pop_front();
    kept.push_back({dsid, ReferenceMassDensity(second->x, data), second->lock, g_pass});
    return dsid;
}

double KeptSecondLiquid(double dsid) {
    const Kept* fit = KeptFit(dsid);
    return fit ? fit->secondLiquid : 1000.0;
}

double KeptSecondLock(double dsid) {
    const Kept* fit = KeptFit(dsid);
    return fit ? fit->secondLock : closed::kLiquid2Lock;
}

}  // namespace routines
