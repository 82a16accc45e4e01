#include "app/commands.h"

#include <windows.h>

#include "control/install_record.h"
#include "control/shutdown.h"
#include "install/pipeline.h"
#include "install/previous_install.h"
#include "install/shortcut.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace quenlet::app {

CommandBodies real_command_bodies() {
    return CommandBodies{
        .get_default_install_path = [] { return control::get_default_install_path(); },
        .try_shutdown_app = []() -> CommandResult { return control::try_shutdown_app(); },
        .perform_install =
            [](const std::string& path, const InstallProgress& progress) {
                return install::perform_install(path, progress);
            },
        .create_shortcut = install::create_shortcut,
        .save_install_path =
            [](const std::string& path) { return control::save_install_path(path); },
    };
}

SilentEngine real_silent_engine(const std::wstring& uninstall_key) {
    const auto registered = [uninstall_key] {
        return install::registered_install_folder(uninstall_key).value_or(std::wstring());
    };
    return SilentEngine{
        .commands = real_command_bodies(),
        .remembered =
            [registered] {
                return RememberedFolders{
                    control::recorded_install_path(),
                    platform::narrow(
                        install::chosen_folder_of(registered()).value_or(std::wstring())),
                    control::local_app_data_path()};
            },
        .check_folder = [](const std::string& folder) -> std::expected<void, std::string> {
            if (auto plan = install::plan_install(folder); !plan)
                return std::unexpected(plan.error());
            return {};
        },
        .install =
            [uninstall_key](const std::string& folder, const InstallProgress& progress) {
                return install::install_to(
                    folder,
                    install::InstallSettings{.uninstall_key = uninstall_key, .progress = progress});
            },
        .installed_before =
            [registered](const std::string& folder) {
                if (!registered().empty()) return true;
                const auto plan = install::plan_install(folder);
                return plan && platform::path_exists(plan->main_executable);
            },
        .desktop_link_exists =
            [] {
                const auto desktop = platform::known_folder_path(FOLDERID_Desktop);
                return desktop && platform::path_exists(platform::join_path(
                                      *desktop, install::product::kShortcutFile.wide()));
            },
    };
}

}  // namespace quenlet::app
