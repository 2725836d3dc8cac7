// The version block in the standard layout: each node is a 16-bit length,
// value length and type, a NUL-ended UTF-16 key, its value and its children,
// every part starting on a 32-bit boundary.
#include <functional>

#include "resources/generator/model_data.h"
#include "resources/generator/resources.h"

namespace resgen {
namespace {

enum NodeType : std::uint16_t { kBinary = 0, kText = 1 };

// `value` writes the node's value; `valueLength` counts it in the node's
// units (bytes for binary values, characters with the NUL for text).
void Node(ByteWriter& w, const char* key, NodeType type, std::uint16_t valueLength,
          const std::function<void()>& value, const std::function<void()>& children) {
    w.alignTo(4);
    const std::size_t start = w.size();
    w.u16(0);  // length, patched below
    w.u16(valueLength);
    w.u16(type);
    w.wide(key);
    w.alignTo(4);
    if (value) value();
    if (children) children();
    w.patch16(start, static_cast<std::uint16_t>(w.size() - start));
}

void TextEntry(ByteWriter& w, const char* key, const std::string& text) {
    Node(w, key, kText, static_cast<std::uint16_t>(text.size() + 1), [&] { w.wide(text); }, nullptr);
}

}  // namespace

Bytes VersionBlock() {
    const VersionData& v = Version();
    auto pack = [](const std::uint16_t* parts, int at) {
        return static_cast<std::uint32_t>(parts[at]) << 16 | parts[at + 1];
    };
    ByteWriter w;
    auto fixed = [&] {
        w.u32(0xFEEF04BD);  // signature
        w.u32(0x00010000);  // structure version
        w.u32(pack(v.fileVersion, 0));
        w.u32(pack(v.fileVersion, 2));
        w.u32(pack(v.productVersion, 0));
        w.u32(pack(v.productVersion, 2));
        w.u32(v.flagMask);
        w.u32(v.flags);
        w.u32(v.os);
        w.u32(v.fileType);
        w.u32(v.fileSubtype);
        w.u32(0);  // file date
        w.u32(0);
    };
    auto strings = [&] {
        Node(w, "StringFileInfo", kText, 0, nullptr, [&] {
            Node(w, v.stringTable, kText, 0, nullptr, [&] {
                for (const auto& [key, text] : v.strings) TextEntry(w, key, text);
            });
        });
    };
    auto translation = [&] {
        Node(w, "VarFileInfo", kText, 0, nullptr, [&] {
            Node(w, "Translation", kBinary, 4, [&] {
                w.u16(v.language);
                w.u16(v.codePage);
            }, nullptr);
        });
    };
    Node(w, "VS_VERSION_INFO", kBinary, 52, fixed, [&] {
        strings();
        translation();
    });
    return w.take();
}

}  // namespace resgen
