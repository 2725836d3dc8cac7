// What one procedure class is made of: its catalogue entry (entry point,
// library, argument tables, component list, hooks, mode and call flag) and
// the class layer that answers the accessors and hooks from that entry.
// procedures.h generates the 87 classes from catalogue.inc.
#pragma once
#include <array>
#include <cstdint>
#include <type_traits>

#include "procedures/template.h"

namespace procedures {

// The digits of a catalogue byte table, inputs and outputs split by "/", an
// empty part written "-": "4 4 5 / 4" or "- / 4". count answers how many
// digits stand before the slash (part 0) or after it (part 1).
consteval int CountDigits(const char* table, int part) {
    int seen = 0, current = 0;
    for (const char* c = table; *c; ++c) {
        if (*c == '/') current = 1;
        else if (*c >= '0' && *c <= '9' && current == part) ++seen;
    }
    return seen;
}

template <std::size_t N>
consteval std::array<std::uint8_t, N> ParseBytes(const char* table) {
    std::array<std::uint8_t, N> bytes{};
    std::size_t i = 0;
    for (const char* c = table; *c; ++c)
        if (*c >= '0' && *c <= '9' && i < N) bytes[i++] = static_cast<std::uint8_t>(*c - '0');
    return bytes;
}

consteval bool HasHook(const char* hooks, char mark) {
    for (const char* c = hooks; *c; ++c)
        if (*c == mark) return true;
    return false;
}

}  // namespace procedures

// The catalogue entry of a procedure class; specialised for each of them.
template <class Proc>
struct KZ_ProcCatalogue;

// A class that keeps no component list has no member for it.
struct KZ_NoComponentList {};

template <class Proc, class Tmpl>
class KZ_ProcedureClass
    : public KZ_PrePostCalls<Tmpl, procedures::HasHook(KZ_ProcCatalogue<Proc>::kHooks, 'C')> {
    using Entry = KZ_ProcCatalogue<Proc>;
    static constexpr int kIn = Entry::kInputs;
    static constexpr int kAll = Entry::kInputs + Entry::kOutputs;
    static constexpr auto kTypes = procedures::ParseBytes<kAll>(Entry::kTypeTable);
    static constexpr auto kDims = procedures::ParseBytes<kAll>(Entry::kDimsTable);
    static constexpr auto kPostset = procedures::ParseBytes<kIn + 1>(Entry::kPostsetTable);

    static consteval bool TablesFit() {
        using procedures::CountDigits;
        if (CountDigits(Entry::kTypeTable, 0) != kIn || CountDigits(Entry::kTypeTable, 1) != Entry::kOutputs)
            return false;
        if (CountDigits(Entry::kDimsTable, 0) != kIn || CountDigits(Entry::kDimsTable, 1) != Entry::kOutputs)
            return false;
        if (CountDigits(Entry::kPostsetTable, 0) != kIn || CountDigits(Entry::kPostsetTable, 1) != 0) return false;
        int dims = 0;
        for (int i = 0; i < kAll; ++i) {
            if (kDims[i] > 1) return false;
            dims += kDims[i];
        }
        for (int i = 0; i < kIn; ++i)
            if (kPostset[i] > 1) return false;
        return dims == Entry::kDimensions;
    }
    static_assert(TablesFit(), "catalogue tables must match the class's numbers");

public:
    static constexpr bool kTakesComponentList = Entry::kComponentList;
    static constexpr bool kDerivatives = procedures::HasHook(Entry::kHooks, 'D');
    static constexpr bool kPresetsOutputs = procedures::HasHook(Entry::kHooks, 'O');
    static constexpr bool kPostsetsInputs = procedures::HasHook(Entry::kHooks, 'I');
    // The classes marked C run their routine on the host's pre-call and
    // post-call requests (KZ_PrePostCalls).
    static constexpr bool kPrePostCalls = procedures::HasHook(Entry::kHooks, 'C');
    static constexpr int kMode = Entry::kMode;
    static constexpr int kCallFlag = Entry::kCallFlag;

    KZ_ProcedureClass(bool countingOnly, int mode, KZ_COMPONENTLISTNAME* componentList)
        requires(kTakesComponentList)
        : m_componentList(componentList) {
        this->SetMode(countingOnly, mode);
    }
    KZ_ProcedureClass(bool countingOnly, int mode)
        requires(!kTakesComponentList)
    {
        this->SetMode(countingOnly, mode);
    }

    const char* EntryPointName() const override { return Entry::kEntryPoint; }
    const char* LibraryName() const override { return Entry::kLibrary; }
    KZ_COMPONENTLISTNAME* ComponentListName() const override {
        if constexpr (kTakesComponentList) return m_componentList;
        else return Tmpl::ComponentListName();
    }

    static constexpr const char* ClassName() { return Entry::kClassName; }
    static constexpr int NumInputs() { return kIn; }
    static constexpr int NumArgs() { return kAll; }
    // Indices outside the tables answer 0 (false).
    static constexpr int ArgType(int i) { return i >= 0 && i < kAll ? kTypes[i] : 0; }
    static constexpr int ArgDims(int i) { return i >= 0 && i < kAll ? kDims[i] : 0; }
    static constexpr bool InputPostset(int i) { return i >= 0 && i < kIn && kPostset[i] != 0; }

    // Hooks: the class's own answer where the catalogue marks it, the host's otherwise.
    static bool ReturnsDerivatives() {
        if constexpr (kDerivatives) return true;
        else return Tmpl::ReturnsDerivatives();
    }
    void CreateDerivatives() {
        if constexpr (kDerivatives) this->HandleDerivatives(false);
        else Tmpl::CreateDerivatives();
    }
    void NegateDerivatives() {
        if constexpr (kDerivatives) this->HandleDerivatives(true);
        else Tmpl::NegateDerivatives();
    }
    bool PresetOutputs() const {
        if constexpr (kPresetsOutputs) return true;
        else return Tmpl::PresetOutputs();
    }
    static bool PostsetInputs() {
        if constexpr (kPostsetsInputs) return true;
        else return Tmpl::PostsetInputs();
    }

private:
    [[no_unique_address]] std::conditional_t<kTakesComponentList, KZ_COMPONENTLISTNAME*, KZ_NoComponentList>
        m_componentList{};
};

// One catalogue line: the class name without "KZProc_", entry point, library,
// NIN, NOUT, NDIMS, LEVEL, the ArgType, ArgDims and InputPostset tables,
// whether the class keeps the component list, its hooks (D, O, I, C), the
// mode it hands SetMode and the call flag of its registrations.
#define KZ_PROC(NAME, ENTRY, LIBRARY, NIN, NOUT, NDIMS, LEVEL, TYPES, DIMS, POSTSET, LIST, HOOKS, MODE, FLAG)       \
    class KZProc_##NAME;                                                                                           \
    template <>                                                                                                    \
    struct KZ_ProcCatalogue<KZProc_##NAME> {                                                                       \
        static constexpr const char* kClassName = "KZProc_" #NAME;                                                 \
        static constexpr const char* kEntryPoint = ENTRY;                                                          \
        static constexpr const char* kLibrary = LIBRARY;                                                           \
        static constexpr int kInputs = NIN, kOutputs = NOUT, kDimensions = NDIMS, kLevel = LEVEL;                 \
        static constexpr const char* kTypeTable = TYPES;                                                           \
        static constexpr const char* kDimsTable = DIMS;                                                            \
        static constexpr const char* kPostsetTable = POSTSET;                                                      \
        static constexpr bool kComponentList = LIST;                                                               \
        static constexpr const char* kHooks = HOOKS;                                                               \
        static constexpr int kMode = MODE, kCallFlag = FLAG;                                                       \
    };                                                                                                             \
    class KZProc_##NAME final                                                                                      \
        : public KZ_ProcedureClass<KZProc_##NAME,                                                                  \
                                   KZ_ProcedureTemplate<KZProc_##NAME, NIN, NOUT, NDIMS, KZ_ProcedureType_F, LEVEL>> { \
    public:                                                                                                        \
        using KZ_ProcedureClass::KZ_ProcedureClass;                                                                \
    };
