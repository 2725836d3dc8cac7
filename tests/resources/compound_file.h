// Reading the block definition document back: the FAT, the directory, the
// mini FAT and the streams, so that tests can check both the layout and what
// each stream holds.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/resources/resource_files.h"

namespace restest {

// kFree and kNone share a value but belong to different tables: kFree marks an unused sector slot,
// kNone an absent link between directory entries.
constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;

struct DirEntry {
    std::string name;
    // Color 0 is red and 1 is black, which lets ChildIds add it up as a count of black nodes.
    int type, color;
    std::uint32_t left, right, child, start;
    std::string clsid;
    std::uint64_t created, modified, size;
};

class CompoundFile {
public:
    // Reads the tables of a document held in `bytes`.
    void Load(std::string bytes) {
        // Load appends to the tables without clearing them, so one object reads one document. The
        // FAT has to be filled first, because the directory and the mini FAT are found by
        // following chains in it.
        file = std::move(bytes);
        for (std::uint32_t i = 0; i < U32(file, 0x2C); ++i) {
            const std::uint32_t sector = U32(file, 0x4C + 4 * i);
            for (int k = 0; k < 128; ++k) fat.push_back(U32(file, Offset(sector) + 4 * k));
        }
        for (std::uint32_t s : Chain(fat, U32(file, 0x30), "directory"))
            for (int k = 0; k < 4; ++k) entries.push_back(Entry(Offset(s) + 128 * k));
        for (std::uint32_t s : Chain(fat, U32(file, 0x3C), "mini FAT"))
            for (int k = 0; k < 128; ++k) miniFat.push_back(U32(file, Offset(s) + 4 * k));
    }
    // Sector 0 starts right after the 512-byte header, so sector 3 lies at 512 * 4 = 2048.
    static std::size_t Offset(std::uint32_t sector) { return 512 * (static_cast<std::size_t>(sector) + 1); }

    // Follows the links from first up to kEnd; a start of kEnd gives an empty chain. A broken
    // chain adds a failure, and the sectors gathered so far are returned.
    std::vector<std::uint32_t> Chain(const std::vector<std::uint32_t>& table, std::uint32_t first, const char* what) {
        std::vector<std::uint32_t> chain;
        for (std::uint32_t s = first; s != kEnd; s = table.at(s)) {
            // This test comes before the table is read at s, so a stray mark such as kFree ends
            // the walk without an exception. A chain longer than its table must run in a circle,
            // and the length test ends it.
            if (s >= table.size() || chain.size() > table.size()) {
                ADD_FAILURE() << what << ": broken chain at " << s;
                break;
            }
            chain.push_back(s);
        }
        return chain;
    }

    DirEntry Entry(std::size_t at) const {
        DirEntry e;
        const std::uint32_t nameBytes = U16(file, at + 0x40);
        // nameBytes includes the two bytes of the closing NUL: for Orvalen it is 16, i runs from 0
        // to 12 and seven characters result. Adding 2 to i, rather than subtracting it from
        // nameBytes, keeps a zero length from wrapping.
        for (std::uint32_t i = 0; i + 2 < nameBytes; i += 2) e.name += static_cast<char>(U16(file, at + i));
        e.type = static_cast<std::uint8_t>(file[at + 0x42]);
        e.color = static_cast<std::uint8_t>(file[at + 0x43]);
        e.left = U32(file, at + 0x44);
        e.right = U32(file, at + 0x48);
        e.child = U32(file, at + 0x4C);
        e.clsid = file.substr(at + 0x50, 16);
        e.created = U64(file, at + 0x64);
        e.modified = U64(file, at + 0x6C);
        e.start = U32(file, at + 0x74);
        e.size = U64(file, at + 0x78);
        return e;
    }

    // In-order ids of a storage's children; checks the red-black rules.
    std::vector<std::uint32_t> ChildIds(std::uint32_t storage) {
        std::vector<std::uint32_t> ids;
        std::set<int> blackHeights;
        // A lambda cannot name itself, so walk receives itself as its first argument.
        auto walk = [&](auto& self, std::uint32_t id, bool parentRed, int blacks) -> void {
            if (id == kNone) {
                // Each missing child ends one path. The set keeps the distinct black counts, so a
                // single value means that the paths agree; an empty storage also records one.
                blackHeights.insert(blacks);
                return;
            }
            const DirEntry& e = entries.at(id);
            EXPECT_FALSE(parentRed && e.color == 0) << e.name << ": red child of a red node";
            self(self, e.left, e.color == 0, blacks + e.color);
            ids.push_back(id);
            self(self, e.right, e.color == 0, blacks + e.color);
        };
        walk(walk, entries.at(storage).child, false, 0);
        EXPECT_EQ(blackHeights.size(), 1u) << "paths with different black counts";
        return ids;
    }
    std::vector<std::string> Children(std::uint32_t storage) {
        std::vector<std::string> names;
        for (std::uint32_t id : ChildIds(storage)) names.push_back(entries.at(id).name);
        return names;
    }
    // Entry ids by path, "Orvalen/TEMPLATE".
    std::map<std::string, std::uint32_t> Paths() {
        std::map<std::string, std::uint32_t> paths;
        auto add = [&](auto& self, std::uint32_t storage, const std::string& prefix) -> void {
            for (std::uint32_t id : ChildIds(storage)) {
                paths[prefix + entries.at(id).name] = id;
                if (entries.at(id).type == 1) self(self, id, prefix + entries.at(id).name + "/");
            }
        };
        add(add, 0, "");
        return paths;
    }

    // The root's mini stream, which holds every stream below the cutoff.
    std::string MiniStream() {
        std::string mini;
        // The mini stream itself lies in ordinary 512-byte sectors chained in the FAT; the padding
        // at its end stays on.
        for (std::uint32_t s : Chain(fat, entries.at(0).start, "mini stream")) mini += file.substr(Offset(s), 512);
        return mini;
    }

    // The bytes of the stream at `path`; empty, with a failure, if there is none.
    std::string Stream(const std::string& path) {
        const auto paths = Paths();
        const auto found = paths.find(path);
        if (found == paths.end() || entries.at(found->second).type != 2) {
            ADD_FAILURE() << "no stream " << path;
            return {};
        }
        const DirEntry& e = entries.at(found->second);
        const bool inMini = e.size < U32(file, 0x38);
        const std::string source = inMini ? MiniStream() : file;
        const std::size_t unit = inMini ? 64 : 512;
        std::string bytes;
        // Mini sectors count from the start of the mini stream, with no header before them: mini
        // sector 3 is at 192, while file sector 3 is at 2048.
        for (std::uint32_t s : Chain(inMini ? miniFat : fat, e.start, e.name.c_str()))
            bytes += source.substr(inMini ? unit * s : Offset(s), unit);
        if (bytes.size() < e.size) ADD_FAILURE() << path << ": chain shorter than the stream";
        // Cuts the padding of the last unit: a stream of 141 bytes is read as three mini sectors,
        // 192 bytes.
        return bytes.substr(0, static_cast<std::size_t>(e.size));
    }

    std::string file;
    std::vector<std::uint32_t> fat, miniFat;
    std::vector<DirEntry> entries;
};

}  // namespace restest
