#include "host/ruvuvu/image_check.h"

#include <cstdint>
#include <cstring>
#include <fstream>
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

// The layout of an ELF file's header and program headers, by class.
struct ElfLayout {
    std::uint64_t headerSize;
    int width;  // of an offset or size
    int phoffAt, phentsizeAt, phnumAt, shoffAt, shentsizeAt, shnumAt;
    std::uint64_t entrySize;
    int offsetAt, fileSizeAt;  // in a program header
};
constexpr ElfLayout kElf32{52, 4, 0x1c, 0x2a, 0x2c, 0x20, 0x2e, 0x30, 32, 4, 16};
constexpr ElfLayout kElf64{64, 8, 0x20, 0x36, 0x38, 0x28, 0x3a, 0x3c, 56, 8, 32};
// A program header count that stands for "more, counted elsewhere".
constexpr std::uint64_t kElfManyHeaders = 0xffff;

// The program header table and the file part of every segment it lists.
std::string SegmentFault(ImageFile& file, const ElfLayout& l, bool big, std::uint64_t phoff, std::uint64_t entrySize,
                         std::uint64_t count) {
    if (count == 0 || count == kElfManyHeaders || entrySize < l.entrySize) return {};
    Bytes table;
    if (!file.Read(phoff, count * entrySize, table))
        return CutShort("its program header table", phoff, count * entrySize, file.Size());
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char* e = &table[static_cast<std::size_t>(i * entrySize)];
        const std::uint64_t offset = Number(e + l.offsetAt, l.width, big);
        const std::uint64_t size = Number(e + l.fileSizeAt, l.width, big);
        if (size > 0 && !file.Within(offset, size))
            return CutShort("segment " + std::to_string(i) + " of its program headers", offset, size, file.Size());
    }
    return {};
}

std::string ElfFault(ImageFile& file, const Bytes& ident) {
    if (ident[4] != 1 && ident[4] != 2) return {};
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
    if (shoff != 0 && sections != 0 && !file.Within(shoff, sections))
        return CutShort("its section header table", shoff, sections, file.Size());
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

}  // namespace

std::string ImageFault(const std::string& path) {
    ImageFile file(path);
    Bytes magic;
    if (!file.Read(0, 6, magic)) return {};
    if (std::memcmp(magic.data(), "\x7f" "ELF", 4) == 0) return ElfFault(file, magic);
    if (magic[0] == 'M' && magic[1] == 'Z') return PeFault(file);
    return {};
}

}  // namespace host
