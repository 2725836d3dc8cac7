/*
 * Gives each binding fault a fixed English phrase; a wrapper keeps only its first fault, so the
 * phrase names the earliest refusal.
 */
#include "procedures/procedures.h"

const char* KZ_BindFaultText(KZ_BindFault fault) {
    switch (fault) {
    case KZ_BindFault::None: return "none";
    case KZ_BindFault::TooManyArguments: return "an argument past the last one";
    case KZ_BindFault::ArgumentIncomplete: return "the previous argument lacks sizes or elements";
    case KZ_BindFault::ScalarForArray: return "a scalar binding for an array argument";
    case KZ_BindFault::ConstantForOutput: return "a constant for an output argument";
    case KZ_BindFault::NoArgument: return "a size or element before any argument";
    case KZ_BindFault::ExtraDimension: return "more sizes than the argument declares";
    // The product of the sizes counts too: 50000 by 50000 is refused at the second size, since
    // 2500000000 exceeds INT32_MAX.
    case KZ_BindFault::BadSize: return "a negative or oversized array size";
    case KZ_BindFault::ElementBeforeSizes: return "an element before the array's last size";
    case KZ_BindFault::ExtraElement: return "more elements than the sizes announce";
    case KZ_BindFault::NotAtMember: return "a set iterator at no member";
    // Found by comparing counts, not variables; also given when m_boundVars has no room.
    case KZ_BindFault::PassMismatch: return "the pointer pass differs from the layout pass";
    case KZ_BindFault::BindingIncomplete: return "the binding is not complete";
    case KZ_BindFault::NotBound: return "registration before the pointer pass";
    case KZ_BindFault::NoModel: return "no model";
    }
    // Reached only by a value outside the enumerators, so the result is never null.
    return "unknown";
}
