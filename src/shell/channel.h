// The native end of the page channel (docs/channel-protocol.md): reads a
// page message, routes it to a shell operation or to the command dispatcher,
// and writes the one reply. Portable; the Win32 side supplies the handlers.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenlet::shell {

struct PageCall {
    int64_t id = 0;
    std::string cmd;
    std::string args_json;  // always a JSON object
};

// A usable call, or nothing for a message that cannot be answered.
std::optional<PageCall> parse_page_message(std::string_view message_json);

// A reply value: `ok` holds JSON (a string, or null), `err` an error text.
struct ShellReply {
    bool ok = true;
    std::string json_value = "null";
};
ShellReply reply_text(std::string_view text);
ShellReply reply_null();
ShellReply reply_error(std::string_view text);

// The reply message for call `id`.
std::string reply_json(int64_t id, const ShellReply& reply);

// True when `uri` belongs to `origin` (scheme://host, no trailing slash).
bool has_origin(std::string_view uri, std::string_view origin);

// The schemes the opener hands to the system: http, https, mailto, tel.
bool is_openable_url(std::string_view url);

using CommandReply = std::expected<std::string, std::string>;

struct ChannelRoutes {
    // Grant check for "module:operation" names.
    std::function<bool(std::string_view name)> is_granted;
    // A granted operation; nothing when this shell does not implement it.
    std::function<std::optional<ShellReply>(std::string_view name, std::string_view args_json)>
        shell_operation;
    // The command dispatcher; nothing when it handles no such name.
    std::function<std::optional<CommandReply>(std::string_view name, std::string_view args_json)>
        dispatch;
};

// Handles one message from the page. `builtin_page` says whether the sender
// shows the built-in files (grants apply only then). Returns the reply to
// post, or nothing when the message is dropped.
std::optional<std::string> handle_page_message(std::string_view message_json, bool builtin_page,
                                               const ChannelRoutes& routes);

}  // namespace quenlet::shell
