/*
 * Writes the batch file whose text uninstall_script_text builds, and fills a key under
 * HKEY_CURRENT_USER whose uninstall commands run a script. The two halves share no state: the
 * script's path reaches register_uninstall_entry as an argument, and nothing there tests that the
 * file exists. Folder names pass through platform::narrow for both the script and the registry, so
 * the two spell a folder alike. A failed script write or main value is returned to the caller,
 * while the size and date only log theirs.
 */
#include "install/uninstall_registration.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <variant>

#include "install/payload.h"
#include "install/uninstall_script.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/run_log.h"
#include "platform/system.h"
#include "platform/wide.h"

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
    // An empty result makes the script leave out its extra delete line.
    if (!desktop) return {};
    if (const auto profile = platform::read_environment(L"USERPROFILE"); profile) {
        const std::wstring standard = platform::join_path(*profile, L"Desktop");
        // Ordinal comparison without case: "D:\home\desktop" matches "D:\Home\Desktop". When
        // USERPROFILE cannot be read there is nothing to compare, and the desktop is returned.
        if (CompareStringOrdinal(desktop->c_str(), -1, standard.c_str(), -1, TRUE) == CSTR_EQUAL)
            return {};
    }
    return platform::narrow(*desktop);
}

std::expected<void, platform::OsError> write_value(
    HKEY key, const wchar_t* name, const std::variant<std::wstring, uint32_t>& data) {
    if (const auto* text = std::get_if<std::wstring>(&data))
        return platform::set_string_value(key, name, *text);
    return platform::set_dword_value(key, name, std::get<uint32_t>(data));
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
    // The text names `install_folder` even when `path` lies elsewhere, so a staged copy still
    // removes the right folder once moved.
    return platform::write_file(
        path, uninstall_script_text(platform::narrow(install_folder), other_desktop()));
}

std::expected<void, std::string> register_uninstall_entry(const std::wstring& install_folder,
                                                          const std::wstring& main_executable,
                                                          const std::wstring& uninstall_script,
                                                          uint64_t unpacked_bytes,
                                                          const std::wstring& key_path) {
    const std::wstring command = L"\"" + path_text(uninstall_script) + L"\"";
    auto key = platform::create_key(HKEY_CURRENT_USER, key_path);
    if (!key) return std::unexpected("创建卸载注册表项失败: " + key.error().text());

    // The nine values in their order; the first write that fails ends the
    // step with that value's message.
    struct Value {
        const wchar_t* name;
        std::variant<std::wstring, uint32_t> data;
    };
    // Both uninstall strings can share one command because the script never prompts. The `u`
    // suffix selects the uint32_t alternative, which write_value stores as a DWORD.
    const Value values[] = {
        {L"DisplayName", std::wstring(product::kDisplayName.utf16)},
        {L"DisplayVersion", platform::widen(display_version())},
        {L"Publisher", std::wstring(product::kDisplayName.utf16)},
        {L"InstallLocation", path_text(install_folder)},
        {L"DisplayIcon", path_text(main_executable)},
        {L"UninstallString", command},
        {L"QuietUninstallString", command},
        {L"NoModify", 1u},
        {L"NoRepair", 1u},
    };
    // Values written before a failure stay in the key; a later run writes over them.
    for (const Value& value : values) {
        if (auto written = write_value(key->get(), value.name, value.data); !written)
            return std::unexpected("写入注册表 " + platform::narrow(value.name) +
                                   " 失败: " + written.error().text());
    }
    write_program_list_values(key->get(), unpacked_bytes);
    return {};
}

void write_program_list_values(HKEY key, uint64_t unpacked_bytes) {
    // Rounds up without adding first, which could wrap near the top of the range: 0 gives 0, 1024
    // gives 1, 1025 gives 2.
    const uint64_t kib = unpacked_bytes / 1024 + (unpacked_bytes % 1024 != 0);
    // Capped, since the bare cast would wrap a huge size to a small one.
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(kib, UINT32_MAX));
    if (auto written = platform::set_dword_value(key, L"EstimatedSize", size); !written)
        platform::log_error("EstimatedSize not written", written.error().text());

    SYSTEMTIME today{};
    GetLocalTime(&today);
    char date[16];
    // Zero padding holds the width at eight digits: month 3, day 9 ends in "0309".
    std::snprintf(date, sizeof date, "%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    if (auto written = platform::set_string_value(key, L"InstallDate", platform::widen(date));
        !written)
        platform::log_error("InstallDate not written", written.error().text());
}

}  // namespace quenlet::install
