// A small writer of compound files (structured storage, major version 3)
// whose streams all live in the mini stream: the block definition document
// needs no more, and a writer this small keeps the layout under our control.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/generator/bytes.h"

namespace resgen::cfb {

using Clsid = std::array<std::uint8_t, 16>;  // on-disk byte order

// "{3B7D2C58-91E4-4F06-A2D3-5C8E1F74B690}" → on-disk order (first three
// groups little-endian). False on a malformed text.
bool ParseClsid(const std::string& text, Clsid& out);

constexpr std::uint32_t kRootId = 0;
constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kMiniStreamCutoff = 4096;

class Document {
public:
    Document();
    void SetRoot(const Clsid& clsid, std::uint64_t modified);
    // Both return the new entry's id.
    std::uint32_t AddStorage(std::uint32_t parent, const std::string& name, std::uint64_t created,
                             std::uint64_t modified);
    std::uint32_t AddStream(std::uint32_t parent, const std::string& name, Bytes data);

    // The whole file. Sectors beyond those the content needs are left free
    // until the file is at least `minimumSize` bytes. Empty on content this
    // writer cannot hold (a stream at or above the cutoff, a name too long).
    Bytes Write(std::size_t minimumSize = 0) const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    struct Entry {
        std::string name;
        std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
        std::uint32_t parent = kNone;
        Clsid clsid{};
        std::uint64_t created = 0, modified = 0;
        Bytes data;
        std::uint32_t left = kNone, right = kNone, child = kNone;
        bool black = true;
        std::uint32_t start = 0;
    };
    std::uint32_t Add(Entry entry);
    void LinkChildren(std::vector<Entry>& entries) const;
    std::vector<Entry> m_entries;
};

}  // namespace resgen::cfb
