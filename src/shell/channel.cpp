// Message parsing, routing and reply writing for the page channel.
#include "shell/channel.h"

#include <nlohmann/json.hpp>

namespace quenlet::shell {
namespace {

using nlohmann::json;

std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::optional<PageCall> parse_page_message(std::string_view message_json) {
    json message = json::parse(message_json, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
    auto id = message.find("id");
    auto cmd = message.find("cmd");
    if (id == message.end() || cmd == message.end()) return std::nullopt;
    if (!cmd->is_string()) return std::nullopt;
    int64_t id_value = 0;
    if (id->is_number_unsigned()) {
        uint64_t value = id->get<uint64_t>();
        if (value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        id_value = static_cast<int64_t>(value);
    } else if (id->is_number_integer()) {
        id_value = id->get<int64_t>();
    } else {
        return std::nullopt;
    }
    if (id_value <= 0) return std::nullopt;
    std::string args = "{}";
    if (auto found = message.find("args"); found != message.end()) {
        if (!found->is_object()) return std::nullopt;
        args = dump(*found);
    }
    return PageCall{id_value, cmd->get<std::string>(), std::move(args)};
}

ShellReply reply_text(std::string_view text) {
    return {true, dump(json(std::string(text)))};
}
ShellReply reply_null() {
    return {true, "null"};
}
ShellReply reply_error(std::string_view text) {
    return {false, dump(json(std::string(text)))};
}

std::string reply_json(int64_t id, const ShellReply& reply) {
    return "{\"id\":" + std::to_string(id) + (reply.ok ? ",\"ok\":" : ",\"err\":") +
           reply.json_value + "}";
}

bool has_origin(std::string_view uri, std::string_view origin) {
    if (uri.substr(0, origin.size()) != origin) return false;
    if (uri.size() == origin.size()) return true;
    char next = uri[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

bool is_openable_url(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : url.substr(0, colon))
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

std::optional<std::string> handle_page_message(std::string_view message_json, bool builtin_page,
                                               const ChannelRoutes& routes) {
    std::optional<PageCall> call = parse_page_message(message_json);
    if (!call) return std::nullopt;
    const std::string& name = call->cmd;
    if (name.find(':') != std::string::npos) {
        if (!builtin_page || !routes.is_granted(name))
            return reply_json(call->id, reply_error("Command " + name + " not allowed by ACL"));
        std::optional<ShellReply> reply = routes.shell_operation(name, call->args_json);
        if (!reply)
            return reply_json(call->id,
                              reply_error("Command " + name + " not supported by this shell"));
        return reply_json(call->id, *reply);
    }
    std::optional<CommandReply> result = routes.dispatch(name, call->args_json);
    if (!result) return reply_json(call->id, reply_error("Command " + name + " not found"));
    return reply_json(call->id, *result ? reply_text(**result) : reply_error(result->error()));
}

}  // namespace quenlet::shell
