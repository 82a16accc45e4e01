// The version block reader on blocks laid out as a resource compiler lays
// them out, and on damaged ones.
#include "app/version_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quenlet::app {
namespace {

using Bytes = std::vector<uint8_t>;

void put_word(Bytes& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void pad(Bytes& out) {
    while (out.size() % 4) out.push_back(0);
}

// One node: length, value length, type, key, value, children; every part on
// a 32-bit boundary (the nodes are built at aligned places).
Bytes node(std::u16string_view key, const Bytes& value, size_t value_length, bool text,
           const std::vector<Bytes>& children = {}) {
    Bytes out(6);
    for (char16_t c : key) put_word(out, c);
    put_word(out, 0);
    pad(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        pad(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    out[0] = static_cast<uint8_t>(out.size());
    out[1] = static_cast<uint8_t>(out.size() >> 8);
    out[2] = static_cast<uint8_t>(value_length);
    out[4] = text ? 1 : 0;
    return out;
}

Bytes string(std::u16string_view key, std::u16string_view text) {
    Bytes value;
    for (char16_t c : text) put_word(value, c);
    put_word(value, 0);
    return node(key, value, text.size() + 1, true);
}

Bytes block(const std::vector<Bytes>& strings) {
    Bytes fixed(52, 0);
    fixed[0] = 0xBD, fixed[1] = 0x04, fixed[2] = 0xEF, fixed[3] = 0xFE;
    Bytes translation;
    put_word(translation, 0x0000);
    put_word(translation, 1200);
    return node(u"VS_VERSION_INFO", fixed, fixed.size(), false,
                {node(u"StringFileInfo", {}, 0, true, {node(u"000004b0", {}, 0, true, strings)}),
                 node(u"VarFileInfo", {}, 0, true,
                      {node(u"Translation", translation, translation.size(), false)})});
}

TEST(VersionBlock, ReadsTheValueOfAKey) {
    // Keys of odd and even length put the values on either side of a pad.
    const Bytes bytes =
        block({string(u"CompanyName", u"tarvel"), string(u"FileVersion", u"0.1.0"),
               string(u"ProductName", u"安装"), string(u"ProductVersion", u"0.1.0")});
    EXPECT_EQ(version_string(bytes, u"CompanyName"), "tarvel");
    EXPECT_EQ(version_string(bytes, u"ProductName"), "安装");
    EXPECT_EQ(version_string(bytes, u"ProductVersion"), "0.1.0");
    EXPECT_EQ(version_string(bytes, u"Product"), std::nullopt);
    // The fixed information and the translation are no string values.
    EXPECT_EQ(version_string(bytes, u"Translation"), std::nullopt);
    EXPECT_EQ(version_string(bytes, u"VS_VERSION_INFO"), std::nullopt);
}

TEST(VersionBlock, DamagedBlocksGiveNothing) {
    const Bytes bytes = block({string(u"ProductVersion", u"0.1.0")});
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_EQ(version_string(std::span(bytes).first(size), u"ProductVersion"), std::nullopt)
            << size;
    // A string node claiming more than its table holds.
    Bytes long_child = bytes;
    const Bytes key = string(u"ProductVersion", u"0.1.0");
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end()) - bytes.begin();
    ASSERT_LT(static_cast<size_t>(at), bytes.size());
    long_child[static_cast<size_t>(at)] = 0xFF;
    EXPECT_EQ(version_string(long_child, u"ProductVersion"), std::nullopt);
    // A key without its NUL inside the node.
    const Bytes no_nul = {10, 0, 0, 0, 0, 0, 'V', 0, 'S', 0};
    EXPECT_EQ(version_string(no_nul, u"ProductVersion"), std::nullopt);
}

}  // namespace
}  // namespace quenlet::app
