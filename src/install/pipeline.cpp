#include "install/pipeline.h"

#include "install/old_release.h"
#include "install/extract_payload.h"
#include "install/shortcut.h"
#include "install/uninstall_script.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_check.h"
#include "platform/text.h"

namespace quenlet::install {

std::expected<std::string, std::string> perform_install(const std::string& install_path,
                                                        const InstallProgress& progress) {
    return install_with(install_path, InstallSettings{.progress = progress});
}

std::expected<std::string, std::string> install_with(const std::string& install_path,
                                                     const InstallSettings& settings) {
    // Refused before anything touches the disk: Win32 would act on another
    // object than the one the text shows (a NUL cuts the path short).
    if (auto checked = platform::check_path(install_path); !checked) {
        return std::unexpected("无法创建安装目录: " + checked.error());
    }

    // 1. The install folder. A relative path is made absolute once, here, so
    // that the folder, the registry values, the script and the shortcuts all
    // name the same place.
    std::wstring install_folder = platform::join_path(platform::widen(install_path), L"lumora");
    // "X:\..." or "\\...": already names one place whatever the current
    // folder is, so it is used exactly as given.
    if (!platform::is_fully_qualified(install_folder)) {
        auto absolute = platform::absolute_path(install_folder);
        if (!absolute) return std::unexpected("无法创建安装目录: " + absolute.error().text());
        install_folder = std::move(*absolute);
    }
    const std::wstring app_folder = platform::join_path(install_folder, L"Release");
    const std::wstring main_executable = platform::join_path(app_folder, L"velmar.exe");
    const std::wstring uninstall_script = platform::join_path(install_folder, L"uninstall.bat");

    // The system starts the uninstall entry through cmd.exe, which would
    // replace such a name and then not find the script: refused before
    // anything is written, rather than an entry that cannot run.
    if (const std::string folder_text = platform::narrow(install_folder);
        !cmd_variable_in(folder_text).empty()) {
        return std::unexpected("无法创建安装目录: \"" + folder_text + "\" holds " +
                               std::string(cmd_variable_in(folder_text)) +
                               ", which cmd.exe would replace when the uninstall entry runs");
    }

    // A link or junction here would lead every later step into a folder that
    // is not ours: its Release would be removed and its files overwritten.
    // A link in the chosen parent folder is the user's own choice.
    if (platform::is_link(install_folder)) {
        return std::unexpected("无法创建安装目录: \"" + platform::narrow(install_folder) +
                               "\" is a link or junction");
    }

    // 2. Make the install folder; any failed attribute query counts as absence.
    if (!platform::path_exists(install_folder)) {
        if (auto made = platform::create_directories(install_folder); !made) {
            return std::unexpected("无法创建安装目录: " + made.error().text());
        }
    }

    platform::step_point("install-folder");

    // 3. The old application folder must be able to go; it stays whole, in
    // place, until the new one is whole beside it. Staging and set-aside
    // folders that an earlier run left go first.
    remove_left_overs(install_folder);
    if (auto checked = check_old_release(install_folder); !checked) {
        return std::unexpected("无法清理旧版本: " + checked.error().text());
    }
    platform::step_point("old-release-checked");

    // 4. Unpack into a staging folder on the same volume; every entry lies
    // under Release/. A failure (a full disk, a damaged archive) leaves the
    // old Release as it was.
    auto staging = make_staging_folder(install_folder);
    if (!staging) return std::unexpected("解压安装文件失败: " + staging.error().text());
    if (auto extracted = extract_payload(*staging, settings.progress); !extracted) {
        (void)platform::remove_tree(*staging);
        return std::unexpected("解压安装文件失败: " + extracted.error());
    }
    platform::step_point("unpacked");

    // 5. The main executable must have arrived; the message names where it
    // is looked for once installed.
    if (!platform::path_exists(platform::join_path(*staging, L"Release\\velmar.exe"))) {
        (void)platform::remove_tree(*staging);
        return std::unexpected("安装完成但未找到主程序: " + platform::narrow(main_executable));
    }

    // 3 (end). The new Release takes the old one's place by two renames.
    if (auto swapped = swap_in(install_folder, *staging); !swapped) {
        return std::unexpected("无法清理旧版本: " + swapped.error().text());
    }
    platform::step_point("old-release-removed");

    // 6, 7. Uninstall script and registry entry.
    if (auto written = write_uninstall_script(install_folder); !written) {
        return std::unexpected("写入卸载脚本失败: " + written.error());
    }
    platform::step_point("script-written");
    if (auto registered = register_uninstall_entry(install_folder, main_executable,
                                                   uninstall_script, settings.uninstall_key);
        !registered) {
        return std::unexpected(registered.error());
    }
    platform::step_point("registered");

    // 8. Start Menu shortcut, always.
    if (auto shortcut = create_start_menu_shortcut(main_executable); !shortcut) {
        return std::unexpected(shortcut.error());
    }

    // 9.
    return platform::narrow(main_executable);
}

}  // namespace quenlet::install
