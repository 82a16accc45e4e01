// One installation per user: when the application is installed into another
// folder than the registered one, the earlier installation goes once the new
// one is whole. Only what shows it is ours goes (its Release, its uninstall
// script, its left-overs, the desktop link that starts it); anything else
// the user keeps in that folder stays.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/fs.h"

namespace quenlet::install {

// The install folder registered under HKCU\`key_path` (InstallLocation),
// when it is absolute; nothing otherwise.
std::optional<std::wstring> registered_install_folder(const std::wstring& key_path);

// The install folder registered under HKCU\`key_path`, when it is another
// folder than `install_folder` and shows that it is ours: its name is
// `lumora`, and it holds a Release folder and an uninstall script that
// removes exactly it.
std::optional<std::wstring> previous_install_elsewhere(const std::wstring& key_path,
                                                       const std::wstring& install_folder);

// Removes the earlier installation in `folder` (see above), and the folder
// itself when nothing else is left in it. The error names the first item
// that could not go; the rest is still tried.
std::expected<void, platform::RemoveError> remove_previous_install(const std::wstring& folder);

}  // namespace quenlet::install
