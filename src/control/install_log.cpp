#include "control/install_log.h"

#include <nlohmann/json.hpp>

namespace quenlet::control {
namespace {

using Json = nlohmann::json;
constexpr std::string_view kMember = "install_path";

}  // namespace

std::expected<std::string, std::string> format_install_log(const InstallLog& log) {
    try {
        Json record = Json::object();
        record[kMember] = log.install_path;
        // dump(2) gives exactly "{\n  \"install_path\": ...\n}": two-space
        // indent, LF line ends, none after the brace, non-ASCII kept as UTF-8
        // and control characters as \b \t \n \f \r or lowercase \u00xx.
        return record.dump(2);
    } catch (const Json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::optional<InstallLog> parse_install_log(std::string_view text) {
    // The JSON reader would skip a byte-order mark; the record must not have one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    int members_named_install_path = 0;
    const auto count_members = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string() &&
            parsed.get_ref<const std::string&>() == kMember) {
            ++members_named_install_path;
        }
        return true;
    };
    const Json record = Json::parse(text, count_members, /*allow_exceptions=*/false);
    if (record.is_discarded() || !record.is_object() || members_named_install_path != 1) {
        return std::nullopt;
    }
    const auto it = record.find(kMember);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    // Every Win32 call would read such a path only up to the NUL.
    auto path = it->get<std::string>();
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return InstallLog{std::move(path)};
}

}  // namespace quenlet::control
