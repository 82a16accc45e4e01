#include "app/commands.h"

#include "control/install_record.h"
#include "control/shutdown.h"

namespace quenlet::app {

CommandBodies real_command_bodies() {
    return CommandBodies{
        .get_default_install_path = [] { return control::get_default_install_path(); },
        .try_shutdown_app = []() -> CommandResult { return control::try_shutdown_app(); },
        .perform_install = [](const std::string&) -> CommandResult {
            return std::unexpected("perform_install is not part of this build yet");
        },
        .create_shortcut = [](const std::string&, const std::string&) -> CommandResult {
            return std::unexpected("create_shortcut is not part of this build yet");
        },
        .save_install_path = [](const std::string& path) { return control::save_install_path(path); },
    };
}

}  // namespace quenlet::app
