// Reading the generated resource files of the build tree.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace restest {

inline std::string ResourcePath(const std::string& file) { return std::string(ORVALEN_BINARY_DIR) + "/resources/" + file; }

inline std::string ReadResource(const std::string& file) {
    std::ifstream in(ResourcePath(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::uint32_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b.at(at)) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b.at(at + 1))) << 8;
}
inline std::uint32_t U32(const std::string& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
inline std::uint64_t U64(const std::string& b, std::size_t at) {
    return U32(b, at) | static_cast<std::uint64_t>(U32(b, at + 4)) << 32;
}

// Splits on CR LF; false if the text has a line feed without its CR or
// does not end with CR LF.
inline bool CrLfLines(const std::string& text, std::vector<std::string>& lines) {
    lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos || lf == start || text[lf - 1] != '\r') return false;
        lines.push_back(text.substr(start, lf - 1 - start));
        start = lf + 1;
    }
    return !lines.empty();
}

}  // namespace restest
