#include "install/old_release.h"

#include <windows.h>

#include "platform/path.h"

namespace quenlet::install {
namespace {

// Moved-aside copies are named this prefix and a number.
constexpr std::wstring_view kAside = L"Release.old-";

// Enough numbers for copies held open through many updates.
constexpr int kAsideNames = 64;

void remove_left_over_copies(const std::wstring& install_folder) {
    const auto names = platform::folder_names(install_folder);
    if (!names) return;
    for (const auto& name : *names) {
        // A copy that is still held stays until a later update; it is no
        // part of the installed application.
        if (name.starts_with(kAside))
            (void)platform::remove_tree(platform::join_path(install_folder, name));
    }
}

}  // namespace

std::expected<void, platform::RemoveError> remove_old_release(const std::wstring& install_folder) {
    remove_left_over_copies(install_folder);
    const std::wstring release = platform::join_path(install_folder, L"Release");
    // Any failed attribute query counts as absence.
    if (!platform::path_exists(release)) return {};
    // A file or a link in its place goes in one step; there is nothing to
    // leave half deleted.
    if (!platform::is_directory(release) || platform::is_link(release))
        return platform::remove_tree(release);

    if (auto removable = platform::check_removable(release); !removable) return removable;
    std::wstring aside;
    for (int number = 0;; ++number) {
        aside = platform::join_path(install_folder, std::wstring(kAside) + std::to_wstring(number));
        const auto moved = platform::rename_path(release, aside);
        if (moved) break;
        const bool taken =
            moved.error().code == ERROR_ALREADY_EXISTS || moved.error().code == ERROR_FILE_EXISTS;
        if (!taken || number + 1 == kAsideNames)
            return std::unexpected(platform::RemoveError{moved.error(), release});
    }
    // The application folder is free now; what cannot go of the copy is
    // left to the next update (and to the uninstall script).
    (void)platform::remove_tree(aside);
    return {};
}

}  // namespace quenlet::install
