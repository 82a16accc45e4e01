// Runtime lookup as the public loader documents it: channel GUIDs under
// EdgeUpdate\ClientState in the 32-bit registry view, value "EBWebView".
#include "shell/webview2_loader.h"

#include <array>
#include <vector>

#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/path.h"
#include "platform/system.h"

namespace quenlet::shell {
namespace {

constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// Stable first, as the default channel search order has it.
constexpr std::array<const wchar_t*, 4> kChannels = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};

std::wstring dll_under(const std::wstring& folder) {
    return platform::join_path(folder, L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

bool file_exists(const std::wstring& path) {
    return platform::path_exists(path) && !platform::is_directory(path);
}

std::wstring read_runtime_folder(HKEY hive, const wchar_t* channel) {
    std::wstring path = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel;
    platform::UniqueHkey key;
    if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, key.put()) !=
        ERROR_SUCCESS)
        return {};
    std::wstring value;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.get(), L"EBWebView", nullptr, &type, nullptr, &bytes) ==
            ERROR_SUCCESS &&
        type == REG_SZ && bytes >= sizeof(wchar_t)) {
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key.get(), L"EBWebView", nullptr, &type,
                             reinterpret_cast<BYTE*>(buffer.data()), &bytes) == ERROR_SUCCESS)
            value.assign(buffer.data());
    }
    return value;
}

// A relative override folder is taken relative to the executable's folder.
std::wstring absolute_from_exe(const std::wstring& folder) {
    if (platform::is_fully_qualified(folder)) return folder;
    std::vector<wchar_t> exe(32768);
    DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    std::wstring base(exe.data(), length);
    base.erase(base.find_last_of(L"\\/") + 1);
    return base + folder;
}

}  // namespace

std::expected<RuntimeLocation, HRESULT> find_webview2_runtime() {
    const auto fixed = platform::read_environment(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    if (fixed && !fixed->empty()) {
        std::wstring dll = dll_under(absolute_from_exe(*fixed));
        if (!file_exists(dll)) return std::unexpected(kNotFound);
        return RuntimeLocation{dll, 1};
    }
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (const wchar_t* channel : kChannels) {
            std::wstring folder = read_runtime_folder(hive, channel);
            if (folder.empty()) continue;
            std::wstring dll = dll_under(folder);
            if (file_exists(dll)) return RuntimeLocation{dll, 0};
        }
    }
    return std::unexpected(kNotFound);
}

HRESULT create_webview2_environment(const RuntimeLocation& runtime,
                                    const std::wstring& user_data_folder,
                                    wv2::IEnvironmentCompletedHandler* handler) {
    // Kept loaded for the life of the process: the environment lives in it.
    // Its own dependencies lie beside it (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR, the
    // folder of this absolute path), system DLLs come from the system folder;
    // this program's folder and the current folder are never searched.
    HMODULE module =
        LoadLibraryExW(runtime.dll_path.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    auto create = reinterpret_cast<wv2::CreateEnvironmentInternal>(reinterpret_cast<void*>(
        GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (!create) return HRESULT_FROM_WIN32(GetLastError());
    return create(true, runtime.runtime_type, user_data_folder.c_str(), nullptr, handler);
}

}  // namespace quenlet::shell
