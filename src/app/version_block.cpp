#include "app/version_block.h"

#include "text/utf8.h"

namespace quenlet::app {
namespace {

// One node of the block: a 16-bit length (the node with its children), the
// value's length, its type, a NUL-terminated UTF-16 key, then the value and
// the children, each starting on a 32-bit boundary of the block.
struct Node {
    size_t value_at = 0;  // the value, then the children
    size_t end = 0;
    std::u16string key;
};

uint16_t word_at(std::span<const uint8_t> block, size_t at) {
    return static_cast<uint16_t>(block[at] | block[at + 1] << 8);
}

size_t aligned(size_t at) {
    return (at + 3) & ~size_t{3};
}

std::optional<Node> read_node(std::span<const uint8_t> block, size_t at, size_t limit) {
    if (at + 6 > limit) return std::nullopt;
    const size_t length = word_at(block, at);
    if (length < 6 || at + length > limit) return std::nullopt;
    Node node;
    node.end = at + length;
    size_t p = at + 6;
    for (;; p += 2) {
        if (p + 2 > node.end) return std::nullopt;
        const char16_t c = word_at(block, p);
        if (c == 0) break;
        node.key += c;
    }
    node.value_at = aligned(p + 2);
    return node;
}

// The children of a node whose value is empty (the tables and their lists).
template <class Visit>
bool each_child(std::span<const uint8_t> block, const Node& parent, size_t first, Visit visit) {
    for (size_t at = aligned(first); at < parent.end;) {
        const auto child = read_node(block, at, parent.end);
        if (!child) return false;
        if (visit(*child)) return true;
        at = aligned(child->end);
    }
    return false;
}

}  // namespace

std::optional<std::string> version_string(std::span<const uint8_t> block, std::u16string_view key) {
    const auto root = read_node(block, 0, block.size());
    if (!root) return std::nullopt;
    // The root's value is the fixed file information, of its stated size.
    const size_t children = root->value_at + word_at(block, 2);
    std::optional<std::string> found;
    each_child(block, *root, children, [&](const Node& info) {
        if (info.key != u"StringFileInfo") return false;
        return each_child(block, info, info.value_at, [&](const Node& table) {
            return each_child(block, table, table.value_at, [&](const Node& string) {
                if (string.key != key) return false;
                std::u16string text;
                for (size_t p = string.value_at; p + 2 <= string.end; p += 2) {
                    const char16_t c = word_at(block, p);
                    if (c == 0) break;
                    text += c;
                }
                found = text::utf16_to_utf8<char16_t>(text);
                return true;
            });
        });
    });
    return found;
}

}  // namespace quenlet::app
