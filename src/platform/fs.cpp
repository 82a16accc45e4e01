#include "platform/fs.h"

#include <windows.h>

#include "platform/handle.h"

namespace quenlet::platform {
namespace {

OsError last_error() {
    return OsError{GetLastError()};
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

}  // namespace

bool path_exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::expected<void, OsError> write_file(const std::wstring& path, std::string_view bytes) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::unexpected(last_error());
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
            return std::unexpected(last_error());
        }
        if (written == 0) return std::unexpected(OsError{ERROR_WRITE_FAULT});
        bytes.remove_prefix(written);
    }
    return {};
}

std::expected<std::string, OsError> read_file(const std::wstring& path) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::unexpected(last_error());
    std::string out;
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            return std::unexpected(last_error());
        }
        if (got == 0) break;
        out.append(buffer, got);
    }
    return out;
}

std::expected<void, OsError> create_directories(const std::wstring& path) {
    if (path.empty()) return std::unexpected(OsError{ERROR_PATH_NOT_FOUND});
    if (CreateDirectoryW(path.c_str(), nullptr)) return {};
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        if (is_directory(path)) return {};
        return std::unexpected(OsError{error});
    }
    if (error != ERROR_PATH_NOT_FOUND) {
        // A drive root or a share cannot be created but may well exist.
        if (is_directory(path)) return {};
        return std::unexpected(OsError{error});
    }
    // Make the parent first, then retry this level.
    size_t end = path.size();
    while (end > 0 && is_separator(path[end - 1])) --end;
    while (end > 0 && !is_separator(path[end - 1])) --end;
    while (end > 0 && is_separator(path[end - 1])) --end;
    if (end == 0) return std::unexpected(OsError{error});
    if (auto parent = create_directories(path.substr(0, end)); !parent) return parent;
    if (CreateDirectoryW(path.c_str(), nullptr)) return {};
    error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && is_directory(path)) return {};
    return std::unexpected(OsError{error});
}

std::expected<void, OsError> remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    const std::wstring pattern = path + L"\\*";
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return std::unexpected(OsError{error});
    } else {
        std::expected<void, OsError> result;
        do {
            const std::wstring_view name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + data.cFileName;
            const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (directory && !link) {
                result = remove_tree(child);
            } else if (directory) {
                if (!RemoveDirectoryW(child.c_str())) result = std::unexpected(last_error());
            } else if (!DeleteFileW(child.c_str())) {
                result = std::unexpected(last_error());
            }
        } while (result && FindNextFileW(find, &data));
        FindClose(find);
        if (!result) return result;
    }
    if (!RemoveDirectoryW(path.c_str())) return std::unexpected(last_error());
    return {};
}

std::expected<std::wstring, OsError> absolute_path(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::unexpected(last_error());
    std::wstring out(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, out.data(), nullptr);
    if (length == 0 || length >= size) return std::unexpected(last_error());
    out.resize(length);
    return out;
}

}  // namespace quenlet::platform
