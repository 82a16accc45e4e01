/*
 * Wraps commands so that each call runs its original body and, when a run log is active, is
 * written there with its path arguments, result and duration. Both the command table and the
 * silent engine's installation pass through one helper, which looks up the active log at call
 * time, so wrapping may happen before a log is opened. The wrappers hand back the original results
 * unchanged.
 */
#include "app/command_log.h"

#include "platform/run_log.h"

namespace quenlet::app {
namespace {

using platform::PathArgument;

// Only arguments that name a path are recorded, and by their key's ending
// (installPath, targetPath): a name such as the shortcut's is text the user
// could have typed.
bool names_a_path(std::string_view key) {
    // The match is case-sensitive and looks at the key, never at the value: "installPath" passes,
    // "shortcutName" does not.
    return key.ends_with("Path");
}

// Runs `body` and records it as the call `name` with `paths`.
template <class Body>
CommandResult recorded(std::string_view name, std::span<const PathArgument> paths,
                       const Body& body) {
    platform::RunLog* log = platform::active_log();
    // The body must run exactly once on either route, since it does the real work and not just the
    // logging.
    if (!log) return body();
    const uint64_t began = log->now_ms();
    CommandResult result = body();
    log->command(name, paths, result, log->now_ms() - began);
    return result;
}

}  // namespace

std::vector<Command> logged_commands(std::span<const Command> commands) {
    std::vector<Command> logged;
    logged.reserve(commands.size());
    for (const Command& command : commands) {
        // Keys and body are captured by copy because the wrapper can outlive the table it was made
        // from: logged_engine overwrites its source vector with the result.
        logged.push_back(
            Command{command.name, command.keys,
                    [name = command.name, keys = command.keys, run = command.run](
                        std::span<const std::string> values, const InstallProgress& progress) {
                        std::vector<PathArgument> paths;
                        // Keys and values pair up by index. Stopping at the shorter list keeps a
                        // call with too few values from reading past the end.
                        for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
                            if (names_a_path(keys[i])) paths.emplace_back(keys[i], values[i]);
                        return recorded(name, paths, [&] { return run(values, progress); });
                    }});
    }
    return logged;
}

SilentEngine logged_engine(SilentEngine engine) {
    engine.commands = logged_commands(engine.commands);
    engine.install = [install = std::move(engine.install)](const std::string& path,
                                                           const InstallProgress& progress) {
        // Kept outside the recorded body because the log takes a CommandResult, while the engine's
        // caller needs the full Installed or InstallError. The body fills it on every call, so the
        // default value is never returned.
        std::expected<install::Installed, install::InstallError> installed;
        const PathArgument paths[] = {{"installPath", path}};
        recorded("perform_install", paths, [&]() -> CommandResult {
            installed = install(path, progress);
            if (!installed) return std::unexpected(installed.error().text);
            return installed->main_executable;
        });
        return installed;
    };
    return engine;
}

}  // namespace quenlet::app
