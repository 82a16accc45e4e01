#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "install/extract_payload.h"
#include "install/pipeline.h"
#include "install/shell_link.h"
#include "install/uninstall_script.h"
#include "install/win_test_support.h"
#include "platform/error_text.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/wide.h"

namespace quenlet::install {
namespace {

// Started by the uninstall script as "powershell", this program only reports
// the TARGET_DIR it inherited (Wine has no real PowerShell).
[[maybe_unused]] const bool kActsAsPowershell = [] {
    const auto out = platform::read_environment(L"QUENLET_FAKE_POWERSHELL_OUT");
    if (!out) return false;
    if (const auto target = platform::read_environment(L"TARGET_DIR")) {
        (void)platform::write_file(*out, platform::narrow(*target));
    }
    ExitProcess(0);
}();

using test::exists;
using test::read_bytes;

const char* const kTree[][2] = {
    {"Release\\velmar.exe", "MZ stand-in for the main executable\n"},
    {"Release\\core.dll", "MZ stand-in for a library\n"},
    {"Release\\data\\readme.txt", "payload data file\n"},
    {"Release\\data\\empty.txt", ""},
    {"Release\\data\\\xE7\x94\xA8\xE6\x88\xB7 notes.txt", "non-ASCII name\n"},
};

void expect_payload_tree(const std::wstring& install_folder) {
    for (const auto& [path, content] : kTree) {
        EXPECT_EQ(read_bytes(install_folder + L"\\" + platform::widen(path)), content) << path;
    }
    EXPECT_TRUE(platform::is_directory(install_folder + L"\\Release\\logs"));
}

class Pipeline : public ::testing::Test {
  protected:
    test::TempFolder temp{L"pipeline"};
    test::TempKey key{L"pipeline"};
    InstallSettings settings{key.path(), {}};
    // A parent that does not exist yet, two levels deep, with a percent sign
    // (a %NAME% pair is refused: cmd.exe would replace it).
    std::wstring parent = temp / L"new parent\\\u5b89\u88c5 x%y";
    std::wstring install_folder = parent + L"\\lumora";
    std::wstring main_exe = install_folder + L"\\Release\\velmar.exe";
    std::wstring appdata = temp / L"appdata";
    std::wstring start_menu_link =
        appdata + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk";
    test::ScopedEnvironment appdata_env{L"APPDATA", appdata.c_str()};

    void expect_registered() {
        EXPECT_EQ(test::value_names(key.path()).size(), 11u);
        // What Apps & features shows: the size of what was unpacked, in KiB
        // rounded up, and today's date.
        uint64_t on_disk = 0;
        for (const auto& item : std::filesystem::recursive_directory_iterator(install_folder))
            if (item.is_regular_file() &&
                item.path().wstring().starts_with(install_folder + L"\\Release\\"))
                on_disk += item.file_size();
        const auto size = static_cast<uint32_t>((on_disk + 1023) / 1024);
        EXPECT_EQ(test::read_value(key.path(), L"EstimatedSize")->data,
                  std::string(reinterpret_cast<const char*>(&size), 4));
        SYSTEMTIME today{};
        GetLocalTime(&today);
        char date[16];
        std::snprintf(date, sizeof date, "%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
        EXPECT_EQ(test::read_value(key.path(), L"InstallDate")->data,
                  test::reg_sz(platform::widen(date)));
        EXPECT_EQ(test::read_value(key.path(), L"DisplayVersion")->data, test::reg_sz(L"v3.0.21"));
        EXPECT_EQ(test::read_value(key.path(), L"InstallLocation")->data,
                  test::reg_sz(install_folder));
        EXPECT_EQ(test::read_value(key.path(), L"DisplayIcon")->data, test::reg_sz(main_exe));
        const std::wstring command = L"\"" + install_folder + L"\\uninstall.bat\"";
        EXPECT_EQ(test::read_value(key.path(), L"UninstallString")->data, test::reg_sz(command));
        EXPECT_EQ(test::read_value(key.path(), L"QuietUninstallString")->data,
                  test::reg_sz(command));
        EXPECT_EQ(test::read_value(key.path(), L"NoRepair")->type, static_cast<DWORD>(REG_DWORD));
    }
};

TEST_F(Pipeline, FirstInstallThenUpdateOverIt) {
    auto result = install_with(platform::narrow(parent), settings);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, platform::narrow(main_exe));
    expect_payload_tree(install_folder);
    EXPECT_EQ(read_bytes(install_folder + L"\\uninstall.bat"),
              uninstall_script_text(platform::narrow(install_folder)));
    expect_registered();
    EXPECT_EQ(read_bytes(start_menu_link), prepare_shell_link(main_exe)->bytes);

    // The update: an old-only file and a changed one go, the user's own file
    // beside Release stays; a final backslash names the same folder.
    test::write_bytes(install_folder + L"\\Release\\old-only.dll", "old");
    test::write_bytes(install_folder + L"\\Release\\data\\readme.txt", std::string(100000, 'o'));
    test::write_bytes(install_folder + L"\\notes of the user.txt", "mine");
    test::write_bytes(start_menu_link, "stale");
    // Both Apps & features values are written again.
    auto key_handle = platform::create_key(HKEY_CURRENT_USER, key.path());
    ASSERT_TRUE(key_handle);
    ASSERT_TRUE(platform::set_dword_value(key_handle->get(), L"EstimatedSize", 7));
    ASSERT_TRUE(platform::set_string_value(key_handle->get(), L"InstallDate", L"19990101"));
    result = install_with(platform::narrow(parent) + "\\", settings);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, platform::narrow(main_exe));
    expect_payload_tree(install_folder);
    EXPECT_FALSE(exists(install_folder + L"\\Release\\old-only.dll"));
    EXPECT_EQ(read_bytes(install_folder + L"\\notes of the user.txt"), "mine");
    expect_registered();
    EXPECT_EQ(read_bytes(start_menu_link), prepare_shell_link(main_exe)->bytes);
    EXPECT_TRUE(exists(platform::widen(*result)));
}

// The plan only reads: the parent still does not exist afterwards, and a
// final backslash names the same four paths.
TEST_F(Pipeline, PlanNamesTheFourPathsAndWritesNothing) {
    for (const std::string& typed : {platform::narrow(parent), platform::narrow(parent) + "\\"}) {
        const auto plan = plan_install(typed);
        ASSERT_TRUE(plan) << plan.error();
        EXPECT_EQ(plan->install_folder, install_folder) << typed;
        EXPECT_EQ(plan->app_folder, install_folder + L"\\Release") << typed;
        EXPECT_EQ(plan->main_executable, main_exe) << typed;
        EXPECT_EQ(plan->uninstall_script, install_folder + L"\\uninstall.bat") << typed;
    }
    EXPECT_FALSE(exists(parent));
}

TEST_F(Pipeline, FileHeldOpenStopsTheCleanupBeforeUnpacking) {
    ASSERT_TRUE(install_with(platform::narrow(parent), settings));
    const std::wstring readme = install_folder + L"\\Release\\data\\readme.txt";
    const std::wstring held = install_folder + L"\\Release\\core.dll";
    ASSERT_TRUE(DeleteFileW(readme.c_str()));
    // A running application keeps its files open without delete sharing.
    HANDLE file = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_FALSE(DeleteFileW(held.c_str()));
    const std::string system_text = platform::system_error_text(GetLastError());

    const auto result = install_with(platform::narrow(parent), settings);
    CloseHandle(file);
    ASSERT_FALSE(result);
    // The detail names the item that could not be removed.
    EXPECT_EQ(result.error(), "无法清理旧版本: " + platform::narrow(held) + ": " + system_text);
    EXPECT_FALSE(exists(readme));  // nothing was unpacked
}

TEST_F(Pipeline, WithoutAppdataEverythingButTheStartMenuLinkIsDone) {
    test::ScopedEnvironment no_appdata(L"APPDATA", nullptr);
    const auto result = install_with(platform::narrow(parent), settings);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "获取 APPDATA 失败: environment variable not found");
    expect_payload_tree(install_folder);
    EXPECT_TRUE(exists(install_folder + L"\\uninstall.bat"));
    expect_registered();
    EXPECT_FALSE(exists(start_menu_link));
}

TEST_F(Pipeline, RelativePathIsMadeAbsoluteOnce) {
    wchar_t previous[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(temp.path().c_str()));
    struct Restore {
        const wchar_t* folder;
        ~Restore() { SetCurrentDirectoryW(folder); }
    } restore{previous};
    parent = temp / L"relative \u6587\u4ef6\u5939";
    install_folder = parent + L"\\lumora";
    main_exe = install_folder + L"\\Release\\velmar.exe";
    const auto result = install_with("relative \xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9", settings);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, platform::narrow(main_exe));
    expect_registered();
    EXPECT_EQ(read_bytes(install_folder + L"\\uninstall.bat"),
              uninstall_script_text(platform::narrow(install_folder)));
    EXPECT_EQ(read_bytes(appdata + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk"),
              prepare_shell_link(main_exe)->bytes);
}

// A file where the chosen folder or the install folder must be, or a drive
// that is not there, is refused before anything is made, naming the path.
TEST_F(Pipeline, InstallFolderThatCannotBeMade) {
    test::write_bytes(temp / L"a file", "x");
    (void)platform::create_directories(temp / L"parent");
    test::write_bytes(temp / L"parent\\lumora", "x");
    const auto a_file = [](const std::wstring& path) {
        std::string text = "\"";
        text += platform::narrow(path);
        text += "\" is a file";
        return text;
    };
    const struct {
        std::wstring parent;
        std::string reply;
    } cases[] = {
        {temp / L"a file", a_file(temp / L"a file")},
        {temp / L"a file\\deeper", a_file(temp / L"a file")},
        {temp / L"parent", a_file(temp / L"parent\\lumora")},
        {L"Q:\\nowhere", "Q:\\: " + platform::OsError{ERROR_PATH_NOT_FOUND}.text()},
    };
    for (const auto& c : cases) {
        const auto result = install_with(platform::narrow(c.parent), settings);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "无法创建安装目录: " + c.reply);
    }
    EXPECT_EQ(test::read_bytes(temp / L"parent\\lumora"), "x");
    EXPECT_FALSE(test::read_value(settings.uninstall_key, L"DisplayName"));
}

TEST(ExtractPayload, ReplacesFilesWholeAndReportsWhatIsInTheWay) {
    test::TempFolder temp(L"extract");
    const std::wstring dest = temp / L"fresh\\dest";  // created as needed
    ASSERT_TRUE(extract_payload(dest));
    expect_payload_tree(dest);

    // A longer old file leaves no tail.
    test::write_bytes(dest + L"\\Release\\velmar.exe", std::string(300000, 'z'));
    ASSERT_TRUE(extract_payload(dest));
    expect_payload_tree(dest);

    // A folder where a file must go cannot be replaced.
    const std::wstring blocked = dest + L"\\Release\\core.dll";
    ASSERT_TRUE(DeleteFileW(blocked.c_str()));
    ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
    HANDLE probe = CreateFileW(blocked.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_EQ(probe, INVALID_HANDLE_VALUE);
    const DWORD code = GetLastError();
    const auto result = extract_payload(dest);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "cannot create file '" + platform::narrow(blocked) +
                                       "': " + platform::system_error_text(code));
    // The system's code travels with the text, for callers that tell a full
    // disk or a file in use from other faults.
    EXPECT_EQ(result.error().system_code, code);
}

// Progress counts the bytes handed to the files, never goes back, and ends
// with every byte of the archive's files, which is also the count returned.
TEST(ExtractPayload, ReportsProgressUpToEveryByteOfTheFiles) {
    test::TempFolder temp(L"progress");
    const std::wstring dest = temp / L"dest";
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    const auto count = extract_payload(dest, [&reports](uint64_t written, uint64_t total) {
        reports.emplace_back(written, total);
    });
    ASSERT_TRUE(count);
    uint64_t on_disk = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dest))
        if (item.is_regular_file()) on_disk += item.file_size();
    EXPECT_EQ(*count, on_disk);
    ASSERT_FALSE(reports.empty());
    EXPECT_GT(on_disk, 0u);
    EXPECT_EQ(reports.back(), std::make_pair(on_disk, on_disk));
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, on_disk) << i;
        if (i > 0) {
            EXPECT_GT(reports[i].first, reports[i - 1].first) << i;
        }
    }
}

}  // namespace
}  // namespace quenlet::install

namespace quenlet::install {
namespace {

// The script names the real uninstall key and the real shortcut places (Wine
// sets USERPROFILE, PUBLIC, APPDATA and ProgramData for every process from its
// own profile), so this is the one test that uses them. Wine's cmd decodes a
// batch file in the OEM code page whatever chcp says, so the folder handed
// over is checked here with spaces and percent signs; its non-ASCII bytes are
// checked in the script text.
TEST(UninstallScriptUnderCmd, RemovesKeyAndShortcutsAndHandsOverTheFolder) {
    test::TempFolder temp(L"uninstall", true);
    // A %NAME% pair within one folder name is refused at install; split by a
    // separator it is no name, and the script must keep both signs.
    const std::wstring parent = temp / L"Program Files 50%\\%PATH";
    const std::wstring install_folder = parent + L"\\lumora";
    const auto variable = [](const wchar_t* name) {
        return platform::read_environment(name).value_or(L"");
    };
    const std::wstring programs = L"\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk";
    const std::wstring links[] = {variable(L"USERPROFILE") + L"\\Desktop\\Lumora.lnk",
                                  variable(L"PUBLIC") + L"\\Desktop\\Lumora.lnk",
                                  variable(L"ProgramData") + programs,
                                  variable(L"APPDATA") + programs};
    auto installed = perform_install(platform::narrow(parent));
    ASSERT_TRUE(installed) << installed.error();
    ASSERT_TRUE(test::read_value(product::kUninstallKey.utf16, L"DisplayName"));
    for (const auto& link : links) {
        ASSERT_TRUE(platform::create_directories(link.substr(0, link.rfind(L'\\'))));
        if (!exists(link)) test::write_bytes(link, "link");
    }

    // This program, copied as powershell.exe first on PATH, writes the
    // TARGET_DIR that the last command hands to the folder removal.
    const std::wstring bin = temp / L"bin";
    ASSERT_TRUE(CreateDirectoryW(bin.c_str(), nullptr));
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(CopyFileW(self, (bin + L"\\powershell.exe").c_str(), FALSE));
    const std::wstring report = temp / L"target.txt";
    test::ScopedEnvironment report_env(L"QUENLET_FAKE_POWERSHELL_OUT", report.c_str());
    test::ScopedEnvironment path_env(L"PATH", (bin + L";" + variable(L"PATH")).c_str());

    wchar_t system_dir[MAX_PATH];
    GetSystemDirectoryW(system_dir, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(system_dir) + L"\\cmd.exe\" /c uninstall.bat";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, install_folder.c_str(), &startup, &info));
    WaitForSingleObject(info.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    EXPECT_EQ(code, 0u);

    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, product::kUninstallKey.utf16, 0, KEY_READ, &key),
              ERROR_SUCCESS);
    for (const auto& link : links) EXPECT_FALSE(exists(link)) << platform::narrow(link);

    // `start` does not wait for the removal process.
    for (int i = 0; i < 100 && !exists(report); ++i) Sleep(100);
    EXPECT_EQ(read_bytes(report), platform::narrow(install_folder));
}

}  // namespace
}  // namespace quenlet::install
