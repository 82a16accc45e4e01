// Entry path checks: nothing an archive names may land outside the folder it
// is extracted into, on Windows or POSIX.
#include "codec/sevenz/entry_path.h"

#include "codec/reader_error.h"
#include "text/windows_names.h"

namespace quenlet::codec {

std::expected<std::string, std::string> safe_entry_path(std::string_view stored) {
    auto refuse = [&](const char* why) {
        return std::unexpected(error_text(ReaderError::unsafe_path, stored, why));
    };
    if (stored.empty()) return refuse("empty name");
    if (stored.front() == '/' || stored.front() == '\\') return refuse("absolute path");
    std::string out;
    out.reserve(stored.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = stored.find_first_of("/\\", start);
        const std::string_view part = stored.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty()) return refuse("empty component");
        if (part == "." || part == "..") return refuse("relative component");
        for (const char ch : part) {
            if (ch == ':') return refuse("drive or stream separator");
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                return refuse("control character");
        }
        if (text::ends_in_dot_or_space(part)) return refuse("trailing dot or space");
        if (text::is_reserved_device_name(part)) return refuse("device name");
        if (!out.empty()) out += '/';
        out += part;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace quenlet::codec
