// The unknowns' own scale: steps solved with each column at its unknown's
// size, so a trace moves by its own rounding, and the polish of a point
// whose residuals meet the tolerance, until the rows the tolerance cannot
// judge are met at their own scale; the rows left off it are named.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/solver/bounds.h"
#include "host/solver/point.h"

namespace solver::newton {

// Sizes the unknowns and solves Newton's system at their own scale.
class OwnScale {
public:
    explicit OwnScale(Point& point) : m_point(point) {}

    // Solves Newton's system for the step (dx holds -r, and becomes the
    // step) with each unknown's column scaled by its own size
    // (UnknownSizes(true)), or by `size`; empty where the scaled Jacobian
    // factorises.
    std::string Solve(std::vector<double>& dx);
    std::string Solve(std::vector<double>& dx, const std::vector<double>& size);
    // Per unknown, its size: with `own` the power of 2 at or below its value
    // (1 at 0), else its value where that is above 1, else 1.
    std::vector<double> UnknownSizes(bool own) const;
    // Gives each unknown at 0 in `size` the least size its rows give it,
    // the rows sized with the unknowns at `sizedAt` (NewtonSystem::OwnScales);
    // false where no unknown at 0 takes a size below 1.
    bool ZeroSizesFromRows(std::vector<double>& size, const std::vector<double>& sizedAt) const;
    // The same with the rows' scales given.
    bool ZeroSizesFromScales(std::vector<double>& size, const std::vector<double>& scale) const;

private:
    // Whether the Jacobian with each column scaled by `size` factorises
    // (the LU holds its factors).
    bool Factorised(const std::vector<double>& size);

    Point& m_point;
};

// Polishes a point whose residuals meet the tolerance: first until its
// small balances hold (Polish), then until the rows the tolerance cannot
// judge are met at their own scale (PolishOwnScales).
class Polisher {
public:
    Polisher(Point& point, const Bounds& bounds, OwnScale& scale) : m_point(point), m_bounds(bounds), m_scale(scale) {}

    // Takes full steps while Newton's step from the point moves an unknown
    // by more than kBalancesHold of its own value and they shrink that:
    // a small present phase met only to the tolerance of rows of size 1.
    void SettleOwnValues();
    // Converged where the point (polished or not) stands; else
    // BalancesDoNotHold.
    RunOutcome Polish();
    // Brings the rows the tolerance cannot judge nearer their own scale,
    // and names on standard error those left off it.
    void PolishOwnScales();

private:
    // How far the rows the tolerance cannot judge are from their own scale.
    struct OwnScaleOff {
        double off = 0.0, residual = 0.0;
        std::size_t worst = 0;
        // Nearer their scale than `before`: a trace of 4e-25 that Newton's
        // step takes to 0 for 1e-300 (x + dx rounds) is as far off in
        // units of its terms, and nearer in its residual.
        // Halved, either: the rounding of a row off by all of its terms
        // moves its measure in the last digits.
        bool Nearer(const OwnScaleOff& before) const {
            return off < 0.5 * before.off || residual < 0.5 * before.residual;
        }
    };

    std::optional<double> StepOffOwnValues(std::vector<double>& dx);
    std::optional<double> StepBeyondRounding(std::vector<double>& dx, std::size_t& worst, bool growingOnly = false);
    OwnScaleOff OffOwnScale(const std::vector<double>& x, const std::vector<double>& r,
                            const std::vector<bool>& skipped) const;
    std::vector<double> OwnScales(const std::vector<double>& x, const std::vector<double>& r) const;
    Trial StepAtOwnScale(const std::vector<double>& full);
    // Every trace of `x` (residuals `r`) its rows hold at 0 set there.
    Trial ZeroedTraces(const std::vector<double>& x, const std::vector<double>& r);
    // `t` followed by steps at the unknowns' own scale until its residuals
    // meet the tolerance (the rows a trace placed in an absent phase moves).
    Trial Followed(Trial t, const std::function<bool(const Trial&)>& done);
    Trial SettledTraces(const std::vector<bool>& held, const std::vector<double>& dx);
    std::size_t MovedFurthest(std::size_t row, double scale, const std::vector<double>& x,
                              const std::vector<double>& dx, const std::vector<bool>& taken) const;
    bool Nearest(const Trial& a, const Trial& b, const std::vector<bool>& held) const;
    bool Nearer(const Trial& t, const std::vector<bool>& held, const OwnScaleOff& before) const;
    void NameOffOwnScale(const std::vector<double>& dx);
    std::size_t HeldUnknown(std::size_t row, const std::vector<double>& dx, double rounding) const;
    std::string HeldWarning(std::size_t row, std::size_t c, const std::vector<double>& dx) const;

    // An unpolished point stands where Newton's step from it moves no
    // unknown of the rows the tolerance cannot judge by more than this
    // fraction of its size.
    static constexpr double kBalancesHold = 1e-8;
    // Full steps that bring the rows nearer their own scale: each takes
    // a trace a step nearer (from 4e-25 to 0 by rounding, then to 1e-300).
    static constexpr int kPolishSteps = 8;
    // Full steps that leave the small balances as far off, in a row, before
    // the polish of a point met gives up.
    static constexpr int kPolishStalls = 2;
    // A row left off its own scale by this fraction of its terms or more
    // holds none of its digits: the tolerance alone met it (a free water's
    // K-value of 1e-10 beside its routine's 2.5e-17, all of the water
    // dissolved in liquid 1 at -189.5 C where the data put 0.44 of it in
    // the free water).
    static constexpr double kNoDigit = 0.5;

    Point& m_point;
    const Bounds& m_bounds;
    OwnScale& m_scale;
};

}  // namespace solver::newton
