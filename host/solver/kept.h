// Entries kept by a key of what they were made from, the least recently
// used dropped first beyond a budget: the solver's kept passes
// (system_passes.cpp) and kept factorisations (klu_lu.cpp).
//
// The budget is a number of entries and a number of bytes, whichever is
// met first: a number of entries of the system's own size, so a small
// system keeps the many it reuses and a large one no more than its bytes
// allow, and neither grows with the iterations run. Reuse is mostly of
// recent entries (a step, its merit and its checks; the runs that take the
// same steps again): least recently used first, an entry a run reuses is
// kept for the next, and the entries no later run reaches are the ones
// dropped.
#pragma once
#include <cstddef>
#include <iterator>
#include <functional>
#include <list>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace solver {

// The key of a point by the bits of its values: a point given again is the
// same point to the last bit (a routine may tell -0 from 0).
inline std::size_t KeyOfBits(const std::vector<double>& x) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(x.data()), x.size() * sizeof(double)));
}

struct KeptBudget {
    std::size_t entries, bytes;
};

template <class Entry>
class KeptByKey {
public:
    explicit KeptByKey(KeptBudget budget) : m_budget(budget) {}

    // The entry under `key` that `same` accepts, now the most recently
    // used; null where none is.
    template <class Same>
    const Entry* Find(std::size_t key, Same same) {
        const auto [first, last] = m_byKey.equal_range(key);
        for (auto k = first; k != last; ++k)
            if (same(k->second->entry)) {
                m_kept.splice(m_kept.begin(), m_kept, k->second);
                return &k->second->entry;
            }
        return nullptr;
    }

    // Keeps `entry` of `bytes` under `key`, the least recently used dropped
    // beyond the budget. The newest stays whatever its bytes, where the
    // budget allows an entry at all: what is asked for again most often is
    // what was just made (a step's point evaluated again, a Jacobian
    // factorised again after a failed step), and a factorisation beyond the
    // bytes, of a large system, is held by its LU anyway.
    void Keep(std::size_t key, Entry entry, std::size_t bytes) {
        m_kept.push_front(Kept{std::move(entry), key, bytes});
        m_byKey.emplace(key, m_kept.begin());
        m_bytes += bytes;
        while (m_kept.size() > m_budget.entries || (m_kept.size() > 1 && m_bytes > m_budget.bytes)) DropOldest();
    }

    std::size_t Size() const { return m_kept.size(); }
    std::size_t Bytes() const { return m_bytes; }

private:
    struct Kept {
        Entry entry;
        std::size_t key, bytes;
    };
    using List = std::list<Kept>;

    void DropOldest() {
        const auto oldest = std::prev(m_kept.end());
        const auto [first, last] = m_byKey.equal_range(oldest->key);
        for (auto k = first; k != last; ++k)
            if (k->second == oldest) {
                m_byKey.erase(k);
                break;
            }
        m_bytes -= oldest->bytes;
        m_kept.erase(oldest);
    }

    KeptBudget m_budget;
    List m_kept;  // the most recently used first
    std::unordered_multimap<std::size_t, typename List::iterator> m_byKey;
    std::size_t m_bytes = 0;
};

}  // namespace solver
