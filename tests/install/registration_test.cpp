/*
 * Checks what an installation leaves behind for its later removal: registry values under a test
 * key, the bytes of the uninstall script, and the version and archive carried in the payload. The
 * registry tests write under HKEY_CURRENT_USER and then read the raw type and bytes back with
 * read_value. register_uninstall_entry takes a key path, while write_program_list_values takes an
 * open handle, so its tests create the key first. Where a system error can be predicted, its text
 * is taken from system_error_text, so the tests do not depend on the language of Windows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "install/payload.h"
#include "install/uninstall_registration.h"
#include "install/uninstall_script.h"
#include "install/win_test_support.h"
#include "platform/error_text.h"
#include "platform/registry.h"
#include "platform/run_log.h"
#include "platform/wide.h"

namespace quenlet::install {
namespace {

using test::read_value;
using test::reg_sz;

const wchar_t* const kValueNames[] = {
    L"DisplayName",     L"DisplayVersion",       L"Publisher", L"InstallLocation", L"DisplayIcon",
    L"UninstallString", L"QuietUninstallString", L"NoModify",  L"NoRepair"};

// A failed ASSERT ends only this helper, not the calling test, but it does keep a missing value
// from being dereferenced. Raw bytes are compared, so the right text in another length or encoding
// fails too.
void expect_nine_values(const std::wstring& key, const std::wstring& folder) {
    const std::wstring exe = folder + L"\\Release\\velmar.exe";
    // The quotes keep a folder with spaces, such as the one in the next test, from being split
    // into a command and arguments.
    const std::wstring command = L"\"" + folder + L"\\uninstall.bat\"";
    const std::pair<const wchar_t*, std::string> strings[] = {
        {L"DisplayName", reg_sz(L"Lumora")},
        {L"DisplayVersion", reg_sz(L"v3.0.21")},
        {L"Publisher", reg_sz(L"Lumora")},
        {L"InstallLocation", reg_sz(folder)},
        {L"DisplayIcon", reg_sz(exe)},
        {L"UninstallString", reg_sz(command)},
        {L"QuietUninstallString", reg_sz(command)},
    };
    for (const auto& [name, bytes] : strings) {
        const auto value = read_value(key, name);
        ASSERT_TRUE(value) << platform::narrow(name);
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ)) << platform::narrow(name);
        EXPECT_EQ(value->data, bytes) << platform::narrow(name);
    }
    for (const wchar_t* name : {L"NoModify", L"NoRepair"}) {
        const auto value = read_value(key, name);
        ASSERT_TRUE(value) << platform::narrow(name);
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
        // The length is given because the literal would otherwise end at its first zero byte and
        // hold 1 byte instead of the 4 of a DWORD.
        EXPECT_EQ(value->data, std::string("\x01\x00\x00\x00", 4));
    }
}

TEST(UninstallRegistration, NineValuesInOrderAndOtherValuesLeftAlone) {
    test::TempKey key(L"registration");
    // The space, the non-ASCII letters and the percent sign have to come back unchanged in the
    // four strings built from this folder.
    const std::wstring folder = L"D:\\Apps \u6d4b\u8bd5 100%\\lumora";
    ASSERT_TRUE(register_uninstall_entry(folder, folder + L"\\Release\\velmar.exe",
                                         folder + L"\\uninstall.bat", 4096, key.path()));
    expect_nine_values(key.path(), folder);
    // Wine lists values sorted by name, so only the set is compared.
    auto names = test::value_names(key.path());
    std::vector<std::wstring> expected(std::begin(kValueNames), std::end(kValueNames));
    // The registration writes these two as well, but their contents depend on the size and the
    // day, so expect_nine_values leaves them out.
    expected.insert(expected.end(), {L"EstimatedSize", L"InstallDate"});
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // A value of an earlier version stays; a second run overwrites the nine.
    auto open = platform::create_key(HKEY_CURRENT_USER, key.path());
    ASSERT_TRUE(open);
    ASSERT_TRUE(platform::set_string_value(open->get(), L"Comments", L"old"));
    ASSERT_TRUE(platform::set_string_value(open->get(), L"DisplayIcon", L"C:\\old\\velmar.exe"));
    const std::wstring second = L"E:\\Other\\lumora";
    ASSERT_TRUE(register_uninstall_entry(second, second + L"\\Release\\velmar.exe",
                                         second + L"\\uninstall.bat", 4096, key.path()));
    expect_nine_values(key.path(), second);
    EXPECT_EQ(read_value(key.path(), L"Comments")->data, reg_sz(L"old"));
    // The nine values, EstimatedSize, InstallDate and Comments make 12, so the second run brought
    // in no further name.
    EXPECT_EQ(test::value_names(key.path()).size(), 12u);
}

// Gives the bytes as they lie in memory, which on little-endian Windows is also how a REG_DWORD is
// stored: 2 becomes 02 00 00 00.
std::string dword(uint32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// Today as InstallDate reads, looked at before and after the write so that
// midnight in between does not fail the test.
std::vector<std::string> todays_install_dates(const std::function<void()>& write) {
    const auto today = [] {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        char text[16];
        std::snprintf(text, sizeof text, "%04u%02u%02u", t.wYear, t.wMonth, t.wDay);
        return reg_sz(platform::widen(text));
    };
    // The list holds the day before the write, then the day after it. Both are normally equal;
    // when they differ, the caller accepts either.
    std::vector<std::string> dates{today()};
    write();
    dates.push_back(today());
    return dates;
}

TEST(UninstallRegistration, SizeInKibRoundedUpAndTodaysDate) {
    test::TempKey key(L"program-list");
    auto open = platform::create_key(HKEY_CURRENT_USER, key.path());
    ASSERT_TRUE(open);
    // Pairs of bytes and expected KiB. 1025 bytes reach into a second KiB and give 2. 2^50 bytes
    // are 2^40 KiB, too many for a DWORD, so the largest DWORD is expected; plain truncation would
    // give 0.
    const std::pair<uint64_t, uint32_t> sizes[] = {
        {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {67108864, 65536}, {uint64_t{1} << 50, 0xFFFFFFFFu}};
    for (const auto& [bytes, kib] : sizes) {
        const auto dates =
            todays_install_dates([&] { write_program_list_values(open->get(), bytes); });
        const auto size = read_value(key.path(), L"EstimatedSize");
        ASSERT_TRUE(size) << bytes;
        EXPECT_EQ(size->type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(size->data, dword(kib)) << bytes;
        const auto date = read_value(key.path(), L"InstallDate");
        ASSERT_TRUE(date);
        EXPECT_EQ(date->type, static_cast<DWORD>(REG_SZ));
        EXPECT_TRUE(date->data == dates.front() || date->data == dates.back());
    }
}

// A key that takes no values: both failures are in the run's log, and no
// value is there; the installation's result does not depend on them.
TEST(UninstallRegistration, ProgramListValuesThatCannotBeWrittenAreLogged) {
    test::TempKey key(L"read-only");
    ASSERT_TRUE(platform::create_key(HKEY_CURRENT_USER, key.path()));
    // KEY_READ does not include the right to set values, so both writes are refused although the
    // key exists.
    HKEY read_only = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.path().c_str(), 0, KEY_READ, &read_only),
              ERROR_SUCCESS);
    std::string lines;
    platform::RunLog log([&lines](std::string_view line) { lines += line; },
                         [] { return platform::LocalTime{2025, 1, 1, 0, 0, 0, 0}; },
                         [] { return uint64_t{0}; });
    {
        // The function under test gets no log argument; its errors reach the log through this
        // object, which lives only for the inner block.
        platform::ActiveLog active(log);
        write_program_list_values(read_only, 4096);
    }
    RegCloseKey(read_only);
    const std::string denied = platform::system_error_text(ERROR_ACCESS_DENIED);
    // Both lines must be there in this order: a size that cannot be written does not stop the
    // attempt at the date. The fixed clock above makes the time stamps predictable.
    EXPECT_EQ(lines, "2025-01-01 00:00:00.000 error: EstimatedSize not written: " + denied +
                         "\r\n2025-01-01 00:00:00.000 error: InstallDate not written: " + denied +
                         "\r\n");
    EXPECT_TRUE(test::value_names(key.path()).empty());
}

TEST(UninstallRegistration, UnpairedSurrogatesBecomeReplacementCharacters) {
    test::TempKey key(L"lossy");
    // 0xD800 is a high surrogate with no low one after it, so the path is not valid UTF-16. This
    // one unit becomes one U+FFFD and the text around it stays.
    const std::wstring folder = std::wstring(L"C:\\bad") + wchar_t(0xD800) + L"\\lumora";
    ASSERT_TRUE(register_uninstall_entry(folder, folder + L"\\Release\\velmar.exe",
                                         folder + L"\\uninstall.bat", 0, key.path()));
    EXPECT_EQ(read_value(key.path(), L"InstallLocation")->data, reg_sz(L"C:\\bad\uFFFD\\lumora"));
}

TEST(UninstallRegistration, KeyThatCannotBeCreated) {
    // A key name longer than the registry allows.
    const std::wstring key = L"Software\\QuenletTests\\" + std::wstring(300, L'k');
    const auto result =
        register_uninstall_entry(L"C:\\x", L"C:\\x\\v.exe", L"C:\\x\\u.bat", 0, key);
    ASSERT_FALSE(result);
    // The system's own text in the middle varies with the language of Windows, so only the fixed
    // start and the shape of the end are checked.
    EXPECT_TRUE(result.error().starts_with("创建卸载注册表项失败: ")) << result.error();
    EXPECT_TRUE(result.error().ends_with(")")) << result.error();
    EXPECT_NE(result.error().find(" (os error "), std::string::npos) << result.error();
}

TEST(UninstallScript, WrittenAsUtf8BytesIntoTheInstallFolder) {
    test::TempFolder temp(L"script");
    const std::wstring folder = temp / L"lumora";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    test::write_bytes(folder + L"\\uninstall.bat", std::string(10000, 'x'));  // replaced whole
    ASSERT_TRUE(write_uninstall_script(folder));
    const std::string bytes = test::read_bytes(folder + L"\\uninstall.bat");
    EXPECT_EQ(bytes, uninstall_script_text(platform::narrow(folder)));
    // The percent sign must be doubled in the script, since a batch file reads a single one as the
    // start of a variable or argument.
    EXPECT_NE(bytes.find("\xE6\xB5\x8B\xE8\xAF\x95 100%%"), std::string::npos);

    // The script writer does not create a missing folder; it hands back the system's error text
    // with nothing put in front.
    const auto missing = write_uninstall_script(temp / L"no such folder");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), platform::system_error_text(ERROR_PATH_NOT_FOUND));
}

TEST(Payload, DisplayVersionOfTheEmbeddedManifest) {
    EXPECT_EQ(display_version(), "v3.0.21");
    EXPECT_NE(payload_manifest().find("version: 3.0.21+2209\n"), std::string_view::npos);
    const auto archive = payload_archive();
    // Checked first and fatally, because the next line reads six bytes from the start of the
    // archive whatever its size.
    ASSERT_GE(archive.size(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(archive.data()), 6), "7z\xBC\xAF\x27\x1C");
}

}  // namespace
}  // namespace quenlet::install
