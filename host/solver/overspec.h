// The words for a system that is not square: the counts, and what squares
// them.
//
// Fixed too many: which of the user's fixes to drop, found by the structure
// at any number of fixes (a fix squares the system where its variable, made
// an unknown, raises the structural rank: structure.h), and, where freeing
// one of the model's own fixes beside the user's squares it with every user
// fix kept, that as the other way out with the value the model fixes
// ("drop the fix of H, or free T (the model fixes it at 25.0 C): --set
// T.SPEC=FREE"). A small system (up to SolveOptions::trialSolvesUpTo
// equations: a flash sub-model solved alone) has each such way out tried,
// solved with that fix freed, and offers only those whose solve converges;
// the others are named as squaring the count only. A larger one is judged
// by its structure alone. Every name the user is to type is written out.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "host/solver/solve.h"
#include "host/solver/structure.h"
#include "host/solver/system.h"

namespace solver {

// Names listed in one message before the rest is counted, where the list
// is only read.
constexpr std::size_t kMostNames = 8;

// "A, B and 3 more": the first names of a list only read, the rest counted.
std::string Listed(const std::vector<std::string>& names);
// The same with the first `most` names.
std::string Listed(const std::vector<std::string>& names, std::size_t most);

// The same for items named by `name`.
template <class Name>
std::string Names(const std::vector<std::size_t>& items, Name name) {
    std::vector<std::string> names;
    for (std::size_t item : items) names.push_back(name(item));
    return Listed(names);
}

// The same for rows, an equation's instances named once with their number:
// "'KZ_Eqn120' (3 instances), 'KZ_Eqn121'".
std::string RowNames(const NewtonSystem& system, const std::vector<std::size_t>& rows);

// The over-determined part of `s` (Analyse of the system's pattern, or of
// its derivatives not 0 at a point) in words: "over-determined: equation(s)
// ... compete for the unknown(s) ... (N equation(s), M unknown(s))"; empty
// where it has none.
std::string OverDetermined(const NewtonSystem& system, const Structure& s);
// The same for its under-determined part.
std::string UnderDetermined(const NewtonSystem& system, const Structure& s);

// Why no choice of fixes squares `system`, where none does: the equations
// that hold fewer variables, fixed or free, than they are; empty where
// some choice does. Told first and alone, with no fix to try.
std::string NoSquareForm(const NewtonSystem& system);

// "the system is not square: N unknown(s), M equation(s)".
std::string NotSquareCounts(const NewtonSystem& system);

// Why `system` (as built from `report`) is not square, and what squares it.
// Trial solves leave every variable of the report's models as they found it.
std::string NotSquare(const NewtonSystem& system, const driver::DriveReport& report, const SolveOptions& options);

}  // namespace solver
