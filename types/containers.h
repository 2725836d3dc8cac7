// Containers of variables, parameters and sub-models: arrays over one to
// three index sets, links to a member of the containing model, and links to
// a flowsheet-wide global parameter. The host bases do the work; these
// templates add what depends on the element type: building a new element,
// the linked class's container id, and typed access.
#pragma once
#include "host/basekit/generic.h"
#include "host/ruvuvu/containers.h"
#include "types/construct.h"
#include "types/missing.h"

namespace types {

// An array over the host base HostBase whose elements are Element objects,
// found by the index tuple Index... (null when the tuple has no element).
template <class Self, class HostBase, class Element, class Made, class... Index>
class Array : public HostBase {
    static_assert(std::is_base_of_v<Element, Made>);

public:
    // Called by the host base for each element it needs.
    KZ_Type* NewElement() override { return New<Made>(); }
    Element* operator()(Index... index) const {
        auto* found = static_cast<Element*>(this->Find(index...));
        if (!found) types::NoteMissedLookup(*this, index...);
        return found;
    }
    Self& operator*() { return static_cast<Self&>(*this); }
};

}  // namespace types

// Every array takes the element class twice (access and construction); the
// one-argument spelling KZ_ARRAY_S<KZ_MOLEFRACTION> means the same.
template <class E, class M = E>
class KZ_ARRAY_I : public types::Array<KZ_ARRAY_I<E, M>, KZ_BASE_I, E, M, int> {};
template <class E, class M = E>
class KZ_ARRAY_S : public types::Array<KZ_ARRAY_S<E, M>, KZ_BASE_S, E, M, const char*> {};
template <class E, class M = E>
class KZ_ARRAY_SI : public types::Array<KZ_ARRAY_SI<E, M>, KZ_BASE_SI, E, M, const char*, int> {};
template <class E, class M = E>
class KZ_ARRAY_IS : public types::Array<KZ_ARRAY_IS<E, M>, KZ_BASE_IS, E, M, int, const char*> {};
template <class E, class M = E>
class KZ_ARRAY_SS : public types::Array<KZ_ARRAY_SS<E, M>, KZ_BASE_SS, E, M, const char*, const char*> {};
template <class E, class M = E>
class KZ_ARRAY_SIS : public types::Array<KZ_ARRAY_SIS<E, M>, KZ_BASE_SIS, E, M, const char*, int, const char*> {};

// A link to the member of the same name of the nearest containing model.
template <class T>
class KZ_External : public KZ_ExternalBase {
public:
    KZ_External() : KZ_ExternalBase(nullptr) {}

    // Scalar variables answer KZ_REALVARIABLE's id, arrays KZ_Matrix's.
    const char* LinkedContainerId() const override {
        if constexpr (requires { T::KZ_ContainerId(); })
            return T::KZ_ContainerId();
        else
            return KZ_ExternalBase::LinkedContainerId();
    }

    // The linked object; null while unresolved (a model driven on its own).
    T* ptr() { return dynamic_cast<T*>(ExternalLink()); }
    // The same for an equation's operand: an unresolved link is noted for
    // the walk's record of what it left out.
    T* Linked() {
        T* target = ptr();
        if (!target) types::NoteUnresolvedLink(*this);
        return target;
    }
    // Only for code that has checked ptr().
    T& operator*() { return *ptr(); }
};

// A link to the flowsheet's one global parameter of its name, built through
// NewGlobal by the first declaration of that name.
template <class T>
class KZ_Global : public KZ_GlobalBase {
public:
    KZ_Global() : KZ_GlobalBase(nullptr) {}

    KZ_Type* NewGlobal() override { return types::New<T>(); }

    // Null only when the global could not be allocated, or when the name
    // was first declared with a class that is not a T.
    T* ptr() const { return dynamic_cast<T*>(GlobalLink()); }
    T& operator*() const { return *ptr(); }
};
