// The native end of the page channel (docs/channel-protocol.md): reads a
// page message, routes it to a shell operation or to the command dispatcher,
// and writes the one reply. Portable; the Win32 side supplies the handlers.
#pragma once

#include <cstddef>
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

// How deep arrays and objects may nest in a page message, the message itself
// counting as one level and its args as the second. The page sends flat
// objects; anything deeper is dropped unread, like any other malformed
// message, before anything recursive walks it.
inline constexpr size_t kMaxMessageNesting = 8;

// Why a message is not a call: nested deeper than kMaxMessageNesting, or
// anything else that is not a call.
enum class MessageFault { too_deep, malformed };

// A call as the page writes it: a string `cmd` and an object `args` (none
// reads as "{}"). `id` is empty when it is missing or not a positive integer;
// each reader decides whether it needs one.
struct CallMessage {
    std::optional<int64_t> id;
    std::string cmd;
    std::string args_json;
};
std::expected<CallMessage, MessageFault> read_call_message(std::string_view message_json);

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

// What a command answers: its success text or its error text.
using CommandResult = std::expected<std::string, std::string>;

// The error text for a call that no command and no shell operation handles.
std::string command_not_found(std::string_view name);

struct ChannelRoutes {
    // The origin of the built-in page (scheme://host): only a document from
    // there may call anything.
    std::string_view app_origin;
    // Grant check for "module:operation" names.
    std::function<bool(std::string_view name)> is_granted;
    // A granted operation; nothing when this shell does not implement it.
    std::function<std::optional<ShellReply>(std::string_view name, std::string_view args_json)>
        shell_operation;
};

// True for "module:operation" names of the shell's own modules; any other
// name, with or without a colon, belongs to the command dispatcher.
bool is_shell_operation(std::string_view name);

// What becomes of one page message: a reply to post now, a command call to
// run (off the UI thread, see CommandExecutor), or neither (dropped).
struct Routing {
    std::optional<std::string> reply;
    std::optional<PageCall> command;
};

// Routes one message from the document at address `source`. Only the
// built-in page (at routes.app_origin) may call anything; every other
// sender's call is refused with the ACL text. Shell operations run here,
// through `routes`; a command call is handed back for the caller to run
// through the dispatcher and answer with command_reply_json.
Routing route_page_message(std::string_view message_json, std::string_view source,
                           const ChannelRoutes& routes);

// The reply to a command call: the dispatcher's answer, or the not-found
// text when it handled no such name.
std::string command_reply_json(const PageCall& call, const std::optional<CommandResult>& result);

// The one message the native side sends unasked: bytes of the payload
// written so far out of all of them, while perform_install unpacks.
std::string install_progress_json(uint64_t written, uint64_t total);

}  // namespace quenlet::shell
