// The stream's script table: the "Reconcile" script, the reference to the
// host's base type library, and one enciphered entry per type of the
// library. The stream answers every script request from it.
#pragma once
#include <cstddef>

#include "host/ruvuvu/model.h"

namespace stream {

// The text table: entries of NUL-ended strings, each ended by a null slot,
// two more null slots after the last.
const char* const* ScriptTable();
std::size_t ScriptTableSlots();

// One host script object per entry, in table order, then the terminator
// (first -1, length 0). Built on the first request, shared by every stream.
const KZ_Script* ScriptObjects();

// The host's script service over the table.
const unsigned short* BuildScriptTable(const unsigned short* name, int index);

}  // namespace stream
