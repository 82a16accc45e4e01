/*
 * Tests create_shortcut, which writes to the user's desktop, and create_start_menu_shortcut, which
 * finds its folder through APPDATA. Both are led into a temporary folder, the first by a changed
 * registry setting and the second by a changed environment variable, and objects put these back
 * when they go out of scope. Successful links are compared with the bytes from prepare_shell_link
 * for the same target. Failures are brought about step by step, since each step has its own
 * message in front of the system's text.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "install/shell_link.h"
#include "install/shortcut.h"
#include "install/win_test_support.h"
#include "platform/error_text.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/wide.h"

namespace quenlet::install {
namespace {

constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Points the user's desktop at `folder` for the life of the object.
class RedirectedDesktop {
  public:
    // The old value is read in the initialiser list, before the body overwrites it. A failed write
    // is ignored here and shows later, when the link is missing from the expected folder.
    explicit RedirectedDesktop(const std::wstring& folder)
        : previous_(test::read_value(kShellFolders, L"Desktop")) {
        auto key = platform::create_key(HKEY_CURRENT_USER, kShellFolders);
        if (key) (void)platform::set_string_value(key->get(), L"Desktop", folder);
    }
    ~RedirectedDesktop() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_SET_VALUE, &key) !=
            ERROR_SUCCESS)
            return;
        // The old value goes back with its own type and raw bytes, so an expandable string with
        // %USERPROFILE% in it stays expandable. If there was no value before, the new one is
        // deleted.
        if (previous_) {
            RegSetValueExW(key, L"Desktop", 0, previous_->type,
                           reinterpret_cast<const BYTE*>(previous_->data.data()),
                           static_cast<DWORD>(previous_->data.size()));
        } else {
            RegDeleteValueW(key, L"Desktop");
        }
        RegCloseKey(key);
    }

  private:
    std::optional<test::RegistryValue> previous_;
};

// Every desktop case in one test: they share the one desktop setting.
TEST(CreateShortcut, WritesToTheRedirectedDesktop) {
    test::TempFolder temp(L"desktop");
    const std::wstring desktop = temp / L"My Desktop";
    ASSERT_TRUE(CreateDirectoryW(desktop.c_str(), nullptr));
    // Declared after temp and so destroyed before it: the desktop setting is restored before the
    // folder it points to is cleaned up.
    RedirectedDesktop redirect(desktop);
    test::write_bytes(temp / L"velmar.exe", "MZ");
    // create_shortcut takes its target as UTF-8, unlike the start menu function, which takes a
    // wide path.
    const std::string target = platform::narrow(temp / L"velmar.exe");
    const std::wstring link_path = desktop + L"\\Lumora.lnk";

    auto result = create_shortcut(target, "Lumora");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, "快捷方式已创建: " + platform::narrow(link_path));
    const std::string first = test::read_bytes(link_path);
    EXPECT_EQ(first, prepare_shell_link(temp / L"velmar.exe")->bytes);
    ASSERT_TRUE(create_shortcut(target, "Lumora"));  // replaced in place, same bytes
    EXPECT_EQ(test::read_bytes(link_path), first);

    result = create_shortcut(platform::narrow(temp / L"gone.exe"), "Gone");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "创建快捷方式失败: io:" + platform::system_error_text(ERROR_FILE_NOT_FOUND));
    // The target is examined before anything is saved, so a missing one leaves no link behind.
    EXPECT_FALSE(test::exists(desktop + L"\\Gone.lnk"));

    // A folder in the link's place: the save fails, and the folder stays.
    ASSERT_TRUE(CreateDirectoryW((desktop + L"\\Folder.lnk").c_str(), nullptr));
    result = create_shortcut(target, "Folder");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("保存快捷方式失败: io:")) << result.error();
    EXPECT_TRUE(platform::is_directory(desktop + L"\\Folder.lnk"));
}

class StartMenuShortcut : public ::testing::Test {
  protected:
    // temp must stay above exe, because members are initialised in the order of declaration and
    // exe is built from temp.
    test::TempFolder temp{L"start menu"};
    std::wstring exe = temp / L"velmar.exe";
    void SetUp() override { test::write_bytes(exe, "MZ"); }
};

TEST_F(StartMenuShortcut, MissingFoldersAreCreated) {
    // Only temp exists at this point, so the whole chain from this folder down to Programs has to
    // be made.
    const std::wstring appdata = temp / L"Roaming \u7528\u6237";
    test::ScopedEnvironment env(L"APPDATA", appdata.c_str());
    const auto result = create_start_menu_shortcut(exe);
    ASSERT_TRUE(result) << result.error();
    const std::wstring link = appdata + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk";
    EXPECT_EQ(test::read_bytes(link), prepare_shell_link(exe)->bytes);
}

TEST_F(StartMenuShortcut, AppdataMissingOrNotUnicode) {
    {
        test::ScopedEnvironment env(L"APPDATA", nullptr);
        const auto result = create_start_menu_shortcut(exe);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "获取 APPDATA 失败: environment variable not found");
    }
    // 0xDC01 is a low surrogate without a high one, so the value cannot be turned into UTF-8. The
    // message shows it in escaped form instead, with the quotes and backslashes escaped as well.
    const std::wstring bad = std::wstring(L"C:\\Users\\\"x\"\\") + wchar_t(0xDC01);
    test::ScopedEnvironment env(L"APPDATA", bad.c_str());
    const auto result = create_start_menu_shortcut(exe);
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error(),
        R"(获取 APPDATA 失败: environment variable was not valid unicode: "C:\\Users\\\"x\"\\\u{dc01}")");
}

TEST_F(StartMenuShortcut, EachLaterStepHasItsMessage) {
    // A file where a folder of the chain must go.
    test::write_bytes(temp / L"blocked", "file");
    {
        test::ScopedEnvironment env(L"APPDATA", (temp / L"blocked").c_str());
        const std::wstring folder = temp / L"blocked\\Microsoft\\Windows\\Start Menu\\Programs";
        // Makes the same call as the function under test to learn the exact error text. It fails
        // at the file in the way, so the second call meets the same state.
        const auto expected = platform::create_directories(folder);
        ASSERT_FALSE(expected);
        const auto result = create_start_menu_shortcut(exe);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "创建开始菜单目录失败: " + expected.error().text());
    }
    // The inner block has ended, so the blocked APPDATA is gone. This one stays for the rest of
    // the test, and its folders can be created, which lets the next two failures come from the
    // later steps.
    test::ScopedEnvironment env(L"APPDATA", (temp / L"appdata").c_str());
    auto result = create_start_menu_shortcut(temp / L"not there.exe");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "创建开始菜单快捷方式失败: io:" + platform::system_error_text(ERROR_FILE_NOT_FOUND));

    // A folder in the way of the link file.
    const std::wstring link =
        temp / L"appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk";
    // Makes a folder named Lumora.lnk, not just its parents. Writing a file there then fails, and
    // the error of write_file gives the text expected from the save.
    ASSERT_TRUE(platform::create_directories(link));
    const auto expected = platform::write_file(link, "x");
    ASSERT_FALSE(expected);
    result = create_start_menu_shortcut(exe);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "保存开始菜单快捷方式失败: io:" + expected.error().text());
}

}  // namespace
}  // namespace quenlet::install
