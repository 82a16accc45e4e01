// The engine's commands under hostile input and a broken machine: each case
// gives one call, the reply it must get, and what must survive it. Runs
// through hostile_check.sh in a Wine prefix of its own (its known folders are
// redirected here), with Unix symbolic links and a full tmpfs prepared under
// QUENLET_HOSTILE_SCRATCH.
#include <windows.h>

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <expected>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control/install_record.h"
#include "control/shutdown.h"
#include "install/pipeline.h"
#include "install/quoted_literal.h"
#include "install/shortcut.h"
#include "install/uninstall_registration.h"
#include "install/win_test_support.h"
#include "platform/changes.h"
#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/own_names.h"
#include "platform/path.h"
#include "platform/retry.h"
#include "platform/system.h"
#include "platform/wide.h"
#include "test_support/programs.h"

namespace quenlet::install {
namespace {

using namespace std::string_literals;
using Reply = std::expected<std::string, std::string>;
using test::exists;
using test::read_bytes;
using test::write_bytes;

constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::wstring scratch() {
    return platform::read_environment(L"QUENLET_HOSTILE_SCRATCH").value_or(L"");
}

// Points a known folder of this prefix somewhere else for one case.
class ShellFolder {
  public:
    ShellFolder(const wchar_t* name, const std::wstring& path) : name_(name) {
        RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, name_, REG_SZ, path.c_str(),
                        static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
    ~ShellFolder() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, name_); }

  private:
    const wchar_t* name_;
};

// The names in a folder; none when it cannot be listed.
std::vector<std::wstring> names_in(const std::wstring& folder) {
    return platform::folder_names(folder).value_or(std::vector<std::wstring>{});
}

// Every name in `folder` but `visible` carries the hidden attribute.
void expect_hidden_but(const std::wstring& folder, const std::vector<std::wstring>& visible) {
    for (const auto& name : names_in(folder)) {
        if (std::find(visible.begin(), visible.end(), name) != visible.end()) continue;
        const DWORD attributes = GetFileAttributesW((folder + L"\\" + name).c_str());
        EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << platform::narrow(name);
    }
}

// One case's world: a parent folder with a decoy file and folder beside
// where the engine works, a desktop of its own, an APPDATA of its own.
struct World {
    test::TempFolder root{L"hostile", /*ascii=*/true};
    test::TempKey key{L"hostile"};
    std::wstring decoy_file = root / L"decoy.txt";
    std::wstring decoy_folder = root / L"decoy";
    std::wstring profile = root / L"profile";
    std::wstring desktop = profile + L"\\Desktop";
    std::wstring appdata = profile + L"\\AppData\\Roaming";
    std::wstring marker = root / L"planted.log";
    test::ScopedEnvironment appdata_env{L"APPDATA", appdata.c_str()};
    test::ScopedEnvironment marker_env{L"QUENLET_PLANTED_MARKER", marker.c_str()};

    World() {
        write_bytes(decoy_file, "decoy file\n");
        (void)platform::create_directories(decoy_folder + L"\\inner");
        write_bytes(decoy_folder + L"\\inner\\keep.txt", "decoy folder\n");
        (void)platform::create_directories(desktop);
        (void)platform::create_directories(appdata);
        write_bytes(desktop + L"\\notes.txt", "user notes\n");
    }
    Reply install(const std::string& parent) const {
        return install_with(parent, InstallSettings{.uninstall_key = key.path(), .progress = {}});
    }
    Reply install() const { return install(platform::narrow(root / L"apps")); }
    std::string main_exe() const {
        return platform::narrow(root / L"apps\\lumora\\Release\\velmar.exe");
    }
    std::string old_release(const std::wstring& name) const {
        return platform::narrow(root / (L"apps\\lumora\\Release\\" + name));
    }
};

void expect_decoys_intact(const World& w) {
    EXPECT_EQ(read_bytes(w.decoy_file), "decoy file\n");
    EXPECT_EQ(read_bytes(w.decoy_folder + L"\\inner\\keep.txt"), "decoy folder\n");
    EXPECT_EQ(read_bytes(w.desktop + L"\\notes.txt"), "user notes\n");
}

// Nothing but what was there before (and, when named, one link) on the
// desktop, and no link anywhere else in the world.
void expect_no_link_outside_desktop(const World& w) {
    EXPECT_EQ(names_in(w.desktop), std::vector<std::wstring>{L"notes.txt"});
    EXPECT_FALSE(exists(w.profile + L"\\x.lnk"));
    EXPECT_FALSE(exists(w.root / L"x.lnk"));
    EXPECT_EQ(names_in(w.appdata), std::vector<std::wstring>{});
    EXPECT_FALSE(exists(w.desktop + L"\\.lnk"));
}

void expect_nothing_planted_ran(const World& w) {
    EXPECT_FALSE(exists(w.marker)) << read_bytes(w.marker);
}

struct Case {
    const char* name;
    std::function<void(World&)> arrange;
    std::function<Reply(World&)> act;
    // An error reply, or with `ok` a success reply; `prefix_only` compares the
    // start only (the rest is a system text or a path).
    std::function<std::string(const World&)> reply;
    bool ok = false;
    bool prefix_only = false;
    std::function<void(const World&)> survived;
};

std::function<std::string(const World&)> text(std::string value) {
    return [value](const World&) { return value; };
}

// Lays an old installation under <root>\apps\lumora\Release.
void old_release(World& w, std::initializer_list<const wchar_t*> files) {
    (void)platform::create_directories(w.root / L"apps\\lumora\\Release\\sub");
    for (const wchar_t* file : files)
        write_bytes(w.root / (L"apps\\lumora\\Release\\" + std::wstring(file)), "old\n");
}

void set_read_only(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
}

// The layouts hostile_check.sh made with Unix symbolic links, which Wine
// reports as reparse points (folders) or as plain files (file links).
std::wstring link_layout(const wchar_t* name) {
    return scratch() + L"\\links\\" + name;
}

void expect_outside_intact(const std::wstring& layout) {
    EXPECT_EQ(read_bytes(layout + L"\\outside\\keep.txt"), "outside\n");
    EXPECT_EQ(read_bytes(layout + L"\\outside\\sub\\deep.txt"), "deep\n");
}

std::string doubled_percent(std::string text) {
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2))
        text.insert(at, 1, '%');
    return text;
}

// Another process of squatter.exe holding a pipe, a name or a probe's
// place, ended with the case.
class Squatter {
  public:
    explicit Squatter(const std::wstring& arguments) {
        const std::wstring program = test_support::sibling_program(L"squatter.exe");
        std::wstring command = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            process_.reset(info.hProcess);
        }
    }
    ~Squatter() { end(); }
    void end() {
        if (!process_) return;
        TerminateProcess(process_.get(), 0);
        WaitForSingleObject(process_.get(), 5000);
    }
    // Polls `ready` until it holds; false when the squatter never got there.
    bool wait_until(const std::function<bool()>& ready) const {
        for (int i = 0; i < 200 && process_; ++i) {
            if (ready()) return true;
            Sleep(50);
        }
        return false;
    }

  private:
    platform::UniqueHandle process_;
};

std::wstring unique_pipe(const wchar_t* tag) {
    return L"\\\\.\\pipe\\quenlet-hostile-" + std::wstring(tag) + L"-" +
           std::to_wstring(GetCurrentProcessId());
}

std::vector<DWORD> processes_named(const wchar_t* image) {
    std::vector<DWORD> found;
    platform::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        if (_wcsicmp(entry.szExeFile, image) == 0) found.push_back(entry.th32ProcessID);
    return found;
}

void end_processes_named(const wchar_t* image) {
    for (DWORD id : processes_named(image)) {
        platform::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (!process) continue;
        TerminateProcess(process.get(), 0);
        WaitForSingleObject(process.get(), 5000);
    }
}

// Runs a command that must not hang. Should it still be waiting after a
// generous bound, `release` ends what holds it, and the case fails.
Reply within_bound(const std::function<Reply()>& act, const std::function<void()>& release) {
    platform::UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> hung{false};
    std::thread guard([&] {
        if (WaitForSingleObject(done.get(), 60000) == WAIT_TIMEOUT) {
            hung = true;
            release();
        }
    });
    Reply reply = act();
    SetEvent(done.get());
    guard.join();
    if (hung) return std::unexpected("hung until what it waited on was ended"s);
    return reply;
}

control::ShutdownSettings one_quick_probe(const std::wstring& pipe) {
    control::ShutdownSettings settings;
    settings.pipe_name = pipe;
    settings.max_probes = 1;
    settings.sleep = [](uint32_t) {};
    settings.write_limit_ms = 200;
    settings.probe_limit_ms = 500;
    return settings;
}

// Starts the installer at `program` in its own folder with no WebView2
// runtime and no display: it ends with 101 at once, after everything it
// loads before its window.
// Starts `command` (in `folder`, or here when empty) and waits up to a minute
// for its end: "exit <code>".
Reply run_to_end(std::wstring command, const std::wstring& folder = {}, DWORD flags = 0) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return Reply(std::unexpected("not started: " + std::to_string(GetLastError())));
    platform::UniqueHandle process(info.hProcess), thread(info.hThread);
    if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 999);
        return Reply(std::unexpected("did not end"s));
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return Reply("exit " + std::to_string(code));
}

Reply run_installer(const World& w, const std::wstring& program) {
    test::ScopedEnvironment runtime(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                    (w.root / L"no-runtime").c_str());
    return run_to_end(L"\"" + program + L"\"", program.substr(0, program.find_last_of(L'\\')));
}

constexpr wchar_t kInstanceName[] = L"Local\\com.tarvel.quenlet.installer";

// Another process holds the installer's single-instance name as `kind`.
Reply installer_beside_squatter(const World& w, const wchar_t* kind,
                                const std::function<bool()>& name_held) {
    Squatter squatter(std::wstring(kind) + L" " + kInstanceName);
    if (!squatter.wait_until(name_held)) return std::unexpected("the name was never held"s);
    return run_installer(w, test_support::sibling_program(L"quenlet.exe"));
}

// Another process holds the instance name as a named object of `kind`, which
// `open` finds. No window of ours appears: the installer goes on as the only
// start and, with no runtime here, ends like one.
Case name_held_by_another(const char* name, const wchar_t* kind,
                          HANDLE(WINAPI* open)(DWORD, BOOL, LPCWSTR)) {
    return {name,
            nullptr,
            [=](World& w) {
                return installer_beside_squatter(w, kind, [=] {
                    return static_cast<bool>(
                        platform::UniqueHandle(open(SYNCHRONIZE, FALSE, kInstanceName)));
                });
            },
            text("exit 101"),
            true,
            false,
            nullptr};
}

// The two trees the update cases expect: the old install's and the payload's.
const std::vector<std::string> kOldTree = {"a.dll: old\n", "sub\\", "sub\\x.txt: old\n",
                                           "velmar.exe: old\n"};
const std::vector<std::string> kNewTree = {
    "core.dll: MZ stand-in for a library\n",
    "data\\",
    "data\\empty.txt: ",
    "data\\readme.txt: payload data file\n",
    "data\\\xE7\x94\xA8\xE6\x88\xB7 notes.txt: non-ASCII name\n",
    "logs\\",
    "velmar.exe: MZ stand-in for the main executable\n"};

const Case kCases[] = {
    // A NUL cuts every Win32 path short: the decoys would be the target.
    {"nul in installPath naming a file", nullptr,
     [](World& w) { return w.install(platform::narrow(w.decoy_file) + "\0x"s); },
     text("无法创建安装目录: path contains a NUL character"), false, false, expect_decoys_intact},
    {"nul in installPath naming a folder", nullptr,
     [](World& w) { return w.install(platform::narrow(w.decoy_folder) + "\0"s); },
     text("无法创建安装目录: path contains a NUL character"), false, false, expect_decoys_intact},
    {"nul in shortcutName naming a desktop file", nullptr,
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         return create_shortcut(w.main_exe(), "notes.txt\0"s);
     },
     text("保存快捷方式失败: name contains a NUL character"), false, false,
     [](const World& w) {
         expect_decoys_intact(w);
         expect_no_link_outside_desktop(w);
     }},
    {"nul in targetPath", nullptr,
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         return create_shortcut(platform::narrow(w.decoy_file) + "\0x"s, "Lumora");
     },
     text("创建快捷方式失败: path contains a NUL character"), false, false,
     expect_no_link_outside_desktop},
    {"nul in a recorded path",
     [](World& w) {
         (void)platform::create_directories(w.root / L"local");
         write_bytes(w.root / L"local\\lumora-install-log.json",
                     R"({"install_path": "C:\\decoy.txt\u0000x"})");
     },
     [](World& w) {
         ShellFolder local(L"Local AppData", w.root / L"local");
         return Reply(control::get_default_install_path());
     },
     [](const World& w) { return platform::narrow(w.root / L"local"); }, true, false,
     // Proposed instead: nothing that would lead one click on install to
     // the decoy; the record itself is left alone.
     [](const World& w) { EXPECT_TRUE(exists(w.root / L"local\\lumora-install-log.json")); }},
    {"nul in a path to save",
     [](World& w) {
         (void)platform::create_directories(w.root / L"local");
         write_bytes(w.root / L"local\\lumora-install-log.json", "old record");
     },
     [](World& w) {
         ShellFolder local(L"Local AppData", w.root / L"local");
         return control::save_install_path("D:\\Apps\0x"s);
     },
     text("序列化失败: path contains a NUL character"), false, false,
     [](const World& w) {
         EXPECT_EQ(read_bytes(w.root / L"local\\lumora-install-log.json"), "old record");
     }},

    // Names that lead out of the desktop, or name no plain file.
    {"shortcutName climbing two levels up", nullptr,
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         return create_shortcut(w.main_exe(), "..\\..\\x");
     },
     text("保存快捷方式失败: name \"..\\..\\x\" is not one plain file name"), false, false,
     expect_no_link_outside_desktop},
    {"shortcutName into the Startup folder",
     [](World& w) {
         (void)platform::create_directories(w.appdata +
                                            L"\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp");
     },
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         return create_shortcut(
             w.main_exe(),
             "..\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\evil");
     },
     text("保存快捷方式失败: name \"..\\AppData\\Roaming\\Microsoft\\Windows\\Start "
          "Menu\\Programs\\StartUp\\evil\" is not one plain file name"),
     false, false,
     [](const World& w) {
         EXPECT_EQ(names_in(w.appdata + L"\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"),
                   std::vector<std::wstring>{});
         EXPECT_EQ(names_in(w.desktop), std::vector<std::wstring>{L"notes.txt"});
     }},
    {"empty shortcutName", nullptr,
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         return create_shortcut(w.main_exe(), "");
     },
     text("保存快捷方式失败: name \"\" is not a file name"), false, false,
     expect_no_link_outside_desktop},
    {"shortcutName naming a device", nullptr,
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         return create_shortcut(w.main_exe(), "CON");
     },
     text("保存快捷方式失败: path component \"CON\" names a reserved device"), false, false,
     expect_no_link_outside_desktop},

    // Install folders that Win32 would read as another name or a device.
    {"installPath with a trailing dot and space", nullptr,
     [](World& w) { return w.install(platform::narrow(w.root / L"Ts. . ")); },
     text("无法创建安装目录: path component \"Ts. . \" ends in a dot or a space"), false, false,
     [](const World& w) { EXPECT_FALSE(exists(w.root / L"Ts")); }},
    {"installPath naming a device", nullptr,
     [](World& w) { return w.install(platform::narrow(w.root / L"CON")); },
     text("无法创建安装目录: path component \"CON\" names a reserved device"), false, false,
     [](const World& w) { EXPECT_FALSE(exists(w.root / L"CON\\lumora")); }},

    // The old version: links are never followed, read-only items and a file
    // in the folder's place are the old version's own leftovers.
    {"Release is a link to an outside folder", nullptr,
     [](World& w) { return w.install(platform::narrow(link_layout(L"release-link"))); },
     // Wine cannot remove a Unix link to a folder that is not empty (error
     // 145); Windows removes a link or junction itself and goes on.
     [](const World&) {
         return "无法清理旧版本: " + platform::narrow(link_layout(L"release-link")) +
                "\\lumora\\Release: ";
     },
     false, true, [](const World&) { expect_outside_intact(link_layout(L"release-link")); }},
    // The old Release is moved aside whole first; Wine then cannot remove
    // the Unix link in the copy (error 145), which stays for the next update
    // while the new version is unpacked. Windows removes the link itself.
    {"a link to an outside folder inside Release", nullptr,
     [](World& w) { return w.install(platform::narrow(link_layout(L"inner-link"))); },
     [](const World&) {
         return platform::narrow(link_layout(L"inner-link") + L"\\lumora\\Release\\velmar.exe");
     },
     true, false,
     [](const World&) {
         expect_outside_intact(link_layout(L"inner-link"));
         EXPECT_FALSE(exists(link_layout(L"inner-link") + L"\\lumora\\Release\\a.txt"));
         EXPECT_FALSE(exists(link_layout(L"inner-link") + L"\\lumora\\Release\\outside"));
     }},
    {"read-only files and folders in the old Release",
     [](World& w) {
         old_release(w, {L"velmar.exe", L"sub\\locked.txt"});
         set_read_only(w.root / L"apps\\lumora\\Release\\sub\\locked.txt");
         set_read_only(w.root / L"apps\\lumora\\Release\\velmar.exe");
         set_read_only(w.root / L"apps\\lumora\\Release\\sub");
     },
     [](World& w) { return w.install(); }, [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         EXPECT_FALSE(exists(w.root / L"apps\\lumora\\Release\\sub\\locked.txt"));
         EXPECT_EQ(read_bytes(w.root / L"apps\\lumora\\Release\\velmar.exe"),
                   "MZ stand-in for the main executable\n");
     }},
    {"a file where Release should be",
     [](World& w) {
         (void)platform::create_directories(w.root / L"apps\\lumora");
         write_bytes(w.root / L"apps\\lumora\\Release", "old leftover");
     },
     [](World& w) { return w.install(); }, [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         EXPECT_TRUE(platform::is_directory(w.root / L"apps\\lumora\\Release"));
     }},
    {"an item in the old Release that cannot be removed",
     [](World& w) { old_release(w, {L"busy.dll"}); },
     [](World& w) {
         // Held open without delete sharing, as a running program holds it.
         platform::UniqueHandle busy(
             CreateFileW((w.root / L"apps\\lumora\\Release\\busy.dll").c_str(), GENERIC_READ,
                         FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
         return w.install();
     },
     [](const World& w) { return "无法清理旧版本: " + w.old_release(L"busy.dll") + ": "; }, false,
     true,
     [](const World& w) { EXPECT_TRUE(exists(w.root / L"apps\\lumora\\Release\\busy.dll")); }},

    // The environment and the machine.
    {"empty APPDATA", nullptr,
     [](World& w) {
         test::ScopedEnvironment empty(L"APPDATA", L"");
         wchar_t previous[MAX_PATH];
         GetCurrentDirectoryW(MAX_PATH, previous);
         SetCurrentDirectoryW(w.decoy_folder.c_str());
         Reply reply = w.install();
         SetCurrentDirectoryW(previous);
         return reply;
     },
     text("获取 APPDATA 失败: environment variable not found"), false, false,
     [](const World& w) { EXPECT_FALSE(exists(w.decoy_folder + L"\\Microsoft")); }},
    {"redirected desktop in the uninstall script", nullptr,
     [](World& w) {
         (void)platform::create_directories(w.root / L"synced desk 100%");
         ShellFolder desktop(L"Desktop", w.root / L"synced desk 100%");
         return w.install();
     },
     [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         const std::string script = read_bytes(w.root / L"apps\\lumora\\uninstall.bat");
         const std::string line = "\r\ndel /f /q \"" +
                                  doubled_percent(platform::narrow(w.root / L"synced desk 100%")) +
                                  "\\Lumora.lnk\" >nul 2>&1\r\n";
         EXPECT_NE(script.find(line), std::string::npos) << script;
     }},
    {"a tasklist.exe planted in the current folder",
     [](World& w) {
         CopyFileW(test_support::sibling_program(L"planted_tasklist.exe").c_str(),
                   (w.decoy_folder + L"\\tasklist.exe").c_str(), FALSE);
     },
     [](World& w) {
         // A listening instance is enough for the request to be sent.
         const std::wstring pipe =
             L"\\\\.\\pipe\\quenlet-hostile-" + std::to_wstring(GetCurrentProcessId());
         platform::UniqueHandle server(CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX,
                                                        PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr));
         control::ShutdownSettings settings;
         settings.pipe_name = pipe;
         settings.max_probes = 1;
         settings.sleep = [](uint32_t) {};
         wchar_t previous[MAX_PATH];
         GetCurrentDirectoryW(MAX_PATH, previous);
         SetCurrentDirectoryW(w.decoy_folder.c_str());
         Reply reply = control::try_shutdown_app(settings);
         SetCurrentDirectoryW(previous);
         return reply;
     },
     // Wine's own tasklist prints nothing: the copy counts as gone.
     text(control::kClosed), true, false, expect_nothing_planted_ran},
    {"DLLs planted beside the installer",
     [](World& w) {
         (void)platform::create_directories(w.root / L"downloads");
         CopyFileW(test_support::sibling_program(L"quenlet.exe").c_str(),
                   (w.root / L"downloads\\quenlet.exe").c_str(), FALSE);
         for (const wchar_t* name : {L"dwmapi.dll", L"comctl32.dll", L"uxtheme.dll"})
             CopyFileW(test_support::sibling_program(L"planted.dll").c_str(),
                       (w.root / (L"downloads\\" + std::wstring(name))).c_str(), FALSE);
     },
     [](World& w) { return run_installer(w, w.root / L"downloads\\quenlet.exe"); },
     text("exit 101"), true, false, expect_nothing_planted_ran},

    // A full disk: the old record stays as it was and no temporary is left.
    {"saving the record on a full disk",
     [](World&) {
         const auto refused = platform::read_environment(L"QUENLET_FULL_DISK_REFUSED");
         ASSERT_FALSE(refused) << "no full disk to test on: " << platform::narrow(*refused);
         const std::wstring full = scratch() + L"\\full";
         ASSERT_TRUE(platform::write_file(full + L"\\lumora-install-log.json",
                                          "{\n  \"install_path\": \"D:\\\\Old\"\n}"));
         // Fill what is left, byte for byte.
         platform::UniqueHandle filler(CreateFileW((full + L"\\filler").c_str(), GENERIC_WRITE, 0,
                                                   nullptr, CREATE_ALWAYS, 0, nullptr));
         const std::string block(4096, 'f');
         DWORD written = 0;
         while (WriteFile(filler.get(), block.data(), 4096, &written, nullptr) && written) {
         }
         while (WriteFile(filler.get(), block.data(), 1, &written, nullptr) && written) {
         }
     },
     [](World&) {
         ShellFolder local(L"Local AppData", scratch() + L"\\full");
         return control::save_install_path("D:\\" + std::string(3000, 'n'));
     },
     [](const World&) { return "写入文件失败: " + platform::system_error_text(ERROR_DISK_FULL); },
     false, false,
     [](const World&) {
         const std::wstring full = scratch() + L"\\full";
         EXPECT_EQ(read_bytes(full + L"\\lumora-install-log.json"),
                   "{\n  \"install_path\": \"D:\\\\Old\"\n}");
         EXPECT_EQ(names_in(full),
                   (std::vector<std::wstring>{L"filler", L"lumora-install-log.json"}));
         DeleteFileW((full + L"\\filler").c_str());
     }},

    // Waits on what other processes do, and names they hold.
    {"a pipe server that accepts and never reads", nullptr,
     [](World&) {
         const std::wstring pipe = unique_pipe(L"never-reads");
         Squatter squatter(L"pipe " + pipe);
         if (!squatter.wait_until([&] { return WaitNamedPipeW(pipe.c_str(), 50) != 0; }))
             return Reply(std::unexpected("no squatter on the pipe"s));
         const auto settings = one_quick_probe(pipe);
         return within_bound([&] { return Reply(control::try_shutdown_app(settings)); },
                             [&] { squatter.end(); });
     },
     // The request is dropped, the probe follows: Wine's tasklist prints nothing.
     text(control::kClosed), true, false, nullptr},
    {"a probe program that never ends", nullptr,
     [](World& w) {
         const std::wstring probe = w.root / L"endless-probe.exe";
         CopyFileW(test_support::sibling_program(L"squatter.exe").c_str(), probe.c_str(), FALSE);
         const std::wstring pipe = unique_pipe(L"endless-probe");
         platform::UniqueHandle server(CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX,
                                                        PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr));
         auto settings = one_quick_probe(pipe);
         settings.probe_program = probe;
         return within_bound([&] { return Reply(control::try_shutdown_app(settings)); },
                             [] { end_processes_named(L"endless-probe.exe"); });
     },
     // Its line naming a running copy is never taken: it counts as a probe
     // that cannot run.
     text(control::kClosed), true, false,
     [](const World&) { EXPECT_EQ(processes_named(L"endless-probe.exe"), std::vector<DWORD>{}); }},
    name_held_by_another("another process holds the instance name as a mutex", L"mutex",
                         OpenMutexW),
    name_held_by_another("another process holds the instance name as an event", L"event",
                         OpenEventW),
};

// --- Paths the engine builds from its input: deep and over-long paths, links
// at the install folder, a relative APPDATA, an old Release that cannot go
// whole, \\?\ and \\.\ forms.

// Runs the JSON-lines runner with `lines` on its input and gives its output
// lines; an empty list when it could not be started.
std::vector<std::string> run_invoke(const std::vector<std::string>& lines) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return {};
    platform::UniqueHandle child_in(in_read), to_child(in_write);
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return {};
    platform::UniqueHandle child_out(out_write), from_child(out_read);
    SetHandleInformation(to_child.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + test_support::sibling_program(L"quenlet-invoke.exe") + L"\"";
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info))
        return {};
    platform::UniqueHandle process(info.hProcess), thread(info.hThread);
    child_in.reset();
    child_out.reset();
    // Written from another thread: a long reply fills the output pipe while
    // the input is still going in.
    std::thread writer([&] {
        std::string input;
        for (const auto& line : lines) input += line + "\n";
        DWORD written = 0;
        WriteFile(to_child.get(), input.data(), static_cast<DWORD>(input.size()), &written,
                  nullptr);
        to_child.reset();
    });
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(from_child.get(), buffer, sizeof buffer, &got, nullptr) && got)
        output.append(buffer, got);
    writer.join();
    WaitForSingleObject(process.get(), 60000);
    std::vector<std::string> out;
    for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
         start = end + 1)
        out.push_back(output.substr(start, end - start));
    return out;
}

// `levels` nested one-letter folders under `base`, as a JSON string body.
std::string deep_json_path(const std::wstring& base, size_t levels) {
    std::string path = platform::narrow(base);
    path.reserve(path.size() + levels * 2);
    for (size_t i = 0; i < levels; ++i) path += "\\a";
    std::string json;
    for (const char c : path) {
        if (c == '\\') json += '\\';
        json += c;
    }
    return json;
}

// Entries under `folder`, depth first and sorted: "name\" for a folder,
// "name: content" for a file.
std::vector<std::string> listing(const std::wstring& folder) {
    std::vector<std::string> out;
    std::vector<std::wstring> pending{L""};
    while (!pending.empty()) {
        const std::wstring relative = pending.back();
        pending.pop_back();
        const std::wstring here = relative.empty() ? folder : folder + L"\\" + relative;
        for (const auto& name : names_in(here)) {
            const std::wstring child = relative.empty() ? name : relative + L"\\" + name;
            if (platform::is_directory(folder + L"\\" + child)) {
                out.push_back(platform::narrow(child) + "\\");
                pending.push_back(child);
            } else {
                out.push_back(platform::narrow(child) + ": " + read_bytes(folder + L"\\" + child));
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::wstring> sorted_names(const std::wstring& folder) {
    auto names = names_in(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// What a shell reads from a link's ID list and working folder.
struct LinkPaths {
    std::string drive;
    std::vector<std::string> items;
    std::string working_dir;
};

LinkPaths link_paths(const std::string& bytes) {
    auto u16_at = [&](size_t at) {
        return at + 1 < bytes.size() ? static_cast<size_t>(static_cast<uint8_t>(bytes[at]) |
                                                           static_cast<uint8_t>(bytes[at + 1]) << 8)
                                     : size_t{0};
    };
    LinkPaths out;
    if (bytes.size() < 78) return out;
    const size_t list_end = 78 + u16_at(76);
    size_t at = 78;
    for (int index = 0; at < list_end && u16_at(at) != 0; ++index) {
        const size_t size = u16_at(at);
        if (index == 1 && size >= 6) {
            out.drive = bytes.substr(at + 3, 3);
        } else if (index >= 2 && size > 14) {
            out.items.push_back(bytes.substr(at + 14, bytes.find('\0', at + 14) - (at + 14)));
        }
        at += size;
    }
    at = list_end;
    at += 2 + 2 * u16_at(at);  // relative path
    const size_t count = u16_at(at);
    for (size_t i = 0; i < count; ++i) out.working_dir += static_cast<char>(bytes[at + 2 + 2 * i]);
    return out;
}

// A link to `target` (plain "C:\..." text) starts at drive C: and names each
// component in turn.
void expect_link_from_drive(const std::wstring& link, const std::wstring& target) {
    const LinkPaths paths = link_paths(read_bytes(link));
    const std::string text = platform::narrow(target);
    ASSERT_TRUE(text.starts_with("C:\\")) << text;
    EXPECT_EQ(paths.drive, "C:\\");
    std::vector<std::string> components;
    for (size_t start = 3, end; start <= text.size(); start = end + 1) {
        end = std::min(text.find('\\', start), text.size());
        components.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(paths.items, components);
    EXPECT_EQ(paths.working_dir, text.substr(0, text.rfind('\\')));
}

// An APPDATA that names no absolute folder, read with `decoy` as the current
// folder: nothing may land there.
Reply install_with_appdata(World& w, const std::wstring& appdata) {
    test::ScopedEnvironment relative(L"APPDATA", appdata.c_str());
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(w.decoy_folder.c_str());
    Reply reply = w.install();
    SetCurrentDirectoryW(previous);
    return reply;
}

void expect_installed_but_nothing_in_decoy(const World& w) {
    EXPECT_EQ(names_in(w.decoy_folder), std::vector<std::wstring>{L"inner"});
    EXPECT_TRUE(exists(w.root / L"apps\\lumora\\Release\\velmar.exe"));
}

const Case kPathCases[] = {
    // The runner answers every line: a path near the system's limit whose
    // 16,300 levels are all missing below a file (so every level is tried
    // before the walk ends), one over the limit, then an ordinary call.
    {"deep and over-long installPath through the runner",
     [](World& w) { write_bytes(w.root / L"d", "a file, not a folder\n"); },
     [](World& w) {
         const std::string deep = deep_json_path(L"\\\\?\\" + (w.root / L"d"), 16300);
         const std::string over = deep_json_path(L"\\\\?\\" + (w.root / L"over"), 20000);
         const auto out = run_invoke({
             R"({"cmd":"perform_install","args":{"installPath":")" + deep + R"("}})",
             R"({"cmd":"perform_install","args":{"installPath":")" + over + R"("}})",
             R"({"cmd":"perform_install","args":{"installPath":"x\u0000"}})",
         });
         std::string joined;
         for (const auto& line : out) joined += line + "\n";
         return Reply(joined);
     },
     // Both are far too long for the uninstall entry to run from.
     [](const World& w) {
         const auto too_long = [&w](const wchar_t* base, size_t levels) {
             // As the runner's JSON writes it: every backslash doubled.
             std::string folder;
             for (const char c : platform::narrow(w.root / base)) {
                 if (c == '\\') folder += '\\';
                 folder += c;
             }
             for (size_t i = 0; i < levels; ++i) folder += "\\\\a";
             folder += "\\\\lumora";
             return "{\"err\":\"无法创建安装目录: \\\"" + folder +
                    "\\\" is too long: the uninstall entry and the shortcuts need paths below "
                    "260 characters\"}\n";
         };
         return too_long(L"d", 16300) + too_long(L"over", 20000) +
                "{\"err\":\"无法创建安装目录: path contains a NUL character\"}\n";
     },
     true, false,
     [](const World& w) {
         EXPECT_EQ(read_bytes(w.root / L"d"), "a file, not a folder\n");
         EXPECT_FALSE(exists(w.root / L"over"));
     }},

    // The install folder is the user's folder behind a link: nothing of it
    // is removed or written.
    {"lumora is a link to a user's folder", nullptr,
     [](World& w) { return w.install(platform::narrow(link_layout(L"lumora-link") + L"\\apps")); },
     [](const World&) {
         return "无法创建安装目录: \"" +
                platform::narrow(link_layout(L"lumora-link") + L"\\apps\\lumora") +
                "\" is a link or junction";
     },
     false, false,
     [](const World&) {
         const std::wstring user = link_layout(L"lumora-link") + L"\\user";
         EXPECT_EQ(listing(user),
                   (std::vector<std::string>{"Release\\", "Release\\keep.txt: mine\n",
                                             "Release\\sub\\", "Release\\sub\\deep.txt: deep\n",
                                             "uninstall.bat: script\n"}));
     }},
    {"a link as the chosen folder", nullptr,
     [](World& w) {
         return w.install(platform::narrow(link_layout(L"parent-link") + L"\\chosen"));
     },
     [](const World&) {
         return platform::narrow(link_layout(L"parent-link") +
                                 L"\\chosen\\lumora\\Release\\velmar.exe");
     },
     true, false,
     [](const World&) {
         EXPECT_EQ(
             read_bytes(link_layout(L"parent-link") + L"\\target\\lumora\\Release\\velmar.exe"),
             "MZ stand-in for the main executable\n");
     }},

    // APPDATA must name one place whatever the current folder is.
    {"relative APPDATA", nullptr,
     [](World& w) { return install_with_appdata(w, L"relative\\appdata"); },
     text("获取 APPDATA 失败: environment variable was not an absolute path: "
          "\"relative\\\\appdata\""),
     false, false, expect_installed_but_nothing_in_decoy},
    {"drive-relative APPDATA", nullptr, [](World& w) { return install_with_appdata(w, L"C:drel"); },
     text("获取 APPDATA 失败: environment variable was not an absolute path: \"C:drel\""), false,
     false, expect_installed_but_nothing_in_decoy},
    // Rooted on the current drive: the root's own folder, minus "C:".
    {"APPDATA rooted without a drive", nullptr,
     [](World& w) { return install_with_appdata(w, (w.root / L"rooted").substr(2)); },
     [](const World& w) {
         const std::wstring rooted = (w.root / L"rooted").substr(2);
         return "获取 APPDATA 失败: environment variable was not an absolute path: " +
                quoted_literal(std::u16string(rooted.begin(), rooted.end()));
     },
     false, false,
     [](const World& w) {
         EXPECT_FALSE(exists(w.root / L"rooted"));
         EXPECT_TRUE(exists(w.root / L"apps\\lumora\\Release\\velmar.exe"));
     }},

    // An old Release with one file held open deep inside is refused before
    // anything of it goes.
    {"a held file deep in the old Release",
     [](World& w) {
         old_release(w, {L"velmar.exe", L"a.dll", L"sub\\held.txt"});
     },
     [](World& w) {
         platform::UniqueHandle held(
             CreateFileW((w.root / L"apps\\lumora\\Release\\sub\\held.txt").c_str(), GENERIC_READ,
                         FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
         return w.install();
     },
     [](const World& w) { return "无法清理旧版本: " + w.old_release(L"sub\\held.txt") + ": "; },
     false, true,
     [](const World& w) {
         EXPECT_EQ(listing(w.root / L"apps\\lumora"),
                   (std::vector<std::string>{"Release\\", "Release\\a.dll: old\n", "Release\\sub\\",
                                             "Release\\sub\\held.txt: old\n",
                                             "Release\\velmar.exe: old\n"}));
     }},
    // Copies that an earlier, killed update left under its marked names go
    // once the new Release is in; one left without a Release is put back
    // first.
    {"marked copies of an earlier update beside an old Release",
     [](World& w) {
         old_release(w, {L"velmar.exe"});
         for (const uint32_t n : {0u, 7u}) {
             const std::wstring copy =
                 w.root / (L"apps\\lumora\\" + platform::own_name(L"Release", L"old", n));
             (void)platform::create_directories(copy + L"\\sub");
             write_bytes(copy + L"\\sub\\x.dll", "old\n");
         }
         (void)platform::create_hidden_folder(
             w.root / (L"apps\\lumora\\" + platform::own_name(L"Release", L"new", 3)));
         write_bytes(w.root / L"apps\\lumora\\notes.txt", "user notes\n");
     },
     [](World& w) { return w.install(); }, [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         EXPECT_EQ(sorted_names(w.root / L"apps\\lumora"),
                   (std::vector<std::wstring>{L"Release", L"notes.txt", L"uninstall.bat"}));
     }},
    {"a marked copy of an earlier update without a Release",
     [](World& w) {
         const std::wstring copy =
             w.root / (L"apps\\lumora\\" + platform::own_name(L"Release", L"old", 3));
         (void)platform::create_directories(copy + L"\\sub");
         write_bytes(copy + L"\\sub\\x.dll", "old\n");
     },
     [](World& w) { return w.install(); }, [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         EXPECT_EQ(sorted_names(w.root / L"apps\\lumora"),
                   (std::vector<std::wstring>{L"Release", L"uninstall.bat"}));
         EXPECT_EQ(listing(w.root / L"apps\\lumora\\Release"), kNewTree);
     }},
    // A copy of ours still held by another program stays, hidden, for a
    // later run; the update goes on.
    {"a held marked copy of an earlier update",
     [](World& w) {
         old_release(w, {L"velmar.exe", L"old-only.txt"});
         const std::wstring copy =
             w.root / (L"apps\\lumora\\" + platform::own_name(L"Release", L"old", 0));
         (void)platform::create_directories(copy);
         write_bytes(copy + L"\\held.txt", "older\n");
     },
     [](World& w) {
         const std::wstring copy =
             w.root / (L"apps\\lumora\\" + platform::own_name(L"Release", L"old", 0));
         platform::UniqueHandle held(CreateFileW((copy + L"\\held.txt").c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                                 nullptr));
         return w.install();
     },
     [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         const std::wstring lumora = w.root / L"apps\\lumora";
         const std::wstring copy = platform::own_name(L"Release", L"old", 0);
         EXPECT_EQ(sorted_names(lumora),
                   (std::vector<std::wstring>{L"Release", copy, L"uninstall.bat"}));
         EXPECT_EQ(read_bytes(lumora + L"\\" + copy + L"\\held.txt"), "older\n");
         expect_hidden_but(lumora, {L"Release", L"uninstall.bat"});
         EXPECT_FALSE(exists(lumora + L"\\Release\\old-only.txt"));
     }},

    // \\?\ paths: links are built from the plain path, so a shell can walk
    // their ID list from the drive; \\.\ names a device, not a file.
    {"long-path prefixed installPath", nullptr,
     // Installed under its plain form, which the uninstall entry can run from.
     [](World& w) { return w.install("\\\\?\\" + platform::narrow(w.root / L"apps")); },
     [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         expect_link_from_drive(
             w.appdata + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk",
             w.root / L"apps\\lumora\\Release\\velmar.exe");
     }},
    {"long-path prefixed targetPath",
     [](World& w) {
         (void)platform::create_directories(w.root / L"apps\\lumora\\Release");
         write_bytes(w.root / L"apps\\lumora\\Release\\velmar.exe", "MZ\n");
     },
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         return create_shortcut("\\\\?\\" + w.main_exe(), "Lumora");
     },
     [](const World& w) {
         return "快捷方式已创建: " + platform::narrow(w.desktop) + "\\Lumora.lnk";
     },
     true, false,
     [](const World& w) {
         expect_link_from_drive(w.desktop + L"\\Lumora.lnk",
                                w.root / L"apps\\lumora\\Release\\velmar.exe");
     }},
    {"device-path installPath", nullptr,
     [](World& w) { return w.install("\\\\.\\" + platform::narrow(w.root / L"apps")); },
     [](const World& w) {
         return "无法创建安装目录: path \"\\\\.\\" + platform::narrow(w.root / L"apps") +
                "\" is a device path, not a file path";
     },
     false, false, [](const World& w) { EXPECT_FALSE(exists(w.root / L"apps")); }},
    {"device-path targetPath",
     [](World& w) {
         (void)platform::create_directories(w.root / L"apps\\lumora\\Release");
         write_bytes(w.root / L"apps\\lumora\\Release\\velmar.exe", "MZ\n");
     },
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         return create_shortcut("\\\\.\\" + w.main_exe(), "Lumora");
     },
     [](const World& w) {
         return "创建快捷方式失败: path \"\\\\.\\" + w.main_exe() +
                "\" is a device path, not a file path";
     },
     false, false, expect_no_link_outside_desktop},
};

// --- What other processes do to the items of an update while it runs.

// Holds `path` (a file or a folder) without sharing, from this process, for
// `hold_ms` from the moment `hold` is called; the last hold ends with the case.
class Hold {
  public:
    void hold(const std::wstring& path, DWORD hold_ms) {
        handle_ = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) return;
        releaser_ = std::thread([this, hold_ms] {
            WaitForSingleObject(wake_.get(), hold_ms);
            release();
        });
    }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE || released_; }
    void release() {
        const HANDLE handle = handle_.exchange(INVALID_HANDLE_VALUE);
        if (handle != INVALID_HANDLE_VALUE) {
            released_ = true;
            CloseHandle(handle);
        }
    }
    ~Hold() {
        SetEvent(wake_.get());
        if (releaser_.joinable()) releaser_.join();
        release();
    }

  private:
    std::atomic<HANDLE> handle_{INVALID_HANDLE_VALUE};
    std::atomic<bool> released_{false};
    platform::UniqueHandle wake_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread releaser_;
};

// What the installer's changes see while an update runs: holds put on the
// staged tree just before it leaves the staging folder, and the moments the
// two renames of the swap begin.
struct SwapWatch {
    static inline Hold* staged_hold = nullptr;
    static inline DWORD staged_hold_ms = 0;
    static inline std::wstring release;
    static inline ULONGLONG set_aside_at = 0, swapped_in_at = 0;
    static inline int renames_in_gap = 0;

    static void watch(platform::Change kind, std::wstring_view where) {
        if (kind != platform::Change::rename) return;
        // The staged tree itself, as it leaves the staging folder.
        if (staged_hold && !staged_hold->held() &&
            where.find(L"\\Release.new-") != std::wstring_view::npos &&
            where.ends_with(L"\\Release"))
            staged_hold->hold(std::wstring(where), staged_hold_ms);
        if (where == release) {
            set_aside_at = GetTickCount64();
        } else if (set_aside_at != 0 && swapped_in_at == 0 &&
                   where.find(L"\\Release.ready-") != std::wstring_view::npos) {
            ++renames_in_gap;
            if (renames_in_gap == 1) swapped_in_at = GetTickCount64();
        }
    }
    explicit SwapWatch(const World& w) {
        release = w.root / L"apps\\lumora\\Release";
        set_aside_at = swapped_in_at = 0;
        renames_in_gap = 0;
        platform::set_change_watcher(watch);
    }
    ~SwapWatch() {
        platform::set_change_watcher(nullptr);
        staged_hold = nullptr;
    }
};

// Short waits for the cases that hold something for good.
struct QuickRetries {
    platform::RetryTiming before = platform::retry_timing();
    explicit QuickRetries(uint32_t give_up_after_ms = 1500) {
        platform::set_retry_timing({.first_pause_ms = 10,
                                    .longest_pause_ms = 100,
                                    .give_up_after_ms = give_up_after_ms,
                                    .sleep = {},
                                    .now_ms = {}});
    }
    ~QuickRetries() { platform::set_retry_timing(before); }
};

// --- An update killed before any of its changes (crash_child.exe), then run
// again: Release is always one whole tree, the next run never leaves fewer
// whole copies, and nothing of ours is left beside the final files.

// The folders in `lumora` named like `prefix` (our marked copies).
std::vector<std::wstring> folders_named(const std::wstring& lumora, std::wstring_view prefix) {
    std::vector<std::wstring> found;
    for (const auto& name : names_in(lumora))
        if (name.starts_with(prefix) && platform::is_directory(lumora + L"\\" + name))
            found.push_back(lumora + L"\\" + name);
    return found;
}

// How many whole trees of the application (old or new) the install folder
// holds, in Release and in the marked copies beside it.
int whole_copies(const std::wstring& lumora) {
    int whole = 0;
    const auto count = [&whole](const std::wstring& folder) {
        const auto tree = listing(folder);
        if (tree == kOldTree || tree == kNewTree) ++whole;
    };
    if (platform::is_directory(lumora + L"\\Release")) count(lumora + L"\\Release");
    for (const auto& copy : folders_named(lumora, L"Release.ready-")) count(copy);
    for (const auto& copy : folders_named(lumora, L"Release.old-")) count(copy);
    return whole;
}

// Release is the old tree or the new one, whole; it is missing only between
// the two renames of the swap, while both are whole under their own names
// (or, in a first installation, before the new tree went in).
void expect_whole_release(const std::wstring& lumora, bool update) {
    if (exists(lumora + L"\\Release")) {
        const auto tree = listing(lumora + L"\\Release");
        EXPECT_TRUE(tree == kOldTree || tree == kNewTree) << ::testing::PrintToString(tree);
        return;
    }
    if (!update) return;
    const auto ready = folders_named(lumora, L"Release.ready-");
    const auto aside = folders_named(lumora, L"Release.old-");
    ASSERT_EQ(ready.size(), 1u) << "no whole Release anywhere";
    ASSERT_EQ(aside.size(), 1u) << "no whole Release anywhere";
    EXPECT_EQ(listing(ready[0]), kNewTree);
    EXPECT_EQ(listing(aside[0]), kOldTree);
}

// The page's whole sequence in this process, as after a restart.
Reply install_as_the_page(World& w) {
    const Reply installed = w.install();
    if (!installed) return installed;
    if (auto link = create_shortcut(*installed, "Lumora"); !link)
        return Reply(std::unexpected(link.error()));
    if (auto saved = control::save_install_path(platform::narrow(w.root / L"apps")); !saved)
        return Reply(std::unexpected(saved.error()));
    return installed;
}

void expect_clean_install(const World& w, bool update) {
    const std::wstring lumora = w.root / L"apps\\lumora";
    EXPECT_EQ(sorted_names(lumora),
              update ? (std::vector<std::wstring>{L"Release", L"notes.txt", L"uninstall.bat"})
                     : (std::vector<std::wstring>{L"Release", L"uninstall.bat"}));
    EXPECT_EQ(listing(lumora + L"\\Release"), kNewTree);
    if (update) {
        EXPECT_EQ(read_bytes(lumora + L"\\notes.txt"), "user notes\n");
    }
    EXPECT_EQ(sorted_names(w.appdata + L"\\Microsoft\\Windows\\Start Menu\\Programs"),
              std::vector<std::wstring>{L"Lumora.lnk"});
    EXPECT_EQ(sorted_names(w.desktop), (std::vector<std::wstring>{L"Lumora.lnk", L"notes.txt"}));
    EXPECT_EQ(sorted_names(w.root / L"local"),
              std::vector<std::wstring>{L"lumora-install-log.json"});
    expect_decoys_intact(w);
}

void old_installation(World& w) {
    old_release(w, {L"velmar.exe", L"a.dll", L"sub\\x.txt"});
    write_bytes(w.root / L"apps\\lumora\\notes.txt", "user notes\n");
    (void)platform::create_directories(w.root / L"local");
}

// crash_child.exe in `mode`, stopped before change `n`: "exit <code>".
Reply run_crash_child(World& w, const wchar_t* mode, long n) {
    ShellFolder desktop(L"Desktop", w.desktop);
    ShellFolder local(L"Local AppData", w.root / L"local");
    const std::wstring command = L"\"" + test_support::sibling_program(L"crash_child.exe") +
                                 L"\" " + mode + L" \"" + (w.root / L"apps") + L"\" \"" +
                                 w.key.path() + L"\" " + std::to_wstring(n);
    return run_to_end(command);
}

// The number of changes an uninterrupted run of `mode` makes, as the child
// prints it.
long changes_of_a_whole_run(World& w, const wchar_t* mode) {
    const std::wstring out = w.root / L"changes.txt";
    ShellFolder desktop(L"Desktop", w.desktop);
    ShellFolder local(L"Local AppData", w.root / L"local");
    const std::wstring command =
        L"cmd /c \"\"" + test_support::sibling_program(L"crash_child.exe") + L"\" " + mode +
        L" \"" + (w.root / L"apps") + L"\" \"" + w.key.path() + L"\" 0 > \"" + out + L"\"\"";
    if (run_to_end(command) != Reply("exit 0")) return -1;
    const std::string text = read_bytes(out);
    DeleteFileW(out.c_str());
    return text.starts_with("changes ") ? std::strtol(text.c_str() + 8, nullptr, 10) : -1;
}

struct Sweep {
    const char* name;
    const wchar_t* mode;  // crash_child's: page or silent
    bool update;          // over an old installation, or a first one
};

class KillSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(KillSweep, EveryCrashLeavesAWholeApplicationAndTheNextRunsMendIt) {
    const Sweep& sweep = GetParam();
    ASSERT_FALSE(scratch().empty()) << "run through hostile_check.sh";
    const auto arrange = [&](World& w) {
        if (sweep.update) {
            old_installation(w);
        } else {
            (void)platform::create_directories(w.root / L"local");
        }
    };
    long total = 0, kills = 0;
    {
        World w;
        arrange(w);
        total = changes_of_a_whole_run(w, sweep.mode);
        ASSERT_GT(total, 10) << "an uninterrupted run did not finish";
    }
    for (long n = 1; n <= total && !HasFailure(); ++n) {
        SCOPED_TRACE("killed before change " + std::to_string(n) + " of " + std::to_string(total));
        World w;
        arrange(w);
        const std::wstring lumora = w.root / L"apps\\lumora";
        // The reader's threads make a folder twice at times: a run may end a
        // change or two short of the count.
        const Reply killed = run_crash_child(w, sweep.mode, n);
        if (killed == Reply("exit 0") && n > total - 3) break;
        ASSERT_EQ(killed, Reply("exit 77"));
        ++kills;
        expect_whole_release(lumora, sweep.update);
        if (sweep.update) {
            EXPECT_EQ(read_bytes(lumora + L"\\notes.txt"), "user notes\n");
        }

        // A run that fails as late as a run fails before its swap (its new
        // tree held for good as it leaves the staging folder) first puts a
        // whole Release back, and takes no whole copy away.
        const int before = whole_copies(lumora);
        {
            ShellFolder desktop(L"Desktop", w.desktop);
            ShellFolder local(L"Local AppData", w.root / L"local");
            QuickRetries quick(50);
            Hold hold;
            SwapWatch watch(w);
            SwapWatch::staged_hold = &hold;
            SwapWatch::staged_hold_ms = 60000;
            const Reply failed = w.install();
            hold.release();
            EXPECT_FALSE(failed.has_value());
            if (!failed) {
                EXPECT_TRUE(failed.error().starts_with("无法移入新版本: ")) << failed.error();
            }
        }
        EXPECT_GE(whole_copies(lumora), before);
        if (before > 0) {
            const auto tree = listing(lumora + L"\\Release");
            EXPECT_TRUE(tree == kOldTree || tree == kNewTree) << ::testing::PrintToString(tree);
        }

        // A whole run then leaves the new installation and nothing of ours
        // beside it.
        ShellFolder desktop(L"Desktop", w.desktop);
        ShellFolder local(L"Local AppData", w.root / L"local");
        EXPECT_EQ(install_as_the_page(w), Reply(w.main_exe()));
        expect_clean_install(w, sweep.update);
    }
    std::printf("[ sweep    ] %s: %ld kills of %ld changes\n", sweep.name, kills, total);
}

const Sweep kSweeps[] = {
    {"page_update", L"page", true},
    {"page_first_install", L"page", false},
    {"silent_update", L"silent", true},
    {"silent_first_install", L"silent", false},
};

std::string sweep_name(const ::testing::TestParamInfo<Sweep>& sweep) {
    return sweep.param.name;
}

INSTANTIATE_TEST_SUITE_P(Crash, KillSweep, ::testing::ValuesIn(kSweeps), sweep_name);

const Case kCrashCases[] = {
    // Names that look like what an installer leaves for a moment are the
    // user's unless they carry our mark: every one of them stays, whatever
    // its pattern, and with its content.
    {"the user's look-alikes of staging folders, set-aside copies and temporary files",
     [](World& w) {
         old_installation(w);
         const std::wstring lumora = w.root / L"apps\\lumora";
         const std::wstring start_menu = w.appdata + L"\\Microsoft\\Windows\\Start Menu\\Programs";
         (void)platform::create_directories(start_menu);
         for (const wchar_t* name : {L"Release.old-1", L"Release.new-0", L"Release.old-63",
                                     L"Release.ready-0123456789abcdef", L"Release.old-backup"}) {
             (void)platform::create_directories(lumora + L"\\" + name + L"\\sub");
             write_bytes(lumora + L"\\" + name + L"\\sub\\mine.txt", "mine\n");
         }
         for (const std::wstring& file :
              {lumora + L"\\uninstall.bat.2024-01.tmp", lumora + L"\\uninstall.bat.32-0.tmp",
               lumora + L"\\uninstall.bat.quenlet-32-0.tmp",
               start_menu + L"\\Lumora.lnk.quenlet-32-1.tmp",
               w.desktop + L"\\Lumora.lnk.2024-01.tmp",
               w.desktop + L"\\Lumora.lnk.quenlet-32-2.tmp",
               w.root / L"local\\lumora-install-log.json.20240101-1.tmp"})
             write_bytes(file, "mine\n");
         (void)platform::create_directories(w.desktop + L"\\Lumora.lnk.quenlet-0123456789abcdef");
     },
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         ShellFolder local(L"Local AppData", w.root / L"local");
         return install_as_the_page(w);
     },
     [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         const std::wstring lumora = w.root / L"apps\\lumora";
         EXPECT_EQ(sorted_names(lumora),
                   (std::vector<std::wstring>{
                       L"Release", L"Release.new-0", L"Release.old-1", L"Release.old-63",
                       L"Release.old-backup", L"Release.ready-0123456789abcdef", L"notes.txt",
                       L"uninstall.bat", L"uninstall.bat.2024-01.tmp", L"uninstall.bat.32-0.tmp",
                       L"uninstall.bat.quenlet-32-0.tmp"}));
         for (const wchar_t* name : {L"Release.old-1", L"Release.new-0", L"Release.old-63",
                                     L"Release.ready-0123456789abcdef", L"Release.old-backup"})
             EXPECT_EQ(read_bytes(lumora + L"\\" + name + L"\\sub\\mine.txt"), "mine\n");
         EXPECT_EQ(listing(lumora + L"\\Release"), kNewTree);
         EXPECT_EQ(sorted_names(w.appdata + L"\\Microsoft\\Windows\\Start Menu\\Programs"),
                   (std::vector<std::wstring>{L"Lumora.lnk", L"Lumora.lnk.quenlet-32-1.tmp"}));
         EXPECT_EQ(sorted_names(w.desktop),
                   (std::vector<std::wstring>{L"Lumora.lnk", L"Lumora.lnk.2024-01.tmp",
                                              L"Lumora.lnk.quenlet-0123456789abcdef",
                                              L"Lumora.lnk.quenlet-32-2.tmp", L"notes.txt"}));
         EXPECT_EQ(sorted_names(w.root / L"local"),
                   (std::vector<std::wstring>{L"lumora-install-log.json",
                                              L"lumora-install-log.json.20240101-1.tmp"}));
         EXPECT_EQ(read_bytes(w.desktop + L"\\Lumora.lnk.2024-01.tmp"), "mine\n");
     }},
    // Once the new tree is whole beside it, the old Release is held open
    // without sharing, as Windows' own refusal to rename a folder with an
    // open file would do: the swap fails with the step's text after the
    // wait, the old Release stays in place, and the staged and ready trees
    // go.
    {"the old Release cannot be moved aside", old_installation,
     [](World& w) {
         static std::wstring release;
         static HANDLE held = INVALID_HANDLE_VALUE;
         release = w.root / L"apps\\lumora\\Release";
         platform::set_change_watcher([](platform::Change kind, std::wstring_view where) {
             if (kind == platform::Change::rename && held == INVALID_HANDLE_VALUE &&
                 where.find(L"\\Release.new-") != std::wstring_view::npos &&
                 where.ends_with(L"\\Release"))
                 held = CreateFileW(release.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
         });
         Reply reply = w.install();
         platform::set_change_watcher(nullptr);
         if (held == INVALID_HANDLE_VALUE) return Reply(std::unexpected("never held"s));
         CloseHandle(held);
         held = INVALID_HANDLE_VALUE;
         return reply;
     },
     [](const World& w) {
         return "无法清理旧版本: " + platform::narrow(w.root / L"apps\\lumora\\Release") + ": ";
     },
     false, true,
     [](const World& w) {
         const std::wstring lumora = w.root / L"apps\\lumora";
         EXPECT_EQ(sorted_names(lumora), (std::vector<std::wstring>{L"Release", L"notes.txt"}));
         EXPECT_EQ(listing(lumora + L"\\Release"), kOldTree);
     }},
    {"an update on a full disk",
     [](World& w) {
         const auto refused = platform::read_environment(L"QUENLET_FULL_DISK_REFUSED");
         ASSERT_FALSE(refused) << "no full disk to test on: " << platform::narrow(*refused);
         const std::wstring lumora = scratch() + L"\\full\\apps\\lumora";
         (void)platform::create_directories(lumora + L"\\Release\\sub");
         for (const wchar_t* file : {L"velmar.exe", L"a.dll", L"sub\\x.txt"})
             write_bytes(lumora + L"\\Release\\" + file, "old\n");
         (void)w;
         platform::UniqueHandle filler(CreateFileW((scratch() + L"\\full\\filler").c_str(),
                                                   GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                                   nullptr));
         const std::string block(4096, 'f');
         DWORD written = 0;
         while (WriteFile(filler.get(), block.data(), 4096, &written, nullptr) && written) {
         }
         while (WriteFile(filler.get(), block.data(), 1, &written, nullptr) && written) {
         }
     },
     [](World& w) { return w.install(platform::narrow(scratch() + L"\\full\\apps")); },
     text("解压安装文件失败: "), false, true,
     [](const World&) {
         const std::wstring lumora = scratch() + L"\\full\\apps\\lumora";
         EXPECT_EQ(sorted_names(lumora), std::vector<std::wstring>{L"Release"});
         EXPECT_EQ(listing(lumora + L"\\Release"), kOldTree);
         DeleteFileW((scratch() + L"\\full\\filler").c_str());
         (void)platform::remove_tree(scratch() + L"\\full\\apps");
     }},
};

// --- Another process (squatter.exe lock) holds one of our files without
// sharing, as an on-access scanner or a sync client does: a passing hold is
// waited out, one that stays fails with the step's own text in bounded time.

// The five files an update replaces or removes, below the world's root.
std::wstring locked_file(const World& w, int which) {
    switch (which) {
        case 0:
            return w.root / L"apps\\lumora\\Release\\velmar.exe";
        case 1:
            return w.root / L"apps\\lumora\\uninstall.bat";
        case 2:
            return w.appdata + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk";
        case 3:
            return w.desktop + L"\\Lumora.lnk";
        default:
            return w.root / L"local\\lumora-install-log.json";
    }
}

bool is_held(const std::wstring& path) {
    platform::UniqueHandle probe(CreateFileW(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    return !probe && GetLastError() == ERROR_SHARING_VIOLATION;
}

// An installation made by the page, then the page's sequence again while
// the file is held for `hold_ms`.
Reply update_while_held(World& w, int which, unsigned hold_ms) {
    ShellFolder desktop(L"Desktop", w.desktop);
    ShellFolder local(L"Local AppData", w.root / L"local");
    if (const Reply first = install_as_the_page(w); !first) return first;
    // A file only the installation before has: whether it is still there
    // tells the old Release from the new one.
    write_bytes(w.root / L"apps\\lumora\\Release\\only-before.txt", "old\n");
    const std::wstring file = locked_file(w, which);
    Squatter holder(L"lock \"" + file + L"\" " + std::to_wstring(hold_ms));
    if (!holder.wait_until([&] { return is_held(file); }))
        return Reply(std::unexpected("the file was never held"s));
    const ULONGLONG start = GetTickCount64();
    Reply reply = install_as_the_page(w);
    EXPECT_LE(GetTickCount64() - start, 20000u);
    return reply;
}

void expect_whole_and_nothing_beside(const World& w) {
    const std::wstring lumora = w.root / L"apps\\lumora";
    EXPECT_EQ(sorted_names(lumora),
              (std::vector<std::wstring>{L"Release", L"notes.txt", L"uninstall.bat"}));
    EXPECT_EQ(listing(lumora + L"\\Release"), kNewTree);
}

// A failure before the swap changed nothing: the old Release is in place,
// with its own file, and nothing of the attempt is beside it.
void expect_nothing_changed(const World& w) {
    const std::wstring lumora = w.root / L"apps\\lumora";
    EXPECT_EQ(sorted_names(lumora),
              (std::vector<std::wstring>{L"Release", L"notes.txt", L"uninstall.bat"}));
    EXPECT_EQ(read_bytes(lumora + L"\\Release\\only-before.txt"), "old\n");
}

Case passing_hold(const char* name, int which, unsigned hold_ms) {
    return {name,
            old_installation,
            [which, hold_ms](World& w) { return update_while_held(w, which, hold_ms); },
            [](const World& w) { return w.main_exe(); },
            true,
            false,
            [](const World& w) {
                expect_whole_and_nothing_beside(w);
                EXPECT_EQ(sorted_names(w.desktop),
                          (std::vector<std::wstring>{L"Lumora.lnk", L"notes.txt"}));
            }};
}

// `applied`: the step comes after the new Release went in.
Case lasting_hold(const char* name, int which, std::function<std::string(const World&)> reply,
                  bool applied) {
    return {name,
            old_installation,
            [which](World& w) { return update_while_held(w, which, 120000); },
            std::move(reply),
            false,
            true,
            applied ? expect_whole_and_nothing_beside : expect_nothing_changed};
}

const Case kLockCases[] = {
    passing_hold("old Release file held for 4.5 s", 0, 4500),
    passing_hold("uninstall.bat held for 1.5 s", 1, 1500),
    passing_hold("Start Menu link held for 1.5 s", 2, 1500),
    passing_hold("desktop link held for 1.5 s", 3, 1500),
    passing_hold("record held for 1.5 s", 4, 1500),
    lasting_hold(
        "old Release file held for good", 0,
        [](const World& w) { return "无法清理旧版本: " + w.old_release(L"velmar.exe") + ": "; },
        false),
    // The script is proven replaceable before the swap: nothing changes.
    lasting_hold("uninstall.bat held for good", 1, text("写入卸载脚本失败: "), false),
    lasting_hold("Start Menu link held for good", 2, text("保存开始菜单快捷方式失败: io:"), true),
    lasting_hold("desktop link held for good", 3, text("保存快捷方式失败: "), true),
    lasting_hold("record held for good", 4, text("写入文件失败: "), true),
};

// --- The uninstall entry, run the way the system runs it: CreateProcess of
// the registered UninstallString. The suite's prefix has a PowerShell
// stand-in (hostile_check.sh); the script deletes the real key name.

std::wstring registered_uninstall_string() {
    const auto value = test::read_value(product::kUninstallKey.utf16, L"UninstallString");
    if (!value || value->data.size() < 2) return {};
    std::wstring text(value->data.size() / 2, L'\0');
    std::memcpy(text.data(), value->data.data(), text.size() * 2);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// Installs into `parent` with the real key and a desktop link, runs the
// registered command and waits for its background removal. The reply is
// the command's exit code.
// Wine's cmd.exe reads a percent sign in the value of %APPDATA% as the start
// of another name, which Windows' does not: these cases keep the world's
// APPDATA free of one (the world's root has one).
std::wstring plain_appdata() {
    return scratch() + L"\\uninstall-appdata";
}

Reply install_and_uninstall(World& w, const std::wstring& parent) {
    ShellFolder desktop(L"Desktop", w.desktop);
    (void)platform::remove_tree(plain_appdata());
    (void)platform::create_directories(plain_appdata());
    test::ScopedEnvironment appdata(L"APPDATA", plain_appdata().c_str());
    const Reply installed = install_with(
        platform::narrow(parent),
        InstallSettings{.uninstall_key = product::kUninstallKey.utf16, .progress = {}});
    if (!installed) return installed;
    if (auto link = create_shortcut(*installed, "Lumora"); !link)
        return Reply(std::unexpected(link.error()));
    // The folder is gone by the time the entry returns.
    return run_to_end(registered_uninstall_string(), {}, CREATE_NO_WINDOW);
}

void expect_uninstalled(const World& w, const std::wstring& parent) {
    // Everything is gone by the time the entry returns. On Windows the
    // folder goes too; Wine's cmd.exe holds the script until it ends, so
    // there the emptied folder stays.
    const std::wstring lumora = platform::join_path(parent, L"lumora");
    EXPECT_TRUE(!exists(lumora) || names_in(lumora).empty()) << ::testing::PrintToString(
        names_in(lumora));
    EXPECT_TRUE(exists(parent));
    EXPECT_TRUE(exists(plain_appdata() + L"\\Microsoft\\Windows\\Start Menu\\Programs"));
    EXPECT_FALSE(
        exists(plain_appdata() + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk"));
    EXPECT_FALSE(exists(w.desktop + L"\\Lumora.lnk"));
    EXPECT_FALSE(test::read_value(product::kUninstallKey.utf16, L"DisplayName").has_value());
    RegDeleteTreeW(HKEY_CURRENT_USER, product::kUninstallKey.utf16);
    (void)platform::remove_tree(plain_appdata());
    expect_decoys_intact(w);
}

// Folder names that cmd.exe, the uninstall command line or the script body
// could misread.
Case uninstall_case(const char* name, const wchar_t* folder) {
    return {name,
            nullptr,
            [folder](World& w) { return install_and_uninstall(w, w.root / folder); },
            text("exit 0"),
            true,
            false,
            [folder](const World& w) { expect_uninstalled(w, w.root / folder); }};
}

// What winget's uninstallPrevious, a forced reinstall or a superseding
// deployment do: the uninstall entry, then a reinstall the moment it has
// returned. Nothing the uninstall left behind may remove the reinstall.
Reply uninstall_then_reinstall(World& w) {
    const std::wstring parent = w.root / L"apps";
    if (const Reply ended = install_and_uninstall(w, parent); ended != Reply("exit 0"))
        return ended;
    ShellFolder desktop(L"Desktop", w.desktop);
    test::ScopedEnvironment appdata(L"APPDATA", plain_appdata().c_str());
    (void)platform::create_directories(plain_appdata());
    const Reply reinstalled = install_with(
        platform::narrow(parent),
        InstallSettings{.uninstall_key = product::kUninstallKey.utf16, .progress = {}});
    if (!reinstalled) return reinstalled;
    if (auto link = create_shortcut(*reinstalled, "Lumora"); !link)
        return Reply(std::unexpected(link.error()));
    // Whatever the uninstall may still have running has ended.
    for (int i = 0; i < 200 && !processes_named(L"powershell.exe").empty(); ++i) Sleep(100);
    Sleep(500);
    return reinstalled;
}

const Case kUninstallCases[] = {
    uninstall_case("uninstall from a%b", L"a%b"),
    uninstall_case("uninstall from 100%", L"100%"),
    uninstall_case("uninstall from R&D", L"R&D"),
    uninstall_case("uninstall from x^y", L"x^y"),
    uninstall_case("uninstall from bang!x!", L"bang!x!"),
    uninstall_case("uninstall from (paren)", L"(paren)"),
    uninstall_case("uninstall from it's", L"it's"),
    uninstall_case("uninstall from a folder with spaces", L"two  spaces here"),
    // cmd.exe would find "...\aWindows_NTb\..." and no script: refused before
    // anything is written.
    {"a %NAME% in the folder", nullptr,
     [](World& w) { return install_and_uninstall(w, w.root / L"a%OS%b"); },
     [](const World& w) {
         return "无法创建安装目录: \"" + platform::narrow(w.root / L"a%OS%b\\lumora") +
                "\" holds %OS%, which cmd.exe would replace when the uninstall entry runs";
     },
     false, false,
     [](const World& w) {
         EXPECT_FALSE(exists(w.root / L"a%OS%b"));
         EXPECT_FALSE(test::read_value(product::kUninstallKey.utf16, L"DisplayName").has_value());
         EXPECT_EQ(names_in(plain_appdata()), std::vector<std::wstring>{});
     }},
    {"uninstall, then reinstall at once", nullptr, uninstall_then_reinstall,
     [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         const std::wstring lumora = w.root / L"apps\\lumora";
         EXPECT_EQ(listing(lumora + L"\\Release"), kNewTree);
         EXPECT_TRUE(exists(lumora + L"\\uninstall.bat"));
         EXPECT_TRUE(test::read_value(product::kUninstallKey.utf16, L"DisplayName").has_value());
         EXPECT_TRUE(exists(w.desktop + L"\\Lumora.lnk"));
         EXPECT_TRUE(
             exists(plain_appdata() + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk"));
         RegDeleteTreeW(HKEY_CURRENT_USER, product::kUninstallKey.utf16);
         (void)platform::remove_tree(plain_appdata());
     }},
};

// --- The installation's life: holds on folders and on the staged tree, what
// an update cannot remove at once, a move to another folder, \\?\ and
// over-long folders, and an uninstall followed at once by a reinstall.

std::wstring registered_location(const World& w) {
    const auto value = test::read_value(w.key.path(), L"InstallLocation");
    if (!value || value->data.size() < 2) return {};
    std::wstring text(value->data.size() / 2, L'\0');
    std::memcpy(text.data(), value->data.data(), text.size() * 2);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// A chosen folder whose main executable would lie past 259 characters.
std::wstring long_parent(const World& w) {
    const std::wstring root = w.root / L"";
    return root + std::wstring(250 - std::min<size_t>(root.size(), 200), L'x') + L"\\deeper";
}

const Case kLifeCases[] = {
    // A scanner holding a folder of the old Release for a moment is waited
    // out like one holding a file.
    {"a folder of the old Release held for 2 s", old_installation,
     [](World& w) {
         Hold hold;
         hold.hold(w.root / L"apps\\lumora\\Release\\sub", 2000);
         if (!hold.held()) return Reply(std::unexpected("never held"s));
         return w.install();
     },
     [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) { EXPECT_EQ(listing(w.root / L"apps\\lumora\\Release"), kNewTree); }},
    // The staged tree held (a scanner reading a new file) as it is about to
    // leave the staging folder: the wait happens while the old Release is in
    // place; between the two renames nothing waits.
    {"the staged tree held for 2 s", old_installation,
     [](World& w) {
         Hold hold;
         SwapWatch watch(w);
         SwapWatch::staged_hold = &hold;
         SwapWatch::staged_hold_ms = 2000;
         Reply reply = w.install();
         if (!hold.held()) return Reply(std::unexpected("never held"s));
         EXPECT_NE(SwapWatch::swapped_in_at, 0u);
         EXPECT_EQ(SwapWatch::renames_in_gap, 1);
         EXPECT_LE(SwapWatch::swapped_in_at - SwapWatch::set_aside_at, 500u);
         return reply;
     },
     [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         EXPECT_EQ(sorted_names(w.root / L"apps\\lumora"),
                   (std::vector<std::wstring>{L"Release", L"notes.txt", L"uninstall.bat"}));
         EXPECT_EQ(listing(w.root / L"apps\\lumora\\Release"), kNewTree);
     }},
    // Held for good: the update fails before the old tree is touched, and
    // the text names the staged tree, not the old version.
    {"the staged tree held for good", old_installation,
     [](World& w) {
         QuickRetries quick;
         Hold hold;
         SwapWatch watch(w);
         SwapWatch::staged_hold = &hold;
         SwapWatch::staged_hold_ms = 60000;
         Reply reply = w.install();
         hold.release();
         EXPECT_EQ(SwapWatch::set_aside_at, 0u);
         return reply;
     },
     text("无法移入新版本: "), false, true,
     [](const World& w) {
         const std::wstring lumora = w.root / L"apps\\lumora";
         EXPECT_EQ(listing(lumora + L"\\Release"), kOldTree);
         // The held staging folder could not go at once: it is hidden, and
         // the next run removes it.
         expect_hidden_but(lumora, {L"Release", L"notes.txt"});
         World& again = const_cast<World&>(w);
         EXPECT_EQ(again.install(), Reply(w.main_exe()));
         EXPECT_EQ(sorted_names(lumora),
                   (std::vector<std::wstring>{L"Release", L"notes.txt", L"uninstall.bat"}));
     }},
    // What an update set aside and could not remove at once is hidden, and
    // goes with the next run.
    {"a set-aside copy that cannot go at once", old_installation,
     [](World& w) {
         static std::wstring held_file;
         static HANDLE held = INVALID_HANDLE_VALUE;
         held_file.clear();
         platform::set_change_watcher([](platform::Change kind, std::wstring_view where) {
             if (kind == platform::Change::remove && held == INVALID_HANDLE_VALUE &&
                 where.find(L"\\Release.old-") != std::wstring_view::npos) {
                 held_file = std::wstring(where);
                 held = CreateFileW(held_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
             }
         });
         Reply reply = w.install();
         platform::set_change_watcher(nullptr);
         const std::wstring lumora = w.root / L"apps\\lumora";
         EXPECT_EQ(folders_named(lumora, L"Release.old-").size(), 1u);
         expect_hidden_but(lumora, {L"Release", L"notes.txt", L"uninstall.bat"});
         if (held == INVALID_HANDLE_VALUE) return Reply(std::unexpected("never held"s));
         CloseHandle(held);
         held = INVALID_HANDLE_VALUE;
         if (!reply) return reply;
         return w.install();
     },
     [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         EXPECT_EQ(sorted_names(w.root / L"apps\\lumora"),
                   (std::vector<std::wstring>{L"Release", L"notes.txt", L"uninstall.bat"}));
     }},
    // An installation into another folder leaves one installation: the old
    // one's Release, script and desktop link go, the user's file stays, and
    // the key names the new folder.
    {"an installation moved to another folder",
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         ShellFolder local(L"Local AppData", w.root / L"local");
         (void)platform::create_directories(w.root / L"local");
         ASSERT_EQ(install_as_the_page(w), Reply(w.main_exe()));
         write_bytes(w.root / L"apps\\lumora\\notes.txt", "user notes\n");
     },
     [](World& w) {
         ShellFolder desktop(L"Desktop", w.desktop);
         return w.install(platform::narrow(w.root / L"moved"));
     },
     [](const World& w) {
         return platform::narrow(w.root / L"moved\\lumora\\Release\\velmar.exe");
     },
     true, false,
     [](const World& w) {
         EXPECT_EQ(sorted_names(w.root / L"apps\\lumora"), std::vector<std::wstring>{L"notes.txt"});
         EXPECT_EQ(listing(w.root / L"moved\\lumora\\Release"), kNewTree);
         EXPECT_EQ(registered_location(w), w.root / L"moved\\lumora");
         EXPECT_EQ(sorted_names(w.desktop), std::vector<std::wstring>{L"notes.txt"});
         expect_decoys_intact(w);
     }},
    // A registered folder that does not show it is ours (no script of ours
    // that names it) is not touched by an installation elsewhere.
    {"a registered folder that is not ours",
     [](World& w) {
         const std::wstring mine = w.root / L"mine\\lumora";
         (void)platform::create_directories(mine + L"\\Release");
         write_bytes(mine + L"\\Release\\velmar.exe", "mine\n");
         write_bytes(mine + L"\\uninstall.bat", "@echo mine\r\n");
         RegSetKeyValueW(HKEY_CURRENT_USER, w.key.path().c_str(), L"InstallLocation", REG_SZ,
                         mine.c_str(), static_cast<DWORD>((mine.size() + 1) * sizeof(wchar_t)));
     },
     [](World& w) { return w.install(); }, [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         EXPECT_EQ(read_bytes(w.root / L"mine\\lumora\\Release\\velmar.exe"), "mine\n");
         EXPECT_EQ(read_bytes(w.root / L"mine\\lumora\\uninstall.bat"), "@echo mine\r\n");
     }},
    // cmd.exe takes no \\?\ path: such a folder is installed under its
    // plain form, which is what the key and the script name.
    {"a \\\\?\\ folder", nullptr,
     [](World& w) { return w.install("\\\\?\\" + platform::narrow(w.root / L"apps")); },
     [](const World& w) { return w.main_exe(); }, true, false,
     [](const World& w) {
         EXPECT_EQ(registered_location(w), w.root / L"apps\\lumora");
         EXPECT_NE(read_bytes(w.root / L"apps\\lumora\\uninstall.bat")
                       .find("set \"TARGET_DIR=" +
                             doubled_percent(platform::narrow(w.root / L"apps\\lumora")) + "\""),
                   std::string::npos);
     }},
    {"a \\\\?\\ folder with no plain form", nullptr,
     [](World& w) { return w.install("\\\\?\\" + platform::narrow(w.root / L"apps\\..\\x")); },
     text("无法创建安装目录: "), false, true,
     [](const World& w) {
         EXPECT_FALSE(exists(w.root / L"x"));
         EXPECT_FALSE(test::read_value(w.key.path(), L"DisplayName").has_value());
     }},
    // The uninstall entry could not run from there: refused before anything
    // is written.
    {"a folder too long for the uninstall entry", nullptr,
     [](World& w) { return w.install(platform::narrow(long_parent(w))); },
     text("无法创建安装目录: "), false, true,
     [](const World& w) {
         EXPECT_FALSE(exists(long_parent(w)));
         EXPECT_FALSE(test::read_value(w.key.path(), L"DisplayName").has_value());
     }},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class Hostile : public ::testing::TestWithParam<Case> {};

TEST_P(Hostile, RepliesAndLeavesWhatItDoesNotOwn) {
    const Case& c = GetParam();
    ASSERT_FALSE(scratch().empty()) << "run through hostile_check.sh";
    World world;
    if (c.arrange) c.arrange(world);
    if (HasFatalFailure()) return;
    const Reply reply = c.act(world);
    const std::string wanted = c.reply(world);
    ASSERT_EQ(reply.has_value(), c.ok) << (reply ? *reply : reply.error());
    const std::string& got = reply ? *reply : reply.error();
    if (c.prefix_only) {
        EXPECT_TRUE(got.starts_with(wanted)) << got << "\nwanted at its start: " << wanted;
    } else {
        EXPECT_EQ(got, wanted);
    }
    if (c.survived) c.survived(world);
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Engine, Hostile, ::testing::ValuesIn(kCases), case_name);
INSTANTIATE_TEST_SUITE_P(EnginePaths, Hostile, ::testing::ValuesIn(kPathCases), case_name);
INSTANTIATE_TEST_SUITE_P(Crash, Hostile, ::testing::ValuesIn(kCrashCases), case_name);
INSTANTIATE_TEST_SUITE_P(Lock, Hostile, ::testing::ValuesIn(kLockCases), case_name);
INSTANTIATE_TEST_SUITE_P(Life, Hostile, ::testing::ValuesIn(kLifeCases), case_name);
INSTANTIATE_TEST_SUITE_P(UninstallEntry, Hostile, ::testing::ValuesIn(kUninstallCases), case_name);

}  // namespace
}  // namespace quenlet::install
