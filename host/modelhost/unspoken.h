// Values a run would otherwise use without a word: the defaults an option
// the user chose brings into the equations, and component data drawn from
// the names' letters. Each is told in one line, as a warning.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/modelhost/fix_advice.h"
#include "host/modelhost/probe.h"

namespace driver {

// For each option the user set (a value given to a member that is no real
// variable): the variables of the top model or its sensor that an equation
// of the user's road holds fixed, the road of the model's own option values
// does not fix, and the user gave no value, with the default each takes ("VFR = 1.0 (its
// default; FEEDSPEC=PV fixes it): --fix VFR=... to give it a value"). The
// other roads are driven over a few of the components (ComponentProbe), so
// the words cost little at any component count; where they cannot be driven
// nothing is said. A variable that no single option fixes is told under all of
// them. And, on any road, the elements of an array the user gave some of
// (flows for some components only) left at the defaults the model fixes
// them at, one line per array ("FCR(C) = 10.0 kmol/hr (its default; you
// gave FCR(A) and FCR(B) only, and the model fixes it)"). `top` and
// `report` as driven with `options`.
std::vector<std::string> DefaultsBroughtIn(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                                           const Redrive& redrive);

// Whether the road of the user's options fixes a variable by itself, the
// user's fixes and values left out: which of the user's fixes are on the
// road's own terms (FR on the default road) and which come on top (F). The
// options are driven over a few of the components, once, when first
// asked; a variable of a road that cannot be driven is fixed by none.
class RoadFixes {
public:
    RoadFixes(KZ_ModelType& top, const DriveOptions& options, Redrive redrive);
    bool operator()(const KZ_VarParam& variable);

private:
    KZ_ModelType& m_top;
    const DriveOptions& m_options;
    const ComponentProbe m_probe;
    Redrive m_redrive;
    std::optional<std::optional<Road>> m_road;
};

// The user's components with no set data of the stand-in routines, named
// in one line; none when every one has its own.
std::vector<std::string> ComponentsWithoutData(const DriveOptions& options);

}  // namespace driver
