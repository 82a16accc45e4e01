#include "app/commands.h"

#include "control/install_record.h"
#include "control/shutdown.h"
#include "install/pipeline.h"
#include "install/shortcut.h"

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

}  // namespace quenlet::app
