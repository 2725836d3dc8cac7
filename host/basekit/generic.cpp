/*
 * Supplies the do-nothing defaults and name checks of the generic bases, and the lookups of their
 * indexed arrays. Each Find writes its indices as text, in declaration order, and passes the list
 * to FindKey, so integer and string indices share one form of key.
 */
#include "host/basekit/generic.h"

#include <string>

KZ_GENERICMODEL::KZ_GENERICMODEL(bool, KZ_Container*) {}
KZ_GENERICMODEL::~KZ_GENERICMODEL() = default;

int KZ_GENERICMODEL::JacPattern(std::int64_t*&, std::int64_t*&, KZ_EquationType**) { return 0; }

// The host answers for its own base names only.
bool KZ_GENERICMODEL::ContainerDerivesFrom(const char* name) {
    // The comparison ignores letter case, but the tab is part of the name and must match.
    return TWValue::CompareCI(name, "Model GENERICMODEL\tV12") == 0;
}

bool KZ_GENERICSTREAM::ContainerDerivesFrom(const char* name) {
    // A stream also answers to the model's name; a plain model does not answer to the stream's.
    return TWValue::CompareCI(name, "Model GENERICSTREAM\tV12") == 0 || KZ_GENERICMODEL::ContainerDerivesFrom(name);
}

KZ_GENERICPORT::KZ_GENERICPORT(bool, KZ_Container*) {}
KZ_GENERICPORT::~KZ_GENERICPORT() = default;

int KZ_GENERICPORT::JacPattern(std::int64_t*&, std::int64_t*&, KZ_EquationType**) { return 0; }

bool KZ_GENERICPORT::ContainerDerivesFrom(const char* name) {
    return TWValue::CompareCI(name, "Port GENERICPORT\tV12") == 0;
}

namespace {
// Building a std::string from a null pointer is undefined, so a null index becomes the empty
// string.
std::string str(const char* s) { return s ? s : ""; }
}  // namespace

KZ_Type* KZ_BASE_SI::Find(const char* a, int b) const { return FindKey({str(a), std::to_string(b)}); }
KZ_Type* KZ_BASE_IS::Find(int a, const char* b) const { return FindKey({std::to_string(a), str(b)}); }
KZ_Type* KZ_BASE_SS::Find(const char* a, const char* b) const { return FindKey({str(a), str(b)}); }
KZ_Type* KZ_BASE_SIS::Find(const char* a, int b, const char* c) const {
    // Find("A", 2, "B") looks up the key {"A", "2", "B"}.
    return FindKey({str(a), std::to_string(b), str(c)});
}
