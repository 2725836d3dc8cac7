/*
 * Builds a compound file in memory. Entries are collected in a flat list where an entry's index is
 * its id, and nothing is checked or laid out until Write. Write copies the list, links each
 * storage's children into a tree, packs the streams into the mini stream, sizes the sector tables
 * and then emits header, FAT, directory, mini FAT, mini stream and free sectors in that order.
 * Each start sector written relies on this order, so layout and output must change together.
 */
#include "resources/generator/cfb.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace resgen::cfb {
namespace {

// Equal in value to kFreeSect but used elsewhere: this one marks an absent sibling or child in a
// directory entry, the other an unused slot in a sector table.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEntrySize = 128;
constexpr std::uint32_t kIdsPerSector = kSectorSize / 4;
// The name field is 64 bytes: 31 two-byte characters and a terminating NUL.
constexpr std::size_t kMaxNameChars = 31;
// Each slot names one FAT sector, and each FAT sector covers 128 sectors, so the header alone can
// describe 109 * 128 = 13952 sectors.
constexpr std::size_t kHeaderDifatSlots = 109;

// Units needed to hold the bytes: 65 bytes in units of 64 give 2, and 0 bytes give 0.
std::uint32_t Ceil(std::size_t bytes, std::size_t unit) { return static_cast<std::uint32_t>((bytes + unit - 1) / unit); }

// The order siblings are kept in: shorter names first, then by the
// upper-cased characters.
bool NameLess(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        int ca = std::toupper(static_cast<unsigned char>(a[i]));
        int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    return false;
}

// Depth of the lowest level in a balanced tree of n nodes, the root being level 0: 1 gives 0, 5
// and 7 give 2, 8 gives 3.
int Floor2Log(std::size_t n) {
    int h = 0;
    while ((std::size_t{2} << h) <= n) ++h;
    return h;
}

// Appends `count` sectors starting at `first` as one chain.
void Chain(std::vector<std::uint32_t>& fat, std::uint32_t first, std::uint32_t count) {
    // Three sectors from 5 give fat[5] = 6, fat[6] = 7 and fat[7] = end of chain. A count of 0
    // writes nothing. The caller must have sized the table already.
    for (std::uint32_t k = 0; k < count; ++k) fat[first + k] = k + 1 < count ? first + k + 1 : kEndOfChain;
}

}  // namespace

bool ParseClsid(const std::string& text, Clsid& out) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    std::string hex;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        // Refuses a missing dash as well as a stray one. Past this loop exactly 32 hex digits are
        // left, so the conversion below cannot throw.
        if (dash != (text[i] == '-')) return false;
        if (!dash) {
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
            hex += text[i];
        }
    }
    std::uint8_t plain[16];
    for (int i = 0; i < 16; ++i) plain[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    // Data1 (4 bytes), Data2 and Data3 (2 bytes each) are stored little-endian.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // The output is written only after the whole text has passed. A first group of 3B7D2C58 comes
    // out as 58 2C 7D 3B.
    for (int i = 0; i < 16; ++i) out[i] = plain[order[i]];
    return true;
}

Document::Document() {
    // The root must be the first entry, since kRootId is index 0.
    Entry root;
    root.name = "Root Entry";
    root.type = 5;
    m_entries.push_back(root);
}

// Entries are only ever appended, so an id handed out stays valid.
std::uint32_t Document::Add(Entry entry) {
    m_entries.push_back(std::move(entry));
    return static_cast<std::uint32_t>(m_entries.size() - 1);
}

void Document::SetRoot(const Clsid& clsid, std::uint64_t modified) {
    m_entries[kRootId].clsid = clsid;
    m_entries[kRootId].modified = modified;
}

std::uint32_t Document::AddStorage(std::uint32_t parent, const std::string& name, std::uint64_t created,
                                   std::uint64_t modified) {
    Entry e;
    e.name = name;
    e.type = 1;
    e.parent = parent;
    e.created = created;
    e.modified = modified;
    return Add(std::move(e));
}

std::uint32_t Document::AddStream(std::uint32_t parent, const std::string& name, Bytes data) {
    Entry e;
    e.name = name;
    e.type = 2;
    e.parent = parent;
    e.data = std::move(data);
    return Add(std::move(e));
}

// Each storage's children form a balanced binary tree in sibling order.
// Nodes on an incomplete lowest level are red and all others black, so every
// path down holds the same number of black nodes, as the red-black rules ask.
void Document::LinkChildren(std::vector<Entry>& entries) const {
    for (std::uint32_t parent = 0; parent < entries.size(); ++parent) {
        std::vector<std::uint32_t> kids;
        for (std::uint32_t id = 0; id < entries.size(); ++id)
            if (entries[id].parent == parent && id != kRootId) kids.push_back(id);
        if (kids.empty()) continue;
        std::sort(kids.begin(), kids.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return NameLess(entries[a].name, entries[b].name); });
        const int lowest = Floor2Log(kids.size());
        // With 7 children the lowest level is 2 and 7 + 1 equals 8, so it is full and all nodes
        // are black. With 5 children the two nodes on level 2 are red.
        const bool lowestFull = kids.size() + 1 == (std::size_t{2} << lowest);
        // Makes the middle of the half-open range [lo, hi) the parent of the two halves and
        // returns its id. The lambda receives itself as an argument because it cannot name itself.
        auto build = [&](auto& self, std::size_t lo, std::size_t hi, int depth) -> std::uint32_t {
            if (lo >= hi) return kNoStream;
            const std::size_t mid = lo + (hi - lo) / 2;
            Entry& node = entries[kids[mid]];
            node.black = !(depth == lowest && !lowestFull);
            node.left = self(self, lo, mid, depth + 1);
            node.right = self(self, mid + 1, hi, depth + 1);
            return kids[mid];
        };
        entries[parent].child = build(build, 0, kids.size(), 0);
    }
}

Bytes Document::Write(std::size_t minimumSize) const {
    // Links and start sectors are filled in on a copy, so the document stays unchanged and can be
    // written again.
    std::vector<Entry> entries = m_entries;
    for (const Entry& e : entries) {
        if (e.name.empty() || e.name.size() > kMaxNameChars) return {};
        // Streams of this size belong in ordinary sectors, which are not laid out here.
        if (e.data.size() >= kMiniStreamCutoff) return {};
    }
    LinkChildren(entries);

    // The mini stream: each stream's mini sectors, in entry order.
    Bytes mini;
    std::vector<std::uint32_t> miniFat;
    for (Entry& e : entries) {
        if (e.type != 2) continue;
        if (e.data.empty()) {
            e.start = kEndOfChain;
            continue;
        }
        // The next unused mini sector. A first stream of 100 bytes takes sectors 0 and 1 and is
        // padded to 128 bytes, so the next stream starts at 2.
        e.start = static_cast<std::uint32_t>(miniFat.size());
        const std::uint32_t count = Ceil(e.data.size(), kMiniSectorSize);
        miniFat.resize(miniFat.size() + count);
        Chain(miniFat, e.start, count);
        mini.insert(mini.end(), e.data.begin(), e.data.end());
        mini.resize(static_cast<std::size_t>(e.start + count) * kMiniSectorSize, 0);
    }

    // Sectors: FAT, directory, mini FAT, mini stream, then free ones.
    const std::uint32_t dirSectors = Ceil(entries.size() * kEntrySize, kSectorSize);
    const std::uint32_t miniFatSectors = Ceil(miniFat.size() * 4, kSectorSize);
    const std::uint32_t miniSectors = Ceil(mini.size(), kSectorSize);
    const std::uint32_t content = dirSectors + miniFatSectors + miniSectors;
    // The header fills the first 512 bytes and is not counted as a sector: a minimum of 4096 bytes
    // asks for 7 sectors.
    const std::uint32_t wanted = minimumSize > kSectorSize ? Ceil(minimumSize - kSectorSize, kSectorSize) : 0;
    std::uint32_t fatSectors = 1, total = 0;
    // The FAT also has to cover its own sectors, so its size is found by trial. 127 content
    // sectors fit with one FAT sector, 128 in all; 128 content sectors need two.
    for (;; ++fatSectors) {
        total = std::max(fatSectors + content, wanted);
        if (fatSectors * kIdsPerSector >= total) break;
    }
    if (fatSectors > kHeaderDifatSlots) return {};
    const std::uint32_t firstDir = fatSectors;
    const std::uint32_t firstMiniFat = firstDir + dirSectors;
    const std::uint32_t firstMini = firstMiniFat + miniFatSectors;

    std::vector<std::uint32_t> fat(fatSectors * kIdsPerSector, kFreeSect);
    for (std::uint32_t s = 0; s < fatSectors; ++s) fat[s] = kFatSect;
    Chain(fat, firstDir, dirSectors);
    Chain(fat, firstMiniFat, miniFatSectors);
    Chain(fat, firstMini, miniSectors);
    // The root entry's chain is the mini stream itself, which is why its size field below is that
    // of the mini stream.
    entries[kRootId].start = miniSectors ? firstMini : kEndOfChain;

    ByteWriter out;
    out.u64(0xE11AB1A1E011CFD0ull);  // signature D0 CF 11 E0 A1 B1 1A E1
    out.zeros(16);                   // header CLSID
    out.u16(0x003E);                 // minor version
    out.u16(0x0003);                 // major version
    out.u16(0xFFFE);                 // byte order mark
    out.u16(9);                      // 512-byte sectors
    out.u16(6);                      // 64-byte mini sectors
    out.zeros(6);
    out.u32(0);  // directory sector count: always 0 in version 3
    out.u32(fatSectors);
    out.u32(firstDir);
    out.u32(0);  // transaction signature
    out.u32(kMiniStreamCutoff);
    out.u32(miniFatSectors ? firstMiniFat : kEndOfChain);
    out.u32(miniFatSectors);
    out.u32(kEndOfChain);  // no DIFAT sectors
    out.u32(0);
    // The FAT occupies the first sectors of the file, so slot i simply names sector i.
    for (std::size_t i = 0; i < kHeaderDifatSlots; ++i) out.u32(i < fatSectors ? static_cast<std::uint32_t>(i) : kFreeSect);

    for (std::uint32_t id : fat) out.u32(id);
    for (const Entry& e : entries) {
        const std::size_t at = out.size();
        for (char c : e.name) out.u16(static_cast<std::uint8_t>(c));
        out.zeros(64 - (out.size() - at));
        // The length is in bytes and includes the NUL: "Root Entry" gives 22.
        out.u16(static_cast<std::uint16_t>((e.name.size() + 1) * 2));
        out.raw(std::string(1, static_cast<char>(e.type)));
        out.raw(std::string(1, static_cast<char>(e.black ? 1 : 0)));
        out.u32(e.left);
        out.u32(e.right);
        out.u32(e.child);
        out.raw(std::string(e.clsid.begin(), e.clsid.end()));
        out.u32(0);  // state bits
        out.u64(e.created);
        out.u64(e.modified);
        out.u32(e.start);
        out.u64(e.type == 5 ? mini.size() : e.data.size());
    }
    // A directory sector holds 4 entries, and the unused ones still need their three links set to
    // "none". Five entries fill two sectors, with 3 blanks.
    for (std::size_t i = entries.size(); i < dirSectors * kSectorSize / kEntrySize; ++i) {
        out.zeros(64 + 2 + 2);
        out.u32(kNoStream);
        out.u32(kNoStream);
        out.u32(kNoStream);
        out.zeros(kEntrySize - 80);
    }
    for (std::size_t i = 0; i < miniFatSectors * kIdsPerSector; ++i) out.u32(i < miniFat.size() ? miniFat[i] : kFreeSect);
    out.raw(mini);
    // The mini stream ends on a 64-byte boundary, but its last sector must be a full 512 bytes.
    out.alignTo(kSectorSize);
    out.zeros(static_cast<std::size_t>(total - fatSectors - content) * kSectorSize);
    return out.take();
}

}  // namespace resgen::cfb
