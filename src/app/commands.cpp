#include "app/commands.h"

#include "control/install_record.h"
#include "control/shutdown.h"
#include "install/pipeline.h"
#include "install/shortcut.h"

namespace quenlet::app {

std::span<const Command> installer_commands() {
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

}  // namespace quenlet::app
