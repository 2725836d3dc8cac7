#include "host/ruvuvu/image_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace host {
namespace {

using Bytes = std::vector<unsigned char>;

// The file's bytes where asked; a part beyond its end is not there.
class ImageFile {
public:
    explicit ImageFile(const std::string& path) : m_in(path, std::ios::binary) {
        if (!m_in) return;
        m_in.seekg(0, std::ios::end);
        const std::streamoff end = m_in.tellg();
        m_size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    std::uint64_t Size() const { return m_size; }
    // n bytes from `offset`; false when the file ends before them.
    bool Read(std::uint64_t offset, std::uint64_t n, Bytes& out) {
        if (!Within(offset, n)) return false;
        out.resize(static_cast<std::size_t>(n));
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        return n == 0 || static_cast<bool>(m_in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n)));
    }
    bool Within(std::uint64_t offset, std::uint64_t n) const { return offset <= m_size && n <= m_size - offset; }

private:
    std::ifstream m_in;
    std::uint64_t m_size = 0;
};

// An unsigned number of `width` bytes at p.
std::uint64_t Number(const unsigned char* p, int width, bool bigEndian) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint64_t{p[bigEndian ? width - 1 - i : i]} << (8 * i);
    return v;
}

std::string CutShort(const std::string& part, std::uint64_t offset, std::uint64_t n, std::uint64_t size) {
    return "the file is cut short: " + part + " (" + std::to_string(n) + " bytes from byte " + std::to_string(offset) +
           ") ends beyond its " + std::to_string(size) + " bytes";
}

std::string Corrupt(const std::string& what) { return "the file is corrupt: " + what; }

// No file reaches beyond 2^63 bytes (file offsets are signed): a part said
// to end there is a corrupt field, not a copy that stopped short.
constexpr std::uint64_t kFileLimit = std::uint64_t{1} << 63;

// Why the part of `n` bytes at `offset` is not in the file; empty when it is.
std::string PartFault(const ImageFile& file, const std::string& part, std::uint64_t offset, std::uint64_t n) {
    if (n > kFileLimit || offset > kFileLimit - n)
        return Corrupt(part + " (" + std::to_string(n) + " bytes from byte " + std::to_string(offset) +
                       ") lies beyond the end of any file");
    return file.Within(offset, n) ? std::string() : CutShort(part, offset, n, file.Size());
}

// The layout of an ELF file's header and program headers, by class.
struct ElfLayout {
    std::uint64_t headerSize;
    int width;  // of an offset or size
    int phoffAt, phentsizeAt, phnumAt, shoffAt, shentsizeAt, shnumAt;
    std::uint64_t entrySize;
    int offsetAt, addressAt, fileSizeAt, memorySizeAt, flagsAt;  // in a program header
};
constexpr ElfLayout kElf32{52, 4, 0x1c, 0x2a, 0x2c, 0x20, 0x2e, 0x30, 32, 4, 8, 16, 20, 24};
constexpr ElfLayout kElf64{64, 8, 0x20, 0x36, 0x38, 0x28, 0x3a, 0x3c, 56, 8, 16, 32, 40, 4};
constexpr std::uint64_t kElfLoad = 1, kElfNote = 4, kElfTls = 7;
constexpr std::uint64_t kExecute = 1, kWrite = 2, kRead = 4;  // segment flags

// Segments the loader reads at their addresses once the file is mapped:
// each must lie in a loadable segment, or the loader reads unmapped memory.
struct AddressedSegment {
    std::uint64_t type;
    const char* name;
};
constexpr AddressedSegment kAddressed[] = {
    {2, "dynamic"},          {3, "interpreter"}, {kElfNote, "note"}, {kElfTls, "thread-local storage"},
    {0x6474e550, "unwind table"}, {0x6474e552, "read-only after relocation"},
};

struct ElfSegment {
    std::uint64_t type, offset, address, fileSize, memorySize, flags;
};

std::string SegmentName(std::size_t i) { return "segment " + std::to_string(i) + " of its program headers"; }

// One loadable segment as the loader maps it: no larger in the file than
// in memory, not wrapping around the address space, open to some access,
// and, holding code, all of it from the file (code the loader fills with
// zeros faults when run).
std::string OneLoadFault(const ElfSegment& s, const std::string& name) {
    if (s.fileSize > s.memorySize)
        return Corrupt(name + " holds " + std::to_string(s.fileSize) + " bytes of the file but only " +
                       std::to_string(s.memorySize) + " in memory");
    if (s.address > UINT64_MAX - s.memorySize)
        return Corrupt(name + " (" + std::to_string(s.memorySize) + " bytes from address " + std::to_string(s.address) +
                       ") wraps around the address space");
    if ((s.flags & (kRead | kWrite | kExecute)) == 0) return Corrupt(name + " is loadable but grants no access");
    if ((s.flags & kExecute) && s.fileSize != s.memorySize)
        return Corrupt(name + " holds code but only " + std::to_string(s.fileSize) + " of its " +
                       std::to_string(s.memorySize) + " bytes come from the file");
    return {};
}

// The loadable segments: each sound, their file parts apart (a segment
// that reads another's bytes reads the wrong ones), code among them.
std::string LoadFault(const std::vector<ElfSegment>& segments) {
    std::vector<std::pair<const ElfSegment*, std::size_t>> loads;
    bool code = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].type != kElfLoad) continue;
        if (std::string fault = OneLoadFault(segments[i], SegmentName(i)); !fault.empty()) return fault;
        code = code || (segments[i].flags & kExecute);
        if (segments[i].fileSize > 0) loads.emplace_back(&segments[i], i);
    }
    if (loads.empty() && !code) return Corrupt("no segment of its program headers is loadable");
    if (!code) return Corrupt("no loadable segment of its program headers holds code");
    std::sort(loads.begin(), loads.end(), [](const auto& a, const auto& b) { return a.first->offset < b.first->offset; });
    for (std::size_t k = 1; k < loads.size(); ++k) {
        const ElfSegment& before = *loads[k - 1].first;
        if (loads[k].first->offset - before.offset < before.fileSize)
            return Corrupt(SegmentName(loads[k].second) + " and segment " + std::to_string(loads[k - 1].second) +
                           " share bytes of the file");
    }
    return {};
}

// The loadable segment whose memory holds `part`; null when none does.
const ElfSegment* Holder(const std::vector<ElfSegment>& segments, const ElfSegment& part) {
    for (const ElfSegment& s : segments)
        if (s.type == kElfLoad && part.address >= s.address && part.memorySize <= s.memorySize &&
            part.address - s.address <= s.memorySize - part.memorySize)
            return &s;
    return nullptr;
}

// Entries of the dynamic section that hold an address the loader reads or
// jumps to as soon as it opens the library.
struct AddressTag {
    std::uint64_t tag;
    const char* name;
};
constexpr AddressTag kAddressTags[] = {
    {3, "DT_PLTGOT"},      {4, "DT_HASH"},       {5, "DT_STRTAB"},       {6, "DT_SYMTAB"},
    {7, "DT_RELA"},        {12, "DT_INIT"},      {13, "DT_FINI"},        {17, "DT_REL"},
    {23, "DT_JMPREL"},     {25, "DT_INIT_ARRAY"}, {26, "DT_FINI_ARRAY"}, {0x6ffffef5, "DT_GNU_HASH"},
    {0x6ffffff0, "DT_VERSYM"}, {0x6ffffffc, "DT_VERDEF"}, {0x6ffffffe, "DT_VERNEED"},
};
constexpr std::uint64_t kElfDynamic = 2;

// Each address the dynamic section gives the loader lies in a loadable
// segment: a segment switched off leaves the symbol and string tables it
// held unmapped, and the loader faults reading them.
std::string DynamicFault(ImageFile& file, const ElfLayout& l, bool big, const std::vector<ElfSegment>& segments) {
    for (const ElfSegment& d : segments) {
        if (d.type != kElfDynamic || d.fileSize == 0) continue;
        Bytes entries;
        if (!file.Read(d.offset, d.fileSize, entries)) return {};  // the segment checks named it
        const std::size_t entry = 2 * static_cast<std::size_t>(l.width);
        for (std::size_t at = 0; at + entry <= entries.size(); at += entry) {
            const std::uint64_t tag = Number(&entries[at], l.width, big);
            if (tag == 0) break;  // DT_NULL ends the section
            const std::uint64_t address = Number(&entries[at + static_cast<std::size_t>(l.width)], l.width, big);
            for (const AddressTag& t : kAddressTags)
                if (tag == t.tag && !Holder(segments, {kElfLoad, 0, address, 0, 1, 0}))
                    return Corrupt(std::string("its dynamic section's ") + t.name + " (address " +
                                   std::to_string(address) + ") lies in no loadable segment");
        }
    }
    return {};
}

// A segment the loader reads at its address: inside a loadable segment,
// and, where it has a file part, mapped from the same bytes of the file as
// that segment maps there (the offset said twice must agree) and from its
// file part, not from the zeros after it. Only thread-local storage is
// larger in memory than in the file.
std::string AddressedFault(const ElfSegment& s, const AddressedSegment& a, const std::string& name,
                           const std::vector<ElfSegment>& segments) {
    const std::string what = name + " (" + a.name + ", " + std::to_string(s.memorySize) + " bytes at address " +
                             std::to_string(s.address) + ")";
    const ElfSegment* holder = Holder(segments, s);
    if (!holder) return Corrupt(what + " lies in no loadable segment");
    if (s.fileSize == 0) return {};
    if (s.type != kElfTls && s.fileSize != s.memorySize)
        return Corrupt(what + " holds " + std::to_string(s.fileSize) + " bytes of the file");
    if (s.offset - s.address != holder->offset - holder->address)
        return Corrupt(what + " lies at byte " + std::to_string(s.offset) +
                       " of the file, where the loadable segment holding it maps other bytes");
    if (s.address - holder->address > holder->fileSize || s.fileSize > holder->fileSize - (s.address - holder->address))
        return Corrupt(what + " reaches beyond the file part of the loadable segment holding it");
    return {};
}

std::string AddressedFault(const std::vector<ElfSegment>& segments) {
    for (std::size_t i = 0; i < segments.size(); ++i)
        for (const AddressedSegment& a : kAddressed)
            if (segments[i].type == a.type && segments[i].memorySize > 0)
                if (std::string fault = AddressedFault(segments[i], a, SegmentName(i), segments); !fault.empty())
                    return fault;
    return {};
}
// A program header count that stands for "more, counted elsewhere".
constexpr std::uint64_t kElfManyHeaders = 0xffff;

// The program header table, the file part of every segment it lists, and
// the segments as the loader maps and addresses them.
std::string SegmentFault(ImageFile& file, const ElfLayout& l, bool big, std::uint64_t phoff, std::uint64_t entrySize,
                         std::uint64_t count) {
    if (count == 0 || count == kElfManyHeaders) return {};
    if (entrySize != l.entrySize)
        return Corrupt("its program header entries are " + std::to_string(entrySize) + " bytes, not " +
                       std::to_string(l.entrySize));
    if (std::string fault = PartFault(file, "its program header table", phoff, count * entrySize); !fault.empty())
        return fault;
    Bytes table;
    file.Read(phoff, count * entrySize, table);
    std::vector<ElfSegment> segments;
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char* e = &table[static_cast<std::size_t>(i * entrySize)];
        const auto field = [&](int at, int width) { return Number(e + at, width, big); };
        segments.push_back({field(0, 4), field(l.offsetAt, l.width), field(l.addressAt, l.width),
                            field(l.fileSizeAt, l.width), field(l.memorySizeAt, l.width), field(l.flagsAt, 4)});
        const ElfSegment& s = segments.back();
        if (s.fileSize == 0) continue;
        if (std::string fault = PartFault(file, SegmentName(static_cast<std::size_t>(i)), s.offset, s.fileSize);
            !fault.empty())
            return fault;
    }
    if (std::string fault = LoadFault(segments); !fault.empty()) return fault;
    if (std::string fault = AddressedFault(segments); !fault.empty()) return fault;
    return DynamicFault(file, l, big, segments);
}

std::string ElfFault(ImageFile& file, const Bytes& ident) {
    if (ident[4] != 1 && ident[4] != 2)
        return Corrupt("its ELF class byte is " + std::to_string(ident[4]) + ", neither 1 (32 bits) nor 2 (64 bits)");
    if (ident[5] != 1 && ident[5] != 2)
        return Corrupt("its ELF byte order byte is " + std::to_string(ident[5]) +
                       ", neither 1 (little-endian) nor 2 (big-endian)");
    const ElfLayout& l = ident[4] == 2 ? kElf64 : kElf32;
    const bool big = ident[5] == 2;
    Bytes h;
    if (!file.Read(0, l.headerSize, h)) return CutShort("its ELF header", 0, l.headerSize, file.Size());
    const auto field = [&](int at, int width) { return Number(&h[static_cast<std::size_t>(at)], width, big); };
    if (std::string fault = SegmentFault(file, l, big, field(l.phoffAt, l.width), field(l.phentsizeAt, 2),
                                         field(l.phnumAt, 2));
        !fault.empty())
        return fault;
    // The section header table, which comes last: a file cut anywhere
    // loses it. A count of 0 at an offset leaves the count elsewhere.
    const std::uint64_t shoff = field(l.shoffAt, l.width);
    const std::uint64_t sections = field(l.shnumAt, 2) * field(l.shentsizeAt, 2);
    if (shoff != 0 && sections != 0) return PartFault(file, "its section header table", shoff, sections);
    return {};
}

constexpr std::uint64_t kDosHeader = 64, kPeHeaders = 24, kSectionEntry = 40;

// A section's name as printable text.
std::string SectionName(const unsigned char* entry) {
    std::string name;
    for (int i = 0; i < 8 && entry[i]; ++i) name += entry[i] > 0x20 && entry[i] < 0x7f ? static_cast<char>(entry[i]) : '?';
    return name;
}

std::string PeFault(ImageFile& file) {
    Bytes dos, pe, table;
    if (!file.Read(0, kDosHeader, dos)) return CutShort("its DOS header", 0, kDosHeader, file.Size());
    const std::uint64_t at = Number(&dos[0x3c], 4, false);
    if (!file.Read(at, kPeHeaders, pe)) return CutShort("its PE header", at, kPeHeaders, file.Size());
    if (std::memcmp(pe.data(), "PE\0\0", 4) != 0) return {};
    const std::uint64_t sections = Number(&pe[6], 2, false);
    const std::uint64_t tableAt = at + kPeHeaders + Number(&pe[20], 2, false);
    if (!file.Read(tableAt, sections * kSectionEntry, table))
        return CutShort("its section table", tableAt, sections * kSectionEntry, file.Size());
    for (std::uint64_t i = 0; i < sections; ++i) {
        const unsigned char* s = &table[static_cast<std::size_t>(i * kSectionEntry)];
        const std::uint64_t size = Number(s + 16, 4, false), offset = Number(s + 20, 4, false);
        if (size > 0 && !file.Within(offset, size))
            return CutShort("section " + std::to_string(i) + " (" + SectionName(s) + ")", offset, size, file.Size());
    }
    return {};
}

// Machines by their ELF and PE codes.
struct Machine {
    std::uint64_t elf, pe;
    const char* name;
};
constexpr Machine kMachines[] = {
    {3, 0x14c, "i386"},    {62, 0x8664, "x86-64"},   {183, 0xaa64, "AArch64"}, {40, 0x1c0, "ARM"},
    {50, 0x200, "IA-64"},  {8, 0x166, "MIPS"},       {20, 0x1f0, "PowerPC"},   {21, 0, "PowerPC64"},
    {243, 0x5064, "RISC-V"}, {43, 0, "SPARC V9"},    {22, 0, "S/390"},         {258, 0x6264, "LoongArch"},
};

std::string MachineName(std::uint64_t code, bool pe) {
    for (const Machine& m : kMachines)
        if (code != 0 && code == (pe ? m.pe : m.elf)) return m.name;
    return "machine " + std::to_string(code);
}

std::string Bits(bool wide) { return wide ? "64 bits" : "32 bits"; }

std::string ElfMismatch(ImageFile& file, const ImageTarget& t) {
    if (t.format != ImageTarget::Format::Elf) return "it is an ELF file; this driver loads PE images";
    Bytes h;
    if (!file.Read(0, 20, h) || (h[5] != 1 && h[5] != 2)) return {};  // the structure check names it
    const bool big = h[5] == 2;
    const std::uint64_t machine = Number(&h[18], 2, big);
    // A machine this checker knows says most; a byte order byte flipped
    // makes the machine read as a number it does not know.
    const std::string name = MachineName(machine, false);
    const std::string ours = "this driver loads " + MachineName(t.machine, false);
    if (machine != t.machine && name.rfind("machine ", 0) != 0) return "it is built for " + name + ", " + ours;
    if (big != t.bigEndian)
        return std::string("it is ") + (big ? "big" : "little") + "-endian, this driver loads " +
               (t.bigEndian ? "big" : "little") + "-endian libraries";
    if ((h[4] == 2) != t.wide && (h[4] == 1 || h[4] == 2))
        return "it is built for " + Bits(h[4] == 2) + ", this driver loads " + Bits(t.wide);
    if (machine != t.machine) return "it is built for " + name + ", " + ours;
    return {};
}

std::string PeMismatch(ImageFile& file, const ImageTarget& t) {
    if (t.format != ImageTarget::Format::Pe) return "it is a PE image; this driver loads ELF files";
    Bytes dos, pe;
    if (!file.Read(0, kDosHeader, dos)) return {};
    const std::uint64_t at = Number(&dos[0x3c], 4, false);
    if (!file.Read(at, kPeHeaders + 2, pe) || std::memcmp(pe.data(), "PE\0\0", 4) != 0) return {};
    const std::uint64_t machine = Number(&pe[4], 2, false);
    if (machine != t.machine)
        return "it is built for " + MachineName(machine, true) + ", this driver loads " + MachineName(t.machine, true);
    // The optional header's magic: 0x10b a 32-bit image, 0x20b a 64-bit one.
    const std::uint64_t magic = Number(&pe[kPeHeaders], 2, false);
    if ((magic == 0x10b || magic == 0x20b) && (magic == 0x20b) != t.wide)
        return "it is built for " + Bits(magic == 0x20b) + ", this driver loads " + Bits(t.wide);
    return {};
}

}  // namespace

ImageTarget ThisDriver() {
#if defined(_WIN32)
    const ImageTarget::Format format = ImageTarget::Format::Pe;
#else
    const ImageTarget::Format format = ImageTarget::Format::Elf;
#endif
#if defined(__x86_64__) || defined(_M_X64)
    const std::uint64_t machine = format == ImageTarget::Format::Pe ? 0x8664 : 62;
#elif defined(__aarch64__) || defined(_M_ARM64)
    const std::uint64_t machine = format == ImageTarget::Format::Pe ? 0xaa64 : 183;
#elif defined(__i386__) || defined(_M_IX86)
    const std::uint64_t machine = format == ImageTarget::Format::Pe ? 0x14c : 3;
#else
    const std::uint64_t machine = 0;  // none this checker knows: the loader judges
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const bool big = true;
#else
    const bool big = false;
#endif
    return {format, sizeof(void*) == 8, big, machine};
}

std::string ImageMismatch(const std::string& path, const ImageTarget& target) {
    if (target.machine == 0) return {};
    ImageFile file(path);
    Bytes magic;
    if (!file.Read(0, 6, magic)) return {};
    if (std::memcmp(magic.data(), "\x7f" "ELF", 4) == 0) return ElfMismatch(file, target);
    if (magic[0] == 'M' && magic[1] == 'Z') return PeMismatch(file, target);
    return {};
}

std::string FileFault(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error) return error == std::errc::no_such_file_or_directory ? std::string() : "it cannot be read: " + error.message();
    switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular: return {};
    case fs::file_type::directory: return "it is a directory, not a library file";
    case fs::file_type::fifo: return "it is a FIFO (named pipe), not a library file: reading it would wait for a writer";
    case fs::file_type::block:
    case fs::file_type::character: return "it is a device, not a library file";
    case fs::file_type::socket: return "it is a socket, not a library file";
    default: return "it is no regular file, not a library file";
    }
}

std::string LibraryFault(const std::string& path) {
    if (std::string fault = FileFault(path); !fault.empty()) return fault;
    if (std::string fault = ImageMismatch(path, ThisDriver()); !fault.empty()) return fault;
    return ImageFault(path);
}

std::string ImageFault(const std::string& path) {
    ImageFile file(path);
    Bytes magic;
    if (!file.Read(0, 6, magic)) return {};
    if (std::memcmp(magic.data(), "\x7f" "ELF", 4) == 0) return ElfFault(file, magic);
    if (magic[0] == 'M' && magic[1] == 'Z') return PeFault(file);
    return {};
}

}  // namespace host
