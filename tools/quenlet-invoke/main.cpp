// quenlet-invoke: drives the installer's real command bodies without a
// window. Reads one call per line, {"cmd": NAME, "args": {...}}, and prints
// one reply per line, {"ok": TEXT} or {"err": TEXT}. Each line is read by the
// page channel's own reader (an "id" may be there and is not needed) and
// answered through the same dispatcher the installer uses.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands.h"
#include "shell/channel.h"

namespace {

using Json = nlohmann::json;

void reply(const char* key, const std::string& text) {
    Json line = Json::object();
    line[key] = text;
    const std::string out = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const auto call = quenlet::shell::read_call_message(line);
        if (!call && call.error() == quenlet::shell::MessageFault::too_deep) {
            reply("err", "invalid request: nested deeper than " +
                             std::to_string(quenlet::shell::kMaxMessageNesting) + " levels");
            continue;
        }
        if (!call) {
            reply("err", "invalid request: expected {\"cmd\": NAME, \"args\": {...}}");
            continue;
        }
        const std::string& name = call->cmd;
        const std::string& args = call->args_json;
        const auto result = quenlet::app::dispatch(quenlet::app::installer_commands(), name, args);
        if (!result) {
            reply("err", quenlet::app::command_not_found(name));
        } else if (*result) {
            reply("ok", **result);
        } else {
            reply("err", result->error());
        }
    }
    return 0;
}
