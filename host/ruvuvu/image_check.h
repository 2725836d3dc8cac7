// Whether a shared library's file holds what its headers promise, checked
// before the loader maps it: a file cut short (a copy that stopped, a full
// disk) is mapped past its end, and the loader then faults on the missing
// pages instead of refusing the file.
#pragma once
#include <string>

namespace host {

// Empty when the file at `path` is no executable image this checker knows
// (the loader judges it) or one whose parts all lie within the file; else
// why it is cut short. Known: ELF (32 and 64 bits, either byte order), whose
// section header table, program headers and the file part of every segment
// they list must lie within the file; PE, whose section table and the raw
// data of every section must.
std::string ImageFault(const std::string& path);

}  // namespace host
