#include "app/command_log.h"

#include <initializer_list>
#include <memory>

#include "platform/run_log.h"

namespace quenlet::app {
namespace {

using platform::PathArgument;

// Runs `body` and records it. Only arguments that name a path are passed in:
// the shortcut's name is text the user could have typed.
template <class Body>
CommandResult recorded(std::string_view name, std::initializer_list<PathArgument> paths,
                       const Body& body) {
    platform::RunLog* log = platform::active_log();
    if (!log) return body();
    const uint64_t began = log->now_ms();
    CommandResult result = body();
    log->command(name, std::span<const PathArgument>(paths.begin(), paths.size()), result,
                 log->now_ms() - began);
    return result;
}

}  // namespace

CommandBodies logged_bodies(CommandBodies bodies) {
    auto shared = std::make_shared<const CommandBodies>(std::move(bodies));
    return CommandBodies{
        .get_default_install_path =
            [shared] {
                CommandResult result = recorded("get_default_install_path", {}, [&] {
                    return CommandResult(shared->get_default_install_path());
                });
                return *result;
            },
        .try_shutdown_app =
            [shared] { return recorded("try_shutdown_app", {}, shared->try_shutdown_app); },
        .perform_install =
            [shared](const std::string& path, const InstallProgress& progress) {
                return recorded("perform_install", {{"installPath", path}},
                                [&] { return shared->perform_install(path, progress); });
            },
        .create_shortcut =
            [shared](const std::string& target, const std::string& name) {
                return recorded("create_shortcut", {{"targetPath", target}},
                                [&] { return shared->create_shortcut(target, name); });
            },
        .save_install_path =
            [shared](const std::string& path) {
                return recorded("save_install_path", {{"installPath", path}},
                                [&] { return shared->save_install_path(path); });
            },
    };
}

SilentEngine logged_engine(SilentEngine engine) {
    engine.commands = logged_bodies(std::move(engine.commands));
    engine.install = [install = std::move(engine.install)](const std::string& path,
                                                           const InstallProgress& progress) {
        std::expected<install::Installed, install::InstallError> installed;
        recorded("perform_install", {{"installPath", path}}, [&]() -> CommandResult {
            installed = install(path, progress);
            if (!installed) return std::unexpected(installed.error().text);
            return installed->main_executable;
        });
        return installed;
    };
    return engine;
}

}  // namespace quenlet::app
