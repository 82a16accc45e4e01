#include "install/pipeline.h"

#include "install/old_release.h"
#include "install/payload.h"
#include "install/shortcut.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_check.h"
#include "platform/text.h"

namespace quenlet::install {

std::expected<std::string, std::string> perform_install(const std::string& install_path,
                                                        const ProgressReport& progress) {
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

    // 3. Remove the old application folder, and only that, whole or not at
    // all; a file or a link under its name is the old version's leftover and
    // goes the same way. Copies that an earlier update moved aside and could
    // not remove go first, whether or not a Release is there.
    if (auto removed = remove_old_release(install_folder); !removed) {
        return std::unexpected("无法清理旧版本: " + removed.error().text());
    }

    // 4. Unpack; every entry lies under Release/.
    if (auto extracted = extract_payload(install_folder, settings.progress); !extracted) {
        return std::unexpected("解压安装文件失败: " + extracted.error());
    }

    // 5. The main executable must have arrived.
    if (!platform::path_exists(main_executable)) {
        return std::unexpected("安装完成但未找到主程序: " + platform::narrow(main_executable));
    }

    // 6, 7. Uninstall script and registry entry.
    if (auto written = write_uninstall_script(install_folder); !written) {
        return std::unexpected("写入卸载脚本失败: " + written.error());
    }
    if (auto registered = register_uninstall_entry(install_folder, main_executable,
                                                   uninstall_script, settings.uninstall_key);
        !registered) {
        return std::unexpected(registered.error());
    }

    // 8. Start Menu shortcut, always.
    if (auto shortcut = create_start_menu_shortcut(main_executable); !shortcut) {
        return std::unexpected(shortcut.error());
    }

    // 9.
    return platform::narrow(main_executable);
}

}  // namespace quenlet::install
