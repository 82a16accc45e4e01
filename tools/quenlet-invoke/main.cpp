// quenlet-invoke: drives the installer's real command bodies without a
// window. Reads one call per line, {"cmd": NAME, "args": {...}}, and prints
// one reply per line, {"ok": TEXT} or {"err": TEXT}, through the same
// dispatcher the installer uses.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands.h"
#include "platform/json_nesting.h"

namespace {

using Json = nlohmann::json;

void reply(const char* key, const std::string& text) {
    Json line = Json::object();
    line[key] = text;
    const std::string out = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// Calls are flat objects; a line nested deeper is refused before anything
// recursive (the reader, a dump, a copy) walks it.
constexpr size_t kMaxNesting = 8;

}  // namespace

int main() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    const auto bodies = quenlet::app::real_command_bodies();
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (!quenlet::platform::json_nesting_within(line, kMaxNesting)) {
            reply("err",
                  "invalid request: nested deeper than " + std::to_string(kMaxNesting) + " levels");
            continue;
        }
        const Json call = Json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (call.is_discarded() || !call.is_object() || !call.contains("cmd") ||
            !call["cmd"].is_string()) {
            reply("err", "invalid request: expected {\"cmd\": NAME, \"args\": {...}}");
            continue;
        }
        const std::string name = call["cmd"].get<std::string>();
        const std::string args = call.contains("args") ? call["args"].dump() : "{}";
        const auto result = quenlet::app::dispatch(bodies, name, args);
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
