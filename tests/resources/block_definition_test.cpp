// The block definition document as the build wrote it: compound file header,
// sector chains, directory tree, time stamps and the streams' places.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/resources/resource_files.h"

namespace {
using restest::U16;
using restest::U32;
using restest::U64;

constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
constexpr std::uint64_t kGenerated = 132436764620000000ull;  // 2020-09-04 07:01:02 as a file time

struct DirEntry {
    std::string name;
    int type, color;
    std::uint32_t left, right, child, start;
    std::string clsid;
    std::uint64_t created, modified, size;
};

class BlockDefinition : public ::testing::Test {
protected:
    void SetUp() override {
        file = restest::ReadResource("ORVALEN.qrd");
        ASSERT_EQ(file.size(), 6144u);
        for (std::uint32_t i = 0; i < U32(file, 0x2C); ++i) {
            const std::uint32_t sector = U32(file, 0x4C + 4 * i);
            for (int k = 0; k < 128; ++k) fat.push_back(U32(file, Offset(sector) + 4 * k));
        }
        for (std::uint32_t s : Chain(fat, U32(file, 0x30), "directory"))
            for (int k = 0; k < 4; ++k) entries.push_back(Entry(Offset(s) + 128 * k));
        for (std::uint32_t s : Chain(fat, U32(file, 0x3C), "mini FAT"))
            for (int k = 0; k < 128; ++k) miniFat.push_back(U32(file, Offset(s) + 4 * k));
    }
    static std::size_t Offset(std::uint32_t sector) { return 512 * (static_cast<std::size_t>(sector) + 1); }

    std::vector<std::uint32_t> Chain(const std::vector<std::uint32_t>& table, std::uint32_t first, const char* what) {
        std::vector<std::uint32_t> chain;
        for (std::uint32_t s = first; s != kEnd; s = table.at(s)) {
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
        auto walk = [&](auto& self, std::uint32_t id, bool parentRed, int blacks) -> void {
            if (id == kNone) {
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

    std::string file;
    std::vector<std::uint32_t> fat, miniFat;
    std::vector<DirEntry> entries;
};

TEST_F(BlockDefinition, HeaderIsVersion3WithSmallSectorsAndMiniStreamCutoff) {
    EXPECT_EQ(file.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_EQ(file.substr(8, 16), std::string(16, '\0'));
    const std::uint32_t fields[][2] = {{0x18, 0x3E}, {0x1A, 3}, {0x1C, 0xFFFE}, {0x1E, 9}, {0x20, 6}};
    for (const auto& [at, value] : fields) EXPECT_EQ(U16(file, at), value) << "field at " << at;
    EXPECT_EQ(U32(file, 0x28), 0u);     // no directory sector count in version 3
    EXPECT_EQ(U32(file, 0x38), 4096u);  // mini stream cutoff
    EXPECT_EQ(U32(file, 0x44), kEnd);   // no DIFAT sectors
    EXPECT_EQ(U32(file, 0x48), 0u);
}

TEST_F(BlockDefinition, EverySectorIsInExactlyOneChainOrFree) {
    const std::size_t sectors = file.size() / 512 - 1;
    std::map<std::uint32_t, std::string> owner;
    auto claim = [&](const std::vector<std::uint32_t>& chain, const std::string& what) {
        for (std::uint32_t s : chain) EXPECT_TRUE(owner.emplace(s, what).second) << "sector " << s << " twice";
    };
    std::vector<std::uint32_t> fatSectors;
    for (std::uint32_t i = 0; i < U32(file, 0x2C); ++i) fatSectors.push_back(U32(file, 0x4C + 4 * i));
    for (std::uint32_t s : fatSectors) EXPECT_EQ(fat.at(s), kFatSect);
    claim(fatSectors, "FAT");
    claim(Chain(fat, U32(file, 0x30), "directory"), "directory");
    claim(Chain(fat, U32(file, 0x3C), "mini FAT"), "mini FAT");
    claim(Chain(fat, entries.at(0).start, "mini stream"), "mini stream");
    for (std::uint32_t s = 0; s < fat.size(); ++s) {
        if (!owner.count(s) || s >= sectors) {
            EXPECT_EQ(fat[s], kFree) << "sector " << s << " neither used nor free";
        }
    }
    EXPECT_LT(owner.size(), sectors) << "the document keeps free sectors";
}

TEST_F(BlockDefinition, DirectoryHoldsTheModelStorageAndItsStreams) {
    ASSERT_GE(entries.size(), 6u);
    EXPECT_EQ(entries[0].name, "Root Entry");
    EXPECT_EQ(entries[0].type, 5);
    EXPECT_EQ(Children(0), (std::vector<std::string>{"Orvalen", "CONTENTS"}));
    std::uint32_t model = kNone;
    for (std::uint32_t id = 0; id < entries.size(); ++id)
        if (entries[id].name == "Orvalen") model = id;
    ASSERT_NE(model, kNone);
    EXPECT_EQ(entries[model].type, 1);
    EXPECT_EQ(Children(model), (std::vector<std::string>{"PORTDEF", "CONTENTS", "TEMPLATE"}));
    for (std::size_t id = 6; id < entries.size(); ++id) {
        EXPECT_EQ(entries[id].type, 0) << "unused entry " << id;
        EXPECT_EQ(entries[id].left, kNone);
        EXPECT_EQ(entries[id].child, kNone);
    }
}

TEST_F(BlockDefinition, ClassIdAndTimesAreTheGenerationTime) {
    const std::string clsid("\x58\x2C\x7D\x3B\xE4\x91\x06\x4F\xA2\xD3\x5C\x8E\x1F\x74\xB6\x90", 16);
    for (const DirEntry& e : entries) {
        SCOPED_TRACE(e.name);
        if (e.type == 5) {
            EXPECT_EQ(e.clsid, clsid);
            EXPECT_EQ(e.created, 0u);
            EXPECT_EQ(e.modified, kGenerated);
        } else if (e.type == 1) {
            EXPECT_EQ(e.created, kGenerated);
            EXPECT_EQ(e.modified, kGenerated);
        } else {
            EXPECT_EQ(e.created, 0u);
            EXPECT_EQ(e.modified, 0u);
            EXPECT_EQ(e.clsid, std::string(16, '\0'));
        }
    }
}

TEST_F(BlockDefinition, StreamsLiveInDisjointMiniStreamChainsOfTheirSize) {
    const std::map<std::string, std::uint64_t> sizes = {
        {"CONTENTS", 54}, {"Orvalen/CONTENTS", 590}, {"Orvalen/TEMPLATE", 141}, {"Orvalen/PORTDEF", 472}};
    std::set<std::uint32_t> used;
    std::string mini;
    for (std::uint32_t s : Chain(fat, entries[0].start, "mini stream")) mini += file.substr(Offset(s), 512);
    int checked = 0;
    for (const auto& [key, id] : Paths()) {
        const DirEntry& e = entries.at(id);
        if (e.type != 2) continue;
        ASSERT_TRUE(sizes.count(key)) << key;
        EXPECT_EQ(e.size, sizes.at(key)) << key;
        const std::vector<std::uint32_t> chain = Chain(miniFat, e.start, e.name.c_str());
        EXPECT_EQ(chain.size(), (e.size + 63) / 64) << key;
        for (std::uint32_t m : chain) EXPECT_TRUE(used.insert(m).second) << key << " shares mini sector " << m;
        EXPECT_LE(64 * (std::size_t{chain.back()} + 1), entries[0].size);
        if (e.name == "TEMPLATE") {
            EXPECT_EQ(U32(mini, 64 * std::size_t{chain.front()}), 137u);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

}  // namespace
