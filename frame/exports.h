// The four exports of a model type: its factory, its property-info cell, its
// compatibility word and its Jacobian-data block. The main type uses an empty
// prefix ("Factory"); the others their type name ("PROPS_VAPORFactory").
#pragma once
#include <cstdint>

#include "host/ruvuvu/model.h"

#if defined(_WIN32)
#define KZ_EXPORT
#else
#define KZ_EXPORT __attribute__((visibility("default")))
#endif

namespace frame {

// Builds one object with the construct flag set and no container and takes
// the caller's reference. Without memory: null, no constructor, no reference.
template <class T>
KZ_ModelType* Factory() {
    T* object = new T(true, nullptr);
    if (!object) return nullptr;
    object->AddRef();
    return object;
}

// The opaque per-type block the host reads; the library never does.
struct JacData {
    unsigned char bytes[220];
};

}  // namespace frame

#define KZ_MODEL_EXPORTS(PREFIX, CLASS)                                                          \
    namespace {                                                                                  \
    void* PREFIX##_propertyInfoCell = nullptr;                                                   \
    }                                                                                            \
    extern "C" KZ_EXPORT KZ_ModelType* PREFIX##Factory() { return frame::Factory<CLASS>(); }     \
    extern "C" KZ_EXPORT void** PREFIX##PropertyInfo() { return &PREFIX##_propertyInfoCell; }    \
    extern "C" KZ_EXPORT const std::int32_t _Compatibility##PREFIX = 6;                          \
    extern "C" KZ_EXPORT const frame::JacData _JacData##PREFIX = {{0}}
