// The engine's commands under hostile input and a broken machine: each case
// gives one call, the reply it must get, and what must survive it. Runs
// through hostile_check.sh in a Wine prefix of its own (its known folders are
// redirected here), with Unix symbolic links and a full tmpfs prepared under
// QUENLET_HOSTILE_SCRATCH.
#include <windows.h>

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <atomic>
#include <cctype>
#include <expected>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control/install_record.h"
#include "control/shutdown.h"
#include "install/pipeline.h"
#include "install/shortcut.h"
#include "install/win_test_support.h"
#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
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

std::vector<std::wstring> names_in(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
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
Reply run_installer(const World& w, const std::wstring& program) {
    test::ScopedEnvironment runtime(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                    (w.root / L"no-runtime").c_str());
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &info))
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

constexpr wchar_t kInstanceName[] = L"Local\\com.tarvel.quenlet.installer";

// Another process holds the installer's single-instance name as `kind`.
Reply installer_beside_squatter(const World& w, const wchar_t* kind,
                                const std::function<bool()>& name_held) {
    Squatter squatter(std::wstring(kind) + L" " + kInstanceName);
    if (!squatter.wait_until(name_held)) return std::unexpected("the name was never held"s);
    return run_installer(w, test_support::sibling_program(L"quenlet.exe"));
}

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
    {"a link to an outside folder inside Release", nullptr,
     [](World& w) { return w.install(platform::narrow(link_layout(L"inner-link"))); },
     [](const World&) {
         return "无法清理旧版本: " + platform::narrow(link_layout(L"inner-link")) +
                "\\lumora\\Release\\outside: ";
     },
     false, true, [](const World&) { expect_outside_intact(link_layout(L"inner-link")); }},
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
    {"another process holds the instance name as a mutex", nullptr,
     [](World& w) {
         return installer_beside_squatter(w, L"mutex", [] {
             return platform::UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, kInstanceName))
                 .
                 operator bool();
         });
     },
     // No window of ours appears: it goes on as the only start and, with no
     // runtime here, ends like one.
     text("exit 101"), true, false, nullptr},
    {"another process holds the instance name as an event", nullptr,
     [](World& w) {
         return installer_beside_squatter(w, L"event", [] {
             return platform::UniqueHandle(OpenEventW(SYNCHRONIZE, FALSE, kInstanceName))
                 .
                 operator bool();
         });
     },
     text("exit 101"), true, false, nullptr},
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

}  // namespace
}  // namespace quenlet::install
