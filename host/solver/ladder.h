// The ladder of runs a solve climbs from one start: Newton run after run,
// each taking its steps another way, each tried only after the runs above
// it failed as its rung says; within each run, tries of growing patience;
// within each try, the hand-overs to the steps without bounds (bounds.h).
// The two starts (the flash sub-models' split, then the model's defaults)
// are the rungs above it (Solve).
#pragma once
#include <vector>

#include "host/drive/drive.h"
#include "host/solver/solve.h"
#include "host/solver/system.h"

namespace solver::newton {

// How much of the ladder a solve climbs: all of it, its first run in all
// its tries (Newton as it is, to its failure as the tries of the whole
// ladder end it), or its first rung alone, the first run in its first try
// (giving up soon where its steps make no progress).
enum class Reach { Whole, FirstRun, FirstRung };

// Climbs the ladder from the system's values, as far as `reach`: `result`
// holds the answer of the first run that converges, with the run and try
// that gave it, else the first run's failure (its `outcome`, and its
// message composed from it), the model left where that run ended, with the
// last run and try that stopped; `result.steps` gains the steps of every run.
void ClimbRuns(const driver::DriveReport& report, NewtonSystem& system, const SolveOptions& options,
               SolveResult& result, Reach reach = Reach::Whole);

// The names of the ladder's runs and of a run's tries, top to bottom, as
// SolveResult::run and SolveResult::attempt give them.
std::vector<const char*> RunNames();
std::vector<const char*> TryNames();

}  // namespace solver::newton
