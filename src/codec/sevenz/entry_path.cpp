// Entry path checks: nothing an archive names may land outside the folder it
// is extracted into, on Windows or POSIX.
#include "codec/sevenz/entry_path.h"

#include "codec/reader_error.h"
#include "text/windows_names.h"

namespace quenlet::codec {

// Checks the name one component at a time and rebuilds it in `out`; the first rule broken decides
// the reason given. "a\b/c" comes back as "a/b/c", while "a/../b" stops at its second component.
std::expected<std::string, std::string> safe_entry_path(std::string_view stored) {
    auto refuse = [&](std::string_view why) {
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
        // Catches doubled separators and a trailing one: "a/" leaves an empty last part.
        if (part.empty()) return refuse("empty component");
        if (part == "." || part == "..") return refuse("relative component");
        if (const std::size_t at = text::find_refused_character(part);
            at != std::string_view::npos) {
            const char ch = part[at];
            if (ch == ':') return refuse("drive or stream separator");
            // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for
            // control characters without the cast.
            if (static_cast<unsigned char>(ch) < 0x20) return refuse("control character");
            return refuse(std::string("'") + ch + "' is not allowed in a Windows name");
        }
        // DEL lies above the 0x20 limit, so it needs its own test.
        if (part.find('\x7F') != std::string_view::npos) return refuse("control character");
        if (text::ends_in_dot_or_space(part)) return refuse("trailing dot or space");
        if (text::is_reserved_device_name(part)) return refuse("device name");
        if (!out.empty()) out += '/';
        out += part;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::expected<void, std::string> check_entry_kind(std::string_view stored,
                                                  std::optional<std::uint32_t> attributes) {
    // With no attributes stored there is nothing to judge, and the entry passes.
    if (!attributes) return {};
    auto refuse = [&](std::string_view kind) {
        return std::unexpected(error_text(ReaderError::unsupported_entry, stored, kind));
    };
    // 7-Zip's mark for a POSIX mode in the high 16 bits.
    constexpr std::uint32_t kPosixMode = 0x8000;
    // The high half counts as a mode only when the mark is set and the half is not zero.
    // 0xA1FF8000 gives mode 0xA1FF, whose type bits 0xA000 mean a symbolic link.
    if (*attributes & kPosixMode && *attributes >> 16 != 0) {
        switch ((*attributes >> 16) & 0xF000) {
            case 0xA000:
                return refuse("symbolic link");
            case 0x2000:
            case 0x6000:
                return refuse("device");
            case 0x1000:
                return refuse("named pipe");
            case 0xC000:
                return refuse("socket");
            // Regular files (0x8000), folders (0x4000) and other type values go on to the Windows
            // bits below.
            default:
                break;
        }
    }
    constexpr std::uint32_t kDevice = 0x40;
    constexpr std::uint32_t kReparsePoint = 0x400;
    // Tested whether or not a POSIX mode was present; an entry with both bits set is reported as a
    // reparse point.
    if (*attributes & kReparsePoint) return refuse("reparse point");
    if (*attributes & kDevice) return refuse("device");
    return {};
}

}  // namespace quenlet::codec
