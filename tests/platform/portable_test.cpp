// Portable helpers: path joining and checking, error-text formatting,
// command-line quoting.
#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/os_error_format.h"
#include "platform/path.h"
#include "platform/path_check.h"

namespace quenlet::platform {
namespace {

// A backslash is added only when the left part does not already end in a slash of either kind, so
// "D:/Apps/" keeps its own. An empty left part gives the right part alone; a leading backslash
// would turn it into a path from the drive's root.
TEST(Path, JoinRule) {
    struct {
        const char* left;
        const char* right;
        const char* joined;
    } cases[] = {
        {"D:\\Apps", "lumora", "D:\\Apps\\lumora"},
        {"D:\\Apps\\", "lumora", "D:\\Apps\\lumora"},
        {"D:/Apps/", "lumora", "D:/Apps/lumora"},
        {"D:\\", "lumora", "D:\\lumora"},
        {"", "lumora", "lumora"},
        {"C:\\x", "Microsoft\\Windows\\Start Menu\\Programs",
         "C:\\x\\Microsoft\\Windows\\Start Menu\\Programs"},
    };
    for (const auto& c : cases) EXPECT_EQ(join_path(c.left, c.right), c.joined) << c.left;
}

// Win32 drops dots and spaces at the end of a component and takes names such as CON for devices,
// even with an extension, so "nul.txt" is refused. Look-alikes such as "CONx" and "COM10" pass,
// and so do the components "." and "..".
TEST(Path, CheckRefusesTextsThatWin32WouldReadAsAnotherObject) {
    using namespace std::string_literals;
    struct {
        // A std::string, since the case with a NUL inside would be cut short as a C string; its s
        // suffix keeps the full length.
        std::string path;
        const char* fault;  // nullptr: accepted
    } cases[] = {
        {"D:\\Apps", nullptr},
        {"D:\\Apps\\", nullptr},
        {"relative\\..\\.\\x", nullptr},
        {"\\\\?\\C:\\Apps", nullptr},
        {"\\\\server\\share\\Apps", nullptr},
        {"C:\\console\\CONx\\COM10\\nul-ish", nullptr},
        {"D:\\\xE5\xAE\x89\xE8\xA3\x85 %x%", nullptr},
        {"C:\\decoy.txt\0x"s, "path contains a NUL character"},
        {"C:\\Ts. . ", "path component \"Ts. . \" ends in a dot or a space"},
        {"C:\\Apps.\\x", "path component \"Apps.\" ends in a dot or a space"},
        {"C:\\...", "path component \"...\" ends in a dot or a space"},
        {"C:\\CON", "path component \"CON\" names a reserved device"},
        {"C:/x/nul.txt/y", "path component \"nul.txt\" names a reserved device"},
        {"C:\\Lpt9", "path component \"Lpt9\" names a reserved device"},
        {"C:\\com\xC2\xB9", "path component \"com\xC2\xB9\" names a reserved device"},
        {"\\\\?\\UNC\\server\\share\\Apps", nullptr},
        {"\\\\.\\CONOUT$", "path \"\\\\.\\CONOUT$\" is a device path, not a file path"},
        {"\\\\.\\C:\\Apps", "path \"\\\\.\\C:\\Apps\" is a device path, not a file path"},
        {"//./pipe/x", "path \"//./pipe/x\" is a device path, not a file path"},
    };
    for (const auto& c : cases) {
        const auto checked = check_path(c.path);
        if (!c.fault) {
            EXPECT_TRUE(checked) << c.path << ": " << checked.error();
        } else {
            // Has to stop the test here: error() may not be read from a result that holds no
            // error.
            ASSERT_FALSE(checked) << c.path;
            EXPECT_EQ(checked.error(), c.fault);
        }
    }
}

// "C:drel" depends on the current folder of drive C and "\rooted" on the current drive, so neither
// counts as qualified. A drive must be a letter, which rules out "1:\x".
TEST(Path, FullyQualifiedNamesOnePlaceWhateverTheCurrentFolder) {
    struct {
        const char* path;
        bool qualified;
    } cases[] = {
        {"C:\\Users\\x\\AppData\\Roaming", true},
        {"z:/x", true},
        {"\\\\server\\share", true},
        {"\\\\?\\C:\\x", true},
        {"relative\\appdata", false},
        {"C:drel", false},
        {"C:", false},
        {"\\rooted", false},
        {"1:\\x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_fully_qualified(c.path), c.qualified) << c.path;
}

// Stricter than check_path: separators, colons, control characters, "." and ".." are refused too,
// so that the name cannot lead out of its folder or name a stream.
TEST(Path, FileNameIsOnePlainName) {
    using namespace std::string_literals;
    const char* accepted[] = {"Lumora", "Lumora 2.0", "\xE7\x94\xA8\xE6\x88\xB7", ".hidden"};
    for (const char* name : accepted) EXPECT_TRUE(check_file_name(name)) << name;
    const std::string refused[] = {
        "",     ".",     "..",           "..\\..\\x", "a/b", "C:x", "x:stream",
        "x\tb", "x\x7F", "notes.txt\0"s, "aux",       "x.",  "x ",
    };
    for (const auto& name : refused) EXPECT_FALSE(check_file_name(name)) << name;
}

// Only the end is trimmed, across mixed breaks and spaces; leading spaces stay. An empty message
// still gets the code, with the space before the bracket.
TEST(ErrorText, TrimsTrailingBreaksAndSpaces) {
    EXPECT_EQ(format_os_error("Access is denied.\r\n", 5), "Access is denied. (os error 5)");
    EXPECT_EQ(format_os_error("拒绝访问。 \r\n \n", 5), "拒绝访问。 (os error 5)");
    EXPECT_EQ(format_os_error("  lead kept", 2), "  lead kept (os error 2)");
    EXPECT_EQ(format_os_error("", 1234), " (os error 1234)");
}

// Only arguments that need it get quotes: here the one with spaces does, while /FI and /NH stay
// bare.
TEST(CommandLine, QuotesLikeTheRuntimeParses) {
    const std::u16string args[] = {u"/FI", u"IMAGENAME eq velmar.exe", u"/NH"};
    EXPECT_EQ(build_command_line(u"tasklist", args),
              u"tasklist /FI \"IMAGENAME eq velmar.exe\" /NH");
    std::u16string line;
    append_argument(line, u"");
    append_argument(line, u"a\\\"b");
    append_argument(line, u"C:\\dir with space\\");
    append_argument(line, u"C:\\plain\\");
    EXPECT_EQ(line, u"\"\" \"a\\\\\\\"b\" \"C:\\dir with space\\\\\" C:\\plain\\");
}

}  // namespace
}  // namespace quenlet::platform
