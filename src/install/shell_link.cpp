#include "install/shell_link.h"

#include <windows.h>

#include "install/shell_link_format.h"
#include "platform/error_text.h"
#include "platform/fs.h"
#include "platform/handle.h"

namespace quenlet::install {
namespace {

std::string io_reason(DWORD code) {
    return "io:" + platform::system_error_text(code);
}

std::u16string as_u16(std::wstring_view s) {
    return std::u16string(s.begin(), s.end());
}

// The target's final path, every link followed.
std::expected<std::wstring, DWORD> final_path(HANDLE file) {
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, out.data(), static_cast<DWORD>(out.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::unexpected(GetLastError());
        if (length < out.size()) {
            out.resize(length);
            return out;
        }
        out.resize(length);
    }
}

// The last component of `path` as its folder lists it (the on-disk spelling).
std::expected<std::wstring, DWORD> listed_name(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    const platform::UniqueFindHandle find(
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find) return std::unexpected(GetLastError());
    return std::wstring(data.cFileName);
}

}  // namespace

std::expected<ShellLink, std::string> prepare_shell_link(const std::wstring& target) {
    // No access rights are needed to read attributes and the final name;
    // backup semantics let the same call open a folder.
    platform::UniqueHandle file(
        CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::unexpected(io_reason(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info))
        return std::unexpected(io_reason(GetLastError()));
    const auto resolved = final_path(file.get());
    if (!resolved) return std::unexpected(io_reason(resolved.error()));

    LinkTarget link_target;
    link_target.path_text = as_u16(target);
    link_target.is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    link_target.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (!link_target.is_directory) {
        // A folder link has no name in it (and a drive root cannot be listed).
        const auto name = listed_name(*resolved);
        if (!name) return std::unexpected(io_reason(name.error()));
        link_target.resolved_name = as_u16(*name);
    }
    return ShellLink{shell_link_bytes(link_target)};
}

std::expected<void, std::string> save_shell_link(const ShellLink& link,
                                                 const std::wstring& link_path) {
    if (auto written = platform::write_file(link_path, link.bytes); !written) {
        return std::unexpected(io_reason(written.error().code));
    }
    return {};
}

}  // namespace quenlet::install
