/*
 * Finds an earlier installation through the registry and takes it off the disk. The lookup only
 * reads: it gives a folder back when the registered path differs from the new one and the folder's
 * name, contents and script all fit. The removal repeats none of those checks, so it must be given
 * a folder that passed them. The lookup has to run while the key still names the old folder; once
 * the key names the new one, nothing is found.
 */
#include "install/previous_install.h"

#include <windows.h>

#include "install/pipeline.h"
#include "install/product.h"
#include "install/release_swap.h"
#include "install/shell_link.h"
#include "install/uninstall_script.h"
#include "platform/changes.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/wide.h"

namespace quenlet::install {
namespace {

// Case and trailing separators do not count, so `D:\Apps\lumora\` equals `d:\apps\LUMORA`.
// Stopping at three characters keeps the backslash of a root such as `C:\`.
bool same_path(std::wstring_view a, std::wstring_view b) {
    while (a.size() > 3 && (a.back() == L'\\' || a.back() == L'/')) a.remove_suffix(1);
    while (b.size() > 3 && (b.back() == L'\\' || b.back() == L'/')) b.remove_suffix(1);
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The script line that names the folder it removes, as this installer has
// always written it.
std::string target_line(const std::wstring& folder) {
    // Cut from a freshly made script, line break included, so the match has to run to the end of
    // the line.
    const std::string script = uninstall_script_text(platform::narrow(folder));
    const size_t start = script.find("set \"TARGET_DIR=");
    return script.substr(start, script.find("\r\n", start) - start + 2);
}

std::wstring desktop_link() {
    const auto desktop = platform::known_folder_path(FOLDERID_Desktop);
    if (!desktop) return {};
    return platform::join_path(*desktop, product::kShortcutFile.wide());
}

}  // namespace

std::optional<std::wstring> registered_install_folder(const std::wstring& key_path) {
    auto registered = platform::read_string_value(HKEY_CURRENT_USER, key_path, L"InstallLocation");
    if (!registered || !platform::is_fully_qualified(*registered)) return std::nullopt;
    return std::move(*registered);
}

std::optional<std::wstring> previous_install_elsewhere(const std::wstring& key_path,
                                                       const std::wstring& install_folder) {
    const auto registered = registered_install_folder(key_path);
    if (!registered || same_path(*registered, install_folder)) return std::nullopt;
    const std::wstring& folder = *registered;
    // Paths joined onto a link would reach into its target, so a link is refused here and for
    // Release below.
    if (!chosen_folder_of(folder) || platform::is_link(folder)) return std::nullopt;
    const std::wstring release = platform::join_path(folder, product::kAppFolder.wide());
    if (!platform::is_directory(release) || platform::is_link(release)) return std::nullopt;
    const auto script =
        platform::read_file(platform::join_path(folder, product::kUninstallScript.wide()));
    if (!script || script->find(target_line(folder)) == std::string::npos) return std::nullopt;
    return folder;
}

std::expected<void, platform::RemoveError> remove_previous_install(const std::wstring& folder) {
    std::expected<void, platform::RemoveError> result;
    const auto keep_first = [&result](std::expected<void, platform::RemoveError> step) {
        if (!step && result) result = std::move(step);
    };
    // The desktop link goes when it is the one this installer made for the
    // old main executable (the same target gives the same bytes).
    const std::wstring link = desktop_link();
    const std::wstring old_main = platform::join_path(
        platform::join_path(folder, product::kAppFolder.wide()), product::kMainExecutable.wide());
    if (!link.empty()) {
        // A link with other bytes, such as one that already starts the new executable, stays.
        const auto made = prepare_shell_link(old_main);
        const auto there = platform::read_file(link);
        if (made && there && *there == made->bytes) {
            keep_first(platform::remove_tree(link));
        }
    }
    // The script first: run later, it would remove the new installation's
    // key and shortcuts.
    const std::wstring script = platform::join_path(folder, product::kUninstallScript.wide());
    if (platform::path_exists(script)) keep_first(platform::remove_tree(script));
    keep_first(platform::remove_tree(platform::join_path(folder, product::kAppFolder.wide())));
    // Release is gone by now unless its removal failed, and remove_left_overs does nothing without
    // one.
    remove_every_marked_copy(folder);
    platform::before_change(platform::Change::remove, folder);
    // Fails on a folder that still holds something, which is how the user's own files stay; that
    // outcome is not reported.
    RemoveDirectoryW(folder.c_str());
    return result;
}

}  // namespace quenlet::install
