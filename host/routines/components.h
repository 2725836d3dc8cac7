// What a routine library knows of the simulation: the components the
// current call's component arrays run over, as the host last announced them
// (TW55CTL_UseComponents, control.h), and their data (closed_forms.h).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/routines/closed_forms.h"

namespace routines {

struct ComponentList {
    long long id = 0;                     // the host's number for these names; 0 before any
    long long number = 0;                 // the library's own number for these names, for its life
    std::vector<std::string> folded;      // the names, upper case
    std::vector<closed::Component> data;  // their data, in list order
};

const ComponentList& CurrentComponents();
// Adopts the names under id (nothing to do when id is the current one).
void UseComponents(long long id, const char* const* names, long long count);
// True when the current list holds the component name (letter case ignored).
bool ListHolds(std::string_view name);

}  // namespace routines
