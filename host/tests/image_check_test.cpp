// Library files cut short are refused before the loader maps them: small
// ELF and PE images laid out by hand, whole and cut at each part, and the
// built model library cut at a few lengths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/ruvuvu/dynamic_library.h"
#include "host/ruvuvu/image_check.h"

namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// Writes the low `width` bytes of `value` at `at`, lowest byte first, or last when `big` is set:
// 62 in two bytes is 3e 00, or 00 3e big-endian. The buffer grows with zeros when the field ends
// past it and never shrinks, so fields can be set in any order; a value wider than the field loses
// its upper bytes.
void Put(Bytes& b, std::size_t at, std::uint64_t value, int width, bool big = false) {
    if (b.size() < at + static_cast<std::size_t>(width)) b.resize(at + static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        b[at + static_cast<std::size_t>(big ? width - 1 - i : i)] = static_cast<unsigned char>(value >> (8 * i));
}

// A part of the file as the headers state it, not as it is: offset and size go into the header
// unchecked, so a test can describe a part that lies past the end or whose end overflows.
struct Segment {
    std::uint64_t offset, size;
};

// An ELF image: its header, its program headers right after it, the file
// padded to `length` bytes, and two section headers said to lie at
// `sectionHeaders` (none with 0).
Bytes Elf(bool wide, bool big, const std::vector<Segment>& segments, std::size_t length,
          std::uint64_t sectionHeaders = 0) {
    // The identification bytes: the magic, the class (1 for 32 bits, 2 for 64), the byte order (1
    // little, 2 big) and version 1. Fields not written below stay zero, among them the machine at
    // byte 18 and each segment's address.
    Bytes b{0x7f, 'E', 'L', 'F', static_cast<unsigned char>(wide ? 2 : 1), static_cast<unsigned char>(big ? 2 : 1), 1};
    // The two classes differ in header size, entry size and field offsets, hence the paired
    // numbers below. One ELF64 segment ends the program header table at 64 + 56 = 120, one ELF32
    // segment at 52 + 32 = 84; the tests place what follows by these sums.
    const std::size_t header = wide ? 64 : 52, entry = wide ? 56 : 32;
    const int width = wide ? 8 : 4;
    b.resize(header);
    Put(b, wide ? 0x20 : 0x1c, header, width, big);
    Put(b, wide ? 0x36 : 0x2a, entry, 2, big);
    Put(b, wide ? 0x38 : 0x2c, segments.size(), 2, big);
    // Offset, entry size and count of the section headers. Only the claim is written, the entries
    // themselves are zero padding, so `length` has to cover them for a whole file: two of 64 bytes
    // from 120 end at 248.
    if (sectionHeaders) {
        Put(b, wide ? 0x28 : 0x20, sectionHeaders, width, big);
        Put(b, wide ? 0x3a : 0x2e, wide ? 64 : 40, 2, big);
        Put(b, wide ? 0x3c : 0x30, 2, 2, big);
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::size_t at = header + i * entry;
        Put(b, at, 1, 4, big);                   // a loadable segment
        // The flags sit second in an ELF64 entry but near the end of an ELF32 one.
        Put(b, at + (wide ? 4 : 24), 5, 4, big);  // of code: read and execute
        Put(b, at + (wide ? 8 : 4), segments[i].offset, width, big);
        Put(b, at + (wide ? 32 : 16), segments[i].size, width, big);
        // The size in memory equals the size in the file, so no segment asks for zero-filled
        // memory beyond its file part.
        Put(b, at + (wide ? 40 : 20), segments[i].size, width, big);
    }
    // This cuts as well as pads: a `length` below the end of the program header table would drop
    // entries just written.
    b.resize(length);
    return b;
}

// A PE image: DOS header, PE header at 64 with a 16-byte optional header,
// the section table at 104, then the sections' raw data.
Bytes Pe(const std::vector<std::pair<std::string, Segment>>& sections, std::size_t length) {
    Bytes b{'M', 'Z'};
    // The DOS header's last field, at 0x3c, holds the offset of the PE header. Writing it brings
    // the buffer to 64 bytes, which is where the signature inserted at the end must land.
    Put(b, 0x3c, 64, 4);
    b.resize(64);
    b.insert(b.end(), {'P', 'E', 0, 0});
    Put(b, 64 + 6, sections.size(), 2);
    // The size of the optional header decides where the section table starts: 64 + 24 bytes of
    // signature and file header + 16 = 104. Changing it means moving the 104 below as well.
    Put(b, 64 + 20, 16, 2);
    b.resize(104);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::size_t at = 104 + 40 * i;
        b.resize(at + 40);
        // The name is copied without a length check into a field of 8 bytes; a longer one would
        // run into the fields after it.
        std::copy(sections[i].first.begin(), sections[i].first.end(), b.begin() + static_cast<long>(at));
        // Size of the raw data first, then its offset, the reverse of the order in Segment.
        Put(b, at + 16, sections[i].second.size, 4);
        Put(b, at + 20, sections[i].second.offset, 4);
    }
    b.resize(length);
    return b;
}

// One scratch file, named by process id and removed at the end of the test. Each Write replaces
// the one before, so an image must be checked before the next is written.
class Scratch {
public:
    Scratch() : m_path(fs::temp_directory_path() / ("orvalen-image-" + std::to_string(::getpid()))) {}
    ~Scratch() { fs::remove(m_path); }
    // Writes the first `length` bytes, which is how a whole image is cut without building it
    // again. `length` must not exceed the size of `bytes`, since the stream reads that many from
    // its buffer.
    std::string Write(const Bytes& bytes, std::size_t length) const {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete when the path is returned.
        std::ofstream(m_path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
        return m_path.string();
    }

private:
    fs::path m_path;
};

TEST(ImageCheck, PartsBeyondTheEndOfTheFileAreNamed) {
    // The program header table runs from 64 to 64 + 3 * 56 = 232. Cut at 250 the table is whole
    // and segment 1, ending at 300, is not; cut at 150 both the table and segment 0 are short, and
    // the table is the one named. Segment 2 starts past the end but has no bytes there, so it is
    // no fault.
    const Bytes elf64 = Elf(true, false, {{0, 200}, {200, 100}, {400, 0}}, 300);
    const Bytes elf32 = Elf(false, true, {{84, 16}}, 100);
    // Offset plus size overflows 64 bits and comes to 0x100, so the sum alone would look like an
    // ordinary end. The expected words call this corrupt, not cut short, as no length of file
    // could hold it.
    const Bytes wrapping = Elf(true, false, {{0xffffffffffffff00, 0x200}}, 200);
    const Bytes sectioned = Elf(true, false, {{0, 120}}, 248, 120);
    // Three section entries end at 104 + 3 * 40 = 224, where .text begins; .data follows at 240
    // and ends at 272, the whole length. One byte less already cuts .data.
    const Bytes pe = Pe({{".text", {224, 16}}, {".data", {240, 32}}, {".bss", {4000, 0}}}, 272);
    const struct {
        const char* what;
        // A reference, so the images are named variables that outlive the table; several cases cut
        // the same one at different lengths.
        const Bytes& image;
        std::size_t length;
        std::string fault;  // empty: the file is whole
    } cases[] = {
        {"whole ELF64, a segment with no file part beyond it", elf64, 300, ""},
        {"ELF64 cut in its last segment", elf64, 250,
         "the file is cut short: segment 1 of its program headers (100 bytes from byte 200) ends beyond its 250 bytes"},
        {"ELF64 cut in its program headers", elf64, 150,
         "the file is cut short: its program header table (168 bytes from byte 64) ends beyond its 150 bytes"},
        {"ELF64 cut in its header", elf64, 40,
         "the file is cut short: its ELF header (64 bytes from byte 0) ends beyond its 40 bytes"},
        {"a segment whose end wraps around", wrapping, 200,
         "the file is corrupt: segment 0 of its program headers (512 bytes from byte 18446744073709551360) lies "
         "beyond the end of any file"},
        {"whole ELF64 with section headers", sectioned, 248, ""},
        {"ELF64 cut in its section headers", sectioned, 247,
         "the file is cut short: its section header table (128 bytes from byte 120) ends beyond its 247 bytes"},
        {"whole big-endian ELF32", elf32, 100, ""},
        {"big-endian ELF32 cut", elf32, 99,
         "the file is cut short: segment 0 of its program headers (16 bytes from byte 84) ends beyond its 99 bytes"},
        {"whole PE, a section with no raw data beyond it", pe, 272, ""},
        {"PE cut in its last section", pe, 271,
         "the file is cut short: section 1 (.data) (32 bytes from byte 240) ends beyond its 271 bytes"},
        {"PE cut in its section table", pe, 150,
         "the file is cut short: its section table (120 bytes from byte 104) ends beyond its 150 bytes"},
        {"PE cut in its PE header", pe, 70,
         "the file is cut short: its PE header (24 bytes from byte 64) ends beyond its 70 bytes"},
    };
    const Scratch scratch;
    for (const auto& c : cases) EXPECT_EQ(host::ImageFault(scratch.Write(c.image, c.length)), c.fault) << c.what;

    // No image this checker knows: the loader judges it.
    const Bytes text{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    EXPECT_EQ(host::ImageFault(scratch.Write(text, text.size())), "");
    EXPECT_EQ(host::ImageFault("/nonexistent/library.so"), "");
}

// Files that are no library file are refused by what they are, before
// anything opens them: a FIFO would block the reading for ever.
TEST(ImageCheck, OnlyRegularFilesAreOpened) {
    const fs::path dir = fs::temp_directory_path() / ("orvalen-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "fifo.so").c_str(), 0600), 0);
    // A link that names itself: following it fails with the system's error for too many links,
    // whose text the expected fault quotes.
    fs::create_symlink(dir / "loop.so", dir / "loop.so");
    const struct {
        fs::path path;
        std::string fault;
    } cases[] = {
        {dir / "fifo.so", "it is a FIFO (named pipe), not a library file: reading it would wait for a writer"},
        {dir, "it is a directory, not a library file"},
        {"/dev/null", "it is a device, not a library file"},
        {dir / "loop.so", "it cannot be read: Too many levels of symbolic links"},
        {dir / "missing.so", ""},  // the loader says it is not there
        {ORVALEN_LIBRARY_PATH, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::FileFault(c.path.string()), c.fault) << c.path;
        // An empty fault means only that the file's kind is no objection. Opening is not tried for
        // those: the missing file would fail in the loader's words, and the model library would
        // load.
        if (c.fault.empty()) continue;
        std::string error;
        // The opener must make the same check itself and pass on its words unchanged. If it read
        // the FIFO first, the test would hang here and not fail.
        EXPECT_EQ(host::OpenLibrary(c.path.string(), error), nullptr) << c.path;
        EXPECT_EQ(error, c.fault);
    }
    fs::remove_all(dir);
}

// The machine, class and byte order an image is built for, against the
// driver that loads it: an ELF driver on x86-64 and a PE one.
TEST(ImageCheck, AnImageForAnotherMachineIsNamed) {
    // The machine is a two-byte field at 18, written in the order the image declares; otherwise 62
    // in the big-endian case would read as 15872.
    const auto elf = [](unsigned char cls, unsigned char order, std::uint64_t machine) {
        Bytes b = Elf(cls == 2, order == 2, {{0, 64}}, 128);
        b[4] = cls;
        b[5] = order;
        Put(b, 18, machine, 2, order == 2);
        return b;
    };
    // The machine follows the 4-byte signature. The magic is the first field of the optional
    // header, at 88, and tells PE32 (0x10b) from PE32+ (0x20b) independently of the machine, so
    // the two can be made to disagree.
    const auto pe = [](std::uint64_t machine, std::uint64_t magic) {
        Bytes b = Pe({{".text", {224, 16}}}, 240);
        Put(b, 64 + 4, machine, 2);
        Put(b, 64 + 24, magic, 2);
        return b;
    };
    // The target is an argument and not taken from the running driver, so the PE rules are tested
    // on a host that loads ELF files.
    const host::ImageTarget linux64{host::ImageTarget::Format::Elf, true, false, 62};
    const host::ImageTarget windows64{host::ImageTarget::Format::Pe, true, false, 0x8664};
    const struct {
        const char* what;
        Bytes image;
        const host::ImageTarget& target;
        std::string fault;
    } cases[] = {
        {"x86-64 ELF64", elf(2, 1, 62), linux64, ""},
        {"i386 ELF32", elf(1, 1, 3), linux64, "it is built for i386, this driver loads x86-64"},
        {"AArch64", elf(2, 1, 183), linux64, "it is built for AArch64, this driver loads x86-64"},
        {"x86-64 machine in a 32-bit file", elf(1, 1, 62), linux64, "it is built for 32 bits, this driver loads 64 bits"},
        {"big-endian", elf(2, 2, 62), linux64, "it is big-endian, this driver loads little-endian libraries"},
        {"a machine no table names", elf(2, 1, 9999), linux64, "it is built for machine 9999, this driver loads x86-64"},
        {"PE for the ELF driver", pe(0x8664, 0x20b), linux64, "it is a PE image; this driver loads ELF files"},
        {"x86-64 PE32+", pe(0x8664, 0x20b), windows64, ""},
        {"i386 PE", pe(0x14c, 0x10b), windows64, "it is built for i386, this driver loads x86-64"},
        {"x86-64 machine in a PE32", pe(0x8664, 0x10b), windows64, "it is built for 32 bits, this driver loads 64 bits"},
        {"ELF for the PE driver", elf(2, 1, 62), windows64, "it is an ELF file; this driver loads PE images"},
    };
    const Scratch scratch;
    // Where several things differ, one is named: the i386 ELF32 file is also 32 bits wide, yet the
    // machine is what is reported.
    for (const auto& c : cases)
        EXPECT_EQ(host::ImageMismatch(scratch.Write(c.image, c.image.size()), c.target), c.fault) << c.what;
}

// A built routine library with one header field patched: refused with
// what is wrong before the loader sees it (which faulted on many of these).
TEST(ImageCheck, PatchedHeadersOfALibraryAreRefused) {
    std::ifstream in(std::string(ORVALEN_ROUTINE_DIR) + "/hqx.so", std::ios::binary);
    const Bytes library{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that could not be opened reads as empty; stopping here keeps the indexing below
    // within the bytes.
    ASSERT_GT(library.size(), 100000u);
    ASSERT_EQ(library[4], 2);  // the patches below are laid out for ELF64
    const std::uint64_t phoff = 64, entry = 56;
    // Finds the first program header of a type by the lowest byte of its type field alone, which
    // is why 0x52 is enough for the read-only-after-relocation segment. The search has no end of
    // its own: the library must have a segment of each type asked for.
    const auto segment = [&](std::uint64_t type) {
        for (std::uint64_t i = 0;; ++i)
            if (library[phoff + i * entry] == type) return phoff + i * entry;
    };
    const std::uint64_t firstLoad = segment(1), dynamic = segment(2), note = segment(4), relro = segment(0x52);
    // Turns a header's byte offset back into the index the messages use: 344 gives (344 - 64) / 56
    // = 5.
    const auto Name = [&](std::uint64_t at) {
        return "segment " + std::to_string((at - phoff) / entry) + " of its program headers";
    };
    std::uint64_t dataLoad = firstLoad;  // the last loadable segment: data and .bss
    // Relies on the loadable headers standing next to each other: the walk stops at the first
    // entry of another type.
    for (std::uint64_t at = firstLoad; library[at] == 1; at += entry) dataLoad = at;
    const struct {
        const char* what;
        // Within an ELF64 program header the type is at +0, the flags at +4, the file offset at
        // +8, the address at +16, the size in the file at +32 and the size in memory at +40.
        // `firstLoad + entry` is the next header, which the cases take to be the code segment.
        std::size_t at;
        std::uint64_t value;
        int width;
        std::string fault;  // its beginning
        // Looked for anywhere in the message, for cases whose middle holds numbers that depend on
        // the build. Left empty it is found in any text and so checks nothing.
        std::string also = {};  // what follows
    } cases[] = {
        {"machine i386", 18, 3, 2, "it is built for i386, this driver loads x86-64"},
        {"class 32 bits", 4, 1, 1, "it is built for 32 bits, this driver loads 64 bits"},
        {"big-endian", 5, 2, 1, "it is big-endian, this driver loads little-endian libraries"},
        {"class byte 7", 4, 7, 1, "the file is corrupt: its ELF class byte is 7"},
        {"byte order byte 0", 5, 0, 1, "the file is corrupt: its ELF byte order byte is 0"},
        {"program headers at a negative offset", 0x20, 0xffffffffffff0000, 8,
         "the file is corrupt: its program header table (504 bytes from byte 18446744073709486080) lies beyond the "
         "end of any file"},
        {"program headers beyond the end", 0x20, library.size(), 8, "the file is cut short: its program header table"},
        {"program header entries of 32 bytes", 0x36, 32, 2,
         "the file is corrupt: its program header entries are 32 bytes, not 56"},
        {"first loadable segment switched off", firstLoad, 0, 4,
         "the file is corrupt: " + Name(note) + " (note, 36 bytes at address 568) lies in no loadable segment"},
        {"first loadable segment of no access", firstLoad + 4, 0, 4,
         "the file is corrupt: " + Name(firstLoad) + " is loadable but grants no access"},
        {"code segment not executable", firstLoad + entry + 4, 4, 4,
         "the file is corrupt: no loadable segment of its program headers holds code"},
        {"code segment read from the start of the file", firstLoad + entry + 8, 0, 8,
         "the file is corrupt: " + Name(firstLoad + entry) + " and segment 0 share bytes of the file"},
        {"code segment cut in the file", firstLoad + entry + 32, 0, 8,
         "the file is corrupt: " + Name(firstLoad + entry) + " holds code but only 0 of its "},
        {"dynamic segment at another byte of the file", dynamic + 8, 0x100, 8,
         "the file is corrupt: " + Name(dynamic) + " (dynamic, ",
         ") lies at byte 256 of the file, where the loadable segment holding it maps other bytes"},
        {"read-only data larger in memory", relro + 40, 0x100000, 8,
         "the file is corrupt: " + Name(relro) + " (read-only after relocation, 1048576 bytes at address "},
        {"data segment of no size in memory", dataLoad + 40, 0, 8, "the file is corrupt: " + Name(dataLoad) + " holds"},
        {"dynamic segment moved away", dynamic + 16, 0x7000000000, 8,
         "the file is corrupt: " + Name(dynamic) + " (dynamic, "},
        {"a segment wrapping the address space", firstLoad + 16, 0xffffffffffffff00, 8,
         "the file is corrupt: segment 0 of its program headers ("},
    };
    const Scratch scratch;
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one patched field is the only thing wrong.
        Bytes patched = library;
        Put(patched, c.at, c.value, c.width);
        const std::string path = scratch.Write(patched, patched.size());
        std::string error;
        void* handle = host::OpenLibrary(path, error);
        EXPECT_EQ(handle, nullptr) << c.what;
        // Reached only when a patched library loaded after all; it is closed so that it does not
        // stay mapped during the later cases.
        if (handle) host::CloseLibrary(handle);
        EXPECT_EQ(error.rfind(c.fault, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.also), std::string::npos) << c.what << ": " << error;
    }
}

// The built model library whole loads; cut anywhere it is refused with the
// reason, never mapped.
TEST(ImageCheck, TheModelLibraryCutShortIsRefused) {
    std::ifstream in(ORVALEN_LIBRARY_PATH, std::ios::binary);
    const Bytes library{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(library.size(), 100000u);
    EXPECT_EQ(host::ImageFault(ORVALEN_LIBRARY_PATH), "");
    const Scratch scratch;
    // The cuts fall inside the 64-byte ELF header, just after it, far into the contents and one
    // byte before the end. The size check above keeps each length below the whole. The last cut is
    // noticed only because something the headers describe reaches the final byte.
    for (std::size_t length : {std::size_t{10}, std::size_t{100}, std::size_t{100000}, library.size() - 1}) {
        const std::string path = scratch.Write(library, length);
        EXPECT_EQ(host::ImageFault(path).rfind("the file is cut short: ", 0), 0u) << length;
        std::string error;
        // The same cut goes through the opener as well, to show that it asks for the check and
        // reports its reason in place of the loader's.
        void* handle = host::OpenLibrary(path, error);
        EXPECT_EQ(handle, nullptr) << length;
        if (handle) host::CloseLibrary(handle);
        EXPECT_EQ(error.rfind("the file is cut short: ", 0), 0u) << length << ": " << error;
    }
}

}  // namespace
