#include "platform/fs.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/handle.h"
#include "platform/text.h"

namespace quenlet::platform {
namespace {

OsError last_error() {
    return OsError{GetLastError()};
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool is_directory_at(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The most UTF-16 units a path may have in any form, \\?\ included.
constexpr size_t kMaxPathLength = 32767;

}  // namespace

bool path_exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_directory(const std::wstring& path) {
    return is_directory_at(path.c_str());
}

std::expected<void, OsError> write_file(const std::wstring& path, std::string_view bytes) {
    return write_file_with(path, bytes,
                           [](void* file, const char* data, uint32_t size, uint32_t* written) {
                               DWORD done = 0;
                               const bool ok = WriteFile(file, data, size, &done, nullptr) != 0;
                               *written = done;
                               return ok;
                           });
}

std::expected<void, OsError> write_file_with(const std::wstring& path, std::string_view bytes,
                                             WriteChunk write_chunk) {
    // Beside the target, so that the final move stays on one volume and is a
    // rename; CREATE_NEW never reuses whatever already lies under the name.
    static std::atomic<unsigned> counter{0};
    std::wstring temporary;
    UniqueHandle file;
    for (int attempt = 0; !file; ++attempt) {
        temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(counter++) + L".tmp";
        file.reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && (GetLastError() != ERROR_FILE_EXISTS || attempt == 16))
            return std::unexpected(last_error());
    }
    auto fail = [&](OsError error) -> std::expected<void, OsError> {
        file.reset();
        DeleteFileW(temporary.c_str());
        return std::unexpected(error);
    };
    while (!bytes.empty()) {
        const auto chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 1u << 30));
        uint32_t written = 0;
        if (!write_chunk(file.get(), bytes.data(), chunk, &written)) return fail(last_error());
        if (written == 0) return fail(OsError{ERROR_WRITE_FAULT});
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(file.get())) return fail(last_error());
    file.reset();
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const OsError error = last_error();
        DeleteFileW(temporary.c_str());
        return std::unexpected(error);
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
    // Win32 takes no longer path in any form; a deep \\?\ path near the limit
    // still has some 16,000 levels, so the walk below is a loop.
    if (path.size() > kMaxPathLength) return std::unexpected(OsError{ERROR_FILENAME_EXCED_RANGE});

    // One copy of the path: a level is the text up to a NUL written over the
    // separator after it.
    std::wstring level = path;
    std::vector<size_t> cuts;
    size_t length = level.size();
    // Up: cut levels off until one can be made or already exists.
    for (;;) {
        if (CreateDirectoryW(level.c_str(), nullptr)) break;
        const DWORD error = GetLastError();
        // A drive root or a share cannot be created but may well exist.
        if (error != ERROR_PATH_NOT_FOUND) {
            if (is_directory_at(level.c_str())) break;
            return std::unexpected(OsError{error});
        }
        size_t end = length;
        while (end > 0 && is_separator(level[end - 1])) --end;
        while (end > 0 && !is_separator(level[end - 1])) --end;
        while (end > 0 && is_separator(level[end - 1])) --end;
        if (end == 0) return std::unexpected(OsError{error});
        level[end] = L'\0';
        cuts.push_back(end);
        length = end;
    }
    // Down: put each separator back and make that level.
    while (!cuts.empty()) {
        level[cuts.back()] = path[cuts.back()];
        cuts.pop_back();
        if (CreateDirectoryW(level.c_str(), nullptr)) continue;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS && is_directory_at(level.c_str())) continue;
        return std::unexpected(OsError{error});
    }
    return {};
}

std::string RemoveError::text() const {
    return narrow(item) + ": " + error.text();
}

namespace {

bool is_link(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_real_folder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_link(attributes);
}

// One item that is not descended into: a file, an emptied folder, or a link
// of either kind, which goes as a link (a directory link or junction through
// RemoveDirectoryW, a file link through DeleteFileW) and leaves its target.
std::expected<void, RemoveError> remove_item(const std::wstring& path, DWORD attributes) {
    // A link's own attributes say nothing of its target; clearing them could
    // reach through it, so only real items are made writable.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && !is_link(attributes)) {
        const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW(path.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL);
    }
    const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? RemoveDirectoryW(path.c_str())
                             : DeleteFileW(path.c_str());
    if (!removed) return std::unexpected(RemoveError{last_error(), path});
    return {};
}

// Calls `visit(item, attributes)` for every item of the tree at `path`,
// depth first, each real folder after what it holds; a link is visited as an
// item and never entered. Stops at the first failure, which it returns.
// Items may be removed by `visit` while the walk goes on.
template <class Visit>
std::expected<void, RemoveError> walk_tree(const std::wstring& path, Visit visit) {
    const DWORD root_attributes = GetFileAttributesW(path.c_str());
    if (root_attributes == INVALID_FILE_ATTRIBUTES)
        return std::unexpected(RemoveError{last_error(), path});
    if (!is_real_folder(root_attributes)) return visit(path, root_attributes);

    // An explicit stack: a deep tree must not exhaust the thread's stack.
    struct Pending {
        std::wstring folder;
        DWORD attributes;
        bool entered;
    };
    std::vector<Pending> pending{{path, root_attributes, false}};
    while (!pending.empty()) {
        if (pending.back().entered) {
            if (auto visited = visit(pending.back().folder, pending.back().attributes); !visited)
                return visited;
            pending.pop_back();
            continue;
        }
        pending.back().entered = true;
        const std::wstring folder = pending.back().folder;
        WIN32_FIND_DATAW data;
        const std::wstring pattern = folder + L"\\*";
        HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);
        if (find == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;
            return std::unexpected(RemoveError{last_error(), folder});
        }
        std::expected<void, RemoveError> result;
        do {
            const std::wstring_view name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = folder + L"\\" + data.cFileName;
            if (is_real_folder(data.dwFileAttributes)) {
                pending.push_back({std::move(child), data.dwFileAttributes, false});
            } else {
                result = visit(child, data.dwFileAttributes);
            }
        } while (result && FindNextFileW(find, &data));
        FindClose(find);
        if (!result) return result;
    }
    return {};
}

}  // namespace

std::expected<void, RemoveError> remove_tree(const std::wstring& path) {
    return walk_tree(path, remove_item);
}

std::expected<void, RemoveError> check_removable(const std::wstring& path) {
    return walk_tree(path, [](const std::wstring& item, DWORD) -> std::expected<void, RemoveError> {
        // The open that DeleteFileW and RemoveDirectoryW make: it fails, as
        // they would, while another handle shares no delete access.
        UniqueHandle handle(CreateFileW(
            item.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!handle) return std::unexpected(RemoveError{last_error(), item});
        return {};
    });
}

bool is_link(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::expected<std::vector<std::wstring>, OsError> folder_names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
        return std::unexpected(last_error());
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") names.emplace_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

std::expected<void, OsError> rename_path(const std::wstring& from, const std::wstring& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return std::unexpected(last_error());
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
