// Element lookups that found nothing while an equation walk runs. The walk
// names them when it leaves an instance out under the missing-element rule,
// or when a sum drops an operand for them; outside a walk nothing is kept.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "host/ruvuvu/object.h"

namespace types {

// What the walk running now has met since its last instance.
struct MissLog {
    std::vector<std::string> misses;                // lookups that found nothing, in order
    std::vector<std::vector<std::string>> dropped;  // per sum operand dropped: what it missed
};

// The log of the walk running now, or null.
MissLog*& ActiveMissLog();

inline void NoteMiss(std::string text) {
    if (MissLog* log = ActiveMissLog()) log->misses.push_back(std::move(text));
}

inline std::string IndexText(const char* index) { return index ? index : ""; }
inline std::string IndexText(int index) { return std::to_string(index); }

// Notes "ARRAY(i,j)" when a walk is running.
template <class... Index>
void NoteMissedLookup(const KZ_Containable& array, Index... index) {
    if (!ActiveMissLog()) return;
    std::string text = array.FullName() + "(";
    const char* separator = "";
    ((text += separator + IndexText(index), separator = ","), ...);
    NoteMiss(text + ")");
}

// Notes "LINK (unresolved link)": a link that found no member of its name
// in a containing model (a model driven on its own).
inline void NoteUnresolvedLink(const KZ_Containable& link) {
    if (ActiveMissLog()) NoteMiss(link.FullName() + " (unresolved link)");
}

// Makes `log` the active log for its lifetime (the walk's scope).
class MissLogScope {
public:
    explicit MissLogScope(MissLog& log) : m_previous(ActiveMissLog()) { ActiveMissLog() = &log; }
    ~MissLogScope() { ActiveMissLog() = m_previous; }
    MissLogScope(const MissLogScope&) = delete;
    MissLogScope& operator=(const MissLogScope&) = delete;

private:
    MissLog* m_previous;
};

}  // namespace types
