// Arrays over index sets, links to variables of a containing model, and
// flowsheet-wide global parameters.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "host/ruvuvu/varparam.h"

// An array of elements over one to three index sets. Elements are created
// through the library's NewElement when sizing finds a missing index tuple,
// and deleted when sizing drops one. Find answers null for a missing tuple.
// Keys compare ignoring letter case; elements are indexed by their folded
// key beside their order, so sizing and lookup cost a constant per element.
class KZ_Matrix : public KZ_Type {
public:
    struct Element {
        std::vector<std::string> key;
        KZ_Type* object;
    };

    ~KZ_Matrix() override;
    virtual KZ_Type* NewElement() = 0;

    const std::vector<Element>& Elements() const { return m_elements; }
    std::size_t Size() const { return m_elements.size(); }
    KZ_Type* FindKey(const std::vector<std::string>& key) const;
    const char* KindName() const override { return "array"; }
    static const char* KZ_ContainerId() { return "MATRIX"; }
    // Changes to any array's size anywhere in the flowsheet; the host's
    // driving rounds stop when it no longer moves.
    static unsigned long StructureVersion();
    // The index sets of the latest sizing, one per key position: where the
    // elements come from. Empty before the array is first sized.
    const std::vector<const KZ_Set*>& SizedBy() const { return m_sizedBy; }

protected:
    void SizeOver(const std::vector<const KZ_Set*>& sets);

private:
    KZ_Type* AddElement(const std::vector<std::string>& key);
    std::vector<Element> m_elements;
    std::vector<const KZ_Set*> m_sizedBy;
    std::unordered_map<std::string, std::size_t> m_index;  // folded key -> place in m_elements
};

class KZ_BASE_I : public KZ_Matrix {
public:
    void SetDim(KZ_Set& s) { SizeOver({&s}); }
    KZ_Type* Find(int i) const;
};

class KZ_BASE_S : public KZ_Matrix {
public:
    void SetDim(KZ_Set& s) { SizeOver({&s}); }
    KZ_Type* Find(const char* s) const;
};

// A link to a member of the same name in the nearest containing model.
class KZ_ExternalBase : public KZ_Containable {
public:
    explicit KZ_ExternalBase(KZ_Containable* target = nullptr) : m_target(target) {}
    KZ_Type* AddProperty(KZ_Container* owner, const char* name, const char* description, int direction, bool flag);
    // The linked object, resolved on first use; null while there is none.
    KZ_Containable* ExternalLink();
    void LinkTo(KZ_Containable* target) { m_target = target; }
    virtual const char* LinkedContainerId() const { return nullptr; }
    const char* KindName() const override { return "external"; }

private:
    KZ_Container* m_owner = nullptr;
    KZ_Containable* m_target;
};

// A link to the flowsheet's one global parameter of its name, created
// through NewGlobal by the first declaration of that name.
class KZ_GlobalBase : public KZ_Containable {
public:
    explicit KZ_GlobalBase(KZ_Containable* target = nullptr) : m_target(target) {}
    KZ_Type* AddProperty(KZ_Container* owner, const char* name, const char* description, int direction, bool flag);
    KZ_Containable* GlobalLink() const { return m_target; }
    virtual KZ_Type* NewGlobal() = 0;
    const char* KindName() const override { return "global"; }

private:
    KZ_Containable* m_target;
};

namespace host {
// The flowsheet's global parameters in order of creation.
std::vector<std::pair<std::string, KZ_Type*>> globals();
KZ_Type* findGlobal(const char* name);
// Deletes every global parameter; done before a model library is unloaded.
void resetGlobals();
}  // namespace host
