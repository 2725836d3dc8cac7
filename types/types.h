// Every variable, parameter and option type of the library.
#pragma once
#include "types/parameter_types.h"
#include "types/variable_types.h"
