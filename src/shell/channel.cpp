// Message parsing, routing and reply writing for the page channel.
#include "shell/channel.h"

#include <nlohmann/json.hpp>

#include "platform/json_nesting.h"
#include "text/ascii.h"

namespace quenlet::shell {
namespace {

using nlohmann::json;

// Compact output. The replace handler turns invalid UTF-8 into U+FFFD, where the library's default
// would throw.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Reads exactly four hex digits from `at`, giving -1 if the text ends too soon or a digit is
// wrong; "00e9" gives 14 * 16 + 9 = 233.
int hex_value(std::string_view text, size_t at) {
    if (at + 4 > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const int digit = text::hex_digit_value(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The page's JSON.stringify writes a lone surrogate in a string (a pasted
// half of a character) as a \uD8xx-style escape, which the JSON reader
// refuses; the message would then be dropped and the page's call would never
// settle. Such escapes become U+FFFD, as everywhere else text is converted.
std::string replace_lone_surrogate_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            if (c == '"') in_string = true;
            out += c;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out += c;
            continue;
        }
        // A backslash that ends the text is copied as it is, leaving the parser to refuse the
        // message.
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const int unit = text[i + 1] == 'u' ? hex_value(text, i + 2) : -1;
        if (unit >= 0xD800 && unit <= 0xDBFF && text.substr(i + 6, 2) == "\\u") {
            const int low = hex_value(text, i + 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(text.substr(i, 12));
                i += 11;
                continue;
            }
        }
        // Reached by a low half on its own or a high half without its partner. Only this escape is
        // replaced; whatever follows is examined on the next turn.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += "\\ufffd";
            i += 5;
            continue;
        }
        out += c;
        out += text[++i];
    }
    return out;
}

}  // namespace

std::expected<CallMessage, MessageFault> read_call_message(std::string_view message_json) {
    // Must run before the parse and before `dump`, so that neither meets deep nesting.
    if (!platform::json_nesting_within(message_json, kMaxMessageNesting))
        return std::unexpected(MessageFault::too_deep);
    // With exceptions off, a syntax error gives a discarded value, tested next.
    json message = json::parse(replace_lone_surrogate_escapes(message_json), nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return std::unexpected(MessageFault::malformed);
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return std::unexpected(MessageFault::malformed);
    CallMessage call{std::nullopt, cmd->get<std::string>(), "{}"};
    if (auto found = message.find("args"); found != message.end()) {
        if (!found->is_object()) return std::unexpected(MessageFault::malformed);
        call.args_json = dump(*found);
    }
    // An unusable id leaves the field empty without failing the message. The parser stores
    // non-negative integers as unsigned, so the range is checked before the cast: 2^63 would not
    // fit. Zero, negative numbers, fractions and strings are passed over.
    if (auto id = message.find("id"); id != message.end()) {
        if (id->is_number_unsigned()) {
            const uint64_t value = id->get<uint64_t>();
            if (value > 0 && value <= static_cast<uint64_t>(INT64_MAX))
                call.id = static_cast<int64_t>(value);
        } else if (id->is_number_integer() && id->get<int64_t>() > 0) {
            call.id = id->get<int64_t>();
        }
    }
    return call;
}

std::optional<PageCall> parse_page_message(std::string_view message_json) {
    auto call = read_call_message(message_json);
    // Without an id there is nothing to address a reply to, so the call is dropped along with
    // malformed messages.
    if (!call || !call->id) return std::nullopt;
    return PageCall{*call->id, std::move(call->cmd), std::move(call->args_json)};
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

// `json_value` is inserted unescaped and must already be JSON, as the reply helpers above make it.
// Call 7 with a null reply gives {"id":7,"ok":null}.
std::string reply_json(int64_t id, const ShellReply& reply) {
    return "{\"id\":" + std::to_string(id) + (reply.ok ? ",\"ok\":" : ",\"err\":") +
           reply.json_value + "}";
}

bool has_origin(std::string_view uri, std::string_view origin) {
    if (uri.substr(0, origin.size()) != origin) return false;
    if (uri.size() == origin.size()) return true;
    // The character after the prefix must end the host; otherwise a longer host name or a port
    // after the same beginning would count as this origin.
    char next = uri[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

bool is_openable_url(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = url.substr(0, colon);
    for (std::string_view openable : {"http", "https", "mailto", "tel"})
        if (text::equals_ignoring_ascii_case(scheme, openable)) return true;
    return false;
}

// "window:close" is a shell operation, while "other:close" and "close" are not. The comparison is
// case-sensitive.
bool is_shell_operation(std::string_view name) {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view module = name.substr(0, colon);
    for (std::string_view shell_module : {"window", "webview", "dialog", "opener", "app", "event",
                                          "image", "path", "resources", "menu", "tray"})
        if (module == shell_module) return true;
    return false;
}

Routing route_page_message(std::string_view message_json, std::string_view source,
                           const ChannelRoutes& routes) {
    std::optional<PageCall> call = parse_page_message(message_json);
    if (!call) return {};
    const bool builtin_page = has_origin(source, routes.app_origin);
    const std::string& name = call->cmd;
    // Tested before anything runs. `is_granted` is asked only about shell operations from the
    // built-in page; command names from that page go on to the dispatcher without a grant check.
    if (!builtin_page || (is_shell_operation(name) && !routes.is_granted(name)))
        return {reply_json(call->id, reply_error("Command " + name + " not allowed by ACL")), {}};
    // `name` refers into `call`, so the move has to come after its last use on this path.
    if (!is_shell_operation(name)) return {{}, std::move(call)};
    std::optional<ShellReply> reply = routes.shell_operation(name, call->args_json);
    // An operation that the shell does not implement still gets an error reply, so the page's call
    // settles.
    if (!reply)
        return {
            reply_json(call->id, reply_error("Command " + name + " not supported by this shell")),
            {}};
    return {reply_json(call->id, *reply), {}};
}

std::string command_not_found(std::string_view name) {
    std::string text = "Command ";
    text += name;
    text += " not found";
    return text;
}

// Two levels of result: an empty optional means no command had that name, while the inner value
// tells success from the command's own error.
std::string command_reply_json(const PageCall& call, const std::optional<CommandResult>& result) {
    if (!result) return reply_json(call.id, reply_error(command_not_found(call.cmd)));
    return reply_json(call.id, *result ? reply_text(**result) : reply_error(result->error()));
}

// Carries an event name in place of an id because it answers no call.
std::string install_progress_json(uint64_t written, uint64_t total) {
    return "{\"event\":\"install_progress\",\"written\":" + std::to_string(written) +
           ",\"total\":" + std::to_string(total) + "}";
}

}  // namespace quenlet::shell
