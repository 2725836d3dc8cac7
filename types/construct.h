// How the library builds every member, element and global object: models
// and ports with the construct flag set and no container; variables,
// parameters and string sets with the init flag set; integer sets, arrays
// and links without an argument.
#pragma once
#include <type_traits>

#include "host/ruvuvu/model.h"

namespace types {

// A member built in place: `KZ_FLOW_MOL F = types::Built<KZ_FLOW_MOL>();`
template <class T>
T Built() {
    if constexpr (std::is_base_of_v<KZ_ModelType, T>)
        return T(true, nullptr);
    else if constexpr (std::is_constructible_v<T, bool>)
        return T(true);
    else
        return T();
}

// A heap object from the host allocator. Every host object has a
// non-throwing class operator new, so when memory runs out the result is
// null and no constructor runs. No reference is taken.
template <class T>
T* New() {
    static_assert(std::is_base_of_v<KZ_PtrVectorObject, T>, "only host objects come from the host allocator");
    if constexpr (std::is_base_of_v<KZ_ModelType, T>)
        return new T(true, nullptr);
    else if constexpr (std::is_constructible_v<T, bool>)
        return new T(true);
    else
        return new T();
}

}  // namespace types
