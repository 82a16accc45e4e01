// The page channel: which messages are answered, how calls are routed and
// how replies are written.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/grants.h"
#include "shell/channel.h"

namespace {

using namespace quenlet::shell;
using nlohmann::json;

using Dispatch =
    std::function<std::optional<CommandResult>(std::string_view name, std::string_view args_json)>;

// The page's origin without a trailing slash. Each route set in this file is built with it, while
// sending addresses are written with a path after it, so the routing tests also exercise the
// origin comparison.
constexpr std::string_view kOrigin = "http://quenlet.localhost";

// The one reply the page gets for a message, produced the way the host does:
// route_page_message answers at once, or hands back a command call that the
// host runs through the dispatcher and answers with command_reply_json.
std::optional<std::string> answer(std::string_view message, std::string_view source,
                                  const ChannelRoutes& routes, const Dispatch& dispatch) {
    // The routing result has three outcomes: a reply, a command to run, or neither. The last one
    // is a dropped message, and the helper then returns an empty optional, as for id 0 in the
    // routing table below.
    Routing routing = route_page_message(message, source, routes);
    if (!routing.command) return std::move(routing.reply);
    // A command is answered once, after it has run; never also at once.
    EXPECT_FALSE(routing.reply) << message;
    // The routing keeps the command, so its reply can carry the id of the call. An empty result
    // from the dispatcher means that no command has this name, and it is answered with a not-found
    // error rather than with silence.
    return command_reply_json(*routing.command,
                              dispatch(routing.command->cmd, routing.command->args_json));
}

TEST(ChannelParse, AcceptsWellFormedCalls) {
    auto call = parse_page_message(
        R"({"id": 7, "cmd": "perform_install", "args": {"installPath": "D:\\Apps"}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->id, 7);
    EXPECT_EQ(call->cmd, "perform_install");
    // The arguments are compared as parsed JSON, so spacing and key order do not matter here. The
    // doubled backslash in the raw message is a JSON escape, so the decoded path holds a single
    // one.
    EXPECT_EQ(json::parse(call->args_json), json({{"installPath", "D:\\Apps"}}));

    auto no_args = parse_page_message(R"({"id": 1, "cmd": "get_default_install_path"})");
    ASSERT_TRUE(no_args);
    // A call without arguments gets an empty object as its argument text, so what runs it can
    // parse the text without a special case.
    EXPECT_EQ(no_args->args_json, "{}");
}

// The cases separate lone halves from look-alikes. A low half followed by a high half is not a
// pair, so it gives two replacement characters. A proper pair stays one character of four bytes,
// and an escaped backslash followed by the text ud800 is no escape at all and must survive. A
// plain search for the escape would break the last two.
TEST(ChannelParse, LoneSurrogateEscapesBecomeReplacementCharacters) {
    // JSON.stringify escapes a lone surrogate; the call must still be answered.
    struct {
        const char* message;
        // The expected path in UTF-8, where EF BF BD is U+FFFD. The first one is split into two
        // literals because a b directly after \xBD would be read as one more hex digit.
        const char* path;
    } cases[] = {
        {R"({"id": 3, "cmd": "save_install_path", "args": {"installPath": "D:\\a\ud800b"}})",
         "D:\\a\xEF\xBF\xBD"
         "b"},
        {R"({"id": 3, "cmd": "save_install_path", "args": {"installPath": "\udc00\uD800"}})",
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"({"id": 3, "cmd": "save_install_path", "args": {"installPath": "\ud83d\ude00 \\ud800"}})",
         "\xF0\x9F\x98\x80 \\ud800"},
    };
    for (const auto& c : cases) {
        auto call = parse_page_message(c.message);
        ASSERT_TRUE(call) << c.message;
        EXPECT_EQ(json::parse(call->args_json)["installPath"].get<std::string>(), c.path)
            << c.message;
    }
}

// A page call needs an integer id above zero that fits the signed 64-bit id, a string name, and
// arguments that are an object if present. Explicit null arguments are refused although missing
// ones are accepted. A usable id does not save a message: those with id 2 are dropped for their
// other faults.
TEST(ChannelParse, DropsWhatCannotBeAnswered) {
    for (const char* message :
         {"", "not json", "[1,2]", "\"text\"", "null", R"({"cmd": "x"})",
          R"({"id": "7", "cmd": "x"})", R"({"id": 1.5, "cmd": "x"})", R"({"id": 0, "cmd": "x"})",
          R"({"id": -3, "cmd": "x"})", R"({"id": 18446744073709551615, "cmd": "x"})",
          R"({"id": 2})", R"({"id": 2, "cmd": 5})", R"({"id": 2, "cmd": "x", "args": []})",
          R"({"id": 2, "cmd": "x", "args": "{}"})", R"({"id": 2, "cmd": "x", "args": null})",
          R"({"id": 2, "cmd": "x"} trailing)"})
        EXPECT_FALSE(parse_page_message(message)) << message;
}

// The same reader serves the JSON-lines runner, whose calls need no id: it
// tells a message nested too deep from any other that is not a call.
TEST(ChannelParse, CallMessagesLeaveTheIdToTheReader) {
    struct Case {
        const char* message;
        // Empty when the message has no usable id. A string or a zero, which makes
        // parse_page_message drop the message, leaves the call itself valid here.
        std::optional<int64_t> id;
        const char* args;
    } accepted[] = {
        {R"({"cmd": "x"})", std::nullopt, "{}"},
        {R"({"id": "7", "cmd": "x", "args": {"a": 1}})", std::nullopt, R"({"a":1})"},
        {R"({"id": 0, "cmd": "x"})", std::nullopt, "{}"},
        {R"({"id": 9, "cmd": "x", "args": {"p": "\ud800"}})", 9, "{\"p\":\"\xEF\xBF\xBD\"}"},
        {R"({"cmd": "x", "args": {"a": [[[[[[1]]]]]]}})", std::nullopt, R"({"a":[[[[[[1]]]]]]})"},
    };
    for (const auto& c : accepted) {
        const auto call = read_call_message(c.message);
        ASSERT_TRUE(call) << c.message;
        EXPECT_EQ(call->id, c.id) << c.message;
        EXPECT_EQ(call->cmd, "x");
        // This compares exact text, so it also fixes the form of the arguments: they are written
        // again without spaces, and a repaired surrogate appears as raw UTF-8 bytes rather than as
        // an escape.
        EXPECT_EQ(call->args_json, c.args) << c.message;
    }
    // The nesting limit is tested from both sides. The last accepted case has six arrays inside
    // the arguments object and the message object, eight levels in all; the first case here has
    // seven arrays, which makes nine, and is refused.
    const std::pair<const char*, MessageFault> refused[] = {
        {R"({"cmd": "x", "args": {"a": [[[[[[[1]]]]]]]}})", MessageFault::too_deep},
        {"not json", MessageFault::malformed},
        {R"({"id": 2})", MessageFault::malformed},
        {R"({"cmd": "x", "args": []})", MessageFault::malformed},
    };
    for (const auto& [message, fault] : refused) {
        const auto call = read_call_message(message);
        ASSERT_FALSE(call) << message;
        EXPECT_EQ(call.error(), fault) << message;
    }
}

TEST(ChannelReply, TextsTravelUnchangedAsJsonStrings) {
    // The NUL is added as a one-character string because a NUL inside the literal would end the
    // text there when it is converted from a character pointer.
    const std::string hostile = "quote \" backslash \\ newline \n tab \t nul " +
                                std::string(1, '\0') + " </script> \u2028 无法创建安装目录: x";
    for (const ShellReply& reply : {reply_text(hostile), reply_error(hostile)}) {
        json parsed = json::parse(reply_json(42, reply));
        EXPECT_EQ(parsed["id"], 42);
        const char* key = reply.ok ? "ok" : "err";
        // Two members mean the id and exactly one of ok and err, so the page can tell success from
        // failure by which key is present.
        EXPECT_EQ(parsed.size(), 2u);
        EXPECT_EQ(parsed[key].get<std::string>(), hostile);
    }
    // A success without a value still writes the ok key, with null. Leaving the key out would make
    // it look like neither outcome.
    EXPECT_EQ(reply_json(3, reply_null()), R"({"id":3,"ok":null})");
}

// An error text can carry bytes that are not UTF-8 (a system message in a
// legacy code page, a surrogate half written as WTF-8, a cut sequence): the
// reply must still be JSON the web view accepts, with U+FFFD in their place.
TEST(ChannelReply, TextsThatAreNotUtf8StillMakeValidJson) {
    struct Case {
        std::string text;
        // The count of replacement characters matters. ED cannot be followed by A0 in valid UTF-8,
        // so the three bytes of the surrogate half are replaced one by one, while E6 97 is a
        // correct beginning of a longer sequence and is replaced as one.
        std::string shown;
    };
    const Case cases[] = {
        {"lone \xED\xA0\x80 half", "lone \uFFFD\uFFFD\uFFFD half"},
        {"byte \xFF end", "byte \uFFFD end"},
        {"cut \xE6\x97", "cut \uFFFD"},
    };
    for (const Case& c : cases) {
        for (const ShellReply& reply : {reply_text(c.text), reply_error(c.text)}) {
            // With exceptions turned off, the parser returns a discarded value for bad JSON, so a
            // broken reply fails the next check instead of throwing out of the test.
            json parsed = json::parse(reply_json(9, reply), nullptr, false);
            ASSERT_FALSE(parsed.is_discarded()) << c.shown;
            // The expected text is put in quotes and parsed as JSON too. That works because none
            // of the texts contains a quote, a backslash or a control character.
            EXPECT_EQ(parsed[reply.ok ? "ok" : "err"].get<std::string>(),
                      json::parse('"' + c.shown + '"').get<std::string>());
        }
        ChannelRoutes routes{kOrigin, [](std::string_view) { return false; },
                             [](std::string_view, std::string_view) { return std::nullopt; }};
        // The same bytes are now sent as the failure text of a command, which is written by
        // command_reply_json rather than by a direct call to reply_json.
        auto reply =
            answer(R"({"id": 4, "cmd": "perform_install"})", "http://quenlet.localhost/", routes,
                   [&](std::string_view, std::string_view) -> std::optional<CommandResult> {
                       // The explicit CommandResult makes the optional hold a failed result. An
                       // empty optional would mean an unknown command, and the text under test
                       // would never be written.
                       return CommandResult(std::unexpected(c.text));
                   });
        ASSERT_TRUE(reply);
        EXPECT_FALSE(json::parse(*reply, nullptr, false).is_discarded()) << *reply;
    }
}

// A matching prefix is not enough: what follows the origin decides. The end of the text, a slash
// or a hash is accepted, but a dot continues the host name and a colon starts a port, so both make
// it another origin. The comparison respects case, and the origin must stand at the start, not in
// a query.
TEST(ChannelOrigin, OnlyTheExactOrigin) {
    const char* origin = "http://quenlet.localhost";
    for (const char* uri : {"http://quenlet.localhost", "http://quenlet.localhost/",
                            "http://quenlet.localhost/settings?x=1", "http://quenlet.localhost#a"})
        EXPECT_TRUE(has_origin(uri, origin)) << uri;
    for (const char* uri :
         {"http://quenlet.localhost.evil.example/", "https://quenlet.localhost/",
          "http://quenlet.localhost:8080/", "http://evil.example/?http://quenlet.localhost/", "",
          "http://quenlet.localhos", "HTTP://QUENLET.LOCALHOST/"})
        EXPECT_FALSE(has_origin(uri, origin)) << uri;
}

// Unlike the origin, the scheme is matched without regard to case. The refused list includes a
// drive letter, which has the shape of a scheme, and the bare word https, which has no colon and
// so names no scheme.
TEST(ChannelOpener, OnlyWebMailAndPhoneSchemes) {
    for (const char* url : {"http://a.example/", "https://a.example/x", "mailto:a@b.example",
                            "tel:+123", "HTTPS://A.EXAMPLE/"})
        EXPECT_TRUE(is_openable_url(url)) << url;
    for (const char* url : {"file:///C:/Windows/notepad.exe", "javascript:alert(1)", "C:\\x.exe",
                            "ms-settings:", "", "https", "ftp://a.example/"})
        EXPECT_FALSE(is_openable_url(url)) << url;
}

// Records which route a call took.
struct Recorder {
    // Each entry is the operation name, a space and the argument text, so one string comparison
    // checks both.
    std::vector<std::string> shell_calls;
    std::vector<std::string> dispatched;
    // The returned callbacks hold a pointer to this recorder, so it must stay alive and in place
    // while they are in use. The same holds for dispatch().
    ChannelRoutes routes() {
        // The application's own grant check is used here, so the expected refusals below depend on
        // what it really grants.
        return {kOrigin, [](std::string_view name) { return quenlet::app::is_granted(name); },
                [this](std::string_view name, std::string_view args) -> std::optional<ShellReply> {
                    // The call is recorded before an answer is chosen, so an operation the shell
                    // does not support still shows up as having reached this route.
                    shell_calls.push_back(std::string(name) + " " + std::string(args));
                    if (name == "dialog:open") return reply_text("D:\\Apps");
                    if (name == "window:close") return reply_null();
                    // An empty result means that the shell does not know the operation. For
                    // window:theme this becomes the "not supported by this shell" error.
                    return std::nullopt;
                }};
    }
    Dispatch dispatch() {
        return
            [this](std::string_view name, std::string_view args) -> std::optional<CommandResult> {
                dispatched.push_back(std::string(name) + " " + std::string(args));
                // The three outcomes of a dispatch are a failure text, a success text and, for
                // other names, an empty result that is answered as not found.
                if (name == "perform_install") return std::unexpected("无法清理旧版本: denied");
                if (name == "get_default_install_path") return "C:\\Users\\u\\AppData\\Local";
                return std::nullopt;
            };
    }
    std::optional<std::string> answer(std::string_view message,
                                      std::string_view source = "http://quenlet.localhost/") {
        // The leading colons are needed because this member hides the free function of the same
        // name.
        return ::answer(message, source, routes(), dispatch());
    }
};

// A foreign source is refused whatever the name is, even for a module that does not exist, so the
// reply reveals nothing about which names do. For the page itself, a name whose part before the
// colon is a shell module needs a grant and then goes to the shell; other names go to the
// dispatcher. Module names respect case: window: with nothing after it is refused for lack of a
// grant, but Window:close ends as a command that is not found.
TEST(ChannelRouting, EachNameGoesWhereItBelongs) {
    struct Case {
        const char* message;
        const char* source;  // the sending document's address
        const char* reply;   // nullptr: dropped
        // The single entry expected in the recorder, or nullptr if this route must not be reached.
        // The same applies to the field below.
        const char* shell_call;
        const char* dispatched;
    };
    constexpr const char* kPage = "http://quenlet.localhost/index.html";
    constexpr const char* kForeign = "https://example.com/";
    const Case cases[] = {
        {R"({"id":1,"cmd":"dialog:open","args":{"directory":true}})", kPage,
         R"({"id":1,"ok":"D:\\Apps"})", R"(dialog:open {"directory":true})", nullptr},
        {R"({"id":2,"cmd":"window:close"})", kPage, R"({"id":2,"ok":null})", "window:close {}",
         nullptr},
        {R"({"id":3,"cmd":"window:set_title","args":{"title":"x"}})", kPage,
         R"({"id":3,"err":"Command window:set_title not allowed by ACL"})", nullptr, nullptr},
        {R"({"id":4,"cmd":"window:close"})", kForeign,
         R"({"id":4,"err":"Command window:close not allowed by ACL"})", nullptr, nullptr},
        {R"({"id":5,"cmd":"window:theme"})", kPage,
         R"({"id":5,"err":"Command window:theme not supported by this shell"})", "window:theme {}",
         nullptr},
        // Another document gets nothing but refusals, commands included.
        {R"({"id":6,"cmd":"get_default_install_path"})", kForeign,
         R"({"id":6,"err":"Command get_default_install_path not allowed by ACL"})", nullptr,
         nullptr},
        {R"({"id":6,"cmd":"get_default_install_path"})", kPage,
         R"({"id":6,"ok":"C:\\Users\\u\\AppData\\Local"})", nullptr, "get_default_install_path {}"},
        {R"({"id":6,"cmd":"get_default_install_path"})", "http://quenlet.localhost.example.com/",
         R"({"id":6,"err":"Command get_default_install_path not allowed by ACL"})", nullptr,
         nullptr},
        {R"({"id":6,"cmd":"window:close"})", "http://quenlet.localhost:8080/",
         R"({"id":6,"err":"Command window:close not allowed by ACL"})", nullptr, nullptr},
        {R"({"id":6,"cmd":"no:such_module"})", kForeign,
         R"({"id":6,"err":"Command no:such_module not allowed by ACL"})", nullptr, nullptr},
        // A colon alone does not make a shell operation: the module must be one.
        {R"({"id":10,"cmd":"no:such_module"})", kPage,
         R"({"id":10,"err":"Command no:such_module not found"})", nullptr, "no:such_module {}"},
        {R"({"id":11,"cmd":"Window:close"})", kPage,
         R"({"id":11,"err":"Command Window:close not found"})", nullptr, "Window:close {}"},
        {R"({"id":12,"cmd":":close"})", kPage, R"({"id":12,"err":"Command :close not found"})",
         nullptr, ":close {}"},
        {R"({"id":13,"cmd":"window:"})", kPage,
         R"({"id":13,"err":"Command window: not allowed by ACL"})", nullptr, nullptr},
        {R"({"id":7,"cmd":"perform_install","args":{"installPath":"D:\\Apps"}})", kPage,
         R"({"id":7,"err":"无法清理旧版本: denied"})", nullptr,
         R"(perform_install {"installPath":"D:\\Apps"})"},
        {R"({"id":8,"cmd":"Perform_Install"})", kPage,
         R"({"id":8,"err":"Command Perform_Install not found"})", nullptr, "Perform_Install {}"},
        {R"({"id":9,"cmd":""})", kPage, R"({"id":9,"err":"Command  not found"})", nullptr, " {}"},
        {R"({"id":0,"cmd":"window:close"})", kPage, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case keeps its lists to the calls of that one message.
        Recorder recorder;
        auto reply = recorder.answer(c.message, c.source);
        SCOPED_TRACE(c.message);
        if (c.reply) {
            ASSERT_TRUE(reply);
            EXPECT_EQ(json::parse(*reply), json::parse(c.reply));
        } else {
            EXPECT_FALSE(reply);
        }
        // Whole lists are compared, so a second call of the same operation fails as surely as a
        // missing one or one on the wrong route.
        EXPECT_EQ(recorder.shell_calls, c.shell_call ? std::vector<std::string>{c.shell_call}
                                                     : std::vector<std::string>{});
        EXPECT_EQ(recorder.dispatched, c.dispatched ? std::vector<std::string>{c.dispatched}
                                                    : std::vector<std::string>{});
    }
}

// The page sends flat objects; deeper nesting is refused before anything
// recursive walks it, so no message can exhaust the window thread's stack,
// and the call after it is served as usual.
TEST(ChannelParse, DropsDeepNestingAndServesTheNextCall) {
    // Builds arrays within arrays around an empty innermost one: two levels give [[]].
    const auto nested = [](size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    // The message and its args take two levels.
    const size_t room = kMaxMessageNesting - 2;
    struct Case {
        std::string message;
        bool answered;
    };
    // The deep value stands in a command's argument, in a shell operation's argument and in a key
    // outside the arguments, since the limit covers the whole message. With a limit of eight, room
    // is six: six arrays pass and seven are refused. The last case also has an escaped quote
    // before a brace, which must not be taken for the end of the string.
    const Case cases[] = {
        {R"({"id":1,"cmd":"perform_install","args":{"installPath":)" + nested(100000) + "}}",
         false},
        {R"({"id":1,"cmd":"window:close","args":{"unused":)" + nested(100000) + "}}", false},
        {R"({"id":1,"cmd":"window:close","extra":)" + nested(100000) + "}", false},
        {R"({"id":1,"cmd":"window:close","args":{"x":)" + nested(room + 1) + "}}", false},
        {R"({"id":1,"cmd":"window:close","args":{"x":)" + nested(room) + "}}", true},
        // Brackets inside strings are text, not nesting.
        {R"({"id":1,"cmd":"window:close","args":{"x":")" + std::string(100000, '[') + R"(\"{"}})",
         true},
    };
    for (const Case& c : cases) {
        // The trace is cut to 80 characters because the longest messages hold 200,000 brackets.
        SCOPED_TRACE(c.message.substr(0, 80));
        Recorder recorder;
        const auto reply = recorder.answer(c.message);
        EXPECT_EQ(reply.has_value(), c.answered);
        // An accepted message reaches exactly one route, a refused one none. The count has to be
        // taken before the next call, which adds an entry of its own to the same recorder.
        EXPECT_EQ(recorder.shell_calls.size() + recorder.dispatched.size(), c.answered ? 1u : 0u);
        const auto next = recorder.answer(R"({"id":2,"cmd":"window:close"})");
        ASSERT_TRUE(next);
        EXPECT_EQ(json::parse(*next), json::parse(R"({"id":2,"ok":null})"));
    }
}

}  // namespace

namespace {

// The channel in front of the real dispatcher: texts arrive unchanged, and a
// name nothing handles gets the dispatcher's own not-found text.
TEST(ChannelRouting, RealDispatcherRepliesPassThrough) {
    std::vector<std::string> saved;
    // A table of one command. The last parameter names the member of the arguments that is passed
    // to the handler as its string.
    const quenlet::app::Command commands[] = {quenlet::app::command(
        "save_install_path",
        [&saved](const std::string& path) -> quenlet::app::CommandResult {
            // Storing the path shows whether the handler ran at all, which the error text alone
            // would not prove.
            saved.push_back(path);
            return std::unexpected("无法保存安装信息: \"quoted\" \\ back");
        },
        "installPath")};
    ChannelRoutes routes{kOrigin,
                         [](std::string_view name) { return quenlet::app::is_granted(name); },
                         [](std::string_view, std::string_view) -> std::optional<ShellReply> {
                             return std::nullopt;
                         }};
    const Dispatch dispatch = [&commands](std::string_view name, std::string_view args) {
        return quenlet::app::dispatch(commands, name, args);
    };
    // Calling value() on a dropped message throws, which fails the test, so each message sent
    // through this helper has to get a reply.
    auto reply = [&](const char* message) {
        return json::parse(answer(message, "http://quenlet.localhost/", routes, dispatch).value());
    };
    // An empty path is a valid string and reaches the handler unchanged; judging it is left to the
    // handler.
    EXPECT_EQ(reply(R"({"id":1,"cmd":"save_install_path","args":{"installPath":""}})")["err"],
              "无法保存安装信息: \"quoted\" \\ back");
    EXPECT_EQ(saved, std::vector<std::string>{""});
    EXPECT_EQ(reply(R"({"id":2,"cmd":"install"})")["err"],
              quenlet::app::command_not_found("install"));
    std::string invalid =
        reply(R"({"id":3,"cmd":"save_install_path","args":{"installPath":5}})")["err"]
            .get<std::string>();
    // The number 5 is not a string, so the call fails while its arguments are read. Just the
    // beginning of the text is checked, up to where the detail of the mismatch follows.
    EXPECT_EQ(invalid.rfind("invalid args `installPath` for command `save_install_path`: ", 0), 0u)
        << invalid;
    // Still the one entry from the first call: neither the unknown name nor the wrong argument
    // type got as far as the handler.
    EXPECT_EQ(saved.size(), 1u);
}

}  // namespace

namespace {

// The progress event carries no id, so no caller on the page mistakes it
// for a reply; numbers are plain JSON integers up to 2^53.
TEST(ChannelEvent, InstallProgressMessage) {
    EXPECT_EQ(json::parse(install_progress_json(5, 10)),
              json({{"event", "install_progress"}, {"written", 5}, {"total", 10}}));
    // 2^53 is 9007199254740992. It also catches a total cut to 32 bits, which would arrive as 0.
    json big = json::parse(install_progress_json(0, uint64_t{1} << 53));
    EXPECT_EQ(big["total"].get<uint64_t>(), uint64_t{1} << 53);
    EXPECT_FALSE(big.contains("id"));
}

}  // namespace
