// The real installer started with switches under Wine, with no WebView2
// runtime in the prefix: what a package manager or an updater gets. Each
// case installs under a folder of its own on C: and removes it again.
#include <windows.h>

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/programs.h"
#include "test_support/text_files.h"

namespace {

using quenlet::test_support::narrow;
using quenlet::test_support::own_folder;
using quenlet::test_support::read_text;

// What a run wrote, with the CR of its CR LF line ends dropped.
std::string read_lines(const std::wstring& path) {
    std::string content = read_text(path);
    std::erase(content, '\r');
    return content;
}

void write_text(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = path;
    CoTaskMemFree(path);
    return result;
}

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora";

std::wstring registry_text(const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return L"(missing)";
    return value;
}

// One start of the installer with a command line written out in full, as a
// package manager's or an updater's CreateProcess would pass it. Standard
// output and error go to files of their own.
struct Start {
    PROCESS_INFORMATION process{};
    std::wstring out_path, err_path;

    explicit Start(const std::wstring& arguments) {
        static int runs = 0;
        const std::wstring base = scratch() + L"\\run-" + std::to_wstring(++runs);
        out_path = base + L".out";
        err_path = base + L".err";
        EXPECT_EQ(quenlet::test_support::start_sibling(L"quenlet.exe", arguments, out_path,
                                                       err_path, process),
                  0u);
    }
    ~Start() { quenlet::test_support::end_started(process, 999); }
    DWORD wait(DWORD milliseconds = 120000) {
        if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the installer did not end in time";
            return 999;
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
    std::string out() const { return read_lines(out_path); }
    std::string err() const { return read_lines(err_path); }

    static std::wstring scratch() {
        static const std::wstring folder =
            L"C:\\quenlet-silent-" + std::to_wstring(GetCurrentProcessId());
        return folder;
    }
};

// Each case starts from a prefix without this suite's leftovers.
class SilentInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        clean();
        CreateDirectoryW(Start::scratch().c_str(), nullptr);
    }
    void TearDown() override { clean(); }
    static void clean() {
        RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
        DeleteFileW(start_menu_link().c_str());
        DeleteFileW(desktop_link().c_str());
        DeleteFileW(record_path().c_str());
        std::error_code ignored;
        std::filesystem::remove_all(Start::scratch(), ignored);
    }
    static std::wstring start_menu_link() {
        return known_folder(FOLDERID_Programs) + L"\\Lumora.lnk";
    }
    static std::wstring desktop_link() { return known_folder(FOLDERID_Desktop) + L"\\Lumora.lnk"; }
    static std::wstring record_path() {
        return known_folder(FOLDERID_LocalAppData) + L"\\lumora-install-log.json";
    }
    static std::wstring webview_data() {
        return known_folder(FOLDERID_LocalAppData) + L"\\quenlet";
    }
    static std::string record_of(const std::wstring& folder) {
        std::string escaped;
        for (char c : narrow(folder))
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return "{\n  \"install_path\": \"" + escaped + "\"\n}";
    }
    // Everything the page's flow leaves for `folder`.
    void expect_installed(const std::wstring& folder, bool desktop) {
        const std::wstring install = folder + L"\\lumora";
        EXPECT_TRUE(exists(install + L"\\Release\\velmar.exe"));
        EXPECT_TRUE(exists(install + L"\\uninstall.bat"));
        EXPECT_EQ(registry_text(L"InstallLocation"), install);
        EXPECT_EQ(registry_text(L"QuietUninstallString"), L"\"" + install + L"\\uninstall.bat\"");
        EXPECT_TRUE(exists(start_menu_link()));
        EXPECT_EQ(exists(desktop_link()), desktop);
        EXPECT_EQ(read_lines(record_path()), record_of(folder));
        // No web view ran, so it left no data folder.
        EXPECT_FALSE(exists(webview_data()));
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The page's texts, in its order, with what each step answered and the
// unpacking's progress in tenths.
void expect_page_texts(const std::string& out, const std::wstring& folder, bool desktop) {
    std::vector<std::string> lines = lines_of(out);
    std::erase_if(lines, [](const std::string& line) { return line.ends_with("%"); });
    const std::string executable = narrow(folder) + "\\lumora\\Release\\velmar.exe";
    std::vector<std::string> expected = {"正在尝试关闭运行中的软件...", "软件未在运行",
                                         "正在安装...", executable};
    if (desktop) {
        expected.push_back("正在创建桌面快捷方式...");
        expected.push_back("快捷方式已创建: " + narrow(known_folder(FOLDERID_Desktop)) +
                           "\\Lumora.lnk");
    }
    for (const char* line : {"正在保存安装信息...", "安装路径已保存", "安装完成！"})
        expected.push_back(line);
    EXPECT_EQ(lines, expected) << out;
    EXPECT_NE(out.find("\n100%\n"), std::string::npos) << out;
}

TEST_F(SilentInstall, InstallsIntoTheGivenFolderAsThePageDoes) {
    // Unquoted, with spaces, the last switch, in any letter case.
    const std::wstring folder = Start::scratch() + L"\\My Apps 安装";
    Start run(L" /s /d=" + folder);
    EXPECT_EQ(run.wait(), 0u) << run.err();
    EXPECT_EQ(run.err(), "");
    expect_page_texts(run.out(), folder, true);
    expect_installed(folder, true);
}

TEST_F(SilentInstall, NoDesktopShortcutWithNS) {
    const std::wstring folder = Start::scratch() + L"\\apps";
    Start run(L" /S /NS /D=" + folder);
    EXPECT_EQ(run.wait(), 0u) << run.err();
    expect_page_texts(run.out(), folder, false);
    expect_installed(folder, false);
}

TEST_F(SilentInstall, WithoutAFolderUsesTheRecordedOne) {
    const std::wstring folder = Start::scratch() + L"\\recorded";
    write_text(record_path(), record_of(folder));
    Start run(L" /S /NS");
    EXPECT_EQ(run.wait(), 0u) << run.err();
    expect_installed(folder, false);
}

TEST_F(SilentInstall, AFolderTheEngineRefusesWritesNothing) {
    const std::string before = "{\n  \"install_path\": \"D:\\\\kept\"\n}";
    write_text(record_path(), before);
    // A trailing dot: Win32 would strip it and write somewhere else.
    const std::wstring folder = Start::scratch() + L"\\refused.";
    Start run(L" /S /D=" + folder);
    EXPECT_EQ(run.wait(), 42u);
    EXPECT_EQ(run.err().rfind("安装失败: 无法创建安装目录: ", 0), 0u) << run.err();
    EXPECT_EQ(lines_of(run.err()).size(), 1u) << run.err();
    EXPECT_EQ(run.out().find("安装完成"), std::string::npos);
    EXPECT_FALSE(exists(Start::scratch() + L"\\refused"));
    EXPECT_FALSE(exists(Start::scratch() + L"\\refused.\\lumora"));
    EXPECT_EQ(registry_text(L"InstallLocation"), L"(missing)");
    EXPECT_FALSE(exists(start_menu_link()));
    EXPECT_EQ(read_lines(record_path()), before);
}

TEST_F(SilentInstall, BadCommandLinesGetTheUsageAndTheirCode) {
    struct Case {
        const wchar_t* arguments;
        const char* first_line;
    };
    for (const Case& c : {Case{L" /X", "unknown switch: /X"},
                          Case{L" /S /D=\"C:\\x y\"", "/D= takes the folder without quotes"},
                          Case{L" /S /D=apps\\x",
                               "/D= needs an absolute folder (C:\\... or "
                               "\\\\server\\share\\...)"},
                          Case{L" /NS", "/NS only goes with /S"}}) {
        SCOPED_TRACE(narrow(c.arguments));
        Start run(c.arguments);
        EXPECT_EQ(run.wait(), 40u);
        const std::string err = run.err();
        EXPECT_EQ(err.rfind(std::string(c.first_line) + "\nUsage: quenlet.exe", 0), 0u) << err;
        EXPECT_EQ(run.out(), "");
    }
    EXPECT_FALSE(exists(Start::scratch() + L"\\lumora"));
    EXPECT_EQ(registry_text(L"InstallLocation"), L"(missing)");

    Start help(L" /?");
    EXPECT_EQ(help.wait(), 0u);
    EXPECT_EQ(help.out().rfind("Usage: quenlet.exe", 0), 0u) << help.out();
}

// Without the record, the folder registered in the list of installed
// programs is the one an update goes to, not the default.
TEST_F(SilentInstall, WithoutARecordTheRegisteredFolderIsUpdated) {
    const std::wstring folder = Start::scratch() + L"\\registered";
    Start first(L" /S /D=" + folder);
    ASSERT_EQ(first.wait(), 0u) << first.err();
    ASSERT_TRUE(DeleteFileW(record_path().c_str()));
    Start again(L" /S");
    EXPECT_EQ(again.wait(), 0u) << again.err();
    expect_installed(folder, true);
    EXPECT_FALSE(exists(known_folder(FOLDERID_LocalAppData) + L"\\lumora"));
}

// An update keeps what the user chose: a desktop link deleted after the
// first installation is not made again.
TEST_F(SilentInstall, AnUpdateLeavesADeletedDesktopLinkDeleted) {
    const std::wstring folder = Start::scratch() + L"\\apps";
    Start first(L" /S /D=" + folder);
    ASSERT_EQ(first.wait(), 0u) << first.err();
    ASSERT_TRUE(exists(desktop_link()));
    ASSERT_TRUE(DeleteFileW(desktop_link().c_str()));
    Start again(L" /S /D=" + folder);
    EXPECT_EQ(again.wait(), 0u) << again.err();
    expect_page_texts(again.out(), folder, false);
    expect_installed(folder, false);
}

// A folder that cannot be used is refused before the running application is
// asked to exit: the shutdown step never starts.
TEST_F(SilentInstall, ARefusedFolderNeverAsksTheApplicationToExit) {
    Start run(L" /S /D=Q:\\nowhere");
    EXPECT_EQ(run.wait(), 42u);
    EXPECT_EQ(run.err().rfind("安装失败: 无法创建安装目录: Q:\\: ", 0), 0u) << run.err();
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(registry_text(L"InstallLocation"), L"(missing)");
}

// A file of the old installation held for good (the running application, a
// scanner): nothing changes, and the code says a file was in use.
TEST_F(SilentInstall, AFileInUseChangesNothingAndSaysSo) {
    const std::wstring folder = Start::scratch() + L"\\held";
    Start first(L" /S /NS /D=" + folder);
    ASSERT_EQ(first.wait(), 0u) << first.err();
    const std::wstring release = folder + L"\\lumora\\Release";
    write_text(release + L"\\only-before.txt", "old\n");
    HANDLE held = CreateFileW((release + L"\\velmar.exe").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Start again(L" /S /NS /D=" + folder);
    EXPECT_EQ(again.wait(), 46u) << again.err();
    CloseHandle(held);
    EXPECT_EQ(
        again.err().rfind("安装失败: 无法清理旧版本: " + narrow(release) + "\\velmar.exe: ", 0), 0u)
        << again.err();
    EXPECT_TRUE(exists(release + L"\\only-before.txt"));
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder + L"\\lumora"))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Release", L"uninstall.bat"}));
}

// A first silent run held in its shutdown step by an application that takes
// the request and stays: a second silent start, and a windowed one, end at
// once with their own code instead of installing beside it.
TEST_F(SilentInstall, NothingInstallsBesideARunningSilentInstall) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION server{};
    std::wstring command = L"\"" + own_folder() + L"\\pipe_server_stays.exe\"";
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &server));
    // Its pipe must be up before the first run asks, however slowly the
    // machine starts a process: a run that finds no pipe installs at once.
    ASSERT_TRUE(quenlet::test_support::wait_for_pipe(quenlet::test_support::kAppPipe));
    const std::wstring folder = Start::scratch() + L"\\first";
    Start first(L" /S /NS /D=" + folder);
    bool waiting = false;
    for (int i = 0; i < 500 && !waiting; ++i, Sleep(20))
        waiting = first.out().find("正在尝试关闭运行中的软件...") != std::string::npos;
    ASSERT_TRUE(waiting) << first.out() << first.err();

    Start second(L" /S /NS /D=" + Start::scratch() + L"\\second");
    EXPECT_EQ(second.wait(), 45u);
    EXPECT_EQ(second.err(), "另一个安装程序正在运行，本次安装未进行\n");
    // Without this the windowed start would wait for a window, then show
    // the missing-runtime dialog and wait for the user.
    Start window(L"");
    EXPECT_EQ(window.wait(30000), 45u);
    EXPECT_TRUE(WaitForSingleObject(first.process.hProcess, 0) == WAIT_TIMEOUT)
        << "the first run ended before the others were checked";

    EXPECT_EQ(first.wait(), 0u) << first.err();
    TerminateProcess(server.hProcess, 0);
    WaitForSingleObject(server.hProcess, 5000);
    CloseHandle(server.hProcess);
    CloseHandle(server.hThread);
    EXPECT_FALSE(exists(Start::scratch() + L"\\second"));
    EXPECT_TRUE(exists(folder + L"\\lumora\\Release\\velmar.exe"));
}

// What a package manager does with the entry: run QuietUninstallString with
// nothing on standard input. Here the input is a pipe that stays open and
// never brings a byte, so a prompt anywhere in the script would wait for
// ever. (Wine has neither timeout.exe nor PowerShell: their lines fail at
// once here, the rest of the script runs for real.)
TEST_F(SilentInstall, TheQuietUninstallNeverWaitsForInput) {
    const std::wstring folder = Start::scratch() + L"\\uninstalled";
    Start install(L" /S /D=" + folder);
    ASSERT_EQ(install.wait(), 0u) << install.err();
    const std::wstring quiet = registry_text(L"QuietUninstallString");
    ASSERT_EQ(quiet, L"\"" + folder + L"\\lumora\\uninstall.bat\"");

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input_read = nullptr, input_write = nullptr;
    ASSERT_TRUE(CreatePipe(&input_read, &input_write, &inherit, 0));
    SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
    HANDLE output = CreateFileW((Start::scratch() + L"\\uninstall.out").c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output;
    startup.hStdError = output;
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c \"" + quiet + L"\"";
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &process))
        << GetLastError();
    CloseHandle(input_read);
    CloseHandle(output);
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the script waits for input";
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 999);
    WaitForSingleObject(process.hProcess, 5000);
    DWORD code = 999;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u) << read_lines(Start::scratch() + L"\\uninstall.out");
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(input_write);
    // It got through to its end: the key and both links are gone.
    EXPECT_EQ(registry_text(L"InstallLocation"), L"(missing)");
    EXPECT_FALSE(exists(start_menu_link()));
    EXPECT_FALSE(exists(desktop_link()));
}

}  // namespace

namespace {

// ---- the run's log, /LOG= ----

// The installer's product version as Windows reads its version block.
std::string product_version_of_installer() {
    const std::wstring exe = own_folder() + L"\\quenlet.exe";
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &unused);
    std::vector<char> block(size);
    wchar_t* value = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(exe.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\StringFileInfo\\000004b0\\ProductVersion",
                        reinterpret_cast<void**>(&value), &length))
        return "(unreadable)";
    return narrow(value);
}

// The Windows version as the registry states it (Wine keeps it there too).
std::string system_version() {
    const wchar_t* key = L"Software\\Microsoft\\Windows NT\\CurrentVersion";
    const auto text = [key](const wchar_t* name) {
        wchar_t value[64] = {};
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, value, &size))
            return std::string();
        return narrow(value);
    };
    DWORD major = 0, minor = 0, size = sizeof major;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"CurrentMajorVersionNumber", RRF_RT_REG_DWORD,
                     nullptr, &major, &size) == ERROR_SUCCESS) {
        size = sizeof minor;
        RegGetValueW(HKEY_LOCAL_MACHINE, key, L"CurrentMinorVersionNumber", RRF_RT_REG_DWORD,
                     nullptr, &minor, &size);
        return std::to_string(major) + "." + std::to_string(minor) + "." +
               text(L"CurrentBuildNumber");
    }
    // Before Windows 10: "6.1" and the build.
    return text(L"CurrentVersion") + "." + text(L"CurrentBuildNumber");
}

// The log's records: every line ends in CR LF and starts with a local time
// stamp, "yyyy-mm-dd hh:mm:ss.mmm ", which is taken off.
std::vector<std::string> log_records(const std::string& text) {
    std::vector<std::string> records;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0, used = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d %n", &year, &month, &day,
                              &hour, &minute, &second, &milli, &used),
                  7)
            << line;
        EXPECT_EQ(used, 24) << line;
        records.push_back(line.substr(std::min<size_t>(static_cast<size_t>(used), line.size())));
    }
    return records;
}

// A command's record: `head` ("command NAME (KEY: PATH)"), " ok in " or
// " failed in ", its milliseconds, then its reply, whole or starting with
// `reply`.
void expect_command(const std::string& record, const std::string& head, bool ok,
                    const std::string& reply, bool whole = true) {
    const std::string lead = head + (ok ? " ok in " : " failed in ");
    ASSERT_EQ(record.rfind(lead, 0), 0u) << record;
    size_t at = lead.size();
    while (at < record.size() && std::isdigit(static_cast<unsigned char>(record[at]))) ++at;
    EXPECT_GT(at, lead.size()) << record;
    const std::string rest = record.substr(at);
    if (whole)
        EXPECT_EQ(rest, " ms: " + reply);
    else
        EXPECT_EQ(rest.rfind(" ms: " + reply, 0), 0u) << record;
}

TEST_F(SilentInstall, TheLogHoldsEachRunWhereItWasAsked) {
    // A folder with spaces and other scripts, as %TEMP% of a user "Jo Li" has.
    const std::wstring log_folder = Start::scratch() + L"\\log folder 日志";
    const std::wstring log = log_folder + L"\\install.log";
    ASSERT_TRUE(CreateDirectoryW(log_folder.c_str(), nullptr));
    const std::wstring folder = Start::scratch() + L"\\logged apps";
    Start installed(L" /S /NS /LOG=" + log + L" /D=" + folder);
    EXPECT_EQ(installed.wait(), 0u) << installed.err();
    expect_installed(folder, false);
    // What a package manager reads on standard output stays as it was.
    expect_page_texts(installed.out(), folder, false);
    EXPECT_EQ(installed.err(), "");

    // The second run appends; the folder is refused before anything is done.
    const std::wstring refused = Start::scratch() + L"\\refused.";
    Start failed(L" /S /log=" + log + L"  /D=" + refused);
    EXPECT_EQ(failed.wait(), 42u);

    const auto records = log_records(read_text(log));
    std::string all;
    for (const auto& record : records) all += record + "\n";
    SCOPED_TRACE(all);
    ASSERT_EQ(records.size(), 12u);
    const std::string started = "quenlet " + product_version_of_installer() +
                                " started without a window; payload v3.0.21; Windows " +
                                system_version();
    EXPECT_EQ(records[0], started);
    EXPECT_EQ(records[1], "folder: " + narrow(folder));
    EXPECT_EQ(records[2], "desktop shortcut: no");
    expect_command(records[3], "command try_shutdown_app", true, "软件未在运行");
    const std::string path = narrow(folder);
    expect_command(records[4], "command perform_install (installPath: " + path + ")", true,
                   path + "\\lumora\\Release\\velmar.exe");
    expect_command(records[5], "command save_install_path (installPath: " + path + ")", true,
                   "安装路径已保存");
    EXPECT_EQ(records[6], "exit code 0");

    EXPECT_EQ(records[7], started);
    EXPECT_EQ(records[8], "folder: " + narrow(refused));
    EXPECT_EQ(records[9], "desktop shortcut: yes");
    // Refused before the app is asked to close: no command runs at all.
    EXPECT_EQ(records[10], "failed: 安装失败: 无法创建安装目录: path component \"refused.\" ends "
                           "in a dot or a space");
    EXPECT_EQ(records[11], "exit code 42");
}

// The log is the package manager's, the installation the user's: a log that
// cannot be written costs one line on standard error and nothing else. (A
// read-only file or folder cannot be had here: Wine runs as root.)
TEST_F(SilentInstall, ALogThatCannotBeWrittenChangesNothingElse) {
    struct Case {
        const wchar_t* name;
        void (*prepare)(const std::wstring& log, HANDLE& held);
        DWORD code;
    };
    const Case cases[] = {
        {L"a folder in its place",
         [](const std::wstring& log, HANDLE&) { CreateDirectoryW(log.c_str(), nullptr); },
         ERROR_ACCESS_DENIED},
        {L"no such folder", [](const std::wstring&, HANDLE&) {}, ERROR_PATH_NOT_FOUND},
        {L"held by another program",
         [](const std::wstring& log, HANDLE& held) {
             held = CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         },
         ERROR_SHARING_VIOLATION},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        const std::wstring folder = Start::scratch() + L"\\apps " + std::to_wstring(++round);
        const std::wstring log = c.code == ERROR_PATH_NOT_FOUND
                                     ? Start::scratch() + L"\\missing\\install.log"
                                     : Start::scratch() + L"\\log " + std::to_wstring(round);
        HANDLE held = INVALID_HANDLE_VALUE;
        c.prepare(log, held);
        Start run(L" /S /NS /LOG=" + log + L" /D=" + folder);
        EXPECT_EQ(run.wait(), 0u) << run.err();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        expect_installed(folder, false);
        expect_page_texts(run.out(), folder, false);
        wchar_t message[512] = {};
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, c.code,
                       0, message, 512, nullptr);
        std::string text = narrow(message);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        EXPECT_EQ(run.err(), "cannot write the log " + narrow(log) + ": " + text + " (os error " +
                                 std::to_string(c.code) + ")\n");
    }
}

}  // namespace
