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

std::optional<CommandResult> dispatch(std::span<const Command> commands, std::string_view name,
                                      std::string_view args_json, const InstallProgress& progress) {
    for (const Command& command : commands) {
        if (command.name != name) continue;
        std::vector<std::string> values;
        values.reserve(command.keys.size());
        if (!command.keys.empty()) {
            const Json args = parse_args(args_json);
            for (const std::string_view key : command.keys) {
                auto value = read_string(args, name, key);
                if (!value) return CommandResult(std::unexpected(std::move(value.error())));
                values.push_back(std::move(*value));
            }
        }
        return command.run(values, progress);
    }
    return std::nullopt;
}

}  // namespace quenlet::app
