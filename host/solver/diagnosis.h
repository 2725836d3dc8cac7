// What a failed solve names: the unknowns a bound holds off the values the
// data give them (the lead of the message), an equation whose own root lies
// beyond a bound, an enthalpy out of reach; and how numbers read in a
// message.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/solver/outcome.h"
#include "host/solver/system.h"

namespace solver::newton {

struct Point;
class Bounds;
class OwnScale;

// Three significant digits: how far, not where.
std::string Short(double v);
// A residual in a message: four significant digits say how large it is;
// the rest is noise to a reader.
std::string Residual(double v);

// An unknown a bound holds off the value the data give it: where the
// solve without the bounds puts it (`row` empty), or where the equation
// that defines it puts it at the stall (`row` its label).
struct HeldValue {
    std::size_t unknown;
    bool upper;
    double value;
    std::string row;
    std::size_t rowIndex = 0;
    // Whether `value` is the equation's own root in the unknown, the others
    // where they stand; else Newton's step without the bound gives it.
    bool rowRoot = false;

    bool operator==(const HeldValue&) const = default;
};

// "lower bound 1e-14" or "upper bound 1.0 kmol/kmol": the bound an unknown
// is held at, in its unit.
std::string BoundPhrase(const Unknown& u, bool upper);
// "K(C58) is held at its lower bound 1e-14, where its equation 'E' gives
// 2.9e-16": unknown `column` held at a bound, what its row `row` gives it.
std::string HeldByItsEquation(const NewtonSystem& system, std::size_t column, std::size_t row, bool upper,
                              double gives);

// What a routine's row `row` gives its output `c` where the model stands
// (NaN where it cannot be evaluated): the output less its residual, and,
// where that is below a millionth of the output, that again with the
// output set to it (where that is a number), so that a result of 6.5e-60 beside
// an output held at 1e-5 is not lost in their difference (the first
// difference rounds at the output's size, 0.0 there). The model is left
// where it stands.
double RoutineGives(NewtonSystem& system, std::size_t row, std::size_t c);

// The equation that defines unknown `c` (a routine's row with it as its
// output, else the one the structure matches it to) and what it gives `c`
// where the model stands: the routine's result (RoutineGives), else the
// equation's root in `c`, the others where they stand; nothing where the
// equation has none.
struct OwnEquation {
    std::size_t row;
    std::optional<double> gives;
};
std::optional<OwnEquation> OwnEquationOf(NewtonSystem& system, std::size_t c, double tolerance);

// "; bound in the way: equation E holds X alone and is solved at X = 20.0,
// above its upper bound 10.0 by 10" for each equation that holds one
// unknown and alone puts it beyond a bound; empty where none does. The
// current point is kept.
std::string BoundsInTheWay(NewtonSystem& system, double tolerance);
// Whether any equation does so (BoundsInTheWay not empty), asked without
// naming them: the first found ends the search.
bool AnyBoundInTheWay(NewtonSystem& system, double tolerance);

// "no answer lies within the bounds: equation E holds X alone and is
// solved at X = 20.0, above its upper bound 10.0 by 10" where an explicit
// equation affine in the one unknown it holds has its root so far beyond a
// bound that it is unmet there by more than the tolerance: the bounds
// leave the system no answer, whatever the start or the steps. Empty
// where none does. The current point is kept.
std::string NoAnswerWithinTheBounds(NewtonSystem& system, double tolerance);

// The unknowns held at a bound where the steps stand at `point`: each one
// that Newton's step from there (solved as the run solves it: at the
// unknowns' own scale with `ownScale`, the rounding rule applied with
// `clearRounding`) pushes out at its bound, with the value its own
// equation gives it. Empty where the Jacobian there has no pivot in every
// column.
std::vector<HeldValue> HeldHere(Point& point, const Bounds& bounds, OwnScale& scale, bool ownScale,
                                bool clearRounding);

// What a failure says of the unknowns beyond their bounds (`outside`,
// described) where the steps without the bounds solved the equations.
std::string SolvedWithoutTheBounds(const std::string& outside);

// Names in `failure` what stands in the way: the unknowns beyond their
// bounds where the solve without them ends (`outside`, unless empty), the
// held values whose bounds decide (`held`) leading, and an enthalpy out of
// reach of the fixed state (deferred: Defer).
// `diagnosis`'s words for `failure`, due where the model now stands, at
// the end of `cause` (`inCause`) or of `named`: composed where the solve
// ends (ComposeDiagnoses).
void Defer(RunOutcome& failure, NewtonSystem& system, RunOutcome::Diagnosis diagnosis, bool inCause);
// The deferred words of the failure the solve reports, each composed at the
// point its run stopped; the model is left where it stands.
void ComposeDiagnoses(const driver::DriveReport& report, NewtonSystem& system, double tolerance,
                      RunOutcome& failure);

void NameWhatStandsInTheWay(NewtonSystem& system, RunOutcome& failure, const std::string& outside,
                            std::vector<HeldValue> held);

}  // namespace solver::newton
