#include "install/uninstall_registration.h"

#include <windows.h>

#include "install/payload.h"
#include "install/uninstall_script.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/text.h"

namespace quenlet::install {
namespace {

// Paths become registry text lossily, like every other path text.
std::wstring path_text(const std::wstring& path) {
    return platform::widen(platform::narrow(path));
}

// The desktop that `create_shortcut` writes to, when the script's standard
// %USERPROFILE%\Desktop line would miss it (a redirected desktop).
std::string other_desktop() {
    const auto desktop = platform::known_folder_path(FOLDERID_Desktop);
    if (!desktop) return {};
    if (const auto profile = platform::read_environment(L"USERPROFILE"); profile) {
        const std::wstring standard = platform::join_path(*profile, L"Desktop");
        if (CompareStringOrdinal(desktop->c_str(), -1, standard.c_str(), -1, TRUE) == CSTR_EQUAL)
            return {};
    }
    return platform::narrow(*desktop);
}

}  // namespace

std::expected<void, std::string> write_uninstall_script(const std::wstring& install_folder) {
    const std::wstring path = platform::join_path(install_folder, product::kUninstallScript.utf16);
    if (auto written = write_uninstall_script_to(path, install_folder); !written) {
        return std::unexpected(written.error().text());
    }
    return {};
}

std::expected<void, platform::OsError> write_uninstall_script_to(
    const std::wstring& path, const std::wstring& install_folder) {
    return platform::write_file(
        path, uninstall_script_text(platform::narrow(install_folder), other_desktop()));
}

std::expected<void, std::string> register_uninstall_entry(const std::wstring& install_folder,
                                                          const std::wstring& main_executable,
                                                          const std::wstring& uninstall_script,
                                                          const std::wstring& key_path) {
    const std::wstring command = L"\"" + path_text(uninstall_script) + L"\"";
    auto key = platform::create_key(HKEY_CURRENT_USER, key_path);
    if (!key) return std::unexpected("创建卸载注册表项失败: " + key.error().text());

    const auto fail = [](const char* name, const platform::OsError& error) {
        return std::unexpected("写入注册表 " + std::string(name) + " 失败: " + error.text());
    };
    const HKEY k = key->get();
    if (auto r = platform::set_string_value(k, L"DisplayName", product::kDisplayName.utf16); !r)
        return fail("DisplayName", r.error());
    if (auto r =
            platform::set_string_value(k, L"DisplayVersion", platform::widen(display_version()));
        !r)
        return fail("DisplayVersion", r.error());
    if (auto r = platform::set_string_value(k, L"Publisher", product::kDisplayName.utf16); !r)
        return fail("Publisher", r.error());
    if (auto r = platform::set_string_value(k, L"InstallLocation", path_text(install_folder)); !r)
        return fail("InstallLocation", r.error());
    if (auto r = platform::set_string_value(k, L"DisplayIcon", path_text(main_executable)); !r)
        return fail("DisplayIcon", r.error());
    if (auto r = platform::set_string_value(k, L"UninstallString", command); !r)
        return fail("UninstallString", r.error());
    if (auto r = platform::set_string_value(k, L"QuietUninstallString", command); !r)
        return fail("QuietUninstallString", r.error());
    if (auto r = platform::set_dword_value(k, L"NoModify", 1); !r)
        return fail("NoModify", r.error());
    if (auto r = platform::set_dword_value(k, L"NoRepair", 1); !r)
        return fail("NoRepair", r.error());
    return {};
}

}  // namespace quenlet::install
