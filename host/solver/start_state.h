// The start's state: which unknowns it may write and which the fixed values
// and the settled rows determine, the settling of the rows that hold one
// undetermined unknown, and a sub-model's members by name (start.h).
#pragma once
#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/ruvuvu/containers.h"
#include "host/solver/system.h"

namespace solver::start {

// Per unknown: whether its value is determined (by the fixed values along
// the rows settled so far, or by a flash's split), and whether the user gave
// it or the start leaves it alone (never written).
struct StartState {
    NewtonSystem& system;
    double tolerance;
    std::unordered_map<const KZ_VarParam*, std::size_t> column;
    std::vector<bool> known, held;
    // Whether a flash's split is written: from then on a row also settles
    // an unknown beside others it does not use (SettlingRows).
    bool split = false;

    // How a free variable in no equation is read, and whether one was.
    Unequated unequated = Unequated::Open;
    mutable bool readUnequated = false;
    // Whether a liquid with free water was started from its split at its
    // state (StartFreeWaterAtItsState).
    bool freeWaterAtState = false;

    StartState(NewtonSystem& s, double tol, Unequated u = Unequated::Open) : system(s), tolerance(tol), unequated(u) {
        for (std::size_t i = 0; i < s.Unknowns(); ++i) {
            const KZ_VarParam* v = s.UnknownAt(i).var;
            column[v] = i;
            held.push_back(v->rank(KZ_Attr::VALUE) == kRankUser);
        }
        known.assign(s.Unknowns(), false);
    }
    // Writes an unknown the user did not give and counts it determined.
    void Write(KZ_VarParam* v, double value) {
        const auto it = v ? column.find(v) : column.end();
        if (it == column.end() || held[it->second] || !std::isfinite(value)) return;
        v->SetCurrentValue(value);
        known[it->second] = true;
    }
    // The same, left undetermined: a value the rows settle better.
    void Guess(KZ_VarParam* v, double value) {
        const auto it = v ? column.find(v) : column.end();
        if (it == column.end() || held[it->second] || !std::isfinite(value)) return;
        v->SetCurrentValue(value);
    }
    // Keeps an unknown out of the start, as a user's value is.
    void Hold(const KZ_VarParam* v) {
        const auto it = v ? column.find(v) : column.end();
        if (it != column.end()) held[it->second] = true;
    }
    // Lets the start write an unknown it held, but for the user's.
    void Release(const KZ_VarParam* v) {
        const auto it = v ? column.find(v) : column.end();
        if (it != column.end()) held[it->second] = v->rank(KZ_Attr::VALUE) == kRankUser;
    }
    bool Known(const KZ_VarParam* v) const {
        const auto it = v ? column.find(v) : column.end();
        return it != column.end() && known[it->second];
    }
    // Fixed, or known: the value the solution has. A free variable in no
    // equation holds its default, which no row or user gave: an assay's feed
    // by mass flows leaves the mole flows `FC` so, and the start wrote the
    // feed from their defaults (every component alike) over the one given.
    bool Determined(const KZ_VarParam* v) const {
        if (!v) return false;
        if (column.count(v)) return Known(v);
        if (!IsFree(*v)) return true;
        readUnequated = true;
        return unequated == Unequated::AsGiven;
    }
};

// Settles the rows that hold one undetermined unknown, again while rows
// settle (start_state.cpp).
void Settle(StartState& s);

// A member by name, through a link or a global to what it names; null where
// it is not a real variable (Scalar), an array's element of a component, or
// every element of an array, in order.
KZ_VarParam* Scalar(const KZ_ModelType& model, const char* name);
KZ_VarParam* Element(const KZ_ModelType& model, const char* array, const std::string& component);
std::vector<KZ_VarParam*> Elements(const KZ_ModelType& model, const char* array);
// Whether a text member reads `text`, in any letter case.
bool Is(const KZ_VarParam* v, const char* text);

}  // namespace solver::start
