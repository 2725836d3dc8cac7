// The version block as the build wrote it, read node by node.
#include <gtest/gtest.h>

#include "tests/resources/resource_files.h"

namespace {
using restest::U16;
using restest::U32;

// One node of the block's tree. Its own length field steers the walk in Read and is not kept. The
// key is narrowed to one byte per 16-bit unit, which is enough for the plain ASCII names compared
// here.
struct Node {
    std::string key;
    std::uint32_t type = 0, valueLength = 0;
    std::string value;  // raw bytes
    std::vector<Node> children;
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8. Offsets count from the start of the
// whole block, so nested nodes share one grid.
std::size_t Align(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// Reads the node at `at`; every part starts on a 32-bit boundary and the
// children fill the node's length.
Node Read(const std::string& b, std::size_t at) {
    Node n;
    const std::size_t end = at + U16(b, at);
    n.valueLength = U16(b, at + 2);
    n.type = U16(b, at + 4);
    std::size_t p = at + 6;
    for (; U16(b, p) != 0; p += 2) n.key += static_cast<char>(U16(b, p));
    p = Align(p + 2);
    // A text node (type 1) counts its value in 16-bit units, a binary one in bytes: a valueLength
    // of 8 means 16 bytes of text but 8 bytes of binary data.
    const std::size_t valueBytes = n.type == 1 ? 2 * n.valueLength : n.valueLength;
    n.value = b.substr(p, valueBytes);
    // A child's length leaves out the padding after it, so the step to the next sibling is rounded
    // up. After the last child p may therefore lie up to three bytes past end, which is why the
    // check below allows Align(end).
    for (p = Align(p + valueBytes); p < end; p = Align(p + U16(b, p))) n.children.push_back(Read(b, p));
    EXPECT_LE(p, Align(end)) << n.key << ": a child runs past its parent";
    return n;
}

// Narrows the value to bytes and drops one closing NUL, so the "Orvalen" entry reads as 7
// characters where its valueLength is 8.
std::string Text(const Node& n) {
    std::string t;
    for (std::size_t i = 0; i + 1 < n.value.size(); i += 2) t += static_cast<char>(U16(n.value, i));
    if (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

TEST(VersionBlock, FixedPartCarriesVersionsFlagsAndFileType) {
    const std::string b = restest::ReadResource("version.bin");
    ASSERT_GT(b.size(), 100u);
    EXPECT_EQ(U16(b, 0), b.size());
    const Node root = Read(b, 0);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    // These two must stop the test on failure: the loop below reads 13 words of 4 bytes, exactly
    // 52.
    ASSERT_EQ(root.valueLength, 52u);
    ASSERT_EQ(root.value.size(), 52u);
    // A version takes two words, each holding two 16-bit numbers with the first in the high half:
    // 38 << 16 followed by 380 is 38.0.0.380.
    const std::uint32_t expected[] = {0xFEEF04BD, 0x00010000, 38u << 16, 380, 38u << 16, 0, 0x3F, 0, 0x40004, 2, 0, 0, 0};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(U32(root.value, 4 * i), expected[i]) << "field " << i;
}

TEST(VersionBlock, StringTableAndTranslation) {
    const Node root = Read(restest::ReadResource("version.bin"), 0);
    ASSERT_EQ(root.children.size(), 2u);
    const Node& strings = root.children[0];
    EXPECT_EQ(strings.key, "StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    const Node& table = strings.children[0];
    EXPECT_EQ(table.key, "080904b0");
    // Entries are compared by position, so the order counts. The empty texts beside Comments and
    // LegalCopyright are not compared; the other empty ones are.
    const std::vector<std::pair<std::string, std::string>> fixed = {
        {"Comments", ""}, {"CompanyName", ""}, {"FileDescription", "Orvalen"}, {"FileVersion", "38, 0, 0, 380"},
        {"InternalName", "Orvalen"}, {"LegalCopyright", ""}, {"LegalTrademarks", ""},
        {"OriginalFilename", "Orvalen.dll"}, {"PrivateBuild", ""}, {"ProductName", "Orvalen"},
        {"ProductVersion", "38, 0, 0, 0"}, {"SpecialBuild", ""}};
    ASSERT_EQ(table.children.size(), fixed.size());
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        const Node& entry = table.children[i];
        EXPECT_EQ(entry.key, fixed[i].first);
        EXPECT_EQ(entry.type, 1u);
        EXPECT_EQ(entry.valueLength, Text(entry).size() + 1) << entry.key << ": length counts the NUL";
        // Comments and the rights notice are ours to word; the rest is fixed.
        if (entry.key != "Comments" && entry.key != "LegalCopyright") {
            EXPECT_EQ(Text(entry), fixed[i].second) << entry.key;
        } else {
            EXPECT_FALSE(Text(entry).empty()) << entry.key;
        }
    }
    const Node& vars = root.children[1];
    EXPECT_EQ(vars.key, "VarFileInfo");
    ASSERT_EQ(vars.children.size(), 1u);
    EXPECT_EQ(vars.children[0].key, "Translation");
    EXPECT_EQ(vars.children[0].type, 0u);
    // Two little-endian words: 09 08 is 0x0809 and B0 04 is 0x04B0, the same pair that the table
    // key 080904b0 spells.
    EXPECT_EQ(vars.children[0].value, std::string("\x09\x08\xB0\x04", 4));  // 0x0809, code page 1200
}

}  // namespace
