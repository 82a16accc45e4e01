// The install record "lumora-install-log.json": its text form (three lines,
// two-space indent, UTF-8, no BOM, no final line end) and its strict reader.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quenlet::control {

struct InstallLog {
    std::string install_path;
};

// The file text for `log`, or the JSON writer's reason when it cannot write it
// (a path that is not valid UTF-8).
std::expected<std::string, std::string> format_install_log(const InstallLog& log);

// The recorded log, or nothing when the text is unreadable: a byte-order mark,
// invalid UTF-8, not a JSON object, anything but white space after it, a
// missing, non-string or repeated "install_path" member, or one holding a NUL.
std::optional<InstallLog> parse_install_log(std::string_view text);

}  // namespace quenlet::control
