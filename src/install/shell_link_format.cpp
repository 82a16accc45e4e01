#include "install/shell_link_format.h"

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "text/windows_names.h"

namespace quenlet::install {
namespace {

using text::is_separator;

constexpr uint32_t kHasLinkTargetIdList = 0x01;
constexpr uint32_t kHasRelativePath = 0x08;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kIsUnicode = 0x80;

constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kAttributeNormal = 0x80;

// 00021401-0000-0000-C000-000000000046 in GUID byte order.
constexpr std::array<uint8_t, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// "This PC": 20D04FE0-3AEA-1069-A2D8-08002B30309D in GUID byte order.
constexpr std::array<uint8_t, 16> kComputerClsid = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                                    0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

// Version 9 of the 0xBEEF0004 block (Windows 8.1 and later): the long name
// starts 46 bytes in.
constexpr uint16_t kExtensionVersion = 9;
constexpr uint16_t kExtensionNameOffset = 46;

class Writer {
  public:
    void u8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void zeros(size_t n) { bytes_.append(n, '\0'); }
    void raw(std::span<const uint8_t> data) {
        for (const uint8_t b : data) u8(b);
    }
    void utf16(std::u16string_view text) {
        for (const char16_t c : text) u16(static_cast<uint16_t>(c));
    }
    size_t size() const { return bytes_.size(); }
    void patch_u16(size_t at, uint16_t v) {
        bytes_[at] = static_cast<char>(v);
        bytes_[at + 1] = static_cast<char>(v >> 8);
    }
    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

bool is_ascii(std::u16string_view text) {
    for (const char16_t c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

void write_header(Writer& out, uint32_t flags, uint32_t attributes, uint32_t size) {
    out.u32(0x4C);
    out.raw(kLinkClsid);
    out.u32(flags);
    out.u32(attributes);
    out.zeros(24);  // creation, access and write times
    out.u32(size);
    out.u32(0);  // icon index
    out.u32(1);  // SW_SHOWNORMAL
    out.u16(0);  // hot key
    out.zeros(10);
}

// The path components after the drive ("C:" and its root separator), empty
// components (doubled separators) skipped.
std::vector<std::u16string_view> components(std::u16string_view path) {
    std::vector<std::u16string_view> out;
    size_t i = path.size() >= 2 && path[1] == u':' ? 2 : 0;
    while (i < path.size()) {
        while (i < path.size() && is_separator(path[i])) ++i;
        const size_t start = i;
        while (i < path.size() && !is_separator(path[i])) ++i;
        if (i > start) out.push_back(path.substr(start, i - start));
    }
    return out;
}

void write_file_system_item(Writer& out, std::u16string_view name, bool last, uint32_t size) {
    const size_t item_start = out.size();
    const bool ascii = is_ascii(name);
    out.u16(0);  // item size, patched below
    out.u8(static_cast<uint8_t>((last ? 0x32 : 0x31) + (ascii ? 0 : 0x04)));
    out.u8(0);
    out.u32(last ? size : 0);
    out.u32(0);  // modification time (FAT date and time)
    out.u16(static_cast<uint16_t>(last ? kAttributeArchive : kAttributeDirectory));
    if (ascii) {
        for (const char16_t c : name) out.u8(static_cast<uint8_t>(c));
        out.u8(0);
        if ((out.size() - item_start) % 2 != 0) out.u8(0);
    } else {
        out.utf16(name);
        out.u16(0);
    }

    const size_t block_start = out.size();
    out.u16(0);  // block size, patched below
    out.u16(kExtensionVersion);
    out.u32(0xBEEF0004);
    out.u32(0);  // creation time
    out.u32(0);  // access time
    out.u16(kExtensionNameOffset);
    out.u16(0);
    out.zeros(8);  // NTFS file reference: none
    out.zeros(8);
    out.u16(0);  // no localized name
    out.u32(0);
    out.u32(0);
    out.utf16(name);
    out.u16(0);
    out.u16(static_cast<uint16_t>(block_start - item_start));

    out.patch_u16(block_start, static_cast<uint16_t>(out.size() - block_start));
    out.patch_u16(item_start, static_cast<uint16_t>(out.size() - item_start));
}

void write_id_list(Writer& out, std::u16string_view path, uint32_t size) {
    const size_t list_start = out.size();
    out.u16(0);  // list size, patched below

    out.u16(20);
    out.u8(0x1F);
    out.u8(0x50);
    out.raw(kComputerClsid);

    const char16_t letter = path.empty() ? u'?' : path[0];
    out.u16(25);
    out.u8(0x2F);
    out.u8(static_cast<uint8_t>(letter < 0x80 ? letter : u'?'));
    out.u8(':');
    out.u8('\\');
    out.zeros(19);

    const auto parts = components(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        write_file_system_item(out, parts[i], i + 1 == parts.size(), size);
    }
    out.u16(0);  // TerminalID
    out.patch_u16(list_start, static_cast<uint16_t>(out.size() - list_start - 2));
}

void write_string(Writer& out, std::u16string_view text) {
    out.u16(static_cast<uint16_t>(text.size()));
    out.utf16(text);
}

// The caller's path without its last component and the separator before it;
// a file directly in a drive root keeps the root ("C:\").
std::u16string_view working_dir(std::u16string_view path) {
    size_t end = path.size();
    while (end > 0 && is_separator(path[end - 1])) --end;
    while (end > 0 && !is_separator(path[end - 1])) --end;
    if (end == 0) return {};
    const size_t separator = end - 1;
    if (separator == 2 && path[1] == u':') return path.substr(0, 3);
    return path.substr(0, separator);
}

// The path as a shell knows it: "\\?\C:\..." is "C:\..." and
// "\\?\UNC\server\..." is "\\server\...". The prefix only tells Win32 to take
// the rest as it is; an ID list or working folder that holds it resolves
// nowhere.
std::u16string without_long_path_prefix(std::u16string_view path) {
    if (path.size() < 4 || !is_separator(path[0]) || !is_separator(path[1]) || path[2] != u'?' ||
        !is_separator(path[3]))
        return std::u16string(path);
    const std::u16string_view rest = path.substr(4);
    if (rest.size() >= 4 && (rest[0] == u'U' || rest[0] == u'u') &&
        (rest[1] == u'N' || rest[1] == u'n') && (rest[2] == u'C' || rest[2] == u'c') &&
        is_separator(rest[3]))
        return u"\\\\" + std::u16string(rest.substr(4));
    if (rest.size() >= 2 && rest[1] == u':') return std::u16string(rest);
    return std::u16string(path);
}

}  // namespace

std::string shell_link_bytes(const LinkTarget& target) {
    Writer out;
    if (target.is_directory) {
        write_header(out, kIsUnicode, kAttributeDirectory, 0);
        out.u32(0);
        return out.take();
    }
    write_header(out, kHasLinkTargetIdList | kHasRelativePath | kHasWorkingDir | kIsUnicode,
                 kAttributeNormal, static_cast<uint32_t>(target.size));
    const std::u16string path = without_long_path_prefix(target.path_text);
    write_id_list(out, path, static_cast<uint32_t>(target.size));
    write_string(out, u"./" + target.resolved_name);
    write_string(out, working_dir(path));
    out.u32(0);  // terminal block
    return out.take();
}

}  // namespace quenlet::install
