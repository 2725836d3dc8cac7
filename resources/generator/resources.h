// The four resources the library file carries for the host. Those that show
// the stream's members read them from `tables` and note in `problems` what
// they cannot find there.
#pragma once
#include <string>

#include "resources/generator/bytes.h"
#include "resources/generator/stream_members.h"

namespace resgen {

// The block definition compound document; empty if it cannot be built.
Bytes BlockDefinition(const ModelTables& tables, Problems& problems);
// Its streams, as the document holds them.
Bytes RootContents();
Bytes ModelRecord();
Bytes InputTemplate();
std::string PortDefinition(const ModelTables& tables, Problems& problems);

std::string Stylesheets(const ModelTables& tables, Problems& problems);
std::string ContentIndex();
Bytes VersionBlock();

// The resource script that embeds the files written to `dir`.
std::string ResourceScript(const std::string& dir);

}  // namespace resgen
