// Where Newton starts: every flash sub-model of the run (the stream's, the
// sensor's) from the phase split its routines give at the start values, as
// a process simulator initialises an equation-oriented flowsheet from a
// flash of each stream.
//
// First the values the fixed ones determine are carried along the rows that
// hold one unknown not yet determined (a sub-model's T linked to the
// stream's fixed T, its Z to the stream's Z, which the fixed flows give).
// A feed given by mass, standard volume or concentration leaves the
// stream's mole fractions open there (each row to them holds the mixture's
// molar weight or standard volume too): they are written from the basis's
// values and each component's molar weight or standard volume, and the
// rows settled again; a road with no flash keeps that settled feed.
// Then each flash sub-model whose split is not yet known calls its flash
// routine at its T, P and Z as they then stand (the vapour-liquid flash, the
// decanting free-water flash, the three-phase flash), and takes the phase
// fractions, compositions and enthalpies it answers; each phase factor takes the
// difference of the phases' composition sums that the sum conditions give.
// After each flash the rows that hold one undetermined unknown are settled
// again: the phase factors by their existence rows, the properties by their
// routines, the stream's phase values by its links to the flash. Where a
// procedure basis's own flash call already gave every split, no routine
// is started and the settled rows are the start; where no flash's split
// is known, nothing moves.
//
// A flash model solved alone starts so too, at the T, P and Z the user
// fixes. Only unknowns are written, and never one the user gave a value
// (its value has the user's rank): the user's fixed values and start
// values stand. The liquid with free water (PROPS_LWE) has no flash routine
// of its own: where its H is fixed and its T free (ProcedurePH), or its H
// the stream's split gives and its T free (the sensor's copy), its T is
// found first, the temperature within T's bounds whose split (the routines'
// KLW and liquid enthalpies) has that H, and it starts from that split;
// where its T, P and Z are settled, from its split there; elsewhere it
// keeps its start as it was. A flash whose T or P the fixed
// values leave open while they give its vapour fraction (the stream's
// FEEDSPEC=PV or TV) starts at the T or P where its routine's split has
// that fraction.
//
// Where Newton fails from this start, the solve runs again from the
// defaults (solve.h).
//
// Its parts: the start's state and the rows it settles (start_state.h), the
// flash routines and their splits (start_flash.h), the temperature a fixed
// H gives and the liquid with free water (start_enthalpy.h), and the feed
// on every basis and a flash's state open beside a fixed vapour fraction
// (start_feed.h).
#pragma once
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/solver/system.h"

namespace solver {

// Starts the unknowns of `system` as above; answers the paths of the flash
// models started from their routine's split ("PFLASH3(1)", "SSENSOR(1).PFLASH3(1)",
// "<top>" for a flash model solved alone). `readUnequated`, where given,
// tells whether the start read a free variable in no equation;
// `freeWaterAtState`, whether it started a liquid with free water from its
// split at the T, P and Z its links or fixed values give.
std::vector<std::string> StartFromSplits(const driver::DriveReport& report, NewtonSystem& system,
                                         double tolerance, Unequated unequated = Unequated::Open,
                                         bool* readUnequated = nullptr, bool* freeWaterAtState = nullptr);

// "; no temperature within the bounds [lo, hi] C of T gives H = h: over them
// it ranges from ... to ..., d below that range" for the first sub-model
// whose fixed H (its own or along a link) is to give its free T, where its
// rigorous routines give no such temperature within T's bounds; empty
// otherwise. The unknowns are left as they stand.
std::string EnthalpyOutOfReach(const driver::DriveReport& report, NewtonSystem& system, double tolerance);

}  // namespace solver
