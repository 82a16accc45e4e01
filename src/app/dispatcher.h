// The command dispatcher: picks a command body by its exact name, reads its
// string arguments by key, runs it, and gives back its success or error text.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "install/progress.h"
#include "shell/channel.h"

namespace quenlet::app {

// The command interface's reply, its not-found text and the install progress
// callback are declared by the layers below; the dispatcher uses their names.
using install::InstallProgress;
using shell::command_not_found;
using shell::CommandResult;

// The five command bodies; plain functions so tests can put fakes in.
struct CommandBodies {
    std::function<std::string()> get_default_install_path;
    std::function<CommandResult()> try_shutdown_app;
    std::function<CommandResult(const std::string& install_path, const InstallProgress& progress)>
        perform_install;
    std::function<CommandResult(const std::string& target_path, const std::string& shortcut_name)>
        create_shortcut;
    std::function<CommandResult(const std::string& install_path)> save_install_path;
};

// Runs the call `name` with the JSON object text `args_json`. Nothing when no
// command has that name (the caller answers with command_not_found); else
// the reply: the body's result, or the invalid-arguments error. `progress`
// goes to perform_install (may be empty).
std::optional<CommandResult> dispatch(const CommandBodies& bodies, std::string_view name,
                                      std::string_view args_json,
                                      const InstallProgress& progress = {});

}  // namespace quenlet::app
