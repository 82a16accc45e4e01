#include "install/release_swap.h"

#include <windows.h>

#include <vector>

#include "install/product.h"
#include "platform/own_names.h"
#include "platform/path.h"
#include "platform/random.h"

namespace quenlet::install {
namespace {

// How long each of the two renames in the gap may wait for a passing hold:
// together with the renames themselves the application folder is missing
// for well under half a second.
constexpr uint32_t kGapBudgetMs = 200;

std::wstring release_path(const std::wstring& install_folder) {
    return platform::join_path(install_folder, product::kAppFolder.wide());
}

bool is_ours(std::wstring_view name, std::wstring_view kind) {
    return platform::is_own_name(name, product::kAppFolder.wide(), kind);
}

// The items of ours of `kind` in the install folder; a link under such a
// name was not made by us and does not count.
std::vector<std::wstring> ours_of_kind(const std::wstring& install_folder, std::wstring_view kind) {
    std::vector<std::wstring> found;
    const auto names = platform::folder_names(install_folder);
    if (!names) return found;
    for (const auto& name : *names) {
        if (!is_ours(name, kind)) continue;
        std::wstring path = platform::join_path(install_folder, name);
        if (platform::is_directory(path) && !platform::is_link(path))
            found.push_back(std::move(path));
    }
    return found;
}

// A fresh marked name of `kind` in the install folder, made by `make`, which
// fails with "exists" on a taken name.
template <class Make>
std::expected<std::wstring, platform::RemoveError> make_marked(const std::wstring& install_folder,
                                                               std::wstring_view kind, Make make) {
    for (int attempt = 0;; ++attempt) {
        std::wstring path = platform::join_path(
            install_folder,
            platform::own_name(product::kAppFolder.wide(), kind, platform::random_u32()));
        const auto made = make(path);
        if (made) return path;
        const bool taken =
            made.error().code == ERROR_ALREADY_EXISTS || made.error().code == ERROR_FILE_EXISTS;
        if (!taken || attempt == 8)
            return std::unexpected(platform::RemoveError{made.error(), path});
    }
}

}  // namespace

std::expected<void, platform::RemoveError> recover_release(const std::wstring& install_folder) {
    const std::wstring release = release_path(install_folder);
    if (platform::path_exists(release)) {
        // A set-aside copy put back by an earlier recovery may still be hidden.
        (void)platform::set_hidden(release, false);
        return {};
    }
    // Forward to the newer tree when the crash came between the renames; back
    // to the older one when no new tree was whole yet.
    for (const std::wstring_view kind : {kReadyKind, kAsideKind}) {
        for (const std::wstring& copy : ours_of_kind(install_folder, kind)) {
            if (auto moved = platform::rename_path(copy, release); !moved)
                return std::unexpected(platform::RemoveError{moved.error(), copy});
            (void)platform::set_hidden(release, false);
            return {};
        }
    }
    return {};
}

void remove_left_overs(const std::wstring& install_folder) {
    if (!platform::is_directory(release_path(install_folder))) return;
    remove_every_marked_copy(install_folder);
}

void remove_every_marked_copy(const std::wstring& install_folder) {
    for (const std::wstring_view kind : {kStagingKind, kReadyKind, kAsideKind}) {
        for (const std::wstring& copy : ours_of_kind(install_folder, kind)) {
            (void)platform::set_hidden(copy, true);
            (void)platform::remove_tree(copy, /*wait_out_holds=*/false);
        }
    }
}

std::expected<void, platform::RemoveError> check_release_can_go(
    const std::wstring& install_folder) {
    const std::wstring release = release_path(install_folder);
    // Any failed attribute query counts as absence.
    if (!platform::path_exists(release)) return {};
    // A file or a link in its place moves aside like a folder; a link is
    // never entered.
    if (!platform::is_directory(release) || platform::is_link(release)) {
        if (auto opened = platform::check_replaceable(release); !opened)
            return std::unexpected(platform::RemoveError{opened.error(), release});
        return {};
    }
    return platform::check_removable(release);
}

std::expected<std::wstring, platform::RemoveError> make_staging_folder(
    const std::wstring& install_folder) {
    return make_marked(install_folder, kStagingKind, [](const std::wstring& path) {
        return platform::create_hidden_folder(path);
    });
}

std::expected<std::wstring, platform::RemoveError> move_out_of_staging(
    const std::wstring& install_folder, const std::wstring& staging) {
    const std::wstring tree = platform::join_path(staging, product::kAppFolder.wide());
    auto moved = make_marked(install_folder, kReadyKind, [&](const std::wstring& path) {
        return platform::rename_path(tree, path);
    });
    if (!moved && moved.error().item != tree) moved.error().item = tree;
    return moved;
}

std::expected<void, SwapError> swap_in(const std::wstring& install_folder,
                                       const std::wstring& ready) {
    const std::wstring release = release_path(install_folder);
    std::wstring aside;
    if (platform::path_exists(release) &&
        (!platform::is_directory(release) || platform::is_link(release))) {
        // A file or a link in its place holds no tree of ours to keep: it
        // goes as it is, a link as a link, never followed.
        if (auto removed = platform::remove_tree(release); !removed)
            return std::unexpected(SwapError{removed.error(), std::nullopt, false});
    } else if (platform::path_exists(release)) {
        // Windows refuses this while a file in the folder is open; the old
        // tree is still in place for as long as it waits.
        auto moved = make_marked(install_folder, kAsideKind, [&](const std::wstring& path) {
            return platform::rename_path(release, path);
        });
        if (!moved)
            return std::unexpected(SwapError{{moved.error().error, release}, std::nullopt, false});
        aside = std::move(*moved);
    }
    // The gap: no Release until the next rename. Nothing waits here beyond
    // a moment; the new tree was proven movable just before.
    if (auto moved = platform::rename_path_within(ready, release, kGapBudgetMs); !moved) {
        SwapError error{{moved.error(), ready}, std::nullopt, !aside.empty()};
        if (!aside.empty()) {
            if (auto back = platform::rename_path_within(aside, release, kGapBudgetMs); !back)
                error.not_put_back = platform::RemoveError{back.error(), aside};
        }
        return std::unexpected(std::move(error));
    }
    if (!aside.empty()) (void)platform::set_hidden(aside, true);
    return {};
}

}  // namespace quenlet::install
