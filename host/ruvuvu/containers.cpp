#include "host/ruvuvu/containers.h"

#include <atomic>
#include <map>

namespace {
std::atomic<unsigned long> g_structureVersion{0};

std::string keyText(const std::vector<std::string>& key) {
    std::string s;
    for (std::size_t i = 0; i < key.size(); ++i) s += (i ? "," : "") + key[i];
    return s;
}

// One text per key that two keys share exactly when they are equal ignoring
// letter case; a key part holds no NUL, so NUL separates the parts.
std::string foldedKey(const std::vector<std::string>& key) {
    std::string s;
    for (const std::string& part : key) s += TWValue::FoldCase(part) + '\0';
    return s;
}

// Index tuples of the sets' cartesian product, the last set running fastest.
std::vector<std::vector<std::string>> product(const std::vector<const KZ_Set*>& sets) {
    std::vector<std::vector<std::string>> tuples{{}};
    for (const KZ_Set* set : sets) {
        std::vector<std::vector<std::string>> next;
        for (const auto& t : tuples)
            for (const auto& m : set->fv().Members()) {
                next.push_back(t);
                next.back().push_back(m);
            }
        tuples.swap(next);
    }
    return tuples;
}

struct GlobalEntry {
    std::string name;
    KZ_Type* object;
};
std::vector<GlobalEntry>& registry() {
    static std::vector<GlobalEntry> entries;
    return entries;
}
}  // namespace

KZ_Matrix::~KZ_Matrix() {
    for (auto& e : m_elements) e.object->DeletingDestructor(1);
}

unsigned long KZ_Matrix::StructureVersion() { return g_structureVersion.load(); }

KZ_Type* KZ_Matrix::FindKey(const std::vector<std::string>& key) const {
    const auto it = m_index.find(foldedKey(key));
    return it == m_index.end() ? nullptr : m_elements[it->second].object;
}

void KZ_Matrix::SizeOver(const std::vector<const KZ_Set*>& sets) {
    m_sizedBy = sets;
    const auto tuples = product(sets);
    std::unordered_map<std::string, std::size_t> wanted;  // folded key -> place among the tuples
    wanted.reserve(tuples.size());
    for (std::size_t i = 0; i < tuples.size(); ++i) wanted.emplace(foldedKey(tuples[i]), i);
    // Elements that stay, at their tuple's place; the others are deleted.
    std::vector<const Element*> kept(tuples.size(), nullptr);
    for (const Element& e : m_elements) {
        const auto it = wanted.find(foldedKey(e.key));
        if (it != wanted.end()) {
            kept[it->second] = &e;
        } else {
            e.object->DeletingDestructor(1);
            ++g_structureVersion;
        }
    }
    // In the order of the index sets, whatever order elements were made in.
    std::vector<Element> ordered;
    ordered.reserve(tuples.size());
    for (std::size_t i = 0; i < tuples.size(); ++i) {
        if (kept[i]) {
            ordered.push_back(*kept[i]);
        } else if (KZ_Type* element = AddElement(tuples[i])) {
            ordered.push_back({tuples[i], element});
        }
    }
    m_elements.swap(ordered);
    m_index.clear();
    m_index.reserve(m_elements.size());
    for (std::size_t i = 0; i < m_elements.size(); ++i) m_index.emplace(foldedKey(m_elements[i].key), i);
}

// A new element named after its key; null when there is no memory for it,
// and the element stays missing.
KZ_Type* KZ_Matrix::AddElement(const std::vector<std::string>& key) {
    KZ_Type* element = NewElement();
    if (!element) return nullptr;
    element->SetName(Name() + "(" + keyText(key) + ")");
    element->SetParent(this);
    ++g_structureVersion;
    return element;
}

KZ_Type* KZ_BASE_I::Find(int i) const { return FindKey({std::to_string(i)}); }
KZ_Type* KZ_BASE_S::Find(const char* s) const { return s ? FindKey({s}) : nullptr; }

KZ_Type* KZ_ExternalBase::AddProperty(KZ_Container* owner, const char* name, const char* description, int direction,
                                      bool) {
    m_owner = owner;
    Declare(owner, name, description, direction, Kind::External);
    return nullptr;
}

KZ_Containable* KZ_ExternalBase::ExternalLink() {
    if (m_target || !m_owner) return m_target;
    // The member of this name in the nearest model that contains the owner;
    // an array of sub-models on the way may rename it (ExternalsMap).
    std::string name = Name();
    for (KZ_Containable* p = m_owner->Parent(); p; p = p->Parent()) {
        if (dynamic_cast<KZ_Matrix*>(p)) {
            name = p->MappedExternal(name.c_str());
            continue;
        }
        if (auto* container = dynamic_cast<KZ_Container*>(p)) {
            m_target = container->FindProperty(name.c_str());
            if (auto* external = dynamic_cast<KZ_ExternalBase*>(m_target)) m_target = external->ExternalLink();
            break;
        }
    }
    return m_target;
}

KZ_Type* KZ_GlobalBase::AddProperty(KZ_Container* owner, const char* name, const char* description, int direction,
                                    bool) {
    Declare(owner, name, description, direction, Kind::Global);
    m_target = host::findGlobal(name);
    if (!m_target) {
        KZ_Type* created = NewGlobal();
        if (created) {
            created->SetName(name ? name : "");
            registry().push_back({created->Name(), created});
        }
        m_target = created;
    }
    return dynamic_cast<KZ_Type*>(m_target);
}

namespace host {
std::vector<std::pair<std::string, KZ_Type*>> globals() {
    std::vector<std::pair<std::string, KZ_Type*>> out;
    for (const auto& e : registry()) out.emplace_back(e.name, e.object);
    return out;
}

KZ_Type* findGlobal(const char* name) {
    for (const auto& e : registry())
        if (TWValue::CompareCI(e.name.c_str(), name) == 0) return e.object;
    return nullptr;
}

void resetGlobals() {
    for (auto& e : registry()) e.object->DeletingDestructor(1);
    registry().clear();
}
}  // namespace host
