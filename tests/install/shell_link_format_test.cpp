/*
 * Tests the bytes that shell_link_bytes builds from a LinkTarget, without touching the disk or the
 * shell. One small link is compared in full with a hand-written hex dump; the other tests take
 * links apart with file_system_items and string_data and check single fields. Both readers find
 * their start from the ID list's size at offset 76, right after the header, so they suit only
 * links to files. A folder link has no ID list and is checked by fixed offsets. The readers also
 * hold checks of their own on sizes and offsets, so calling them tests the layout too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "install/shell_link_format.h"

namespace quenlet::install {
namespace {

// Joins hex digits in pairs and skips other characters, so the dump can be spaced by field. The
// first digit of a pair waits in high, where -1 means that none is waiting: "4C" stores 4, then
// gives 4 * 16 + 12 = 76.
std::string from_hex(std::string_view hex) {
    std::string out;
    int high = -1;
    for (const char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// Reads a little-endian number. at() throws past the end, so a link that is too short fails the
// test instead of reading stray memory.
uint16_t u16_at(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) |
                                 (static_cast<uint8_t>(b.at(at + 1)) << 8));
}
uint32_t u32_at(const std::string& b, size_t at) {
    return u16_at(b, at) | (static_cast<uint32_t>(u16_at(b, at + 2)) << 16);
}
// Reads UTF-16 units up to a zero unit, which is left out of the result.
std::u16string utf16z_at(const std::string& b, size_t at) {
    std::u16string out;
    for (; u16_at(b, at) != 0; at += 2) out.push_back(static_cast<char16_t>(u16_at(b, at)));
    return out;
}

// Written out by hand from the format for the target C:\Ab\x.exe of 5 bytes.
const char* const kSmallLink =
    // ShellLinkHeader
    "4C000000 01140200 00000000 C0000000 00000046 99000000 80000000"
    "00000000 00000000 00000000 00000000 00000000 00000000"
    "05000000 00000000 01000000 0000 0000 00000000 00000000"
    // LinkTargetIDList: size, computer root, drive C:
    "C700"
    "1400 1F50 E04FD020 EA3A 6910 A2D8 08002B30309D"
    "1900 2F 433A5C 00000000000000000000000000000000000000"
    // folder item "Ab": header, ASCII name padded to even, BEEF0004 v9 block
    "4800 3100 00000000 00000000 1000 416200 00"
    "3600 0900 0400EFBE 00000000 00000000 2E00 0000 0000000000000000 0000000000000000"
    "0000 00000000 00000000 410062000000 1200"
    // file item "x.exe"
    "5000 3200 05000000 00000000 2000 782E65786500"
    "3C00 0900 0400EFBE 00000000 00000000 2E00 0000 0000000000000000 0000000000000000"
    "0000 00000000 00000000 78002E0065007800650000001400"
    "0000"
    // RELATIVE_PATH "./x.exe", WORKING_DIR "C:\Ab", terminal block
    "0700 2E002F0078002E006500780065 00"
    "0500 43003A005C0041006200"
    "00000000";

TEST(ShellLinkFormat, SmallTargetByteForByte) {
    const LinkTarget target{u"C:\\Ab\\x.exe", false, 5, u"x.exe"};
    EXPECT_EQ(shell_link_bytes(target), from_hex(kSmallLink));
}

struct Item {
    uint8_t class_type;
    uint32_t size;
    uint16_t attributes;
    std::u16string primary_name;  // only for Unicode items
    std::u16string long_name;
};

// Walks the file-system items after the root and drive items.
std::vector<Item> file_system_items(const std::string& link) {
    std::vector<Item> out;
    // In the small link the list size is 0xC7 = 199, so the list ends at 76 + 2 + 199 = 277. The
    // items begin at 78 and take 20 + 25 + 72 + 80 bytes, which leads to 275, where the two-byte
    // zero terminator completes the list.
    const size_t list_end = 76 + 2 + u16_at(link, 76);
    size_t at = 78;
    EXPECT_EQ(u16_at(link, at), 20u);
    at += 20;
    EXPECT_EQ(u16_at(link, at), 25u);
    at += 25;
    while (u16_at(link, at) != 0) {
        const size_t size = u16_at(link, at);
        const std::string item = link.substr(at, size);
        Item parsed;
        parsed.class_type = static_cast<uint8_t>(item[2]);
        parsed.size = u32_at(item, 4);
        parsed.attributes = u16_at(item, 12);
        // Bit 0x04 of the type marks a UTF-16 primary name. Without it the name is single-byte
        // text, which is not read here, and primary_name stays empty.
        if (parsed.class_type & 0x04) parsed.primary_name = utf16z_at(item, 14);
        // The last two bytes of an item say where its extension block starts. For "Ab" that is 18:
        // 14 bytes of fields, 3 of name with its zero, and 1 of padding to reach an even offset.
        // The block's own size, 54, then ends it exactly at the item's 72.
        const uint16_t block = u16_at(item, size - 2);
        EXPECT_EQ(block % 2, 0u);
        EXPECT_EQ(u16_at(item, block) + block, size);
        EXPECT_EQ(u16_at(item, block + 2), 9u);
        EXPECT_EQ(u32_at(item, block + 4), 0xBEEF0004u);
        EXPECT_EQ(u16_at(item, block + 16), 46u);
        // The long name starts 46 bytes into the block, the same number the block itself holds at
        // offset 16.
        parsed.long_name = utf16z_at(item, block + 46);
        out.push_back(parsed);
        at += size;
    }
    // Shows that the item sizes add up to the size given for the whole list, with its terminator
    // counted.
    EXPECT_EQ(at + 2, list_end);
    return out;
}

// The strings after the ID list, and whether the terminal block closes the file.
std::vector<std::u16string> string_data(const std::string& link) {
    size_t at = 76 + 2 + u16_at(link, 76);
    std::vector<std::u16string> out;
    // There are two strings, first the relative path and then the working folder. Their counts are
    // in UTF-16 units and they have no terminator: "./x.exe" has count 7 and takes 2 + 14 = 16
    // bytes.
    for (int i = 0; i < 2; ++i) {
        const uint16_t count = u16_at(link, at);
        std::u16string s;
        for (uint16_t k = 0; k < count; ++k)
            s.push_back(static_cast<char16_t>(u16_at(link, at + 2 + 2 * k)));
        out.push_back(s);
        at += 2 + 2u * count;
    }
    EXPECT_EQ(link.size(), at + 4);
    EXPECT_EQ(u32_at(link, at), 0u);
    return out;
}

TEST(ShellLinkFormat, ItemsFollowTheCallersTextAndRelativePathTheDisk) {
    // The caller wrote the name in another letter case than the disk holds.
    const LinkTarget target{u"D:\\Apps\\Lumora\\release\\Velmar.EXE", false, 0x123456789ull,
                            u"velmar.exe"};
    const std::string link = shell_link_bytes(target);
    // 0x99 combines the header flags for an ID list, a relative path, a working folder and Unicode
    // strings.
    EXPECT_EQ(u32_at(link, 0x14), 0x99u);
    EXPECT_EQ(u32_at(link, 0x18), 0x80u);
    EXPECT_EQ(u32_at(link, 0x34), 0x23456789u);  // low 32 bits of the size
    // The drive item follows the 20-byte root item; its letter comes after a two-byte size and a
    // type byte.
    EXPECT_EQ(link[78 + 20 + 3], 'D');

    const auto items = file_system_items(link);
    ASSERT_EQ(items.size(), 4u);
    const char16_t* names[] = {u"Apps", u"Lumora", u"release", u"Velmar.EXE"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].long_name, names[i]);
        // Folders are type 0x31 with the directory attribute, and the last component is type 0x32
        // with the archive attribute. The header above has the normal attribute, 0x80, instead.
        EXPECT_EQ(items[i].class_type, i < 3 ? 0x31 : 0x32);
        EXPECT_EQ(items[i].attributes, i < 3 ? 0x10 : 0x20);
    }
    EXPECT_EQ(items[3].size, 0x23456789u);
    EXPECT_EQ(string_data(link),
              (std::vector<std::u16string>{u"./velmar.exe", u"D:\\Apps\\Lumora\\release"}));
}

TEST(ShellLinkFormat, NonAsciiComponentsAreUnicodeItems) {
    const LinkTarget target{u"C:\\\u7528\u6237 %\\lumora\\Release\\\u00e9.exe", false, 7,
                            u"\u00e9.exe"};
    const std::string link = shell_link_bytes(target);
    const auto items = file_system_items(link);
    ASSERT_EQ(items.size(), 4u);
    // The choice is made for each component: 0x31 plus the Unicode bit 0x04 gives 0x35 for the
    // first folder, while the two ASCII folders between stay 0x31. The file likewise goes from
    // 0x32 to 0x36.
    EXPECT_EQ(items[0].class_type, 0x35);
    EXPECT_EQ(items[0].primary_name, u"\u7528\u6237 %");
    EXPECT_EQ(items[0].long_name, u"\u7528\u6237 %");
    EXPECT_EQ(items[1].class_type, 0x31);
    EXPECT_EQ(items[2].class_type, 0x31);
    EXPECT_EQ(items[3].class_type, 0x36);
    EXPECT_EQ(items[3].primary_name, u"\u00e9.exe");
    EXPECT_EQ(string_data(link), (std::vector<std::u16string>{
                                     u"./\u00e9.exe", u"C:\\\u7528\u6237 %\\lumora\\Release"}));
}

TEST(ShellLinkFormat, SeparatorsAndRootLevelTargets) {
    // Doubled and forward separators make no empty components.
    auto link = shell_link_bytes({u"C:/Apps\\\\x.exe", false, 1, u"x.exe"});
    auto items = file_system_items(link);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].long_name, u"Apps");
    EXPECT_EQ(items[1].long_name, u"x.exe");
    // The working folder is the caller's text cut at the last separator only, so the forward slash
    // and the first of the two backslashes remain.
    EXPECT_EQ(string_data(link)[1], u"C:/Apps\\");

    // A file directly in a drive root keeps the root as its working folder.
    link = shell_link_bytes({u"C:\\x.exe", false, 1, u"X.exe"});
    items = file_system_items(link);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(string_data(link), (std::vector<std::u16string>{u"./X.exe", u"C:\\"}));
}

TEST(ShellLinkFormat, LongPathPrefixIsNoPartOfTheLink) {
    // The prefix only lifts Win32's length limit; a shell resolves the plain
    // path from the drive (or the share) on.
    struct Row {
        std::u16string prefixed;
        std::u16string plain;
    };
    // The prefix is matched in either letter case. In its UNC form the prefix is replaced by two
    // backslashes, so that the result is a share path again.
    const Row rows[] = {
        {u"\\\\?\\C:\\Apps\\x.exe", u"C:\\Apps\\x.exe"},
        {u"\\\\?\\c:\\x.exe", u"c:\\x.exe"},
        {u"\\\\?\\UNC\\server\\share\\x.exe", u"\\\\server\\share\\x.exe"},
        {u"\\\\?\\unc\\server\\share\\x.exe", u"\\\\server\\share\\x.exe"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(shell_link_bytes({row.prefixed, false, 3, u"x.exe"}),
                  shell_link_bytes({row.plain, false, 3, u"x.exe"}))
            << std::string(row.plain.begin(), row.plain.end());
    }
}

TEST(ShellLinkFormat, FolderTargetIsHeaderOnly) {
    const std::string link = shell_link_bytes({u"C:\\Apps", true, 4096, u"Apps"});
    // 76 bytes of header and the 4-byte terminal block, with no ID list or strings between them.
    ASSERT_EQ(link.size(), 80u);
    // Of the flags only the one for Unicode strings is left, as the parts named by the others are
    // absent. The size field is 0 although the target was given 4096.
    EXPECT_EQ(u32_at(link, 0x14), 0x80u);
    EXPECT_EQ(u32_at(link, 0x18), 0x10u);
    EXPECT_EQ(u32_at(link, 0x34), 0u);
    EXPECT_EQ(u32_at(link, 0x3C), 1u);
    EXPECT_EQ(u32_at(link, 76), 0u);
    EXPECT_EQ(link.substr(0, 0x14), from_hex(kSmallLink).substr(0, 0x14));
}

}  // namespace
}  // namespace quenlet::install
