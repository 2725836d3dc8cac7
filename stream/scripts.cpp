/*
 * Holds the stream's scripts as one flat array of text lines and serves them through host script
 * objects. Nulls divide the array into entries, each a name line followed by its body lines.
 * BuildObjects scans it once into objects that refer back to the array by slot, and
 * BuildScriptTable hands those to the host's lookup.
 */
#include "stream/scripts.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace stream {
namespace {

// Every body line keeps its leading blanks and its line feed.
constexpr const char* kTable[] = {
    "Reconcile",
    "RECONCILE\n",
    "\n",
    "Function RECONCILE\n",
    " SET RTCOMPS = ComponentList.components\n",
    "  FOR each comp in rtcomps\n",
    "   IF (CompBasis.value = \"Mole-Frac\") THEN\n",
    "    ZR(comp).value = Zn(comp).value\n",
    "   ELSEIF (CompBasis.value = \"Mass-Frac\") THEN\n",
    "    ZmR(comp).value = Zmn(comp).value\n",
    "   ELSEIF (CompBasis.value = \"StdVol-Frac\") THEN\n",
    "    ZvlstdR(comp).value = Zvlstdn(comp).value\n",
    "   ELSEIF (CompBasis.value = \"Mole-Flow\") THEN\n",
    "    FcR(comp).value = Fcn(comp).value\n",
    "   ELSEIF (CompBasis.value = \"Mass-Flow\") THEN\n",
    "    FmcR(comp).value = Fmcn(comp).value\n",
    "   ELSEIF (CompBasis.value = \"StdVol-Flow\") THEN\n",
    "    FvlstdcR(comp).value = Fvlstdcn(comp).value\n",
    "   END IF\n",
    "  Next\n",
    "End Function \n",
    nullptr,
    "Basekit.vrnl",
    nullptr,
#define SCRIPT_TYPE(NAME_LINE, ...) NAME_LINE, __VA_ARGS__, nullptr,
#include "stream/script_types.inc"
#undef SCRIPT_TYPE
    nullptr,
    nullptr,
};

// The entries in table order: each begins after the null that ends the one
// before; an entry without a body (a name line alone) has the length -1.
std::vector<KZ_Script> BuildObjects() {
    std::vector<KZ_Script> objects;
    std::size_t slot = 0;
    // A null where a name should stand ends the scan, which is why the table closes with extra
    // nulls.
    while (slot < std::size(kTable) && kTable[slot]) {
        const std::size_t first = slot;
        long length = 0;
        // Only body lines count towards the length. "Reconcile" has its name at slot 0, its body
        // in slots 1 to 20 and its null at 21, so the next entry begins at 22.
        for (++slot; kTable[slot]; ++slot) length += static_cast<long>(std::strlen(kTable[slot]));
        objects.emplace_back(kTable, static_cast<int>(first), slot == first + 1 ? -1 : static_cast<int>(length));
        ++slot;
    }
    // The array is handed out as a bare pointer without a count, so this last object marks its
    // end.
    objects.emplace_back(kTable, -1, 0);
    return objects;
}

}  // namespace

const char* const* ScriptTable() { return kTable; }
std::size_t ScriptTableSlots() { return std::size(kTable); }

const KZ_Script* ScriptObjects() {
    // The vector is never changed after its initialisation, so the returned pointer stays valid
    // for later calls.
    static const std::vector<KZ_Script> objects = BuildObjects();
    return objects.data();
}

const unsigned short* BuildScriptTable(const unsigned short* name, int index) {
    return KZ_Script::Script(ScriptObjects(), name, index);
}

}  // namespace stream
