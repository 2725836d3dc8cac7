// The four resources the library file carries for the host.
#pragma once
#include <string>

#include "resources/generator/bytes.h"

namespace resgen {

// The block definition compound document; empty if it cannot be built.
Bytes BlockDefinition();
// Its streams, as the document holds them.
Bytes RootContents();
Bytes ModelRecord();
Bytes InputTemplate();
std::string PortDefinition();

std::string Stylesheets();
std::string ContentIndex();
Bytes VersionBlock();

// The resource script that embeds the files written to `dir`.
std::string ResourceScript(const std::string& dir);

}  // namespace resgen
