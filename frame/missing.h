// Element lookups that found nothing while an equation walk runs. The walk
// names them when it leaves an instance out under the missing-element rule;
// outside a walk nothing is kept.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "host/ruvuvu/object.h"

namespace frame {

// The log of the walk running now, or null.
std::vector<std::string>*& ActiveMissLog();

inline std::string IndexText(const char* index) { return index ? index : ""; }
inline std::string IndexText(int index) { return std::to_string(index); }

// Notes "ARRAY(i,j)" when a walk is running.
template <class... Index>
void NoteMissedLookup(const KZ_Containable& array, Index... index) {
    std::vector<std::string>* log = ActiveMissLog();
    if (!log) return;
    std::string text = array.FullName() + "(";
    const char* separator = "";
    ((text += separator + IndexText(index), separator = ","), ...);
    log->push_back(text + ")");
}

// Makes `log` the active log for its lifetime (the walk's scope).
class MissLogScope {
public:
    explicit MissLogScope(std::vector<std::string>& log) : m_previous(ActiveMissLog()) { ActiveMissLog() = &log; }
    ~MissLogScope() { ActiveMissLog() = m_previous; }
    MissLogScope(const MissLogScope&) = delete;
    MissLogScope& operator=(const MissLogScope&) = delete;

private:
    std::vector<std::string>* m_previous;
};

}  // namespace frame
