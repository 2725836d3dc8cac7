// Small pieces both files of the stream's equation walk use.
#pragma once
#include "host/ruvuvu/varparam.h"

namespace stream {

// A copy of `a` intersected with `b`, in `a`'s order.
inline KZ_SetValue Intersection(const TWValue& a, const TWValue& b) {
    KZ_SetValue result(a);
    result *= b;
    return result;
}

// A specified total the user fixed, or one connected to another block:
// the flow it gives is scaled by the inlet's AV.
inline bool FixedOrConnected(const KZ_Variable& v) {
    return v.attr(KZ_Attr::SPEC).Spec() == KZ_SPEC_FIXED || v.ISCONNECTED().Logical();
}

// An option's text among the members of a string-set literal.
inline bool OneOf(const TWValue& option, const char* literal) {
    return SetContains(option.String(), KZ_StrSetValue(literal)) != 0;
}

}  // namespace stream
