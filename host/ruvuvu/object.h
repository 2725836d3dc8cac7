// The host's object model: reference counting, containment and declaration.
#pragma once
#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/ruvuvu/alloc.h"
#include "host/ruvuvu/value.h"

class KZ_Container;
class KZ_Set;
class KZ_Value;

// Root of every host object. Objects live in host-allocator memory whichever
// library creates or deletes them; a failed allocation is a null result and
// no constructor runs.
class KZ_PtrVectorObject {
public:
    KZ_PtrVectorObject() = default;
    KZ_PtrVectorObject(const KZ_PtrVectorObject&) = delete;
    KZ_PtrVectorObject& operator=(const KZ_PtrVectorObject&) = delete;
    virtual ~KZ_PtrVectorObject() = default;

    static void* operator new(std::size_t bytes) noexcept { return MyAllocate(bytes); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* block) noexcept { MyFree(block); }
    static void operator delete(void*, void*) noexcept {}

    long AddRef() { return ++m_refs; }
    // Drops one reference; the object deletes itself at zero.
    long Release();
    long RefCount() const { return m_refs; }

    // Runs the destructor; returns the memory to the allocator when bit 0 of
    // flags is set. Returns the object's address either way.
    void* DeletingDestructor(unsigned flags);

private:
    long m_refs = 0;
};

class KZ_Update : public KZ_PtrVectorObject {};

// Anything that can be declared as a member of a container.
class KZ_Containable : public KZ_Update {
public:
    enum class Kind { Ordinary, Global, External };

    // Out of line, like SetName: the name and description are the host's
    // memory whichever library destroys the member.
    ~KZ_Containable() override;

    const std::string& Name() const { return m_name; }
    const char* Description() const { return m_description.empty() && !m_hasDescription ? nullptr : m_description.c_str(); }
    int Direction() const { return m_direction; }
    Kind DeclKind() const { return m_declKind; }
    KZ_Containable* Parent() const { return m_parent; }
    bool IsDeclared() const { return m_declared; }
    // The dotted path from the top object, e.g. "PFLASH2(1).T". Inline, so
    // the text is built and freed by the same library whichever one asks.
    std::string FullName() const {
        std::string path = m_name;
        for (const KZ_Containable* p = m_parent; p; p = p->m_parent) {
            if (p->m_name.empty()) continue;
            // An array element is named "ARRAY(key)" already, its time
            // derivative "$ARRAY(key)"; skip the array itself.
            if (path.rfind(p->m_name + "(", 0) == 0 || path.rfind("$" + p->m_name + "(", 0) == 0) continue;
            path = p->m_name + "." + path;
        }
        return path;
    }

    void SetName(const std::string& name);
    void SetParent(KZ_Containable* parent) { m_parent = parent; }
    int HostPortType(int kind) { m_portType = kind; return 0; }
    int PortTypeMark() const { return m_portType; }

    virtual const char* KZ_DefaultDESCRIPTION() const { return nullptr; }
    virtual const char* KindName() const { return "object"; }

    // Renames the links of the models this member holds (an array of
    // sub-models): NUL-terminated names in pairs, the contained model's link
    // first, the name in the holder second, ended by an empty name. A link
    // whose name has no pair keeps its own name. Answers the number of pairs.
    int ExternalsMap(const char* pairs);
    // The name a contained model's link `name` has in the holder.
    const char* MappedExternal(const char* name) const;

protected:
    // Records the declaration of this object as a member of owner.
    void Declare(KZ_Container* owner, const char* name, const char* description, int direction, Kind kind);

private:
    std::string m_name, m_description;
    bool m_hasDescription = false;
    int m_direction = 0, m_portType = 0;
    Kind m_declKind = Kind::Ordinary;
    bool m_declared = false;
    KZ_Containable* m_parent = nullptr;
    std::vector<std::pair<std::string, std::string>> m_externalsMap;
};

// Something a value can be assigned to: a member or one of its attributes.
class KZ_VarParamProp : public KZ_Containable {
public:
    // 0 when the value took effect, 1 when a value of higher rank stands.
    virtual int Assign(const KZ_Value* value);
};

class KZ_Type : public KZ_VarParamProp {
public:
    KZ_Type* AddProperty(KZ_Container* owner, const char* name, const char* description, int direction, bool flag);
    KZ_Type& operator*() { return *this; }
};

// An object with declared members (models, ports).
class KZ_Container : public KZ_Type {
public:
    const std::vector<KZ_Containable*>& Members() const { return m_members; }
    KZ_Containable* FindProperty(const char* name) const;
    void AddMember(KZ_Containable* member) { m_members.push_back(member); }
    // Fills an internal index set of this model, once per assignment sweep
    // (pass 0, then 1): each call's value stands over the one before, as the
    // set follows the options the sweep in between assigned.
    int InitialiseInternalIndexSet(KZ_Set& set, const KZ_Value& value, int pass);
    const char* KindName() const override { return "container"; }
    // Gives an internal index set (a set member the container sizes an array
    // over) its members. Every pass writes, pass 1 over pass 0, above any
    // other rank: no user or containing model sets an internal set. 0 when
    // the set took the value, 1 when set is no variable or parameter.
    int InitialiseInternalIndexSet(KZ_Type& set, const KZ_Value& value, int pass);

private:
    std::vector<KZ_Containable*> m_members;
};
