// The unknowns' bounds in Newton's solve: where the steps are kept within
// them, what holds a row at one, when bounded steps hand over to steps
// without them, and the solve without them, whose answer is taken only
// within the bound tolerance.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/solver/diagnosis.h"
#include "host/solver/point.h"

namespace solver::newton {

struct Steps;
struct Patience;
class Newton;

// Keeps a run's points within the unknowns' bounds, where the run is
// bounded, and says which unknowns and rows a bound holds.
class Bounds {
public:
    Bounds(Point& point, bool bounded) : m_point(point), m_bounded(bounded) {}

    // Starting values moved into the bounds.
    std::vector<double> Clamped(std::vector<double> x) const;
    // A trial point kept within the bounds, taken from the current one.
    std::vector<double> TowardBounds(std::vector<double> x) const;
    // The point alpha * dx from the current one, kept within the bounds, and
    // its residuals; the model stays where it stands (Point::MoveTo takes it).
    Trial TrialAt(double alpha, const std::vector<double>& dx) const;
    // "; held at a bound: X (upper 10.0), ..." for the unknowns at a bound
    // that the step dx pushes further out; empty when there are none.
    std::string HeldAtBounds(const std::vector<double>& dx) const;
    // Whether unknown `c` is at a bound that `change` pushes it out of.
    bool PushedOut(std::size_t c, double change) const;
    // Whether a bound holds `row` at unknown `c` against the step's `change`,
    // the row's rounding `rounding`.
    bool BoundHolds(std::size_t row, std::size_t c, double change, double rounding) const;
    // Per row: whether it holds an unknown at a bound that the step dx
    // pushes further out by more than the row's `rounding` carries, and the
    // row alone would put it beyond.
    std::vector<bool> RowsHeldAtBounds(const std::vector<double>& dx, const std::vector<double>& rounding) const;

private:
    Point& m_point;
    bool m_bounded;
};

// The bounded steps' hand-overs to the steps without bounds on one path:
// whether one is due, how many were made, and where the next starts.
class HandOvers {
public:
    // Hand-overs on one path: each that fails costs up to what is left of
    // the iteration limit.
    static constexpr int kMostHandOvers = 3;

    // Keeps the point of the smallest largest residual `norm` so far.
    void Note(const std::vector<double>& x, double norm);
    // True, counting a hand-over, where the steps are `stalled` (bounded,
    // pushing an unknown out at its bound, without progress) and may still
    // hand over.
    bool Due(bool stalled);
    bool HandedOver() const { return m_handedOver; }
    // Whether the bounded steps may still hand over.
    bool May() const { return m_may; }
    // Where the steps without bounds take over: the first time, the point of
    // the smallest largest residual the bounded steps reached (steps that
    // circle a solution just beyond a bound pass near it now and then);
    // later, where the bounded steps stand (`here`), another point of their
    // circle.
    const std::vector<double>& From(const std::vector<double>& here) const { return m_count == 1 ? m_best : here; }
    // The bounded steps go on from where they handed over.
    void Resume();

private:
    std::vector<double> m_best;  // the bounded steps' point of the smallest largest residual
    double m_bestNorm = 0.0;
    bool m_may = true, m_handedOver = false;
    int m_count = 0;
};

// The hand-overs a run made, kept across its tries, each with what decides
// its steps and what it came to (hand_overs.cpp): a hand-over that would take
// steps one made before takes its outcome as it was, or, where its patience
// is the greater, goes on from where the other's patience ended it.
class HandOversMade {
public:
    HandOversMade();
    ~HandOversMade();
    HandOversMade(const HandOversMade&) = delete;
    HandOversMade& operator=(const HandOversMade&) = delete;

    struct Made;
    std::vector<std::unique_ptr<Made>> made;
};

// Newton from the system's values and, where its steps stall held at a
// bound, on from there without the bounds; converged when solved, else the
// failure with what stands in the way named (NameWhatStandsInTheWay).
RunOutcome ConvergeWithHandOvers(const driver::DriveReport& report, NewtonSystem& system,
                                  const SolveOptions& options, SolveResult& result, Steps steps);

// The reports (NewtonSystem::FindReports) evaluated where the solve ended,
// each within its bounds as the solve takes its own unknowns: held at a
// bound where its row is met there to the tolerance, or where the answer
// lies beyond it by more than the bound tolerance, and named ("K2(C50) is
// held at its upper bound 1e+30, where its equation 'E' gives 1.3e+49");
// else taken beyond it, as the solve without the bounds takes an unknown
// ("X(C5) = 1.00000025, above its upper bound 1.0 by 2.5e-07, within the
// bound tolerance"; with `lifted`, the answer's own unknowns so taken,
// within the bound tolerance at any residual). False with `error` where
// the routines cannot be evaluated. `held`, where given, gains each report
// held at its bound.
bool SettleReports(NewtonSystem& system, double tolerance, bool lifted, std::vector<std::string>& warnings,
                   std::string& error, std::vector<HeldReport>* held = nullptr);

}  // namespace solver::newton
