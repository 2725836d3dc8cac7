// Little-endian byte building for the binary resources.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace resgen {

using Bytes = std::vector<std::uint8_t>;

class ByteWriter {
public:
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void raw(std::string_view text) { append(text.data(), text.size()); }
    void raw(const Bytes& bytes) { append(bytes.data(), bytes.size()); }
    void zeros(std::size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    // A 32-bit length that counts the text and its terminating NUL, then both.
    void countedText(std::string_view text) {
        u32(static_cast<std::uint32_t>(text.size() + 1));
        raw(text);
        m_bytes.push_back(0);
    }
    // NUL-terminated UTF-16LE of an ASCII text.
    void wide(std::string_view text) {
        for (char c : text) u16(static_cast<std::uint8_t>(c));
        u16(0);
    }
    void alignTo(std::size_t boundary) {
        while (m_bytes.size() % boundary != 0) m_bytes.push_back(0);
    }
    // Overwrites a 16-bit field written earlier (lengths known only later).
    void patch16(std::size_t at, std::uint16_t v) {
        m_bytes[at] = static_cast<std::uint8_t>(v);
        m_bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }

    std::size_t size() const { return m_bytes.size(); }
    const Bytes& bytes() const { return m_bytes; }
    Bytes take() { return std::move(m_bytes); }

private:
    void append(const void* data, std::size_t count) {
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + count);
        if (count) std::memcpy(m_bytes.data() + at, data, count);
    }
    void put(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    Bytes m_bytes;
};

}  // namespace resgen
