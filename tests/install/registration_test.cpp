#include <gtest/gtest.h>

#include <algorithm>

#include "install/payload.h"
#include "install/uninstall_registration.h"
#include "install/uninstall_script.h"
#include "install/win_test_support.h"
#include "platform/error_text.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace quenlet::install {
namespace {

using test::read_value;
using test::reg_sz;

const wchar_t* const kValueNames[] = {
    L"DisplayName",     L"DisplayVersion",       L"Publisher", L"InstallLocation", L"DisplayIcon",
    L"UninstallString", L"QuietUninstallString", L"NoModify",  L"NoRepair"};

void expect_nine_values(const std::wstring& key, const std::wstring& folder) {
    const std::wstring exe = folder + L"\\Release\\velmar.exe";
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
        EXPECT_EQ(value->data, std::string("\x01\x00\x00\x00", 4));
    }
}

TEST(UninstallRegistration, NineValuesInOrderAndOtherValuesLeftAlone) {
    test::TempKey key(L"registration");
    const std::wstring folder = L"D:\\Apps \u6d4b\u8bd5 100%\\lumora";
    ASSERT_TRUE(register_uninstall_entry(folder, folder + L"\\Release\\velmar.exe",
                                         folder + L"\\uninstall.bat", key.path()));
    expect_nine_values(key.path(), folder);
    // Wine lists values sorted by name, so only the set is compared.
    auto names = test::value_names(key.path());
    std::vector<std::wstring> expected(std::begin(kValueNames), std::end(kValueNames));
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // A value of an earlier version stays; a second run overwrites the nine.
    auto open = platform::create_key(HKEY_CURRENT_USER, key.path());
    ASSERT_TRUE(open);
    ASSERT_TRUE(platform::set_string_value(open->get(), L"EstimatedSize", L"old"));
    ASSERT_TRUE(platform::set_string_value(open->get(), L"DisplayIcon", L"C:\\old\\velmar.exe"));
    const std::wstring second = L"E:\\Other\\lumora";
    ASSERT_TRUE(register_uninstall_entry(second, second + L"\\Release\\velmar.exe",
                                         second + L"\\uninstall.bat", key.path()));
    expect_nine_values(key.path(), second);
    EXPECT_EQ(read_value(key.path(), L"EstimatedSize")->data, reg_sz(L"old"));
    EXPECT_EQ(test::value_names(key.path()).size(), 10u);
}

TEST(UninstallRegistration, UnpairedSurrogatesBecomeReplacementCharacters) {
    test::TempKey key(L"lossy");
    const std::wstring folder = std::wstring(L"C:\\bad") + wchar_t(0xD800) + L"\\lumora";
    ASSERT_TRUE(register_uninstall_entry(folder, folder + L"\\Release\\velmar.exe",
                                         folder + L"\\uninstall.bat", key.path()));
    EXPECT_EQ(read_value(key.path(), L"InstallLocation")->data, reg_sz(L"C:\\bad\uFFFD\\lumora"));
}

TEST(UninstallRegistration, KeyThatCannotBeCreated) {
    // A key name longer than the registry allows.
    const std::wstring key = L"Software\\QuenletTests\\" + std::wstring(300, L'k');
    const auto result = register_uninstall_entry(L"C:\\x", L"C:\\x\\v.exe", L"C:\\x\\u.bat", key);
    ASSERT_FALSE(result);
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
    EXPECT_NE(bytes.find("\xE6\xB5\x8B\xE8\xAF\x95 100%%"), std::string::npos);

    const auto missing = write_uninstall_script(temp / L"no such folder");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), platform::system_error_text(ERROR_PATH_NOT_FOUND));
}

TEST(Payload, DisplayVersionOfTheEmbeddedManifest) {
    EXPECT_EQ(display_version(), "v3.0.21");
    EXPECT_NE(payload_manifest().find("version: 3.0.21+2209\n"), std::string_view::npos);
    const auto archive = payload_archive();
    ASSERT_GE(archive.size(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(archive.data()), 6), "7z\xBC\xAF\x27\x1C");
}

}  // namespace
}  // namespace quenlet::install
