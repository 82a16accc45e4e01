// The application folder's update: the new Release is unpacked into a
// staging folder beside the old one and swapped in by renames, so that a
// crash at any moment leaves a whole Release, old or new.
#pragma once

#include <expected>
#include <string>

#include "platform/fs.h"

namespace quenlet::install {

// Removes the staging and set-aside folders that an earlier, killed or
// failed, update left in `install_folder`: folders named exactly
// "Release.new-<n>" or "Release.old-<n>", nothing else. One still held stays.
void remove_left_overs(const std::wstring& install_folder);

// Makes sure the old Release can go before anything is unpacked: a file or a
// link in its place is removed (there is nothing to leave half deleted); in a
// real folder every item is checked for removal, and nothing of it changes.
std::expected<void, platform::RemoveError> check_old_release(const std::wstring& install_folder);

// A new, empty staging folder "Release.new-<n>" in the install folder.
std::expected<std::wstring, platform::OsError> make_staging_folder(
    const std::wstring& install_folder);

// Moves the old Release aside, moves `staging`\Release into its place and
// removes the staging folder and the set-aside copy. When the swap cannot be
// made, the old Release is back in place and the staging folder is gone. A
// set-aside copy that cannot be removed stays for the next update.
std::expected<void, platform::RemoveError> swap_in(const std::wstring& install_folder,
                                                   const std::wstring& staging);

}  // namespace quenlet::install
