// Where the routine libraries named by the procedures live: each known
// library name, matched ignoring case, is one file in the routine directory.
// "tessary" and "Tessary" differ only in case, so both are the one file
// tessary.so (tessary.dll), which holds the routines of both names.
#pragma once
#include <algorithm>
#include <cctype>
#include <string_view>

namespace routines {

struct LibraryFile {
    std::string_view name;  // as the procedures spell it
    std::string_view stem;  // file name without suffix
};

inline constexpr LibraryFile kLibraryFiles[] = {
    {"hqx", "hqx"},
    {"DUVuviRev", "DUVuviRev"},
    {"tessary", "tessary"},
};

#if defined(_WIN32)
inline constexpr std::string_view kLibrarySuffix = ".dll";
#else
inline constexpr std::string_view kLibrarySuffix = ".so";
#endif

inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The file of a library name, or null for a name that is not a known library.
inline const LibraryFile* FindLibraryFile(std::string_view name) {
    for (const LibraryFile& file : kLibraryFiles)
        if (SameIgnoringCase(file.name, name)) return &file;
    return nullptr;
}

}  // namespace routines
