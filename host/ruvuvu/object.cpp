/*
 * Implements reference counting, member declaration and name lookup for host objects. Declaring a
 * member under an owner links the two in both directions and appends a record to the host's
 * declaration log. The containers here hold plain pointers, and lookups answer the first entry
 * that matches.
 */
#include "host/ruvuvu/object.h"

#include "host/ruvuvu/record.h"
#include "host/ruvuvu/value.h"

long KZ_PtrVectorObject::Release() {
    // The count is copied because m_refs is gone after the delete. Only a count that lands exactly
    // on zero deletes: an object still at 0 goes to -1 and stays alive.
    long left = --m_refs;
    if (left == 0) delete this;
    return left;
}

void* KZ_PtrVectorObject::DeletingDestructor(unsigned flags) {
    // The whole object's address: a class may put another base before this one.
    void* self = dynamic_cast<void*>(this);
    // self had to be found first, since dynamic_cast needs a live object.
    this->~KZ_PtrVectorObject();
    if (flags & 1u) operator delete(self);
    return self;
}

KZ_Containable::~KZ_Containable() = default;

void KZ_Containable::SetName(const std::string& name) { m_name = name; }

void KZ_Containable::Declare(KZ_Container* owner, const char* name, const char* description, int direction, Kind kind) {
    m_name = name ? name : "";
    m_hasDescription = description != nullptr;
    m_description = description ? description : "";
    m_direction = direction;
    m_declKind = kind;
    m_declared = true;
    // Without an owner the member keeps its old parent, yet it is still logged.
    if (owner) {
        m_parent = owner;
        owner->AddMember(this);
    }
    static const char* const kinds[] = {"ordinary", "global", "external"};
    host::declarationLog().push_back({owner, this, owner ? owner->Name() : std::string(), m_name,
                                      kinds[static_cast<int>(kind)], m_description, m_hasDescription, direction});
}

int KZ_VarParamProp::Assign(const KZ_Value*) { return 1; }

KZ_Type* KZ_Type::AddProperty(KZ_Container* owner, const char* name, const char* description, int direction, bool) {
    Declare(owner, name, description, direction, Kind::Ordinary);
    return this;
}

KZ_Containable* KZ_Container::FindProperty(const char* name) const {
    for (KZ_Containable* m : m_members)
        if (TWValue::CompareCI(m->Name().c_str(), name) == 0) return m;
    return nullptr;
}

int KZ_Containable::ExternalsMap(const char* pairs) {
    m_externalsMap.clear();
    if (!pairs) return 0;
    // Each step skips a name and its NUL: "a\0b\0\0" gives one pair, a to b, and then stops at the
    // empty name.
    for (const char* p = pairs; *p;) {
        std::string inner = p;
        p += inner.size() + 1;
        if (!*p) break;  // a name without its partner ends the map
        std::string outer = p;
        p += outer.size() + 1;
        m_externalsMap.emplace_back(std::move(inner), std::move(outer));
    }
    return static_cast<int>(m_externalsMap.size());
}

const char* KZ_Containable::MappedExternal(const char* name) const {
    for (const auto& [inner, outer] : m_externalsMap)
        if (TWValue::CompareCI(inner.c_str(), name) == 0) return outer.c_str();
    return name;
}
