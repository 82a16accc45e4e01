// Replacing the application folder `Release` without ever leaving the user
// without a whole one. The new tree is unpacked into a hidden staging folder
// beside the old one, moved out of it to a sibling name once whole (which
// proves it can be moved), and swapped in by two renames with nothing to
// wait for between them. Every folder made on the way carries its own mark
// (platform/own_names.h): recovery and clean-up act on those and on nothing
// else, whatever its name.
//
// What a crash leaves, and what the next run does with it:
// - `Release` whole (old or new), perhaps beside a staging folder, a ready
//   tree or a set-aside copy: those go once the next run's new tree is in.
// - No `Release`, between the two renames: the ready tree and the set-aside
//   copy are both whole; the next run first renames the ready tree into
//   place (or, with none, the set-aside copy), before anything is removed.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace quenlet::install {

// The marks' kinds: "Release.new-<mark>" holds an unpacking (hidden),
// "Release.ready-<mark>" is a whole new tree, "Release.old-<mark>" the
// previous tree after a swap.
inline constexpr std::wstring_view kStagingKind = L"new";
inline constexpr std::wstring_view kReadyKind = L"ready";
inline constexpr std::wstring_view kAsideKind = L"old";

// When `Release` is missing and a whole copy of ours is there, renames it
// into place: a ready tree first, else a set-aside copy. Fails, naming the
// copy, only when one is there and cannot be moved.
std::expected<void, platform::RemoveError> recover_release(const std::wstring& install_folder);

// Removes the staging folders, ready trees and set-aside copies of ours;
// only while a whole `Release` is in place. Held ones stay for a later run.
void remove_left_overs(const std::wstring& install_folder);

// The same whether or not a Release is there: for an install folder that is
// given up.
void remove_every_marked_copy(const std::wstring& install_folder);

// Whether the old `Release` can go, waiting out passing holds; changes
// nothing. The error names the first item that cannot.
std::expected<void, platform::RemoveError> check_release_can_go(const std::wstring& install_folder);

// A new, hidden, empty staging folder.
std::expected<std::wstring, platform::RemoveError> make_staging_folder(
    const std::wstring& install_folder);

// Moves `staging`\Release out to a new "Release.ready-<mark>", waiting out
// passing holds on it; gives the new path.
std::expected<std::wstring, platform::RemoveError> move_out_of_staging(
    const std::wstring& install_folder, const std::wstring& staging);

// Why a swap failed: the item that would not move, and, when the old tree
// could not be put back at once either, that one too (both stay whole under
// their own names for the next run's recovery).
struct SwapError {
    platform::RemoveError cause;
    std::optional<platform::RemoveError> not_put_back;
    bool old_set_aside = false;  // the old tree had moved before the failure
};

// Sets the old `Release` aside (waiting out holds while it is still in
// place), then renames `ready` into its place at once; when that fails, the
// old tree goes back at once. A file or a link in the old tree's place is
// removed instead (a link as a link). The set-aside copy is a marked copy
// like any other: `remove_left_overs` takes it.
std::expected<void, SwapError> swap_in(const std::wstring& install_folder,
                                       const std::wstring& ready);

}  // namespace quenlet::install
