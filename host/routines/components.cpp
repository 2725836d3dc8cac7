#include "host/routines/components.h"

#include <algorithm>

#include "host/routines/control.h"
#include "host/routines/routine_abi.h"

namespace routines {

namespace {
ComponentList g_list;
// Every list of names adopted so far: a list's number is its place here, so
// that a list keeps its number whatever ids the host gives and however
// often it switches lists.
std::vector<std::vector<std::string>> g_adopted;

long long NumberOf(const std::vector<std::string>& folded) {
    const auto found = std::find(g_adopted.begin(), g_adopted.end(), folded);
    if (found != g_adopted.end()) return found - g_adopted.begin() + 1;
    g_adopted.push_back(folded);
    return static_cast<long long>(g_adopted.size());
}
}  // namespace

const ComponentList& CurrentComponents() { return g_list; }

void UseComponents(long long id, const char* const* names, long long count) {
    if (id == g_list.id && id != 0) return;
    std::vector<std::string> given;
    given.reserve(std::size_t(count));
    for (long long k = 0; k < count; ++k) given.emplace_back(names[k] ? names[k] : "");
    g_list.id = id;
    g_list.data = closed::ComponentsNamed(given);
    g_list.folded.clear();
    for (const std::string& name : given) g_list.folded.push_back(closed::FoldName(name));
    g_list.number = NumberOf(g_list.folded);
}

bool ListHolds(std::string_view name) {
    const std::string folded = closed::FoldName(name);
    for (const std::string& held : g_list.folded)
        if (held == folded) return true;
    return false;
}

}  // namespace routines

ROUTINE_EXPORT int TW55CTL_UseComponents(long long id, const char* const* names, long long count) {
    if (count < 0 || (count > 0 && !names)) return -2;
    routines::UseComponents(id, names, count);
    return 0;
}
