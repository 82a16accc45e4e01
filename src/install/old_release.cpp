#include "install/old_release.h"

#include <windows.h>

#include <algorithm>

#include "install/product.h"
#include "platform/path.h"

namespace quenlet::install {
namespace {

// Set-aside copies and staging folders are named after the application
// folder, a suffix and a number.
constexpr std::wstring_view kAside = L".old-";
constexpr std::wstring_view kStaging = L".new-";

// Enough numbers for copies held open through many updates.
constexpr int kNumbers = 64;

bool is_numbered(std::wstring_view name, std::wstring_view suffix) {
    const std::wstring_view release = product::kAppFolder.wide();
    if (!name.starts_with(release) || !name.substr(release.size()).starts_with(suffix))
        return false;
    const std::wstring_view number = name.substr(release.size() + suffix.size());
    return !number.empty() && number.size() <= 2 &&
           std::all_of(number.begin(), number.end(),
                       [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

bool is_real_folder(const std::wstring& path) {
    return platform::is_directory(path) && !platform::is_link(path);
}

// The first free "Release<suffix><n>" made by `make`, which fails with
// "exists" on a taken name.
template <class Make>
std::expected<std::wstring, platform::OsError> first_free(const std::wstring& install_folder,
                                                          std::wstring_view suffix, Make make) {
    for (int number = 0;; ++number) {
        std::wstring name(product::kAppFolder.wide());
        name += suffix;
        name += std::to_wstring(number);
        std::wstring path = platform::join_path(install_folder, name);
        const auto made = make(path);
        if (made) return path;
        const bool taken =
            made.error().code == ERROR_ALREADY_EXISTS || made.error().code == ERROR_FILE_EXISTS;
        if (!taken || number + 1 == kNumbers) return std::unexpected(made.error());
    }
}

}  // namespace

void remove_left_overs(const std::wstring& install_folder) {
    const auto names = platform::folder_names(install_folder);
    if (!names) return;
    for (const auto& name : *names) {
        if (!is_numbered(name, kAside) && !is_numbered(name, kStaging)) continue;
        const std::wstring path = platform::join_path(install_folder, name);
        // A user's file or link under such a name is not ours.
        if (is_real_folder(path)) (void)platform::remove_tree(path, /*wait_out_holds=*/false);
    }
}

std::expected<void, platform::RemoveError> check_old_release(const std::wstring& install_folder) {
    const std::wstring release = platform::join_path(install_folder, product::kAppFolder.utf16);
    // Any failed attribute query counts as absence.
    if (!platform::path_exists(release)) return {};
    if (!is_real_folder(release)) return platform::remove_tree(release);
    return platform::check_removable(release);
}

std::expected<std::wstring, platform::OsError> make_staging_folder(
    const std::wstring& install_folder) {
    return first_free(install_folder, kStaging,
                      [](const std::wstring& path) -> std::expected<void, platform::OsError> {
                          if (!CreateDirectoryW(path.c_str(), nullptr))
                              return std::unexpected(platform::OsError{GetLastError()});
                          return {};
                      });
}

std::expected<void, platform::RemoveError> swap_in(const std::wstring& install_folder,
                                                   const std::wstring& staging) {
    const std::wstring release = platform::join_path(install_folder, product::kAppFolder.utf16);
    const std::wstring fresh = platform::join_path(staging, product::kAppFolder.utf16);
    std::wstring aside;
    if (platform::path_exists(release)) {
        // Windows refuses this while a file in the folder is open.
        const auto moved = first_free(install_folder, kAside, [&](const std::wstring& path) {
            return platform::rename_path(release, path);
        });
        if (!moved) {
            (void)platform::remove_tree(staging);
            return std::unexpected(platform::RemoveError{moved.error(), release});
        }
        aside = *moved;
    }
    platform::step_point("set-aside");
    if (auto moved = platform::rename_path(fresh, release); !moved) {
        if (!aside.empty()) (void)platform::rename_path(aside, release);
        (void)platform::remove_tree(staging);
        return std::unexpected(platform::RemoveError{moved.error(), fresh});
    }
    platform::step_point("swapped");
    (void)platform::remove_tree(staging);
    // What cannot go of the copy now is left to the next update (and to the
    // uninstall script).
    if (!aside.empty()) (void)platform::remove_tree(aside);
    return {};
}

}  // namespace quenlet::install
