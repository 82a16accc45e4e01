#include "app/dispatcher.h"

#include <nlohmann/json.hpp>

namespace quenlet::app {
namespace {

using Json = nlohmann::json;

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return text;
}

// The JSON reader's own message for a value of the wrong type, without the
// library's "[json.exception.type_error.N] " tag.
std::string type_message(const Json::type_error& error) {
    std::string_view what = error.what();
    if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != what.npos) {
        what.remove_prefix(end + 2);
    }
    return std::string(what);
}

// Reads the string argument `key` of `command`, or the invalid-arguments text.
std::expected<std::string, std::string> read_string(const Json& args, std::string_view command,
                                                    std::string_view key) {
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end()) {
        std::string reason = "command ";
        reason += command;
        reason += " missing required key ";
        reason += key;
        return std::unexpected(invalid_args(key, command, reason));
    }
    try {
        return it->get<std::string>();
    } catch (const Json::type_error& error) {
        return std::unexpected(invalid_args(key, command, type_message(error)));
    }
}

// Parses the argument object; text that is not JSON counts as no arguments,
// so every key is then reported missing.
Json parse_args(std::string_view args_json) {
    Json args = Json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    return args.is_discarded() ? Json::object() : args;
}

}  // namespace

std::optional<CommandResult> dispatch(const CommandBodies& bodies, std::string_view name,
                                      std::string_view args_json, const InstallProgress& progress) {
    if (name == "get_default_install_path") {
        return CommandResult(bodies.get_default_install_path());
    }
    if (name == "try_shutdown_app") {
        return bodies.try_shutdown_app();
    }
    if (name == "perform_install" || name == "save_install_path") {
        const Json args = parse_args(args_json);
        auto install_path = read_string(args, name, "installPath");
        if (!install_path) return CommandResult(std::unexpected(std::move(install_path.error())));
        return name == "perform_install" ? bodies.perform_install(*install_path, progress)
                                         : bodies.save_install_path(*install_path);
    }
    if (name == "create_shortcut") {
        const Json args = parse_args(args_json);
        auto target_path = read_string(args, name, "targetPath");
        if (!target_path) return CommandResult(std::unexpected(std::move(target_path.error())));
        auto shortcut_name = read_string(args, name, "shortcutName");
        if (!shortcut_name) return CommandResult(std::unexpected(std::move(shortcut_name.error())));
        return bodies.create_shortcut(*target_path, *shortcut_name);
    }
    return std::nullopt;
}

}  // namespace quenlet::app
