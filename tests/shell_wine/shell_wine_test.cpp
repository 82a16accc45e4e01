// Runs the built installer (beside this test) under Wine: with no WebView2
// runtime it must show the missing-runtime dialog and end with 101; with the
// stand-in runtime it must open its window, serve the page, answer the page
// channel and end with 0 when the page closes the window.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/programs.h"
#include "test_support/text_files.h"

namespace {

using quenlet::test_support::narrow;
using quenlet::test_support::own_folder;
using quenlet::test_support::read_text;

std::wstring temp_file(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId());
    DeleteFileW(path.c_str());
    return path;
}

struct InstallerRun {
    PROCESS_INFORMATION process{};
    std::wstring stderr_path;
};

InstallerRun start_installer(const std::wstring& arguments = L"") {
    InstallerRun run;
    // Two runs may overlap (a second start), so each has a file of its own.
    static int runs = 0;
    const std::wstring name = L"quenlet-stderr-" + std::to_wstring(++runs) + L"-";
    run.stderr_path = temp_file(name.c_str());
    EXPECT_EQ(quenlet::test_support::start_sibling(L"quenlet.exe", arguments, run.stderr_path,
                                                   run.stderr_path, run.process),
              0u);
    return run;
}

DWORD wait_exit(const InstallerRun& run, DWORD milliseconds) {
    if (WaitForSingleObject(run.process.hProcess, milliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(run.process.hProcess, 999);
        WaitForSingleObject(run.process.hProcess, 5000);
        ADD_FAILURE() << "the installer did not end in time";
    }
    DWORD code = 0;
    GetExitCodeProcess(run.process.hProcess, &code);
    CloseHandle(run.process.hProcess);
    CloseHandle(run.process.hThread);
    return code;
}

struct DialogSearch {
    DWORD pid;
    HWND found = nullptr;
};

BOOL CALLBACK find_dialog(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t class_name[64] = {};
    GetClassNameW(window, class_name, 64);
    if (pid == search->pid && IsWindowVisible(window) && std::wstring(class_name) == L"#32770") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collect_text(HWND window, LPARAM parameter) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    *reinterpret_cast<std::string*>(parameter) += narrow(text) + "\n";
    return TRUE;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// %LOCALAPPDATA%\quenlet, which holds the web view's data folder.
std::wstring data_folder_parent() {
    wchar_t local[MAX_PATH] = {};
    GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    return std::wstring(local) + L"\\quenlet";
}

size_t index_of(const std::vector<std::string>& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return i;
    return lines.size();
}

struct Environment {
    Environment(const wchar_t* name, const std::optional<std::wstring>& value) : name_(name) {
        SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    ~Environment() { SetEnvironmentVariableW(name_, nullptr); }
    const wchar_t* name_;
};

TEST(ShellUnderWine, WithoutRuntimeShowsTheDialogAndEndsWith101) {
    Environment no_override(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt);
    InstallerRun run = start_installer();
    DialogSearch search{run.process.dwProcessId};
    for (int i = 0; i < 600 && !search.found; ++i) {
        Sleep(100);
        EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&search));
    }
    ASSERT_TRUE(search.found) << "no dialog appeared";
    std::string texts;
    collect_text(search.found, reinterpret_cast<LPARAM>(&texts));
    EnumChildWindows(search.found, collect_text, reinterpret_cast<LPARAM>(&texts));
    EXPECT_NE(texts.find("WebView2 Runtime"), std::string::npos) << texts;
    EXPECT_NE(texts.find("另一个用户帐户"), std::string::npos) << texts;
    EXPECT_NE(texts.find("developer.microsoft.com/microsoft-edge/webview2"), std::string::npos)
        << texts;
    // Dismiss it as a user would: press its OK button.
    HWND ok = GetDlgItem(search.found, IDOK);
    ASSERT_TRUE(ok) << texts;
    PostMessageW(ok, BM_CLICK, 0, 0);
    EXPECT_EQ(wait_exit(run, 30000), 101u);
    std::string error = read_text(run.stderr_path);
    std::erase(error, '\r');
    EXPECT_EQ(error, "error while running application: WebView2 Runtime not found\n");
    DeleteFileW(run.stderr_path.c_str());
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const auto& line : lines)
        if (line == wanted) return true;
    return false;
}

std::string line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) return line;
    return {};
}

// One run of the installer against the stand-in runtime: presses the folder
// picker's select button when the page opens it, and returns the stand-in's
// log lines, with the exit code and standard error.
struct Session {
    DWORD exit_code = 0;
    std::string error_output;
    std::vector<std::string> lines;
};

Session run_with_standin(bool page_runs = true) {
    Session session;
    std::wstring log = temp_file(L"quenlet-standin-");
    Environment log_file(L"QUENLET_STANDIN_LOG", log);
    InstallerRun run = start_installer();
    DialogSearch picker{run.process.dwProcessId};
    for (int i = 0; page_runs && i < 600 && !picker.found; ++i) {
        Sleep(100);
        EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&picker));
    }
    EXPECT_TRUE(picker.found || !page_runs) << "no folder picker appeared";
    if (picker.found) {
        // Type a name relative to the folder the picker opened in (the page's
        // defaultPath) and press the select button.
        HWND edit = FindWindowExW(picker.found, nullptr, L"Edit", nullptr);
        EXPECT_TRUE(edit);
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"system32"));
        HWND ok = GetDlgItem(picker.found, IDOK);
        EXPECT_TRUE(ok);
        PostMessageW(ok, BM_CLICK, 0, 0);
    }
    session.exit_code = wait_exit(run, 120000);
    session.error_output = read_text(run.stderr_path);
    session.lines = lines_of(read_text(log));
    DeleteFileW(log.c_str());
    DeleteFileW(run.stderr_path.c_str());
    return session;
}

TEST(ShellUnderWine, WithTheStandInRuntimeServesThePageAndAnswersTheChannel) {
    Environment folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", own_folder() + L"\\standin-runtime");
    Session session = run_with_standin();
    EXPECT_EQ(session.exit_code, 0u) << session.error_output;
    EXPECT_EQ(session.error_output, "");
    const auto& lines = session.lines;
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    SCOPED_TRACE(all);

    EXPECT_TRUE(
        has_line(lines, "create check=1 runtime_type=1 options=null udf=localappdata exists"));
    for (const char* setting :
         {"setting IsScriptEnabled=1", "setting IsZoomControlEnabled=0",
          "setting AreDevToolsEnabled=0", "setting AreDefaultContextMenusEnabled=0",
          "setting AreBrowserAcceleratorKeysEnabled=0"})
        EXPECT_TRUE(has_line(lines, setting)) << setting;
    EXPECT_TRUE(has_line(lines, "filter http://quenlet.localhost/* 0"));
    EXPECT_TRUE(has_line(lines, "script drag-regions links dialogs"));
    EXPECT_TRUE(has_line(lines, "navigate http://quenlet.localhost/"));
    EXPECT_TRUE(has_line(lines, "title quenlet"));
    // The client area is 800 x 600 and centred in the work area; the page
    // fills it below a 4-pixel band that is the window's top sizing edge.
    EXPECT_TRUE(has_line(lines, "bounds 800x596 at 0,4"));
    EXPECT_TRUE(has_line(lines, "focus 0"));
    struct WindowLine {
        long width = 0, height = 0, x = 0, y = 0, left = 0, top = 0, right = 0, bottom = 0;
        int visible = 0, zoomed = 0;
    };
    std::vector<WindowLine> windows;
    for (const auto& line : lines) {
        WindowLine w;
        if (std::sscanf(
                line.c_str(),
                "window client=%ldx%ld at=%ld,%ld work=%ld,%ld,%ld,%ld visible=%d zoomed=%d",
                &w.width, &w.height, &w.x, &w.y, &w.left, &w.top, &w.right, &w.bottom, &w.visible,
                &w.zoomed) == 10)
            windows.push_back(w);
    }
    ASSERT_EQ(windows.size(), 3u);
    const WindowLine& start = windows[0];
    EXPECT_EQ(start.width, 800);
    EXPECT_EQ(start.height, 600);
    EXPECT_NEAR(start.x, start.left + (start.right - start.left - 800) / 2, 1);
    EXPECT_NEAR(start.y, start.top + (start.bottom - start.top - 600) / 2, 1);
    EXPECT_EQ(start.visible, 1);
    EXPECT_EQ(start.zoomed, 0);
    // Every edge resizes, the top one through the band; the page is client.
    EXPECT_TRUE(has_line(lines, "hit top=12 top-left=13 top-right=14 page=1"));
    // Moving to a monitor of twice the scale keeps the client area, doubled:
    // no caption is added to the size the window asks for.
    EXPECT_TRUE(has_line(lines, "dpi-scaled handled=1 client=1600x1200"));

    // Maximized, the client area is the work area and the page fills it all.
    const WindowLine& maximized = windows[1];
    EXPECT_EQ(maximized.zoomed, 1);
    EXPECT_EQ(maximized.x, maximized.left);
    EXPECT_EQ(maximized.y, maximized.top);
    EXPECT_EQ(maximized.width, maximized.right - maximized.left);
    EXPECT_EQ(maximized.height, maximized.bottom - maximized.top);
    EXPECT_TRUE(has_line(lines, "bounds " + std::to_string(maximized.width) + "x" +
                                    std::to_string(maximized.height) + " at 0,0"));
    const WindowLine& restored = windows[2];
    EXPECT_EQ(restored.zoomed, 0);
    EXPECT_EQ(restored.width, 800);
    EXPECT_EQ(restored.height, 600);
    EXPECT_EQ(restored.y, start.y);

    // The root and an unknown route get the entry document, a module its own type.
    std::string root = line_starting(lines, "resource http://quenlet.localhost/ ");
    std::string settings = line_starting(lines, "resource http://quenlet.localhost/settings ");
    std::string module = line_starting(lines, "resource http://quenlet.localhost/_app/immutable/");
    EXPECT_EQ(root.rfind("resource http://quenlet.localhost/ 200 [Content-Type: text/html] ", 0),
              0u)
        << root;
    EXPECT_EQ(
        root.substr(root.find(" 200 ")),
        settings.substr(settings.find(" 200 ") == std::string::npos ? 0 : settings.find(" 200 ")));
    EXPECT_NE(module.find(".js 200 [Content-Type: text/javascript] "), std::string::npos) << module;
    EXPECT_TRUE(has_line(lines, "resource http://elsewhere.example/ not filtered"));
    EXPECT_EQ(line_starting(lines, "resource http://quenlet.localhost/unreadable "),
              "resource http://quenlet.localhost/unreadable 404 [] 0 811c9dc5");

    // The channel: dispatcher, not found, ACL, foreign source, bad JSON, window operations.
    EXPECT_EQ(line_starting(lines, "reply {\"id\":1,")
                  .rfind("reply {\"id\":1,\"err\":\"invalid args `installPath` for command "
                         "`save_install_path`",
                         0),
              0u);
    EXPECT_TRUE(has_line(lines, "reply {\"id\":2,\"err\":\"Command no_such_command not found\"}"));
    EXPECT_TRUE(has_line(
        lines, "reply {\"id\":3,\"err\":\"Command window:set_title not allowed by ACL\"}"));
    // Another document's call is refused, not left hanging.
    EXPECT_TRUE(
        has_line(lines, "reply {\"id\":4,\"err\":\"Command window:close not allowed by ACL\"}"));
    EXPECT_TRUE(has_line(
        lines, "reply {\"id\":10,\"err\":\"Command window:toggle_maximize not allowed by ACL\"}"));
    EXPECT_TRUE(has_line(lines, "reply {\"id\":11,\"err\":\"Command shell:execute not found\"}"));
    // A light/dark switch repaints the band above the page, nothing else does.
    EXPECT_TRUE(has_line(lines, "band repaint other=0 theme=1 rect=0,0,800,4 client-width=800"));
    std::string picked = line_starting(lines, "reply {\"id\":7,");
    EXPECT_EQ(picked, "reply {\"id\":7,\"ok\":\"C:\\\\windows\\\\system32\"}");
    EXPECT_TRUE(has_line(lines, "reply {\"id\":8,\"ok\":null}"));
    EXPECT_TRUE(has_line(lines, "reply {\"id\":9,\"ok\":null}"));
    EXPECT_TRUE(has_line(lines, "reply {\"id\":5,\"ok\":null}"));
    EXPECT_TRUE(has_line(lines, "iconic 1"));
    // Minimized, the web view is hidden; it was shown before.
    auto shown = std::find(lines.begin(), lines.end(), "visible 1");
    EXPECT_NE(shown, lines.end());
    EXPECT_NE(std::find(shown, lines.end(), "visible 0"), lines.end());
    EXPECT_TRUE(has_line(lines, "reply {\"id\":6,\"ok\":null}"));
    EXPECT_TRUE(has_line(lines, "controller closed"));
    EXPECT_EQ(all.find("unexpected slot"), std::string::npos);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("reply ", 0) == 0; }),
              11);

    // COM lifetime: handlers answer QueryInterface for their own ids, every
    // count is back where it belongs, nothing is used after Close.
    for (const char* handler : {"EnvironmentCompleted", "ControllerCompleted", "AddScriptCompleted",
                                "WebResourceRequested", "WebMessageReceived", "NewWindowRequested",
                                "BrowserProcessExited"})
        EXPECT_TRUE(has_line(lines, std::string("handler ") + handler + " checked")) << handler;
    for (const char* fault : {"handler ", "refcount wrong", "used after Close"})
        for (const auto& line : lines)
            if (line.rfind(fault, 0) == 0 && !line.ends_with(" checked")) ADD_FAILURE() << line;
    EXPECT_TRUE(has_line(lines, "final refs environment=1 controller=1 webview=1"));
    // The browser let go of the data folder, which went with "quenlet".
    EXPECT_LT(index_of(lines, "controller closed"), index_of(lines, "exit reported"));
    EXPECT_TRUE(has_line(lines, "exit handler removed, token 5"));
    EXPECT_FALSE(exists(data_folder_parent()));
    // The page's handlers are removed before the controller closes.
    for (const char* removed : {"removed WebResourceRequested 3", "removed WebMessageReceived 2",
                                "removed NewWindowRequested 4"})
        EXPECT_LT(index_of(lines, removed), index_of(lines, "controller closed")) << removed;
}

// A controller that arrives after the window was closed is closed at once
// and never set up: no navigation, nothing used after Close, no reference kept.
TEST(ShellUnderWine, ControllerArrivingAfterTheWindowClosedIsClosed) {
    Environment folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", own_folder() + L"\\standin-runtime");
    Environment close_early(L"QUENLET_STANDIN_CLOSE_EARLY", L"1");
    Session session = run_with_standin(false);
    std::string all;
    for (const auto& line : session.lines) all += line + "\n";
    SCOPED_TRACE(all);
    EXPECT_EQ(session.exit_code, 0u) << session.error_output;
    EXPECT_TRUE(has_line(session.lines, "window destroyed before the controller"));
    EXPECT_TRUE(has_line(session.lines, "controller closed"));
    EXPECT_EQ(line_starting(session.lines, "navigate "), "");
    EXPECT_EQ(line_starting(session.lines, "bounds "), "");
    EXPECT_EQ(line_starting(session.lines, "refcount wrong"), "");
    EXPECT_EQ(line_starting(session.lines, "used after Close"), "");
    EXPECT_TRUE(has_line(session.lines, "final refs environment=1 controller=1 webview=1"));
}

// Without the override the runtime registered for Edge's update service is
// used: per machine (in the 32-bit registry view) or per user.
TEST(ShellUnderWine, FindsTheEvergreenRuntimeThroughTheRegistry) {
    const wchar_t* key =
        L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    std::wstring folder = own_folder() + L"\\standin-runtime";
    Environment no_override(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt);
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        SCOPED_TRACE(hive == HKEY_LOCAL_MACHINE ? "per machine" : "per user");
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(hive, key, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr,
                                  &handle, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(handle, L"EBWebView", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
        Session session = run_with_standin();
        RegDeleteKeyExW(hive, key, KEY_WOW64_32KEY, 0);
        EXPECT_EQ(session.exit_code, 0u) << session.error_output;
        EXPECT_TRUE(has_line(session.lines,
                             "create check=1 runtime_type=0 options=null udf=localappdata exists"));
    }
}

// ---- the window while commands run, progress, one installer at a time ----

HWND main_window_of(DWORD pid) {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, L"quenlet.main", nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (owner == pid) return found;
    }
    return nullptr;
}

// Waits until the stand-in's log has a line starting with `prefix`.
bool wait_for_line(const std::wstring& log, const std::string& prefix, DWORD milliseconds) {
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        if (!line_starting(lines_of(read_text(log)), prefix).empty()) return true;
        Sleep(20);
    }
    return false;
}

struct Child {
    PROCESS_INFORMATION process{};
    explicit Child(std::wstring command) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process))
            << GetLastError();
    }
    ~Child() { quenlet::test_support::end_started(process, 0); }
};

// The shutdown wait against an application that takes the request but does
// not go (Wine's tasklist prints nothing, so it ends after one 2 s wait and
// the probe): meanwhile the window answers, moves and minimizes, and a close
// request takes effect only once the command has replied.
TEST(ShellUnderWine, WindowStaysResponsiveWhileACommandRuns) {
    Environment folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", own_folder() + L"\\standin-runtime");
    Environment script(L"QUENLET_STANDIN_SCRIPT", L"shutdown");
    std::wstring log = temp_file(L"quenlet-standin-");
    Environment log_file(L"QUENLET_STANDIN_LOG", log);
    Child server(L"\"" + own_folder() + L"\\pipe_server_stays.exe\"");
    // The pipe is there before the command looks for it.
    ASSERT_TRUE(quenlet::test_support::wait_for_pipe(quenlet::test_support::kAppPipe));
    InstallerRun run = start_installer();
    ASSERT_TRUE(wait_for_line(log, "message {\"id\":1,\"cmd\":\"try_shutdown_app\"}", 60000));
    HWND window = main_window_of(run.process.dwProcessId);
    ASSERT_TRUE(window);

    for (int i = 0; i < 5; ++i) {
        DWORD_PTR result = 0;
        EXPECT_TRUE(
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 200, &result))
            << "no answer within 200 ms, round " << i;
        Sleep(30);
    }
    RECT before{};
    GetWindowRect(window, &before);
    SetWindowPos(window, nullptr, before.left + 40, before.top + 30, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    RECT after = before;
    for (int i = 0; i < 25 && after.left == before.left; ++i) {
        Sleep(20);
        GetWindowRect(window, &after);
    }
    EXPECT_EQ(after.left, before.left + 40);
    EXPECT_EQ(after.top, before.top + 30);
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    bool iconic = false;
    for (int i = 0; i < 25 && !iconic; ++i) {
        Sleep(20);
        iconic = IsIconic(window);
    }
    EXPECT_TRUE(iconic);

    PostMessageW(window, WM_CLOSE, 0, 0);
    Sleep(100);
    // The test only means something if the command was still running.
    ASSERT_EQ(line_starting(lines_of(read_text(log)), "reply {\"id\":1,"), "")
        << "the command ended before the close request";
    EXPECT_EQ(WaitForSingleObject(run.process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "closed while the command ran";
    EXPECT_EQ(wait_exit(run, 60000), 0u);

    const auto lines = lines_of(read_text(log));
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    SCOPED_TRACE(all);
    const size_t reply = index_of(lines, "reply {\"id\":1,");
    const size_t closed = index_of(lines, "controller closed");
    ASSERT_LT(reply, lines.size());
    EXPECT_EQ(lines[reply], "reply {\"id\":1,\"ok\":\"软件已关闭\"}");
    EXPECT_LT(reply, closed);
    EXPECT_LT(closed, lines.size());
    DeleteFileW(log.c_str());
    DeleteFileW(run.stderr_path.c_str());
}

// perform_install tells the page how far the unpacking is: in order, never
// backwards, ending with every byte before the command's reply. (The taskbar
// button meanwhile talks to Wine's own taskbar list object.)
TEST(ShellUnderWine, InstallSendsProgressBeforeItsReply) {
    Environment folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", own_folder() + L"\\standin-runtime");
    Environment script(L"QUENLET_STANDIN_SCRIPT", L"install");
    std::wstring target = temp_file(L"quenlet-progress-");
    Environment path(L"QUENLET_STANDIN_INSTALL_PATH", target);
    Session session = run_with_standin(false);
    std::string all;
    for (const auto& line : session.lines) all += line + "\n";
    SCOPED_TRACE(all);
    EXPECT_EQ(session.exit_code, 0u) << session.error_output;

    std::vector<std::pair<unsigned long long, unsigned long long>> progress;
    size_t reply = session.lines.size();
    for (size_t i = 0; i < session.lines.size(); ++i) {
        unsigned long long written = 0, total = 0;
        if (std::sscanf(session.lines[i].c_str(),
                        "reply {\"event\":\"install_progress\",\"written\":%llu,\"total\":%llu}",
                        &written, &total) == 2) {
            EXPECT_LT(i, reply) << "progress after the reply";
            progress.emplace_back(written, total);
        }
        if (session.lines[i].rfind("reply {\"id\":1,", 0) == 0) reply = i;
    }
    ASSERT_LT(reply, session.lines.size());
    std::string expected_path = narrow(target) + "\\lumora\\Release\\velmar.exe";
    std::string escaped;
    for (char c : expected_path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ(session.lines[reply], "reply {\"id\":1,\"ok\":\"" + escaped + "\"}");
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(progress.back().second, 0u);
    EXPECT_EQ(progress.back().first, progress.back().second);
    for (size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i].first, progress[i - 1].first);
        EXPECT_EQ(progress[i].second, progress[0].second);
    }

    // The installation wrote the real per-user entries of this prefix.
    RegDeleteTreeW(HKEY_CURRENT_USER,
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora");
    wchar_t appdata[MAX_PATH] = {};
    GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
    DeleteFileW((std::wstring(appdata) + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk")
                    .c_str());
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
}

// A second start hands over to the first: its window comes back from the
// taskbar and the second start ends with 0 without a window of its own.
TEST(ShellUnderWine, SecondStartShowsTheFirstWindowAndEnds) {
    Environment folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", own_folder() + L"\\standin-runtime");
    Environment script(L"QUENLET_STANDIN_SCRIPT", L"idle");
    std::wstring log = temp_file(L"quenlet-standin-");
    Environment log_file(L"QUENLET_STANDIN_LOG", log);
    InstallerRun first = start_installer();
    ASSERT_TRUE(wait_for_line(log, "navigate ", 60000));
    HWND window = main_window_of(first.process.dwProcessId);
    ASSERT_TRUE(window);
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));

    InstallerRun second = start_installer();
    EXPECT_EQ(wait_exit(second, 30000), 0u);
    EXPECT_EQ(read_text(second.stderr_path), "");
    // The restore is posted to the first start's thread, which may take a
    // moment to get to it.
    for (int i = 0; i < 100 && IsIconic(window); ++i) Sleep(50);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), window);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(wait_exit(first, 30000), 0u);
    const auto lines = lines_of(read_text(log));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("navigate ", 0) == 0; }),
              1);
    for (const auto* path : {&log, &first.stderr_path, &second.stderr_path})
        DeleteFileW(path->c_str());
}

// A process that holds the instance name and a minimized window of our
// class whose thread never answers: the second start cannot tell it from an
// installer and hands over, but must not wait on that thread to do so.
TEST(ShellUnderWine, SecondStartBesideAStuckWindowEnds) {
    const std::wstring program = own_folder() + L"\\squatter.exe";
    std::wstring command = L"\"" + program + L"\" window Local\\com.tarvel.quenlet.installer";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION squatter{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &squatter))
        << GetLastError();
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i, Sleep(50))
        shown = FindWindowW(L"quenlet.main", nullptr) != nullptr;
    EXPECT_TRUE(shown);

    InstallerRun second = start_installer();
    EXPECT_EQ(wait_exit(second, 30000), 0u);
    EXPECT_EQ(read_text(second.stderr_path), "");
    quenlet::test_support::end_started(squatter, 0);
    DeleteFileW(second.stderr_path.c_str());
}

}  // namespace

namespace {

// The window with the stand-in runtime and a page that does nothing, so that
// the test drives it. The stand-in logs to `log`.
struct IdleWindow {
    Environment folder{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", own_folder() + L"\\standin-runtime"};
    Environment script{L"QUENLET_STANDIN_SCRIPT", L"idle"};
    std::wstring log = temp_file(L"quenlet-standin-");
    Environment log_file{L"QUENLET_STANDIN_LOG", log};
    InstallerRun run;

    // Starts the installer; true once it has opened the page.
    bool start() {
        run = start_installer();
        return wait_for_line(log, "navigate ", 60000);
    }
    HWND window() const { return main_window_of(run.process.dwProcessId); }
    ~IdleWindow() {
        DeleteFileW(log.c_str());
        DeleteFileW(run.stderr_path.c_str());
    }
};

// Closing the window: the data folder the runtime wrote into is removed once
// it reports its browser gone; a file of someone else's keeps "quenlet".
TEST(ShellUnderWine, ClosingRemovesTheDataFolderOnceTheBrowserHasExited) {
    IdleWindow idle;
    CreateDirectoryW(data_folder_parent().c_str(), nullptr);
    const std::wstring other = data_folder_parent() + L"\\other.txt";
    HANDLE file = CreateFileW(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    ASSERT_TRUE(idle.start());
    ASSERT_TRUE(exists(data_folder_parent() + L"\\WebView2\\EBWebView\\Default\\standin-profile"));
    PostMessageW(idle.window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(wait_exit(idle.run, 30000), 0u);

    const auto lines = lines_of(read_text(idle.log));
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    SCOPED_TRACE(all);
    EXPECT_LT(index_of(lines, "profile held"), index_of(lines, "controller closed"));
    EXPECT_LT(index_of(lines, "controller closed"), index_of(lines, "exit reported"));
    EXPECT_FALSE(exists(data_folder_parent() + L"\\WebView2"));
    EXPECT_TRUE(exists(other));
    DeleteFileW(other.c_str());
    RemoveDirectoryW(data_folder_parent().c_str());
}

// A runtime that never reports its exit: the window still goes at once and
// the process ends at the wait's limit, leaving only what is still held.
TEST(ShellUnderWine, ASlowRuntimeDoesNotHoldTheClose) {
    Environment slow(L"QUENLET_STANDIN_EXIT_DELAY_MS", L"600000");
    IdleWindow idle;
    ASSERT_TRUE(idle.start());
    InstallerRun& run = idle.run;
    HWND window = idle.window();
    ASSERT_TRUE(window);
    const ULONGLONG asked = GetTickCount64();
    PostMessageW(window, WM_CLOSE, 0, 0);
    while (IsWindow(window) && GetTickCount64() - asked < 10000) Sleep(20);
    EXPECT_FALSE(IsWindow(window));
    // The window went first; the process is still waiting for the browser.
    EXPECT_EQ(WaitForSingleObject(run.process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the window stayed until the end of the wait";
    EXPECT_EQ(wait_exit(run, 30000), 0u);
    const ULONGLONG ended = GetTickCount64() - asked;
    EXPECT_GE(ended, 4000u) << "no wait for the browser at all";
    EXPECT_LT(ended, 12000u) << "the wait has no limit";

    const auto lines = lines_of(read_text(idle.log));
    EXPECT_EQ(index_of(lines, "browser exited"), lines.size());
    EXPECT_TRUE(has_line(lines, "exit handler removed, token 5"));
    std::error_code ignored;
    std::filesystem::remove_all(data_folder_parent(), ignored);
}

}  // namespace

namespace {

// A silent start while the window is open installs nothing beside it: it
// ends with its own code and says why, and the window stays.
TEST(ShellUnderWine, SilentStartBesideTheWindowEnds) {
    IdleWindow idle;
    ASSERT_TRUE(idle.start());

    const std::wstring target = temp_file(L"quenlet-beside-");
    InstallerRun silent = start_installer(L" /S /NS /D=" + target);
    EXPECT_EQ(wait_exit(silent, 30000), 45u);
    std::string said = read_text(silent.stderr_path);
    std::erase(said, '\r');
    EXPECT_EQ(said, "另一个安装程序正在运行，本次安装未进行\n");
    EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);

    HWND main = idle.window();
    ASSERT_TRUE(main);
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(wait_exit(idle.run, 30000), 0u);
    DeleteFileW(silent.stderr_path.c_str());
}

}  // namespace

namespace {

// ---- the taskbar button ----------------------------------------------------

// The shell's taskbar list class served by `dll` (the recorder beside this
// test, or a file that is not there): a class of the test's own, which the
// taskbar list's class is treated as. This suite's prefix only; Wine reads
// classes from the machine's part of the registry. Removing both keys puts
// Wine's own object back, also after a run that was killed.
struct TaskbarClass {
    static constexpr const wchar_t* kTaskbarList =
        L"Software\\Classes\\CLSID\\{56FDF344-FD6D-11D0-958A-006097C9A090}\\TreatAs";
    static constexpr const wchar_t* kStandIn = L"{6C1B4A1E-2B7D-4C1E-9A57-5B0F3D7E2A11}";
    static std::wstring stand_in_key() {
        return std::wstring(L"Software\\Classes\\CLSID\\") + kStandIn;
    }
    static void set(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    explicit TaskbarClass(const std::wstring& dll) {
        set(stand_in_key() + L"\\InprocServer32", nullptr, dll);
        set(stand_in_key() + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
        set(kTaskbarList, nullptr, kStandIn);
    }
    ~TaskbarClass() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTaskbarList);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTaskbarList);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, stand_in_key().c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, stand_in_key().c_str());
    }
};

// The page's flow (shutdown request, installation, saving the folder) into
// `target`, then what it left in this prefix is removed.
Session run_flow(const std::wstring& target) {
    Environment folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", own_folder() + L"\\standin-runtime");
    Environment script(L"QUENLET_STANDIN_SCRIPT", L"flow");
    Environment path(L"QUENLET_STANDIN_INSTALL_PATH", target);
    Session session = run_with_standin(false);
    RegDeleteTreeW(HKEY_CURRENT_USER,
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora");
    wchar_t appdata[MAX_PATH] = {}, local[MAX_PATH] = {};
    GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
    GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    DeleteFileW((std::wstring(appdata) + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk")
                    .c_str());
    DeleteFileW((std::wstring(local) + L"\\lumora-install-log.json").c_str());
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
    return session;
}

std::vector<std::string> taskbar_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.rfind("taskbar ", 0) == 0) out.push_back(line);
    return out;
}

// The button shows the unpacking as the page's bar does, and is cleared once
// the page's last step has succeeded, before the page hears of it.
TEST(ShellUnderWine, TaskbarButtonFollowsTheInstallation) {
    TaskbarClass recorder(own_folder() + L"\\taskbar_recorder.dll");
    const Session session = run_flow(temp_file(L"quenlet-taskbar-"));
    std::string all;
    for (const auto& line : session.lines) all += line + "\n";
    SCOPED_TRACE(all);
    EXPECT_EQ(session.exit_code, 0u) << session.error_output;
    const auto& lines = session.lines;
    ASSERT_EQ(line_starting(lines, "reply {\"id\":3,"),
              "reply {\"id\":3,\"ok\":\"安装路径已保存\"}");

    const auto taskbar = taskbar_lines(lines);
    ASSERT_GE(taskbar.size(), 5u);
    EXPECT_EQ(taskbar[0], "taskbar created");
    EXPECT_EQ(taskbar[1], "taskbar HrInit");
    EXPECT_EQ(taskbar[2], "taskbar state 2");
    // Values never go back and end with every byte, before the reply.
    unsigned long long last = 0, total = 0;
    size_t values = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        unsigned long long done = 0, of = 0;
        if (std::sscanf(lines[i].c_str(), "taskbar value %llu/%llu", &done, &of) != 2) continue;
        EXPECT_LT(i, index_of(lines, "reply {\"id\":2,")) << "after the reply";
        EXPECT_GE(done, last);
        EXPECT_TRUE(total == 0 || of == total);
        last = done, total = of;
        ++values;
    }
    EXPECT_GT(values, 0u);
    EXPECT_EQ(last, total);
    EXPECT_GT(total, 0u);
    // Cleared once, after the installation and before the last reply.
    const size_t cleared = index_of(lines, "taskbar state 0");
    EXPECT_GT(cleared, index_of(lines, "reply {\"id\":2,"));
    EXPECT_LT(cleared, index_of(lines, "reply {\"id\":3,"));
    EXPECT_EQ(std::count(taskbar.begin(), taskbar.end(), "taskbar state 0"), 1);
    EXPECT_EQ(taskbar.back(), "taskbar released");
    EXPECT_EQ(all.find("unexpected slot"), std::string::npos);
    EXPECT_EQ(all.find("(no window)"), std::string::npos);
}

// A refused installation turns the button red before the page shows the
// failure; without the taskbar object, the installation goes on as ever.
TEST(ShellUnderWine, TaskbarButtonShowsAFailureAndIsNotNeeded) {
    {
        TaskbarClass recorder(own_folder() + L"\\taskbar_recorder.dll");
        // A trailing dot: the engine refuses the folder before unpacking.
        const Session session = run_flow(temp_file(L"quenlet-taskbar-refused-") + L".");
        std::string all;
        for (const auto& line : session.lines) all += line + "\n";
        SCOPED_TRACE(all);
        EXPECT_EQ(session.exit_code, 0u) << session.error_output;
        const std::string reply = line_starting(session.lines, "reply {\"id\":2,");
        EXPECT_EQ(reply.rfind("reply {\"id\":2,\"err\":\"无法创建安装目录: ", 0), 0u) << reply;
        const std::vector<std::string> expected = {"taskbar created", "taskbar HrInit",
                                                   "taskbar state 4", "taskbar value 1/1",
                                                   "taskbar released"};
        EXPECT_EQ(taskbar_lines(session.lines), expected);
        EXPECT_LT(index_of(session.lines, "taskbar state 4"),
                  index_of(session.lines, "reply {\"id\":2,"));
        EXPECT_EQ(line_starting(session.lines, "reply {\"id\":3,"), "");
    }
    TaskbarClass missing(L"C:\\no such folder\\taskbar.dll");
    const Session session = run_flow(temp_file(L"quenlet-taskbar-missing-"));
    EXPECT_EQ(session.exit_code, 0u) << session.error_output;
    EXPECT_EQ(line_starting(session.lines, "reply {\"id\":3,"),
              "reply {\"id\":3,\"ok\":\"安装路径已保存\"}");
    EXPECT_TRUE(taskbar_lines(session.lines).empty());
}

}  // namespace
