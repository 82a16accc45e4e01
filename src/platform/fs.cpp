#include "platform/fs.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/handle.h"
#include "platform/retry.h"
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

namespace {

constexpr std::wstring_view kTemporaryTag = L".quenlet-";

bool all_digits(std::wstring_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Temporary files of earlier writes of `path` that a killed run left. One
// still being written by a live writer is open without sharing and stays.
void remove_stale_temporaries(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return;
    const std::wstring folder = path.substr(0, cut);
    const std::wstring_view name = std::wstring_view(path).substr(cut + 1);
    WIN32_FIND_DATAW data;
    const std::wstring pattern = path + L".*.tmp";
    const UniqueFindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                                 FindExSearchNameMatch, nullptr, 0));
    if (!find) return;
    do {
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                0 &&
            is_temporary_name_for(data.cFileName, name)) {
            const std::wstring stale = folder + L"\\" + data.cFileName;
            SetFileAttributesW(stale.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(stale.c_str());
        }
    } while (FindNextFileW(find.get(), &data));
}

}  // namespace

bool is_temporary_name_for(std::wstring_view name, std::wstring_view target_name) {
    // "<target>.quenlet-<pid>-<n>.tmp", or "<target>.<pid>-<n>.tmp" as
    // earlier versions named them; compared without case as Windows does.
    if (name.size() <= target_name.size() + 5) return false;
    if (CompareStringOrdinal(name.data(), static_cast<int>(target_name.size()), target_name.data(),
                             static_cast<int>(target_name.size()), TRUE) != CSTR_EQUAL)
        return false;
    std::wstring_view rest = name.substr(target_name.size());
    if (!rest.ends_with(L".tmp")) return false;
    rest.remove_suffix(4);
    if (rest.starts_with(kTemporaryTag)) {
        rest.remove_prefix(kTemporaryTag.size());
    } else if (rest.starts_with(L".")) {
        rest.remove_prefix(1);
    } else {
        return false;
    }
    const size_t dash = rest.find(L'-');
    return dash != std::wstring_view::npos && all_digits(rest.substr(0, dash)) &&
           all_digits(rest.substr(dash + 1));
}

std::expected<void, OsError> write_file_with(const std::wstring& path, std::string_view bytes,
                                             WriteChunk write_chunk) {
    remove_stale_temporaries(path);
    // Beside the target, so that the final move stays on one volume and is a
    // rename; CREATE_NEW never reuses whatever already lies under the name.
    // Hidden while it exists, so that a crash leaves nothing in plain view.
    static std::atomic<unsigned> counter{0};
    std::wstring temporary;
    UniqueHandle file;
    for (int attempt = 0; !file; ++attempt) {
        temporary = path + std::wstring(kTemporaryTag) + std::to_wstring(GetCurrentProcessId()) +
                    L"-" + std::to_wstring(counter++) + L".tmp";
        const auto created = retrying(
            [&]() -> std::expected<void, OsError> {
                file.reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_HIDDEN, nullptr));
                if (!file) return std::unexpected(last_error());
                return {};
            },
            // A new name: access denied means no rights in the folder.
            [] { return true; });
        if (!created && (created.error().code != ERROR_FILE_EXISTS || attempt == 16))
            return std::unexpected(created.error());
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
    step_point("temporary:" + narrow(path.substr(path.find_last_of(L"\\/") + 1)));
    // The target takes the file's attributes with the rename.
    if (!SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL)) {
        const OsError error = last_error();
        DeleteFileW(temporary.c_str());
        return std::unexpected(error);
    }
    const auto moved = retrying(
        [&]() -> std::expected<void, OsError> {
            if (!MoveFileExW(temporary.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return std::unexpected(last_error());
            return {};
        },
        // A read-only target or a folder under its name never gives way.
        [&] {
            const DWORD attributes = GetFileAttributesW(path.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
        });
    if (!moved) {
        DeleteFileW(temporary.c_str());
        return std::unexpected(moved.error());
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
std::expected<void, RemoveError> remove_item(const std::wstring& path, DWORD attributes,
                                             bool wait_out_holds) {
    // A link's own attributes say nothing of its target; clearing them could
    // reach through it, so only real items are made writable.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && !is_link(attributes)) {
        const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW(path.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL);
    }
    const auto remove = [&]() -> std::expected<void, OsError> {
        const bool done = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                              ? RemoveDirectoryW(path.c_str())
                              : DeleteFileW(path.c_str());
        if (!done) return std::unexpected(last_error());
        return {};
    };
    const auto removed = wait_out_holds ? retrying(remove) : remove();
    if (!removed) return std::unexpected(RemoveError{removed.error(), path});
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
        const UniqueFindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                                     FindExSearchNameMatch, nullptr, 0));
        if (!find) {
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
        } while (result && FindNextFileW(find.get(), &data));
        if (!result) return result;
    }
    return {};
}

}  // namespace

std::expected<void, RemoveError> remove_tree(const std::wstring& path, bool wait_out_holds) {
    return walk_tree(path, [wait_out_holds](const std::wstring& item, DWORD attributes) {
        return remove_item(item, attributes, wait_out_holds);
    });
}

std::expected<void, RemoveError> check_removable(const std::wstring& path) {
    return walk_tree(path, [](const std::wstring& item, DWORD) -> std::expected<void, RemoveError> {
        // The open that DeleteFileW and RemoveDirectoryW make: it fails, as
        // they would, while another handle shares no delete access.
        const auto opened = retrying([&]() -> std::expected<void, OsError> {
            UniqueHandle handle(CreateFileW(
                item.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                nullptr));
            if (!handle) return std::unexpected(last_error());
            return {};
        });
        if (!opened) return std::unexpected(RemoveError{opened.error(), item});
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
    const UniqueFindHandle find(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                                 FindExSearchNameMatch, nullptr, 0));
    if (!find) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
        return std::unexpected(last_error());
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") names.emplace_back(name);
    } while (FindNextFileW(find.get(), &data));
    return names;
}

std::expected<void, OsError> rename_path(const std::wstring& from, const std::wstring& to) {
    return retrying([&]() -> std::expected<void, OsError> {
        if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return std::unexpected(last_error());
        return {};
    });
}

namespace {
std::atomic<StepHook> step_hook{nullptr};
}  // namespace

void set_step_hook(StepHook hook) {
    step_hook = hook;
}

void step_point(std::string_view point) {
    if (const StepHook hook = step_hook.load()) hook(point);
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
