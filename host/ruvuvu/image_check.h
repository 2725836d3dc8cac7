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

// What a driver loads: the image format, 64 or 32 bits, byte order and
// machine (its ELF or PE code; 0 for one this checker does not know).
struct ImageTarget {
    enum class Format { Elf, Pe };
    Format format;
    bool wide;
    bool bigEndian;
    unsigned long long machine;
};
ImageTarget ThisDriver();

// Empty when the image at `path` is built for `target` (or is no image
// this checker knows); else what it is built for, named: "it is built for
// i386, this driver loads x86-64".
std::string ImageMismatch(const std::string& path, const ImageTarget& target);

// Empty when `path` is a regular file or names none (the loader says so);
// else what it is instead: a directory, a FIFO (whose reading would wait for
// a writer for ever), a device, a socket, or a path that cannot be followed
// (a symbolic link loop).
std::string FileFault(const std::string& path);

// All of the above before a library is handed to the loader: the kind of
// file, the image's fit for this driver, then its structure.
std::string LibraryFault(const std::string& path);

}  // namespace host
