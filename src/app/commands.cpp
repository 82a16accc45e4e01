/*
 * Binds the installer's operations to the two ways they are started: a table of named commands
 * with string arguments, and a silent engine that carries a copy of that table plus callbacks for
 * folder lookup, checks and installation. The engine's callbacks query the system when they are
 * called, not when the engine is built. The uninstall key is passed in and captured by value, so
 * one engine reads and installs under the same key.
 */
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
#include "platform/wide.h"

namespace quenlet::app {

std::span<const Command> installer_commands() {
    // Static because the returned span points into it; the table is built on the first call and
    // then shared.
    static const Command kCommands[] = {
        command("get_default_install_path", control::get_default_install_path),
        // The overload without settings: the real pipe and the system's probe.
        command("try_shutdown_app", [] { return control::try_shutdown_app(); }),
        command("perform_install", install::perform_install, "installPath"),
        command("create_shortcut", install::create_shortcut, "targetPath", "shortcutName"),
        command("save_install_path", control::save_install_path, "installPath"),
    };
    return kCommands;
}

SilentEngine real_silent_engine(const std::wstring& uninstall_key) {
    // Reads the registration anew on each call and turns a missing one into an empty string, which
    // installed_before relies on as its sign for "not registered".
    const auto registered = [uninstall_key] {
        return install::registered_install_folder(uninstall_key).value_or(std::wstring());
    };
    return SilentEngine{
        .commands = {installer_commands().begin(), installer_commands().end()},
        .remembered =
            [registered] {
                // The order matters, as the fields are filled by position: recorded path, folder
                // derived from the registration, local application data path.
                return RememberedFolders{
                    control::recorded_install_path(),
                    platform::narrow(
                        install::chosen_folder_of(registered()).value_or(std::wstring())),
                    control::local_app_data_path()};
            },
        .check_folder = [](const std::string& folder) -> std::expected<void, std::string> {
            // Only whether planning succeeds matters here; the plan itself is dropped, and
            // install_to is given the folder again later.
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
                // A registration counts whatever folder is asked about: with one for C:\A, asking
                // about D:\B still answers true. Otherwise the main executable must exist in the
                // planned folder, and a folder that cannot be planned answers false.
                if (!registered().empty()) return true;
                const auto plan = install::plan_install(folder);
                return plan && platform::path_exists(plan->main_executable);
            },
        .desktop_link_exists =
            [] {
                // An unknown desktop folder counts as no link.
                const auto desktop = platform::known_folder_path(FOLDERID_Desktop);
                return desktop && platform::path_exists(platform::join_path(
                                      *desktop, install::product::kShortcutFile.wide()));
            },
    };
}

}  // namespace quenlet::app
