#include "install/pipeline.h"

#include <type_traits>

#include "install/extract_payload.h"
#include "install/old_release.h"
#include "install/shortcut.h"
#include "install/uninstall_registration.h"
#include "install/uninstall_script.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_check.h"
#include "platform/text.h"

namespace quenlet::install {
namespace {

// Each step's message prefix; a detail follows it. Registration and the Start
// Menu shortcut make their complete messages themselves.
constexpr char kFolderFailed[] = "无法创建安装目录: ";
constexpr char kOldReleaseFailed[] = "无法清理旧版本: ";
constexpr char kUnpackFailed[] = "解压安装文件失败: ";
constexpr char kMainExecutableMissing[] = "安装完成但未找到主程序: ";
constexpr char kScriptFailed[] = "写入卸载脚本失败: ";

// A step's message: its prefix and the detail, which is a text already or an
// error that gives one (a system error, a removal error).
template <class Detail>
std::unexpected<std::string> failed(const char* prefix, const Detail& detail) {
    if constexpr (std::is_convertible_v<const Detail&, std::string_view>)
        return std::unexpected(prefix + std::string(detail));
    else
        return std::unexpected(prefix + detail.text());
}

}  // namespace

std::expected<std::string, std::string> perform_install(const std::string& install_path,
                                                        const InstallProgress& progress) {
    return install_with(install_path, InstallSettings{.progress = progress});
}

std::expected<std::string, std::string> install_with(const std::string& install_path,
                                                     const InstallSettings& settings) {
    auto plan = plan_install(install_path);
    if (!plan) return std::unexpected(plan.error());
    return run_install(*plan, settings);
}

std::expected<InstallPlan, std::string> plan_install(const std::string& install_path) {
    // Win32 would act on another object than the one the text shows (a NUL
    // cuts the path short).
    if (auto checked = platform::check_path(install_path); !checked)
        return failed(kFolderFailed, checked.error());

    // A relative path is made absolute once, here. "X:\..." or "\\..."
    // already names one place whatever the current folder is, so it is used
    // exactly as given.
    std::wstring install_folder =
        platform::join_path(platform::widen(install_path), product::kInstallFolder.wide());
    if (!platform::is_fully_qualified(install_folder)) {
        auto absolute = platform::absolute_path(install_folder);
        if (!absolute) return failed(kFolderFailed, absolute.error());
        install_folder = std::move(*absolute);
    }

    // The system starts the uninstall entry through cmd.exe, which would
    // replace such a name and then not find the script: refused rather than
    // an entry that cannot run.
    const std::string folder_text = platform::narrow(install_folder);
    if (const std::string_view variable = cmd_variable_in(folder_text); !variable.empty()) {
        return failed(kFolderFailed, "\"" + folder_text + "\" holds " + std::string(variable) +
                                         ", which cmd.exe would replace when the uninstall "
                                         "entry runs");
    }

    // A link or junction here would lead every later step into a folder that
    // is not ours: its Release would be removed and its files overwritten.
    // A link in the chosen parent folder is the user's own choice.
    if (platform::is_link(install_folder))
        return failed(kFolderFailed, "\"" + folder_text + "\" is a link or junction");

    InstallPlan plan;
    plan.app_folder = platform::join_path(install_folder, product::kAppFolder.wide());
    plan.main_executable = platform::join_path(plan.app_folder, product::kMainExecutable.wide());
    plan.uninstall_script = platform::join_path(install_folder, product::kUninstallScript.wide());
    plan.install_folder = std::move(install_folder);
    return plan;
}

std::expected<std::string, std::string> run_install(const InstallPlan& plan,
                                                    const InstallSettings& settings) {
    const std::wstring& folder = plan.install_folder;

    // 1. The install folder; any failed attribute query counts as absence.
    if (!platform::path_exists(folder)) {
        if (auto made = platform::create_directories(folder); !made)
            return failed(kFolderFailed, made.error());
    }
    platform::step_point("install-folder");

    // 2. The old application folder must be able to go; it stays whole, in
    // place, until the new one is whole beside it. Staging and set-aside
    // folders that an earlier run left go first.
    remove_left_overs(folder);
    if (auto checked = check_old_release(folder); !checked)
        return failed(kOldReleaseFailed, checked.error());
    platform::step_point("old-release-checked");

    // 3. Unpack into a staging folder on the same volume; every entry lies
    // under Release/. A failure (a full disk, a damaged archive) leaves the
    // old Release as it was.
    auto staging = make_staging_folder(folder);
    if (!staging) return failed(kUnpackFailed, staging.error());
    const auto unpacked = extract_payload(*staging, settings.progress);
    if (!unpacked) {
        (void)platform::remove_tree(*staging);
        return failed(kUnpackFailed, unpacked.error());
    }
    platform::step_point("unpacked");

    // 4. The main executable must have arrived; the message names where it
    // is looked for once installed.
    const std::wstring staged_release = platform::join_path(*staging, product::kAppFolder.wide());
    if (!platform::path_exists(
            platform::join_path(staged_release, product::kMainExecutable.wide()))) {
        (void)platform::remove_tree(*staging);
        return failed(kMainExecutableMissing, platform::narrow(plan.main_executable));
    }

    // 5. The new Release takes the old one's place by two renames.
    if (auto swapped = swap_in(folder, *staging); !swapped)
        return failed(kOldReleaseFailed, swapped.error());
    platform::step_point("old-release-removed");

    // 6. The uninstall script.
    if (auto written = write_uninstall_script(folder); !written)
        return failed(kScriptFailed, written.error());
    platform::step_point("script-written");

    // 7. The uninstall key, its nine values, and what Apps & features shows
    // of the unpacked size and the date.
    if (auto registered = register_uninstall_entry(
            folder, plan.main_executable, plan.uninstall_script, *unpacked, settings.uninstall_key);
        !registered)
        return std::unexpected(registered.error());
    platform::step_point("registered");

    // 8. The Start Menu shortcut, always.
    if (auto shortcut = create_start_menu_shortcut(plan.main_executable); !shortcut)
        return std::unexpected(shortcut.error());

    return platform::narrow(plan.main_executable);
}

}  // namespace quenlet::install
