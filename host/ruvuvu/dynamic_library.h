// Loading a shared library and finding its exported symbols: dlopen on
// POSIX systems, LoadLibrary on Windows. The host's one portability seam for
// libraries it loads at run time.
#pragma once
#include <string>

#include "host/ruvuvu/image_check.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace host {

// Null, with `error` set, when the library does not load, or its file is no
// regular file, an image built for another machine, cut short or corrupt
// (refused before the loader maps what is not there).
inline void* OpenLibrary(const std::string& path, std::string& error) {
    if (std::string fault = LibraryFault(path); !fault.empty()) {
        error = fault;
        return nullptr;
    }
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) error = "error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
#else
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : "unknown error";
    }
    return handle;
#endif
}

// Null when the library exports no such name.
inline void* LibrarySymbol(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

// True when an exported address is code: a data symbol that happens to bear
// a function's name is not one to call.
inline bool IsCode(void* address) {
#if defined(_WIN32)
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(address, &info, sizeof info)) return false;
    return (info.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
#else
    Dl_info info;
    void* entry = nullptr;
    if (!dladdr1(address, &info, &entry, RTLD_DL_SYMENT) || !entry) return false;
    // The type bits of st_info are the same in 32- and 64-bit symbols.
    const unsigned type = ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(entry)->st_info);
    return type == STT_FUNC || type == STT_GNU_IFUNC;
#endif
}

inline void CloseLibrary(void* library) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

}  // namespace host
