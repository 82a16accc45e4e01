#include "platform/fs.h"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/changes.h"
#include "platform/handle.h"
#include "platform/own_names.h"
#include "platform/random.h"
#include "platform/retry.h"
#include "platform/wide.h"
#include "text/windows_names.h"

namespace quenlet::platform {
namespace {

using text::is_separator;

OsError last_error() {
    return OsError{GetLastError()};
}

bool is_directory_at(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The most UTF-16 units a path may have in any form, \\?\ included.
constexpr size_t kMaxPathLength = 32767;

// The folder part and the name part of a path.
std::pair<std::wstring, std::wstring_view> split_name(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return {L".", path};
    return {path.substr(0, cut), std::wstring_view(path).substr(cut + 1)};
}

// A directory search over `folder`, waiting out a passing hold on the folder
// itself (a scanner or an indexer that opened it without sharing).
std::expected<HANDLE, OsError> find_first(const std::wstring& folder, WIN32_FIND_DATAW& data) {
    HANDLE found = INVALID_HANDLE_VALUE;
    const std::wstring pattern = folder + L"\\*";
    const auto opened = retrying([&]() -> std::expected<void, OsError> {
        found = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, 0);
        if (found == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
        return {};
    });
    if (!opened) return std::unexpected(opened.error());
    return found;
}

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

// Scratch folders that earlier writes of the target named `name` in `folder`
// left, found by their mark; each goes as a tree that is never followed
// through a link. One still held stays for a later write.
void remove_stale_scratch(const std::wstring& folder, std::wstring_view name) {
    const auto names = folder_names(folder);
    if (!names) return;
    for (const auto& entry : *names) {
        if (!is_own_name(entry, name, kScratchKind)) continue;
        const std::wstring stale = folder + L"\\" + entry;
        const DWORD attributes = GetFileAttributesW(stale.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                FILE_ATTRIBUTE_DIRECTORY)
            continue;
        (void)remove_tree(stale, /*wait_out_holds=*/false);
    }
}

// A new scratch folder for `name` in `folder`, under a fresh mark.
std::expected<std::wstring, OsError> make_scratch(const std::wstring& folder,
                                                  std::wstring_view name) {
    for (int attempt = 0;; ++attempt) {
        std::wstring scratch = folder + L"\\" + own_name(name, kScratchKind, random_u32());
        const auto made = create_hidden_folder(scratch);
        if (made) return scratch;
        if (made.error().code != ERROR_ALREADY_EXISTS || attempt == 8)
            return std::unexpected(made.error());
    }
}

}  // namespace

std::expected<void, OsError> write_file_with(const std::wstring& path, std::string_view bytes,
                                             WriteChunk write_chunk) {
    const auto [folder, name] = split_name(path);
    remove_stale_scratch(folder, name);
    const auto scratch = make_scratch(folder, name);
    if (!scratch) return std::unexpected(scratch.error());
    // The new bytes under the target's own name, so that the move below is a
    // plain rename within the volume and the file keeps normal attributes.
    const std::wstring staged = *scratch + L"\\" + std::wstring(name);
    const auto drop = [&](OsError error) -> std::expected<void, OsError> {
        before_change(Change::remove, staged);
        DeleteFileW(staged.c_str());
        before_change(Change::remove, *scratch);
        RemoveDirectoryW(scratch->c_str());
        return std::unexpected(error);
    };
    {
        before_change(Change::make_file, staged);
        UniqueHandle file(CreateFileW(staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return drop(last_error());
        while (!bytes.empty()) {
            const auto chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 1u << 30));
            uint32_t written = 0;
            before_change(Change::write_data, staged);
            if (!write_chunk(file.get(), bytes.data(), chunk, &written)) {
                const OsError error = last_error();
                file.reset();
                return drop(error);
            }
            if (written == 0) {
                file.reset();
                return drop(OsError{ERROR_WRITE_FAULT});
            }
            bytes.remove_prefix(written);
        }
        before_change(Change::flush, staged);
        if (!FlushFileBuffers(file.get())) {
            const OsError error = last_error();
            file.reset();
            return drop(error);
        }
    }
    if (const auto moved = replace_file(staged, path); !moved) return drop(moved.error());
    before_change(Change::remove, *scratch);
    RemoveDirectoryW(scratch->c_str());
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

    const auto make = [](const wchar_t* level) {
        before_change(Change::make_folder, level);
        return CreateDirectoryW(level, nullptr) != 0;
    };
    // One copy of the path: a level is the text up to a NUL written over the
    // separator after it.
    std::wstring level = path;
    std::vector<size_t> cuts;
    size_t length = level.size();
    // Up: cut levels off until one can be made or already exists.
    for (;;) {
        if (is_directory_at(level.c_str())) break;
        if (make(level.c_str())) break;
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
        if (make(level.c_str())) continue;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS && is_directory_at(level.c_str())) continue;
        return std::unexpected(OsError{error});
    }
    return {};
}

namespace {

// NtCreateFile gives a new folder its attributes at once; CreateDirectoryW
// has none to give.
constexpr ULONG kFileCreate = 2;               // FILE_CREATE: fail if it exists
constexpr ULONG kFileDirectoryFile = 0x1;      // FILE_DIRECTORY_FILE
constexpr ULONG kSynchronousIo = 0x20;         // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kOpenReparsePoint = 0x200000;  // FILE_OPEN_REPARSE_POINT

// "\??\C:\x" or "\??\UNC\server\share\x" for an absolute Win32 path, which
// GetFullPathNameW has made free of "." and ".." and forward slashes.
std::expected<std::wstring, OsError> nt_path(const std::wstring& path) {
    auto full = absolute_path(path);
    if (!full) return std::unexpected(full.error());
    if (full->starts_with(L"\\\\?\\")) return L"\\??\\" + full->substr(4);
    if (full->starts_with(L"\\\\.\\")) return std::unexpected(OsError{ERROR_BAD_PATHNAME});
    if (full->starts_with(L"\\\\")) return L"\\??\\UNC\\" + full->substr(2);
    return L"\\??\\" + *full;
}

// ntdll is in every process, mapped before any of our code runs: looked up
// there rather than imported, so the import table names only known DLLs.
template <class Function>
Function* from_ntdll(const char* name) {
    return reinterpret_cast<Function*>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

using NtCreateFileFunction = NTSTATUS NTAPI(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                            PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                            ULONG, PVOID, ULONG);
using StatusToErrorFunction = ULONG NTAPI(NTSTATUS);

}  // namespace

std::expected<void, OsError> create_hidden_folder(const std::wstring& path) {
    const auto native = nt_path(path);
    if (!native) return std::unexpected(native.error());
    if (native->size() * sizeof(wchar_t) >= 0xFFFF)
        return std::unexpected(OsError{ERROR_FILENAME_EXCED_RANGE});
    UNICODE_STRING name{static_cast<USHORT>(native->size() * sizeof(wchar_t)),
                        static_cast<USHORT>(native->size() * sizeof(wchar_t)),
                        const_cast<wchar_t*>(native->c_str())};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK status_block{};
    HANDLE folder = nullptr;
    static const auto create = from_ntdll<NtCreateFileFunction>("NtCreateFile");
    static const auto to_error = from_ntdll<StatusToErrorFunction>("RtlNtStatusToDosError");
    if (!create || !to_error) return std::unexpected(OsError{ERROR_PROC_NOT_FOUND});
    before_change(Change::make_folder, path);
    const NTSTATUS status = create(
        &folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &status_block, nullptr,
        FILE_ATTRIBUTE_HIDDEN, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kFileCreate,
        kFileDirectoryFile | kSynchronousIo | kOpenReparsePoint, nullptr, 0);
    const UniqueHandle owner(folder);
    if (status < 0) return std::unexpected(OsError{to_error(status)});
    return {};
}

std::expected<void, OsError> set_hidden(const std::wstring& path, bool hidden) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error());
    DWORD wanted = hidden ? attributes | FILE_ATTRIBUTE_HIDDEN
                          : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
    if (wanted == attributes) return {};
    wanted &= ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
    before_change(Change::set_attributes, path);
    if (!SetFileAttributesW(path.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL))
        return std::unexpected(last_error());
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
        before_change(Change::set_attributes, path);
        SetFileAttributesW(path.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL);
    }
    const auto remove = [&]() -> std::expected<void, OsError> {
        before_change(Change::remove, path);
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
        const auto first = find_first(folder, data);
        if (!first) {
            if (first.error().code == ERROR_FILE_NOT_FOUND) continue;
            return std::unexpected(RemoveError{first.error(), folder});
        }
        const UniqueFindHandle find(*first);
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

std::expected<void, OsError> check_replaceable(const std::wstring& path) {
    // The open that DeleteFileW, RemoveDirectoryW and a rename make: it fails,
    // as they would, while another handle shares no delete access.
    return retrying([&]() -> std::expected<void, OsError> {
        UniqueHandle handle(CreateFileW(
            path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!handle) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
            return std::unexpected(OsError{error});
        }
        return {};
    });
}

std::expected<void, RemoveError> check_removable(const std::wstring& path) {
    return walk_tree(path, [](const std::wstring& item, DWORD) -> std::expected<void, RemoveError> {
        if (auto opened = check_replaceable(item); !opened)
            return std::unexpected(RemoveError{opened.error(), item});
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
    const auto first = find_first(folder, data);
    if (!first) {
        if (first.error().code == ERROR_FILE_NOT_FOUND) return names;
        return std::unexpected(first.error());
    }
    const UniqueFindHandle find(*first);
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") names.emplace_back(name);
    } while (FindNextFileW(find.get(), &data));
    return names;
}

namespace {

std::expected<void, OsError> move_once(const std::wstring& from, const std::wstring& to,
                                       DWORD flags) {
    before_change(Change::rename, from);
    if (!MoveFileExW(from.c_str(), to.c_str(), flags)) return std::unexpected(last_error());
    return {};
}

}  // namespace

std::expected<void, OsError> rename_path(const std::wstring& from, const std::wstring& to) {
    return retrying([&] { return move_once(from, to, 0); });
}

std::expected<void, OsError> rename_path_within(const std::wstring& from, const std::wstring& to,
                                                uint32_t budget_ms) {
    return retrying_within(budget_ms, [&] { return move_once(from, to, 0); });
}

std::expected<void, OsError> replace_file(const std::wstring& from, const std::wstring& to) {
    return retrying(
        [&] { return move_once(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); },
        // A read-only target or a folder under its name never gives way.
        [&] {
            const DWORD attributes = GetFileAttributesW(to.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
        });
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
