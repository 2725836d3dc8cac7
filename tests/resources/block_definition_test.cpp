// The block definition document as the build wrote it: compound file header,
// sector chains, directory tree, time stamps and the streams' places.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/resources/compound_file.h"

namespace {
using restest::U16;
using restest::U32;

using restest::kEnd;
using restest::kFatSect;
using restest::kFree;
using restest::kNone;
using restest::DirEntry;

// File times count 100-nanosecond ticks from 1601 in UTC, so the seven zeros at the end make this
// a whole second.
constexpr std::uint64_t kGenerated = 132436764620000000ull;  // 2020-09-04 07:01:02 as a file time

class BlockDefinition : public ::testing::Test, protected restest::CompoundFile {
protected:
    void SetUp() override {
        Load(restest::ReadResource("ORVALEN.qrd"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on
        // this size.
        ASSERT_EQ(file.size(), 6144u);
    }
};

TEST_F(BlockDefinition, HeaderIsVersion3WithSmallSectorsAndMiniStreamCutoff) {
    EXPECT_EQ(file.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_EQ(file.substr(8, 16), std::string(16, '\0'));
    // Offsets with their 16-bit values: minor and major version, byte order mark, then the sector
    // sizes as powers of two, 2^9 = 512 and 2^6 = 64.
    const std::uint32_t fields[][2] = {{0x18, 0x3E}, {0x1A, 3}, {0x1C, 0xFFFE}, {0x1E, 9}, {0x20, 6}};
    for (const auto& [at, value] : fields) EXPECT_EQ(U16(file, at), value) << "field at " << at;
    EXPECT_EQ(U32(file, 0x28), 0u);     // no directory sector count in version 3
    EXPECT_EQ(U32(file, 0x38), 4096u);  // mini stream cutoff
    EXPECT_EQ(U32(file, 0x44), kEnd);   // no DIFAT sectors
    EXPECT_EQ(U32(file, 0x48), 0u);
}

TEST_F(BlockDefinition, EverySectorIsInExactlyOneChainOrFree) {
    // The header takes one 512-byte block, hence the minus one: 6144 / 512 - 1 = 11, sectors 0 to
    // 10.
    const std::size_t sectors = file.size() / 512 - 1;
    std::map<std::uint32_t, std::string> owner;
    // emplace returns false for a sector that already has an owner, which catches two chains that
    // meet as well as a chain that repeats a sector.
    auto claim = [&](const std::vector<std::uint32_t>& chain, const std::string& what) {
        for (std::uint32_t s : chain) EXPECT_TRUE(owner.emplace(s, what).second) << "sector " << s << " twice";
    };
    std::vector<std::uint32_t> fatSectors;
    for (std::uint32_t i = 0; i < U32(file, 0x2C); ++i) fatSectors.push_back(U32(file, 0x4C + 4 * i));
    // FAT sectors are not linked into a chain: the header lists them and their own slots hold a
    // mark, so Chain cannot collect them.
    for (std::uint32_t s : fatSectors) EXPECT_EQ(fat.at(s), kFatSect);
    claim(fatSectors, "FAT");
    claim(Chain(fat, U32(file, 0x30), "directory"), "directory");
    claim(Chain(fat, U32(file, 0x3C), "mini FAT"), "mini FAT");
    claim(Chain(fat, entries.at(0).start, "mini stream"), "mini stream");
    // The FAT has 128 slots for each FAT sector, more than the file has sectors, so the slots past
    // the end must read free too.
    for (std::uint32_t s = 0; s < fat.size(); ++s) {
        if (!owner.count(s) || s >= sectors) {
            EXPECT_EQ(fat[s], kFree) << "sector " << s << " neither used nor free";
        }
    }
    EXPECT_LT(owner.size(), sectors) << "the document keeps free sectors";
}

TEST_F(BlockDefinition, DirectoryHoldsTheModelStorageAndItsStreams) {
    // Root, model storage and four streams make six. Entries come four to a sector, so there are
    // at least eight, and those from id 6 on are padding.
    ASSERT_GE(entries.size(), 6u);
    EXPECT_EQ(entries[0].name, "Root Entry");
    EXPECT_EQ(entries[0].type, 5);
    // Siblings sort by name length first and then by letters, so the 7-letter Orvalen comes before
    // CONTENTS.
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
    // Type 5 is the root, 1 a storage, 2 a stream and 0 an unused entry; the last branch covers
    // both streams and unused entries.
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
    // Keys are full paths because CONTENTS occurs both under the root and under the model.
    const std::map<std::string, std::uint64_t> sizes = {
        {"CONTENTS", 54}, {"Orvalen/CONTENTS", 590}, {"Orvalen/TEMPLATE", 141}, {"Orvalen/PORTDEF", 472}};
    std::set<std::uint32_t> used;
    const std::string mini = MiniStream();
    int checked = 0;
    for (const auto& [key, id] : Paths()) {
        const DirEntry& e = entries.at(id);
        if (e.type != 2) continue;
        ASSERT_TRUE(sizes.count(key)) << key;
        EXPECT_EQ(e.size, sizes.at(key)) << key;
        const std::vector<std::uint32_t> chain = Chain(miniFat, e.start, e.name.c_str());
        // Rounds up to whole 64-byte mini sectors: 590 bytes need (590 + 63) / 64 = 10, and 54
        // bytes need 1.
        EXPECT_EQ(chain.size(), (e.size + 63) / 64) << key;
        for (std::uint32_t m : chain) EXPECT_TRUE(used.insert(m).second) << key << " shares mini sector " << m;
        EXPECT_LE(64 * (std::size_t{chain.back()} + 1), entries[0].size);
        if (e.name == "TEMPLATE") {
            // The first number counts the bytes after itself: 141 - 4 = 137.
            EXPECT_EQ(U32(mini, 64 * std::size_t{chain.front()}), 137u);
        }
        ++checked;
    }
    // The loop sees only the streams that are present, so the count catches a missing one.
    EXPECT_EQ(checked, 4);
}

}  // namespace
