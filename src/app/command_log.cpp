#include "app/command_log.h"

#include "platform/run_log.h"

namespace quenlet::app {
namespace {

using platform::PathArgument;

// Only arguments that name a path are recorded, and by their key's ending
// (installPath, targetPath): a name such as the shortcut's is text the user
// could have typed.
bool names_a_path(std::string_view key) {
    return key.ends_with("Path");
}

}  // namespace

std::vector<Command> logged_commands(std::span<const Command> commands) {
    std::vector<Command> logged;
    logged.reserve(commands.size());
    for (const Command& command : commands) {
        logged.push_back(
            Command{command.name, command.keys,
                    [name = command.name, keys = command.keys, run = command.run](
                        std::span<const std::string> values, const InstallProgress& progress) {
                        platform::RunLog* log = platform::active_log();
                        if (!log) return run(values, progress);
                        std::vector<PathArgument> paths;
                        for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
                            if (names_a_path(keys[i])) paths.emplace_back(keys[i], values[i]);
                        const uint64_t began = log->now_ms();
                        CommandResult result = run(values, progress);
                        log->command(name, paths, result, log->now_ms() - began);
                        return result;
                    }});
    }
    return logged;
}

}  // namespace quenlet::app
